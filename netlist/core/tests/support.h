// A model whose output and error streams are captured, with helpers that read files from text.
#pragma once

#include <string>

#include "netlist/core/instance_tree.h"
#include "netlist/core/model.h"
#include "netlist/core/readers.h"
#include "tests/support/temp_files.h"

namespace velquor::netlist::testing {

struct CapturedModel {
  test_support::TempStream out_stream, err_stream;
  Model m;

  CapturedModel() {
    m.out = out_stream;
    m.err = err_stream;
  }
  std::string out() const { return out_stream.text(); }
  std::string err() const { return err_stream.text(); }

  // Reads a library cell from text as the file <name>.pcd; returns the reader's result.
  int cell(const std::string& name, const std::string& text) {
    Class* c = nullptr;
    int r = read_cell_pcd(m, text, name + ".pcd", &c);
    if (c) c->state = r ? kStateError : kStatePcd;
    return r;
  }
  // Reads an NLD module into the class of that name (made as a referenced class first).
  int nld(const std::string& name, const std::string& text) {
    Class* c = m.search_or_make_class(m.atom(name));
    int r = read_nld(m, text, c);
    c->state = r ? kStateError : kStateNld;
    return r;
  }
};

inline const char* kInvPcd =
    "(def-module inv-\n"
    "  (def-pin in type input load 1)\n"
    "  (def-pin nout type output)\n"
    "  (def-function nout ^in)\n"
    "  (def-delay /in \\nout (+ 1 (* 0.5 ~nout)))\n"
    "  (def-delay \\in /nout (+ 1 (* 0.5 ~nout)))\n"
    "  (def-constraint cap (- 4 ~nout) type max)\n"
    "  power 1 area 1 gates 1)\n";

inline const char* kNand2Pcd =
    "(def-module nand--2\n"
    "  (def-pin in1 type input load 1)\n"
    "  (def-pin in2 type input load 1)\n"
    "  (def-pin nout type output)\n"
    "  (def-function ^nout (and in1 in2))\n"
    "  (def-delay /in1 \\nout (+ 1.5 (* 0.5 ~nout)))\n"
    "  (def-delay \\in1 /nout (+ 1.5 (* 0.5 ~nout)))\n"
    "  (def-delay /in2 \\nout (+ 1.5 (* 0.5 ~nout)))\n"
    "  (def-delay \\in2 /nout (+ 1.5 (* 0.5 ~nout)))\n"
    "  (def-constraint cap (- 4 ~nout) type max)\n"
    "  power 1 area 2 gates 1)\n";

}  // namespace velquor::netlist::testing
