// A session over a netlist file and the suite's cell library, as the tests and the benchmark
// of vectora's engine use it.
#pragma once

#include <string>

#include "test/vectora/circuit.h"
#include "test/vectora/lexer.h"
#include "test/vectora/session.h"

namespace velquor::vectora::testing {

// Reads `file` from the directory `dir` into a fresh session, cells along `pcd`, sixteen
// patterns; messages go to /dev/null.
inline bool load_netlist(Session& s, const std::string& dir, const std::string& pcd,
                         const std::string& file) {
  s.claimfp = std::fopen("/dev/null", "w");
  s.out = s.claimfp;
  s.pathname = dir;
  s.pcd_path = pcd;
  set_bit_max(s, 16);
  return install_netlist(s, s.intern(file));
}

}  // namespace velquor::vectora::testing
