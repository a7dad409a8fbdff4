#include "prolog/term_writer.h"

#include <algorithm>

#include <cstdio>
#include <unordered_set>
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

// The text is written as it is made, in blocks of this size.
constexpr std::size_t kWriteBlock = 1 << 16;

class Writer {
 public:
  static constexpr std::uint32_t kMaxIndent = 64;

  Writer(bool multi_line, std::FILE* fp) : multi_(multi_line), fp_(fp) {}
  ~Writer() { flush(); }

  // A structure at `pos` whose variables live in the blocks at `glb` and `loc`. Iterative, so
  // that long lists (nested "." structures) cannot exhaust the C stack.
  WriteStatus structure(std::uint32_t pos, std::uint32_t glb, std::uint32_t loc) {
    open(pos, glb, loc, 1, 0);
    for (std::uint32_t steps = 1; !stack_.empty(); ++steps) {
      if (out_.size() >= kWriteBlock) flush();
      // The interrupt is left set: the machine stops the run at its next step.
      if (steps % 4096 == 0 && TRANS_quit) return WriteStatus::kInterrupted;
      Open& top = stack_.back();
      const std::uint32_t at = top.next;
      const std::uint32_t w = code_word(at);
      const bool more = (w >> 31) != 0;
      if (multi_) {
        out_ += '\n';
        // Past kMaxIndent levels the indentation stays: a list of n elements nests n deep, and
        // one blank a level would make its text grow with the square of n.
        out_.append(std::min(top.level, kMaxIndent), ' ');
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
          open(at, parent.glb, parent.loc, parent.level + 1, 0);
          continue;
        }
        case kTagLVal:
        case kTagGVal: {
          const std::uint32_t base = tag_of(w) == kTagLVal ? top.loc : top.glb;
          std::uint32_t spos, sbase, cell;
          if (variable(base + 2 * var_number(w), spos, sbase, cell)) {
            // Code nests forward only, so a term without end passes through a variable that
            // is bound to a term holding that variable again: the same cell, on its own path.
            if (!path_cells_.insert(cell).second) return WriteStatus::kCyclic;
            top.next = after;
            top.more = more;
            const std::uint32_t level = top.level + 1;
            open(spos, sbase, top.loc, level, cell);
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
    return WriteStatus::kWritten;
  }

  // A cell: writes a constant, or returns true with the structure it is bound to and the cell
  // that holds the binding.
  bool variable(std::uint32_t cell, std::uint32_t& spos, std::uint32_t& sbase,
                std::uint32_t& bound_cell) {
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
          bound_cell = cell;
          return true;
        default:
          crash("var_print");
      }
    }
  }

  std::string& text() { return out_; }

  void flush() {
    std::fwrite(out_.data(), 1, out_.size(), fp_);
    out_.clear();
  }

 private:
  struct Open {
    std::uint32_t next;  // the next argument word
    std::uint32_t glb, loc;
    std::uint32_t level;
    std::uint32_t cell;  // the variable cell the structure was reached through, or 0
    bool more;           // whether the element just written had a successor
  };

  void open(std::uint32_t pos, std::uint32_t glb, std::uint32_t loc, std::uint32_t level,
            std::uint32_t cell) {
    const std::uint32_t w = code_word(pos);
    if (tag_of(w) != kTagStruct) crash("str_arg_print");
    out_ += atom_name(value_of(w));
    out_ += '(';
    stack_.push_back({pos + 2, glb, loc, level, cell, false});
  }

  // After an element: "," when another follows, else ")" and the enclosing element is done.
  void close_elements() {
    while (!stack_.empty()) {
      if (stack_.back().more) {
        out_ += ',';
        return;
      }
      out_ += ')';
      if (stack_.back().cell != 0) path_cells_.erase(stack_.back().cell);
      stack_.pop_back();
    }
  }

  bool multi_;
  std::FILE* fp_;
  std::string out_;
  std::vector<Open> stack_;
  std::unordered_set<std::uint32_t> path_cells_;
};

}  // namespace

WriteStatus write_goal_arg(bool multi_line, std::FILE* fp) {
  Writer w(multi_line, fp);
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
    case kArgStruct: {
      const WriteStatus status = w.structure(goal_posit, goal_glbal_base, goal_local_base);
      goal_posit = mem[goal_posit + 1];
      return status;
    }
    case kArgVarStruct:
      return w.structure(goal_var_adrs, goal_nest_glbal_base, goal_local_base);
    default:
      crash("arg_print");
  }
  return WriteStatus::kWritten;
}

}  // namespace velquor::prolog
