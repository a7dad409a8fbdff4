/*
 * Changes the module hierarchy while keeping nets connected, and exchanges single modules with
 * files. Cells move into a submodule one at a time, with ports made where their nets leave it;
 * dissolving goes the other way, saving global connections before children move up and the empty
 * module is removed. A module of library cells can be written as a file, and a replacement can be
 * read back, checked and swapped in under the same pins. The last function flips the polarity of a
 * top-level pin by inserting an inverter.
 */
#include "netlist/cellfit/hierarchy.h"

#include <cstdio>

#include "netlist/cellfit/cell_function.h"
#include "netlist/cellfit/cell_groups.h"
#include "netlist/cellfit/constants.h"
#include "netlist/cellfit/net_edit.h"
#include "netlist/cellfit/remove.h"
#include "netlist/cellfit/startup.h"
#include "netlist/core/design_loader.h"
#include "netlist/core/instance_tree.h"
#include "netlist/core/nld_writer.h"
#include "runtime/replacing_file.h"
#include "runtime/safe_name.h"

namespace velquor::cellfit {


using namespace netlist;

namespace {

// Joins pin `to` (of a module) onto the net of `from`: merges the nets when both have one.
void join_to_net(Model& m, Pin* to, Net* net) {
  // A pin already on this net needs nothing, and a net is never merged with itself.
  if (!to->dot) connect(m, to, net);
  else if (to->dot->net != net) merge_net(m, net, to->dot->net);
}

}  // namespace

// Moves x into t and gives t a port for each net of x that reaches outside. The check of global
// names comes before the move, so a false return leaves both modules unchanged.
bool enclose_one(Model& m, Module* t, Module* x) {
  // A global pin of x that leaves t joins t's global pin of its name, as globals join by name;
  // a name that t uses for another pin would leave no port for it, so x stays where it is.
  for (Pin* p : x->pins) {
    if (p->type != kGlobal || !p->dot) continue;
    Pin* q = t->search_pin(p->name);
    if (q && q->type != kGlobal) {
      bool leaves = false;
      for (Dot* d = p->dot->net->dots; d && !leaves; d = d->next) {
        Module* o = d->pin->owner_module();
        // x is still outside t at this point, so its own pins have to be excluded separately.
        leaves = o && !inside_module(o, t) && !inside_module(o, x);
      }
      if (leaves) {
        std::fprintf(m.err, "\tglobal pin(%s) of submod (name is %s) cannot leave submod (name is %s). so skip this.\n",
                     p->name->name.c_str(), x->name->name.c_str(), t->name->name.c_str());
        return false;
      }
    }
  }
  move_child(x, t);
  std::vector<Pin*> pins = x->pins;
  for (Pin* p : pins) {
    if (!p->dot) continue;
    Net* net = p->dot->net;
    // Decided after the move, when x itself counts as inside t. A net whose pins are all within t
    // needs no port.
    bool leaves = false;
    for (Dot* d = net->dots; d && !leaves; d = d->next) {
      Module* o = d->pin->owner_module();
      leaves = o && !inside_module(o, t);
    }
    if (!leaves) continue;
    if (p->type == kGlobal) {
      Pin* q = t->search_pin(p->name);
      if (!q) q = new_pin(m, t, p->name, kGlobal);
      join_to_net(m, q, net);
      continue;
    }
    Pin* q = new_pin(m, t, free_pin_name3(m, t, x->name->name, p->name->name), kUndefined);
    connect(m, q, net);
  }
  return true;
}

// Must run before x is removed: the parent's global pin of the same name, created if absent, takes
// over the link that x's pin provided. x needs a parent.
void join_global_pins(Model& m, Module* x) {
  Module* parent = x->parent;
  for (Pin* p : x->pins) {
    if (p->type != kGlobal || !p->dot) continue;
    Pin* q = parent->search_pin(p->name);
    if (!q) q = new_pin(m, parent, p->name, kGlobal);
    join_to_net(m, q, p->dot->net);
  }
}

// The order matters: the global links are handed over while x still has its pins, and the children
// move out before x is removed.
void disclose_one(Model& m, Module* x) {
  join_global_pins(m, x);
  move_children_renamed(m, x, x->parent, x->name->name, false);
  remove_module(m, x);
}

// Follows the same order as disclose_one and differs only in the last argument, which governs how
// the children are named.
void dissolve_keeping_names(Model& m, Module* x) {
  join_global_pins(m, x);
  move_children_renamed(m, x, x->parent, x->name->name, true);
  remove_module(m, x);
}

// Works from the inside out, so that a child has already been flattened when its contents move up.
// Frozen modules stay whole, and nothing below them is visited.
void flatten(Model& m, Module* mod) {
  // A copy, because dissolving a child changes mod->children during the loop.
  std::vector<Module*> kids = mod->children;
  for (Module* c : kids) {
    if (OPT_quit) return;
    if (c->kind != kNldModule || c->freeze) continue;
    flatten(m, c);
    disclose_one(m, c);
  }
}

// Works only on the lowest level of hierarchy, an NLD module whose children are all library cells.
// A module without children passes as well.
bool direct_out(Model& m, Module* mod, const std::string& dir) {
  if (mod->kind != kNldModule) {
    std::fprintf(m.err, "??error current module must be NLD module.\n");
    return false;
  }
  for (Module* c : mod->children) {
    if (c->kind != kPcdModule) {
      std::fprintf(m.err, "??error current module must not include NLD module.\n");
      return false;
    }
    c->write_name = c->class_name;
  }
  // Put together ahead of the name check because the refusal message shows it; no file is opened
  // until the check has passed.
  std::string path = dir + "/" + mod->class_name->name + ".nld";
  // A class name from a file must not lead the output out of the directory.
  if (!runtime::name_is_safe(mod->class_name->name)) {
    std::fprintf(m.err, "??error can not open %s\n", path.c_str());
    return false;
  }
  runtime::ReplacingFile file(path);
  if (!file.get()) {
    std::fprintf(m.err, "??error can not open %s\n", path.c_str());
    return false;
  }
  mod->write_name = mod->class_name;
  if (nld_writem(m, mod, file.get(), false) == WriteResult::kIllegalNet) {
    report_illegal_net(m);
    error_exit(m);
  }
  if (!file.commit()) {
    std::fprintf(m.err, "??error can not open %s\n", path.c_str());
    return false;
  }
  std::fprintf(m.err, "%s written\n", path.c_str());
  return true;
}

namespace {

// Adds up the library cells below mod; an area stored on an intermediate module is ignored.
double cell_area(const Module* mod) {
  if (mod->kind == kPcdModule) return mod->area;
  double sum = 0;
  for (const Module* c : mod->children) sum += cell_area(c);
  return sum;
}

// Frees every class a failed or finished read left besides the library cells.
void drop_design_classes(Model& m) {
  for (Class* c = m.class_root; c;) {
    // Taken before the class can be freed, as the link is part of it.
    Class* next = c->next;
    if (c->state != kStatePcd) m.free_class(c);
    c = next;
  }
}

}  // namespace

// Replaces the contents of mod by a freshly read version of its class. The new module is built
// beside the old one and passes all checks first; until then a failure only discards the new one.
// With by_area, mod->area is compared as stored, so it must be current.
void direct_in(Model& m, Module* mod, const std::string& dir,
               const std::vector<std::string>& lib_dirs, bool by_area) {
  if (mod->freeze) {
    std::fprintf(m.err, "??error current module is frozen.\n");
    return;
  }
  std::vector<std::string> dirs{dir};
  dirs.insert(dirs.end(), lib_dirs.begin(), lib_dirs.end());
  // A reading error leaves the current module as it was (the error stays counted).
  int errors = m.error;
  Class* top = read_design(m, mod->class_name->name, dirs);
  if (!top || m.error != errors) {
    drop_design_classes(m);
    std::fprintf(m.err, "??error replacement was not read\n");
    return;
  }
  Module* fresh = build(m, top, mod->name);
  drop_design_classes(m);
  if (m.error != errors) {
    remove_module(m, fresh);
    std::fprintf(m.err, "??error replacement was not read\n");
    return;
  }
  if (by_area) {
    fresh->area = cell_area(fresh);
    // Only a strictly smaller area is accepted: a replacement of 100 for a module of 100 is
    // cancelled.
    if (!(fresh->area < mod->area)) {
      std::fprintf(m.out, "  replacement was cancelled!\n");
      remove_module(m, fresh);
      return;
    }
  }
  // Every pin must have its partner before anything moves.
  std::vector<Pin*> partners;
  for (Pin* p : mod->pins) {
    Pin* q = fresh->search_pin(p->name);
    if (!q) {
      std::fprintf(m.err, "??error: pin name is not match in 'in' command\n");
      ++m.error;
      remove_module(m, fresh);
      return;
    }
    partners.push_back(q);
  }
  // partners runs parallel to mod->pins. Merging joins the inside of the new module to the
  // surrounding nets; a pair with an unconnected side has nothing to join.
  for (std::size_t i = 0; i < partners.size(); ++i) {
    Pin* p = mod->pins[i];
    Pin* q = partners[i];
    if (p->dot && q->dot && p->dot->net != q->dot->net) merge_net(m, p->dot->net, q->dot->net);
  }
  // The old children are taken off mod's list and lose their parent before they are removed, so
  // mod no longer refers to them by then.
  std::vector<Module*> old = mod->children;
  mod->children.clear();
  mod->index_children();
  for (Module* c : old) {
    c->parent = nullptr;
    remove_module(m, c);
  }
  // The new cells change parent and leave the list of fresh before it is removed, so that only an
  // empty shell is discarded.
  std::vector<Module*> moved = fresh->children;
  for (Module* c : moved) c->parent = mod;
  fresh->children.clear();
  mod->push_children_front(moved);
  remove_module(m, fresh);
}

// Keeps the logic inside the circuit the same by putting an inverter between the pin and its
// former net. Clock pins and pins that are neither input nor output are refused, and nothing
// changes before all checks have passed.
void inverse(Model& m, const std::string& pin_name) {
  Module* top = m.top_module;
  if (top->freeze) {
    std::fprintf(m.out, "Can't change polarity of a external pin, because top_module is frozen!!\n");
    return;
  }
  Atom name = m.atoms.find(pin_name);
  Pin* p = name ? top->search_pin(name) : nullptr;
  if (!p) {
    std::fprintf(m.out, "Can't find the external pin(%s).\n", pin_name.c_str());
    return;
  }
  if (p->type != kInput && p->type != kOutput) {
    std::fprintf(m.out, "Can't change polarity of this pin, because this is neither INPUT nor OUTPUT pin!!\n");
    return;
  }
  if (p->note == kNoteClock) {
    std::fprintf(m.out, "Can't change polarity of this pin, because this is a CLOCK pin!!\n");
    return;
  }
  Class* cls = nullptr;
  // Takes the first cell of the first group whose function is an inverter with a count of 1.
  for (CellGroup* g : class_class_root()) {
    int n = 0;
    if (function_chk(g->members.front(), nullptr, &n) == kInverterGate && n == 1) {
      cls = g->members.front();
      break;
    }
  }
  if (!cls) {
    std::fprintf(m.out, "??error Can't find inverter in the cell library!!\n");
    ++m.error;
    return;
  }
  Module* inv = add_instance(m, top, cls, free_child_name(m, top, "inserted_inv"));
  Pin* in = last_pin_of_type(inv, kInput);
  Pin* out = last_pin_of_type(inv, kOutput);
  // The inverter's near pin takes over the old connection of p, and a new net links p to the far
  // side. For an output pin the old net now feeds the inverter; for an input pin the inverter now
  // drives the old net.
  if (p->type == kOutput) {
    hand_dot(p, in);
    new_net(m, out, p);
  } else {
    hand_dot(p, out);
    new_net(m, in, p);
  }
  // Polarity 2 is positive and 1 negative; a value other than 2 is treated as negative and becomes
  // 2.
  bool was_positive = p->polarity == 2;
  p->polarity = was_positive ? 1 : 2;
  std::fprintf(m.out, "Polarity of the pin(%s) is changed from %s.\n", pin_name.c_str(),
               was_positive ? "POSITIVE to NEGATIVE" : "NEGATIVE to POSITIVE");
}

}  // namespace velquor::cellfit
