/*
 * Carries a run from the command line to the finished document. The module and the classes it
 * needs are loaded into one list, bound by chk_tbl, and then drawn one module at a time through a
 * single PsWriter. Layout records last for one module only and are cleared before the next, while
 * the design records stay. An output file is committed only after the trailer, so a run that fails
 * or is interrupted leaves no partial document.
 */
#include "netlist/netdraw/netdraw.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "netlist/netdraw/layout.h"
#include "netlist/netdraw/messages.h"
#include "netlist/netdraw/model.h"
#include "netlist/netdraw/options.h"
#include "netlist/netdraw/ps_writer.h"
#include "netlist/netdraw/reader.h"
#include "runtime/banner.h"
#include "runtime/output_check.h"
#include "runtime/replacing_file.h"

namespace velquor::netdraw {
namespace {

void on_interrupt(int) {
  // Only write and _exit are used for the text and the end, because stdio and exit are not allowed
  // in a signal handler.
  static const char kText[] = " netdraw abort \n";
  ssize_t ignored = ::write(2, kText, sizeof kText - 1);
  (void)ignored;
  // The document being written goes with the run: no half-written document is left behind.
  runtime::remove_unfinished_files();
  ::_exit(1);
}

// Entries of a directory in byte order, so that a search never depends on the file system.
bool list_directory(const std::string& dir, std::vector<std::string>* names) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  while (dirent* e = ::readdir(d)) names->push_back(e->d_name);
  ::closedir(d);
  std::sort(names->begin(), names->end());
  return true;
}

bool is_directory(const std::string& path) {
  struct stat s;
  return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// Draws one module; false when no diagram could be made.
bool draw_module(State& st, PsWriter& w, ModCell* module) {
  PageCell* pages = nullptr;
  calc_table(st, &pages, module);
  message(st, 6, module->class_name.c_str());
  PageCell* logical = logcal_page(st, module);
  if (!logical) return false;
  // The logical page goes behind whatever pages calc_table has put on the list.
  PageCell** tail = &pages;
  while (*tail) tail = &(*tail)->next;
  *tail = logical;
  const int n = page_cut(st, &pages, module);
  message(st, 7, n);
  if (n == 0) return false;
  // The steps build on each other: module_map needs page numbers on the instances and columns on
  // the pages, and it leaves the page and channel nets for the steps after it.
  module_map(st, pages, module);
  message(st, 8);
  net_map(st, pages);
  message(st, 9);
  convert_value(st, pages);
  message(st, 10);
  w.out_module(pages, module);
  if (st.net_doc_flg) {
    w.external_doc(module);
    w.relay_doc(module);
  }
  return true;
}

}  // namespace

std::string get_filename(State& st, const std::string& name) {
  // The extension is the outer loop, so a .pcd file in the last directory wins over a .nld file in
  // the first. A directory that cannot be read is reported and passed over.
  for (const char* ext : {".pcd", ".nld"}) {
    for (const std::string& dir : st.user.dir_list) {
      std::vector<std::string> names;
      if (!list_directory(dir, &names)) {
        message(st, 113, dir.c_str());
        continue;
      }
      for (const std::string& entry : names) {
        // The length test keeps size() - 4 below from wrapping round.
        if (entry == "." || entry == ".." || entry.size() < 4) continue;
        if (entry.compare(entry.size() - 4, 4, ext) != 0) continue;
        if (entry.substr(0, entry.size() - 4) != name) continue;
        const std::string path = dir + "/" + entry;
        if (!is_directory(path)) return path;
      }
    }
  }
  return "";
}

int make_tbl(State& st, const std::string& name, bool load_classes) {
  const std::string path = get_filename(st, name);
  if (path.empty()) {
    message(st, 114, name.c_str());
    return -1;
  }
  ModCell* m = bnf_nld_pcd(st, path);
  if (!m) return -1;
  if (m->sym) m->symbol = m->sym->slot;
  // The module is linked before its classes are loaded, so search_class finds it and classes that
  // name each other do not recurse without end. Classes loaded later end up in front of it.
  m->next = st.mod_cell_root;
  st.mod_cell_root = m;
  set_mod_size(m);
  if (m->sym && chk_symbol(st, m)) return -1;
  if (!load_classes) return 0;
  // Passing draw.all on limits the depth. If the top module uses A and A uses B, B is loaded only
  // with -a Y; otherwise binding the top module needs no more than A.
  for (ModCell* i = m->insts; i; i = i->next)
    if (!search_class(st, i->class_name) && make_tbl(st, i->class_name, st.draw.all) != 0)
      return -1;
  return 0;
}

int draw_modules(State& st, PsWriter& w) {
  for (ModCell* m = st.mod_cell_root; m; m = m->next) {
    // A module without instances is skipped silently, and one that cannot be drawn is reported
    // without stopping the others.
    if (m->insts && !draw_module(st, w, m)) message(st, 99);
    st.layout.clear();
    if (!st.draw.all) break;
  }
  return 0;
}

namespace {

int run(int argc, char** argv) {
  State st;
  int status = 0;
  if (chk_cmd(st, argc, argv, &status) != 0) return status;
  message(st, 2);
  if (make_tbl(st, st.user.top_name, true) != 0) {
    message(st, 16);
    return 1;
  }
  // Without -a Y only the top module is bound and drawn: it goes to the head of the list,
  // where the classes loaded after it stood.
  if (!st.draw.all) {
    ModCell** at = &st.mod_cell_root;
    while (*at && (*at)->class_name != st.user.top_name) at = &(*at)->next;
    if (*at) {
      ModCell* top = *at;
      *at = top->next;
      top->next = st.mod_cell_root;
      st.mod_cell_root = top;
    }
  }
  if (chk_tbl(st) != 0) {
    message(st, 16);
    return 1;
  }
  message(st, 1);
  // The handler is in place before the output file is created, so an interrupt at any later point
  // can remove it.
  struct sigaction sa {};
  sa.sa_handler = on_interrupt;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGINT, &sa, nullptr);
  std::unique_ptr<runtime::ReplacingFile> file;
  std::FILE* out = stdout;
  if (!st.user.ps_file.empty()) {
    file = std::make_unique<runtime::ReplacingFile>(st.user.ps_file);
    out = file->get();
    if (!out) {
      message(st, 112, "PS-FILE", st.user.ps_file.c_str());
      message(st, 16);
      return 1;
    }
  }
  message(st, 5);
  calc_pitch(st);
  PsWriter w(st, out);
  w.prolog(st.user.top_name);
  draw_modules(st, w);
  w.trailer();
  if (st.dump_fp) std::fclose(st.dump_fp);
  if (file) {
    // Until the commit the document exists only as a temporary copy; returning without it drops
    // that copy.
    if (!file->commit()) {
      message(st, 112, "PS-FILE", st.user.ps_file.c_str());
      message(st, 16);
      return 1;
    }
  }
  message(st, 15);
  // The last word on the exit status belongs to the check of standard output, which matters when
  // the document went there.
  return runtime::finish_standard_output("netdraw", 0);
}

}  // namespace

int netdraw_main(int argc, char** argv) {
  runtime::velherald(stderr, "NETDRAW", nullptr, nullptr);
  // Exhausted memory ends the run wherever it strikes; unwinding drops the output file's
  // temporary copy, so a document is either whole or not there.
  try {
    return run(argc, argv);
  } catch (const RecordShortage& e) {
    alloc_error(e.record);
  } catch (const std::bad_alloc&) {
    // A fixed text is used because message() builds a string, which may need memory that is no
    // longer there.
    std::fputs("( Abort ) lack of memory.\n", stdout);
    std::fflush(stdout);
  }
  return 1;
}

}  // namespace velquor::netdraw
