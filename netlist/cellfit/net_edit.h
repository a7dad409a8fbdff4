// Small editing steps shared by the restructuring commands: connecting pins to nets, merging
// nets, making pins and cells with free names, and carrying a net up through the hierarchy.
#pragma once

#include <string>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "netlist/core/model.h"

namespace velquor::cellfit {

using netlist::Atom;
using netlist::Class;
using netlist::Dot;
using netlist::Model;
using netlist::Module;
using netlist::Net;
using netlist::Pin;

// Connects a pin without a dot to the net by a new dot at the head of the net's dots.
Dot* connect(Model& m, Pin* p, Net* n);
// A new net at the head of net_root holding the given pins (each by a new dot, the first pin's
// dot last so that it heads the list).
Net* new_net(Model& m, Pin* a, Pin* b = nullptr);
// Moves every dot of `from` to the head of `into`'s dots (in their order) and frees `from`.
void merge_net(Model& m, Net* into, Net* from);
// Takes the pin off its net (when it has one) and puts it at the head of `n`'s dots.
void move_pin_to_net(Model& m, Pin* p, Net* n);
// Takes the pin off its net and gives it a net of its own at the head of net_root.
void own_net(Model& m, Pin* p);
// Hands pin `from`'s dot to pin `to` (which has none): `to` takes `from`'s place on the net.
void hand_dot(Pin* from, Pin* to);

// A pin with the values of a new pin, at the head of the module's pins.
Pin* new_pin(Model& m, Module* mod, Atom name, std::uint16_t type,
             std::uint16_t note = netlist::kNoteNone);
// `base` when the module has no child of that name, else base_1, base_2, ... (the first free).
Atom free_child_name(Model& m, const Module* mod, const std::string& base);
Atom free_pin_name(Model& m, const Module* mod, const std::string& base);
// prefix_suffix when free among the children (pins), else prefix_k_suffix with the first free k.
Atom free_child_name3(Model& m, const Module* mod, const std::string& prefix,
                      const std::string& suffix);
Atom free_pin_name3(Model& m, const Module* mod, const std::string& prefix,
                    const std::string& suffix);
// Builds an instance of a class and puts it at the head of the parent's children.
Module* add_instance(Model& m, Module* parent, Class* cls, Atom name);
// Moves a child to the head of another module's children.
void move_child(Module* child, Module* to);
// The module itself when it is an unfrozen NLD module, else its nearest such ancestor.
Module* nearest_unfrozen_nld(Module* mod);
// After a merge between cells in modules px and py, gives every module on the way up from
// both to their meeting module (that one excluded) a new pin "inserted_pin" on the net.
void carry_up(Model& m, Module* px, Module* py, Net* net);
// Moves the children of `from` to the head of `into`'s children keeping their order (each
// renamed prefix_name or prefix_k_name when `into` has one of that name).
void move_children_renamed(Model& m, Module* from, Module* into, const std::string& prefix,
                           bool keep_free_names);

// True when some dot of the net belongs to a pin whose owner is the module.
bool net_has_pin_of(const Net* n, const Module* mod);

// Edits of one module's child list held back and written in one rebuild: a command that takes
// cells out of a long list and puts new ones at its head many times would otherwise search and
// shift the whole list for each. While it lives the module's children and their index are stale;
// the record answers for them. The caller sets each child's parent.
class ChildEdits {
 public:
  explicit ChildEdits(Module* mod) : mod_(mod), body_(mod->children) {}
  ~ChildEdits() { apply(); }
  ChildEdits(const ChildEdits&) = delete;
  ChildEdits& operator=(const ChildEdits&) = delete;
  void push_front(Module* c);
  void push_back(Module* c);
  // Takes a child out; call it before the child's parent changes.
  void erase(Module* c);
  bool has(Atom name);
  // As free_child_name and free_child_name3 among the children as they now stand.
  Atom free_name(Model& m, const std::string& base);
  Atom free_name3(Model& m, const std::string& prefix, const std::string& suffix);
  // Writes the list (the heads, newest first, then the rest in order) and its index.
  void apply();

 private:
  void push(Module* c, bool front);
  void count(const Module* c, int by);
  Module* mod_;
  bool dirty_ = false;
  std::vector<Module*> body_;                     // the list as it stood, and
  std::unordered_set<const Module*> erased_;      // those of it taken out since
  std::vector<Module*> front_, back_;             // pushed since (front_ newest last); erased: null
  std::unordered_map<const Module*, std::pair<bool, std::size_t>> pushed_;
  std::unordered_map<Atom, int> names_;  // made on the first question
  bool named_ = false;
  // Per base name, the suffix below which every name was taken when last asked.
  std::unordered_map<std::string, int> cursor_;
};

// Calls f on the modules of the tree, each before its children (children in list order, read
// after f ran). When f returns a bool, false keeps the walk out of that module's children.
template <class F>
void walk_tree(Module* top, F f) {
  std::vector<Module*> todo{top};
  while (!todo.empty()) {
    Module* at = todo.back();
    todo.pop_back();
    if constexpr (std::is_same_v<std::invoke_result_t<F&, Module*>, bool>) {
      if (!f(at)) continue;
    } else {
      f(at);
    }
    for (auto it = at->children.rbegin(); it != at->children.rend(); ++it) todo.push_back(*it);
  }
}

}  // namespace velquor::cellfit
