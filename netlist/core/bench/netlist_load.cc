// Loads a design through the netlist layer alone, as cellfit's start-up does before its shell:
//   netlist_load <top> <dir>...
// Every directory is a library directory and a design directory. Exit status 0 when the design
// was read and installed, 1 otherwise.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "netlist/core/design_loader.h"
#include "netlist/core/instance_tree.h"

int main(int argc, char** argv) {
  using namespace velquor::netlist;
  if (argc < 3) {
    std::fprintf(stderr, "usage: netlist_load <top> <dir>...\n");
    return 1;
  }
  std::vector<std::string> dirs(argv + 2, argv + argc);
  Model model;
  model.out = std::fopen("/dev/null", "w");
  load_libraries(model, dirs);
  Class* top = model.error ? nullptr : read_design(model, argv[1], dirs);
  if (!top) return 1;
  Module* root = install(model, top);
  // The figure is the loading: the model is left to the end of the process, not taken apart.
  std::fflush(nullptr);
  std::_Exit(root ? 0 : 1);
}
