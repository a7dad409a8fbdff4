#include "prolog/head_code.h"

#include <algorithm>
#include <memory>

#include "prolog/memory.h"

namespace velquor::prolog {

HeadCodeTable head_code_table;
HeadCodeRecent head_code_recent;

namespace {

// The slot pages and their addresses; the code of every compiled head, after a word 0 that no
// slot names.
std::vector<std::unique_ptr<std::uint32_t[]>> g_pages;
std::vector<const std::uint32_t*> g_page_list;
std::vector<std::uint32_t> g_code(1, 0);

void publish() {
  head_code_table.pages = g_page_list.data();
  head_code_table.page_count = static_cast<std::uint32_t>(g_page_list.size());
  head_code_table.code = g_code.data();
  // Position 0 is never a clause's.
  std::fill(std::begin(head_code_recent.clause), std::end(head_code_recent.clause), 0u);
}

std::uint32_t* slot_of(std::uint32_t clause, bool make) {
  const std::uint32_t i = clause - head_code_table.base;
  const std::uint32_t p = i >> kHeadPageShift;
  if (p >= g_pages.size()) {
    if (!make) return nullptr;
    g_pages.resize(std::size_t{p} + 1);
    g_page_list.resize(std::size_t{p} + 1, nullptr);
  }
  if (!g_pages[p]) {
    if (!make) return nullptr;
    g_pages[p] = std::make_unique<std::uint32_t[]>(kHeadSlotsPerPage);
    g_page_list[p] = g_pages[p].get();
  }
  return &g_pages[p][i & (kHeadSlotsPerPage - 1)];
}

const bool g_drop_with_memory = (on_memory_change(head_code_drop), true);

enum VarState : std::uint8_t {
  kUnseen,
  kRead,     // met first where the general match reads it: unbound from the clause's entry
  kWritten,  // its first occurrence writes it
};

// One compiler serves every clause: its buffers keep their room, so that compiling a fact
// base row costs no allocation.
class Compiler {
 public:
  // Compiles the head of the clause at `clause`; its instructions are then in ops().
  void compile(std::uint32_t clause) {
    const std::uint32_t counts = mem[clause + 2];
    global_.assign(counts >> 16, kUnseen);
    local_.assign(counts & 0xFFFFu, kUnseen);
    written_.clear();
    out_.clear();
    body_ = run(clause + 3, 0, 0);
    out_.push_back(kHeadEnd);
  }
  const std::vector<std::uint32_t>& ops() const { return out_; }
  std::uint32_t body() const { return body_; }

  // Compiles the run at `pos` within `nest` structures, `depth` of them pending; the word after
  // the run.
  std::uint32_t run(std::uint32_t pos, std::uint32_t depth, std::uint32_t nest) {
    for (;;) {
      const std::uint32_t w = mem[pos];
      const std::uint32_t tag = tag_of(w);
      const std::uint32_t more = (w & kMore) ? kHeadOpMore : 0;
      const std::uint32_t next = element_after(mem, pos, w);
      if (tag == kTagPsu) {
        out_.push_back(kHeadVoid | more);
      } else if (tag == kTagLVal || tag == kTagGVal) {
        VarState* s = state(w);
        if (s != nullptr && *s == kUnseen) {
          *s = kWritten;
          const std::uint32_t cell = cell_code(w);
          written_.push_back(cell);
          out_.push_back(kHeadFirst | more | (tag == kTagLVal ? kHeadOpLocal : 0) |
                         ((cell & ~kHeadCellLocal) << kHeadOperandShift));
        } else {
          general(pos, more);
        }
      } else if (tag == kTagInt || tag == kTagAtom) {
        out_.push_back(kHeadConst | more);
        out_.push_back(w & ~kMore);
      } else if (tag == kTagStruct && depth + (more ? 1 : 0) <= kHeadMaxDepth &&
                 nest < kHeadMaxNest) {
        structure(pos, depth + (more ? 1 : 0), nest + 1, more);
      } else {
        general(pos, more);
      }
      if (!more) return next;
      pos = next;
    }
  }

  // The cells that the head leaves to be written at the clause's entry.
  void unwritten(std::vector<std::uint32_t>& cells) const {
    for (std::uint32_t n = 0; n < global_.size(); ++n) {
      if (global_[n] != kWritten) cells.push_back(2 * n);
    }
    for (std::uint32_t n = 0; n < local_.size(); ++n) {
      if (local_[n] != kWritten) cells.push_back(kHeadCellLocal | 2 * n);
    }
  }

 private:
  VarState* state(std::uint32_t w) {
    std::vector<VarState>& block = tag_of(w) == kTagLVal ? local_ : global_;
    const std::uint32_t n = var_number(w);
    return n < block.size() ? &block[n] : nullptr;
  }

  static std::uint32_t cell_code(std::uint32_t w) {
    return (tag_of(w) == kTagLVal ? kHeadCellLocal : 0) | 2 * var_number(w);
  }

  // The element at `pos` goes the general way: the variables first met within it are read
  // there, so they must be unbound from the entry.
  void general(std::uint32_t pos, std::uint32_t more) {
    out_.push_back(kHeadGeneral | more);
    out_.push_back(pos);
    const std::uint32_t last = tag_of(mem[pos]) == kTagStruct ? mem[pos + 1] : pos;
    for (std::uint32_t i = pos; i <= last;) {
      const std::uint32_t tag = tag_of(mem[i]);
      if (tag == kTagStruct) {
        i += 2;
        continue;
      }
      if (tag == kTagLVal || tag == kTagGVal) {
        VarState* s = state(mem[i]);
        if (s != nullptr && *s == kUnseen) *s = kRead;
      }
      ++i;
    }
  }

  void structure(std::uint32_t pos, std::uint32_t depth, std::uint32_t nest, std::uint32_t more) {
    const std::size_t at = out_.size();
    out_.push_back(kHeadStruct | more);
    out_.push_back(mem[pos] & ~kMore);
    out_.push_back(pos);
    out_.push_back(0);
    out_.push_back(0);
    const std::size_t first_written = written_.size();
    run(pos + 2, depth, nest);
    if (out_.size() > at + kHeadStructWords &&
        std::all_of(out_.begin() + static_cast<std::ptrdiff_t>(at + kHeadStructWords), out_.end(),
                    [](std::uint32_t op) { return (op & kHeadOpMask) == kHeadFirst; })) {
      out_[at] |= kHeadOpFlat;
    }
    if (more) out_.push_back(kHeadPop);
    // The cells first written among the elements go before the elements' code: distances
    // within it are relative, so it may move.
    const std::size_t count = written_.size() - first_written;
    out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(at + kHeadStructWords),
                written_.begin() + static_cast<std::ptrdiff_t>(first_written), written_.end());
    out_[at + 4] = static_cast<std::uint32_t>(count);
    out_[at + 3] = static_cast<std::uint32_t>(out_.size() - at);
  }

  std::vector<VarState> global_, local_;
  std::vector<std::uint32_t> written_;
  std::vector<std::uint32_t> out_;
  std::uint32_t body_ = 0;
};

Compiler g_compiler;

// Appends the code of the clause at `clause` to `code`.
void compile_head(std::uint32_t clause, std::vector<std::uint32_t>& code) {
  g_compiler.compile(clause);
  const std::size_t at = code.size();
  code.push_back(value_of(mem[clause]));
  code.push_back(g_compiler.body());
  code.push_back(0);
  g_compiler.unwritten(code);
  code[at + 2] = static_cast<std::uint32_t>(code.size() - at - kHeadCodeHeader);
  code.insert(code.end(), g_compiler.ops().begin(), g_compiler.ops().end());
}

}  // namespace

std::vector<std::uint32_t> head_code_of_clause(std::uint32_t clause) {
  std::vector<std::uint32_t> code;
  compile_head(clause, code);
  return code;
}

const std::uint32_t* head_code_compile(std::uint32_t clause) {
  if (g_pages.empty()) head_code_table.base = TRAIL_STK_BTM;
  const std::uint32_t offset = static_cast<std::uint32_t>(g_code.size());
  compile_head(clause, g_code);
  *slot_of(clause, true) = offset;
  publish();
  return g_code.data() + offset;
}

void head_code_forget(std::uint32_t clause) {
  if (g_pages.empty()) return;
  std::uint32_t* slot = slot_of(clause, false);
  if (slot != nullptr) *slot = 0;
  std::uint32_t& recent = head_code_recent.clause[clause & (kHeadRecentSlots - 1)];
  if (recent == clause) recent = 0;
}

void head_code_drop() {
  std::vector<std::unique_ptr<std::uint32_t[]>>().swap(g_pages);
  std::vector<const std::uint32_t*>().swap(g_page_list);
  g_code.assign(1, 0);
  g_code.shrink_to_fit();
  publish();
}

}  // namespace velquor::prolog
