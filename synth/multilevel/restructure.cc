#include "synth/multilevel/restructure.h"

#include "synth/multilevel/gate_char.h"

namespace velquor::multilevel {

// Weak division and the marking of optional members of extracted ORs are not in place yet: they
// leave the network as it is.

void weak_division(Network& n) { gate_char_free(n.and_root); }

bool factorize(Network& n) {
  KernelSet set = kernel_org_alloc(n);
  kernel_extract(set);
  return factorize_kernels(n, set, n.level_factor);
}

void m_or_imply_check(Network&) {}

}  // namespace velquor::multilevel
