// The EDIF 2 0 0 writer: a header, one cell per derived class (library cells with an interface
// only, modules with interface and contents) and a trailer naming the top cell as the design.
// Names are written as they stand in the model (cnn legalizes them first where needed).
#pragma once

#include <cstdio>

#include "netlist/core/model.h"
#include "netlist/core/nld_writer.h"

namespace velquor::cellfit {

void edif_writeh(std::FILE* f);
// One cell for `m` under its write name. kIllegalNet when a cell pin inside m is wired outside
// it other than through a pin of m (a broken model); the caller stops the program then.
netlist::WriteResult edif_writem(netlist::Model& model, const netlist::Module* m, std::FILE* f);
void edif_writet(std::FILE* f, const netlist::Module* top);

}  // namespace velquor::cellfit
