/*
 * Builds groups of gates as covers over literal columns and lists the kernels of each cover. An
 * allocation function fills a KernelSet with groups that hold their terms twice: in org, from
 * which the divisions start, and in a first candidate. kernel_extract then runs Generator over
 * each group, which adds quotients recursively and drops unfit ones on the way back. The p_count
 * and n_count arrays steer both the choice of divisors and the cube-free test, so they must agree
 * with the literals before either is used.
 */
#include "synth/multilevel/kernels.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace velquor::multilevel {

namespace {

void enter(const char* name) {
  if (trace_on()) std::printf("++ into %s ++\n", name);
}

// Recounts every column from the literals; '-' and '#' add to neither array. The arrays have L + 1
// entries, of which the last stays zero and is passed over by cube_free.
void count(Kernel& k, int L) {
  k.p_count.assign(static_cast<std::size_t>(L) + 1, 0);
  k.n_count.assign(static_cast<std::size_t>(L) + 1, 0);
  int* p = k.p_count.data();
  int* n = k.n_count.data();
  for (const KTerm& t : k.terms) {
    const char* lit = t.literals.data();
    for (int c = 0; c < L; ++c) {  // without branches, so that the loop runs in vector steps
      p[c] += lit[c] == 'P';
      n[c] += lit[c] == 'N';
    }
  }
}

int literal_num(const std::string& literals) {
  int k = 0;
  for (char c : literals) k += c == 'P' || c == 'N';
  return k;
}

KTerm term_of(Gate* g, const std::string& literals, char mark) {
  KTerm t;
  t.gate = g;
  t.literals = literals;
  t.mark = mark;
  t.literal_num = literal_num(literals);
  return t;
}

// The literal section of a vector: its last L characters.
std::string literal_section(const Gate* g, int L) {
  const std::string& v = g->gate_char;
  return v.size() >= static_cast<std::size_t>(L) ? v.substr(v.size() - static_cast<std::size_t>(L)) : std::string(static_cast<std::size_t>(L), '-');
}

// Stores the group's address, so the group must already sit in its list node, and its terms must
// be complete, since the counts come from them.
void finish_group(KGroup& group, int L) {
  for (Kernel* k : {&group.org, &group.kernels.front()}) {
    k->group = &group;
    k->term_num = static_cast<int>(k->terms.size());
    k->cokernel_num = 0;
    k->partial = false;
    count(*k, L);
  }
}

// Puts the whole same_next chain into one group of exact terms. With fewer than two gates the set
// comes back with L but no group. section_at is the index of the first literal column, not a
// distance from the vector's end.
KernelSet single_group(Gate* root, int L, int section_at) {
  KernelSet set;
  set.L = L;
  int gates = 0;
  for (Gate* g = root; g; g = g->same_next) ++gates;
  if (gates < 2) return set;
  KGroup& group = set.groups.emplace_front();
  group.kernels.emplace_front();
  for (Gate* g = root; g; g = g->same_next) {
    const std::string lits = g->gate_char.size() >= static_cast<std::size_t>(section_at + L)
                                 ? g->gate_char.substr(static_cast<std::size_t>(section_at), static_cast<std::size_t>(L))
                                 : std::string(static_cast<std::size_t>(L), '-');
    group.org.terms.push_front(term_of(g, lits, 'O'));
    group.kernels.front().terms.push_front(term_of(g, lits, 'O'));
  }
  finish_group(group, L);
  return set;
}

class Generator {
 public:
  Generator(KGroup& group, int L, bool& capped) : group_(group), L_(L), capped_(capped) {}

  // Divides K by every literal from index `start` on, recursively; `self` is K's place in the
  // candidate list (end() for the group's cover).
  void gen(Kernel& K, int start, std::list<Kernel>::iterator self) {
    // An even i stands for 'P' and an odd one for 'N', so i = 5 is the inverted literal of column
    // 2. Going only upward keeps two literals from being divided out in both orders.
    for (int i = start; i < 2 * L_; ++i) {
      const std::size_t col = static_cast<std::size_t>(i / 2);
      const char lit = i % 2 == 0 ? 'P' : 'N';
      const int n = lit == 'P' ? K.p_count[col] : K.n_count[col];
      if (n <= 1) continue;
      if (group_.kernels.size() >= kMaxKernelsPerGroup) {
        capped_ = true;
        break;
      }
      group_.kernels.emplace_front();
      auto it = group_.kernels.begin();
      Kernel& N = *it;
      N.group = &group_;
      for (const KTerm& t : K.terms) {
        if (t.literals[col] != lit) continue;
        KTerm d = t;
        d.cls = 0;
        d.literals[col] = '#';
        N.terms.push_front(std::move(d));
      }
      N.term_num = static_cast<int>(N.terms.size());
      N.partial = N.term_num != group_.org.term_num;
      count(N, L_);
      // Literals that every term shares in a later column join the co-kernel; each term loses
      // one literal for the divisor and one for each of them.
      int shared = 0;
      // Columns before col are left alone on purpose. For terms abc and abd, dividing by a also
      // takes out b and leaves c and d, each term going from 3 literals to 1. Dividing by b leaves
      // ac and ad, where a is still shared, so cube_free fails and the repeat is erased.
      for (std::size_t c = col; c < static_cast<std::size_t>(L_); ++c)
        if (N.p_count[c] == N.term_num || N.n_count[c] == N.term_num) {
          // Zeroed by hand because count ran before these columns were marked; otherwise N would
          // fail cube_free and be divided by them again.
          N.p_count[c] = N.n_count[c] = 0;
          ++shared;
          for (KTerm& t : N.terms) t.literals[c] = '#';
        }
      for (KTerm& t : N.terms) t.literal_num -= 1 + shared;
      // The call may erase N from the list, so neither N nor its iterator may be used afterwards.
      gen(N, i + 1, it);
    }
    if (self == group_.kernels.end()) return;
    // The loop above reads K throughout, so K can be erased only here. Erasing a list node leaves
    // the callers' iterators valid.
    if (!cube_free(K) || !has_exact_term(K)) group_.kernels.erase(self);
  }

 private:
  KGroup& group_;
  int L_;
  bool& capped_;
};

}  // namespace

// Needs term_num and the counts up to date. A count equal to term_num means a literal common to
// all terms.
bool cube_free(const Kernel& k) {
  for (std::size_t c = 0; c + 1 < k.p_count.size(); ++c)
    if (k.p_count[c] == k.term_num || k.n_count[c] == k.term_num) return false;
  return true;
}

bool has_exact_term(const Kernel& k) {
  for (const KTerm& t : k.terms)
    if (t.mark == 'O') return true;
  return false;
}

// Each gate not yet absorbed starts a group and draws in the gates whose output sections agree
// with its own. An exact match is absorbed and starts no group itself; an optional one can appear
// in several groups and still start one. Gates with an 'A' in that section are left out.
KernelSet kernel_org_alloc(const Network& n) {
  enter("kernel_org_alloc");
  KernelSet set;
  set.L = n.nums_length + n.m_or_length;
  std::vector<Gate*> ands;
  for (Gate* g = n.and_root; g; g = g->same_next) ands.push_back(g);
  if (ands.size() < 2) return set;
  const std::size_t L = static_cast<std::size_t>(set.L);
  auto out_section = [&](const Gate* g) {
    const std::string& v = g->gate_char;
    return v.size() >= L ? v.substr(0, v.size() - L) : std::string();
  };
  std::vector<bool> is_a(ands.size()), absorbed(ands.size(), false);
  // Each output section kept sparse: the positions that hold anything but '.', in order.
  using Sparse = std::vector<std::pair<std::size_t, char>>;
  std::vector<Sparse> outs(ands.size());
  std::vector<std::size_t> out_len(ands.size());
  std::size_t width = 0;
  for (std::size_t k = 0; k < ands.size(); ++k) {
    const std::string out = out_section(ands[k]);
    out_len[k] = out.size();
    width = std::max(width, out.size());
    is_a[k] = out.find('A') != std::string::npos;
    for (std::size_t p = 0; p < out.size(); ++p)
      if (out[p] != '.') outs[k].push_back({p, out[p]});
  }
  // Per position, the gates (not 'A') that hold anything but '.' there, in list order. A gate
  // that holds 'O' at position p accepts only gates found under p, so the gates it is compared
  // with come from the shortest of its positions' lists.
  std::vector<std::vector<std::size_t>> at(width);
  std::vector<std::size_t> all;
  for (std::size_t k = 0; k < ands.size(); ++k) {
    if (is_a[k]) continue;
    all.push_back(k);
    for (const auto& [p, ch] : outs[k]) at[p].push_back(k);
  }
  // Compares g's output section with h's, position by position (sections of unequal length
  // over the shorter): rejected, exact or optional.
  enum Verdict { kRejected, kExact, kOptional };
  auto compare = [&](std::size_t gi, std::size_t hi) {
    const Sparse& cg = outs[gi];
    const Sparse& dh = outs[hi];
    const std::size_t common = std::min(out_len[gi], out_len[hi]);
    bool optional = false;
    std::size_t x = 0, y = 0;
    // Merges the two sorted lists, taking a position missing from one side as '.'. Positions where
    // both hold '.' are not visited, as they cannot change the verdict.
    while (x < cg.size() || y < dh.size()) {
      std::size_t p;
      char c = '.', d = '.';
      if (y == dh.size() || (x < cg.size() && cg[x].first < dh[y].first)) {
        p = cg[x].first;
        c = cg[x++].second;
      } else if (x == cg.size() || dh[y].first < cg[x].first) {
        p = dh[y].first;
        d = dh[y++].second;
      } else {
        p = cg[x].first;
        c = cg[x++].second;
        d = dh[y++].second;
      }
      if (p >= common) break;
      // With g "OO." and h "Oo.", the second position makes h optional; with h "O.." it is
      // rejected there. g "O.o" and h "Oo." match exactly, since neither 'o' faces an 'O'.
      if ((c == '.' || c == 'o') && d == 'O') return kRejected;
      if (c == 'O' && d == '.') return kRejected;
      if (c == 'O' && d == 'o') optional = true;
    }
    return optional ? kOptional : kExact;
  };
  for (std::size_t gi = 0; gi < ands.size(); ++gi) {
    if (is_a[gi] || absorbed[gi]) continue;
    Gate* g = ands[gi];
    KGroup& group = set.groups.emplace_front();
    for (const Fin* f = g->fout->ref_root; f; f = f->ref_next) group.fout_list.insert(group.fout_list.begin(), f->parent);
    group.fout_num = static_cast<int>(group.fout_list.size());
    group.kernels.emplace_front();
    const std::vector<std::size_t>* candidates = &all;
    for (const auto& [p, ch] : outs[gi])
      if (ch == 'O' && at[p].size() < candidates->size()) candidates = &at[p];
    // g is among its own candidates and matches itself exactly, so the group holds at least one
    // 'O' term.
    for (std::size_t hi : *candidates) {
      const Verdict v = compare(gi, hi);
      if (v == kRejected) continue;
      if (v == kExact) absorbed[hi] = true;
      const std::string lits = literal_section(ands[hi], set.L);
      const char mark = v == kOptional ? 'o' : 'O';
      group.org.terms.push_front(term_of(ands[hi], lits, mark));
      group.kernels.front().terms.push_front(term_of(ands[hi], lits, mark));
    }
    finish_group(group, set.L);
  }
  return set;
}

KernelSet kernel_org_alloc_a(const Network& n) {
  enter("kernel_org_alloc_a");
  return single_group(n.and_root, n.nums_length + n.m_or_length, n.output_length);
}

KernelSet kernel_org_alloc_o(const Network& n) {
  enter("kernel_org_alloc_o");
  return single_group(n.or_root, n.nums_length + n.m_or_length, n.output_length);
}

void kernel_extract(KernelSet& set) {
  enter("kernel_extract");
  bool warned = false;
  for (KGroup& group : set.groups) {
    bool capped = false;
    Generator(group, set.L, capped).gen(group.org, 0, group.kernels.end());
    if (capped && !warned) {
      std::printf("** warning: kernel generation stopped at %zu kernels of a group **\n", kMaxKernelsPerGroup);
      warned = true;
    }
    set.capped |= capped;
    // gen has tested the kernels it generated, but not the copy of the cover, which stood in the
    // list beforehand.
    for (auto it = group.kernels.begin(); it != group.kernels.end();) {
      if (!cube_free(*it) || !has_exact_term(*it)) it = group.kernels.erase(it);
      else ++it;
    }
    group.kernel_num = static_cast<int>(group.kernels.size());
  }
}

}  // namespace velquor::multilevel
