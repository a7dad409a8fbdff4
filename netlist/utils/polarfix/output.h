// polarfix's output: byte copies of the input files into the write directory.
#pragma once

#include <cstdio>

#include "netlist/utils/polarfix/design.h"

namespace velquor::polarfix {

// Copies the unchanged design: the top module's NLD file, then every module file after the top
// that is not PCD, each name once. Prints "\tWrote <path>" per file; throws Stop when a file
// cannot be found again or written.
void copy_file(const Options& o, const Design& d, std::FILE* err);

// Copies <dir>/<name>.<ext> to the write directory. A target that is the source file itself
// (whatever the spelling of its directory) is left alone; a target is replaced only once its
// whole new content is written, so a failed copy never leaves half a file.
void copy_one(const std::string& source, const std::string& target, std::FILE* err);

// Writes `text` as <write_dir>/<name>.nld, replacing the file only once all of it is written.
void write_text(const Options& o, const std::string& name, const std::string& text,
                std::FILE* err);

// Copies one module file (PCD or NLD by its kind) found in the rewritable, then the read-only
// directories.
void copy_file2(const Options& o, const std::string& name, ModuleKind kind, std::FILE* err);

}  // namespace velquor::polarfix
