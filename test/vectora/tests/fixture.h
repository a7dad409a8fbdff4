// A session over a netlist file and the suite's cell library, as the tests and the benchmark
// of vectora's engine use it.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "test/vectora/circuit.h"
#include "test/vectora/lexer.h"
#include "test/vectora/session.h"
#include "tests/support/temp_files.h"

namespace velquor::vectora::testing {

// The four values of a signal in all sixteen patterns, as the tables of cases write them.
inline constexpr uint32_t k0 = kAllZero, k1 = kAllOne, kU = kAllUnknown, kZ = 0xFFFF0000u;

// A stream that swallows the messages of a test session, for the life of the process.
inline std::FILE* message_sink() {
  static test_support::TempStream sink;
  return sink;
}

// Reads `file` from the directory `dir` into a fresh session, cells along `pcd`, sixteen
// patterns; messages go to the sink.
inline bool load_netlist(Session& s, const std::string& dir, const std::string& pcd,
                         const std::string& file) {
  s.claimfp = message_sink();
  s.out = s.claimfp;
  s.pathname = dir;
  s.pcd_path = pcd;
  set_bit_max(s, 16);
  return install_netlist(s, s.intern(file));
}

// A session whose value slots 256.. are free for one operation at a time: every slot 'u',
// the index map the identity, messages to the sink.
struct Slots {
  Session s;
  Slots() {
    s.out = message_sink();
    s.v_v.assign(512, kAllUnknown);
    s.p_p.assign(512, kAllUnknown);
    s.vIc.resize(512);
    for (uint32_t i = 0; i < 512; ++i) s.vIc[i] = i;
  }
  Slots(const Slots&) = delete;
  Slots& operator=(const Slots&) = delete;
  // Runs one array made of `op`; returns slot 256.
  uint32_t run(std::vector<uint32_t> op) {
    op.insert(op.begin(), 1);
    op.push_back(0);
    eval_sim_dim(s, op);
    return s.v_v[256];
  }
};

}  // namespace velquor::vectora::testing
