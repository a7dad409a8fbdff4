// cellxlate's instance model: a cell module owns ports, component instances (modules of their
// own, holding the instances' ports) and nets. Each module names its children in a hash2 table,
// whose slot order is the order of the written def-pin lines.
//
// Nets join ports. A port is on at most one net; joining a port that is on another net merges
// the two nets: the old net's members come first, then the new net's own, and the old net is
// left empty and marked merged. Members are kept as a linked list and a merged net forwards to
// the net that took its members, so a merge costs the same whatever the size of the nets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/hash2.h"

namespace velquor::cellxlate {

enum class PortType : std::uint16_t {
  kNone = 0,
  kInput = 1,
  kOutput = 2,
  kBidirect = 3,
  kInternal = 4,  // a signal used inside the cell; never written as a pin
  kGlobal = 5,
};

enum PortFlag : std::uint16_t { kTristate = 2, kClock = 4, kStatic = 8 };

struct Module;
struct Net;

// What a module's name table holds.
struct Named {
  enum class Kind { kPort, kModule } kind;
  std::string name;
  explicit Named(Kind k, std::string n) : kind(k), name(std::move(n)) {}
};

struct Port : Named {
  Port(std::string n, Module* o) : Named(Kind::kPort, std::move(n)), owner(o) {}
  Module* owner;
  PortType type = PortType::kNone;
  std::uint16_t flags = 0;
  Net* net = nullptr;  // may be a merged net: use net_of()
  Port* next_member = nullptr;
};

struct Net {
  Port* head = nullptr;
  Port* tail = nullptr;
  Net* forward = nullptr;  // set when merged
  bool merged() const { return forward != nullptr; }
};

struct Module : Named {
  Module(std::string n, Module* p);
  ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  Module* parent;
  // Children by name: ports and component instances. A component instance, which holds only
  // the few ports of its type, gets its table once it has more than a handful.
  runtime::hash2_table* table = nullptr;
  bool component = false;
  std::string type;  // of a component instance
  std::vector<std::unique_ptr<Module>> instances;  // in creation order
  std::vector<std::unique_ptr<Port>> ports;        // in creation order
  std::vector<std::unique_ptr<Net>> nets;          // in creation order
};

// The parent's component instance of that name, made when missing.
Module* inst_make_mod(const std::string& name, Module* parent);
// The instance of that name, or null.
Module* inst_find_mod(const std::string& name, Module* parent);
// The owner's port of that name, made (type none, no flags, no net) when missing.
Port* inst_make_port(const std::string& name, Module* owner, bool* made = nullptr);
Port* inst_find_port(const std::string& name, Module* owner);
// Replaces the type and adds the flags.
void inst_set_porttype(Port* port, PortType type, std::uint16_t flags);
// A new empty net of the module.
Net* inst_make_net(Module* module);
// The net the port is on, following merges; null when none.
Net* net_of(Port* port);
// Joins a port to a net, merging nets as described above.
void connect_pn(Port* port, Net* net);

// Joins up to three lists step by step: each step makes a new net and joins to it the next
// element of every non-empty list, a list that has run out starting again from its first
// element; the steps end when all non-empty lists run out together.
void pair_lists(Module* module, const std::vector<Port*>* lists[], int count);

}  // namespace velquor::cellxlate
