#include "sim/kernel/output_streams.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "sim/kernel/children.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/pipes.h"

namespace velquor::kernel {

std::FILE* speaking = stdout;
std::FILE* claiming = stderr;

namespace {

struct StreamRec {
  std::optional<std::string> name;  // file name or "|command"; none for the standard stream
  std::FILE* stream = nullptr;      // null while covered and closed
  pid_t child = -1;
};

struct StreamStack {
  const char* title;      // "Speaking" / "Claiming"
  const char* list_word;  // listing lines read back as this command
  std::FILE* standard;
  std::FILE** current;
  std::vector<StreamRec> recs;  // bottom first
};

StreamStack speak_stack{"Speaking", "speakpa", stdout, &speaking, {}};
StreamStack claim_stack{"Claiming", "claimpa", stderr, &claiming, {}};

volatile sig_atomic_t Pipe_broken = 0;

bool is_standard(const StreamStack& s, std::FILE* f) { return f == s.standard; }

bool names_file(const StreamRec& r) { return r.name && !r.name->empty() && (*r.name)[0] != '|'; }

void close_stream(StreamStack& s, StreamRec& r) {
  if (r.stream == nullptr) return;
  if (is_standard(s, r.stream))
    std::fflush(r.stream);
  else
    std::fclose(r.stream);
  r.stream = nullptr;
}

StreamStack& stack_of(const Tokens& t) {
  return t[0].compare(0, 5, "claim") == 0 ? claim_stack : speak_stack;
}

bool appends(const Tokens& t) { return !t[0].empty() && t[0].back() == 'a'; }

// Opens the stream named by a command argument (a missing or empty name is the standard
// one); false with the status of the failure message.
bool open_for(StreamStack& s, const Tokens& t, const char* mode, StreamRec& out,
              int32_t& status) {
  if (t.size() < 2 || t[1].empty()) {
    out = StreamRec{std::nullopt, s.standard, -1};
    return true;
  }
  pid_t child = -1;
  std::FILE* f = out_open(t[1].c_str(), &child, mode, fileno(*s.current));
  if (f == nullptr) {
    status = error_print("X01", 200, "Failed to open '%s'.\n", t[1].c_str());
    return false;
  }
  out = StreamRec{t[1], f, child};
  return true;
}

// True while the speak and claim streams write to one file (as with 2>&1): messages then
// flush the speak stream first, so that the file keeps the order of events.
bool Shared_output = false;

void settle(StreamStack& s) {
  *s.current = s.recs.back().stream;
  struct stat a, b;
  Shared_output = speaking != nullptr && claiming != nullptr &&
                  fstat(fileno(speaking), &a) == 0 && fstat(fileno(claiming), &b) == 0 &&
                  a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void replace_with_sink(StreamStack& s, const char* first, const char* second) {
  StreamRec& top = s.recs.back();
  if (top.stream != nullptr) {
    if (is_standard(s, top.stream)) {
      // The X03 line reports this loss; the end of the run must not report it again.
      __fpurge(top.stream);
      std::clearerr(top.stream);
    } else {
      std::fclose(top.stream);
    }
  }
  if (top.child >= 0) ux_uncat(top.child);
  top.child = -1;
  top.name = first;
  top.stream = std::fopen(first, "we");
  if (top.stream == nullptr && second != nullptr) {
    top.name = second;
    top.stream = std::fopen(second, "we");
  }
  if (top.stream == nullptr) top.stream = s.standard;
  settle(s);
}

}  // namespace

void streams_init() {
  for (StreamStack* s : {&speak_stack, &claim_stack}) {
    s->recs.clear();
    s->recs.push_back(StreamRec{std::nullopt, s->standard, -1});
    settle(*s);
  }
}

std::FILE* out_open(const char* path, pid_t* child, const char* mode, int fd) {
  *child = -1;
  if (path[0] == '|') {
    const int w = uxcmd1(child, path + 1, fd);
    if (w < 0) return nullptr;
    std::FILE* f = fdopen(w, "w");
    if (f == nullptr) close(w);
    return f;
  }
  const std::string m = std::string(mode) + "e";  // not inherited by child processes
  return std::fopen(path, m.c_str());
}

void broken_pipe(int) { Pipe_broken = 1; }

std::FILE* claim_stream() {
  if (Shared_output) std::fflush(speaking);
  return claiming;
}

void flush_pipe_streams() {
  if (speak_stack.recs.back().child >= 0) std::fflush(speaking);
}

void check_broken_pipe() {
  Pipe_broken = 0;
  if (std::ferror(speaking)) {
    error_print("X03", 200, "I/O Writing error on %s(SIGPIPE).\n", "speaking");
    replace_with_sink(speak_stack, "/dev/null", nullptr);
  }
  if (std::ferror(claiming)) {
    replace_with_sink(claim_stack, "/dev/tty", "/dev/null");
    error_print("X03", 200, "I/O Writing error on %s(SIGPIPE).\n", "claiming");
  }
}

void streams_finish() {
  for (StreamStack* s : {&speak_stack, &claim_stack}) {
    std::fflush(*s->current);
    while (!s->recs.empty()) {
      StreamRec& top = s->recs.back();
      close_stream(*s, top);
      if (top.child >= 0) ux_wait(top.child);
      s->recs.pop_back();
    }
    s->recs.push_back(StreamRec{std::nullopt, s->standard, -1});
    settle(*s);
  }
}

int cmd_speak(Tokens& t) {
  StreamStack& s = stack_of(t);
  StreamRec fresh;
  int32_t failed = 0;
  if (!open_for(s, t, appends(t) ? "a+" : "w+", fresh, failed)) return failed;
  StreamRec& top = s.recs.back();
  close_stream(s, top);
  const pid_t old = top.child;
  top.name = fresh.name;
  if (old >= 0) ux_wait(old);
  top.stream = fresh.stream;
  top.child = fresh.child;
  settle(s);
  return 0;
}

int cmd_speakp(Tokens& t) {
  StreamStack& s = stack_of(t);
  if (t.size() < 2) {
    for (auto r = s.recs.rbegin(); r != s.recs.rend(); ++r) {
      std::fprintf(speaking, "%s ", s.list_word);
      put_string(speaking, r->name ? *r->name : std::string());
      std::fputs(" ;\n", speaking);
    }
    return 0;
  }
  StreamRec fresh;
  int32_t failed = 0;
  if (!open_for(s, t, appends(t) ? "a+" : "w+", fresh, failed)) return failed;
  StreamRec& under = s.recs.back();
  if (names_file(under))
    close_stream(s, under);
  else if (under.stream != nullptr)
    std::fflush(under.stream);
  s.recs.push_back(std::move(fresh));
  settle(s);
  return 0;
}

int cmd_speakx(Tokens& t) {
  StreamStack& s = stack_of(t);
  if (s.recs.size() <= 1) return error_print("U04", 200, "%s Stack empty.\n", s.title);
  {
    StreamRec& top = s.recs.back();
    close_stream(s, top);
    if (top.child >= 0) ux_wait(top.child);
    s.recs.pop_back();
  }
  int32_t status = 0;
  StreamRec& top = s.recs.back();
  if (top.stream == nullptr) {
    top.stream = std::fopen(top.name->c_str(), "a+e");
    if (top.stream == nullptr) {
      // The message goes out on the claim stream, which may be this very stack: give the
      // record its replacement first.
      const std::string name = *top.name;
      top.name = "/dev/null";
      top.stream = std::fopen("/dev/null", "we");
      if (top.stream == nullptr) top.stream = s.standard;
      settle(s);
      status = error_print("X02", 200, "Failed to re-open '%s'.\n", name.c_str());
    }
  }
  settle(s);
  return status;
}

int cmd_flush(Tokens&) {
  std::fflush(speaking);
  std::fflush(claiming);
  return 0;
}

}  // namespace velquor::kernel
