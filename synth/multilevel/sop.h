// Sums of products over the network's input pins: the two-level form in which the don't-care
// optimization hands each output to the minimizer and takes it back.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "synth/multilevel/network.h"

namespace velquor::multilevel {

struct Literal {
  Pin* input;  // a pin of kind 0
  bool positive;
};
using Term = std::vector<Literal>;  // no literals: the constant-true product

struct Sop {
  std::vector<Term> terms;  // no terms: constant false
};

// Literal order: the larger input id first; of one input the positive literal first.
int literal_compare(const Literal& a, const Literal& b);
// Term order: fewer literals first, then literal by literal.
int term_compare(const Term& a, const Term& b);

Sop sop_true();
Sop sop_literal(Pin* input, bool positive);
Sop sop_product(const Sop& a, const Sop& b);
Sop sop_union(Sop a, Sop b);
// Sorted literals and terms, duplicates gone, terms with x and not x gone, terms that hold all
// literals of an earlier term gone.
void sop_simplify(Sop& s);

// The sum of products that a pin of the network computes (or its complement), from the gates
// behind it; shared gates are reduced once. A gate of a kind other than NOT, AND and OR in the
// cone ends the process with the program's crash line and status 1.
class SopReducer {
 public:
  Sop of(const Pin* p, bool complement);

 private:
  std::unordered_map<std::uintptr_t, Sop> memo_;  // key: pin address and complement bit
  Sop compute(const Pin* p, bool complement);
};

}  // namespace velquor::multilevel
