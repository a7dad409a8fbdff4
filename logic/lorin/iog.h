// The .iog gate list (lorin's own dump of the gate network), the diagnostic gate line and the
// level listing. All of them print on GL.out.
#pragma once

#include <cstdio>
#include <string>

#include "logic/lorin/network.h"

namespace velquor::lorin {

// detail: "1" the gate line, "11" with the level words, "1111" with the function tables.
void print_gate(Gate* g, const char* detail);
void Xoutput(const char* detail);
void Xinput(std::FILE* in, const std::string& file, bool listing);
void Loutput(int width);

// Input gates numbered through the variable order while a form is written (k-th input gets
// order[k] + 1), and back to their list positions afterwards.
void number_inputs_external();
void number_inputs_internal();

}  // namespace velquor::lorin
