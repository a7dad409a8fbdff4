#include "synth/multilevel/restructure.h"

#include "synth/multilevel/gate_char.h"

namespace velquor::multilevel {

// Until the kernel-based passes are in place every pass finds nothing to do: the network goes
// on unchanged and each loop of the driver ends after its first pass.

void weak_division(Network& n) { gate_char_free(n.and_root); }

bool factorize(Network& n) {
  gate_char_free(n.and_root);
  return false;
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
