// Writers of a mapped network as cells of the built-in library: NLIF and sylon (numbered cell
// lines), lif1 (cells with pin counts), lif (cells by their covers) and BLIF with the same covers.
// Each groups the AND and OR members into their cells first and prints on GL.out.
#pragma once

#include <string>

namespace velquor::lorin {

// mode "n" NLIF, "m" sylon, "l" lif1.
void outlif2(std::string& module, const char* mode);
// mode "b" BLIF, "l" lif.
void outlif1(std::string& module, const char* mode);
// The NLD module of a mapped network: AOI and OAI cells for the grouped gates.
void outnld_mapped(const std::string& module);

}  // namespace velquor::lorin
