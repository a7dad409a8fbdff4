// The polarfix command, which moves inverters through gates whose surroundings are dominated by
// inverters (each such gate becomes its dual cell), and the selection of AND-OR-INVERT and
// OR-AND-INVERT cells by the sizes of their groups.
#pragma once

#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Class;
using netlist::Model;
using netlist::Module;
using netlist::Pin;

void cmd_polarfix(Model& m);
// The first group head of AOI (OAI) shape whose group sizes are the non-zero arguments, or null.
Class* get_aoi(int s1, int s2, int s3, int s4, int s5);
Class* get_oai(int s1, int s2, int s3, int s4, int s5);
// The input pins of an instance of such a class in the order of the requested sizes (the group
// matched with s1 first), each group's pins in the reverse of their file order. Empty when a
// size matches no group.
std::vector<Pin*> aoi_oai_pin(const Module* mod, int s1, int s2, int s3, int s4, int s5);
// The aoi command.
void cmd_aoi(Model& m);

}  // namespace velquor::cellfit
