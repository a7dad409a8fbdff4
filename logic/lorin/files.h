// Readers and writers of lorin's file forms. Readers fill the network that `initialize` has just
// emptied (listing: print the pin names once read); writers print on GL.out.
#pragma once

#include <cstdio>
#include <string>

namespace velquor::lorin {

// PLA: two-level functions as cube rows.
void infunc(std::FILE* in, const std::string& file, bool listing);
void out_pla(const std::string& module);
// BLIF: one flat combinational model.
void inblif(std::FILE* in, const std::string& file, bool listing);
void outblif(std::string& module);
// NLIF and sylon: numbered netlists of library cells.
void inmlif(std::FILE* in, const std::string& file, bool listing);
// One NLD module of primitive cells.
void outnld(const std::string& module);

// Signal names of the writers: inputs, then outputs, then decimal numbers.
std::string id_name(int number, int ninputs, int noutputs);

}  // namespace velquor::lorin
