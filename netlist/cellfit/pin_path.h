// Pin paths of the pad and trace commands: "/u1/u2/pin" from the top module, "u1/pin" from a
// given module.
#pragma once

#include <string>

#include "netlist/core/model.h"

namespace velquor::cellfit {

// The pin a path names, or null (a missing child or pin, or a path of more than 2046
// characters).
netlist::Pin* path_and_pinname_to_pin(netlist::Model& m, netlist::Module* from,
                                      const std::string& path);

}  // namespace velquor::cellfit
