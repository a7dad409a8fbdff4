// The writer driver: derives the module classes afresh from the instance tree (commands change
// instances one by one, so two instances of one class may differ by now), names every instance
// by the class it will be written as, and writes the classes as NLD files, one BDNET file or one
// EDIF file. And the name legalization that other netlist formats need (cnn).
#pragma once

#include <memory>
#include <string>

#include "netlist/core/model.h"
#include "runtime/replacing_file.h"

namespace velquor::cellfit {

using netlist::Model;

enum WriteKind {
  kNameOnly = 0,  // derive and name the classes, write nothing
  kNldFiles = 1,  // one NLD file per module class into a directory
  kBdnetFile = 2,
  kEdifFile = 3,
};

// Derives and names the classes and writes them. use_cell_name names library cells by their
// cell_name; reverse writes leaves first (library cells, modules by rising level, the top last);
// keep_org_types writes the top module's pins with their declared types (NLD only). Returns the
// kind, or 0 when the output file could not be made (then the classes are named only, and the
// failure is counted as an error).
int set_new_class(Model& m, int kind, const std::string& path, bool use_cell_name, bool reverse,
                  bool keep_org_types);

// Renames classes, pins and submodules so that no name holds "-", "[" or "]".
void cnn(Model& m);

}  // namespace velquor::cellfit

namespace velquor::cellfit {

// Writes the current module, a flat NLD module of library cells, as "<dir>/<class>.<ext>" with
// ext "nld" (the NLD writer, derived pin types) or "blif". A module that the format cannot
// carry is refused before any file is made.
void direct_out(Model& m, netlist::Module* current, const std::string& dir, const char* ext);

// An output file that replaces `path` once it is whole, or null with "??error can not open"
// reported and counted. `name` is the design's name the path was made from (empty for a name
// the user gave): one that would lead out of the directory is refused.
std::unique_ptr<runtime::ReplacingFile> open_output(Model& m, const std::string& name,
                                                    const std::string& path);
// Puts the file in place; false, with "??error can not write" reported and counted, when its
// data did not all reach it.
bool commit_output(Model& m, runtime::ReplacingFile& file);

}  // namespace velquor::cellfit
