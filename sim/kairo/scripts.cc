// The script stack: the primary script (standard input), script files and evaluated strings,
// each with its positional arguments and script variables; and the speaking and claiming
// streams.
#include <unistd.h>

#include <cstdio>
#include <map>
#include <memory>

#include "sim/kairo/commands.h"
#include "sim/kairo/shell.h"
#include "sim/kairo/values.h"

namespace velquor::kairo {

namespace {

using Vars = std::map<std::string, std::string>;

// One input source on the stack. The frame's destructor does not close the file; leave() does that
// before popping.
struct Frame {
  Tokens args;               // the source's name first
  bool eval = false;         // an evaluated string (args[0] is the text)
  std::FILE* file = nullptr; // a script file; standard input for the primary frame
  std::size_t pos = 0;       // reading position in an evaluated string
  Vars vars;
  // LISTEN_state of this source while another frame runs above it; push_stack() stores it and
  // leave() brings it back.
  int saved_state = 0;
};

// The stack, oldest first. A suspended script stays open: it resumes where it stood even
// when the file was replaced or the working directory changed meanwhile.
std::vector<std::unique_ptr<Frame>> Frames;
Vars Root_vars;
// Plays the part of saved_state for the time before the first frame.
int Root_state = 0;
// Set when the primary frame is left. Standard input itself stays open, so source_getc() needs
// this to report its end.
bool Stdin_closed = false;
// Only its address matters: it identifies standard input as a source, and the value is not read.
const int Stdin_identity = 0;

Frame* top() { return Frames.empty() ? nullptr : Frames.back().get(); }

// Scripts and strings nested this deep are a runaway recursion: the next one is refused, so
// that the stack unwinds with a message instead of exhausting memory or file descriptors.
constexpr std::size_t kMaxNesting = 256;

bool too_deep(const char* command) {
  if (Frames.size() < kMaxNesting) return false;
  std::fprintf(claiming, "ERROR: (%s)Scripts are nested too deeply.\n", command);
  return true;
}

// Suspends the current source by storing its LISTEN_state, then starts the new one at state 0. The
// frame takes over the arguments and the file.
void push_stack(Tokens&& args, bool eval, std::FILE* file) {
  if (Frame* f = top()) f->saved_state = LISTEN_state;
  else Root_state = LISTEN_state;
  auto f = std::make_unique<Frame>();
  f->args = std::move(args);
  f->eval = eval;
  f->file = file;
  Frames.push_back(std::move(f));
  LISTEN_state = 0;
}

}  // namespace

int listen(Tokens& t) {
  if (t.size() < 2) {
    std::fputs("ERROR: (listen)File name missing.\n", claiming);
    return -1;
  }
  if (too_deep("listen")) return -1;
  std::FILE* in = std::fopen(t[1].c_str(), "r");
  // A directory opens for reading but yields nothing: it is no script.
  if (in != nullptr && std::fgetc(in) == EOF && std::ferror(in)) {
    std::fclose(in);
    in = nullptr;
  }
  if (in != nullptr) {
    // Puts back the character the probe consumed and clears the end-of-file mark of an empty
    // script.
    std::rewind(in);
    // A terminal is reopened for reading and writing. If that fails the result is null, and the
    // message below covers it.
    if (isatty(fileno(in))) in = std::freopen(t[1].c_str(), "r+", in);
  }
  if (in == nullptr) {
    std::fprintf(claiming, "ERROR: (listen)Command file '%s' open failed.\n", t[1].c_str());
    return -1;
  }
  Tokens args(std::make_move_iterator(t.begin() + 1), std::make_move_iterator(t.end()));
  // The texts behind the command word were moved into the frame, so their emptied strings are
  // dropped.
  t.resize(1);
  push_stack(std::move(args), false, in);
  return 0;
}

int eval(Tokens& t) {
  if (t.size() < 2) {
    std::fputs("ERROR: (eval)string to be evaled  missing.\n", claiming);
    return -1;
  }
  // Tested before the tokens are moved, so that the refusal can be returned as a failure;
  // eval_tokens() repeats the test for its other callers.
  if (too_deep("eval")) return -1;
  Tokens args(std::make_move_iterator(t.begin() + 1), std::make_move_iterator(t.end()));
  t.resize(1);
  // Only pushes the frame; the text is read later through source_getc().
  eval_tokens(std::move(args));
  return 0;
}

int cmd_leave(Tokens& t) { return leave(&t); }

int cmd_shift(Tokens& t) {
  long n = 1;
  if (t.size() > 1) n = std::strtol(t[1].c_str(), nullptr, 10);
  if (n <= 0) {
    std::fputs("Usage: shift [<positive integer>]\n", stderr);
    return -1;
  }
  if (Frame* f = top()) {
    // args[0] names the source and is kept, so at most size - 1 arguments go. Shifting f a b c by
    // 2 leaves f c, and by 9 leaves f alone.
    const std::size_t k = std::min<std::size_t>(static_cast<std::size_t>(n), f->args.size() - 1);
    f->args.erase(f->args.begin() + 1, f->args.begin() + 1 + static_cast<long>(k));
  }
  return 0;
}

namespace {

int open_stream(Tokens& t, std::FILE*& stream, std::FILE* standard, const char* mode,
                const char* command, const char* what) {
  if (t.size() < 2) {
    if (stream != standard) std::fclose(stream);
    stream = standard;
    return 0;
  }
  // The new file is opened before the old stream is closed, so after a failure the old one stays
  // in use and claiming can still carry the message.
  std::FILE* f = t[1] == "/dev/tty" ? std::fopen("/dev/tty", "w") : std::fopen(t[1].c_str(), mode);
  if (f == nullptr) {
    std::fprintf(claiming, "ERROR: (%s)%s file '%s' open failed.\n", command, what, t[1].c_str());
    return -1;
  }
  // The standard stream is not closed, because a later call without a file name returns to it.
  if (stream != standard) std::fclose(stream);
  stream = f;
  return 0;
}

}  // namespace

int speak(Tokens& t) { return open_stream(t, speaking, stdout, "w+", "speak[a]", "Speaking"); }
int speaka(Tokens& t) { return open_stream(t, speaking, stdout, "a+", "speak[a]", "Speaking"); }
int claim(Tokens& t) { return open_stream(t, claiming, stderr, "w+", "claim[a]", "Claiming"); }
int claima(Tokens& t) { return open_stream(t, claiming, stderr, "a+", "claim[a]", "Claiming"); }

int LISTEN_state = 0;

const void* stdin_source() { return &Stdin_identity; }

// The primary frame and an empty stack give the same identity, so leaving the primary script does
// not change it.
const void* listening() {
  Frame* f = top();
  if (f == nullptr || f->file == stdin) return &Stdin_identity;
  return f;
}

bool evaluating() { return top() != nullptr && top()->eval; }

// Compares addresses without following them, so it may be asked about a frame that was already
// destroyed.
bool on_stack(const void* source) {
  if (source == &Stdin_identity) return true;
  for (const auto& f : Frames)
    if (f.get() == source) return true;
  return false;
}

void listen_init(int argc, char** argv) {
  Tokens args(argv, argv + argc);
  push_stack(std::move(args), false, stdin);
}

// A refusal leaves the tokens untouched and pushes nothing.
const void* eval_tokens(Tokens&& t) {
  if (too_deep("eval")) return nullptr;
  push_stack(std::move(t), true, nullptr);
  return top();
}

// Ends the current source and returns the status for the command: the given number, or the last
// status if there is none. The frame is gone even when the status turns out malformed.
int leave(Tokens* t) {
  Frame* f = top();
  if (f == nullptr) return 0;
  if (!f->eval) {
    if (f->file == stdin) Stdin_closed = true;
    else if (f->file != nullptr) std::fclose(f->file);
  }
  Frames.pop_back();
  if (Frame* g = top()) {
    LISTEN_state = g->saved_state;
  } else {
    LISTEN_state = Root_state;
  }
  if (t == nullptr || t->size() < 2) return Environment.last_status;
  const std::uint32_t* n = get_int((*t)[1]);
  if (n == nullptr) {
    std::fputs("Error: (leave)Specified status is in illegal formula.\n", claiming);
    return Environment.last_status;
  }
  return static_cast<std::int32_t>(*n);
}

// Number 0 is the source's own name. The pointer holds only until the frame is left or its
// arguments are shifted.
const std::string* get_arg(std::size_t n) {
  Frame* f = top();
  if (f == nullptr || n >= f->args.size()) return nullptr;
  return &f->args[n];
}

std::size_t get_argc() {
  Frame* f = top();
  return f == nullptr || f->args.empty() ? 0 : f->args.size() - 1;
}

std::string get_argl() {
  std::string s;
  Frame* f = top();
  if (f == nullptr) return s;
  for (std::size_t i = 1; i < f->args.size(); ++i) {
    if (i > 1) s += ' ';
    s += f->args[i];
  }
  return s;
}

// Only the current frame is searched, so a nested script does not see the variables of the one
// that started it.
const std::string* script_var(const std::string& name) {
  Vars& v = top() != nullptr ? top()->vars : Root_vars;
  auto it = v.find(name);
  return it == v.end() ? nullptr : &it->second;
}

// A null value removes the variable.
void script_var_set(const std::string& name, const std::string* value) {
  Vars& v = top() != nullptr ? top()->vars : Root_vars;
  if (value == nullptr) v.erase(name);
  else v[name] = *value;
}

int source_getc() {
  Frame* f = top();
  if (f != nullptr && f->eval) {
    const std::string& s = f->args[0];
    // The cast keeps a byte such as 0xFF at 255; as a negative char it could be mistaken for EOF.
    return f->pos < s.size() ? static_cast<unsigned char>(s[f->pos++]) : EOF;
  }
  std::FILE* in = f != nullptr ? f->file : stdin;
  if (in == stdin && Stdin_closed) return EOF;
  return std::fgetc(in);
}

void source_ungetc(int c) {
  // At the end of a string the position did not advance, so stepping back here would deliver the
  // last character twice.
  if (c == EOF) return;
  Frame* f = top();
  if (f != nullptr && f->eval) {
    if (f->pos > 0) --f->pos;
    return;
  }
  std::ungetc(c, f != nullptr ? f->file : stdin);
}

int source_fd() {
  Frame* f = top();
  if (f != nullptr && f->eval) return -1;
  return fileno(f != nullptr ? f->file : stdin);
}

}  // namespace velquor::kairo
