/*
 * Rewrites a sum of products with a common factor as that factor times a smaller sum, so that ab +
 * ac becomes a(b + c). Kernels come in ready-made; they are scored, and the accepted ones are
 * built as new gates, joined to the readers of the group, before the old product gates are
 * removed. The vectors of the AND gates are freed at the end, so the caller must set them again
 * before another pass.
 */
#include <algorithm>
#include <cstdio>
#include <list>

#include "synth/multilevel/candidates.h"
#include "synth/multilevel/gate_char.h"
#include "synth/multilevel/kernels.h"
#include "synth/multilevel/primitives.h"
#include "synth/multilevel/restructure.h"

namespace velquor::multilevel {

namespace {

bool reads(const Gate* reader, const Gate* source) {
  for (const Fin* f = reader->fin_root; f; f = f->next)
    if (f->ref == source->fout) return true;
  return false;
}

float score_of(const Kernel& k, const KGroup& g, int L) {
  const int n = k.term_num, c = k.cokernel_num, f = g.fout_num;
  int miss = 0, single = 0, full = 0, sumlit = 0;
  bool zero = false;
  for (const KTerm& t : k.terms) {
    // Each reader in the group that does not yet read a term marked 'o' costs one point, because
    // the rewrite gives every reader of the group the whole sum.
    if (t.mark == 'o')
      for (const Gate* r : g.fout_list) miss += !reads(r, t.gate);
    single += t.literal_num == 1;
    zero |= t.literal_num == 0;
    sumlit += t.literal_num;
  }
  if (!k.partial)
    for (const Gate* r : g.fout_list) full += fin_count(r) == n;
  // Two terms of one literal each with c = 1 and f = 1 give 2 x 1 - 1 - 2 + 2 = 1. If one of the
  // terms is empty and the other has one literal, it is 2 x 2 - 2 + 1 = 3.
  const int I = zero ? n * (c + f) - (c + f) - miss + full + sumlit
                     : n * (c + f - 1) - 1 - (c + f) - miss + single + full;
  int p_sum = 0;
  for (int col = 0; col < L; ++col) p_sum += k.p_count[static_cast<std::size_t>(col)];
  // Ranks candidates of equal I. L is not 0 here, since factorize_kernels returns first.
  const float frac = static_cast<float>(p_sum) / static_cast<float>(L * n);
  return static_cast<float>(I) + frac;
}

}  // namespace

bool factorize_kernels(Network& n, KernelSet& set, double level_factor) {
  if (trace_on()) std::printf("++ into factorize ++\n");
  const int L = set.L;
  if (L == 0) return false;
  const std::vector<LiteralEntry> table = literal_table(n, L);
  std::list<Candidate> list =
      candidate_list(set, 1, [L](const Kernel& k, const KGroup& g) { return score_of(k, g, L); });
  Removed removed;
  const bool changed = apply_candidates(list, level_factor + 0.3, removed, [&](const Candidate& e) {
    const Kernel& k = *e.kernel;
    bool zero = false;
    // A term without literals makes the inner sum true, as in ab + abc = ab(1 + c), so no OR is
    // built and M is the common factor alone.
    for (const KTerm& t : k.terms) zero |= t.literal_num == 0;
    Gate* N = nullptr;
    if (zero) {
      if (trace_on()) {
        for (const KTerm& t : k.terms) std::printf("imply gate %d-%d\n", t.gate->kind, t.gate->id);
        std::printf("\n");
      }
    } else {
      N = allocate_gate(n, kExtractedOr, "new gate");
      for (const KTerm& t : k.terms) {
        Gate* a = allocate_gate(n, kAnd, "gate");
        connect(n, N, a->fout);
        connect_literals(n, a, t.literals, table);
      }
    }
    Gate* M = allocate_gate(n, kAnd, "new gate");
    for (Gate* r : e.group->fout_list) connect(n, r, M->fout);
    if (N) connect(n, M, N->fout);
    const KTerm& first = k.terms.front();
    // M gets the first gate's literals other than those left in its kernel term: the factor common
    // to the terms.
    if (const KTerm* whole = org_term(*e.group, first.gate)) connect_literals(n, M, whole->literals, table, &first.literals);
    for (const KTerm& t : k.terms) removed.remove(n, t.gate);
  });
  gate_char_free(n.and_root);
  return changed;
}

}  // namespace velquor::multilevel
