#include "synth/multilevel/restructure.h"

#include "synth/multilevel/gate_char.h"

namespace velquor::multilevel {

// Weak division is not in place yet: it leaves the network as it is.

void weak_division(Network& n) { gate_char_free(n.and_root); }

bool factorize(Network& n) {
  KernelSet set = kernel_org_alloc(n);
  kernel_extract(set);
  return factorize_kernels(n, set, n.level_factor);
}

}  // namespace velquor::multilevel
