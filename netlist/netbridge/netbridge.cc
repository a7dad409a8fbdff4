#include "netlist/netbridge/netbridge.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "netlist/cellfit/cell_groups.h"
#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/startup.h"
#include "netlist/cellfit/writer_driver.h"
#include "netlist/core/design_loader.h"
#include "netlist/core/instance_tree.h"
#include "runtime/banner.h"
#include "runtime/output_check.h"

namespace velquor::netbridge {

using namespace netlist;

namespace {

extern "C" void netbridge_abort(int) {
  static const char kAborted[] = "\n\tnetbridge ABORTED\n\n";
  static const char kFatal[] = "\n    Fatal error. cellfit ABORTED\n\n";
  ssize_t ignored = ::write(1, kAborted, sizeof kAborted - 1);
  ignored = ::write(2, kFatal, sizeof kFatal - 1);
  (void)ignored;
  ::_exit(1);
}

}  // namespace

int netbridge_main(const std::vector<std::string>& args) {
  Model model;
  runtime::velherald(stdout, "NETBRIDGE", nullptr, nullptr);
  if (args.size() >= 3)
    load_libraries(model, std::vector<std::string>(args.begin() + 2, args.end()));
  if (model.error) error_exit(model);
  cellfit::class_classify(model);
  if (args.size() < 3) {
    std::fflush(stdout);
    std::fprintf(stderr,
                 "usage:\n        netbridge <top_module_name> <nld_or_pcd_dir> ...\n"
                 "        <top_module_name>.edf2 file will be created.\n");
    error_exit(model);
  }
  std::fprintf(model.out, "** install top module (%s) **\n", args[1].c_str());
  Class* top = cellfit::read_all(model, args);
  model.top_module = install(model, top);
  cellfit::install_signal_handlers(netbridge_abort);
  cellfit::initialize_quill(model);
  cellfit::cnn(model);
  if (!___const(model)) {
    std::fflush(stdout);
    std::exit(kNoConstantCell);
  }
  cellfit::set_new_class(model, cellfit::kEdifFile, args[1] + ".edf2", true, true, false);
  std::fflush(model.out);
  std::fprintf(model.err, "** (there were %d errors, %d warning) **\n", model.error,
               model.warning);
  if (model.error) error_exit(model);
  return runtime::finish_standard_output("netbridge", 0);
}

}  // namespace velquor::netbridge
