// Reports over the delay engine's results: the histograms of path and net times, of net loads
// and of constraint failures, and the listings of the nets of largest time or load.
#pragma once

#include <string>
#include <vector>

#include "netlist/cellfit/delay.h"

namespace velquor::cellfit {

enum class HistFamily { kPath, kNet, kFailure };

// Prints a histogram of n bins over values sorted in decreasing order (nothing when n is not
// within 1 to 100); `empty` is printed instead when there is no value.
void print_histogram(Model& m, const std::vector<double>& values, int n, const char* title,
                     HistFamily family, const char* empty);

// mode 1 and 2: latest and earliest path histograms; mode 99: the maxn path listing; any other
// mode above 2: that listing without output but its "no path found" lines, leaving the path list
// on the path to the n-th net.
void delay_path_hist(Model& m, int edge, int mode, int n);
// mode 1 and 2: latest and earliest net histograms; 3: the net-load histogram; 99: the maxn load
// listing.
void net_delay_hist(Model& m, int edge, int mode, int n);

// Path listings of cp and trace_b: "[RISE]", "[FALL]" or "[UNDF]" for an edge; the NLD pins of
// a net (where it crosses the hierarchy), before or after a pin; the listing of delay_list_root
// with the latest (mode 1) or earliest times, false when it is empty.
const char* edge_label(char e);
void boundary_pins(Model& m, const Net* n, bool before);
bool path_listing(Model& m, int mode);

// hist lctf: the failure histograms of the current module's constraints.
void constraint_hist_all(Model& m, Module* current, int n);

}  // namespace velquor::cellfit
