// The NLD module reader and the PCD cell reader. Each reads one whole file (given as its text)
// into the model, reports every error on the model's error stream with its line and counts it,
// and returns 0 when the file was read whole, 1 after the first error that ends the file.
#pragma once

#include <string>
#include <string_view>

#include "netlist/core/model.h"
#include "netlist/core/tokenizer.h"

namespace velquor::netlist {

// Reads an NLD module file into `cls`, the class being read.
int read_nld(Model& model, std::string_view text, Class* cls);

// Reads a library cell file named `file_name` (the entry name, without directory). `cls_out` is
// the class read or skipped, or null when the file failed before its class was known.
int read_cell_pcd(Model& model, std::string_view text, const std::string& file_name,
                  Class** cls_out);

// Reads a design module given as a PCD file into `cls`, a referenced class.
int read_pcd(Model& model, std::string_view text, Class* cls);


// The PCD reader's exit for a load coefficient of zero: prints its message and ends the program
// with status 255. Tests replace it.
extern void (*pcd_zero_coefficient_exit)(Model& model);

}  // namespace velquor::netlist
