// netimport's model of an EDIF library: the cells read so far, with their ports, instances and
// nets, and the writers of what a closed library leaves behind (NLD files, external lists).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace velquor::netimport {

enum class Direction { kInput = 1, kOutput = 2, kBidirect = 3 };

struct EdifPort {
  std::string name;
  Direction direction;
};

struct EdifInstance {
  std::string name;
  std::string cell;  // the cell it refers to
};

// Every list is kept in file order here; the writers walk them backwards, newest first.
struct EdifCell {
  std::string name;
  std::vector<EdifPort> ports;
  std::vector<EdifInstance> instances;
  std::vector<std::vector<std::string>> nets;  // port references: "port" or "inst.port"
  bool complex = false;                        // has a contents form
};

struct CellList {
  std::vector<EdifCell> cells;  // closed cells, in file order
  EdifCell current;
  std::vector<std::string> refs;  // references of the net being read

  void initData() { cells.clear(), current = EdifCell{}, refs.clear(); }
  void addCell(const std::string& name) {
    current.name = name;
    cells.push_back(std::move(current));
    current = EdifCell{};
  }
};

// Where a closed library's files go, and what went wrong while writing them.
struct Output {
  std::string directory;  // empty: the working directory
  std::FILE* err = stderr;
  bool failed = false;  // a file could not be written
};

// The name check: an NLD word passes; else letters, digits, "-" and "_", the first a letter or
// a digit. Reports the first forbidden character and returns false.
bool nldWC(const std::string& name, std::FILE* err);

// Bus bits back in brackets: a name ending in "_<digits>_" ends in "[<digits>]" instead.
void portNameC(std::string& name);

// Writes "external.<library>.list"; false when the library name fails the name check.
bool writeExternalCell(const std::string& library, CellList& list, Output& out);

// Checks the names of the complex cells, then writes one NLD file per complex cell; false when
// a name fails (nothing is written then).
bool writeLibrary(CellList& list, Output& out);

}  // namespace velquor::netimport
