#include "netlist/cellfit/startup.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "netlist/core/instance_tree.h"
#include "netlist/core/readers.h"
#include "netlist/cellfit/shell.h"
#include "netlist/core/tokenizer.h"
#include "runtime/banner.h"
#include "runtime/output_check.h"
#include "runtime/safe_name.h"

namespace velquor::cellfit {

using namespace netlist;

volatile std::sig_atomic_t OPT_quit = 0;

namespace {

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ends_with_pcd(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".pcd") == 0;
}

extern "C" void interrupt_handler(int) { OPT_quit = 1; }

extern "C" void abort_handler(int) {
  static const char kAborted[] = "\n\tcellfit ABORTED\n\n";
  static const char kFatal[] = "\n    Fatal error. cellfit ABORTED\n\n";
  ssize_t ignored = ::write(1, kAborted, sizeof kAborted - 1);
  ignored = ::write(2, kFatal, sizeof kFatal - 1);
  (void)ignored;
  ::_exit(1);
}

}  // namespace

void lib_read(Model& model, const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    std::fprintf(model.err, "?? directory(%s) not found\n", dir.c_str());
    ++model.error;
    return;
  }
  // The system lists entries in no fixed order; the order of reading decides the order of the
  // library, so read them sorted by name.
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) {
    if (!ends_with_pcd(name)) continue;
    std::string path = dir + "/" + name;
    if (!read_regular_file(path, text)) continue;
    std::fprintf(model.out, "cellfit: start to read %s\n", name.c_str());
    Class* c = nullptr;
    int r = read_cell_pcd(model, text, name, &c);
    if (c) c->state = r ? kStateError : kStatePcd;
  }
}

void load_libraries(Model& model, const std::vector<std::string>& args) {
  if (args.size() < 3) return;
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::fprintf(model.out, "** load library from %s **\n", args[i].c_str());
    lib_read(model, args[i]);
  }
}

Class* read_all(Model& model, const std::vector<std::string>& args) {
  if (args.size() < 3) {
    std::fflush(model.out);
    std::fprintf(model.err, "usage:\n        cellfit <top_module_name> <nld_or_pcd_dir> ...\n");
    std::fflush(model.err);
    std::exit(1);
  }
  const std::string& top_name = args[1];
  Atom top_atom = model.atom(top_name);
  if (model.search_class(top_atom)) {
    ++model.error;
    std::fprintf(model.err,
                 "?? cellfit: target nld module(%s) and pcd module have the same name\n",
                 top_name.c_str());
    error_exit(model);
  }
  Class* top = model.search_or_make_class(top_atom);
  std::vector<std::string> dirs(args.begin() + 2, args.end());
  bool missing = false;
  for (const std::string& dir : dirs) {
    if (!is_directory(dir)) {
      std::fprintf(model.err, "??error directory(%s) not found\n", dir.c_str());
      ++model.error;
      missing = true;
    }
  }
  if (missing) error_exit(model);

  std::string text;
  bool found = false;
  if (runtime::name_is_safe(top_name)) {
    for (const std::string& dir : dirs) {
      std::string path = dir + "/" + top_name + ".nld";
      if (!read_regular_file(path, text)) continue;
      std::fprintf(model.out, "cellfit: start to read %s\n", path.c_str());
      top->state = read_nld(model, text, top) ? kStateError : kStateNld;
      found = true;
      break;
    }
  }
  if (!found) {
    top->state = kStateNotFound;
    ++model.error;
    std::fprintf(model.err, "cellfit: can't find nld file of top_module: %s\n", top_name.c_str());
  }
  if (model.error) error_exit(model);

  // Each file read may add referenced classes anywhere in class_root: the next class read is
  // always the first one of the list still to be read.
  while (Class* c = model.first_referenced_class()) {
    bool read = false;
    const std::string& name = c->name->name;
    for (std::size_t i = 0; i < dirs.size() && !read && runtime::name_is_safe(name); ++i) {
      for (const char* ext : {".pcd", ".nld"}) {
        std::string path = dirs[i] + "/" + name + ext;
        if (!read_regular_file(path, text)) continue;
        std::fprintf(model.out, "cellfit: start to read %s\n", path.c_str());
        if (ext[1] == 'p') c->state = read_pcd(model, text, c) ? kStateError : kStatePcd;
        else c->state = read_nld(model, text, c) ? kStateError : kStateNld;
        read = true;
        break;
      }
    }
    if (!read) {
      c->state = kStateNotFound;
      ++model.error;
      std::fprintf(model.err, "??error can't find nld nor pcd file of module: %s\n",
                   name.c_str());
    }
  }
  if (model.error) error_exit(model);
  pin_consistency_check(model);
  if (model.error) error_exit(model);
  return top;
}

void pin_consistency_check(Model& model) {
  for (Class* c = model.class_root; c; c = c->next) {
    model.settle(c);
    for (Submod* s = c->submods; s; s = s->next) {
      Class* sc = model.search_class(s->class_name);
      for (Pin* p = s->pins; p; p = p->next) {
        p->link = sc ? model.find_class_pin(sc, p->name) : nullptr;
        if (!p->link) {
          std::fprintf(model.err,
                       "??error In class(%s) definition, not exist pin(%s) of class(%s) is "
                       "refered as pin of submod(%s).\n",
                       c->name->name.c_str(), p->name->name.c_str(), s->class_name->name.c_str(),
                       s->name->name.c_str());
          ++model.error;
        }
      }
    }
  }
}

void install_signal_handlers() {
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

int cellfit_main(const std::vector<std::string>& args) {
  Model model;
  runtime::velherald(stdout, "CELLFIT", nullptr, nullptr);
  load_libraries(model, args);
  if (model.error) error_exit(model);
  // Cells are grouped by function here once the library classes exist.
  if (args.size() >= 2)
    std::fprintf(model.out, "** install top module (%s) **\n", args[1].c_str());
  Class* top = read_all(model, args);
  model.top_module = install(model, top);
  install_signal_handlers();
  Shell shell(model, args);
  shell.run_commands(stdin, model.top_module);
  std::fflush(model.out);
  std::fprintf(model.err, "** (there were %d errors, %d warning) **\n", model.error,
               model.warning);
  if (model.error) error_exit(model);
  return runtime::finish_standard_output("cellfit", 0);
}

}  // namespace velquor::cellfit
