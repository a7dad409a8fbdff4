/*
 * Runs the command loop: the console or a source stacked on it supplies tokens, sml_commands acts
 * on the first one of a line, and eval, listen or a plain word pushes a further source. What must
 * outlive a line sits on the source: the last clock step and the outcome of the last `if`. The
 * expression readers draw on the same lexer and push back tokens that belong to their caller,
 * because the rest of a line is later skipped up to its newline. Clock requests end in feed_clock,
 * which advances the simulator and reports an unstable loop or a bus conflict.
 */
#include "test/vectora/shell.h"

#include <sys/times.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/banner.h"
#include "runtime/install_tree.h"
#include "test/vectora/circuit.h"
#include "test/vectora/lexer.h"

namespace velquor::vectora {

namespace {

constexpr uint32_t kCmdGroup = 5;

uint32_t user_ticks() {
  struct tms t;
  times(&t);
  return static_cast<uint32_t>(t.tms_utime);
}

// Writes the collected tokens and empties the list. A space goes only between neighbours whose
// kinds are both above 255, so character tokens such as '(' stay tight. A blank is not written but
// still counts as the previous token.
void flash_verbose(Session& s) {
  if (s.echo.empty()) return;
  uint32_t prev = 0;
  bool printed_newline = false;
  for (const auto& [kind, text] : s.echo) {
    printed_newline = false;
    if (kind == kBlank) {
      prev = kind;
      continue;
    }
    if (kind > 255 && prev > 255) std::fputc(' ', s.claimfp);
    if (kind == kString) say(s.claimfp, "\"%s\"", text.c_str());
    else std::fputs(text.c_str(), s.claimfp);
    printed_newline = kind == kNewline;
    prev = kind;
  }
  if (!printed_newline) std::fputc('\n', s.claimfp);
  s.echo.clear();
}

// Ends a line that is no clock request. Clearing last_step keeps a later empty console line from
// repeating an older step; the clock path calls abandon_cr alone so that the step survives.
void drop_line(Session& s) {
  abandon_cr(s);
  s.source->last_step = 0;
}

// ---- Logical expressions of `if` ----

bool expression(Session& s, Vornn& out, int depth = 0);

// The owner test matters as much as the kind, because pin_pare_modify goes on to read the owner's
// scope.
bool is_pin_like(const Token* t) {
  const uint32_t k = t->kind;
  return (k == kPinBidirect || k == kPinTristate || k == kPinIn || k == kPinOut ||
          k == kPinOpenCollector) && t->owner;
}

// "pin..other" names another pin of the instance that owns the first.
Token* pin_pare_modify(Session& s, Token* t) {
  while (is_pin_like(t) || is_instance(t->kind)) {
    Token* step = lextok(s, 1);
    if (step->kind != kDotDot) {
      ungettok(s, step);
      break;
    }
    Token* base = is_instance(t->kind) ? t : t->owner;
    s.begin_blk(base);
    Token* member = lextok(s, static_cast<uint32_t>(base->scope));
    s.end_blk();
    // A member that is no owned pin goes back to the lexer and the last good token stands, though
    // the ".." is used up.
    if (!is_pin_like(member)) {
      ungettok(s, member);
      break;
    }
    t = member;
  }
  return t;
}

// Reads one name as seen from the current module; without a current module the token is returned
// as lexed. Bus element, alias, instance member and ".." are handled in this order because each
// step may replace the token that the next one tests.
Token* lex_facil(Session& s) {
  Token* t = lextok(s, 10);
  if (!s.now_mod) return t;
  const uint32_t scope = static_cast<uint32_t>(s.now_mod->scope);
  if (t->kind == kWord) {
    if (Token* hit = s.find(scope, t->name, t->index)) {
      t = hit;
    } else if (t->index >= 0) {
      // An indexed word with no entry of its own is tried as a bus element: index 3 gives
      // members[3] if the bus has at least four members, otherwise the word stays as it is.
      Token* bus = s.find(scope, t->name, -1);
      if (bus && bus->kind == kBus && t->index < static_cast<int>(bus->members.size()))
        t = bus->members[static_cast<std::size_t>(t->index)];
    }
  }
  if (t->kind == kAlias && t->link) t = t->link;
  if (is_instance(t->kind)) {
    Token* dot = lextok(s, 1);
    if (dot->kind == '.') {
      s.begin_blk(t);
      Token* member = lextok(s, static_cast<uint32_t>(t->scope));
      s.end_blk();
      t = member;
    } else {
      ungettok(s, dot);
    }
  }
  return pin_pare_modify(s, t);
}

// The value has one bit per selected pattern, so with 16 selected width_m1 is 15. With no
// simulation attached the caller's value is left untouched.
void get_val_vornn(Session& s, Vornn& out, const Token* t) {
  if (!s.attach_sim) return;
  out = Vornn{};
  out.w[0] = 1;
  if (s.flg_re_eval) func_simulation(s);
  out.w[0] = get_ulong_val(s, t);
  out.width_m1 = s.select_max - 1;
}

bool operand(Session& s, Vornn& out);

// A memory word, "<memory>[(<cell>)]@<address>". Nothing writes simulated memory, so every bit
// of the word (the memory cell's data width) reads unknown; the address is read all the same.
bool memory_word(Session& s, Vornn& out, const Token* memory) {
  int n = 0;
  Token* t = lextok(s, 1);
  if (t->kind == '(') {
    Token* number = lextok(s, 0);
    if (number->kind != kNumber) {
      say(s.out, "cell number required.");
      return false;
    }
    n = static_cast<int>(number->value);
    if (chk_char(s, ')')) return false;
  } else {
    ungettok(s, t);
  }
  const Token* cell = nullptr;
  for (const Token* p : memory->pins) {
    // The order of the two tests matters: n drops only at a memory cell, so n = 1 picks the second
    // cell whatever other pins lie between, and the default 0 picks the first.
    if (p->kind == kMemCell && n-- == 0) {
      cell = p;
      break;
    }
  }
  if (!cell) {
    say(s.out, "illegal memory cell detect.");
    return false;
  }
  if (chk_char(s, '@')) return false;
  Vornn address;
  if (!operand(s, address)) return false;
  if (s.flg_re_eval) func_simulation(s);
  // A word holds 16 bits per rail, so a cell 20 bits wide fills w[0] and four bits of w[1];
  // anything beyond kWords * 16 is cut.
  const int width = std::min(cell->data_width, Vornn::kWords * 16);
  out = Vornn{};
  for (int bit = 0; bit < width; ++bit) out.w[bit / 16] |= 1u << (bit % 16);  // low rail only
  formal_vornn(width - 1, out);
  return true;
}

bool operand(Session& s, Vornn& out) {
  Token* t = lex_facil(s);
  switch (t->kind) {
    case kInstMem:
      return memory_word(s, out, t);
    case kLiteral:
      out = t->literal;
      return true;
    case kModulePin:
    case kPinBidirect:
    case kPinTristate:
    case kPinIn:
    case kPinOut:
    case kPinOpenCollector:
      get_val_vornn(s, out, t);
      return true;
    // The newline goes back so that skipping the rest of the line stops here and not at the end of
    // the next line.
    case kNewline:
      ungettok(s, t);
      return false;
    default:
      say(s.claimfp, "error : '%s'\n", token_text(t).c_str());
      return false;
  }
}

// Nesting beyond this is refused rather than run off the stack.
constexpr int kMaxExpressionDepth = 256;

// Reads one operand with its prefixes. '^' negates just the factor after it, so `^a & b` means
// (^a) & b. Brackets and '^' each raise depth by one, which bounds the recursion.
bool factor(Session& s, Vornn& out, int depth = 0) {
  if (depth > kMaxExpressionDepth) {
    say(s.claimfp, "illegal logical expression.\n");
    return false;
  }
  Token* t = lex_prm_tok(s, 0);
  if (t->kind == '(') {
    if (!expression(s, out, depth + 1)) return false;
    if (lex_prm_tok(s, 0)->kind != ')') {
      say(s.claimfp, "')' expected.\n");
      return false;
    }
    return true;
  }
  if (t->kind == '^') {
    if (!factor(s, out, depth + 1)) return false;
    not_vornn(out);
    return true;
  }
  if (t->kind == kNewline) {
    ungettok(s, t);
    return false;
  }
  // The token was only looked at; lex_facil has to read it again with its own lookup to resolve it
  // as a name.
  ungettok(s, t);
  return operand(s, out);
}

// 0x10001 sets bit 0 in both rails, a known 1; both rails clear is a known 0.
Vornn one_bit(bool value) {
  Vornn v;
  v.w[0] = value ? 0x10001u : 0;
  formal_vornn(0, v);
  return v;
}

// Folds operators from left to right without precedence: `a | b == c` compares (a | b) with c.
// Success comes only at ')', which is pushed back for c_if or factor to consume, so an expression
// has to stand in brackets.
bool expression(Session& s, Vornn& out, int depth) {
  if (!factor(s, out, depth)) return false;
  for (;;) {
    Token* op = lex_prm_tok(s, 0);
    const uint32_t k = op->kind;
    if (k == ')') {
      ungettok(s, op);
      return true;
    }
    const bool known = k == '&' || k == '|' || k == '>' || k == '<' || k == kEqual ||
                       k == kNotEqual || k == kGreaterEqual || k == kLessEqual || k == kDiffer;
    if (!known) {
      if (k == kNewline) ungettok(s, op);
      say(s.claimfp, "illegal logical expression.\n");
      return false;
    }
    Vornn right;
    if (!factor(s, right, depth)) return false;
    if (k == '&' || k == '|') {
      if (out.width() != right.width()) {
        say(s.claimfp, "bit width mismatch(%d,%d)\n", out.width(), right.width());
        return false;
      }
      if (k == '&') and_vornn(out, right);
      else or_vornn(out, right);
      continue;
    }
    if (k == kDiffer) {
      out = one_bit(cpz_vornn(out, right) != 0);
      continue;
    }
    // The results 1 and -1 satisfy >= and <= respectively, and also !=, but neither > nor <, which
    // demand 2 and -2.
    const int c = cmp_vornn(out, right);
    bool r = false;
    switch (k) {
      case '>': r = c == 2; break;
      case '<': r = c == -2; break;
      case kEqual: r = c == 0; break;
      case kNotEqual: r = c != 0; break;
      case kGreaterEqual: r = c == 0 || c == 1 || c == 2; break;
      case kLessEqual: r = c == 0 || c == -1 || c == -2; break;
    }
    out = one_bit(r);
  }
}

// Returns 1 for true, 0 for false or unknown and -1 after an error. A pin seen over 16 patterns is
// too wide by itself; comparing it first gives the single bit wanted here.
int c_if(Session& s) {
  if (lex_prm_tok(s, 0)->kind != '(') {
    say(s.claimfp, "'(' expected.\n");
    return -1;
  }
  Vornn v;
  if (!expression(s, v)) return -1;
  if (v.width() > 1) {
    say(s.claimfp, "illegal bit width(%d)\n", v.width());
    return -1;
  }
  Token* close = lextok(s, 0);
  if (close->kind != ')') {
    if (close->kind == kNewline) ungettok(s, close);
    say(s.claimfp, "')' expected.\n");
    return -1;
  }
  // Both rails must be set, so an unknown bit (low rail only, 0x1) counts as false and lets `else`
  // run.
  return (v.w[0] & 0x10001u) == 0x10001u ? 1 : 0;
}

// ---- Clock requests ----

void feed_clock(Session& s, uint32_t target) {
  if (target <= s.clock_count) return;
  s.feed_count = target;
  // Saved before the stop limit cuts feed_count, so an empty console line repeats the distance
  // asked for: going from 100 to 150 stores 50.
  s.source->last_step = target - s.clock_count;
  if (s.relative_stop) s.stop_count = s.clock_count + s.stop_rel_count;
  if (s.feed_count > s.stop_count) s.feed_count = s.stop_count;
  bool broke = false;
  do {
    if (chk_nld_exist(s)) break;
    if (s.def_clock_logic) {
      proc_n_single_clock(s, s.feed_count);
      s.flg_re_eval = true;
    }
    if (!s.break_flag) func_simulation(s);
    if (s.break_flag) {
      broke = true;
      break;
    }
    s.feed_count = std::min(s.feed_count, s.stop_count);
  } while (s.feed_count > s.clock_count);
  if (!broke) return;
  // Slot 128 gives the cause: 4 is a loop that did not settle, with its value index in slot 150;
  // otherwise the first conflict's index is in slot 152. The first net of the module with that
  // index is reported.
  const uint32_t code = s.v_v[128];
  say(s.claimfp, "\n%s (time = %ld)\n", code == 4 ? "unstable loop break" : "bus conflict detect",
      static_cast<long>(s.clock_count));
  const uint32_t index = code == 4 ? s.v_v[150] : s.v_v[152];
  for (const Token* m : s.now_mod->members) {
    if (m->kind == kNet && m->value == index) {
      claim_a_net(s, m);
      break;
    }
  }
  s.failed = true;
  dsp_prompt(s);
}

void proc_clock(Session& s) {
  if (chk_nld_exist(s)) return;
  uint32_t target = 0;
  bool relative = false;
  // The target is absolute even for a relative request, so `relative` needs no further handling.
  if (get_time(s, target, relative, false) == 0) feed_clock(s, target);
}

// ---- Control words ----

// `eval` and `listen`: a name, its arguments, and a new script-level source (a command string
// or a script file) whose $0 names the keyword; a failed push changes no arguments.
void run_source(Session& s, uint32_t kind, const char* keyword) {
  const std::string* name = get_script(s);
  if (!name) {
    drop_line(s);
    return;
  }
  // Name and arguments belong to the present line, so both are read before the rest is skipped and
  // the new source is pushed.
  const std::vector<const std::string*> args = argument_list(s);
  abandon_cr(s);
  if (push_script(s, kind, name, kind == kSrcCommand ? *name : std::string())) {
    set_script_argv(s, s.intern(keyword), args);
  }
}

void c_eval(Session& s) { run_source(s, kSrcCommand, "eval"); }
void c_listen(Session& s) { run_source(s, kSrcScript, "listen"); }

// Finds the token that starts the command behind `if (...)`, `then` or `else`. Reading in the
// command group lets another control word follow on the same line.
Token* first_of_rest(Session& s) {
  s.ignore_space = false;
  Token* t = lextok(s, kCmdGroup);
  while (t->kind == kBlank) t = lextok(s, kCmdGroup);
  s.ignore_space = true;
  return t;
}

// Runs one line whose first token is t. The result 1 tells `commands` to leave the current source,
// 0 to go on. The loop repeats only for if, then and else, which replace t with the next word of
// the line.
int sml_commands(Session& s, Token* t) {
  for (;;) {
    switch (t->kind) {
      case kCommand:
        // A handler has to leave the newline of its line unread or push it back, since drop_line
        // skips through the next newline it meets.
        t->handler(s);
        drop_line(s);
        return 0;
      case kWord:
        // A word that is no command is taken as a script name; it is pushed back so that
        // get_script can read the whole name.
        ungettok(s, t);
        c_listen(s);
        return 0;
      case kNumber:
      case kPlus:
        ungettok(s, t);
        proc_clock(s);
        abandon_cr(s);
        return 0;
      case kNewline:
        if (s.source->kind == kSrcConsole) {
          if (s.source->last_step != 0) feed_clock(s, s.clock_count + s.source->last_step);
        } else {
          s.source->last_step = 0;
        }
        return 0;
      case kEndOfInput:
        return 1;
      case kEval:
        c_eval(s);
        return 0;
      case kListen:
        c_listen(s);
        return 0;
      case kLeave:
        // Such a source is not popped here: the 1 makes `commands` pop it, or end the loop if it
        // has no parent.
        if (s.source->kind & kSrcUnitFlag) {
          abandon_cr(s);
          return 1;
        }
        pop_source(s);
        drop_line(s);
        return 0;
      case kQuit:
        if (s.source->kind == kSrcConsole) {
          drop_line(s);
        } else {
          while (s.source->kind != kSrcConsole) pop_source(s);
          s.source->last_step = 0;
        }
        return 0;
      case kIf:
        // The outcome stays on the source, so `then` and `else` on later lines still test it until
        // the next `if`. After an error it is -1, which matches neither branch, and both are
        // skipped.
        s.source->if_state = c_if(s);
        if (s.source->if_state < 0) s.failed = true;
        if (s.source->if_state != 1) {
          drop_line(s);
          return 0;
        }
        t = first_of_rest(s);
        continue;
      case kThen:
      case kElse:
        if (s.source->if_state != (t->kind == kThen ? 1 : 0)) {
          drop_line(s);
          return 0;
        }
        t = first_of_rest(s);
        continue;
      default:
        drop_line(s);
        return 0;
    }
  }
}

void commands(Session& s) {
  for (;;) {
    // The mark was set when the last command of this source began, so the difference is the user
    // time spent since then.
    s.used_time = user_ticks() - s.source->mark;
    flash_verbose(s);
    s.ignore_space = false;
    s.skip_err = false;
    s.cmd_mode = true;
    s.prompt = true;
    dsp_prompt(s);
    Token* t = lextok(s, kCmdGroup);
    while (t->kind == kBlank) t = lextok(s, kCmdGroup);
    s.prompt = false;
    s.ignore_space = true;
    s.source->mark = user_ticks();
    int leave = 0;
    const bool done = guarded(s, [&] { leave = sml_commands(s, t); });
    if (!done) {
      // A fatal stop in a terminal session ends the command only.
      while (s.source->kind != kSrcConsole) pop_source(s);
      s.source->pushed.clear();
      s.scopes.clear();
      s.cmd_mode = true;
      s.ignore_nl = false;
      s.ignore_optype = false;
      continue;
    }
    if (leave) {
      if (!s.source->parent) return;
      pop_source(s);
      dsp_prompt(s);
    }
  }
}

std::string dir_of(const std::string& program) {
  const std::size_t slash = program.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string() : program.substr(0, slash);
}

// An environment variable wins, then the directory part of the program path (bin/vectora gives
// bin), then "." for a program named without a slash. The two search paths are cut to 1024
// characters.
void resolve_paths(Session& s, const std::string& program) {
  char help[1025];
  runtime::velquor_path(help, sizeof help, runtime::velquor_datadir, "com");
  const bool has_dir = program.find('/') != std::string::npos;
  const std::string dir = dir_of(program);
  auto cut = [](std::string v) { return v.size() > 1024 ? v.substr(0, 1024) : v; };
  const char* tessel = std::getenv("TESSEL");
  const char* pcd = std::getenv("PCD");
  s.tessel_path = cut(tessel ? tessel : has_dir ? dir : ".");
  s.pcd_path = cut(pcd ? pcd : has_dir ? dir : ".");
  s.help_path = help;
}

}  // namespace

// Joins tokens up to a blank, ')' or newline, so `dir/run x` gives dir/run and the next call gives
// x. Null means that nothing stood before the end, which is how argument_list knows when to stop.
const std::string* get_script(Session& s) {
  s.ignore_space = false;
  std::string name;
  Token* t = lextok(s, 0);
  while (t->kind == kBlank) t = lextok(s, 0);
  for (;;) {
    if (t->kind == ')' || t->kind == kNewline || t->kind == kBlank) {
      ungettok(s, t);
      break;
    }
    if (t->kind == kEndOfInput) break;
    name += token_text(t);
    t = lextok(s, 0);
  }
  if (name.empty()) return nullptr;
  return s.intern(name);
}

std::vector<const std::string*> argument_list(Session& s) {
  std::vector<const std::string*> args;
  while (const std::string* a = get_script(s)) args.push_back(a);
  return args;
}

// Skips through the newline itself. Called after the newline was consumed, it would swallow the
// following line, hence the pushbacks in the readers.
void abandon_cr(Session& s) {
  for (;;) {
    const uint32_t k = lex_prm_tok(s, 0)->kind;
    if (k == kNewline || k == kEndOfInput) return;
  }
}

// The target is absolute in both forms: at clock 100, `20` gives 20, `+20` gives 120 and `+` alone
// gives 100. It is not written when the value is rejected or absent.
int get_time(Session& s, uint32_t& target, bool& relative, bool newline_ok) {
  relative = false;
  Token* t = lextok(s, kCmdGroup);
  while (t->kind == kBlank) t = lextok(s, kCmdGroup);
  if (t->kind == kNumber) {
    target = t->value;
    return 0;
  }
  if (t->kind == kPlus) {
    relative = true;
    Token* n = lextok(s, kCmdGroup);
    while (n->kind == kBlank) n = lextok(s, kCmdGroup);
    if (n->kind == kNumber) {
      target = s.clock_count + n->value;
    } else {
      ungettok(s, n);
      target = s.clock_count;
    }
    return 0;
  }
  if (newline_ok && t->kind == kNewline) {
    ungettok(s, t);
    return 2;
  }
  say(s.claimfp, "time value rejected.(%s)\n", token_text(t).c_str());
  if (t->kind == kNewline) ungettok(s, t);
  return 1;
}

// True means that no simulation is attached and the caller must stop. The console gets the message
// at each try, other sources only while no_net_once is set, and printing it clears that flag.
bool chk_nld_exist(Session& s) {
  if (s.attach_sim) return false;
  if (s.source->kind == kSrcConsole || s.no_net_once) {
    say(s.claimfp, "no net exist.\n");
    s.no_net_once = false;
  }
  return true;
}

void dsp_prompt(Session& s) {
  if (!s.prompt || !s.source->from_stdin) return;
  say(stdout, "%s> ", s.prompt_mark.c_str());
  std::fflush(stdout);
}

void c_bye(Session& s) {
  const bool written = flush_streams(s);
  std::exit(s.failed || !written ? 1 : 0);
}

int run_vectora(Session& s, int argc, char** argv) {
  std::vector<const std::string*> args;
  for (int i = 1; i < argc; ++i) args.push_back(s.intern(argv[i]));
  // The console goes in first so that it lies beneath the command from argv[1]: that command runs
  // first, and its end falls back to the console.
  push_script(s, kSrcConsole, s.intern("<:con:>"), "");
  set_script_argv(s, s.intern(argc > 0 ? argv[0] : "vectora"), args);
  register_commands(s);
  s.recover_fatal = isatty(STDIN_FILENO) != 0;
  s.show_prompt = [&s] { dsp_prompt(s); };
  resolve_paths(s, argc > 0 ? argv[0] : "vectora");
  std::fputc('\n', stdout);
  runtime::velherald(stdout, "VECTORA", nullptr, nullptr);
  set_bit_max(s, 16);
  if (argc > 1 && push_script(s, kSrcCommand, s.intern(argv[1]), argv[1])) {
    set_script_argv(s, s.intern("init"), {});
  }
  commands(s);
  const bool written = flush_streams(s);
  return s.failed || !written ? 1 : 0;
}

}  // namespace velquor::vectora
