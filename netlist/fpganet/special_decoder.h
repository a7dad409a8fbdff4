// Decoding of a cell's def-special forms: its XNF class (xnf-clas), its XNF symbol name
// (xnf-name) and the lines of its memory-definition file (xnf-memdef).
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "netlist/fpganet/records.h"
#include "runtime/replacing_file.h"

namespace velquor::fpganet {

// Decodes the forms of the cell used under the class `name`. Sets xnf_name[name] from an
// xnf-name form; a memory-definition file "<xnf name or class>.mem" is made in `mem_dir` (the
// XNF file's directory with its "/", or empty for the working directory) and added to
// `outputs`, to be committed when the run succeeds. Returns the XNF class, or nothing after
// writing an error line on `err`.
std::optional<XnfClass> decode_spf(const std::vector<SpecialForm>& specials, std::string_view name,
                                   const std::string& mem_dir, AssocArray<std::string>& xnf_name,
                                   std::vector<std::unique_ptr<runtime::ReplacingFile>>& outputs,
                                   std::FILE* err);

}  // namespace velquor::fpganet
