// The XNF netlist of a loaded design, and its net cross-reference file.
#pragma once

#include <string>

#include "netlist/fpganet/messages.h"
#include "netlist/fpganet/options.h"
#include "netlist/fpganet/records.h"

namespace velquor::fpganet {

// The internal oscillator driving the net m_clock.
void write_inclock(std::string& out, int inclock);
// The fixed start-up, readback and boundary-scan block; `reset_net` chooses the buffer of the
// start-up input.
void write_jt(std::string& out, bool reset_net);

// Returns the XNF text of the design. On the way it sets the VDD and VSS pins of the top module
// to unused, may turn an unused m_clock pin into an input or append one, and, when `record_dirs`
// is set, records the direction of every component pin in `net_of`. Ends the run on an
// i/o-connected top pin or an isolated m_clock pin.
std::string write_xnf(const Settings& s, Design& d, const std::string& date, bool record_dirs,
                      Messages& msg);

// The cross-reference text: for each net, the top input pins and the component outputs on it.
// Reads the directions that write_xnf recorded.
std::string write_xref(const Design& d);

}  // namespace velquor::fpganet
