// netimport: turns an EDIF netlist into NLD module files and external library lists.
#pragma once

namespace velquor::netimport {

// The whole program: returns its exit status.
int netimport_main(int argc, char** argv);

}  // namespace velquor::netimport
