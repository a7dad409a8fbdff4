/*
 * Checks sweep_hsl by giving it netlist text and examining the text and the gate counts it
 * returns. The small cases compare the swept cell as a whole, the larger ones look for particular
 * gate lines. For the adders the gate names do not matter: chained_adders generates the cell, and
 * AdderCell parses the swept text and computes its sums, so that a restructured netlist is judged
 * by its function and size. In the netlists n-0 is constant low, n-1 is constant high, and the
 * last net of a logic gate is its output.
 */
#include "synth/multilevel/hsl_sweep.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <tuple>
#include <vector>

namespace velquor::multilevel {
namespace {

// A cell with inputs on n-2 and n-3 and its output pin on the last net line.
std::string cell(const std::string& items, const std::string& nets) {
  // Input and expected text both come from this frame, so a comparison also demands that the
  // header, the constant cells and the input pins come through unchanged.
  return "name: c;\next: a<1:0>, y;\ntypes: and--2(in1, in2 #inputs, out #outputs),\n"
         "  high-(out #outputs);\n" +
         items + "  low-: k-0(n-0);\n  high-: k-1(n-1);\nend-types;\nnet-section;\n" +
         "  n-2 = (.a<0>);\n  n-3 = (.a<1>);\n" + nets + "end-section;\nend;\n";
}

struct Case {
  const char* what;
  // The nets are given separately for the result because a pin can move to another net when the
  // gate that drove it goes.
  std::string items, nets, swept_items, swept_nets;
};

TEST(HslSweep, FoldsSharesAndRemoves) {
  // In the first case g-2 repeats g-1, so g-3 becomes an OR of n-4 with itself; that is n-4, and
  // pin y moves there from n-6. In the clock enable case n-13 is n-2 ? n-3 : n-20, and n-20 is the
  // register's own output: n-3 becomes the data and n-2 replaces the constant high as the enable.
  // New gates and nets are numbered on from the highest in use, as g-9 and n-18 after g-8 and
  // n-17.
  const Case cases[] = {
      {"identical gates with swapped inputs are one gate",
       "  and--2: g-1(n-2, n-3, n-4);\n  and--2: g-2(n-3, n-2, n-5);\n  or--2: g-3(n-4, n-5, n-6);\n",
       "  n-6 = (.y);\n", "  and--2: g-1(n-2, n-3, n-4);\n", "  n-4 = (.y);\n"},
      {"one inverter per net, and a double inversion is the net itself",
       "  inv-: g-1(n-2, n-4);\n  inv-: g-2(n-2, n-5);\n  inv-: g-3(n-5, n-6);\n"
       "  and--2: g-4(n-4, n-3, n-7);\n  and--2: g-5(n-5, n-6, n-8);\n  or--2: g-6(n-7, n-8, n-9);\n",
       "  n-9 = (.y);\n",
       "  inv-: g-1(n-2, n-4);\n  and--2: g-4(n-4, n-3, n-7);\n", "  n-7 = (.y);\n"},
      {"a gate that nothing reads goes, with the gates only it reads",
       "  eor--2: g-1(n-2, n-3, n-4);\n  inv-: g-2(n-4, n-5);\n  and--2: g-3(n-2, n-3, n-6);\n",
       "  n-6 = (.y);\n", "  and--2: g-3(n-2, n-3, n-6);\n", "  n-6 = (.y);\n"},
      {"constants fold: an exclusive or with high is an inverter",
       "  eor--2: g-1(n-2, n-1, n-4);\n  and--3: g-2(n-4, n-1, n-3, n-5);\n", "  n-5 = (.y);\n",
       "  inv-: g-1(n-2, n-4);\n  and--2: g-2(n-4, n-3, n-5);\n", "  n-5 = (.y);\n"},
      {"registers and submodule cells keep what they read",
       "  inv-: g-1(n-2, n-4);\n  inv-: g-2(n-2, n-5);\n"
       "  regr-1: r-reg0(n-5, n-1, ck-m, ck-s, ck-r, n-6, n-7);\n",
       "  n-6 = (.y);\n",
       "  inv-: g-1(n-2, n-4);\n  regr-1: r-reg0(n-4, n-1, ck-m, ck-s, ck-r, n-6, n-7);\n",
       "  n-6 = (.y);\n"},
      {"a register that holds its value under a condition loads on its clock enable",
       "  inv-: g-1(n-2, n-10);\n  and--2: g-2(n-2, n-3, n-11);\n  and--2: g-3(n-10, n-20, n-12);\n"
       "  or--2: g-4(n-11, n-12, n-13);\n  regr-1: r-reg0(n-13, n-1, ck-m, ck-s, ck-r, n-20, n-21);\n",
       "  n-20 = (.y);\n", "  regr-1: r-reg0(n-3, n-2, ck-m, ck-s, ck-r, n-20, n-21);\n",
       "  n-20 = (.y);\n"},
      {"s ? (t ? x : b) : b is one multiplexer under s & t",
       "  inv-: g-1(n-3, n-10);\n  and--2: g-2(n-3, n-4, n-11);\n  and--2: g-3(n-10, n-2, n-12);\n"
       "  or--2: g-4(n-11, n-12, n-13);\n  inv-: g-5(n-5, n-14);\n  and--2: g-6(n-5, n-13, n-15);\n"
       "  and--2: g-7(n-14, n-2, n-16);\n  or--2: g-8(n-15, n-16, n-17);\n",
       "  n-17 = (.y);\n",
       "  and--2: g-9(n-5, n-3, n-18);\n  and--2: g-10(n-18, n-4, n-19);\n  inv-: g-11(n-18, n-20);\n"
       "  and--2: g-12(n-20, n-2, n-21);\n  or--2: g-8(n-19, n-21, n-17);\n",
       "  n-17 = (.y);\n"},
      {"x & (x | y) is x: a gate that a cut shows to be a net goes, and what only it read",
       "  and--2: g-1(n-2, n-3, n-4);\n  or--2: g-2(n-4, n-3, n-5);\n  and--2: g-3(n-5, n-3, n-6);\n"
       "  eor--2: g-4(n-6, n-2, n-7);\n",
       "  n-7 = (.y);\n", "  eor--2: g-4(n-3, n-2, n-7);\n", "  n-7 = (.y);\n"},
      {"(x | y) & ~y is x & ~y: one gate over the cut, through an inverter already made",
       "  inv-: g-1(n-3, n-4);\n  or--2: g-2(n-2, n-3, n-5);\n  and--2: g-3(n-5, n-4, n-6);\n",
       "  n-6 = (.y);\n", "  inv-: g-1(n-3, n-4);\n  and--2: g-3(n-4, n-2, n-6);\n",
       "  n-6 = (.y);\n"},
      {"an AND of inverters that only it reads is the inverse of an OR",
       "  inv-: g-1(n-2, n-4);\n  inv-: g-2(n-3, n-5);\n  and--2: g-3(n-4, n-5, n-6);\n",
       "  n-6 = (.y);\n", "  or--2: g-4(n-2, n-3, n-7);\n  inv-: g-3(n-7, n-6);\n",
       "  n-6 = (.y);\n"},
      {"a | (b | c) reads a | b where that gate is made already, and b | c goes",
       "  or--2: g-1(n-2, n-3, n-5);\n  or--2: g-2(n-3, n-4, n-6);\n  or--2: g-3(n-2, n-6, n-7);\n",
       "  n-5 = (.y);\n  n-7 = (.z);\n",
       "  or--2: g-1(n-2, n-3, n-5);\n  or--2: g-3(n-5, n-4, n-7);\n",
       "  n-5 = (.y);\n  n-7 = (.z);\n"},
      {"an inverter that a pin reads as well stays",
       "  inv-: g-1(n-2, n-4);\n  inv-: g-2(n-3, n-5);\n  or--2: g-3(n-4, n-5, n-6);\n",
       "  n-6 = (.y);\n  n-4 = (.z);\n",
       "  inv-: g-1(n-2, n-4);\n  inv-: g-2(n-3, n-5);\n  or--2: g-3(n-4, n-5, n-6);\n",
       "  n-6 = (.y);\n  n-4 = (.z);\n"},
  };
  for (const Case& c : cases) {
    SweepStats st;
    // The match is exact, so gate order, input order and numbering are part of what is expected.
    EXPECT_EQ(sweep_hsl(cell(c.items, c.nets), &st), cell(c.swept_items, c.swept_nets)) << c.what;
  }
}

// A register written by two writes under exclusive conditions (s and ~s), each under an
// address hit of its own (h, g): the data takes the select they differ by, not the first
// write's whole condition, so that every register the two writes reach shares it.
TEST(HslSweep, TwoExclusiveWritesShareTheirDataSelect) {
  // cell() has only two input pins; this netlist needs five.
  const std::string head =
      "name: c;\next: a<4:0>, y;\ntypes: and--2(in1, in2 #inputs, out #outputs),\n"
      "  high-(out #outputs);\n";
  const std::string tail =
      "  low-: k-0(n-0);\n  high-: k-1(n-1);\nend-types;\nnet-section;\n"
      "  n-2 = (.a<0>);\n  n-3 = (.a<1>);\n  n-4 = (.a<2>);\n  n-5 = (.a<3>);\n"
      "  n-6 = (.a<4>);\n  n-20 = (.y);\nend-section;\nend;\n";
  // Here s is n-2, h is n-3, g is n-4, the data x and z are n-5 and n-6, and the register's output
  // is n-20. The gates up to g-7 form n-16 = (~s & g) ? z : n-20, and the rest form n-21 = (s & h)
  // ? x : n-16. When neither write hits, the register reloads its own value.
  const std::string items =
      "  inv-: g-1(n-2, n-10);\n  and--2: g-2(n-2, n-3, n-11);\n  and--2: g-3(n-10, n-4, n-12);\n"
      "  inv-: g-4(n-12, n-13);\n  and--2: g-5(n-12, n-6, n-14);\n  and--2: g-6(n-13, n-20, n-15);\n"
      "  or--2: g-7(n-14, n-15, n-16);\n  inv-: g-8(n-11, n-17);\n  and--2: g-9(n-11, n-5, n-18);\n"
      "  and--2: g-10(n-17, n-16, n-19);\n  or--2: g-11(n-18, n-19, n-21);\n"
      "  regr-1: r-reg0(n-21, n-1, ck-m, ck-s, ck-r, n-20, n-22);\n";
  const std::string swept = sweep_hsl(head + items + tail);
  // The data: s ? x : z, over s itself.
  EXPECT_NE(swept.find("and--2: g-13(n-2, n-5, n-24);\n"), std::string::npos) << swept;
  // The existing inverter net n-10 serves as ~s. Choosing by s alone is enough: with s high and h
  // low the register is to hold, so it does not matter that x stands at its data input.
  EXPECT_NE(swept.find("and--2: g-14(n-10, n-6, n-25);\n"), std::string::npos) << swept;
  EXPECT_NE(swept.find("or--2: g-15(n-24, n-25, n-26);\n"), std::string::npos) << swept;
  // The enable is n-23, the first net number after the input's highest, n-22. The string stops
  // there because the clock and output nets are not the point.
  EXPECT_NE(swept.find("regr-1: r-reg0(n-26, n-23, "), std::string::npos) << swept;
}

// The majority of three nets and, made apart, the majority of their inverses (its
// complement): the second becomes an inverter of the first, and the gates only it read go.
TEST(HslSweep, AGateWithTheComplementOfAnEarlierOneIsItsInverse) {
  // With a = b = 1 and c = 0, n-10 is 1 and so the majority n-13 is 1. On the inverse side n-23
  // and n-24 are both 0, hence n-25 and n-26 are 0, the complement.
  const std::string text =
      "name: c;\next: a<2:0>, y<1:0>;\ntypes: and--2(in1, in2 #inputs, out #outputs),\n"
      "  high-(out #outputs);\n"
      "  and--2: g-1(n-2, n-3, n-10);\n  eor--2: g-2(n-2, n-3, n-11);\n"
      "  and--2: g-3(n-4, n-11, n-12);\n  or--2: g-4(n-10, n-12, n-13);\n"
      "  inv-: g-5(n-2, n-20);\n  inv-: g-6(n-3, n-21);\n  inv-: g-7(n-4, n-22);\n"
      "  and--2: g-8(n-20, n-21, n-23);\n  or--2: g-9(n-20, n-21, n-24);\n"
      "  and--2: g-10(n-22, n-24, n-25);\n  or--2: g-11(n-23, n-25, n-26);\n"
      "  low-: k-0(n-0);\n  high-: k-1(n-1);\nend-types;\nnet-section;\n"
      "  n-2 = (.a<0>);\n  n-3 = (.a<1>);\n  n-4 = (.a<2>);\n  n-13 = (.y<0>);\n"
      "  n-26 = (.y<1>);\nend-section;\nend;\n";
  const std::string swept = sweep_hsl(text);
  // The gate keeps its name and its output net, so pin y<1> stays on n-26.
  EXPECT_NE(swept.find("  inv-: g-11(n-13, n-26);\n"), std::string::npos) << swept;
  EXPECT_EQ(swept.find("g-8("), std::string::npos) << swept;
  EXPECT_EQ(swept.find("g-10("), std::string::npos) << swept;
}

TEST(HslSweep, LeavesALoopAndAnUnknownFormAlone) {
  // g-1 reads n-5, which g-2 drives, and g-2 reads n-4, which g-1 drives: the gates have no
  // evaluation order.
  const std::string loop = cell("  and--2: g-1(n-2, n-5, n-4);\n  and--2: g-2(n-4, n-3, n-5);\n",
                                "  n-5 = (.y);\n");
  EXPECT_EQ(sweep_hsl(loop), loop);
  const std::string odd = "name: c;\nnot a netlist\n";
  EXPECT_EQ(sweep_hsl(odd), odd);
}

TEST(HslSweep, InALoopOnlyDoubleInversionsAndUnreadGatesGo) {
  // n-5 is n-4 inverted twice, so g-4 and pin y read n-4 directly and both inverters go. Nothing
  // reads n-7, so g-3 goes too. What is left still reads its own output.
  const std::string toggle =
      cell("  inv-: g-1(n-4, n-6);\n  inv-: g-2(n-6, n-5);\n  inv-: g-3(n-2, n-7);\n"
           "  and--2: g-4(n-5, n-2, n-4);\n",
           "  n-5 = (.y);\n");
  EXPECT_EQ(sweep_hsl(toggle), cell("  and--2: g-4(n-4, n-2, n-4);\n", "  n-4 = (.y);\n"));
}

// Two W-bit ripple adders as the synthesis program writes them, the second adding z to the
// first's sum; the sum is the pin y (and, with `share`, the first sum the pin t as well).
// Nets: x n-100.., y n-200.., z n-300.., the gates from n-1000 on.
std::string chained_adders(int w, bool share) {
  std::string items, nets, ext = "name: c;\next: x<" + std::to_string(w - 1) + ":0>, y<" +
                                 std::to_string(w - 1) + ":0>, z<" + std::to_string(w - 1) +
                                 ":0>, s<" + std::to_string(w - 1) + ":0>";
  // gate() raises n before use, so the first gate net is n-1001. It returns the output net's
  // number, which lets calls nest.
  int n = 1000, g = 0;
  auto gate = [&](const char* type, int a, int b) {
    items += "  " + std::string(type) + ": g-" + std::to_string(++g) + "(n-" + std::to_string(a) +
             ", n-" + std::to_string(b) + ", n-" + std::to_string(++n) + ");\n";
    return n;
  };
  auto adder = [&](const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> s;
    // No carry exists before bit 0, which therefore takes a half adder of two gates.
    int c = -1;
    for (int i = 0; i < w; ++i) {
      const int p = gate("eor--2", a[i], b[i]);
      if (c < 0) {
        s.push_back(p);
        c = gate("and--2", a[i], b[i]);
        continue;
      }
      s.push_back(gate("eor--2", p, c));
      // The top bit makes no carry, so sums wrap at w bits. One adder has 2 gates for bit 0, 5 for
      // each middle bit and 2 for the top bit, 5w - 6 in all for w of at least 2. The two AND
      // calls may be evaluated in either order, so their numbers can vary; the tests on this
      // netlist compare counts and sums, not text.
      if (i + 1 < w) c = gate("or--2", gate("and--2", a[i], b[i]), gate("and--2", p, c));
    }
    return s;
  };
  std::vector<int> x, y, z;
  // The operand ranges lie 100 apart, so w must not exceed 100.
  for (int i = 0; i < w; ++i) x.push_back(100 + i), y.push_back(200 + i), z.push_back(300 + i);
  const std::vector<int> inner = adder(x, y);
  const std::vector<int> sum = adder(inner, z);
  for (int i = 0; i < w; ++i) {
    const std::string bit = "<" + std::to_string(i) + ">);\n";
    nets += "  n-" + std::to_string(x[i]) + " = (.x" + bit + "  n-" + std::to_string(y[i]) +
            " = (.y" + bit + "  n-" + std::to_string(z[i]) + " = (.z" + bit + "  n-" +
            std::to_string(sum[i]) + " = (.s" + bit;
    // A pin on the inner sum gives it a second reader, which rules out merging the adders.
    if (share) nets += "  n-" + std::to_string(inner[i]) + " = (.t" + bit;
  }
  if (share) ext += ", t<" + std::to_string(w - 1) + ":0>";
  return ext + ";\ntypes: and--2(in1, in2 #inputs, out #outputs),\n  high-(out #outputs);\n" +
         items + "  low-: k-0(n-0);\n  high-: k-1(n-1);\nend-types;\nnet-section;\n" + nets +
         "end-section;\nend;\n";
}

// A swept cell of chained_adders, evaluated: the value on its pin s for operands x, y, z.
class AdderCell {
 public:
  AdderCell(const std::string& text, int w) : w_(w) {
    const std::regex pin(R"(  (n-\d+) = \(\.([xyzst])<(\d+)>\);)");
    for (std::sregex_iterator m(text.begin(), text.end(), pin), end; m != end; ++m)
      pins_[(*m)[2].str()[0]][std::stoi((*m)[3])] = (*m)[1];
    // The third net is optional because an inverter has only one input. A gate of another type is
    // not recorded, and driver_.at then throws when its output is needed.
    const std::regex gate(R"(  (and--2|or--2|eor--2|inv-): g-\d+\((n-\d+), (n-\d+)(?:, (n-\d+))?\);)");
    for (std::sregex_iterator m(text.begin(), text.end(), gate), end; m != end; ++m) {
      // An inverter stores its input twice, so eval can treat each gate as having two inputs.
      if ((*m)[4].matched) driver_[(*m)[4]] = {(*m)[1], (*m)[2], (*m)[3]};
      else driver_[(*m)[3]] = {(*m)[1], (*m)[2], (*m)[2]};
    }
  }
  unsigned sum(unsigned x, unsigned y, unsigned z) {
    // This assignment drops the values of the previous operands; eval would otherwise return them
    // as already computed.
    value_ = {{"n-0", 0}, {"n-1", 1}};
    for (int i = 0; i < w_; ++i) {
      value_[pins_['x'][i]] = (x >> i) & 1;
      value_[pins_['y'][i]] = (y >> i) & 1;
      value_[pins_['z'][i]] = (z >> i) & 1;
    }
    unsigned s = 0;
    for (int i = 0; i < w_; ++i) s |= static_cast<unsigned>(eval(pins_['s'][i])) << i;
    return s;
  }

 private:
  // Works back from a net to the input pins and constants, keeping each result in value_. A carry
  // feeds more than one gate, so without this the work would multiply from bit to bit. The gates
  // must be free of loops, or the recursion would not end.
  int eval(const std::string& net) {
    auto v = value_.find(net);
    if (v != value_.end()) return v->second;
    const auto& [type, in1, in2] = driver_.at(net);
    const int a = eval(in1), b = eval(in2);
    const int r = type == "inv-" ? 1 - a : type == "and--2" ? a & b : type == "or--2" ? a | b : a ^ b;
    return value_[net] = r;
  }
  int w_;
  std::map<char, std::map<int, std::string>> pins_;
  // Maps an output net to its gate's type and two input nets.
  std::map<std::string, std::tuple<std::string, std::string, std::string>> driver_;
  std::map<std::string, int> value_;
};

// A sum of a sum becomes a row of full adders and one ripple adder, two gates fewer, where
// nothing else reads the inner sum; where something does, both adders stay.
TEST(HslSweep, ASumOfASumIsACarrySaveRowAndOneAdder) {
  for (int w : {3, 4, 6}) {
    SweepStats stats;
    const std::string swept = sweep_hsl(chained_adders(w, false), &stats);
    // Two adders of 5w - 6 gates each, 18 for w = 3; the constant cells are not counted.
    EXPECT_EQ(stats.gates_before, 10 * w - 12) << w;
    // The full adder row takes 5 gates per bit and 2 at the top, where no carry is needed: 5w - 3.
    // Its lowest sum bit is final, so the ripple adder is w - 1 bits wide and takes 5w - 11. For w
    // = 3 that is 12 + 4 = 16.
    EXPECT_EQ(stats.gates_after, 10 * w - 14) << w << "\n" << swept;
    AdderCell adders(swept, w);
    const unsigned mask = (1u << w) - 1;
    // x and y run over all their values. z takes four, to keep the widest case at 64 * 64 * 4
    // sums; mask / 3 gives alternating bits, such as 010101 for w = 6.
    for (unsigned x = 0; x <= mask; ++x)
      for (unsigned y = 0; y <= mask; ++y)
        for (unsigned z : {0u, 1u, mask, mask / 3})
          ASSERT_EQ(adders.sum(x, y, z), (x + y + z) & mask) << w << " " << x << " " << y;
    SweepStats shared;
    sweep_hsl(chained_adders(w, true), &shared);
    EXPECT_EQ(shared.gates_after, 10 * w - 12) << w;
  }
}

}  // namespace
}  // namespace velquor::multilevel
