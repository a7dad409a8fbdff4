// Listing, retraction and cross reference: list, list_arg, list_name, list_ord, list_re,
// retract, retract_arg and cross.
#include <regex.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/clause_store.h"
#include "prolog/database_walk.h"
#include "prolog/machine.h"
#include "prolog/memory.h"

namespace velquor::prolog {
namespace {

[[noreturn]] void crash(const char* message) {
  std::fputs(message, stdout);
  aim_abort();
}

// A name as a listing shows it: plain when it is a lower-case word, else in single quotes
// (with quotes inside doubled, so that the listing reads back).
void put_name(std::string& out, const std::string& name) {
  // An empty name is not plain and comes out as ''. Likewise Foo gives 'Foo' and don't gives
  // 'don''t', while fooBar_1 stays as it is.
  bool plain = !name.empty() && name[0] >= 'a' && name[0] <= 'z';
  for (char c : name)
    plain = plain && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '_');
  if (plain) {
    out += name;
    return;
  }
  out += '\'';
  for (char c : name) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
}

// Writes the run of code words at `pos`, its elements separated by `sep`; returns the position
// after it. Iterative: a long list is a deep nest of "." structures.
std::uint32_t put_run(std::string& out, std::uint32_t pos, const char* sep) {
  RunNesting nesting;
  for (;;) {
    const std::uint32_t w = mem[pos];
    bool more = (w & kMore) != 0;
    switch (tag_of(w)) {
      case kTagPsu: out += '_'; break;
      case kTagLVal: out += 'L' + std::to_string(var_number(w)); break;
      case kTagGVal: out += 'G' + std::to_string(var_number(w)); break;
      case kTagInt: out += std::to_string(value_of(w)); break;
      case kTagAtom: put_name(out, atom_name(value_of(w))); break;
      case kTagStruct:
        put_name(out, atom_name(value_of(w)));
        out += '(';
        // The arguments start two words on, after the STRUCT word and its next position. The
        // structure's own flag is kept in `nesting` until its closing parenthesis is due.
        nesting.open(more);
        pos += 2;
        continue;
      default:
        crash("CRASH in dump_db\n");
    }
    ++pos;
    // The callback runs once for each structure that ends at this word, so in f(a,g(b)) the word b
    // adds "))".
    if (!nesting.next(more, [&] { out += ')'; })) return pos;
    // `sep` applies only between elements of the outermost run; inside a structure the separator
    // is a comma. This lets list_clause put each goal on its own line without breaking up the
    // arguments.
    out += nesting.depth() != 0 ? "," : sep;
  }
}

void list_clause(std::uint32_t p) {
  const std::uint32_t head = mem[p];
  const std::uint32_t functor = value_of(head);
  std::string out;
  put_name(out, atom_name(functor));
  // The head arguments start after the three header words, and the end of their run is where the
  // goals start. With arity 0 there is no such run, and the goals start at p + 3 directly.
  std::uint32_t pos = p + 3;
  if (atom_arity(functor) != 0) {
    out += '(';
    pos = put_run(out, pos, ",");
    out += ')';
  }
  if (head & kHeadRule) {
    out += ":-\n        ";
    put_run(out, pos, ",\n        ");
  }
  out += ".\n";
  std::fwrite(out.data(), 1, out.size(), stdout);
}

// An interrupt ends a listing quietly: the builtin succeeds.
bool interrupted() {
  if (!TRANS_quit) return false;
  TRANS_quit = 0;
  return true;
}

// The arity mark must come right after the compared characters. So "app" does not match append,
// while a name matches at every arity.
bool name_is(std::uint32_t functor, const std::string& name) {
  const char* key = atom_key(functor);
  return std::strncmp(key, name.c_str(), name.size()) == 0 && arity_mark(key) == key + name.size();
}

// Unlinks from every chain the clauses for which `match(functor)` holds. Their words stay.
template <typename Match>
void remove_clauses(Match match) {
  // Each directory entry starts a chain that may mix several functors, so every chain is walked to
  // its end. Removing the last two of A, B, C first makes A point to C, then clears kHeadMore in
  // A.
  for (std::uint32_t e = 0; e < kDirectoryWords; ++e) {
    std::uint32_t* entry = &mem[TRAIL_STK_BTM + e];
    if ((*entry & kMore) == 0) continue;
    std::uint32_t prev = 0;  // the last clause kept, or 0 while the entry is the link
    std::uint32_t p = value_of(*entry);
    for (;;) {
      // The flag and the link are read before anything is changed, and the walk goes on from these
      // copies.
      const bool has_next = (mem[p] & kHeadMore) != 0;
      const std::uint32_t next = mem[p + 1];
      if (match(value_of(mem[p]))) {
        if (has_next) {
          // A directory entry needs kMore beside the position to count as used, whereas a clause's
          // next word is the bare position, its flag being kHeadMore in the head.
          if (prev == 0) *entry = kMore | next;
          else mem[prev + 1] = next;
        } else if (prev == 0) {
          *entry = 0;
        } else {
          // The removed clause was the last one, so the one kept before it becomes the end of the
          // chain. Its next word stays but no longer counts.
          mem[prev] &= ~kHeadMore;
        }
      } else {
        // Only a kept clause becomes `prev`; after a run of removals the link to mend is still
        // that of the last clause kept.
        prev = p;
      }
      if (!has_next) break;
      p = next;
    }
  }
  // Must follow any change to the chains, so that no lookup uses an index built from the old
  // links.
  clause_index_invalidate();
}

// The Name and Arity arguments of list_arg and retract_arg; false when Name is not an atom or
// Arity not an integer.
bool name_and_arity(std::string* name, std::uint32_t* arity) {
  goal_arg_link();
  if (!arg_is_atom()) return false;
  *name = atom_name(goal_arg);
  // The name is copied before this call, because moving to the next argument replaces goal_arg.
  goal_arg_next();
  if (!arg_is_int()) return false;
  *arity = goal_arg;
  return true;
}

}  // namespace

int blt_list() {
  for_each_clause([&](std::uint32_t p) {
    // Returning false from the callback ends the walk over the clauses; returning true goes on to
    // the next one.
    if (interrupted()) return false;
    if ((mem[p] & kHeadBuiltin) == 0) list_clause(p);
    return true;
  });
  return 0;
}

int blt_list_arg() {
  std::string name;
  std::uint32_t arity;
  if (!name_and_arity(&name, &arity)) return 1;
  for_each_clause_of(atom_value(name.c_str(), arity), [&](std::uint32_t p) {
    std::printf("/* head_id=%d  args=%d */\n", static_cast<int>(p), static_cast<int>(arity));
    list_clause(p);
    return true;
  });
  return 0;
}

// Lists the clauses of the name at every arity, in the order of the walk, and succeeds even when
// there are none.
int blt_list_name() {
  goal_arg_link();
  if (!arg_is_atom()) return 1;
  const std::string name = atom_name(goal_arg);
  for_each_clause([&](std::uint32_t p) {
    if (name_is(value_of(mem[p]), name)) list_clause(p);
    return true;
  });
  return 0;
}

int blt_list_ord() {
  for (const std::uint32_t functor : head_names()) {
    // Returning false ends only the walk of one functor, so `stopped` carries the interrupt to the
    // outer loop. `any` keeps the separator line from following a functor that printed nothing.
    bool any = false, stopped = false;
    for_each_clause_of(functor, [&](std::uint32_t p) {
      if (interrupted()) {
        stopped = true;
        return false;
      }
      if ((mem[p] & kHeadBuiltin) == 0) {
        list_clause(p);
        any = true;
      }
      return true;
    });
    if (stopped) return 0;
    if (any) std::fputs("/********************************************/\n", stdout);
  }
  return 0;
}

int blt_list_re() {
  goal_arg_link();
  if (!arg_is_atom()) return 1;
  // The anchors make the pattern cover the whole name: a.* finds append, but pp does not. No
  // REG_EXTENDED is given, so the basic syntax applies.
  const std::string pattern = "^" + atom_name(goal_arg) + "$";
  struct Compiled {
    regex_t re;
    bool ok;
    explicit Compiled(const char* p) : ok(regcomp(&re, p, REG_NOSUB) == 0) {}
    // The destructor releases the pattern on every return path, but only if regcomp succeeded,
    // since a failed one leaves nothing to free.
    ~Compiled() {
      if (ok) regfree(&re);
    }
  } compiled(pattern.c_str());
  if (!compiled.ok) return 1;
  for_each_clause([&](std::uint32_t p) {
    if (interrupted()) return false;
    if (regexec(&compiled.re, atom_name(value_of(mem[p])).c_str(), 0, nullptr, 0) == 0)
      list_clause(p);
    return true;
  });
  return 0;
}

int blt_retract() {
  goal_arg_link();
  if (goal_work != kArgAtom) return 1;
  const std::string name = atom_name(goal_arg);
  remove_clauses([&](std::uint32_t functor) { return name_is(functor, name); });
  return 0;
}

int blt_retract_arg() {
  std::string name;
  std::uint32_t arity;
  if (!name_and_arity(&name, &arity)) return 1;
  // A result of 0 means that no such name and arity exists, so there is nothing to unlink and the
  // builtin still succeeds.
  const std::uint32_t functor = atom_find(name.c_str(), arity);
  if (functor != 0) remove_clauses([&](std::uint32_t f) { return f == functor; });
  return 0;
}

namespace {

// Bits that add up over the whole database: a builtin that is also called has 1 + 2 + 4 = 7.
enum : std::uint8_t { kDefined = 1, kBuiltin = 2, kCalled = 4, kData = 8 };
using Marks = std::unordered_map<std::uint32_t, std::uint8_t>;

// Marks the functor of every atom and structure of the run at `pos`, at any depth, as data;
// returns the position after the run.
std::uint32_t mark_data(Marks& marks, std::uint32_t pos) {
  RunNesting nesting;
  for (;;) {
    const std::uint32_t w = mem[pos];
    const bool more = (w & kMore) != 0;
    switch (tag_of(w)) {
      case kTagAtom: marks[value_of(w)] |= kData; break;
      case kTagStruct:
        marks[value_of(w)] |= kData;
        nesting.open(more);
        pos += 2;
        continue;
      case kTagInt: case kTagPsu: case kTagLVal: case kTagGVal: break;
      default: crash("CRASH in cross.\n");
    }
    ++pos;
    if (!nesting.next(more)) return pos;
  }
}

}  // namespace

int blt_cross() {
  Marks marks;
  for_each_clause([&](std::uint32_t p) {
    const std::uint32_t head = mem[p];
    const std::uint32_t functor = value_of(head);
    marks[functor] |= kDefined | ((head & kHeadBuiltin) ? kBuiltin : 0);
    std::uint32_t pos = p + 3;
    // Names in head arguments count as data, not as calls. The walk is needed even so, to find
    // where the goals begin.
    if (atom_arity(functor) != 0) pos = mark_data(marks, pos);
    if ((head & kHeadRule) == 0) return true;
    for (;;) {
      const std::uint32_t w = mem[pos];
      switch (tag_of(w)) {
        case kTagAtom:
          marks[value_of(w)] |= kCalled;
          ++pos;
          break;
        case kTagStruct:
          marks[value_of(w)] |= kCalled;
          // Only the goal's own functor is marked as called; its arguments are data at any depth.
          // mark_data returns the position of the next goal.
          pos = mark_data(marks, pos + 2);
          break;
        // A variable or integer in goal position names no predicate, so it is passed over without
        // a mark.
        case kTagInt: case kTagPsu: case kTagLVal: case kTagGVal:
          ++pos;
          break;
        default:
          crash("CRASH in cross.\n");
      }
      // The flag comes from the goal's first word, kept in `w`, as the last argument's flag says
      // nothing about further goals.
      if ((w & kMore) == 0) break;
    }
    return true;
  });
  for_each_atom([&](std::uint32_t atom) {
    const auto it = marks.find(atom);
    // The tests below go from 7 (builtin and called) through 1 (defined only) and 4 (called only)
    // to 0. A name seen only as data has 8 and prints nothing.
    const std::uint8_t m = it == marks.end() ? 0 : it->second;
    const std::string text = functor_text(atom);
    const char* key = text.c_str();
    if ((m & kBuiltin) && (m & kCalled))
      std::printf("    bltin_pred:%s is refered.\n", key);
    else if ((m & kDefined) && !(m & kCalled))
      std::printf("%s is not refered.\n", key);
    else if (!(m & kDefined) && (m & kCalled))
      std::printf("%s is not defined.\n", key);
    else if (m == 0)
      std::printf("    %s is unkown name.\n", key);
  });
  return 0;
}

}  // namespace velquor::prolog
