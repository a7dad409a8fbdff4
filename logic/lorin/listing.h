// The listings of the network on standard output: gates, gate functions, permissible functions,
// output functions, given functions and pin names, as literals, cubes or raw masks.
#pragma once

#include <string>

#include "logic/lorin/network.h"

namespace velquor::lorin {

enum class Form { kLiteral, kCube, kData };

// A negative number selects every gate.
void print_gates(int number);
void print_func(int number, Form form);
void print_spf(int number, Form form);
void print_outf(int number, Form form);
// An empty name selects every output.
void print_givenf(const std::string& name, Form form);
// Mode 0 prints only when verbose is set; 1 adds the output gates; 2 the orders.
void print_names(int mode);

// The literal and cube renderings of a cover in external column order.
std::string literal_form(const Cover& c);
std::string cube_lines(const Cover& c);

// The don't-care cover of a function, minimized.
Cover dont_care_cover(const Func& f);

}  // namespace velquor::lorin
