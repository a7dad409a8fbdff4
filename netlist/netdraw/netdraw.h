// The program: start-up, loading and binding, the drawing loop and the exit status.
#pragma once

#include <cstdio>
#include <string>

#include "netlist/netdraw/state.h"

namespace velquor::netdraw {

// The path of the file that holds module `name` (".pcd" files first, in every directory, then
// ".nld" files), or "".
std::string get_filename(State& st, const std::string& name);
// Loads a module and, with load_classes, the classes its instances name; 0 or -1.
int make_tbl(State& st, const std::string& name, bool load_classes);
// Draws every drawable module (only the top module without -a Y) onto the stream.
int draw_modules(State& st, class PsWriter& w);

// The whole run; the exit status.
int netdraw_main(int argc, char** argv);

}  // namespace velquor::netdraw
