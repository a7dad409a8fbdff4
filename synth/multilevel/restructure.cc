#include "synth/multilevel/restructure.h"

#include "synth/multilevel/gate_char.h"

namespace velquor::multilevel {

// Weak division and the AND and OR extractions are not in place yet: they find nothing to do, so
// the network goes on unchanged and their loops end after the first pass.

void weak_division(Network& n) { gate_char_free(n.and_root); }

bool factorize(Network& n) {
  KernelSet set = kernel_org_alloc(n);
  kernel_extract(set);
  return factorize_kernels(n, set, n.level_factor);
}

void and_reduction(Network&) {}
void m_or_imply_check(Network&) {}

bool and_and(Network& n) {
  gate_char_free(n.and_root);
  return false;
}

bool or_or(Network& n) {
  gate_char_free(n.or_root);
  return false;
}

}  // namespace velquor::multilevel
