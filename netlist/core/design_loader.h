// Loading a whole design into the model: the cell libraries, the top module and every module it
// refers to, and the check of component pins against their classes. cellfit's start-up and
// netbridge build on these; none of them ends the program: each reports on the model's error
// stream and counts its errors, and the caller decides.
#pragma once

#include <string>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::netlist {

// Reads every library cell file (*.pcd, regular files only) of one directory, its entries in
// bytewise name order.
void lib_read(Model& model, const std::string& dir);
// Reads the libraries of each directory in order.
void load_libraries(Model& model, const std::vector<std::string>& dirs);
// Reads the top module `top_name` and every module it refers to from `dirs` (".pcd" before
// ".nld" in each directory), then checks the component pins. Returns the top class, or null
// once an error was counted (the reading stops at the first step that counted one).
Class* read_design(Model& model, const std::string& top_name,
                   const std::vector<std::string>& dirs);
// Links every component pin to its class's pin; a pin the class lacks is an error.
void pin_consistency_check(Model& model);

}  // namespace velquor::netlist
