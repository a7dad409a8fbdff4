// netbridge: writes one NLD design as an EDIF 2 0 0 netlist.
#include "netlist/netbridge/netbridge.h"

int main(int argc, char** argv) {
  return velquor::netbridge::netbridge_main(std::vector<std::string>(argv, argv + argc));
}
