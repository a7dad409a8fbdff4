#include "sim/kernel/output_streams.h"

#include <fcntl.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "sim/kernel/children.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/pipes.h"

namespace velquor::kernel {

namespace {

struct StreamRec {
  std::optional<std::string> name;  // file name or "|command"; none for the standard stream
  std::FILE* stream = nullptr;      // null while covered and closed
  pid_t child = -1;
  // For a pipe: our own copy of the descriptor its command writes to. A command that replaces
  // this one writes there too, not into this pipe: it would hold the pipe open, and waiting
  // for this command would never end.
  int sink = -1;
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

void close_sink(StreamRec& r) {
  if (r.sink >= 0) close(r.sink);
  r.sink = -1;
}

// Closes a record's stream; the error number of a write that was lost on the way (an earlier
// one, or the last flush), 0 when everything arrived. The standard streams are only flushed:
// the end of the run checks standard output itself.
int close_stream(StreamStack& s, StreamRec& r) {
  if (r.stream == nullptr) return 0;
  int lost = 0;
  if (is_standard(s, r.stream)) {
    std::fflush(r.stream);
  } else {
    errno = 0;
    if (std::fflush(r.stream) != 0) lost = errno;
    const bool failed_before = std::ferror(r.stream) != 0;
    if (std::fclose(r.stream) != 0 && lost == 0) lost = errno;
    if (failed_before && lost == 0) lost = EIO;
  }
  r.stream = nullptr;
  return lost;
}

// The highest status of the messages about output that could not be written: the run ends
// with it at least. A pipe whose reader went away does not count: its reader chose to stop.
int32_t Lost_output = 0;

// Reports output lost on a stream of the stack; the message's status.
int32_t report_lost(const StreamStack& s, int error) {
  const char* which = s.current == &claiming ? "claiming" : "speaking";
  if (error == EPIPE) return error_print("X03", 200, "I/O Writing error on %s(SIGPIPE).\n", which);
  const int32_t e =
      error_print("X03", 200, "I/O Writing error on %s(%s).\n", which, std::strerror(error));
  Lost_output = std::max(Lost_output, std::max<int32_t>(e, 1));
  return e;
}

StreamStack& stack_of(const Tokens& t) {
  return t[0].compare(0, 5, "claim") == 0 ? claim_stack : speak_stack;
}

bool appends(const Tokens& t) { return !t[0].empty() && t[0].back() == 'a'; }

// Opens the stream named by a command argument (a missing or empty name is the standard
// one); false with the status of the failure message. A new pipe command writes to the
// current stream, or, when it is to replace a pipe, to where that pipe's command writes.
bool open_for(StreamStack& s, const Tokens& t, const char* mode, bool replacing, StreamRec& out,
              int32_t& status) {
  if (t.size() < 2 || t[1].empty()) {
    out = StreamRec{std::nullopt, s.standard, -1, -1};
    return true;
  }
  const StreamRec& top = s.recs.back();
  const int fd = replacing && top.sink >= 0 ? top.sink : fileno(*s.current);
  pid_t child = -1;
  std::FILE* f = out_open(t[1].c_str(), &child, mode, fd);
  if (f == nullptr) {
    status = error_print("X01", 200, "Failed to open '%s'.\n", t[1].c_str());
    return false;
  }
  out = StreamRec{t[1], f, child, child >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1};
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
  close_sink(top);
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
    s->recs.push_back(StreamRec{std::nullopt, s->standard, -1, -1});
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

// Why a stream's writes failed: a broken pipe raised SIGPIPE; anything else is asked of one
// more flush.
int write_error(std::FILE* f) {
  if (Pipe_broken) return EPIPE;
  errno = 0;
  std::fflush(f);
  return errno != 0 ? errno : EIO;
}

void check_broken_pipe() {
  if (std::ferror(speaking)) {
    report_lost(speak_stack, write_error(speaking));
    replace_with_sink(speak_stack, "/dev/null", nullptr);
  }
  if (std::ferror(claiming)) {
    const int error = write_error(claiming);
    replace_with_sink(claim_stack, "/dev/tty", "/dev/null");
    report_lost(claim_stack, error);
  }
  Pipe_broken = 0;
}

int32_t lost_output_status() { return Lost_output; }

void streams_finish() {
  for (StreamStack* s : {&speak_stack, &claim_stack}) {
    while (!s->recs.empty()) {
      StreamRec& top = s->recs.back();
      const int lost = close_stream(*s, top);
      close_sink(top);
      if (top.child >= 0) ux_wait(top.child);
      s->recs.pop_back();
      // What is left of the stack is closed, not reopened: the report goes to the standard
      // stream.
      *s->current = s->standard;
      if (lost != 0) report_lost(*s, lost);
    }
    s->recs.clear();
    s->recs.push_back(StreamRec{std::nullopt, s->standard, -1, -1});
    settle(*s);
  }
}

int cmd_speak(Tokens& t) {
  StreamStack& s = stack_of(t);
  StreamRec fresh;
  int32_t failed = 0;
  if (!open_for(s, t, appends(t) ? "a+" : "w+", true, fresh, failed)) return failed;
  StreamRec& top = s.recs.back();
  const int lost = close_stream(s, top);
  close_sink(top);
  const pid_t old = top.child;
  top.name = fresh.name;
  if (old >= 0) ux_wait(old);
  top.stream = fresh.stream;
  top.child = fresh.child;
  top.sink = fresh.sink;
  settle(s);
  return lost != 0 ? report_lost(s, lost) : 0;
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
  if (!open_for(s, t, appends(t) ? "a+" : "w+", false, fresh, failed)) return failed;
  StreamRec& under = s.recs.back();
  int lost = 0;
  if (names_file(under))
    lost = close_stream(s, under);
  else if (under.stream != nullptr)
    std::fflush(under.stream);
  s.recs.push_back(std::move(fresh));
  settle(s);
  return lost != 0 ? report_lost(s, lost) : 0;
}

int cmd_speakx(Tokens& t) {
  StreamStack& s = stack_of(t);
  if (s.recs.size() <= 1) return error_print("U04", 200, "%s Stack empty.\n", s.title);
  int lost;
  {
    StreamRec& top = s.recs.back();
    lost = close_stream(s, top);
    close_sink(top);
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
  if (lost != 0) status = std::max(status, report_lost(s, lost));
  return status;
}

int cmd_flush(Tokens&) {
  std::fflush(speaking);
  std::fflush(claiming);
  return 0;
}

}  // namespace velquor::kernel
