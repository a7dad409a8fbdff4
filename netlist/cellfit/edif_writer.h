// The EDIF 2 0 0 writer: a header, one cell per derived class (library cells with an interface
// only, modules with interface and contents) and a trailer naming the top cell as the design.
// Names are written as they stand in the model (cnn legalizes them first where asked); a name
// that no EDIF reader would take as an identifier is written as a rename form whose identifier
// keeps letters, digits, "_" and "-" and never collides with another name of its scope.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "netlist/core/model.h"
#include "netlist/core/nld_writer.h"

namespace velquor::cellfit {

using netlist::Atom;

// The identifiers of one scope of names (the cells of the library, the ports or the instances
// of one cell): a name that is an identifier already stands for itself.
class EdifNames {
 public:
  explicit EdifNames(const std::vector<Atom>& names);
  const std::string& id(Atom name) const;
  // The name as it defines its object: itself, or (rename ID "name").
  std::string definition(Atom name) const;

 private:
  std::unordered_map<Atom, std::string> renamed_;
};

class EdifWriter {
 public:
  // cells: the write names of every cell the file will hold.
  EdifWriter(netlist::Model& model, std::FILE* f, const std::vector<Atom>& cells);

  void edif_writeh();
  // One cell for `m` under its write name. kIllegalNet when a cell pin inside m is wired
  // outside it other than through a pin of m (a broken model); the caller stops the program.
  netlist::WriteResult edif_writem(const netlist::Module* m);
  void edif_writet(const netlist::Module* top);

 private:
  // The port identifiers of a child's cell (null when all its pin names stand for themselves).
  const EdifNames* child_ports(const netlist::Module* child);

  netlist::Model& model_;
  std::FILE* f_;
  EdifNames cells_;
  std::unordered_map<Atom, std::unique_ptr<EdifNames>> child_ports_;
};

}  // namespace velquor::cellfit
