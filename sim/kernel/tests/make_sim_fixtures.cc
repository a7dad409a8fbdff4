// Writes the translated-model files of the simulation cases: each design is built from
// design-model records exactly as the translator sends them, then saved.
//   make_sim_fixtures <directory>
#include <cstdio>
#include <initializer_list>
#include <string>

#include "sim/model/classes.h"
#include "sim/model/model_file.h"
#include "sim/kernel/tests/sim_designs.h"

namespace {

using namespace velquor::model;
using namespace velquor::kernel::testing;

bool save(const std::string& dir, const char* file, std::initializer_list<const char*> classes) {
  std::FILE* out = std::fopen((dir + "/" + file).c_str(), "wb");
  if (out == nullptr) return false;
  bool ok = model_write_header(out, ModelRelease::R1_1);
  for (const char* cls : classes) ok = model_write_class(out, find_class(cls)) && ok;
  return std::fclose(out) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sim_fixtures <directory>\n");
    return 2;
  }
  value_init();
  const std::string dir = argv[1];
  {  // two statements write different constants to one terminal
    const auto m = module("conflict");
    const auto q = member(kOutput, "q", m, 8);
    const auto p = block(kPar, 1, m);
    simple(1, p, kWrTerm, q, constant(8), 1);
    simple(2, p, kWrTerm, q, constant(8), 2);
  }
  {  // two terminals that feed each other without a register; q follows t1
    const auto m = module("loop");
    const auto q = member(kOutput, "q", m, 1);
    const auto t1 = member(kInternal, "t1", m, 1), t2 = member(kInternal, "t2", m, 1);
    const auto p = block(kPar, 1, m);
    simple(1, p, kWrTerm, t1, kRdTerm, t2);
    simple(2, p, kWrTerm, t2, kRdTerm, t1);
    simple(3, p, kWrTerm, q, kRdTerm, t1);
  }
  {  // a stage walking s0 -> s1 -> s2 -> s0 while its task runs; s1 counts, s2 ends the task
    // and starts it again through a generate with the count as argument
    const auto m = module("walk");
    const auto n = reg("n", m, 8, 0);
    const auto k = reg("k", m, 8, 0);
    const auto o = member(kOutput, "o", m, 8);
    simple(1, block(kPar, 1, m), kWrTerm, o, kRdReg, n);
    const auto st = member(kStage, "st", m, 0);
    const auto s0 = member(kState, "s0", st, 0), s1 = member(kState, "s1", st, 0),
               s2 = member(kState, "s2", st, 0);
    const auto t = member(kTask, "t", st, 0);
    run({4, t, pack(7, 0, 1), k});
    run({4, st, pack(11, 0, 0), s0});
    simple(1, block(kPar, 1, s0), kTransfer, st, s1);
    const auto p1 = block(kPar, 1, s1);
    simple(1, p1, kWrReg, n, kAdd, kRdReg, n, constant(8), 1);
    simple(2, p1, kTransfer, st, s2);
    const auto p2 = block(kPar, 1, s2);
    simple(1, p2, kTransfer, st, s0);
    simple(2, p2, kTerminate, t, 0);
    simple(3, p2, kGenerate, 0, t, kRdReg, n);
  }
  {  // an instruction terminal whose behaviour counts and drives a terminal while it is invoked
    const auto m = module("ctl");
    const auto go = member(kInstrInput, "go", m, 1);
    const auto n = reg("n", m, 8, 0);
    const auto o = member(kOutput, "o", m, 8);
    const auto busy = member(kInternal, "busy", m, 1);
    simple(1, block(kPar, 1, m), kWrTerm, o, kRdReg, n);
    const auto p = block(kPar, 1, go);
    simple(1, p, kWrReg, n, kAdd, kRdReg, n, constant(8), 1);
    simple(2, p, kWrTerm, busy, constant(1), 1);
  }
  {  // a loop that a known input breaks: t1 := t2 & c; t2 := t1
    const auto m = module("loopand");
    const auto c = member(kInput, "c", m, 1), q = member(kOutput, "q", m, 1);
    const auto t1 = member(kInternal, "t1", m, 1), t2 = member(kInternal, "t2", m, 1);
    const auto p = block(kPar, 1, m);
    simple(1, p, kWrTerm, t1, kAnd, kRdTerm, t2, kRdTerm, c);
    simple(2, p, kWrTerm, t2, kRdTerm, t1);
    simple(3, p, kWrTerm, q, kRdTerm, t1);
  }
  {  // a stage that calls a segment from state a; the segment counts and returns to b
    const auto m = module("calls");
    const auto n = reg("n", m, 8, 0);
    const auto st = member(kStage, "st", m, 0);
    const auto a = member(kState, "a", st, 0), b = member(kState, "b", st, 0);
    const auto sg = member(kSegment, "sg", st, 0);
    const auto s1 = member(kState, "s1", sg, 0);
    member(kTask, "t", st, 0);
    run({4, st, pack(11, 0, 0), a});
    run({4, sg, pack(11, 0, 0), s1});
    simple(1, block(kPar, 1, a), kCall, st, 0, sg, b);
    const auto p1 = block(kPar, 1, s1);
    simple(1, p1, kWrReg, n, kAdd, kRdReg, n, constant(8), 1);
    simple(2, p1, kReturn, st, sg);
    simple(1, block(kPar, 1, b), kTransfer, st, a);
  }
  {  // an instruction terminal with an argument, invoked under a condition: n := n + a
    const auto m = module("inv");
    const auto x = member(kInput, "x", m, 1);
    const auto n = reg("n", m, 8, 0);
    const auto a = member(kInternal, "a", m, 8);
    const auto inc = member(kInstrInternal, "inc", m, 1);
    run({4, inc, pack(7, 0, 1), a});
    simple(1, block(kPar, 1, inc), kWrReg, n, kAdd, kRdReg, n, kRdTerm, a);
    const auto alt = block(kAlt, 1, block(kPar, 1, m));
    const auto c = stmt(kIf, 1, alt, kRdTerm, x);
    simple(1, c, kInvoke, 0, inc, constant(8), 3);
  }
  {  // a top holding the submodule u of class calls: a stage and a segment one level down
    const auto face = module("calls");  // the declaration; calls has no terminals
    const auto m = module("deep");
    reg("k", m, 8, 1);
    run({0, pack(37510, 0, 0), pack(1, 0, 0), atom("u"), pack(2, 0, 0), m, pack(13, 0, 0), face, E});
    run({2, face});
  }
  bool ok = save(dir, "inv.vsv", {"inv"}) && save(dir, "loopand.vsv", {"loopand"}) &&
            save(dir, "calls.vsv", {"calls"}) && save(dir, "ctl.vsv", {"ctl"}) &&
            save(dir, "conflict.vsv", {"conflict"}) && save(dir, "loop.vsv", {"loop"}) &&
            save(dir, "walk.vsv", {"walk"}) && save(dir, "deep.vsv", {"deep", "calls"});
  return ok ? 0 : 1;
}
