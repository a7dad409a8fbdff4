// Cone-limited fault simulation: from the values of a whole good simulation, a stuck-at fault is
// injected and only the pieces of compiled logic (the code of one net each) that read a changed
// value are evaluated again, in the order of the full simulation. The values it leaves are
// those a whole simulation with the fault gives, and `undo` puts the good ones back. It is only
// usable where that holds: every value a piece reads from outside is written by at most one
// earlier piece, and the logic has no loops and no operation with side effects.
#pragma once

#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

#include "test/vectora/circuit.h"

namespace velquor::vectora {

class ConeSim {
 public:
  explicit ConeSim(Session& s);
  bool usable() const { return usable_; }
  // Whether this model still belongs to the session's compiled logic.
  bool current(const Session& s) const;

  // With the good values of a whole simulation in place: injects the fault (`set_fault`) and
  // evaluates what it reaches.
  void run_fault(const Token* pin, uint32_t value);
  // Removes the fault (`reset_fault`) and restores the good values.
  void undo();

  // Names the pins whose values are compared after a fault (with the good values in place and
  // no fault injected). `changed_observed` then gives, in ascending order, the positions of
  // those that the last fault may have changed: every other one reads its good value.
  void observe(const std::vector<const Token*>& pins);
  const std::vector<int>& changed_observed();

 private:
  struct Piece {
    std::vector<uint32_t> code;          // category word, operations, 0
    std::vector<uint32_t> writes;        // operands written
  };
  void enqueue(int piece);
  void touch_alias(uint32_t own);
  void changed(uint32_t slot);
  void save(uint32_t slot);

  Session& s_;
  bool usable_ = true;
  std::size_t levels_ = 0, size_ = 0;
  std::vector<Piece> pieces_;
  std::vector<std::vector<int>> readers_;   // value slot → pieces that read it from outside
  std::vector<std::vector<int>> by_alias_;  // own slot of a pin → pieces that name it
  std::vector<int> writer_;                 // value slot → the one piece writing it, or -1
  std::vector<uint32_t> queued_;
  uint32_t stamp_ = 0;
  std::priority_queue<int, std::vector<int>, std::greater<int>> queue_;
  std::vector<std::pair<uint32_t, uint32_t>> journal_;  // slot, good value
  const Token* faulted_ = nullptr;
  // Observed pins: per value slot the first of its entries {position, next}.
  std::vector<const Token*> observed_;
  std::vector<int> observed_first_;
  std::vector<std::pair<int, int>> observed_entries_;
  std::vector<uint32_t> observed_stamp_;
  std::vector<int> changed_;
};

}  // namespace velquor::vectora
