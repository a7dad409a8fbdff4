// Level labels: L1 the level from the inputs, L0 the latest level on a longest path.
#pragma once

namespace velquor::lorin {

void label_gate_level();

}  // namespace velquor::lorin
