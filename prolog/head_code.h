// Compiled clause heads: what the machine's head match can decide once, when a clause is first
// entered, rather than at every call.
//
// The clause's side of a head match is code known when the clause is stored, so each element of
// its head run becomes one instruction: a variable's first occurrence writes its (new, unbound)
// cell straight from the goal's element, a constant is one compare, a structure one functor
// compare before its elements (or one binding when the goal's element is an unbound cell).
// Later occurrences of a variable go the general way. The goal's side is read as before.
//
// A clause's code, from its start:
//   [0] the functor of the head (an entry whose clause changed under it is compiled again)
//   [1] the position of the body (the word after the head run)
//   [2] P, then P cells that the head does not write on a match and must read as unbound
//       from the clause's entry: each kHeadCellLocal (a local cell) or not, plus 2 * number
//   then the instructions, up to kHeadEnd. An instruction word holds its HeadOp in bits 3-0,
//   kHeadOpMore when another element follows it in its run, and:
//   kHeadVoid     "_"
//   kHeadFirst    a variable's first occurrence; kHeadOpLocal, the cell offset in bits 31-8
//   kHeadConst    + the constant word
//   kHeadStruct   (kHeadOpFlat when its elements are all kHeadFirst)
//                 + the functor word (STRUCT tag), the structure's code position, the
//                 distance to the instruction after its elements, U, and U cells (as in the
//                 header) first met among its elements: a structure bound whole, or matched
//                 against "_", leaves them unbound; then the elements' instructions
//   kHeadPop      ends the elements of a structure that had further elements after it
//   kHeadGeneral  + the element's code position: matched the general way
// The code never goes into the word array, so images and listings do not see it. A fact without
// variables (a row of a fact base) gets none: the machine reads its head straight from the
// clause, so that a large fact base costs no slots and no code.
#pragma once

#include <cstdint>
#include <vector>

namespace velquor::prolog {

enum HeadOp : std::uint32_t {
  kHeadFirst = 0,
  kHeadStruct,
  kHeadConst,
  kHeadVoid,
  kHeadPop,
  kHeadGeneral,
  kHeadEnd,
};
inline constexpr std::uint32_t kHeadOpMask = 15;
inline constexpr std::uint32_t kHeadOpMore = 16;
inline constexpr std::uint32_t kHeadOpLocal = 32;
// On a kHeadStruct: every element is a variable's first occurrence (a list cell [H|T], say),
// so that a goal's structure of the same functor is matched element by element in one go.
inline constexpr std::uint32_t kHeadOpFlat = 64;
inline constexpr std::uint32_t kHeadOperandShift = 8;
inline constexpr std::uint32_t kHeadCellLocal = 0x80000000u;
// Words of a clause's code before its prewritten cells, and of a structure's instruction
// before its cells.
inline constexpr std::uint32_t kHeadCodeHeader = 3;
inline constexpr std::uint32_t kHeadStructWords = 5;
// Structures nested deeper than this, counting only those with further elements after them,
// are matched the general way: the match keeps its pending goal positions in a fixed array.
inline constexpr std::uint32_t kHeadMaxDepth = 32;
// Nor are structures compiled past this nesting (a long list written in a head is a deep
// nest): the compiler recurses on nesting.
inline constexpr std::uint32_t kHeadMaxNest = 256;

// The compiled heads: the code offset of each clause by its position less `base`, in pages of
// kHeadSlotsPerPage made when a clause of theirs is compiled (a fact base whose rows need no
// code costs no slots); 0 when not compiled yet.
inline constexpr std::uint32_t kHeadPageShift = 10;
inline constexpr std::uint32_t kHeadSlotsPerPage = 1u << kHeadPageShift;
struct HeadCodeTable {
  const std::uint32_t* const* pages = nullptr;
  std::uint32_t page_count = 0;
  std::uint32_t base = 0;
  const std::uint32_t* code = nullptr;
};
extern HeadCodeTable head_code_table;

// Compiles the head of the clause at `clause` into the table; its code.
const std::uint32_t* head_code_compile(std::uint32_t clause);

// The code of the clause at `clause`, whose head word names `functor`.
// The code of the clauses entered most recently, by the low bits of their positions: a call
// finds its clause's code in one look rather than through the pages. Emptied whenever the code
// moves or is dropped, and an entry whenever its clause is stored again.
inline constexpr std::uint32_t kHeadRecentSlots = 512;
struct HeadCodeRecent {
  std::uint32_t clause[kHeadRecentSlots];
  const std::uint32_t* code[kHeadRecentSlots];
};
extern HeadCodeRecent head_code_recent;

inline const std::uint32_t* head_code(std::uint32_t clause, std::uint32_t functor) {
  HeadCodeRecent& recent = head_code_recent;
  const std::uint32_t r = clause & (kHeadRecentSlots - 1);
  if (recent.clause[r] == clause) {
    const std::uint32_t* code = recent.code[r];
    if (code[0] == functor) return code;
  }
  const HeadCodeTable& t = head_code_table;
  const std::uint32_t i = clause - t.base;
  const std::uint32_t* code = nullptr;
  if ((i >> kHeadPageShift) < t.page_count) {
    const std::uint32_t* page = t.pages[i >> kHeadPageShift];
    if (page != nullptr && page[i & (kHeadSlotsPerPage - 1)] != 0) {
      code = t.code + page[i & (kHeadSlotsPerPage - 1)];
      if (code[0] != functor) code = nullptr;
    }
  }
  if (code == nullptr) code = head_code_compile(clause);
  recent.clause[r] = clause;
  recent.code[r] = code;
  return code;
}

// A clause was stored at `clause` (an older compiled head there is stale).
void head_code_forget(std::uint32_t clause);
// The clause store changed other than by storing a clause: every compiled head goes.
void head_code_drop();

// The code of one head, compiled from the word array (for tests).
std::vector<std::uint32_t> head_code_of_clause(std::uint32_t clause);

}  // namespace velquor::prolog
