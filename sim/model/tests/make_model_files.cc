// Writes the translated-model files that the end-to-end cases load: each design is built from
// design-model records exactly as the translator sends them, then saved.
//   make_model_files <directory>
#include <cstdio>
#include <string>

#include "sim/model/classes.h"
#include "sim/model/model_file.h"
#include "sim/model/tests/design_testing.h"

namespace {

using namespace velquor::model;
using testing::atom;
using testing::E;
using testing::pack;
using testing::run;

std::uint32_t module(const char* name) { return run({0, pack(36869, 0, 0), pack(1, 0, 0), atom(name), E}); }
// Width 0 leaves the width field out altogether, which is how the stage, its states and its task
// are made.
std::uint32_t member(std::uint32_t code, const char* name, std::uint32_t parent, std::uint32_t width) {
  if (width == 0) return run({0, pack(code, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent, E});
  return run({0, pack(code, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent, pack(3, 0, width), E});
}
// Statement blocks have no name. They are placed under their parent by the sequence number in the
// tag 6 word.
std::uint32_t block(std::uint32_t code, std::uint32_t seq, std::uint32_t parent) {
  return run({0, pack(code, 0, 0), pack(6, 0, seq), pack(2, 0, 0), parent, E});
}
// The words in op are the operation in prefix order, each code followed by its operands. For
// example kWrTerm, s, kAdd, kRdTerm, a, kRdTerm, b means s = a + b.
template <typename... W>
std::uint32_t simple(std::uint32_t code, std::uint32_t seq, std::uint32_t parent, W... op) {
  return run({0, pack(code, 0, 0), pack(6, 0, seq), pack(2, 0, 0), parent, pack(5, 0, 0),
              static_cast<std::uint32_t>(op)..., E});
}
// The operation code sits in the upper 16 bits: kAdd is code 0xD204 with a lower half of 0.
constexpr std::uint32_t kRdTerm = 0xD1210000, kRdReg = 0xD1230000, kWrTerm = 0xD2220000,
                        kWrReg = 0xD2240000, kAdd = 0xD2040000, kRdMem = 0xD2250000,
                        kWrMem = 0xD3260000, kTransfer = 0xD2480000, kGenerate = 0xDF420000;
constexpr std::uint32_t kSimple = 47328, kPar = 41142, kAlt = 41846, kIf = 47469, kElse = 43885;
// The lower half carries the width, and the value itself must follow as the next word, as in
// constant(8), 5.
std::uint32_t constant(std::uint32_t width) { return 0xD0010000 | width; }

// The classes are looked up by name, so they must still be loaded and not be hidden by a newer
// class of the same name. One class is written as R1_1, several as R1_2.
bool save(const std::string& dir, const char* file, std::initializer_list<const char*> classes) {
  std::FILE* out = std::fopen((dir + "/" + file).c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = model_write_header(out, classes.size() == 1 ? ModelRelease::R1_1 : ModelRelease::R1_2);
  // The write stands before "&& ok", so later classes are still written after a failure while ok
  // stays false.
  for (const char* c : classes) ok = model_write_class(out, find_class(c)) && ok;
  // fclose comes first so that the file is closed even when ok is already false; its result counts
  // because buffered data may fail only at this point.
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_model_files <directory>\n");
    return 2;
  }
  value_init();
  const std::string dir = argv[1];

  testing::make_counter("counter");

  {  // 8-bit adder: s = a + b
    const auto m = module("add8");
    const auto a = member(33201, "a", m, 8), b = member(33201, "b", m, 8), s = member(33457, "s", m, 8);
    const auto p = block(kPar, 1, m);
    simple(kSimple, 1, p, kWrTerm, s, kAdd, kRdTerm, a, kRdTerm, b);
  }
  {  // accumulator: q = r; if en then r := r + d
    const auto m = module("acc");
    const auto d = member(33201, "d", m, 8), en = member(33201, "en", m, 1),
               q = member(33457, "q", m, 8);
    // The tag 11 word gives the initial value, here 0 in 8 bits.
    const auto r = run({0, pack(35249, 0, 0), pack(1, 0, 0), atom("r"), pack(2, 0, 0), m,
                        pack(3, 0, 8), pack(11, 0, 8), 0, E});
    const auto p = block(kPar, 1, m);
    simple(kSimple, 1, p, kWrTerm, q, kRdReg, r);
    const auto alt = block(kAlt, 2, p);
    // The operation of the if statement is its condition, and the statements created under it are
    // its body. The if and else blocks are numbered 1 and 2 under the alt block.
    const auto c = simple(kIf, 1, alt, kRdTerm, en);
    simple(kSimple, 1, c, kWrReg, r, kAdd, kRdReg, r, kRdTerm, d);
    const auto e = block(kElse, 2, alt);
    simple(kSimple, 1, e, kWrReg, r, kRdReg, r);
  }
  {  // ram of 16 bytes with address, data in, write enable and data out
    const auto m = module("mem");
    const auto addr = member(33201, "addr", m, 4), din = member(33201, "din", m, 8),
               we = member(33201, "we", m, 1), dout = member(33457, "dout", m, 8);
    // The tag 4 word is followed by the length, 16 words, exactly what the 4-bit addr can reach.
    const auto ram = run({0, pack(35761, 0, 0), pack(1, 0, 0), atom("m"), pack(2, 0, 0), m,
                          pack(3, 0, 8), pack(4, 0, 0), 16, E});
    const auto p = block(kPar, 1, m);
    simple(kSimple, 1, p, kWrTerm, dout, kRdMem, ram, kRdTerm, addr);
    const auto alt = block(kAlt, 2, p);
    const auto c = simple(kIf, 1, alt, kRdTerm, we);
    // A memory write takes the ram, then the address operation, then the data operation.
    simple(kSimple, 1, c, kWrMem, ram, kRdTerm, addr, kRdTerm, din);
  }
  {  // two levels: outer drives the submodule u of class inner (y = x)
    const auto in = module("inner");
    const auto x = member(33201, "x", in, 8), y = member(33457, "y", in, 8);
    simple(kSimple, 1, block(kPar, 1, in), kWrTerm, y, kRdTerm, x);
    // The submodule's declaration: an interface class holding inner's terminals.
    const auto face = module("inner");
    member(33201, "x", face, 8), member(33457, "y", face, 8);
    const auto m = module("outer");
    const auto i = member(33201, "i", m, 8), o = member(33457, "o", m, 8);
    const auto u = run({0, pack(37510, 0, 0), pack(1, 0, 0), atom("u"), pack(2, 0, 0), m,
                        pack(13, 0, 0), face, E});
    // The interface class is also called inner and, being newer, hides the real one. It must leave
    // the loaded list before save() runs, or find_class("inner") would give the class without
    // statements.
    run({2, face});
    // outer must use the terminals that belong to u, not those of either inner class, so they are
    // looked up by path from u.
    const auto ux = run({1, u, atom("x")}), uy = run({1, u, atom("y")});
    simple(kSimple, 1, u, kWrTerm, ux, kRdTerm, i);
    simple(kSimple, 1, block(kPar, 1, m), kWrTerm, o, kRdTerm, uy);
  }
  {  // a stage with two states and a task
    const auto m = module("fsm");
    const auto r = run({0, pack(35249, 0, 0), pack(1, 0, 0), atom("r"), pack(2, 0, 0), m,
                        pack(3, 0, 8), pack(11, 0, 8), 0, E});
    const auto st = member(35925, "st", m, 0);
    const auto s0 = member(36502, "s0", st, 0), s1 = member(36502, "s1", st, 0);
    const auto t = member(36793, "t", st, 0);
    run({4, t, pack(7, 0, 1), r});
    // The stage is changed after its creation because s0 needs st as its parent and so cannot
    // exist earlier. Tag 11, which gives a register its initial value, names the state here.
    run({4, st, pack(11, 0, 0), s0});
    simple(kSimple, 1, s0, kTransfer, st, s1);
    simple(kSimple, 1, s1, kGenerate, 0, t, constant(8), 5);
  }

  // The chain stops at the first file that fails, so later files are then not written.
  bool ok = save(dir, "counter.vsv", {"counter"}) && save(dir, "add8.vsv", {"add8"}) &&
            save(dir, "acc.vsv", {"acc"}) && save(dir, "mem.vsv", {"mem"}) &&
            save(dir, "hier.vsv", {"outer", "inner"}) && save(dir, "fsm.vsv", {"fsm"});
  return ok ? 0 : 1;
}
