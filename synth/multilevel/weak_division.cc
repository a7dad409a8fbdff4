#include <algorithm>
#include <cstdio>
#include <list>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "synth/multilevel/candidates.h"
#include "synth/multilevel/gate_char.h"
#include "synth/multilevel/restructure.h"

namespace velquor::multilevel {

namespace {

struct Place {
  Kernel* kernel;
  const KGroup* group;
};

struct SameTerm {
  KTerm* a;  // of the earlier group
  KTerm* b;  // of the later group
  int literal_num;
  bool done = false;
  int cls = 0;
};

struct Pair {
  Kernel* ka;
  Kernel* kb;
  int weight = 0;
  int literal_sum = 0;
};

bool equal_terms(const KTerm& t, const KTerm& u) {
  if (t.gate == u.gate || t.literals.size() != u.literals.size()) return false;
  for (std::size_t c = 0; c < t.literals.size(); ++c) {
    const bool tp = t.literals[c] == 'P', up = u.literals[c] == 'P';
    const bool tn = t.literals[c] == 'N', un = u.literals[c] == 'N';
    if (tp != up || tn != un) return false;
  }
  return true;
}

// Equal terms of kernels of different groups, head first, with their classes numbered.
std::vector<SameTerm> same_term_extract(KernelSet& set, std::unordered_map<const KTerm*, Place>& place) {
  if (trace_on()) std::printf("++ into same_term_extract ++\n");
  std::vector<KTerm*> terms;
  for (KGroup& g : set.groups)
    for (Kernel& k : g.kernels)
      for (KTerm& t : k.terms) {
        t.cls = 0;
        terms.push_back(&t);
        place[&t] = {&k, &g};
      }
  std::vector<SameTerm> found;
  for (std::size_t i = 0; i < terms.size(); ++i)
    for (std::size_t j = i + 1; j < terms.size(); ++j)
      if (place[terms[i]].group != place[terms[j]].group && equal_terms(*terms[i], *terms[j]))
        found.push_back({terms[i], terms[j], terms[i]->literal_num});
  std::reverse(found.begin(), found.end());  // pushed at the head
  int counter = 1;
  for (std::size_t e = 0; e < found.size(); ++e) {
    SameTerm& s = found[e];
    const int ta = s.a->cls, tb = s.b->cls;
    if (ta != 0 && tb != 0 && ta == tb) {
      s.cls = ta;
    } else if (ta != 0 && tb != 0) {
      s.cls = ta;
      for (std::size_t f = 0; f <= e; ++f)
        if (found[f].cls == s.b->cls) {
          found[f].cls = ta;
          found[f].a->cls = ta;
          found[f].b->cls = ta;
        }
    } else {
      const int c = ta != 0 ? ta : tb != 0 ? tb : counter++;
      s.cls = s.a->cls = s.b->cls = c;
    }
  }
  return found;
}

const KTerm* term_of_class(const Kernel& k, int cls) {
  for (const KTerm& t : k.terms)
    if (t.cls == cls) return &t;
  return nullptr;
}

}  // namespace

void weak_division(Network& n) {
  KernelSet set = kernel_org_alloc(n);
  kernel_extract(set);
  std::unordered_map<const KTerm*, Place> place;
  std::vector<SameTerm> same = same_term_extract(set, place);
  if (trace_on()) std::printf("++ into weak_div ++\n");
  if (set.L == 0) {
    gate_char_free(n.and_root);
    return;
  }
  const std::vector<LiteralEntry> table = literal_table(n, set.L);
  Removed removed;
  // Each turn uses up at least the entries of its pair, so the loop ends.
  for (;;) {
    std::list<Pair> pairs;  // head first
    for (const SameTerm& s : same) {
      if (s.done) continue;
      Kernel* ka = place[s.a].kernel;
      Kernel* kb = place[s.b].kernel;
      auto it = std::find_if(pairs.begin(), pairs.end(), [&](const Pair& p) {
        return (p.ka == ka && p.kb == kb) || (p.ka == kb && p.kb == ka);
      });
      if (it == pairs.end()) it = pairs.insert(pairs.begin(), Pair{ka, kb});
      it->weight += (s.a->mark == 'O' ? 2 : 1) + (s.b->mark == 'O' ? 2 : 1);
      it->literal_sum += s.literal_num;
    }
    if (pairs.empty()) break;
    pairs.sort([](const Pair& x, const Pair& y) {
      if (x.weight != y.weight) return x.weight > y.weight;
      return x.literal_sum > y.literal_sum;
    });
    auto chosen = std::find_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.literal_sum > 1; });
    if (chosen == pairs.end()) break;
    const Pair P = *chosen;
    std::vector<Kernel*> div_kernel{P.kb, P.ka};
    std::vector<int> div_class;
    for (const SameTerm& s : same)
      if (!s.done && place[s.a].kernel == P.ka && place[s.b].kernel == P.kb &&
          std::find(div_class.begin(), div_class.end(), s.cls) == div_class.end())
        div_class.insert(div_class.begin(), s.cls);
    auto use_up_pair = [&] {
      for (SameTerm& s : same) {
        const Kernel* ka = place[s.a].kernel;
        const Kernel* kb = place[s.b].kernel;
        if ((ka == P.ka && kb == P.kb) || (ka == P.kb && kb == P.ka)) s.done = true;
      }
    };
    if (div_class.empty()) {
      use_up_pair();
      continue;
    }
    const int c0 = div_class.front();
    auto has_class = [&](const Kernel* k, int cls) {
      for (const SameTerm& s : same)
        if (!s.done && s.cls == cls && (place[s.a].kernel == k || place[s.b].kernel == k)) return true;
      return false;
    };
    for (const SameTerm& s : same) {
      if (s.done || s.cls != c0) continue;
      for (Kernel* k : {place[s.a].kernel, place[s.b].kernel}) {
        if (std::find(div_kernel.begin(), div_kernel.end(), k) != div_kernel.end()) continue;
        bool all = true;
        for (int c : div_class)
          if (c != c0 && !has_class(k, c)) all = false;
        if (all) div_kernel.insert(div_kernel.begin(), k);
      }
    }
    // A kernel stays when it holds an exact term of a divisor's class and, for the division to
    // rewrite it whole, a live term of every class.
    div_kernel.erase(std::remove_if(div_kernel.begin(), div_kernel.end(),
                                    [&](const Kernel* k) {
                                      bool exact = false;
                                      for (const KTerm& t : k->terms)
                                        exact |= t.mark == 'O' &&
                                                 std::find(div_class.begin(), div_class.end(), t.cls) != div_class.end();
                                      if (!exact) return true;
                                      for (int c : div_class) {
                                        const KTerm* t = term_of_class(*k, c);
                                        if (t == nullptr || removed.has(t->gate)) return true;
                                      }
                                      return false;
                                    }),
                     div_kernel.end());
    if (div_kernel.empty()) {
      use_up_pair();
      continue;
    }
    Gate* N = allocate_gate(n, kExtractedOr, "new gate");
    for (int c : div_class) {
      Gate* A = allocate_gate(n, kAnd, "new gate");
      connect(n, N, A->fout);
      connect_literals(n, A, term_of_class(*div_kernel.front(), c)->literals, table);
    }
    for (Kernel* k : div_kernel) {
      Gate* M = allocate_gate(n, kAnd, "gate");
      for (Gate* r : k->group->fout_list) connect(n, r, M->fout);
      connect(n, M, N->fout);
      const KTerm& first = k->terms.front();
      if (const KTerm* whole = org_term(*k->group, first.gate)) connect_literals(n, M, whole->literals, table, &first.literals);
    }
    if (trace_on()) std::printf("\n");
    for (Kernel* k : div_kernel)
      for (int c : div_class) {
        Gate* g = term_of_class(*k, c)->gate;
        removed.remove(n, g);
        for (SameTerm& s : same)
          if (s.a->gate == g || s.b->gate == g) s.done = true;
      }
    use_up_pair();
    if (trace_on()) std::printf("\n");
  }
  gate_char_free(n.and_root);
}

}  // namespace velquor::multilevel
