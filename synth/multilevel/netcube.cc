/*
 * Turns two lists of sums into cube covers, has child programs work on them as text over pipes,
 * and turns one answer cover back into sums. netcube sets the global part table first, because the
 * cubes are laid out by it, and may complement either cover through run_negate before the main
 * child runs. Each child goes through start, finish_writing, read_answer and wait_for in that
 * order. Failures in this exchange end the whole program through netcube_crash, so the caller gets
 * no error value.
 */
#include "synth/multilevel/netcube.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "runtime/child_process.h"
#include "synth/cube/cover_text.h"
#include "synth/cube/cube.h"

namespace velquor::multilevel {

using namespace velquor::cube;

namespace {

BeforeExitFn g_before_exit = nullptr;

// Part numbers of the input pins, first met first: the first sums' terms, then the second's.
struct PartTable {
  std::unordered_map<const Pin*, int> part;
  std::vector<Pin*> pin_of;
  // The size of pin_of before the push is the new number, so pins met as a, b, a get 0 and 1, and
  // the repeat adds nothing.
  void add(const std::vector<Sop>& outputs) {
    for (const Sop& s : outputs)
      for (const Term& t : s.terms)
        for (const Literal& l : t)
          if (part.emplace(l.input, static_cast<int>(pin_of.size())).second) pin_of.push_back(l.input);
  }
};

// The output part follows the last input part. With a as part 0 and b as part 1, the term a AND
// NOT b of outputs[1] clears position 0 of part 0 and position 1 of part 1, and sets position 1 of
// part 2. Every pin must be in the table, since at() throws otherwise.
Obj cover_of(const std::vector<Sop>& outputs, const PartTable& table) {
  const int out_part = static_cast<int>(table.pin_of.size());
  Obj cover = 0;
  for (std::size_t i = 0; i < outputs.size(); ++i)
    for (const Term& t : outputs[i].terms) {
      Obj c = cube_one();
      part_clr(out_part, c);
      posit_set(c, out_part, static_cast<int>(i));
      for (const Literal& l : t) posit_clr(c, table.part.at(l.input), l.positive ? 0 : 1);
      // Prepended: the cover lists the cubes in the reverse of their making.
      cover = cons(c, cover);
    }
  return cover;
}

// Gives each pin two positions and adds one last part for the outputs, which keeps one position
// even when there are none.
void set_table(const PartTable& table, std::size_t outputs) {
  std::vector<std::int32_t> sizes(table.pin_of.size(), 2);
  sizes.push_back(static_cast<std::int32_t>(outputs == 0 ? 1 : outputs));
  set_part_table(sizes);
}

struct Pipes {
  runtime::Child child;
  std::FILE* to = nullptr;
  std::FILE* from = nullptr;
};

Pipes start(const std::string& path, const std::vector<std::string>& args, const char* who) {
  runtime::ChildLaunch launch;
  launch.argv.push_back(path);
  launch.argv.insert(launch.argv.end(), args.begin(), args.end());
  launch.stdin_fd = runtime::kChildPipe;
  launch.stdout_fd = runtime::kChildPipe;
  const int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  launch.stderr_fd = null_fd >= 0 ? null_fd : runtime::kChildInherit;
  launch.failure_status = 1;
  Pipes p;
  std::fflush(nullptr);
  p.child = runtime::start_child(launch);
  if (null_fd >= 0) close(null_fd);
  if (p.child.pid < 0) {
    errno = p.child.error;
    std::perror((std::string(who) + "vfork").c_str());
    netcube_crash();
  }
  p.to = fdopen(p.child.to_child, "w");
  if (p.to == nullptr) {
    std::perror((std::string(who) + "fdopen_w").c_str());
    netcube_crash();
  }
  p.from = fdopen(p.child.from_child, "r");
  if (p.from == nullptr) {
    std::perror((std::string(who) + "fdopen_r").c_str());
    netcube_crash();
  }
  return p;
}

// Ends the problem: a write that failed (the child gone) is a failure of the bridge.
void finish_writing(Pipes& p) {
  // The error flag must be read before fclose ends the stream. fclose can fail as well, since it
  // writes out what is still buffered; it also gives the child its end of input.
  const bool bad = std::ferror(p.to) != 0;
  if (std::fclose(p.to) != 0 || bad) {
    std::fprintf(stderr, "Child process (pid=%d) did not take its problem.\n", static_cast<int>(p.child.pid));
    netcube_crash();
  }
  p.to = nullptr;
}

// Reads the three answer covers after a header of the expected sizes. The whole answer is read
// first: one that stops before its third cover ends is a failed child, not an empty cover.
void read_answer(Pipes& p, const std::vector<std::int32_t>& sizes, Obj covers[3]) {
  std::string text;
  char buffer[8192];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, p.from)) > 0) text.append(buffer, got);
  int ends = 0;
  for (std::size_t at = 0; at < text.size();) {
    if (text[at] == '@') ++ends;
    const std::size_t end = text.find('\n', at);
    at = end == std::string::npos ? text.size() : end + 1;
  }
  std::FILE* in = text.empty() ? nullptr : fmemopen(text.data(), text.size(), "r");
  if (in == nullptr || ends < 3 || make_part_table(in) != 0 || Part_sizes != sizes) {
    if (in) std::fclose(in);
    std::fprintf(stderr, "Child process (pid=%d) gave no answer.\n", static_cast<int>(p.child.pid));
    netcube_crash();
  }
  for (int k = 0; k < 3; ++k) {
    // The callers pass an array that is not initialized, so each entry is set to 0 before replace
    // gets its address.
    covers[k] = 0;
    replace(&covers[k], read_cover(in));
  }
  std::fclose(in);
}

// Comes after read_answer has read to the end of the pipe: a child still blocked on a full pipe
// would not exit, and the wait would not end.
void wait_for(Pipes& p, const char* who) {
  if (p.from) std::fclose(p.from);
  p.from = nullptr;
  const int status = runtime::wait_child(p.child.pid);
  if (status == -1 || WIFSIGNALED(status)) {
    std::fprintf(stderr, "%s process (pid=%d) ended abnormally.\n", who, static_cast<int>(p.child.pid));
    netcube_crash();
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "Signaled (%d)!: child process (pid=%d) exited (status=%d).\n", SIGCHLD,
                 static_cast<int>(p.child.pid), WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    netcube_crash();
  }
}

// Sends the cover with two empty ones and takes the complement from the third cover of the answer.
// The sizes are copied first so that the answer's header can be checked against them.
Obj run_negate(Obj cover, const NetcubeRun& run) {
  const std::vector<std::int32_t> sizes = Part_sizes;
  Pipes p = start(run.negate_path, run.argv, "(negate)");
  print_part_table(p.to);
  print_cover(p.to, cover);
  print_cover(p.to, 0);
  print_cover(p.to, 0);
  finish_writing(p);
  Obj answer[3];
  read_answer(p, sizes, answer);
  wait_for(p, "Negate");
  clear(&answer[0]);
  clear(&answer[1]);
  return release_to_caller(&answer[2]);
}

// The reverse of cover_of: only position 1 set gives the positive literal, only position 0 the
// inverted one, and both leave the pin out of the term. A pin with neither makes the cube empty,
// and it is dropped. Putting each term in front undoes the reversal made by cover_of.
std::vector<Sop> sops_of(Obj cover, const PartTable& table, std::size_t outputs) {
  std::vector<Sop> out(outputs);
  const int inputs = static_cast<int>(table.pin_of.size());
  for (Obj c = cover; c != 0; c = cdr(c)) {
    Obj cube = car(c);
    Term t;
    bool empty = false;
    for (int k = 0; k < inputs && !empty; ++k) {
      const int v0 = posit_get(cube, k, 0), v1 = posit_get(cube, k, 1);
      if (!v0 && !v1) empty = true;
      else if (!v0 && v1) t.push_back({table.pin_of[static_cast<std::size_t>(k)], true});
      else if (v0 && !v1) t.push_back({table.pin_of[static_cast<std::size_t>(k)], false});
    }
    if (empty) continue;
    for (std::size_t j = 0; j < outputs; ++j)
      if (posit_get(cube, inputs, static_cast<int>(j))) out[j].terms.insert(out[j].terms.begin(), t);
  }
  return out;
}

// Whether every output has a cube free in every input: then the complement is empty, as
// negate would say, and no child need be started to learn it (the care condition of an output
// without don't-cares is such a cube).
bool covers_every_output(Obj cover, int inputs, std::size_t outputs) {
  // Looks at one cube at a time: a and NOT a together cover everything but give false here, which
  // only costs a run of negate.
  std::vector<bool> whole(outputs, false);
  std::size_t left = outputs;
  for (Obj c = cover; c != 0 && left > 0; c = cdr(c)) {
    Obj cube = car(c);
    bool free = true;
    for (int k = 0; k < inputs && free; ++k) free = posit_get(cube, k, 0) && posit_get(cube, k, 1);
    if (!free) continue;
    for (std::size_t j = 0; j < outputs; ++j)
      if (!whole[j] && posit_get(cube, inputs, static_cast<int>(j))) {
        whole[j] = true;
        --left;
      }
  }
  return outputs > 0 && left == 0;
}

}  // namespace

void set_before_exit(BeforeExitFn fn) { g_before_exit = fn; }

void synthesis_exit(int status) {
  std::fflush(nullptr);
  if (g_before_exit) g_before_exit();
  std::exit(status);
}

void netcube_crash() {
  std::fflush(stdout);
  std::fputs("!!!! crash in netcube !!!!\n", stderr);
  synthesis_exit(255);
}

// In flags, 1 complements the first cover, 2 the second, and 4 picks the third answer instead of
// the first; so 6 complements only the second and returns the third. second must not have more
// sums than first, whose count sizes the output part.
std::vector<Sop> netcube(int flags, const std::vector<Sop>& first, const std::vector<Sop>& second,
                         const NetcubeRun& run) {
  // With SIGPIPE ignored, writing to a child that has gone fails with an error that finish_writing
  // sees, instead of killing this process.
  struct sigaction ignore {}, old_pipe {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, &old_pipe);

  // An in-process problem may be loaded: its part table comes back afterwards.
  const std::vector<std::int32_t> saved_sizes = Part_sizes;
  PartTable table;
  table.add(first);
  table.add(second);
  const std::size_t outputs = first.size();
  set_table(table, outputs);
  const std::vector<std::int32_t> sizes = Part_sizes;
  Obj c1 = 0, c2 = 0;
  replace(&c1, cover_of(first, table));
  replace(&c2, cover_of(second, table));
  if (flags & 1) replace(&c1, run_negate(c1, run));
  if ((flags & 2) && covers_every_output(c2, static_cast<int>(table.pin_of.size()), outputs))
    clear(&c2);
  else if (flags & 2)
    replace(&c2, run_negate(c2, run));

  Pipes p = start(run.prime_path, run.argv, "(mini)");
  print_part_table(p.to);
  print_cover(p.to, c1);
  print_cover(p.to, c2);
  print_cover(p.to, 0);
  finish_writing(p);
  clear(&c1);
  clear(&c2);
  Obj answer[3];
  read_answer(p, sizes, answer);
  wait_for(p, "Child");
  std::vector<Sop> result = sops_of(answer[(flags & 4) ? 2 : 0], table, outputs);
  for (Obj& a : answer) clear(&a);
  // The cubes are read and cleared under the table they were made with, so it is freed only now,
  // before the saved sizes come back.
  free_part_table();
  if (!saved_sizes.empty()) set_part_table(saved_sizes);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  return result;
}

}  // namespace velquor::multilevel
