// The ordered candidate list of factorization and of AND and OR extraction.
#pragma once

#include <functional>
#include <list>
#include <string>
#include <unordered_set>
#include <vector>

#include "synth/multilevel/kernels.h"
#include "synth/multilevel/primitives.h"

namespace velquor::multilevel {

struct Candidate {
  Kernel* kernel;
  KGroup* group;
  float score;
};

// Keeps the kernels whose first term holds at least `min_cokernel` co-kernel literals (their
// count in cokernel_num), scores them and lists them highest score first; equal scores keep
// the order in which they were pushed at the head (groups and kernels in list order).
std::list<Candidate> candidate_list(KernelSet& set, int min_cokernel,
                                    const std::function<float(const Kernel&, const KGroup&)>& score);

// Gates removed while a pass applies its candidates: a later candidate naming one is dropped.
class Removed {
 public:
  bool names_one(const Candidate& c) const;
  bool has(const Gate* g) const { return gates_.count(g) != 0; }
  // Removes g from the network (readers and all, unless keep_readers) and remembers it.
  void remove(Network& n, Gate* g, bool keep_readers = false);

 private:
  std::unordered_set<const Gate*> gates_;
};

// Applies the candidates best first while their score reaches `threshold`, skipping each that
// names a gate removed before it; `apply` removes what it replaces through `removed`, and prints
// the pass's closing newline when tracing. Returns whether one was applied.
bool apply_candidates(const std::list<Candidate>& list, double threshold, Removed& removed,
                      const std::function<void(const Candidate&)>& apply);

// Connects g to the signal of every column holding 'P' or 'N' in `literals` (with `only`, just
// the columns where `only` holds '#'), in column order.
void connect_literals(Network& n, Gate* g, const std::string& literals, const std::vector<LiteralEntry>& table,
                      const std::string* only = nullptr);

// The term of the group's whole cover that stands for gate g, or null.
const KTerm* org_term(const KGroup& group, const Gate* g);

}  // namespace velquor::multilevel
