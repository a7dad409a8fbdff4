#include <algorithm>
#include <cstdio>
#include <list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "synth/multilevel/candidates.h"
#include "synth/multilevel/gate_char.h"
#include "synth/multilevel/restructure.h"

namespace velquor::multilevel {

namespace {

struct SameTerm {
  KTerm* a;  // of the earlier group
  KTerm* b;  // of the later group
  Kernel* ka;
  Kernel* kb;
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

using KernelPair = std::pair<const Kernel*, const Kernel*>;

struct PairHash {
  std::size_t operator()(const KernelPair& p) const {
    return std::hash<const Kernel*>()(p.first) * 31 + std::hash<const Kernel*>()(p.second);
  }
};

// The same key for both orders of a pair.
KernelPair unordered(const Kernel* x, const Kernel* y) { return x < y ? KernelPair{x, y} : KernelPair{y, x}; }

// Two terms are equal when they hold 'P' and 'N' in the same columns: the rest of the
// characters ('-' and '#') count as the same, so the key maps them to one.
std::string signature(const KTerm& t) {
  std::string s = t.literals;
  for (char& c : s)
    if (c != 'P' && c != 'N') c = '-';
  return s;
}

// Equal terms of kernels of different groups (on different gates), head first, with their
// classes numbered. Terms are bucketed by their signature, so only equal terms are compared;
// the pairs come out in the order of the walk over all pairs of terms.
std::vector<SameTerm> same_term_extract(KernelSet& set) {
  if (trace_on()) std::printf("++ into same_term_extract ++\n");
  struct Place {
    KTerm* term;
    Kernel* kernel;
    const KGroup* group;
  };
  std::vector<Place> terms;
  std::unordered_map<std::string, std::vector<std::size_t>> buckets;
  std::vector<std::size_t> rank;  // a term's place in its bucket
  for (KGroup& g : set.groups)
    for (Kernel& k : g.kernels)
      for (KTerm& t : k.terms) {
        t.cls = 0;
        std::vector<std::size_t>& bucket = buckets[signature(t)];
        rank.push_back(bucket.size());
        bucket.push_back(terms.size());
        terms.push_back({&t, &k, &g});
      }
  std::vector<const std::vector<std::size_t>*> members(terms.size());
  for (const auto& [key, bucket] : buckets)
    for (std::size_t i : bucket) members[i] = &bucket;
  std::vector<SameTerm> found;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    const std::vector<std::size_t>& bucket = *members[i];
    for (std::size_t r = rank[i] + 1; r < bucket.size(); ++r) {
      const Place& t = terms[i];
      const Place& u = terms[bucket[r]];
      if (t.group != u.group && t.term->gate != u.term->gate)
        found.push_back({t.term, u.term, t.kernel, u.kernel, t.term->literal_num});
    }
  }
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

// Indexes over the same-term entries, which keep their places and classes once numbered: each
// list holds entry numbers in list order.
struct SameTermIndex {
  std::unordered_map<KernelPair, std::vector<std::size_t>, PairHash> by_pair;
  std::unordered_map<int, std::vector<std::size_t>> by_class;
  std::unordered_map<const Gate*, std::vector<std::size_t>> by_gate;

  explicit SameTermIndex(const std::vector<SameTerm>& same) {
    for (std::size_t e = 0; e < same.size(); ++e) {
      by_pair[unordered(same[e].ka, same[e].kb)].push_back(e);
      by_class[same[e].cls].push_back(e);
      by_gate[same[e].a->gate].push_back(e);
      if (same[e].b->gate != same[e].a->gate) by_gate[same[e].b->gate].push_back(e);
    }
  }
  template <class Map, class Key>
  static const std::vector<std::size_t>& of(const Map& map, const Key& key) {
    static const std::vector<std::size_t> none;
    auto it = map.find(key);
    return it == map.end() ? none : it->second;
  }
};

}  // namespace

void weak_division(Network& n) {
  KernelSet set = kernel_org_alloc(n);
  kernel_extract(set);
  std::vector<SameTerm> same = same_term_extract(set);
  if (trace_on()) std::printf("++ into weak_div ++\n");
  if (set.L == 0) {
    gate_char_free(n.and_root);
    return;
  }
  const SameTermIndex index(same);
  const std::vector<LiteralEntry> table = literal_table(n, set.L);
  Removed removed;
  // Each turn uses up at least the entries of its pair, so the loop ends.
  for (;;) {
    std::list<Pair> pairs;  // head first
    std::unordered_map<KernelPair, std::list<Pair>::iterator, PairHash> pair_of;
    for (const SameTerm& s : same) {
      if (s.done) continue;
      auto [at, fresh] = pair_of.try_emplace(unordered(s.ka, s.kb));
      if (fresh) at->second = pairs.insert(pairs.begin(), Pair{s.ka, s.kb});
      Pair& p = *at->second;
      p.weight += (s.a->mark == 'O' ? 2 : 1) + (s.b->mark == 'O' ? 2 : 1);
      p.literal_sum += s.literal_num;
    }
    if (pairs.empty()) break;
    pairs.sort([](const Pair& x, const Pair& y) {
      if (x.weight != y.weight) return x.weight > y.weight;
      return x.literal_sum > y.literal_sum;
    });
    auto chosen = std::find_if(pairs.begin(), pairs.end(), [](const Pair& p) { return p.literal_sum > 1; });
    if (chosen == pairs.end()) break;
    const Pair P = *chosen;
    const std::vector<std::size_t>& of_pair = SameTermIndex::of(index.by_pair, unordered(P.ka, P.kb));
    std::vector<Kernel*> div_kernel{P.kb, P.ka};
    std::vector<int> div_class;
    for (std::size_t e : of_pair) {
      const SameTerm& s = same[e];
      if (!s.done && s.ka == P.ka && s.kb == P.kb &&
          std::find(div_class.begin(), div_class.end(), s.cls) == div_class.end())
        div_class.insert(div_class.begin(), s.cls);
    }
    auto use_up_pair = [&] {
      for (std::size_t e : of_pair) same[e].done = true;
    };
    if (div_class.empty()) {
      use_up_pair();
      continue;
    }
    const int c0 = div_class.front();
    auto has_class = [&](const Kernel* k, int cls) {
      for (std::size_t e : SameTermIndex::of(index.by_class, cls))
        if (!same[e].done && (same[e].ka == k || same[e].kb == k)) return true;
      return false;
    };
    for (std::size_t e : SameTermIndex::of(index.by_class, c0)) {
      const SameTerm& s = same[e];
      if (s.done) continue;
      for (Kernel* k : {s.ka, s.kb}) {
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
        for (std::size_t e : SameTermIndex::of(index.by_gate, g)) same[e].done = true;
      }
    use_up_pair();
    if (trace_on()) std::printf("\n");
  }
  gate_char_free(n.and_root);
}

}  // namespace velquor::multilevel
