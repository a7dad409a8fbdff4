#include <algorithm>
#include <cstdio>
#include <list>
#include <unordered_set>

#include "synth/multilevel/gate_char.h"
#include "synth/multilevel/kernels.h"
#include "synth/multilevel/primitives.h"
#include "synth/multilevel/restructure.h"

namespace velquor::multilevel {

namespace {

struct Candidate {
  Kernel* kernel;
  KGroup* group;
  float score;
};

int count_hash(const std::string& literals) {
  return static_cast<int>(std::count(literals.begin(), literals.end(), '#'));
}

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
    if (t.mark == 'o')
      for (const Gate* r : g.fout_list) miss += !reads(r, t.gate);
    single += t.literal_num == 1;
    zero |= t.literal_num == 0;
    sumlit += t.literal_num;
  }
  if (!k.partial)
    for (const Gate* r : g.fout_list) full += fin_count(r) == n;
  const int I = zero ? n * (c + f) - (c + f) - miss + full + sumlit
                     : n * (c + f - 1) - 1 - (c + f) - miss + single + full;
  int p_sum = 0;
  for (int col = 0; col < L; ++col) p_sum += k.p_count[static_cast<std::size_t>(col)];
  const float frac = static_cast<float>(p_sum) / static_cast<float>(L * n);
  return static_cast<float>(I) + frac;
}

void connect_literals(Network& n, Gate* g, const std::string& literals, const std::vector<LiteralEntry>& table,
                      const std::string* pick = nullptr) {
  for (std::size_t col = 0; col < literals.size() && col < table.size(); ++col) {
    const char ch = pick ? ((*pick)[col] == '#' ? literals[col] : '-') : literals[col];
    Pin* p = ch == 'P' ? table[col].p_pin : ch == 'N' ? table[col].n_pin : nullptr;
    if (p) connect(n, g, p);
  }
}

}  // namespace

bool factorize_kernels(Network& n, KernelSet& set, double level_factor) {
  if (trace_on()) std::printf("++ into factorize ++\n");
  bool changed = false;
  const int L = set.L;
  if (L == 0) return false;
  const std::vector<LiteralEntry> table = literal_table(n, L);
  std::list<Candidate> list;  // head first
  for (KGroup& g : set.groups) {
    for (auto it = g.kernels.begin(); it != g.kernels.end();) {
      const int c = it->terms.empty() ? 0 : count_hash(it->terms.front().literals);
      if (c == 0) {
        it = g.kernels.erase(it);
        continue;
      }
      it->cokernel_num = c;
      ++it;
    }
    g.kernel_num = static_cast<int>(g.kernels.size());
    for (Kernel& k : g.kernels) list.push_front({&k, &g, score_of(k, g, L)});
  }
  // Highest score first; equal scores keep the list's order.
  list.sort([](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::unordered_set<const Gate*> removed;
  auto stale = [&](const Candidate& e) {
    for (const KTerm& t : e.kernel->terms)
      if (removed.count(t.gate)) return true;
    return false;
  };
  for (const Candidate& e : list) {
    if (static_cast<double>(e.score) < level_factor + 0.3) break;
    // A candidate that names a gate an earlier one removed is gone from the list.
    if (stale(e)) continue;
    changed = true;
    const Kernel& k = *e.kernel;
    bool zero = false;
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
    for (const KTerm& t : e.group->org.terms)
      if (t.gate == first.gate) {
        connect_literals(n, M, t.literals, table, &first.literals);
        break;
      }
    for (const KTerm& t : k.terms) {
      if (removed.insert(t.gate).second) remove_gate(n, t.gate);
    }
    if (trace_on()) std::printf("\n");
  }
  gate_char_free(n.and_root);
  return changed;
}

}  // namespace velquor::multilevel
