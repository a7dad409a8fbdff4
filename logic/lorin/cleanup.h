// Bringing a freshly built network into the form the optimizations expect, and constant gates.
#pragma once

namespace velquor::lorin {

void cleanup();
void mg_same_gate();
void mg_comp_gate();
void constant_gate();
// Minimizes every given function and makes constant ones explicit.
void min_givenf();

}  // namespace velquor::lorin
