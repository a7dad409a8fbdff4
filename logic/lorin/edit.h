// Editing the network: connections, gate removal and the clean-up sweeps. Every operation keeps
// the invariants: no gate has two fan-in links from the same gate, and every fan-in link from a
// gate that is not an input gate has its fan-out link.
#pragma once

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
// b takes over every fan-out and output of a.
void tran_1stO_2_2ndO(Gate* a, Gate* b);

bool has_fanin_from(const Gate* dst, const Gate* src);

}  // namespace velquor::lorin

namespace velquor::lorin {

// Removes the one-input AND and OR gates that a reader left; their input takes over.
void remove_read_buffers();
// Ends the program through report_error with `message` when the gates form a cycle.
void check_acyclic(const char* message);

}  // namespace velquor::lorin
