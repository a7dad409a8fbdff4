/*
 * Runs one conversion from start to finish: load the design, start the cell model, replace
 * supply-tied inputs with constant cells, then write the EDIF file. One Model carries the data
 * between the steps, so their order matters: the rewiring needs the loaded design and library
 * cells, and the writer must come after it to see the new instances.
 */
#include "netlist/netbridge/netbridge.h"

#include <cstdio>
#include <cstdlib>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/startup.h"
#include "netlist/cellfit/writer_driver.h"
#include "runtime/banner.h"
#include "runtime/output_check.h"

namespace velquor::netbridge {

using namespace netlist;

int netbridge_main(const std::vector<std::string>& args) {
  Model model;
  runtime::velherald(stdout, "NETBRIDGE", nullptr, nullptr);
  // Without directories no library is read, so the usage comes before anything else.
  if (args.size() < 3) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "usage:\n        netbridge <top_module_name> <nld_or_pcd_dir> ...\n"
                 "        <top_module_name>.edf2 file will be created.\n");
    error_exit(model);
  }
  cellfit::load_design(model, args);
  cellfit::install_signal_handlers("\n\tnetbridge ABORTED\n\n");
  cellfit::initialize_quill(model);
  cellfit::cnn(model);
  if (!___const(model)) {
    std::fflush(stdout);
    std::exit(kNoConstantCell);
  }
  // args[1] names both the top module and the output: top module "cpu" gives "cpu.edf2".
  cellfit::set_new_class(model, cellfit::kEdifFile, args[1] + ".edf2", true, true, false);
  std::fflush(model.out);
  std::fprintf(model.err, "** (there were %d errors, %d warning) **\n", model.error,
               model.warning);
  if (model.error) error_exit(model);
  return runtime::finish_standard_output("netbridge", 0);
}

}  // namespace velquor::netbridge
