/*
 * Drives the in-process minimizer through Prolog goals and checks what it prints. A test writes a
 * problem as cover text to a temporary file, runs directives on it in an engine session, and
 * compares the output either with a fixed string or, for random problems, point by point with the
 * original function. The loaded problem lives outside the sessions, so a program that loads one
 * has to end with intmini2, or the next intmini would fail.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "prolog/tests/engine_session.h"
#include "synth/multilevel/synth_builtins.h"
#include "synth/multilevel/tests/block.h"
#include "tests/support/temp_files.h"

namespace velquor::multilevel {
namespace {

using prolog::testing::EngineSession;

// A problem over `inputs` binary parts and one output part of `outputs` positions; each cube
// row is the text of its parts.
struct Problem {
  int inputs = 0, outputs = 0;
  std::vector<std::string> on, dc;

  // Two inputs and one output give the header "# 2 2 1". Three sections follow, each closed by
  // '@', because intmini reads three covers; the third is left empty here.
  std::string text() const {
    std::ostringstream t;
    t << "#";
    for (int i = 0; i < inputs; ++i) t << " 2";
    t << " " << outputs << "\n";
    for (auto& c : on) t << c << "\n";
    t << "@\n";
    for (auto& c : dc) t << c << "\n";
    t << "@\n@\n";
    return t.str();
  }
  // Whether cube text c (parts separated by blanks) holds point x in output j.
  bool holds(const std::string& c, std::uint32_t x, int j) const {
    std::istringstream w(c);
    std::string part;
    for (int i = 0; i < inputs; ++i) {
      w >> part;
      // Bit i of x picks the position in part i, so "11" accepts both values. For x = 2 the cube
      // "10 01 1" holds: input 0 is 0 and finds '1' at position 0, input 1 is 1 and finds '1' at
      // position 1.
      if (part[(x >> i) & 1u] != '1') return false;
    }
    w >> part;
    return part[static_cast<std::size_t>(j)] == '1';
  }
  bool in(const std::vector<std::string>& cover, std::uint32_t x, int j) const {
    for (auto& c : cover)
      if (holds(c, x, j)) return true;
    return false;
  }
};

// Clauses that print every cube of the loaded cover as cover text, one per line, then "END".
std::string walk_clauses(const Problem& p) {
  std::ostringstream c;
  c << "bit(H, P, Q) :- intmini1(H, P, Q, B, _), display(B).\n";
  // This clause comes first and cuts, because 0 marks the end of the cover and intmini1 fails on
  // it as a handle.
  c << "cubes(0) :- !, display('END'), nl.\n";
  c << "cubes(H) :- ";
  // The bound is inclusive: part p.inputs is the output part, with p.outputs positions instead of
  // 2.
  for (int i = 0; i <= p.inputs; ++i) {
    const int size = i < p.inputs ? 2 : p.outputs;
    for (int j = 0; j < size; ++j) c << "bit(H, " << i << ", " << j << "), ";
    c << "display(' '),\n  ";
  }
  c << "nl, intmini1(H, 0, 0, _, R), cubes(R).\n";
  return c.str();
}

class IntminiTest : public ::testing::Test, testing::InBuildTree {
 protected:
  IntminiTest() { install_synthesis_builtins(); }
  std::string run(const std::string& program) { return session_.run(program); }
  EngineSession session_;
  test_support::TempDir dir_{"velquor-intmini"};
};

// Lines before "COUNT " are skipped, which drops the minimizer's own report. Without a COUNT line
// *count keeps the caller's value, so a failed goal shows as -1 against 0 cubes.
std::vector<std::string> cubes_of(const std::string& out, int* count) {
  std::vector<std::string> cubes;
  std::istringstream in(out);
  std::string line;
  bool on = false;
  while (std::getline(in, line)) {
    if (line.rfind("COUNT ", 0) == 0) {
      *count = std::stoi(line.substr(6));
      on = true;
      continue;
    }
    if (line == "END") on = false;
    else if (on) cubes.push_back(line);
  }
  return cubes;
}

TEST_F(IntminiTest, MinimizedCoverKeepsTheFunctionAndItsLengthIsTheCount) {
  // The fixed seed makes each run test the same problems.
  std::mt19937 rng(5);
  for (int round = 0; round < 20; ++round) {
    Problem p;
    p.inputs = 2 + static_cast<int>(rng() % 3);
    p.outputs = 1 + static_cast<int>(rng() % 2);
    auto random_cube = [&] {
      std::string c;
      for (int i = 0; i < p.inputs; ++i) c += std::string(i ? " " : "") + (rng() % 3 == 0 ? "11" : rng() % 2 ? "01" : "10");
      std::string o;
      for (int j = 0; j < p.outputs; ++j) o += rng() % 2 ? '1' : '0';
      // A cube with no output position would hold no point at all, so the first output is switched
      // on.
      if (o.find('1') == std::string::npos) o[0] = '1';
      return c + " " + o;
    };
    for (int k = 1 + static_cast<int>(rng() % 5); k > 0; --k) p.on.push_back(random_cube());
    if (rng() % 2) p.dc.push_back(random_cube());
    const auto file = dir_.write("p" + std::to_string(round), p.text());
    EngineSession fresh;  // each problem has clauses of its own
    // intmini2 stands last in the goal: the cubes are read from the loaded cover, and the next
    // round can load only after the release.
    std::string out = fresh.run(walk_clauses(p) + ":- intmini(0, '" + file.string() +
                          "', C, H), display('COUNT '), display(C), nl, cubes(H), intmini2.\n");
    int count = -1;
    const auto cubes = cubes_of(out, &count);
    SCOPED_TRACE(p.text() + out);
    EXPECT_EQ(count, static_cast<int>(cubes.size()));
    for (std::uint32_t x = 0; x < (1u << p.inputs); ++x)
      for (int j = 0; j < p.outputs; ++j) {
        // On-set and don't-care cubes are drawn independently and may overlap, so the result is
        // compared with the on-set only at points outside the don't-care cover.
        const bool want = p.in(p.on, x, j), free = p.in(p.dc, x, j), got = p.in(cubes, x, j);
        if (!free) ASSERT_EQ(got, want) << "point " << x << " output " << j;
        else ASSERT_TRUE(got || !want || free);
      }
  }
}

TEST_F(IntminiTest, OneProblemAtATimeAndEveryWrongArgumentFails) {
  // The function is input 0 OR input 1, which needs two cubes, hence the count of 2 in both
  // reports below.
  Problem p{2, 1, {"01 11 1", "11 01 1"}, {}};
  const auto file = dir_.write("p", p.text());
  const std::string f = "'" + file.string() + "'";
  // The handle is kept with atom_value_set because variables do not outlive their directive. With
  // two inputs the parts are 0 to 2, so part 3 is the first one out of range, as position 2 is in
  // part 0.
  std::string out = run(
      "try(G) :- G, !, display(yes), nl.\n"
      "try(_) :- display(no), nl.\n"
      ":- intmini(0, " + f + ", _, H), atom_value_set(h, H).\n"
      ":- try(intmini(0, " + f + ", _, _)).\n"           // a problem is loaded
      ":- atom_value_read(h, H), try(intmini1(H, 0, 2, _, _)).\n"   // position out of range
      ":- atom_value_read(h, H), try(intmini1(H, 3, 0, _, _)).\n"   // part out of range
      ":- try(intmini1(12345, 0, 0, _, _)).\n"           // not a cube of the cover
      ":- atom_value_read(h, H), try(intmini1(H, 0, 0, 1, _)).\n"   // bound bit
      ":- atom_value_read(h, H), try(intmini1(H, 0, 0, B, R)).\n"
      ":- intmini2, intmini2, try(intmini1(1, 0, 0, _, _)).\n"      // nothing loaded
      ":- try(intmini(0, " + f + ", _, _)), intmini2.\n"
      ":- try(intmini(x, " + f + ", _, _)).\n");
  EXPECT_EQ(out, "** Nof cubes = 2 **\nno\nno\nno\nno\nno\nyes\nno\n** Nof cubes = 2 **\nyes\nno\n");
}

TEST_F(IntminiTest, MissingFileAndFileWithoutHeaderFail) {
  const auto empty = dir_.write("empty", "no header here\n");
  ::testing::internal::CaptureStderr();
  // The last goal prints yes: intmini2 succeeds with nothing loaded, and the two failed loads
  // leave nothing behind.
  std::string out = run(
      "try(G) :- G, !, display(yes), nl.\n"
      "try(_) :- display(no), nl.\n"
      ":- try(intmini(0, '" + (dir_ / "absent").string() + "', _, _)).\n"
      ":- try(intmini(0, '" + empty.string() + "', _, _)).\n"
      ":- try(intmini2).\n");
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "no\nno\nyes\n");
  EXPECT_NE(err.find("?mini: can't open " + (dir_ / "absent").string() + "."), std::string::npos) << err;
}

TEST_F(IntminiTest, EmptyOnSetGivesAnEmptyCover) {
  // The only cube is a don't-care, so the minimizer may leave it out; the count and the handle are
  // then both 0.
  Problem p{2, 1, {}, {"01 11 1"}};
  const auto file = dir_.write("p", p.text());
  std::string out = run(":- intmini(0, '" + file.string() + "', C, H), display(C), display(' '), display(H), nl, intmini2.\n");
  EXPECT_EQ(out, "** Nof cubes = 0 **\n0 0\n");
}

}  // namespace
}  // namespace velquor::multilevel
