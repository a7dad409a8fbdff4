// lorin's cube and cover algebra over at most 32 variables, one bit per variable and polarity.
//
// A cube holds two masks: bit i of `l0` is set when variable i occurs positive, bit i of `l1`
// is clear when it occurs negative. (l0,l1) per bit: (1,1) x, (0,0) x', (0,1) absent,
// (1,0) void. The universal cube is l0 = 0, l1 = all ones; bits at and above the number of
// inputs stay absent. A cover is the OR of its cubes, kept in a meaningful order: several
// algorithms (products, sorting, the irredundant pass) define their results by that order.
// Every operation takes the number of variables `n` that its counting and splitting look at.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

namespace velquor::lorin {

inline constexpr uint32_t kAllOnes = 0xFFFFFFFFu;

inline uint32_t bit(int i) { return uint32_t{1} << i; }

struct Cube {
  uint32_t l0 = 0;
  uint32_t l1 = kAllOnes;
  int size = 0;  // absent variables, written by size_c only

  bool universal() const { return l0 == 0 && l1 == kAllOnes; }
  // The positions where the cube holds a literal (or a void bit).
  uint32_t literals() const { return ~(l0 ^ l1); }
  bool operator==(const Cube& o) const { return l0 == o.l0 && l1 == o.l1; }
};

using Cover = std::vector<Cube>;

// A function: the on-set and the off-set; everything in neither is don't-care.
struct Func {
  Cover on;
  Cover off;
};
using FuncPtr = std::unique_ptr<Func>;

inline bool cubes_meet(const Cube& a, const Cube& b) {
  return ((a.l0 & ~b.l1) | (b.l0 & ~a.l1)) == 0;
}
inline Cube cube_and(const Cube& a, const Cube& b) { return Cube{a.l0 | b.l0, a.l1 & b.l1, 0}; }
// a contains b.
inline bool cube_contains(const Cube& a, const Cube& b) {
  return (a.l0 & ~b.l0) == 0 && (b.l1 & ~a.l1) == 0;
}

FuncPtr copy_func(const Func* f);
int count_lit(const Cover& c, int n);
// ".p %d" and one line per cube, nothing for an empty cover.
void print_c(std::FILE* out, const Cover& c, int n);
void size_c(Cover& c, int n);
// Stable sort by decreasing size; a cover holding a universal cube becomes that cube alone.
void sort_c(Cover& c, int n);
// Bits that are absent in every cube (bits above the inputs included); fatal for an empty cover.
uint32_t dont_care(const Cover& c);
// The variable that is a literal in most cubes, the lowest on ties; 0 without variables.
int select_bit(const Cover& c, int n);
// Splits c into its x' and x cofactors (c is consumed).
void partition_bit(Cover& c, Cover& neg, Cover& pos, int x);
// x' times neg followed by x times pos.
Cover merge_bit(Cover neg, Cover pos, int x);
// Pairwise intersections, newest first; not minimized.
Cover fAND(const Cover& a, const Cover& b);
// b followed by a.
Cover fOR(const Cover& a, const Cover& b);
bool intersect(const Cover& a, const Cover& b);
// Complement by recursive splitting; not minimized.
Cover fNOT(const Cover& c, int n);

}  // namespace velquor::lorin
