// Loading of a design: the top module, a definition for every component class it uses, the
// decoded def-special forms of the cells, and the net tables the XNF writer reads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "netlist/fpganet/messages.h"
#include "netlist/fpganet/records.h"
#include "runtime/replacing_file.h"

namespace velquor::fpganet {

// The search directories: the words after the top module file, then the parts of
// LCA_PCD_PATH (when `lca_pcd_path` is not null) split at ":". An empty part stands for the
// working directory.
std::vector<std::string> search_directories(const std::vector<std::string>& words,
                                            const char* lca_pcd_path);

// The whole text of a file, or nothing when it cannot be opened or read.
std::optional<std::string> read_file(const std::string& path);

// "[" and "]" become "<" and ">", as XNF names need.
void convert_name(std::string& name);

// Reads the top module file and the class definitions into `design` and fills its tables.
// Memory-definition files that cells ask for are made in `mem_dir` (a directory with its
// closing "/", or empty for the working directory) and added to `outputs`. Ends the run on a
// file that cannot be read or parsed and on a class that no directory defines.
void load_design(const std::string& top_file, const std::vector<std::string>& search_dirs,
                 const std::string& mem_dir, Design& design,
                 std::vector<std::unique_ptr<runtime::ReplacingFile>>& outputs, Messages& msg);

// The directory of an output file, with its closing "/": where the files that go with it are
// written. Empty for a file named without a directory, and for standard output.
std::string directory_of(const std::string& file);

}  // namespace velquor::fpganet
