/*
 * One factorization pass in three ordered steps: allocate the kernel set, fill it, score and apply
 * it.
 */
#include "synth/multilevel/restructure.h"

#include "synth/multilevel/gate_char.h"

namespace velquor::multilevel {

bool factorize(Network& n) {
  KernelSet set = kernel_org_alloc(n);
  kernel_extract(set);
  return factorize_kernels(n, set, n.level_factor);
}

}  // namespace velquor::multilevel
