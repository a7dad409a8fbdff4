// The multi-level gate network: gates, their output pins and the fan-in connections between
// them, in the lists the optimizer's passes walk.
//
// Every record sits in its lists by raw links. New records are pushed at the head of a list, so
// a list built while the synthesis program sends its commands holds them newest first; the
// per-kind lists are built later by walking gate_root and pushing again, which restores
// creation order. A fin is always in two lists: its reading gate's fan-ins and its source pin's
// readers. A gate of kind 1-4 or 6 owns one output pin of the same kind and id; a don't-care
// node has none and is listed only in dont_care_root.
//
// The records belong to the Network's pools: releasing one returns it to its pool, and a new
// network (command 1 with A = 0) gives all of them back at once.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace velquor::multilevel {

enum Kind : std::int32_t {
  kInput = 0,
  kNot = 1,
  kAnd = 2,
  kOr = 3,
  kResult = 4,
  kDontCare = 5,
  kExtractedOr = 6,
};

struct Fin;
struct Pin;

struct Gate {
  Gate* next = nullptr;
  Gate* previous = nullptr;
  std::int32_t kind = 0;
  std::int32_t id = 0;
  Fin* fin_root = nullptr;
  // The gate's characteristic vector; empty until a pass builds it. Read by length: one form
  // has no terminator.
  std::string gate_char;
  Gate* same_next = nullptr;
  Gate* same_previous = nullptr;
  Pin* fout = nullptr;
  std::int32_t mark = 0;  // scratch of one pass at a time
};

struct Pin {
  Pin* next = nullptr;
  Pin* previous = nullptr;
  std::int32_t kind = 0;
  std::int32_t id = 0;
  Gate* parent = nullptr;
  Fin* ref_root = nullptr;
  std::int32_t mark = 0;  // scratch of one pass at a time
};

struct Fin {
  Fin* next = nullptr;
  Fin* previous = nullptr;
  Gate* parent = nullptr;
  Pin* ref = nullptr;
  Fin* ref_next = nullptr;
  Fin* ref_previous = nullptr;
};

template <typename T>
class Pool {
 public:
  T* make() {
    if (!free_.empty()) {
      T* t = free_.back();
      free_.pop_back();
      *t = T{};
      return t;
    }
    return &items_.emplace_back();
  }
  void release(T* t) {
    if (t != nullptr) free_.push_back(t);
  }
  void clear() {
    items_.clear();
    free_.clear();
  }
  std::size_t live() const { return items_.size() - free_.size(); }

 private:
  std::deque<T> items_;
  std::vector<T*> free_;
};

struct Network {
  Pin* pin_root = nullptr;
  Gate* gate_root = nullptr;
  Gate* not_root = nullptr;
  Gate* and_root = nullptr;
  Gate* or_root = nullptr;  // kinds 3 and 6
  Gate* result_root = nullptr;
  Gate* dont_care_root = nullptr;
  std::uint32_t and_id_max = 0;
  std::uint32_t or_id_max = 0;
  Pin* const_high_pin = nullptr;

  // Read-back walk, trace level and the gate that command 3 adds fan-ins to: kept across a
  // reset.
  Gate* current_comp = nullptr;
  Fin* current_fin = nullptr;
  int multi_demo = 0;
  Gate* current = nullptr;
  bool walk_started = false;

  int nums_length = 0;
  int output_length = 0;
  int m_or_length = 0;

  bool fact_flg = false;
  double level_factor = 0;
  double s_time = 0;
  double c_time = 0;

  Pool<Gate> gates;
  Pool<Pin> pins;
  Pool<Fin> fins;

  // Latest gate and pin of each (kind, id), for commands 2 and 3: the first match from the head
  // of gate_root or pin_root is the newest one made. Valid while the network is being built.
  std::unordered_map<std::uint64_t, Gate*> gate_index;
  std::unordered_map<std::uint64_t, Pin*> pin_index;
  std::unordered_map<std::uint64_t, Gate*> dont_care_index;
  bool index_valid = true;
};

// The one network of the process.
Network& net();

inline std::uint64_t kind_id_key(std::int32_t kind, std::int32_t id) {
  return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(kind)) << 32) |
         static_cast<std::uint32_t>(id);
}

bool trace_on();

// Empties the network (records back to the pools); trace level and walk survive.
void network_reset(Network& n);

// Records. make_gate pushes a gate of kind `kind` (not 5) and its pin at the heads of gate_root
// and pin_root; the per-kind list is the caller's business.
Gate* make_gate(Network& n, std::int32_t kind, std::int32_t id);
Pin* make_input_pin(Network& n, std::int32_t id);
// A new gate of kind 2, 3 or 6 numbered above and_id_max or or_id_max, pushed at the heads of
// gate_root, its per-kind list and pin_root.
Gate* make_numbered_gate(Network& n, std::int32_t kind);
// A new fin: `reader` reads `source`, pushed at the head of both lists.
Fin* connect(Network& n, Gate* reader, Pin* source);
// Unlinks a fin from both lists and releases it.
void disconnect(Network& n, Fin* f);
// Moves a fin to read `source` (pushed at the head of its readers).
void move_reader(Fin* f, Pin* source);

// List links.
void push_gate(Gate*& root, Gate* g);
void unlink_gate(Gate*& root, Gate* g);
void push_same(Gate*& root, Gate* g);
void unlink_same(Gate*& root, Gate* g);
void push_pin(Pin*& root, Pin* p);
void unlink_pin(Pin*& root, Pin* p);
Gate*& kind_root(Network& n, std::int32_t kind);

int fin_count(const Gate* g);
// Source pin of a gate's first fan-in, or null.
inline Pin* first_source(const Gate* g) { return g->fin_root ? g->fin_root->ref : nullptr; }
// The first gate of result_root, or null.
inline Gate* result_gate(const Network& n) { return n.result_root; }

// Removal of a gate: its pin and fins go, and a source gate left without readers goes too,
// recursively. With the trace on prints "gate K-I removed".
void remove_gate_recursive(Network& n, Gate* g);
// Removal of a one-input gate: its readers move to its single source.
void remove_buffer(Network& n, Gate* g);

// Releases a gate that is in no list, its fins unlinked from their sources, and its pin.
void release_gate(Network& n, Gate* g);

}  // namespace velquor::multilevel
