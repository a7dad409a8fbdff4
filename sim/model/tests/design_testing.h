// Building designs for the model tests: design-model records as the translator sends them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "runtime/arena.h"
#include "runtime/block_alloc.h"
#include "sim/model/classes.h"

namespace velquor::model::testing {

// pack(A, N, B) of the record words.
inline std::uint32_t pack(std::uint32_t a, std::uint32_t n, std::uint32_t b) {
  return ((a | (n == 0 ? 0 : (n + 1)) << 8) << 16) | b;
}
inline constexpr std::uint32_t E = 0xFFFF0000u;

// The handle of an atom-like key text "name\x1F0" in the arena.
inline std::uint32_t atom(const std::string& name) {
  std::string key = name + "\x1F" "0";
  char* s = static_cast<char*>(runtime::mem_alloc(key.size() + 1));
  std::memcpy(s, key.c_str(), key.size() + 1);
  return runtime::arena_handle(s);
}

inline std::uint32_t run(std::initializer_list<std::uint32_t> words) {
  std::vector<std::uint32_t> w(words);
  return fac_exp(w.data(), static_cast<std::uint32_t>(w.size()));
}

// The counter of the reading notes: an 8-bit register r counting up, output q = r.
inline FACILITY* make_counter(const std::string& name = "counter") {
  const std::uint32_t m = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom(name), E});
  const std::uint32_t q =
      run({0, pack(33457, 0, 0), pack(1, 0, 0), atom("q"), pack(2, 0, 0), m, pack(3, 0, 8), E});
  const std::uint32_t r = run({0, pack(35249, 0, 0), pack(1, 0, 0), atom("r"), pack(2, 0, 0), m,
                               pack(3, 0, 8), pack(11, 0, 8), 0, E});
  const std::uint32_t p = run({0, pack(41142, 0, 0), pack(6, 0, 1), pack(2, 0, 0), m, E});
  run({0, pack(47328, 0, 0), pack(6, 0, 1), pack(2, 0, 0), p, pack(5, 0, 0), pack(53796, 0, 0), r,
       pack(53764, 0, 0), pack(53539, 0, 0), r, pack(53249, 0, 8), 1, E});
  run({0, pack(47328, 0, 0), pack(6, 0, 2), pack(2, 0, 0), p, pack(5, 0, 0), pack(53794, 0, 0), q,
       pack(53539, 0, 0), r, E});
  return fac_from_handle(m);
}

}  // namespace velquor::model::testing

namespace velquor::model::testing {

// A generated design of `n` registers r00000... in a chain, each statement
// r_i := r_{i-1} + 1 (four operations), under one par-statement: 4 n operations.
inline FACILITY* make_chain(const std::string& name, int n) {
  const std::uint32_t m = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom(name), E});
  const std::uint32_t p = run({0, pack(41142, 0, 0), pack(6, 0, 1), pack(2, 0, 0), m, E});
  std::uint32_t previous = 0;
  char reg[16];
  for (int i = 0; i < n; ++i) {
    std::snprintf(reg, sizeof reg, "r%05d", i);
    const std::uint32_t r = run({0, pack(35249, 0, 0), pack(1, 0, 0), atom(reg), pack(2, 0, 0), m,
                                 pack(3, 0, 16), E});
    const std::uint32_t source = previous != 0 ? previous : r;
    run({0, pack(47328, 0, 0), pack(6, 0, static_cast<std::uint32_t>(i + 1) & 0x7FFF), pack(2, 0, 0), p,
         pack(5, 0, 0), pack(53796, 0, 0), r, pack(53764, 0, 0), pack(53539, 0, 0), source,
         pack(53249, 0, 16), 1, E});
    previous = r;
  }
  return fac_from_handle(m);
}

}  // namespace velquor::model::testing
