/*
 * Shares logic between gates: and_reduction merges AND gates with equal literals, and_and pulls a
 * product common to several AND gates into a new gate, and or_or does the same for a sum common to
 * several ORs. The two extractions take kernels from the character vectors, score them as
 * candidates and rebuild the gates of the accepted ones. The caller must have set the matching
 * vectors just before; each function frees them at its end, so they cannot be used for a second
 * pass.
 */
#include <cstdio>
#include <list>
#include <string>
#include <unordered_map>

#include "synth/multilevel/candidates.h"
#include "synth/multilevel/gate_char.h"
#include "synth/multilevel/restructure.h"

namespace velquor::multilevel {

namespace {

// Score of an extraction candidate: n x (c - 1) - c + z.
float extraction_score(const Kernel& k) {
  // z counts the terms with nothing left besides the shared part. Three terms with cokernel_num 2
  // and z = 0 score 3 x 1 - 2 = 1; two such terms score 0.
  int z = 0;
  for (const KTerm& t : k.terms) z += t.literal_num == 0;
  return static_cast<float>(k.term_num * (k.cokernel_num - 1) - k.cokernel_num + z);
}

std::list<Candidate> extraction_candidates(KernelSet& set) {
  return candidate_list(set, 2, [](const Kernel& k, const KGroup&) { return extraction_score(k); });
}

// The AND gates as literal columns of the OR extraction.
std::vector<LiteralEntry> and_table(const Network& n, int L) {
  // Entry i must be the AND gate of column i in gate_char_set_o, so both walk and_root in the same
  // order. The second pin stays null because an AND output has no inverse here.
  std::vector<LiteralEntry> t;
  for (Gate* g = n.and_root; g && static_cast<int>(t.size()) < L; g = g->same_next)
    if (g->kind == kAnd) t.push_back({g->fout, nullptr});
  return t;
}

}  // namespace

void and_reduction(Network& n) {
  if (trace_on()) std::printf("++ into and_reduction ++\n");
  // With two OR outputs and one extracted OR, the key starts at column 3: "O..-PN" and ".O.-PN"
  // both give "-PN" and are merged, although they feed different outputs.
  const std::size_t at = static_cast<std::size_t>(n.output_length + n.m_or_length);
  // Gates by their literal section: the first of each kind survives, in list order.
  std::unordered_map<std::string, Gate*> first;
  for (Gate* h = n.and_root; h;) {
    // Saved first because h may be removed below.
    Gate* next = h->same_next;
    const std::string key = h->gate_char.size() >= at ? h->gate_char.substr(at) : std::string();
    auto [it, fresh] = first.emplace(key, h);
    if (!fresh && !h->gate_char.empty()) {
      Gate* g = it->second;
      while (Fin* r = h->fout->ref_root) move_reader(r, g->fout);
      remove_gate(n, h);
    }
    h = next;
  }
  gate_char_free(n.and_root);
}

bool and_and(Network& n) {
  if (trace_on()) std::printf("++ into and_and ++\n");
  KernelSet set = kernel_org_alloc_a(n);
  kernel_extract(set);
  bool changed = false;
  if (set.L > 0) {
    const std::vector<LiteralEntry> table = literal_table(n, set.L);
    Removed removed;
    changed = apply_candidates(extraction_candidates(set), n.level_factor + 1.0, removed, [&](const Candidate& e) {
      const Kernel& k = *e.kernel;
      // For abc and abd, X becomes ab, Y passes X on as a one-input OR, since AND gates read
      // inputs, inverters and extracted ORs, and the two Z gates become Y c and Y d.
      Gate* X = allocate_gate(n, kAnd, "new gate");
      const KTerm& first = k.terms.front();
      if (const KTerm* whole = org_term(*e.group, first.gate)) connect_literals(n, X, whole->literals, table, &first.literals);
      Gate* Y = allocate_gate(n, kExtractedOr, "new gate");
      connect(n, Y, X->fout);
      for (const KTerm& t : k.terms) {
        Gate* Z = allocate_gate(n, kAnd, "gate");
        connect(n, Z, Y->fout);
        std::vector<Gate*> readers;
        for (const Fin* f = t.gate->fout->ref_root; f; f = f->ref_next) readers.push_back(f->parent);
        for (Gate* r : readers) connect(n, r, Z->fout);
        connect_literals(n, Z, t.literals, table);
      }
      // The old gates go last, after their readers have been collected and joined to the new
      // gates.
      for (const KTerm& t : k.terms) removed.remove(n, t.gate);
    });
  }
  gate_char_free(n.and_root);
  return changed;
}

bool or_or(Network& n) {
  if (trace_on()) std::printf("++ into or_or ++\n");
  KernelSet set = kernel_org_alloc_o(n);
  kernel_extract(set);
  bool changed = false;
  if (set.L > 0) {
    // Built before the candidates are applied, because each Y added below is a new AND gate and
    // the table must keep the column order of the vectors.
    const std::vector<LiteralEntry> table = and_table(n, set.L);
    Removed removed;
    changed = apply_candidates(extraction_candidates(set), n.level_factor + 1.0, removed, [&](const Candidate& e) {
      const Kernel& k = *e.kernel;
      // The dual of and_and: for p + q + r and p + q + s, X becomes p + q, Y is a one-input AND
      // over X, and the new gates become Y + r and Y + s.
      Gate* X = allocate_gate(n, kExtractedOr, "new gate");
      const KTerm& first = k.terms.front();
      if (const KTerm* whole = org_term(*e.group, first.gate)) {
        std::string positive = whole->literals;
        for (char& ch : positive)
          if (ch != 'P') ch = '-';
        connect_literals(n, X, positive, table, &first.literals);
      }
      Gate* Y = allocate_gate(n, kAnd, "new gate");
      connect(n, Y, X->fout);
      for (const KTerm& t : k.terms) {
        Gate* T = t.gate;
        // Numbered above the OR ids whatever its kind.
        ++n.or_id_max;
        // Z keeps T's kind, so an output OR stays an output OR and an extracted OR stays an
        // extracted one; both kinds live in or_root.
        Gate* Z = make_gate(n, T->kind, static_cast<std::int32_t>(n.or_id_max));
        push_same(n.or_root, Z);
        if (trace_on()) std::printf("gate %d-%d allocated\n", Z->kind, Z->id);
        connect(n, Z, Y->fout);
        while (Fin* r = T->fout->ref_root) move_reader(r, Z->fout);
        // Anything but 'P' is blanked, as and_table offers no inverted pin to connect.
        std::string positive = t.literals;
        for (char& ch : positive)
          if (ch != 'P') ch = '-';
        connect_literals(n, Z, positive, table);
      }
      for (const KTerm& t : k.terms) removed.remove(n, t.gate, true);
    });
  }
  gate_char_free(n.or_root);
  return changed;
}

}  // namespace velquor::multilevel
