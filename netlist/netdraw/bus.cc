#include "netlist/netdraw/bus.h"

namespace velquor::netdraw {

void make_bus_pin(State&, ModCell*) {}

}  // namespace velquor::netdraw
