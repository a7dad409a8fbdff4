/*
 * Picks out kernels worth acting on and feeds them, best first, to a pass that rewrites the
 * network. The candidate list points into the kernel set, so that set must outlive it and stay in
 * place while the list is applied. Applying a candidate may remove gates that later candidates
 * still name; the shared Removed record is how those are recognised and passed over.
 */
#include "synth/multilevel/candidates.h"

#include <algorithm>
#include <cstdio>

namespace velquor::multilevel {

std::list<Candidate> candidate_list(KernelSet& set, int min_cokernel,
                                    const std::function<float(const Kernel&, const KGroup&)>& score) {
  std::list<Candidate> list;
  for (KGroup& g : set.groups) {
    for (auto it = g.kernels.begin(); it != g.kernels.end();) {
      // Only the first term is counted; a kernel without terms counts 0, so it goes whenever
      // min_cokernel is at least 1.
      const std::string* first = it->terms.empty() ? nullptr : &it->terms.front().literals;
      const int c = first ? static_cast<int>(std::count(first->begin(), first->end(), '#')) : 0;
      if (c < min_cokernel) {
        it = g.kernels.erase(it);
        continue;
      }
      it->cokernel_num = c;
      ++it;
    }
    g.kernel_num = static_cast<int>(g.kernels.size());
    // Addresses are taken once this group's erasing is over. Pushing at the head and sorting
    // stably means that kernels k1, k2 of equal score come out as k2, k1.
    for (Kernel& k : g.kernels) list.push_front({&k, &g, score(k, g)});
  }
  list.sort([](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  return list;
}

bool apply_candidates(const std::list<Candidate>& list, double threshold, Removed& removed,
                      const std::function<void(const Candidate&)>& apply) {
  bool changed = false;
  for (const Candidate& e : list) {
    // The list is in descending order, so nothing after this one can reach the threshold.
    if (static_cast<double>(e.score) < threshold) break;
    if (removed.names_one(e)) continue;
    changed = true;
    apply(e);
    if (trace_on()) std::printf("\n");
  }
  return changed;
}

bool Removed::names_one(const Candidate& c) const {
  for (const KTerm& t : c.kernel->terms)
    if (gates_.count(t.gate)) return true;
  return false;
}

void Removed::remove(Network& n, Gate* g, bool keep_readers) {
  // A gate already recorded is left alone, which keeps a second call from removing it twice.
  if (!gates_.insert(g).second) return;
  if (keep_readers && g->fout) {
    // The readers have moved to the replacement; the pin goes empty.
    g->fout->ref_root = nullptr;
  }
  remove_gate(n, g);
}

void connect_literals(Network& n, Gate* g, const std::string& literals, const std::vector<LiteralEntry>& table,
                      const std::string* only) {
  for (std::size_t col = 0; col < literals.size() && col < table.size(); ++col) {
    // `only` is indexed by the same column, so it must be as long as `literals`.
    if (only && (*only)[col] != '#') continue;
    const char ch = literals[col];
    Pin* p = ch == 'P' ? table[col].p_pin : ch == 'N' ? table[col].n_pin : nullptr;
    if (p) connect(n, g, p);
  }
}

const KTerm* org_term(const KGroup& group, const Gate* g) {
  for (const KTerm& t : group.org.terms)
    if (t.gate == g) return &t;
  return nullptr;
}

}  // namespace velquor::multilevel
