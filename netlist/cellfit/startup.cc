#include "netlist/cellfit/startup.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "netlist/cellfit/cell_groups.h"
#include "netlist/cellfit/shell.h"
#include "netlist/core/design_loader.h"
#include "netlist/core/instance_tree.h"
#include "runtime/banner.h"
#include "runtime/output_check.h"
#include "runtime/replacing_file.h"

namespace velquor::cellfit {

using namespace netlist;

volatile std::sig_atomic_t OPT_quit = 0;

namespace {

extern "C" void interrupt_handler(int) { OPT_quit = 1; }

// The line the abort handler prints on standard output, set before the handler is installed.
const char* aborted_line = "\n\tcellfit ABORTED\n\n";

extern "C" void abort_handler(int) {
  static const char kFatal[] = "\n    Fatal error. cellfit ABORTED\n\n";
  // A file being written is dropped, not left half-written beside its target.
  runtime::remove_unfinished_files();
  ssize_t ignored = ::write(1, aborted_line, std::strlen(aborted_line));
  ignored = ::write(2, kFatal, sizeof kFatal - 1);
  (void)ignored;
  ::_exit(1);
}

}  // namespace

Class* read_all(Model& model, const std::vector<std::string>& args) {
  if (args.size() < 3) {
    std::fflush(model.out);
    std::fprintf(model.err, "usage:\n        cellfit <top_module_name> <nld_or_pcd_dir> ...\n");
    std::fflush(model.err);
    std::exit(1);
  }
  Class* top = read_design(model, args[1], std::vector<std::string>(args.begin() + 2, args.end()));
  if (!top) error_exit(model);
  return top;
}

void install_signal_handlers(const char* aborted) {
  if (aborted) aborted_line = aborted;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sa.sa_handler = interrupt_handler;
  ::sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = abort_handler;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGQUIT, &sa, nullptr);
}

void load_design(Model& model, const std::vector<std::string>& args) {
  if (args.size() >= 3)
    load_libraries(model, std::vector<std::string>(args.begin() + 2, args.end()));
  if (model.error) error_exit(model);
  // Cells are grouped by function once the library classes exist, before the design adds its
  // own classes.
  class_classify(model);
  if (args.size() >= 2)
    std::fprintf(model.out, "** install top module (%s) **\n", args[1].c_str());
  Class* top = read_all(model, args);
  model.top_module = install(model, top);
}

int cellfit_main(const std::vector<std::string>& args) {
  Model model;
  runtime::velherald(stdout, "CELLFIT", nullptr, nullptr);
  load_design(model, args);
  initialize_quill(model);
  install_signal_handlers();
  // Every command group registers its words here, once.
  CommandTable commands;
  register_commands(commands);
  Shell shell(model, args, commands);
  shell.run_commands(stdin, model.top_module);
  std::fflush(model.out);
  std::fprintf(model.err, "** (there were %d errors, %d warning) **\n", model.error,
               model.warning);
  if (model.error) error_exit(model);
  return runtime::finish_standard_output("cellfit", 0);
}

}  // namespace velquor::cellfit
