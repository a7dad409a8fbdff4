/*
 * Lets a Prolog program build a gate network, run the optimizer on it and read the result back,
 * all through one builtin. blt_multi_level decodes three arguments and dispatches on the first;
 * what must last between calls, such as the current gate, the lookup maps and the read-back
 * cursors, lives in the Network that net() returns. Commands that extend a network go through
 * building(), which renews stale maps. Read-back has a fixed order: choose a list, ask for the
 * gate's id, draw its fan-ins, step on. A wrong call ends in multi_level_crash, which does not
 * return.
 */
#include "synth/multilevel/protocol.h"

#include <cstdio>
#include <vector>

#include "prolog/builtin.h"
#include "prolog/machine.h"
#include "synth/multilevel/driver.h"
#include "synth/multilevel/network.h"

namespace velquor::multilevel {

namespace {

std::string g_program = "scanwright";

// Far above any block of logic; a larger count is a mistake of the caller.
constexpr std::uint32_t kMaxInputs = 1u << 20;

using prolog::goal_arg;

// One argument, decoded: what the commands accept.
enum class Shape { integer, unbound, anonymous, other };

// Only the field that fits the shape is filled: value for an integer, cell for an unbound
// variable. The other stays 0.
struct Arg {
  Shape shape = Shape::other;
  std::uint32_t value = 0;
  std::uint32_t cell = 0;  // the variable's cell, for binding an unbound one
};

// Reads the argument the engine currently points at, so the caller has to link the first argument
// and advance between calls.
Arg decode() {
  Arg a;
  if (prolog::arg_is_int()) {
    a.shape = Shape::integer;
    a.value = goal_arg;
  } else if (prolog::arg_is_unbound()) {
    a.shape = Shape::unbound;
    a.cell = prolog::goal_var_adrs;
  } else if (prolog::arg_is_psu()) {
    a.shape = Shape::anonymous;
  }
  return a;
}

// The engine binds through the single global goal_var_adrs, so the cell saved by decode() is put
// back first. Command 6 needs this, as it binds two variables after both were decoded.
void bind(const Arg& a, std::uint32_t value) {
  prolog::goal_var_adrs = a.cell;
  prolog::bind_int(value);
}

std::int32_t as_id(std::uint32_t v) { return static_cast<std::int32_t>(v); }

// Fills the three maps from the linked lists. Each list is copied to a vector and run backwards,
// so a record nearer the head overwrites an older one with the same key.
void rebuild_index(Network& n) {
  n.gate_index.clear();
  n.pin_index.clear();
  n.dont_care_index.clear();
  // Oldest first, so that the newest record of a (kind, id) wins, as a search from the head.
  std::vector<Gate*> gates;
  for (Gate* g = n.gate_root; g; g = g->next) gates.push_back(g);
  for (auto it = gates.rbegin(); it != gates.rend(); ++it) n.gate_index[kind_id_key((*it)->kind, (*it)->id)] = *it;
  std::vector<Pin*> pins;
  for (Pin* p = n.pin_root; p; p = p->next) pins.push_back(p);
  for (auto it = pins.rbegin(); it != pins.rend(); ++it) n.pin_index[kind_id_key((*it)->kind, (*it)->id)] = *it;
  std::vector<Gate*> cares;
  for (Gate* g = n.dont_care_root; g; g = g->same_next) cares.push_back(g);
  for (auto it = cares.rbegin(); it != cares.rend(); ++it) n.dont_care_index[kind_id_key(kDontCare, (*it)->id)] = *it;
  n.index_valid = true;
}

Network& building() {
  Network& n = net();
  if (!n.index_valid) rebuild_index(n);
  return n;
}

void cmd_make(std::uint32_t kind, std::uint32_t id) {
  Network& n = net();
  if (kind == 0) {
    // The count is compared as unsigned, so one with the top bit set is refused here too, before
    // the old network is reset.
    if (id > kMaxInputs) multi_level_crash("multi_level: too many input pins");
    network_reset(n);
    for (std::uint32_t i = 1; i <= id; ++i) {
      Pin* p = make_input_pin(n, as_id(i));
      n.pin_index[kind_id_key(kInput, p->id)] = p;
      // Pin 1 serves as constant high: a count of 3 gives that pin and the two inputs 2 and 3.
      if (i == 1) n.const_high_pin = p;
    }
    return;
  }
  // Kind 6 is the optimizer's own; id 0 would end the read-back walk early.
  if (kind > 5) multi_level_crash("multi_level: a gate kind must be 1 to 5");
  if (id == 0) multi_level_crash("multi_level: a gate id must not be 0");
  building();
  if (kind == kResult) {
    for (Gate* g = n.gate_root; g; g = g->next)
      if (g->kind == kResult) multi_level_crash("multi_level: a block has one result gate");
  }
  if (kind == kDontCare) {
    // A don't-care node goes on its own list and into its own map. It gets no entry in pin_index,
    // so no fan-in can name it.
    Gate* g = n.gates.make();
    g->kind = kDontCare;
    g->id = as_id(id);
    push_same(n.dont_care_root, g);
    n.dont_care_index[kind_id_key(kDontCare, g->id)] = g;
    n.current = g;
    return;
  }
  Gate* g = make_gate(n, as_id(kind), as_id(id));
  n.gate_index[kind_id_key(g->kind, g->id)] = g;
  n.pin_index[kind_id_key(g->kind, g->id)] = g->fout;
  if (kind == kAnd && id > n.and_id_max) n.and_id_max = id;
  if (kind == kOr && id > n.or_id_max) n.or_id_max = id;
  n.current = g;
}

// Don't-care nodes are looked up in their own map, all other kinds in gate_index. The gate found
// receives the fan-ins of later command 3 calls.
void cmd_select(std::uint32_t kind, std::uint32_t id) {
  Network& n = building();
  auto& index = kind == kDontCare ? n.dont_care_index : n.gate_index;
  auto it = index.find(kind_id_key(as_id(kind), as_id(id)));
  if (it == index.end()) multi_level_crash("multi_level: no such gate");
  n.current = it->second;
}

void cmd_fanin(std::uint32_t kind, std::uint32_t id) {
  Network& n = building();
  if (n.current == nullptr) multi_level_crash("multi_level: no gate to add a fan-in to");
  if (kind == kResult || kind == kDontCare || kind > kOr)
    multi_level_crash("multi_level: a fan-in reads an input, NOT, AND or OR gate");
  auto it = n.pin_index.find(kind_id_key(as_id(kind), as_id(id)));
  if (it == n.pin_index.end()) multi_level_crash("multi_level: no such pin");
  connect(n, n.current, it->second);
}

// The caller has already limited list to 1 to 4, so the default stands for 4 alone.
Gate* walk_list(Network& n, std::uint32_t list) {
  switch (list) {
    case 1: return n.not_root;
    case 2: return n.and_root;
    case 3: return n.or_root;
    default: return n.result_root;
  }
}

}  // namespace

const std::string& program_name() { return g_program; }
void set_program_name(const std::string& name) { g_program = name; }

// Standard output is flushed first, so that what was printed earlier comes out before the reason
// on standard error. An empty reason leaves just the crash line.
void multi_level_crash(const char* why) {
  std::fflush(stdout);
  if (why && *why) std::fprintf(stderr, "%s\n", why);
  std::printf("prolog: crash in multi_level(). arguments are miss match\n");
  prolog::aim_abort();
}

int blt_multi_level() {
  prolog::goal_arg_link();
  const Arg cmd = decode();
  prolog::goal_arg_next();
  const Arg a = decode();
  prolog::goal_arg_next();
  const Arg b = decode();
  if (cmd.shape != Shape::integer) multi_level_crash("");
  Network& n = net();
  const bool ints = a.shape == Shape::integer && b.shape == Shape::integer;
  switch (cmd.value) {
    case 100:
      if (!ints) multi_level_crash("");
      n.multi_demo = as_id(b.value);
      return 0;
    case 1:
      if (!ints) multi_level_crash("");
      cmd_make(a.value, b.value);
      return 0;
    case 2:
      if (!ints) multi_level_crash("");
      cmd_select(a.value, b.value);
      return 0;
    case 3:
      if (!ints) multi_level_crash("");
      cmd_fanin(a.value, b.value);
      return 0;
    case 4:
      if (!ints || b.value > 2) multi_level_crash("");
      // Marks the maps stale before the optimizer gets the network; the next make, select or
      // fan-in command then rebuilds them from the lists.
      n.index_valid = false;
      optimize(n, static_cast<int>(b.value));
      return 0;
    case 5:
      if (a.shape != Shape::integer) multi_level_crash("");
      if (a.value >= 1 && a.value <= 4) {
        if (b.shape != Shape::anonymous) multi_level_crash("");
        n.current_comp = walk_list(n, a.value);
        // With no fan-in cursor, command 6 answers 0-0 until the gate's id has been asked for.
        n.current_fin = nullptr;
        n.walk_started = true;
        return 0;
      }
      if (a.value == 20) {
        if (b.shape != Shape::anonymous) multi_level_crash("");
        if (!n.walk_started || n.current_comp == nullptr)
          multi_level_crash("multi_level: the read-back walk is over");
        n.current_comp = n.current_comp->same_next;
        n.current_fin = nullptr;
        return 0;
      }
      if (a.value == 10) {
        if (b.shape != Shape::unbound) multi_level_crash("");
        Gate* g = n.walk_started ? n.current_comp : nullptr;
        if (g == nullptr) {
          bind(b, 0);
        } else {
          // Asking for the id also sets the fan-in cursor to the gate's first source, so asking
          // again restarts the fan-ins.
          n.current_fin = g->fin_root;
          bind(b, static_cast<std::uint32_t>(g->id));
        }
        return 0;
      }
      // Control cannot run on into case 6, because multi_level_crash never returns.
      multi_level_crash("");
    case 6: {
      if (a.shape != Shape::unbound || b.shape != Shape::unbound) multi_level_crash("");
      std::uint32_t kind = 0, id = 0;
      if (n.walk_started && n.current_comp && n.current_fin) {
        const Pin* p = n.current_fin->ref;
        if (p) {
          // A pin with a parent gate is reported by that gate's kind and id; one without is an
          // input and gives kind 0 with its own id. Pin 4 without a gate gives 0-4.
          kind = static_cast<std::uint32_t>(p->parent ? p->parent->kind : 0);
          id = static_cast<std::uint32_t>(p->parent ? p->parent->id : p->id);
        }
        n.current_fin = n.current_fin->next;
      }
      bind(a, kind);
      bind(b, id);
      return 0;
    }
    default:
      multi_level_crash("");
  }
}

}  // namespace velquor::multilevel
