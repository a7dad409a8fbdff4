// Building designs for the kernel's tests, fixtures and benchmark: design-model records as the
// translator sends them, one helper per kind of record.
#pragma once

#include <cstdint>
#include <string>

#include "sim/model/tests/design_testing.h"

namespace velquor::kernel::testing {

using model::testing::atom;
using model::testing::E;
using model::testing::pack;
using model::testing::run;

// Facility codes.
constexpr std::uint32_t kInput = 33201, kOutput = 33457, kInternal = 32945, kRegister = 35249,
                        kRam = 35761, kStage = 35925, kSegment = 36181, kState = 36502,
                        kTask = 36793, kInstrInput = 34109, kInstrInternal = 33853;
// Statement codes.
constexpr std::uint32_t kSimple = 47328, kPar = 41142, kAlt = 41846, kAny = 42102, kIf = 47469,
                        kElse = 43885;
// Operation words.
constexpr std::uint32_t kRdTerm = 0xD1210000, kRdReg = 0xD1230000, kWrTerm = 0xD2220000,
                        kWrReg = 0xD2240000, kAdd = 0xD2040000, kAnd = 0xD2010000,
                        kRdMem = 0xD2250000, kWrMem = 0xD3260000, kTransfer = 0xD2480000,
                        kReturn = 0xD2490000, kCall = 0xD48A0000, kTerminate = 0xD2410000,
                        kGenerate = 0xDF420000, kInvoke = 0xD3460000;
// The width sits in the low 16 bits, so constant(8) is 0xD0010008. A width above 65535 would spill
// into the operation code.
inline std::uint32_t constant(std::uint32_t width) { return 0xD0010000 | width; }

// Sends one record: a leading 0 for a new record, the code word, tagged fields and E as the end
// mark. The number returned identifies the record, and later records name it as their parent, so
// parents have to be built first.
inline std::uint32_t module(const std::string& name) {
  return run({0, pack(36869, 0, 0), pack(1, 0, 0), atom(name), E});
}
// A facility; width 0 for records without one (stages, states, tasks).
inline std::uint32_t member(std::uint32_t code, const std::string& name, std::uint32_t parent,
                            std::uint32_t width) {
  // The parent follows its tag 2 as a word of its own, while the width is packed into the word of
  // tag 3. With width 0 that word is left out altogether.
  if (width == 0) return run({0, pack(code, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent, E});
  return run({0, pack(code, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent, pack(3, 0, width), E});
}
// A register with an initial value.
inline std::uint32_t reg(const std::string& name, std::uint32_t parent, std::uint32_t width,
                         std::uint32_t init) {
  // An initial value is sent in words of 16 bits, lowest first. This helper sends one such word,
  // so it suits widths up to 16.
  return run({0, pack(kRegister, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent,
              pack(3, 0, width), pack(11, 0, width), init, E});
}
// The width is that of one memory word; the number of words follows tag 4.
inline std::uint32_t ram(const std::string& name, std::uint32_t parent, std::uint32_t width,
                         std::uint32_t length) {
  return run({0, pack(kRam, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent,
              pack(3, 0, width), pack(4, 0, 0), length, E});
}
// Blocks carry no name. The sequence number in tag 6 tells them apart under their parent.
inline std::uint32_t block(std::uint32_t code, std::uint32_t seq, std::uint32_t parent) {
  return run({0, pack(code, 0, 0), pack(6, 0, seq), pack(2, 0, 0), parent, E});
}
// A statement with its operation words.
template <typename... W>
std::uint32_t stmt(std::uint32_t code, std::uint32_t seq, std::uint32_t parent, W... op) {
  // The operation words stand between tag 5 and the end mark, in the order given. Each is cast
  // because the list needs a single type and callers may pass plain int values.
  return run({0, pack(code, 0, 0), pack(6, 0, seq), pack(2, 0, 0), parent, pack(5, 0, 0),
              static_cast<std::uint32_t>(op)..., E});
}
template <typename... W>
std::uint32_t simple(std::uint32_t seq, std::uint32_t parent, W... op) {
  // The operation words pass through unchanged; only the statement code is fixed.
  return stmt(kSimple, seq, parent, op...);
}

}  // namespace velquor::kernel::testing
