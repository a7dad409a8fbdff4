// Polarity assignment and inverter removal of a network cut into cells: every cell root becomes
// a NAND or NOR gate, inversions move into XOR/XNR types where they can, gates of five or more
// inputs become NAND/NOR trees, and local polarity flips remove inverters the delay allows.
#pragma once

namespace velquor::lorin {

void inv_alloca();
void proc_ex_gate();
void proc_large_gate();
void quick_del_inv();
// Gates and input gates used inverted somewhere (each costs one shared inverter).
int inverter_count();

}  // namespace velquor::lorin
