// Multi-level networks from two-level functions: the direct OR/NOR-of-AND form, prefactoring and
// the ordering of outputs and variables that comes before them.
#pragma once

#include "logic/lorin/network.h"

namespace velquor::lorin {

Gate* fact_network(OutRec* o);
void new_prefact();
void sort_func();
void sort_var();

// Passes of the prefactoring, exposed for tests.
void del_double_not();
void absorb_not();
void merge_fanout1();
void demorgan_gate();
void common_factor(int k);
void merge_2input();
void restore_not();
Gate* get_inverter(Gate* d);

}  // namespace velquor::lorin
