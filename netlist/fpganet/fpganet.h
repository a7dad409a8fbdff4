// fpganet: an NLD design over PCD cells to an XNF netlist for the XC3000, XC3100 and XC4000
// families, with an optional net cross-reference file.
#pragma once

#include <cstdio>

namespace velquor::fpganet {

// One whole run over argv; returns the exit status. The XNF goes to `out` unless -o names a
// file; messages go to `err`. `lca_pcd_path` is the value of LCA_PCD_PATH, or null when unset.
// Every file is written only when the run succeeds.
int run_fpganet(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                const char* lca_pcd_path);

}  // namespace velquor::fpganet
