// cellxlate's instance model, made of the object library's named objects: a cell module (a
// directory) owns ports, component instances (modules of their own, holding the instances'
// ports) and nets. A module's children table maps names to its ports and instances; its slot
// order is the order of the written def-pin lines.
//
// Nets join ports. A port is on at most one net; joining a port that is on another net merges
// the two nets: the old net's members come first, then the new net's own, and the old net is
// left empty and marked merged. Members are kept as a linked list and a merged net forwards to
// the net that took its members, so a merge costs the same whatever the size of the nets.
//
// A cell module holds everything in it: its children table holds its ports and component
// instances, its list its nets. The objects the model operations return are borrowed from their
// module; releasing the cell module releases the whole model of the cell.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "netlist/utils/objlib/named.h"

namespace velquor::cellxlate {

enum ModelType : objlib::TypeCode {
  kPortOrNet = 283,
  kModuleType = 297,  // a directory: its children follow it after the path delimiter
};

// Kind flags of a net (ports share its type code), and of a net whose members moved into
// another net.
inline constexpr std::uint16_t kNetFlag = 0x1000;
inline constexpr std::uint16_t kMergedNet = 0x2000;

enum class PortType : std::uint16_t {
  kNone = 0,
  kInput = 1,
  kOutput = 2,
  kBidirect = 3,
  kInternal = 4,  // a signal used inside the cell; never written as a pin
  kGlobal = 5,
};

enum PortFlag : std::uint16_t { kTristate = 2, kClock = 4, kStatic = 8 };
enum ModuleFlag : std::uint16_t { kComponentInstance = 1 };

struct Module;
struct Net;

struct Port : objlib::Named {
  PortType type;
  std::uint16_t flags;
  Net* net;  // may be a merged net: use net_of()
  Port* next_member;

  Module* owner() const;
};

struct Net : objlib::Object {
  Port* head;
  Port* tail;
  Net* forward;  // set when merged
  Net* next;     // the module's nets, newest first

  bool merged() const { return (kind & kMergedNet) != 0; }
};

struct Module : objlib::Directory {
  std::uint16_t flags;
  Module* instances;      // its component instances, newest first
  Module* next_instance;  // in its parent's list
  objlib::String* type_name;  // of a component instance
  Net* nets;              // newest first

  bool component() const { return (flags & kComponentInstance) != 0; }
};

inline Module* Port::owner() const { return static_cast<Module*>(parent); }

// A cell module: no parent; the caller holds it by one temporary count. Null when memory runs
// out.
Module* inst_make_cell(objlib::String* name);
// The parent's component instance of that name, made (at the head of the parent's instances)
// when missing.
Module* inst_make_mod(objlib::String* name, Module* parent);
// The instance of that name, or null.
Module* inst_find_mod(const char* name, Module* parent);
// The owner's port of that name, made (type none, no flags, no net) when missing.
Port* inst_make_port(objlib::String* name, Module* owner, bool* made = nullptr);
Port* inst_find_port(const char* name, Module* owner);
// Replaces the type and adds the flags.
void inst_set_porttype(Port* port, PortType type, std::uint16_t flags);
// A new empty net at the head of the module's nets.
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
