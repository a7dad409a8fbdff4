// The restructuring passes of the driver's middle part: weak division, factorization, AND and
// OR extraction. Each works on the vectors that the driver built for it, returns whether it
// changed the network, and releases its vectors.
#pragma once

#include "synth/multilevel/network.h"

namespace velquor::multilevel {

// Shared divisors of two or more outputs (on main vectors).
void weak_division(Network& n);
// One factorization pass (on main vectors): kernels extracted as OR gates.
bool factorize(Network& n);
// After a factorization pass that changed the network: AND gates that read the same literals
// merged, and the extracted ORs whose terms imply others marked (main vectors).
void and_reduction(Network& n);
void m_or_imply_check(Network& n);
// One AND extraction pass (on AND-extraction vectors).
bool and_and(Network& n);
// One OR extraction pass (on OR-extraction vectors).
bool or_or(Network& n);

}  // namespace velquor::multilevel
