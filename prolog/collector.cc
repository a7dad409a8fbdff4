// The collector compacts the part of the global stack made since the current clause was
// entered: it keeps the variable blocks that the remaining goals and the return frames can
// reach, slides them up against the current clause's global block and rewrites the links to
// them. Its records live outside the word array; nothing in the array is marked.
#include <algorithm>
#include <cstdio>
#include <unordered_set>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/vorn_tokens.h"
#include "prolog/word_map.h"

namespace velquor::prolog {

namespace {

struct Record {
  std::uint32_t first;  // first cell
  bool block;           // variable block of a structure, else a single cell
  std::int64_t maxvar;  // highest variable number used
};

struct Ref {
  std::uint32_t record;
  std::uint32_t cell;   // the referencing cell
  bool vrlink;          // a VRLINK cell into the record, else a STRLINK cell naming it as base
};

struct Walk {
  std::uint32_t pos, gbase, lbase;
  int ctx;              // index into contexts, or -1
  bool finish;          // close the structure context instead of walking
};

struct Context {
  std::uint32_t base;
  std::int64_t maxvar;
  std::uint32_t link;   // the STRLINK cell that led here
};

// Adds `cell` to a set of cells; false when it was there.
bool add_cell(WordMap& set, std::uint32_t cell) {
  const std::size_t before = set.size();
  set.insert(cell + 1, 1);
  return set.size() != before;
}

// The tables of a collection, kept from one to the next so that a run does not grow them again.
struct Scratch {
  std::vector<Walk> stack;
  std::vector<Context> contexts;
  std::vector<Record> records;
  std::vector<Ref> refs;
  WordMap index;     // area cell + 1 -> record + 1
  WordMap followed;  // STRLINK cells (+ 1) whose structure was walked
  WordMap chased;    // area cells (+ 1) whose binding chain was followed
};

Scratch& scratch() {
  static Scratch s;
  s.stack.clear();
  s.contexts.clear();
  s.records.clear();
  s.refs.clear();
  s.index.clear_keeping_room();
  s.followed.clear_keeping_room();
  s.chased.clear_keeping_room();
  return s;
}

class Collector {
 public:
  Collector(std::uint32_t lo, std::uint32_t hi)
      : lo_(lo), hi_(hi), s_(scratch()) {}

  // Every stack cell the walks reach is added to `touched` (for the display).
  void set_touched(std::unordered_set<std::uint32_t>* touched) { touched_ = touched; }

  void root(std::uint32_t pos, std::uint32_t gbase, std::uint32_t lbase) {
    s_.stack.push_back(Walk{pos, gbase, lbase, -1, false});
    run();
  }

  // Returns the new lowest global word.
  std::uint32_t compact() {
    // Records in address order; a record's cells are unique, so the keys are too.
    std::vector<std::uint64_t> order;
    order.reserve(s_.records.size());
    for (std::uint32_t i = 0; i < s_.records.size(); ++i)
      order.push_back(std::uint64_t{s_.records[i].first} << 32 | i);
    std::sort(order.begin(), order.end());
    // A single cell inside a block moves with the block: `owner` names the kept record that
    // carries each record's cells.
    std::vector<std::uint32_t> kept;
    std::vector<std::uint32_t> owner(s_.records.size());
    const Record* range = nullptr;
    std::uint32_t range_index = 0;
    std::uint32_t range_end = 0;
    for (const std::uint64_t key : order) {
      const std::uint32_t i = static_cast<std::uint32_t>(key);
      Record& r = s_.records[i];
      if (r.block) {
        range = &r;
        range_index = i;
        range_end = r.first + static_cast<std::uint32_t>(2 * (r.maxvar + 1));
        owner[i] = i;
        kept.push_back(i);
      } else if (range != nullptr && r.first < range_end) {
        owner[i] = range_index;
      } else {
        r.maxvar = 0;
        owner[i] = i;
        kept.push_back(i);
      }
    }
    std::uint32_t top = hi_;
    std::vector<std::uint32_t> new_first(s_.records.size());
    for (std::size_t k = kept.size(); k-- > 0;) {
      const Record& r = s_.records[kept[k]];
      top -= static_cast<std::uint32_t>(2 * (r.maxvar + 1));
      new_first[kept[k]] = top;
    }
    for (std::uint32_t i = 0; i < s_.records.size(); ++i)
      if (owner[i] != i) new_first[i] = new_first[owner[i]] + (s_.records[i].first - s_.records[owner[i]].first);
    for (const Ref& ref : s_.refs) {
      if (ref.vrlink) mem[ref.cell] = make_word(kTagVrLink, new_first[ref.record]);
      else mem[ref.cell + 1] = new_first[ref.record];
    }
    for (std::size_t k = kept.size(); k-- > 0;) {
      const Record& r = s_.records[kept[k]];
      const std::uint32_t to = new_first[kept[k]];
      if (to != r.first)
        std::copy_backward(mem + r.first, mem + r.first + 2 * (r.maxvar + 1),
                           mem + to + 2 * (r.maxvar + 1));
    }
    return top;
  }

 private:
  bool in_area(std::uint32_t cell) const { return cell >= lo_ && cell < hi_; }

  std::uint32_t record_at(std::uint32_t cell) {
    const std::uint32_t fresh = static_cast<std::uint32_t>(s_.records.size()) + 1;
    const std::uint32_t index = s_.index.insert(cell + 1, fresh);
    if (index == fresh) s_.records.push_back(Record{cell, false, 0});
    return index - 1;
  }

  void visit_cell(std::uint32_t cell) {
    for (;;) {
      if (touched_ != nullptr) touched_->insert(cell);
      const std::uint32_t c = mem[cell];
      const std::uint32_t tag = tag_of(c);
      if (tag == kTagVrLink) {
        const std::uint32_t next = value_of(c);
        if (in_area(next)) {
          s_.refs.push_back(Ref{record_at(next), cell, true});
          // A cell that only became a block's base has not had its own binding followed yet.
          if (!add_cell(s_.chased, next)) return;
        }
        cell = next;
        continue;
      }
      if (tag == kTagStrLink) {
        if (!add_cell(s_.followed, cell)) return;
        s_.contexts.push_back(Context{mem[cell + 1], -1, cell});
        const int ctx = static_cast<int>(s_.contexts.size()) - 1;
        s_.stack.push_back(Walk{0, 0, 0, ctx, true});
        // The token list holds no variables: walking it would find nothing to keep.
        if (!vorn_list_is_ground(value_of(c)))
          s_.stack.push_back(Walk{value_of(c) + 2, mem[cell + 1], 0, ctx, false});
      }
      return;
    }
  }

  void finish(const Context& ctx) {
    if (!in_area(ctx.base)) return;
    if (ctx.maxvar < 0) {
      // A ground structure reads no variable of its base: any base outside the area does.
      mem[ctx.link + 1] = hi_;
      return;
    }
    const std::uint32_t i = record_at(ctx.base);
    Record& r = s_.records[i];
    r.maxvar = std::max(r.maxvar, ctx.maxvar);
    r.block = true;
    s_.refs.push_back(Ref{i, ctx.link, false});
  }

  void run() {
    while (!s_.stack.empty()) {
      Walk& top = s_.stack.back();
      if (top.finish) {
        const Context ctx = s_.contexts[static_cast<std::size_t>(top.ctx)];
        s_.stack.pop_back();
        finish(ctx);
        continue;
      }
      const std::uint32_t pos = top.pos, gbase = top.gbase, lbase = top.lbase;
      const int ctx = top.ctx;
      const std::uint32_t w = mem[pos];
      const std::uint32_t tag = tag_of(w);
      if (!(w & kMore) || tag == kTagTokenEnd) s_.stack.pop_back();
      else top.pos = (tag == kTagStruct ? mem[pos + 1] : pos) + 1;
      switch (tag) {
        case kTagStruct:
          s_.stack.push_back(Walk{pos + 2, gbase, lbase, ctx, false});
          break;
        case kTagGVal:
          if (ctx >= 0) {
            Context& c = s_.contexts[static_cast<std::size_t>(ctx)];
            c.maxvar = std::max<std::int64_t>(c.maxvar, var_number(w));
          }
          visit_cell(gbase + 2 * var_number(w));
          break;
        case kTagLVal:
          visit_cell(lbase + 2 * var_number(w));
          break;
        default:
          break;
      }
    }
  }

  std::uint32_t lo_, hi_;
  Scratch& s_;
  std::unordered_set<std::uint32_t>* touched_ = nullptr;
};

int percent(std::uint32_t used, std::uint32_t size) {
  return static_cast<int>(std::uint64_t{used} * 100 / size);
}

// One line of stack use: each stack's current use and, after `mark`, the given peak.
void print_use(const char* mark, std::uint32_t goal_peak, std::uint32_t glbal_peak,
               std::uint32_t trail_peak) {
  const std::uint32_t local_size = GOAL_STK_BTM;
  const std::uint32_t global_size = GLBAL_STK_BTM - GOAL_STK_BTM;
  const std::uint32_t trail_size = TRAIL_STK_BTM - GLBAL_STK_BTM;
  std::printf(
      "!! local stack %d%%(%s %d%%) used, global stack %d%%(%s %d%%) used, trail stack "
      "%d%%(%s %d%%) used !!\n",
      percent(GOAL_STK_BTM - goal_stk_ptr, local_size), mark,
      percent(GOAL_STK_BTM - goal_peak, local_size),
      percent(GLBAL_STK_BTM - glbal_stk_ptr, global_size), mark,
      percent(GLBAL_STK_BTM - glbal_peak, global_size),
      percent(TRAIL_STK_BTM - trail_stk_ptr, trail_size), mark,
      percent(TRAIL_STK_BTM - trail_peak, trail_size));
}

}  // namespace

int blt_gc() {
  if (brch_posit < goal_local_base) return 0;
  print_use("p:", goal_stk_ptr_gc_max, glbal_stk_ptr_gc_max, trail_stk_ptr_gc_max);

  const std::uint32_t old_top = glbal_stk_ptr;
  Collector collector(glbal_stk_ptr, goal_glbal_base);
  collector.root(goal_posit, goal_glbal_base, goal_local_base);
  for (std::uint32_t frame = retn_posit; frame != run_goal_base; frame = value_of(mem[frame + 2]))
    collector.root(value_of(mem[frame + 3]), mem[frame + 4], mem[frame + 5]);
  const std::uint32_t new_top = collector.compact();

  glbal_stk_ptr = glbal_stk_ptr_gc = new_top;
  goal_stk_ptr_gc_max = GOAL_STK_BTM;
  glbal_stk_ptr_gc_max = GLBAL_STK_BTM;
  trail_stk_ptr_gc_max = TRAIL_STK_BTM - 1;
  std::printf("!! gc free %d words !!\n", static_cast<int>(new_top - old_top));
  print_use("t:", goal_stk_ptr_max, glbal_stk_ptr_max, trail_stk_ptr_max);
  return 0;
}

namespace {

// Structures deeper than this print as "..." (long lists would otherwise nest the printer as
// deep as they are long).
constexpr int kShownDepth = 200;

// The readable walk of blt_garbage: prints a run and remembers every stack cell it reaches.
class GarbageDisplay {
 public:
  explicit GarbageDisplay(std::unordered_set<std::uint32_t>& reached) : reached_(reached) {}

  void run(std::uint32_t pos, std::uint32_t gbase, std::uint32_t lbase) {
    for (;;) {
      const std::uint32_t w = mem[pos];
      element(pos, gbase, lbase, 0);
      if (!(w & kMore) || tag_of(w) == kTagTokenEnd) break;
      std::fputs(",\n", stdout);
      pos = (tag_of(w) == kTagStruct ? mem[pos + 1] : pos) + 1;
    }
    std::fputs(".\n", stdout);
  }

 private:
  static void indent(int level) {
    for (int i = 0; i < level; ++i) std::fputc(' ', stdout);
  }

  void structure(std::uint32_t pos, std::uint32_t base, std::uint32_t lbase, int level) {
    if (level > kShownDepth) {
      std::fputs("...", stdout);
      return;
    }
    std::fputs(atom_name(value_of(mem[pos])).c_str(), stdout);
    std::fputs("(\n", stdout);
    std::uint32_t a = pos + 2;
    for (;;) {
      const std::uint32_t w = mem[a];
      indent(level + 1);
      element(a, base, lbase, level + 1);
      if (!(w & kMore) || tag_of(w) == kTagTokenEnd) break;
      std::fputs(",\n", stdout);
      a = (tag_of(w) == kTagStruct ? mem[a + 1] : a) + 1;
    }
    std::fputc('\n', stdout);
    indent(level);
    std::fputc(')', stdout);
  }

  void cell(std::uint32_t at, int level) {
    std::fputs("v:", stdout);
    for (;;) {
      const bool again = !reached_.insert(at).second;
      const std::uint32_t c = mem[at];
      switch (tag_of(c)) {
        case kTagVrLink:
          std::fputs("-link-", stdout);
          at = value_of(c);
          continue;
        case kTagUndef:
          std::fputc('_', stdout);
          return;
        case kTagInt:
          std::printf("%u", value_of(c));
          return;
        case kTagAtom:
          std::fputs(atom_name(value_of(c)).c_str(), stdout);
          return;
        case kTagStrLink:
          if (again) {
            // Already shown: a cyclic term would print for ever.
            std::printf("%s(...)", atom_name(value_of(mem[value_of(c)])).c_str());
            return;
          }
          structure(value_of(c), mem[at + 1], 0, level);
          return;
        default:
          std::printf("%#x", c);
          return;
      }
    }
  }

  void element(std::uint32_t pos, std::uint32_t gbase, std::uint32_t lbase, int level) {
    const std::uint32_t w = mem[pos];
    switch (tag_of(w)) {
      case kTagPsu: std::fputc('_', stdout); break;
      case kTagInt: std::printf("%u", value_of(w)); break;
      case kTagAtom: std::fputs(atom_name(value_of(w)).c_str(), stdout); break;
      case kTagStruct: structure(pos, gbase, lbase, level); break;
      case kTagGVal: cell(gbase + 2 * var_number(w), level); break;
      case kTagLVal: cell(lbase + 2 * var_number(w), level); break;
      default: std::fputs("...", stdout); break;
    }
  }

  std::unordered_set<std::uint32_t>& reached_;
};

}  // namespace

int blt_garbage() {
  if (brch_posit < goal_local_base) {
    std::fputs("Warning! cannot garbage display here.\n", stdout);
    return 0;
  }
  std::unordered_set<std::uint32_t> reached;
  GarbageDisplay display(reached);
  std::fputs("--after garbage position--\n", stdout);
  display.run(goal_posit, goal_glbal_base, goal_local_base);
  std::fputs("--after return position--\n", stdout);
  for (std::uint32_t frame = retn_posit; frame != run_goal_base; frame = value_of(mem[frame + 2]))
    display.run(value_of(mem[frame + 3]), mem[frame + 4], mem[frame + 5]);
  // What nothing reaches is destroyed, so that a later use of it shows at once.
  Collector reach(glbal_stk_ptr, goal_glbal_base);
  reach.set_touched(&reached);
  reach.root(goal_posit, goal_glbal_base, goal_local_base);
  for (std::uint32_t frame = retn_posit; frame != run_goal_base; frame = value_of(mem[frame + 2]))
    reach.root(value_of(mem[frame + 3]), mem[frame + 4], mem[frame + 5]);
  for (std::uint32_t c = glbal_stk_ptr; c + 1 < goal_glbal_base; c += 2)
    if (reached.count(c) == 0) mem[c] = 0xC0000000u;
  blt_dump_glbal_stack();
  return 0;
}

}  // namespace velquor::prolog
