#include <cstdlib>
#include <cstdio>

#include "netlist/fpganet/fpganet.h"

int main(int argc, char** argv) {
  return velquor::fpganet::run_fpganet(argc, argv, stdout, stderr, std::getenv("LCA_PCD_PATH"));
}
