// Bus pin compaction: groups of parallel bit nets become one bus net with bus pins.
#pragma once

#include "netlist/netdraw/state.h"

namespace velquor::netdraw {

void make_bus_pin(State& st, ModCell* module);

}  // namespace velquor::netdraw
