// A session over files of tests/data and the suite's cell library, as the tests of vectora's
// engine use it.
#pragma once

#include <string>

#include "test/vectora/circuit.h"
#include "test/vectora/lexer.h"
#include "test/vectora/session.h"

namespace velquor::vectora::testing {

// Reads `file` of tests/data into a fresh session; the session's streams go to /dev/null
// unless `quiet` is false.
inline bool load(Session& s, const std::string& file, bool quiet = true) {
  if (quiet) {
    s.claimfp = std::fopen("/dev/null", "w");
    s.out = s.claimfp;
  }
  s.pathname = VECTORA_TEST_DATA;
  s.pcd_path = std::string(VECTORA_TEST_DATA) + ";" + VELQUOR_PCD_LIBRARY;
  set_bit_max(s, 16);
  return install_netlist(s, s.intern(file));
}

}  // namespace velquor::vectora::testing
