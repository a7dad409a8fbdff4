// cellfit's start-up over the netlist layer's design loading: the command-line form of it, the
// signal handlers and the whole run.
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

// Reads the top module and every module it refers to (the layer's read_design); returns the top
// class or ends the program.
Class* read_all(Model& model, const std::vector<std::string>& args);
// Installs SIGINT (sets OPT_quit), SIGTERM and SIGQUIT (end the program with the fatal exit's
// text, after `aborted` on standard output: by default cellfit's line).
void install_signal_handlers(const char* aborted = nullptr);
// The start-up up to the instance tree: the libraries (their errors end the program), the cell
// groups, and the design read and installed as the top module.
void load_design(Model& model, const std::vector<std::string>& args);

// The whole program: args[0] is the program name. Returns the exit status.
int cellfit_main(const std::vector<std::string>& args);

}  // namespace velquor::cellfit
