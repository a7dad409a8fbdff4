// Dumps of the machine and the database: dump_db, dump_db_pat, dump_goal_stack,
// dump_glbal_stack, dump_trail_stack, dump_hash, dump_atom, dump_arg and dump_for_aim.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/clause_store.h"
#include "prolog/database_walk.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/output_files.h"

namespace velquor::prolog {
namespace {

// The message goes to standard output, in line with the dump it ends. Because the function is
// marked noreturn, the default branch of a tag switch can end in it without a break or a return
// value.
[[noreturn]] void crash(const char* message) {
  std::fputs(message, stdout);
  aim_abort();
}

// The 12 added stars cover the five stars and one space on each side of the title. "DUMP DATA
// BASE" has 14 characters, so the rules above and below it are 26 stars long.
void banner(const char* title) {
  const std::string stars(std::char_traits<char>::length(title) + 12, '*');
  std::printf("%s\n***** %s *****\n%s\n", stars.c_str(), title, stars.c_str());
}

// The long dumps stop at an interrupt: the flag is cleared and the builtin fails.
bool interrupted(const char* name) {
  // Callers test this once per line or item and return 1 at once, so what was printed before the
  // interrupt stays on the output. Clearing the flag keeps the same interrupt from also stopping
  // the next long builtin.
  if (!TRANS_quit) return false;
  TRANS_quit = 0;
  std::printf("accept interrupt in %s\n", name);
  return true;
}

// Whether a handle names a record of the atom area: stack words left over from earlier goals
// are shown as they are, and must not lead the dump out of the memory.
bool names_atom(std::uint32_t handle) {
  // The record must start past the bucket words that open the atom area and have its first five
  // words below atom_append_posit. A record at atom_append_posit - 5 is the last one accepted.
  const std::uint32_t record = handle_to_index(handle);
  return record >= MEM_SIZE + kAtomBuckets && record + 5 <= atom_append_posit;
}

// Used for stack cells, where a stale word may hold anything. Such a word is shown as "?" and the
// dump goes on, while a clause with a bad functor ends in crash().
std::string stack_atom_name(std::uint32_t handle) {
  return names_atom(handle) ? atom_name(handle) : std::string("?");
}

// Where the readable dumps of the database start.
std::uint32_t readable_start() {
  // The larger of the two bounds is taken so that a walk never starts inside the directory words,
  // which hold chain links and not clauses.
  return std::max(db_append_start_posit, TRAIL_STK_BTM + kDirectoryWords);
}

// Writes clauses in the dump form: on standard output, each line with `prefix` in front and
// each position as "%.8x - " (or, for dump_for_aim, "#%.8x - %.8x "); every word also goes to
// the pattern file when one is given.
class ClauseDumper {
 public:
  ClauseDumper(bool for_aim, const char* crash_text, std::FILE* pat)
      : aim_(for_aim), crash_(crash_text), pat_(pat) {}

  // Dumps the clause at p; returns the position after it, or 0 when it runs past the end of
  // the database.
  std::uint32_t clause(std::uint32_t p) {
    // A clause is a three-word header (functor and flags, next link, variable counts), then the
    // head arguments if the arity is not 0, then the goals if kHeadRule is set. The position
    // returned is that of the next clause in memory order, not the next in the chain. A return of
    // 0 ends the callers' loops.
    const std::uint32_t end = db_append_posit;
    if (p + 3 > end) return 0;
    const std::uint32_t head = mem[p];
    const std::uint32_t functor = value_of(head);
    // Terms stored by read lie between the clauses and do not read as clauses.
    if (!names_atom(functor)) crash(crash_);
    line_start("");
    std::printf("[********* CLAUSE *********]\n");
    at(p);
    std::printf("HEAD=[%s%s%s%s] %s\n", head & kHeadMore ? "N." : "-.",
                head & kHeadRule ? "R." : "-.", head & kHeadCut ? "!." : "-.",
                head & kHeadBuiltin ? "B" : "-", atom_name(functor).c_str());
    pat(p, head);
    // The slot number is printed only in the dump_for_aim form, whose caller uses the same hash_v
    // to choose the index line.
    if (aim_) std::printf("#hash_v=%x\n", hash_v(functor));
    at(p + 1);
    // The second header word is a link only while kHeadMore is set. Without the flag the word is
    // not shown as a link, and the pattern file gets 0 in its place.
    if (head & kHeadMore)
      std::printf("NEXT=%.7x\n", mem[p + 1]);
    else
      std::printf("NOT USED\n");
    pat(p + 1, head & kHeadMore ? mem[p + 1] : 0);
    at(p + 2);
    // One word holds both variable counts, global in the upper 16 bits and local in the lower 16.
    // For example 00020003 prints as G_NUM=0002 L_NUM=0003.
    std::printf("G_NUM=%.4x L_NUM=%.4x\n", mem[p + 2] >> 16, mem[p + 2] & 0xFFFFu);
    pat(p + 2, mem[p + 2]);
    std::uint32_t pos = p + 3;
    // A head of arity 0 has no argument run at all, so the word at p + 3 already belongs to the
    // goals or to the next clause. Reading a run there would shift everything after it.
    if (atom_arity(functor) != 0) {
      line_start("");
      std::printf("          [HEAD_ARG]\n");
      pos = run(pos, end);
      if (pos == 0) return 0;
    }
    if (head & kHeadRule) {
      line_start("");
      std::printf("          [GOAL_ARG]\n");
      // A run cut off by the end of the database gives 0 here, which is passed on unchanged as the
      // result of clause().
      pos = run(pos, end);
    }
    return pos;
  }

  // Drops the two lowest bits of the functor handle and keeps the next twelve, so the result lies
  // in 0 to FFF. A handle of 1234 hex gives slot 48D. It is static because blt_dump_for_aim needs
  // the slot before the clause is dumped.
  static std::uint32_t hash_v(std::uint32_t functor) { return (functor >> 2) & 0xFFFu; }

 private:
  // Needed only for lines that do not begin with a position, since at() writes its own '#' in the
  // dump_for_aim form.
  void line_start(const char*) {
    if (aim_) std::fputc('#', stdout);
  }
  void at(std::uint32_t p) {
    if (aim_)
      std::printf("#%.8x - %.8x ", p, mem[p]);
    else
      std::printf("%.8x - ", p);
  }
  // Does nothing without a pattern file, so the callers need no test. Each word becomes one memset
  // line with its address and value in hex.
  void pat(std::uint32_t p, std::uint32_t w) {
    if (pat_) std::fprintf(pat_, "memset /memory/cell X%x X%x\n", p, w);
  }

  // Prints code words until the outermost run ends and returns the position after it, or 0 when
  // the database ends first. Nested structures are tracked in RunNesting instead of by recursion,
  // so a long list cannot exhaust the C++ stack.
  std::uint32_t run(std::uint32_t pos, std::uint32_t end) {
    RunNesting nesting;
    for (;;) {
      if (pos >= end) return 0;
      const std::uint32_t w = mem[pos];
      const bool more = (w & kMore) != 0;
      at(pos);
      std::printf("%s", more ? "[N] " : "[ ] ");
      pat(pos, w);
      switch (tag_of(w)) {
        case kTagAtom: std::printf("ATOM=%s\n", atom_name(value_of(w)).c_str()); break;
        case kTagInt: std::printf("INT =%.7x\n", value_of(w)); break;
        case kTagLVal: std::printf("LVAL=%.4x\n", var_number(w)); break;
        case kTagGVal: std::printf("GVAL=%.4x\n", var_number(w)); break;
        case kTagPsu: std::printf("PSU\n"); break;
        case kTagStruct:
          std::printf("STR =%s\n", atom_name(value_of(w)).c_str());
          // A STRUCT word takes two words, the second being its NEXT position, so the end is
          // tested again before that one is read.
          if (pos + 1 >= end) return 0;
          at(pos + 1);
          std::printf("    NEXT=%.7x\n", mem[pos + 1]);
          pat(pos + 1, mem[pos + 1]);
          // The structure's own continuation flag is saved here and counts only once its arguments
          // are finished. The `continue` skips the step below, because the arguments come first.
          nesting.open(more);
          pos += 2;
          continue;
        default:
          crash(crash_);
      }
      ++pos;
      // When a word without kMore ends an argument list, this closes that structure and any outer
      // ones that end with it. Only the end of the outermost run stops the loop.
      if (!nesting.next(more)) return pos;
    }
  }

  bool aim_;
  const char* crash_;
  std::FILE* pat_;
};

// Prints one cell and moves pos past it. A cell is two words, a tagged word and a second one that
// matters only for a structure link, where it is the base for the structure's global variables.
// crash_text is used only when `global` is true, so the goal stack may pass nullptr.
void cell_lines(std::uint32_t& pos, const char* crash_text, bool global) {
  const std::uint32_t w = mem[pos];
  std::printf("%.8x - ", pos);
  // The flag must be tested before the tag: on the global stack such a pair is printed as [G]
  // without looking at its tag.
  if (global && (w & kMore)) {
    std::printf("[G]\n%.8x - [G]\n", pos + 1);
    pos += 2;
    return;
  }
  switch (tag_of(w)) {
    case kTagAtom: std::printf("[V]atom     =%s\n", stack_atom_name(value_of(w)).c_str()); break;
    case kTagInt: std::printf("[V]int      =%.7x\n", value_of(w)); break;
    case kTagUndef: std::printf("[V]undef\n"); break;
    case kTagVrLink: std::printf("[V]vrlink   =%.7x\n", value_of(w)); break;
    case kTagStrLink:
      std::printf("[V]strlink  =%.7x\n%.8x - [V]str_base =%.7x\n", value_of(w), pos + 1,
                  mem[pos + 1]);
      pos += 2;
      return;
    default:
      if (global) crash(crash_text);
      // On the goal stack an unrecognised word is shown and stepped over singly, so the walk can
      // still land on the next frame boundary. On the global stack it is fatal.
      std::printf("[U]unkown   =%.7x\n", value_of(w));
      pos += 1;
      return;
  }
  std::printf("%.8x - [V]-----------------\n", pos + 1);
  pos += 2;
}

// An 'R' frame has six words; 'B' and 'C' frames have eight, the last two being head_post and
// glb_stk_p. In 'R' and 'C' frames words 2 and 3 carry a flag in their top bit, which is printed
// apart from the position.
void frame_lines(std::uint32_t pos, char kind) {
  const std::uint32_t* f = &mem[pos];
  const int words = kind == 'R' ? 6 : 8;
  const bool flags = kind != 'B';
  std::printf("%.8x - [%c]brch_post=%.7x\n", pos, kind, f[0]);
  std::printf("%.8x - [%c]tri_stk_p=%.7x\n", pos + 1, kind, f[1]);
  if (flags) {
    std::printf("%.8x - [%c]retn_post=%.7x g_arg_nxt=%.1x\n", pos + 2, kind, value_of(f[2]), f[2] >> 31);
    std::printf("%.8x - [%c]goal_post=%.7x g_arg_dst=%.1x\n", pos + 3, kind, value_of(f[3]), f[3] >> 31);
  } else {
    std::printf("%.8x - [%c]retn_post=%.7x\n", pos + 2, kind, value_of(f[2]));
    std::printf("%.8x - [%c]goal_post=%.7x\n", pos + 3, kind, value_of(f[3]));
  }
  std::printf("%.8x - [%c]g_gl_base=%.7x\n", pos + 4, kind, f[4]);
  std::printf("%.8x - [%c]g_lc_base=%.7x\n", pos + 5, kind, f[5]);
  if (words == 8) {
    std::printf("%.8x - [%c]head_post=%.7x\n", pos + 6, kind, f[6]);
    std::printf("%.8x - [%c]glb_stk_p=%.7x\n", pos + 7, kind, f[7]);
  }
}

}  // namespace

int blt_dump_db_pat() {
  banner("DUMP DATA BASE PAT");
  for (std::uint32_t p = readable_start(); p < db_append_posit; ++p) {
    if (interrupted("dump_db_pat")) return 1;
    std::printf("%.8x - %.8x\n", p, mem[p]);
  }
  return 0;
}

// Walks the clauses in memory order, not along the chains, so clauses that have been unlinked from
// a chain are printed too as long as their words remain.
int blt_dump_db() {
  banner("DUMP DATA BASE");
  ClauseDumper dumper(false, "CRASH in dump_db\n", nullptr);
  for (std::uint32_t p = readable_start(); p != 0 && p < db_append_posit;) {
    if (interrupted("dump_db")) return 1;
    p = dumper.clause(p);
  }
  return 0;
}

int blt_dump_goal_stack() {
  banner("DUMP GOAL STACK");
  // Nothing in a stack word says that a frame starts there. Frames are recognised by following two
  // chains down from the registers: word 0 of a choice frame gives the next choice frame, and word
  // 2 of a return frame gives the next return frame.
  std::uint32_t next_choice = brch_posit, next_return = retn_posit;
  for (std::uint32_t pos = goal_stk_ptr; pos < GOAL_STK_BTM;) {
    if (interrupted("dump_goal_stack")) return 1;
    if (pos == goal_local_base) std::printf("*** goal_local_base ***********\n");
    if (pos == brch_posit) std::printf("*** brch_posit ****************\n");
    if (pos == retn_posit) std::printf("*** retn_posit ****************\n");
    // The combined case must come first. If a shared frame were taken as 'B' or 'R', only one
    // chain would advance and the other would wait for a position already passed, so its later
    // frames would print as plain cells. The size tests keep a frame from being read past the
    // bottom of the stack.
    if (pos == next_choice && pos == next_return && pos + 8 <= GOAL_STK_BTM) {
      frame_lines(pos, 'C');
      next_choice = mem[pos];
      next_return = value_of(mem[pos + 2]);
      pos += 8;
    } else if (pos == next_choice && pos + 8 <= GOAL_STK_BTM) {
      frame_lines(pos, 'B');
      next_choice = mem[pos];
      pos += 8;
    } else if (pos == next_return && pos + 6 <= GOAL_STK_BTM) {
      frame_lines(pos, 'R');
      next_return = value_of(mem[pos + 2]);
      pos += 6;
    } else {
      cell_lines(pos, nullptr, false);
    }
  }
  return 0;
}

int blt_dump_glbal_stack() {
  banner("DUMP GLBAL STACK");
  // The stack's used part runs from the pointer up to GLBAL_STK_BTM, and cell_lines does the
  // stepping. Every word must fit a known cell form, otherwise the dump crashes with the given
  // message.
  for (std::uint32_t pos = glbal_stk_ptr; pos < GLBAL_STK_BTM;) {
    if (interrupted("dump_glbal_stack")) return 1;
    if (pos == goal_glbal_base) std::printf("*** goal_glbal_base ***********\n");
    if (pos == previous_glbal_stk_ptr) std::printf("*** previous_glbal_stk_ptr ****\n");
    cell_lines(pos, "CRASH in dump_glbal_stack\n", true);
  }
  return 0;
}

int blt_dump_trail_stack() {
  banner("DUMP TRAIL STACK");
  // The word at trail_stk_ptr itself is not an entry; the entries begin one above it and run up to
  // TRAIL_STK_BTM. If the pointer is TRAIL_STK_BTM - 1, nothing is printed.
  for (std::uint32_t pos = trail_stk_ptr + 1; pos < TRAIL_STK_BTM; ++pos) {
    if (interrupted("dump_trail_stack")) return 1;
    std::printf("%.8x - [T]bind_adrs=%.7x\n", pos, mem[pos]);
  }
  return 0;
}

// Prints one line for each word between TRAIL_STK_BTM and DATABASE_POSIT, with its clause chain
// and the chain's length. Only the first kDirectoryWords words are followed as chains; the others,
// like empty entries, show a count of 0.
int blt_dump_hash() {
  banner("DUMP HASH TABLE");
  for (std::uint32_t pos = TRAIL_STK_BTM; pos < DATABASE_POSIT; ++pos) {
    if (interrupted("dump_hash")) return 1;
    std::printf("%.8x(%.4x) -", pos, pos - TRAIL_STK_BTM);
    int count = 0;
    std::uint32_t link = mem[pos];
    if (pos < TRAIL_STK_BTM + kDirectoryWords && (link & kMore)) {
      std::uint32_t p = value_of(link);
      for (;;) {
        // The first link is printed as stored in the directory, with its kMore flag, while later
        // ones come from a clause's next word and are plain positions.
        std::printf(" %.8x(%s)", link, atom_name(value_of(mem[p])).c_str());
        ++count;
        // The flag has to be tested before the next word is used, since that word is a link only
        // when kHeadMore is set.
        if ((mem[p] & kHeadMore) == 0) break;
        link = mem[p + 1];
        p = link;
      }
    }
    std::printf(" %d\n", count);
  }
  return 0;
}

int blt_dump_atom() {
  banner("DUMP ATOM");
  for_each_atom([](std::uint32_t atom) { std::printf("%s\n", functor_text(atom).c_str()); });
  return 0;
}

namespace {

void dump_structure(std::uint32_t pos, std::uint32_t base, const char* crash_text);

// A variable's chain from `cell`, one line per cell.
void dump_var(std::uint32_t cell) {
  for (;;) {
    const std::uint32_t c = mem[cell];
    std::printf("%.8x - %.8x : ", cell, c);
    switch (tag_of(c)) {
      case kTagInt: std::printf("[V]INT=%.7x\n", value_of(c)); return;
      case kTagAtom: std::printf("[V]ATOM=%s\n", atom_name(value_of(c)).c_str()); return;
      case kTagUndef: std::printf("[V]UNDEF\n"); return;
      case kTagVrLink:
        std::printf("[V]VRLINK=%.7x\n", value_of(c));
        // A reference is followed by looping, so a long chain of bound variables needs no
        // recursion. The chain ends at a value, an unbound cell or a structure.
        cell = value_of(c);
        continue;
      case kTagStrLink:
        std::printf("[V]STRLINK=%.7x\n", value_of(c));
        std::printf("%.8x - %.8x : [V]BASE=%.7x\n", cell + 1, mem[cell + 1], mem[cell + 1]);
        // The cell's second word is passed as the base, because the structure's global variables
        // are numbered within the frame it was built in and not within the current goal's.
        dump_structure(value_of(c), mem[cell + 1], "CRASH in dump_str_arg\n");
        return;
      default:
        crash("CRASH in dump_var\n");
    }
  }
}

// A structure's STRUCT word and argument run, its global variables against `base`.
void dump_structure(std::uint32_t pos, std::uint32_t base, const char* crash_text) {
  RunNesting nesting;
  for (;;) {
    const std::uint32_t w = mem[pos];
    const bool more = (w & kMore) != 0;
    std::printf("%.8x - %.8x : ", pos, w);
    switch (tag_of(w)) {
      case kTagAtom: std::printf("[D]ATOM=%s\n", atom_name(value_of(w)).c_str()); break;
      case kTagInt: std::printf("[D]INT=%.7x\n", value_of(w)); break;
      case kTagPsu: std::printf("[D]PSU\n"); break;
      case kTagGVal:
        std::printf("[D]G_VAR glbal_base=%.7x, offset=%.4x\n", base, var_number(w));
        break;
      case kTagStruct:
        std::printf("[D]STRUCT=%s\n", atom_name(value_of(w)).c_str());
        nesting.open(more);
        pos += 2;
        continue;
      default:
        crash(crash_text);
    }
    // In f(a,g(b)) the depth is 1 after f, 2 after g, and falls to 0 at b, which ends both
    // structures. An atom or integer at the start leaves the depth at 0 and returns at once.
    ++pos;
    // One term only: done when its outermost structure closes, whatever follows it.
    if (nesting.depth() == 0) return;
    nesting.next(more);
    if (nesting.depth() == 0) return;
  }
}

}  // namespace

int blt_dump_arg() {
  std::printf("****************************\n");
  std::printf("***** DUMP ARG *************\n");
  std::printf("* POSIT          =%.8x *\n", goal_posit);
  std::printf("* GOAL_GLBAL_BASE=%.8x *\n", goal_glbal_base);
  std::printf("* GOAL_LOCAL_BASE=%.8x *\n", goal_local_base);
  std::printf("****************************\n");
  const std::uint32_t w = mem[goal_posit];
  switch (tag_of(w)) {
    case kTagAtom:
    case kTagInt:
    case kTagPsu:
      std::printf("%.8x - %.8x : ", goal_posit, w);
      if (tag_of(w) == kTagAtom) std::printf("[D]ATOM=%s\n", atom_name(value_of(w)).c_str());
      else if (tag_of(w) == kTagInt) std::printf("[D]INT=%.7x\n", value_of(w));
      else std::printf("[D]PSU\n");
      break;
    case kTagStruct:
      dump_structure(goal_posit, goal_glbal_base, "CRASH in dump_str_arg\n");
      // The second word of a STRUCT holds the position after the whole structure, so the argument
      // cursor moves past it without using the walk's result.
      goal_posit = mem[goal_posit + 1];
      break;
    case kTagLVal:
    case kTagGVal: {
      const bool local = tag_of(w) == kTagLVal;
      const std::uint32_t base = local ? goal_local_base : goal_glbal_base;
      std::printf("%.8x - %.8x : ", goal_posit, w);
      std::printf(local ? "[D]L_VAL local_base=%.7x, offset=%.4x\n"
                        : "[D]G_VAL glbal_base=%.7x, offset=%.4x\n",
                  base, var_number(w));
      // Each variable is a two-word cell, hence the factor 2. With a base of 1000 hex, variable 3
      // is at 1006.
      dump_var(base + 2 * var_number(w));
      break;
    }
    default:
      crash("CRASH in dump_arg\n");
  }
  return 0;
}

int blt_dump_for_aim() {
  // Both files are written under temporary names and renamed at the end, so that a dump that
  // cannot open its second file leaves the first one as it was.
  ReplacingFile mem_pat("aim.mem.pat");
  if (mem_pat.get() == nullptr) {
    std::printf("?dump_for_aim: can't open %s.\n", "aim.mem.pat");
    return 1;
  }
  ReplacingFile index_pat("aim.memi.pat");
  if (index_pat.get() == nullptr) {
    std::printf("?dump_for_aim: can't open %s.\n", "aim.memi.pat");
    return 1;
  }
  std::printf("#**************************\n#***** DUMP DATA BASE *****\n#**************************\n");
  // Which index slots have had their line: a table of this run's own, so that the directory
  // itself is never touched.
  std::vector<bool> written(kDirectoryWords, false);
  ClauseDumper dumper(true, "#CRASH in dump_for_aim\n", mem_pat.get());
  int result = 0;
  // Unlike the readable dumps, this one starts from DATABASE_POSIT and not from
  // db_append_start_posit.
  const std::uint32_t start = std::max(DATABASE_POSIT, TRAIL_STK_BTM + kDirectoryWords);
  for (std::uint32_t p = start; p != 0 && p < db_append_posit;) {
    if (TRANS_quit) {
      TRANS_quit = 0;
      std::printf("#accept interrupt in dump_for_aim\n");
      result = 1;
      break;
    }
    // Only the first clause met for a slot gets an index line, holding its position with kMore
    // set, the form a used directory entry has. The rest of the chain is reached through the next
    // words written to the other file.
    const std::uint32_t slot = ClauseDumper::hash_v(value_of(mem[p]));
    if (!written[slot]) {
      written[slot] = true;
      std::fprintf(index_pat.get(), "memset /memory/cell X%x X%x\n", TRAIL_STK_BTM + slot, p | kMore);
    }
    p = dumper.clause(p);
  }
  // Both commits are made before either result is tested, so a failure of the first does not skip
  // the second. If both fail, the message names aim.mem.pat.
  const bool mem_ok = mem_pat.commit();
  const bool index_ok = index_pat.commit();
  if (!mem_ok || !index_ok) {
    std::printf("?dump_for_aim: can't write %s.\n", mem_ok ? "aim.memi.pat" : "aim.mem.pat");
    ++lost_write_count;
    result = 1;
  }
  return result;
}

}  // namespace velquor::prolog
