// Editing the network: connections, gate removal and the clean-up sweeps. Every operation keeps
// the invariants: no gate has two fan-in links from the same gate, and every fan-in link from a
// gate that is not an input gate has its fan-out link.
#pragma once

#include <functional>
#include <vector>

#include "logic/lorin/network.h"

namespace velquor::lorin {

// Puts new links at the head of both lists; nothing when the connection exists.
void connect_2gate(Gate* src, Gate* dst);
// The same at the tail of both lists (readers keep the file order).
void connect_append(Gate* src, Gate* dst);
// Removes the connection and the function of its fan-in link.
void unlink_2gate(Gate* src, Gate* dst);
inline void new_disconnect_2gate(Gate* src, Gate* dst) { unlink_2gate(src, dst); }
// unlink_2gate, then the removal sweep until stable.
void disconnect_2gate(Gate* src, Gate* dst);
// Releases the functions of the gate and of its fan-in links (not `save`).
void clean_gate(Gate* g);
// Frees a gate and moves it directly behind the first free gate.
void free_gate(Gate* g);
void delete_gate(Gate* g);
void drop_output(Gate* g);
// Removes all connections and frees the gate; output records are left to the caller.
void new_delete_gate(Gate* g);
void delete_dangling();
void clean_network();
// The same on a network that was clean before the changes to `changed`: only they and what
// their clean-up touches are looked at.
void clean_network_near(const std::vector<Gate*>& changed);
// Every output record that names `from` names `to` instead (each then handed to `each`); true
// when there was one. `posi` is left to the caller.
bool move_outputs(Gate* from, Gate* to, const std::function<void(OutRec*)>& each = nullptr);
// While an OutputIndex is open, move_outputs finds the records of a gate through an index
// instead of a walk over all outputs. Inside, records change gates through move_outputs only,
// and none leaves the output list.
class OutputIndex {
 public:
  OutputIndex();
  ~OutputIndex();
  OutputIndex(const OutputIndex&) = delete;
  OutputIndex& operator=(const OutputIndex&) = delete;

 private:
  bool owner_ = false;
};

// b takes over every fan-out and output of a.
void tran_1stO_2_2ndO(Gate* a, Gate* b);

bool has_fanin_from(const Gate* dst, const Gate* src);
// The fan-in link of dst from src, or null.
Link* fanin_link(Gate* dst, const Gate* src);
// connect_2gate with the polarity of the new link (1 plain, 0 inverted); nothing when connected.
void connect_with(Gate* src, Gate* dst, int32_t flag);

// While a ChangeLog is open, the editing operations note every gate whose connections, type or
// position change, and for a type change also the gates that feed it (their view of their
// first user changes). Logs nest; each open log sees every change.
class ChangeLog {
 public:
  ChangeLog();
  ~ChangeLog();
  ChangeLog(const ChangeLog&) = delete;
  ChangeLog& operator=(const ChangeLog&) = delete;
  // The gates noted since the last call, each once.
  std::vector<Gate*> take();

 private:
  std::vector<Gate*> gates_;
};
void note_change(Gate* g);
void note_type_change(Gate* g);

// While a RetireBatch is open, freed gates stay where they are (marked free) and the list is
// put in order once, when the outermost batch closes, as freeing them one by one would have
// left it. Inside, nothing may walk the list by position or make a gate active.
class RetireBatch {
 public:
  RetireBatch();
  ~RetireBatch();
  RetireBatch(const RetireBatch&) = delete;
  RetireBatch& operator=(const RetireBatch&) = delete;
};

// How one look at a gate of a walk in list order went.
enum class WalkStep {
  kNone,     // nothing done
  kLocal,    // a change that lets the walk go on with the next gate
  kRestart,  // a change after which the walk starts again from the head of the list
};

// Repeats walks over the active gates in list order, each ending early at the first gate that
// `step` answers kRestart, until a walk ends without one. The outcome is that of walking the
// whole list every time, but a gate is looked at again only when a change noted since its last
// look may have changed the answer: `step` must answer kNone for a gate whose state and
// neighbourhood are as they were when it last answered kNone. `seeds` are the gates that may
// need a look at the start (every active gate, unless the caller knows better).
void walk_in_list_order(const std::vector<Gate*>& seeds, const std::function<WalkStep(Gate*)>& step);

}  // namespace velquor::lorin

namespace velquor::lorin {

// Removes the one-input AND and OR gates that a reader left; their input takes over.
void remove_read_buffers();
// Ends the program through report_error with `message` when the gates form a cycle.
void check_acyclic(const char* message);

}  // namespace velquor::lorin
