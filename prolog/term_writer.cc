#include "prolog/term_writer.h"

#include <cstdio>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/machine.h"
#include "prolog/memory.h"

namespace velquor::prolog {

bool display_multi_line = true;

namespace {

[[noreturn]] void crash(const char* where) {
  std::printf("CRASH in %s\n", where);
  aim_abort();
}

// The code word at `pos`, after letting the token reader fill in an unread list tail.
std::uint32_t code_word(std::uint32_t pos) {
  std::uint32_t w = mem[pos];
  while (tag_of(w) == kTagTokenEnd) {
    assert_vorn_token();
    const std::uint32_t again = mem[pos];
    if (again == w) crash("str_arg_print");
    w = again;
  }
  return w;
}

class Writer {
 public:
  explicit Writer(bool multi_line) : multi_(multi_line) {}

  // A structure at `pos` whose variables live in the blocks at `glb` and `loc`. Iterative, so
  // that long lists (nested "." structures) cannot exhaust the C stack.
  void structure(std::uint32_t pos, std::uint32_t glb, std::uint32_t loc) {
    open(pos, glb, loc, 1);
    while (!stack_.empty()) {
      Open& top = stack_.back();
      const std::uint32_t at = top.next;
      const std::uint32_t w = code_word(at);
      const bool more = (w >> 31) != 0;
      if (multi_) {
        out_ += '\n';
        out_.append(top.level, ' ');
      }
      std::uint32_t after = at + 1;
      switch (tag_of(w)) {
        case kTagPsu:
          out_ += '_';
          break;
        case kTagInt:
          out_ += std::to_string(value_of(w));
          break;
        case kTagAtom:
          out_ += atom_name(value_of(w));
          break;
        case kTagStruct: {
          top.next = mem[at + 1] + 1;
          top.more = more;
          const Open parent = top;
          open(at, parent.glb, parent.loc, parent.level + 1);
          continue;
        }
        case kTagLVal:
        case kTagGVal: {
          const std::uint32_t base = tag_of(w) == kTagLVal ? top.loc : top.glb;
          std::uint32_t spos, sbase;
          if (variable(base + 2 * var_number(w), spos, sbase)) {
            top.next = after;
            top.more = more;
            const std::uint32_t level = top.level + 1;
            open(spos, sbase, top.loc, level);
            continue;
          }
          break;
        }
        default:
          crash("str_arg_print");
      }
      top.next = after;
      top.more = more;
      close_elements();
    }
  }

  // A cell: writes a constant, or returns true with the structure it is bound to.
  bool variable(std::uint32_t cell, std::uint32_t& spos, std::uint32_t& sbase) {
    for (;;) {
      const std::uint32_t c = mem[cell];
      switch (tag_of(c)) {
        case kTagVrLink:
          cell = value_of(c);
          continue;
        case kTagUndef:
          out_ += '_';
          return false;
        case kTagInt:
          out_ += std::to_string(value_of(c));
          return false;
        case kTagAtom:
          out_ += atom_name(value_of(c));
          return false;
        case kTagStrLink:
          spos = value_of(c);
          sbase = mem[cell + 1];
          return true;
        default:
          crash("var_print");
      }
    }
  }

  std::string& text() { return out_; }

 private:
  struct Open {
    std::uint32_t next;  // the next argument word
    std::uint32_t glb, loc;
    std::uint32_t level;
    bool more;  // whether the element just written had a successor
  };

  void open(std::uint32_t pos, std::uint32_t glb, std::uint32_t loc, std::uint32_t level) {
    const std::uint32_t w = code_word(pos);
    if (tag_of(w) != kTagStruct) crash("str_arg_print");
    out_ += atom_name(value_of(w));
    out_ += '(';
    stack_.push_back({pos + 2, glb, loc, level, false});
  }

  // After an element: "," when another follows, else ")" and the enclosing element is done.
  void close_elements() {
    while (!stack_.empty()) {
      if (stack_.back().more) {
        out_ += ',';
        return;
      }
      out_ += ')';
      stack_.pop_back();
    }
  }

  bool multi_;
  std::string out_;
  std::vector<Open> stack_;
};

}  // namespace

std::string write_goal_arg(bool multi_line) {
  Writer w(multi_line);
  switch (goal_work) {
    case kArgPsu:
    case kArgUnbound:
      w.text() += '_';
      break;
    case kArgInt:
    case kArgVarInt:
      w.text() += std::to_string(goal_arg);
      break;
    case kArgAtom:
    case kArgVarAtom:
      w.text() += atom_name(goal_arg);
      break;
    case kArgStruct:
      w.structure(goal_posit, goal_glbal_base, goal_local_base);
      goal_posit = mem[goal_posit + 1];
      break;
    case kArgVarStruct:
      w.structure(goal_var_adrs, goal_nest_glbal_base, goal_local_base);
      break;
    default:
      crash("arg_print");
  }
  return std::move(w.text());
}

}  // namespace velquor::prolog
