// cellfit: the technology mapper's interactive shell over the netlist model.
#include "netlist/cellfit/startup.h"

int main(int argc, char** argv) {
  return velquor::cellfit::cellfit_main(std::vector<std::string>(argv, argv + argc));
}
