// The restructuring passes of the driver's middle part: weak division, factorization, AND and
// OR extraction. Each works on the vectors that the driver built for it, returns whether it
// changed the network, and releases its vectors. A pass whose score does not reach its
// threshold changes nothing, so the driver's loops end.
#pragma once

#include "synth/multilevel/kernels.h"
#include "synth/multilevel/network.h"

namespace velquor::multilevel {

// Shared divisors of two or more outputs (on main vectors).
void weak_division(Network& n);
// One factorization pass (on main vectors): kernels extracted as OR gates.
bool factorize(Network& n);
// The scoring and application of a factorization pass over kernels already found: each kernel
// scoring at least level_factor + 0.3, best first, becomes an extracted OR under a co-kernel AND
// gate; a candidate naming a gate that an earlier one removed is dropped. Releases the vectors.
bool factorize_kernels(Network& n, KernelSet& set, double level_factor);
// After a factorization pass that changed the network: AND gates that read the same literals
// merged, and the extracted ORs whose terms imply others marked (main vectors).
void and_reduction(Network& n);
void m_or_imply_check(Network& n);
// One AND extraction pass (on AND-extraction vectors).
bool and_and(Network& n);
// One OR extraction pass (on OR-extraction vectors).
bool or_or(Network& n);

}  // namespace velquor::multilevel
