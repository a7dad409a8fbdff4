/*
 * Does the algebra on sums of products and derives such a sum for any pin of a gate network.
 * Products and unions are formed plainly and then passed to sop_simplify, which brings them to one
 * sorted, reduced form; the comparison functions define that order and the reduction depends on
 * it. SopReducer walks from a pin back to the inputs, combining the sums of each gate's sources
 * and remembering every gate result by pin and polarity.
 */
#include "synth/multilevel/sop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "synth/multilevel/protocol.h"

namespace velquor::multilevel {

// A negative result puts a first. Input 5 comes before input 3, and both polarities of one input
// end up side by side, which sop_simplify needs to find contradictions.
int literal_compare(const Literal& a, const Literal& b) {
  if (a.input->id != b.input->id) return a.input->id > b.input->id ? -1 : 1;
  if (a.positive != b.positive) return a.positive ? -1 : 1;
  return 0;
}

int term_compare(const Term& a, const Term& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (int c = literal_compare(a[i], b[i])) return c;
  return 0;
}

Sop sop_true() { return Sop{{Term{}}}; }

Sop sop_literal(Pin* input, bool positive) { return Sop{{Term{Literal{input, positive}}}}; }

// Multiplies every term by every term, then reduces. (a+b)(a+c) gives aa, ac, ba and bc, which
// shrink to a and bc. If either side has no terms, the result has none: constant false.
Sop sop_product(const Sop& a, const Sop& b) {
  Sop r;
  r.terms.reserve(a.terms.size() * b.terms.size());
  for (const Term& x : a.terms)
    for (const Term& y : b.terms) {
      Term t = x;
      t.insert(t.end(), y.begin(), y.end());
      r.terms.push_back(std::move(t));
    }
  sop_simplify(r);
  return r;
}

Sop sop_union(Sop a, Sop b) {
  for (Term& t : a.terms) b.terms.push_back(std::move(t));
  sop_simplify(b);
  return b;
}

namespace {

// Walks both terms once, in step. With inputs 5, 3, 2 in big and 5, 2 in small, it skips 3 and
// returns true; an empty small is held by every term.
bool holds_all(const Term& big, const Term& small) {
  // Both sorted in literal order.
  std::size_t i = 0;
  for (const Literal& l : small) {
    while (i < big.size() && literal_compare(big[i], l) < 0) ++i;
    if (i == big.size() || literal_compare(big[i], l) != 0) return false;
    ++i;
  }
  return true;
}

}  // namespace

void sop_simplify(Sop& s) {
  auto lit_less = [](const Literal& a, const Literal& b) { return literal_compare(a, b) < 0; };
  auto lit_equal = [](const Literal& a, const Literal& b) { return literal_compare(a, b) == 0; };
  std::vector<Term> kept;
  kept.reserve(s.terms.size());
  for (Term& t : s.terms) {
    std::stable_sort(t.begin(), t.end(), lit_less);
    t.erase(std::unique(t.begin(), t.end(), lit_equal), t.end());
    bool contradiction = false;
    // Equal literals are gone by now, so two neighbours with the same input id must differ in
    // polarity and the product is false.
    for (std::size_t i = 1; i < t.size() && !contradiction; ++i)
      contradiction = t[i].input->id == t[i - 1].input->id;
    if (!contradiction) kept.push_back(std::move(t));
  }
  // Shorter terms come first, so whatever can absorb a term is already in out when that term is
  // reached. An empty term, constant true, sorts first and absorbs all the rest.
  std::stable_sort(kept.begin(), kept.end(), [](const Term& a, const Term& b) { return term_compare(a, b) < 0; });
  kept.erase(std::unique(kept.begin(), kept.end(), [](const Term& a, const Term& b) { return term_compare(a, b) == 0; }),
             kept.end());
  // A term is never held by a shorter or equal later one, so only later, longer terms can go.
  std::vector<Term> out;
  out.reserve(kept.size());
  for (Term& t : kept) {
    bool covered = false;
    for (const Term& e : out)
      if (e.size() < t.size() && holds_all(t, e)) {
        covered = true;
        break;
      }
    if (!covered) out.push_back(std::move(t));
  }
  s.terms = std::move(out);
}

Sop SopReducer::of(const Pin* p, bool complement) { return compute(p, complement); }

// Complements are pushed down to the inputs by De Morgan's laws instead of being applied to a
// finished sum. The cone must be free of cycles, since a result is stored only after its sources
// are done, and a reducer's results hold only while the gates stay unchanged.
Sop SopReducer::compute(const Pin* p, bool complement) {
  if (p->kind == kInput || p->parent == nullptr) return sop_literal(const_cast<Pin*>(p), !complement);
  // The shift frees bit 0 for the polarity, so a pin and its complement have separate entries.
  const std::uintptr_t key = (reinterpret_cast<std::uintptr_t>(p) << 1) | (complement ? 1u : 0u);
  if (auto it = memo_.find(key); it != memo_.end()) return it->second;
  const Gate* g = p->parent;
  Sop r;
  switch (g->kind) {
    case kNot: {
      const Pin* s = first_source(g);
      r = s ? compute(s, !complement) : (complement ? Sop{} : sop_true());
      break;
    }
    case kAnd:
    case kOr: {
      // AND, or the complement of an OR: a product; OR, or the complement of an AND: a sum.
      const bool product = (g->kind == kAnd) != complement;
      // Starts from the neutral value, which is also the result for a gate without fan-ins: an AND
      // gives true, an OR false, and the complements the opposite.
      r = product ? sop_true() : Sop{};
      for (const Fin* f = g->fin_root; f; f = f->next) {
        if (f->ref == nullptr) continue;
        Sop x = compute(f->ref, complement);
        r = product ? sop_product(r, x) : sop_union(std::move(r), std::move(x));
      }
      break;
    }
    default:
      std::printf("%s: crash in dont_care_opt\n", program_name().c_str());
      std::fflush(stdout);
      std::exit(1);
  }
  memo_.emplace(key, r);
  return r;
}

}  // namespace velquor::multilevel
