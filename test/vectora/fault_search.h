// The complete search for single stuck-at faults that the simulation-driven stages leave: the
// compiled module is read once into a gate model (two-input AND, OR and XOR, inverters and
// buffers, one buffer per component input pin so that a fault can sit on it), and each fault
// becomes one satisfiability question over its fan-out cone and the fan-in of the observation
// points it reaches. A satisfying assignment is a test; an unsatisfiable question proves the
// fault redundant. What the model cannot express (storage, tristate and wired nets, memories)
// becomes a free value, whose faulty twin is free as well once the fault reaches it: a free
// value can only make a question easier, so a proof of redundancy stays sound, and a test found
// through one is checked by simulation before it is credited. Most faults the search meets in
// synthesized logic are redundant, and many of them only through another: a node whose one
// reader is a gate passes its fault on to the reader, so a fault is redundant without a question
// of its own once those it implies further along have been proven so.
#pragma once

#include <cstdint>
#include <vector>

#include "test/vectora/sat_solver.h"
#include "test/vectora/session.h"

namespace velquor::vectora {

class FaultSearch {
 public:
  enum Answer { kTest, kRedundant, kUndecided };

  // Builds the model of the loaded module; not usable for a module with combinational loops.
  explicit FaultSearch(Session& s);
  bool usable() const { return usable_; }

  // Searches a test for `pin` stuck at `fault` (0 or 1) within `conflict_limit` conflicts. A test
  // sets `inputs` to one pattern code a control point (0 '0', 3 '1'); control points that do
  // not matter get pseudo-random values, which often detect further faults.
  Answer search(const Token* pin, int fault, long conflict_limit, std::vector<uint8_t>& inputs);

  // Off, every search asks its own question (the tests compare the two ways).
  void set_implications(bool on) { implications_ = on; }
  // The satisfiability questions asked so far.
  long questions() const { return questions_; }

 private:
  enum Op : uint8_t { kInput, kZero, kOne, kFree, kOpaque, kAnd, kOr, kXor, kNot, kBuf };
  struct Node {
    Op op;
    std::vector<int> in;
  };
  int make(Op op, std::vector<int> in);
  int net_node(uint32_t vix);
  int branch_node(const Token* pin);
  bool compile_output(const Token* pin);
  void compile_net(Token* net);
  int site_of(const Token* pin) const;
  static constexpr int kEither = 2;  // a fault of either polarity
  bool passed_on(int& n, int& v, bool equal) const;
  bool implied_redundant(int n, int v) const;
  void note_redundant(int n, int v);
  // One question for stuck-at `fault` on node `site`; a test is written to `inputs` if given.
  Answer ask(int site, int fault, long conflict_limit, std::vector<uint8_t>* inputs);

  Session& s_;
  bool usable_ = true;
  std::vector<Node> nodes_;  // in evaluation order: every fan-in precedes its reader
  std::vector<std::vector<int>> fanouts_;
  std::vector<int> net_of_vix_;     // value index → node, -1 when none
  std::vector<int> branch_of_vix_;  // own slot of a component input → its buffer node
  std::vector<int> control_node_;   // per control point
  std::vector<int> observed_;       // observation nodes
  std::vector<char> is_observed_;
  // Per node, bit v for stuck-at v: proven redundant; asked ahead with the current limit.
  std::vector<uint8_t> proven_, asked_ahead_;
  long asked_limit_ = 0;
  bool implications_ = true;
  long questions_ = 0;
  uint32_t random_ = 0x9E3779B9u;
  // Scratch of one search, kept to avoid reallocation.
  std::vector<uint32_t> in_cone_, needed_;
  uint32_t run_ = 0;
  std::vector<int> good_, faulty_, path_;
  std::vector<int> stack_, reached_, order_, twin_in_, any_, next_;
  SatSolver sat_;
};

}  // namespace velquor::vectora
