#include <cstdlib>
#include <cstdio>

#include "netlist/fpganet/fpganet.h"
#include "runtime/output_check.h"

int main(int argc, char** argv) {
  const int status =
      velquor::fpganet::run_fpganet(argc, argv, stdout, stderr, std::getenv("LCA_PCD_PATH"));
  // An XNF netlist lost on standard output is no success.
  return velquor::runtime::finish_standard_output("fpganet", status);
}
