// The command line of netdraw.
#pragma once

#include "netlist/netdraw/state.h"

namespace velquor::netdraw {

// Reads the command line into st.user and st.draw and opens the dump listing. Returns 0, or -1
// when the run is not to start; *status is then the exit status: 0 for a call without
// arguments (the usage text on request), 1 after an error.
int chk_cmd(State& st, int argc, char** argv, int* status);

// The paper sizes by name ("A0" .. "B5"); false for any other name.
bool paper_by_name(const std::string& name, int* type, double* height, double* width);

}  // namespace velquor::netdraw
