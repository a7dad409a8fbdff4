// cellfit's start-up: library loading, reading the design, the component pin check, the signal
// handlers and the whole run (netbridge builds its own start-up from the same operations).
#pragma once

#include <csignal>
#include <string>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Class;
using netlist::Model;

// Set by the interrupt signal; long commands poll it, the shell clears it before each command.
extern volatile std::sig_atomic_t OPT_quit;

// Reads the libraries of every directory argument (argv[2] and after, in order).
void load_libraries(Model& model, const std::vector<std::string>& args);
// Reads every library cell file (*.pcd, regular files only) of one directory, its entries in
// bytewise name order.
void lib_read(Model& model, const std::string& dir);
// Reads the top module and every module it refers to; returns the top class or ends the program.
Class* read_all(Model& model, const std::vector<std::string>& args);
void pin_consistency_check(Model& model);
// Installs SIGINT (sets OPT_quit), SIGTERM and SIGQUIT (end the program).
void install_signal_handlers();

// The whole program: args[0] is the program name. Returns the exit status.
int cellfit_main(const std::vector<std::string>& args);

}  // namespace velquor::cellfit
