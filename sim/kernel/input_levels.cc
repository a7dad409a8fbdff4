/*
 * Manages the stack of sources that commands are read from: standard input, scripts, pipes and
 * strings. Starting a level pushes a frame, or refills the top one, and then run_level runs a
 * command loop that gets its commands through read_command and pops the frame at the end. The
 * running level's macros, parse state, if nesting and abort severity live in shared globals; a
 * frame's saved fields hold them just while another level lies above it. Push and pop must
 * therefore pair up, or an outer level would go on with the wrong state.
 */
#include "sim/kernel/input_levels.h"

#include <pwd.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/install_tree.h"
#include "sim/kernel/children.h"
#include "sim/kernel/command_loop.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/pipes.h"
#include "sim/kernel/program_identity.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/tokenizer.h"
#include "sim/kernel/variables.h"

namespace velquor::kernel {

namespace {

struct ListenFrame {
  std::optional<std::string> path;  // none for standard input and eval strings
  Tokens args;                      // script name or eval string first
  bool is_string = false;
  // How far the string in args[0] has been read; kept in the frame so that a nested level does not
  // disturb it.
  size_t eval_pos = 0;
  // The level's own stream: a script file (closed while a deeper level runs), a terminal
  // or a pipe. Null for standard input and strings.
  std::unique_ptr<InStream> stream;
  // Meaningful while `closed` is true: the offset where pop_stack takes the script up again.
  off_t saved_offset = 0;
  bool closed = false;  // a script file closed while a deeper level runs
  VarList saved_macros;
  ListenState saved_state = ListenState::LineStart;
  int32_t saved_abort = 0;
  int32_t saved_if_nest = 0;
  // The process feeding a "|command" level, handed to ux_uncat when the level ends or is replaced;
  // -1 when there is none.
  pid_t child = -1;
};

std::vector<std::unique_ptr<ListenFrame>> LISTEN_stack;  // innermost last
std::unique_ptr<InStream> Standard_input;

// Made on first use and shared by the levels that have no stream of their own, so input already
// buffered is not lost between them. It does not own descriptor 0 and leaves it open when
// destroyed.
InStream& stdin_stream() {
  if (!Standard_input) Standard_input = std::make_unique<InStream>(0, false);
  return *Standard_input;
}

ListenFrame* top() { return LISTEN_stack.empty() ? nullptr : LISTEN_stack.back().get(); }

// Null means there is no stream to read. The `closed` test must come before the fallback: a closed
// script has no stream either, and would otherwise take its commands from standard input.
InStream* frame_input(ListenFrame& f) {
  if (f.is_string) return nullptr;
  if (f.stream) return f.stream.get();
  if (f.closed) return nullptr;
  return &stdin_stream();
}

// A script file: reopened by name at its offset, unlike terminals and pipes.
bool is_script_file(const ListenFrame& f) {
  return f.stream && f.path && !f.path->empty() && (*f.path)[0] != '|' && !f.stream->tty();
}

// The descriptor a "|command" input level's child reads: the current input.
int current_input_fd() {
  ListenFrame* f = top();
  if (f != nullptr) {
    if (InStream* in = frame_input(*f)) {
      // The buffer may be ahead of the commands already run, so the descriptor is moved back to
      // the next unread character before the child inherits it. The flag tells resume_after_child
      // to pick up the child's offset later.
      in->sync();
      in->shared_with_child = true;
      return in->fd();
    }
  }
  stdin_stream().sync();
  stdin_stream().shared_with_child = true;
  return 0;
}


void close_input(ListenFrame& f) {
  f.stream.reset();
  f.closed = false;
}

void push_stack(std::optional<std::string> path, Tokens args, pid_t child,
                std::unique_ptr<InStream> stream, bool is_string) {
  if (ListenFrame* cur = top()) {
    cur->saved_state = LISTEN_state;
    if (!cur->is_string) {
      // Only the innermost script is open: one removed or replaced meanwhile is seen as such
      // when it is reopened. A child that reads the script ("|command") keeps its own copy of
      // the descriptor; the script goes on from where it stood when the child started.
      if (is_script_file(*cur)) {
        // The position has to be taken before the reset, which destroys the stream that knows it.
        cur->saved_offset = cur->stream->tell();
        cur->stream.reset();
        cur->closed = true;
      }
    }
    cur->saved_macros = std::move(VAR_root);
    // Saved but not reset: the new level inherits the abort severity, and pop_stack undoes
    // whatever it changes. The macros and If_nest, by contrast, start out empty.
    cur->saved_abort = Environment.abort_severity;
    cur->saved_if_nest = If_nest;
  }
  VAR_root.clear();
  auto f = std::make_unique<ListenFrame>();
  f->path = std::move(path);
  f->args = std::move(args);
  f->child = child;
  f->stream = std::move(stream);
  f->is_string = is_string;
  LISTEN_stack.push_back(std::move(f));
  LISTEN_state = ListenState::LineStart;
  If_nest = 0;
}

// Reuses the top frame for a new source, so a level must exist. What the frames below have saved
// stays untouched, and the replaced level's macros are dropped for good.
void change_stack(std::optional<std::string> path, Tokens args, pid_t child,
                  std::unique_ptr<InStream> stream, bool is_string) {
  ListenFrame* f = top();
  VAR_root.clear();
  close_input(*f);
  f->args = std::move(args);
  f->path = std::move(path);
  if (f->child >= 0) ux_uncat(f->child);
  f->child = child;
  f->stream = std::move(stream);
  f->is_string = is_string;
  f->eval_pos = 0;
  LISTEN_state = ListenState::LineStart;
  If_nest = 0;
}

// Ends the top level and brings back the one below. Returns 0, or the status of the message when
// the outer script cannot be reopened. With no level left, the state becomes EndOfInput.
int32_t pop_stack() {
  int32_t status = 0;
  {
    ListenFrame* f = top();
    if (f == nullptr) return 0;
    // The read end of a pipe is closed before its child is passed to ux_uncat, so this end no
    // longer holds up a child that is blocked writing to a full pipe.
    close_input(*f);
    if (f->child >= 0) ux_uncat(f->child);
    LISTEN_stack.pop_back();
  }
  VAR_root.clear();
  ListenFrame* f = top();
  if (f == nullptr) {
    LISTEN_state = ListenState::EndOfInput;
    return 0;
  }
  LISTEN_state = f->saved_state;
  if (f->closed) {
    f->closed = false;
    f->stream = InStream::open_file(f->path->c_str());
    if (!f->stream || !f->stream->seek(f->saved_offset)) {
      // The frame stays on the stack, marked closed and without a stream, so read_command reports
      // end of input for it.
      f->stream.reset();
      f->closed = true;
      LISTEN_state = ListenState::EndOfInput;
      status = error_print("X02", 200, "Failed to re-open '%s'.\n", f->path->c_str());
    }
  }
  // Must follow the pop, because it works on the top frame: the outer stream may have been read by
  // the child of the level that just ended.
  resume_after_child();
  VAR_root = std::move(f->saved_macros);
  f->saved_macros.clear();
  Environment.abort_severity = f->saved_abort;
  If_nest = f->saved_if_nest;
  return status;
}

// Command loops running inside each other.
int Loop_depth = 0;

// Runs the level just pushed (or put in place) and ends it with its messages. `command` is a
// copy: the level's commands change `Command`.
int32_t run_level(const std::string command, bool replaced) {
  int32_t r;
  {
    NestedLoop loop;
    r = do_cmd(1);
  }
  Command = command;
  // kStatusReplaced means that listenx or evalx put another source into this frame, and the inner
  // run_level has popped it already. Say script A runs "listenx B": B's run pops the shared frame,
  // and a second pop here would remove the level below A.
  const int32_t reopen = r != kStatusReplaced ? pop_stack() : 0;
  if (r == kStatusEnd) {
    error_print("U90", 0, "Script reached to EOF.\n");
  } else if (r == kStatusAbort) {
    const int32_t s = Environment.last_status;
    error_print("U91", s, "Script is broken by error(s). Status=%d.\n", s);
  }
  // The enclosing script could not be reopened and loses its remaining commands: that
  // failure stays the status, which the end message above would otherwise reset.
  if (reopen > Environment.last_status) Environment.last_status = reopen;
  return replaced ? kStatusReplaced : Environment.last_status;
}

std::string home_directory() {
  if (const char* h = std::getenv("HOME")) return h;
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_dir != nullptr ? pw->pw_dir : "";
  return "";
}

// The part after the last slash, or the whole string without one: "/usr/bin/kairo2" gives
// "kairo2". listen_init builds the rc file name from it.
std::string base_name(const char* argv0) {
  std::string s = argv0 != nullptr ? argv0 : program_identity().name;
  const size_t slash = s.rfind('/');
  return slash == std::string::npos ? s : s.substr(slash + 1);
}

// Innermost level first. Eval levels carry no path, so they show as "eval '' ;".
void list_levels() {
  for (auto it = LISTEN_stack.rbegin(); it != LISTEN_stack.rend(); ++it) {
    const ListenFrame& f = **it;
    std::fputs(f.is_string ? "eval " : "listen ", speaking);
    std::fputs(f.path ? f.path->c_str() : "''", speaking);
    std::fputs(" ;\n", speaking);
  }
}

}  // namespace

void standard_input_to_child() { stdin_stream().sync(); }

void standard_input_from_child() { stdin_stream().resume(); }

void resume_after_child() {
  ListenFrame* f = top();
  InStream* in = f != nullptr ? frame_input(*f) : &stdin_stream();
  if (in != nullptr && in->shared_with_child) {
    // Cleared first so that one child's reading is taken over once; a later call leaves the buffer
    // alone.
    in->shared_with_child = false;
    in->resume();
  }
}

std::unique_ptr<InStream> in_open(const std::string& path, pid_t* child) {
  *child = -1;
  if (!path.empty() && path[0] == '|') {
    const int fd = uxcmd0(child, path.c_str() + 1, current_input_fd());
    if (fd < 0) return nullptr;
    return std::make_unique<InStream>(fd, true);
  }
  return InStream::open_file(path.c_str());
}

// The pointer refers to the string inside the frame, so it must not be kept past a shift or the
// end of the level.
const char* get_arg(int n) {
  const ListenFrame* f = top();
  if (f == nullptr || n < 0 || static_cast<size_t>(n) >= f->args.size()) return nullptr;
  return f->args[static_cast<size_t>(n)].c_str();
}

int get_argc() {
  const ListenFrame* f = top();
  return f == nullptr ? 0 : static_cast<int>(f->args.size());
}

int32_t read_command(Tokens& out) {
  ListenFrame* f = top();
  if (f == nullptr) {
    out.clear();
    LISTEN_state = ListenState::EndOfInput;
    return 0;
  }
  if (f->is_string) {
    get_cmd_string(f->args[0], f->eval_pos, out);
    return 0;
  }
  InStream* in = frame_input(*f);
  if (in == nullptr) {
    out.clear();
    LISTEN_state = ListenState::EndOfInput;
    return 0;
  }
  get_cmd(*in, out);
  if (const int e = in->take_error(); e != 0) return error_print("X11", 200, "error #%d\n", e);
  return 0;
}

bool level_aborts() {
  ListenFrame* f = top();
  if (f == nullptr || f->is_string) return true;
  InStream* in = frame_input(*f);
  return in == nullptr || !in->tty();
}

void clear_level_eof() {
  ListenFrame* f = top();
  if (f == nullptr) return;
  if (InStream* in = frame_input(*f)) in->clear_eof();
}

std::string path_get(const char* var, const std::string& name) {
  std::string dirs;
  if (!get_var(var, dirs)) return access(name.c_str(), R_OK) == 0 ? name : std::string();
  // With "/a::/b" and the name x, this tries /a/x, ./x and /b/x in turn and returns the first
  // readable one.
  size_t start = 0;
  for (;;) {
    const size_t colon = dirs.find(':', start);
    std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos
                                                                    : colon - start);
    if (dir.empty()) dir = ".";
    const std::string candidate = dir + "/" + name;
    if (access(candidate.c_str(), R_OK) == 0) return candidate;
    if (colon == std::string::npos) return std::string();
    start = colon + 1;
  }
}

NestedLoop::NestedLoop() { ++Loop_depth; }
NestedLoop::~NestedLoop() { --Loop_depth; }

bool nesting_full() { return Loop_depth >= kMaxNesting; }

int32_t nesting_overflow(const char* what) {
  return error_print("U04", 200, "%s Stack overflow.\n", what);
}

int32_t listen_script(const Tokens& t, size_t first, bool replace) {
  // Tested before anything is opened or replaced, so a refusal leaves the current level as it was.
  if (nesting_full()) return nesting_overflow("Listening");
  const std::string command = Command;
  const std::string f = first < t.size() ? t[first] : std::string();
  std::optional<std::string> path;
  std::unique_ptr<InStream> stream;
  pid_t child = -1;
  if (!f.empty()) {
    std::string p;
    // A pipe or a name with a slash is taken as given; other names go through KAIROPATH and then
    // the script folder of the install tree. An empty name leaves the stream null, and the level
    // reads standard input.
    if (f[0] == '|' || f.find('/') != std::string::npos) p = f;
    if (p.empty()) p = path_get("KAIROPATH", f);
    if (p.empty()) {
      // A script directory too long for its 1024-byte path: the name is tried as it is.
      std::string dir;
      p = runtime::install_path(dir, runtime::velquor_datadir, program_identity().script_folder, 1024)
          ? dir + "/" + f
          : f;
    }
    // Opened before the stack changes, for two reasons: a failure leaves the current level
    // running, and a "|command" child needs the current level's input, which a push might close.
    stream = in_open(p, &child);
    if (!stream) return error_print("X01", 200, "Failed to open '%s'.\n", p.c_str());
    path = p;
  }
  Tokens args(t.begin() + static_cast<std::ptrdiff_t>(std::min(first, t.size())), t.end());
  // Keeps at least one entry, so that argument 0 exists even when no name was given.
  if (args.empty()) args.emplace_back();
  if (replace)
    change_stack(std::move(path), std::move(args), child, std::move(stream), false);
  else
    push_stack(std::move(path), std::move(args), child, std::move(stream), false);
  return run_level(command, replace);
}

int cmd_listen(Tokens& t) {
  if (t.size() < 2) {
    list_levels();
    return 0;
  }
  return listen_script(t, 1, t[0] == "listenx");
}

int cmd_eval(Tokens& t) {
  if (t.size() < 2) return error_print("U00", 200, "Usage: %s <string> [<arg>...]\n", Command.c_str());
  const bool replace = t[0] == "evalx";
  if (nesting_full()) return nesting_overflow("Listening");
  Tokens args(t.begin() + 1, t.end());
  if (replace)
    change_stack(std::nullopt, std::move(args), -1, nullptr, true);
  else
    push_stack(std::nullopt, std::move(args), -1, nullptr, true);
  return run_level(Command, replace);
}

int32_t eval_string(const std::string& text) {
  // The first token is "eval" and not "evalx", so this pushes a level and does not replace the
  // caller's.
  Tokens t{"eval", text};
  const std::string command = Command;
  Command = "eval";
  const int32_t s = cmd_eval(t);
  Command = command;
  return s;
}

int cmd_shift(Tokens& t) {
  ListenFrame* f = top();
  int64_t n = 1;
  if (t.size() >= 2) {
    if (!get_signed_int(t[1], n))
      return error_print("U03", 200, "'%s' is illegal integer.\n", t[1].c_str());
  }
  if (f == nullptr || f->args.size() <= 1) return 0;
  const size_t have = f->args.size() - 1;
  // Argument 0 stays in place. With {s, a, b, c}, a shift of 2 leaves {s, c}; a count past the
  // end, or a negative one, drops everything after s.
  const size_t drop = n < 0 ? have : std::min<size_t>(have, static_cast<size_t>(n));
  f->args.erase(f->args.begin() + 1, f->args.begin() + 1 + static_cast<std::ptrdiff_t>(drop));
  return 0;
}

int32_t listen_init(int argc, char** argv) {
  struct sigaction sa {};
  sa.sa_handler = broken_pipe;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGPIPE, &sa, nullptr);

  Tokens program_args(argv, argv + argc);
  if (program_args.empty()) program_args.emplace_back(program_identity().name);
  listen_reset();
  streams_init();
  // Pushed first so that it lies below the rc level: the rc file runs to its end, and the pop then
  // uncovers standard input for the second run_level. A missing rc file just gives a message.
  push_stack(std::nullopt, program_args, -1, nullptr, false);

  const std::string rc = home_directory() + "/" + base_name(argc > 0 ? argv[0] : nullptr) + ".rc";
  if (auto stream = InStream::open_file(rc.c_str())) {
    push_stack(rc, program_args, -1, std::move(stream), false);
    run_level("listen", false);
  } else {
    error_print("X01", 1, "Failed to open rc file '%s'.\n", rc.c_str());
  }
  if (top() != nullptr) {
    LISTEN_state = ListenState::LineStart;
    run_level("listen", false);
  }
  return Environment.last_status;
}

void listen_reset() {
  while (!LISTEN_stack.empty()) LISTEN_stack.pop_back();
  VAR_root.clear();
  LISTEN_state = ListenState::LineStart;
}

}  // namespace velquor::kernel
