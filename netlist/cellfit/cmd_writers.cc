// The writer commands: the whole design as NLD files, EDIF or BDNET through the writer driver,
// the current module in NLD form or as BLIF, legal names, and the scan-path file.
#include <cstdio>
#include <cstring>

#include "netlist/cellfit/blif_writer.h"
#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/scan_path.h"
#include "netlist/cellfit/shell.h"
#include "netlist/cellfit/writer_driver.h"
#include "netlist/core/nld_writer.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

// Connects the writer words to the functions that produce output. Words in kDriverCalls share
// cmd_write, which finds its row by c.word and either prints the current module to the out stream
// or passes the row's settings to set_new_class. blif goes through direct_out, which checks the
// current module, then opens, writes and commits one file.
struct DriverCall {
  const char* word;
  int kind;
  bool use_cell_name, reverse, keep_org_types;
};

// A row here is enough to add a word, since registration and cmd_write both work from this table.
constexpr DriverCall kDriverCalls[] = {
    {"write", kNldFiles, false, false, false},
    {"write_org_type", kNldFiles, false, false, true},
    {"last", kNldFiles, true, false, false},
    {"last_org_type", kNldFiles, true, false, true},
    {"bdnet", kBdnetFile, true, true, false},
    {"edif", kEdifFile, true, true, false},
    {"writem", kNameOnly, false, false, false},
    {"lastm", kNameOnly, true, false, false},
};

const DriverCall& driver_call(const std::string& word) {
  for (const DriverCall& d : kDriverCalls)
    if (word == d.word) return d;
  // Gives the reference something to refer to for a word outside the table; cmd_write is
  // registered only for words in it.
  return kDriverCalls[0];
}

void syntax_error(CommandContext& c) { std::fprintf(c.m.err, "\tcommand syntax error\n"); }

void cmd_write(CommandContext& c) {
  const DriverCall& d = driver_call(c.word);
  if (d.kind == kNameOnly) {
    Shell::skip_lf(c.in);
    set_new_class(c.m, kNameOnly, std::string(), d.use_cell_name, false, false);
    // Messages from the naming step go out before the module text, which is written to the other
    // stream.
    std::fflush(c.m.err);
    if (nld_writem(c.m, c.current, c.m.out, false) == WriteResult::kIllegalNet) {
      report_illegal_net(c.m);
      error_exit(c.m);
    }
    return;
  }
  auto a = Shell::arguments(c.in, 1);
  if (a.empty()) return syntax_error(c);
  set_new_class(c.m, d.kind, a[0], d.use_cell_name, d.reverse, d.keep_org_types);
}

}  // namespace

void direct_out(Model& m, Module* current, const std::string& dir, const char* ext) {
  if (current->kind != kNldModule) {
    std::fprintf(m.err, "??error current module must be NLD module.\n");
    return;
  }
  for (Module* child : current->children) {
    if (child->kind != kPcdModule) {
      std::fprintf(m.err, "??error current module must not include NLD module.\n");
      return;
    }
    // The class name is used in this output, whatever write_name the child held before.
    child->write_name = child->class_name;
  }
  bool blif = std::strcmp(ext, "blif") == 0;
  // Tested before open_output, so a module that cannot be put into BLIF opens no file. An
  // extension other than "blif" skips the test and is written in NLD form.
  if (blif && !blif_translatable(m, current)) {
    ++m.error;
    return;
  }
  std::string path = dir + "/" + current->class_name->name + "." + ext;
  auto file = open_output(m, current->class_name->name, path);
  if (!file) return;
  current->write_name = current->class_name;
  if (blif) {
    writem_blif(m, current, file->get());
  } else if (nld_writem(m, current, file->get(), false) == WriteResult::kIllegalNet) {
    // Released before error_exit and without commit_output, so the partly written text is not
    // committed.
    file.reset();
    report_illegal_net(m);
    error_exit(m);
  }
  // The path is announced only once the commit has succeeded.
  if (commit_output(m, *file)) std::fprintf(m.err, "%s written\n", path.c_str());
}

void register_writer_commands(CommandTable& table) {
  for (const DriverCall& d : kDriverCalls) table.add(d.word, cmd_write);
  table.add("cnn", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    cnn(c.m);
  });
  table.add("scan", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    scan_path(c.m);
  });
  table.add("blif", [](CommandContext& c) {
    auto a = Shell::arguments(c.in, 1);
    if (a.empty()) return syntax_error(c);
    direct_out(c.m, c.current, a[0], "blif");
  });
}

}  // namespace velquor::cellfit
