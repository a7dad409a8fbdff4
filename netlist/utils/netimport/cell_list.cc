/*
 * Checks names and writes the files of a closed library: a list of cell names for an external one,
 * or an NLD module for each complex cell. The parser fills the CellList and calls one of the two
 * writers, which empties the list when done so that the next library starts from nothing. Two
 * kinds of trouble travel separately: a refused name returns false, while a file that cannot be
 * written sets out.failed and the work goes on.
 */
#include "netlist/utils/netimport/cell_list.h"

#include <cctype>
#include <string_view>

#include "runtime/replacing_file.h"

namespace velquor::netimport {
namespace {

constexpr std::string_view kNldWords[] = {
    "def-module", "def-pin",  "def-comp",         "def-net",  "input",
    "input-connected", "output", "output-connected", "bidirect", "bidirect-connected",
    "tristate", "tristate-connected", "global", "unused", "unused-connected",
};

std::string path_of(const Output& out, const std::string& file) {
  return out.directory.empty() ? file : out.directory + "/" + file;
}

// Writes one file through `body`; a file that cannot be written whole is reported and leaves
// what was there before.
template <typename Body>
void write_file(Output& out, const std::string& path, Body body) {
  runtime::ReplacingFile file(path);
  if (file.get() != nullptr) {
    body(file.get());
    if (file.commit()) return;
  }
  // Reached when the file could not be opened and also when the commit failed.
  std::fprintf(out.err, "ERROR[netimport]: cannot write %s.\n", path.c_str());
  out.failed = true;
}

const char* direction_word(Direction d) {
  switch (d) {
    case Direction::kInput: return "input";
    case Direction::kOutput: return "output";
    default: return "bidirect";
  }
}

// One complex cell as an NLD module; bus bits get their brackets back on the way.
void write_module(EdifCell& c, std::FILE* f) {
  std::fprintf(f, "(def-module %s\n", c.name.c_str());
  for (auto p = c.ports.rbegin(); p != c.ports.rend(); ++p) {
    // Rewrites the stored name, so the name check has to come first: it refuses brackets. A name
    // that already ends in a bracket stays as it is.
    portNameC(p->name);
    std::fprintf(f, "\t(def-pin \t%s \ttype \t%s)\n", p->name.c_str(),
                 direction_word(p->direction));
  }
  for (auto i = c.instances.rbegin(); i != c.instances.rend(); ++i)
    std::fprintf(f, "\t(def-comp \t%s \t%s)\n", i->cell.c_str(), i->name.c_str());
  for (auto n = c.nets.rbegin(); n != c.nets.rend(); ++n) {
    std::fputs("\t(def-net", f);
    for (auto r = n->rbegin(); r != n->rend(); ++r) {
      // Works on the whole reference, as only its end matters: "u1.A_3_" becomes "u1.A[3]".
      portNameC(*r);
      std::fprintf(f, "\t%s", r->c_str());
    }
    std::fputs("\t)\n", f);
  }
  std::fputs(")\n", f);
}

}  // namespace

bool nldWC(const std::string& name, std::FILE* err) {
  for (std::string_view w : kNldWords)
    if (name == w) return true;
  // isalnum is defined only for values of unsigned char and EOF, hence the cast of a char that may
  // be negative.
  auto allowed = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  if (name.empty()) {
    std::fputs("???ERROR: in nldWC, identifier is empty \n", err);
    return false;
  }
  // Stricter than the loop below: "-A" and "_A" are refused here, though both characters may stand
  // further on.
  if (!allowed(name[0])) {
    std::fprintf(err, "???ERROR: in nldWC, identifier starts with the forbidden charcter '%c' \n",
                 name[0]);
    return false;
  }
  for (char c : name) {
    if (allowed(c) || c == '-' || c == '_') continue;
    std::fprintf(err, "\n???ERROR: in nldWC, identifier includes the forbidden charcter '%c' \n",
                 c);
    return false;
  }
  return true;
}

void portNameC(std::string& name) {
  // Only a final "_<digits>_" group is a bus bit: "A_1_2_" becomes "A_1[2]", "A__" stays.
  std::size_t n = name.size();
  if (n < 3 || name[n - 1] != '_') return;
  // In "A_1_2_" i goes from 5 back to 4, so the underscores at 3 and 5 become the brackets and the
  // length stays the same. In "12_" i reaches 0 with no underscore in front, and the name is left
  // alone.
  std::size_t i = n - 1;
  while (i > 0 && std::isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  if (i == n - 1 || i == 0 || name[i - 1] != '_') return;
  name[i - 1] = '[';
  name[n - 1] = ']';
}

bool writeExternalCell(const std::string& library, CellList& list, Output& out) {
  // The library name becomes part of a file name: it must not lead out of the directory.
  if (!nldWC(library, out.err)) return false;
  std::string path = path_of(out, "external." + library + ".list");
  write_file(out, path, [&](std::FILE* f) {
    for (auto c = list.cells.rbegin(); c != list.cells.rend(); ++c)
      std::fprintf(f, "%s\n", c->name.c_str());
  });
  list.initData();
  return true;
}

bool writeLibrary(CellList& list, Output& out) {
  // Cells without contents are neither checked nor written. The check covers the whole library
  // before the first file is opened.
  for (const EdifCell& c : list.cells) {
    if (!c.complex) continue;
    if (!nldWC(c.name, out.err)) return false;
    for (const EdifPort& p : c.ports)
      if (!nldWC(p.name, out.err)) return false;
    for (const EdifInstance& i : c.instances)
      if (!nldWC(i.name, out.err) || !nldWC(i.cell, out.err)) return false;
  }
  for (auto c = list.cells.rbegin(); c != list.cells.rend(); ++c) {
    if (!c->complex) continue;
    // A failed write does not stop the loop, so the true returned below means that the names
    // passed; out.failed tells about the files.
    write_file(out, path_of(out, c->name + ".nld"), [&](std::FILE* f) { write_module(*c, f); });
  }
  list.initData();
  return true;
}

}  // namespace velquor::netimport
