#include "netlist/cellfit/rm.h"

#include <unistd.h>

#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "netlist/cellfit/cell_function.h"
#include "netlist/cellfit/constants.h"
#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/net_edit.h"
#include "netlist/cellfit/remove.h"
#include "netlist/cellfit/startup.h"
#include "netlist/core/instance_tree.h"

namespace velquor::cellfit {


using namespace netlist;

namespace {

// Calls f(cell) for every cell whose parent is an unfrozen NLD module, in tree order; the
// child list is copied before a module's cells are visited, so f may replace the cell.
template <class F>
void each_cell(Module* top, F f) {
  walk_tree(top, [&](Module* mod) {
    if (mod->kind != kNldModule || mod->freeze) return false;
    std::vector<Module*> kids = mod->children;
    for (Module* c : kids)
      if (c->kind == kPcdModule) f(c);
    return true;
  });
}

// The operand pins of a cell's single function in the instance's order, or empty.
std::vector<Pin*> operand_pins(const Module* c) {
  std::vector<Pin*> pins;
  const ClassFunction* f = single_function(c);
  if (!f || f->expression->kind != ExprNode::kOperation) return pins;
  const auto& ops = f->expression->operands;
  for (auto it = ops.rbegin(); it != ops.rend(); ++it)
    if ((*it)->kind == ExprNode::kPin) pins.push_back(mod_pin(c, (*it)->pin));
  return pins;
}

std::vector<Pin*> input_pins(const Module* c) {
  std::vector<Pin*> pins;
  for (Pin* p : c->pins)
    if (p->type == kInput) pins.push_back(p);
  return pins;
}

struct Remover {
  Remover(Model& model, Atom h, Atom l) : m(model), high(h), low(l) {}
  Model& m;
  Atom high, low;
  int diff = 0;

  int constant(const Pin* p) const { return p->dot ? net_constant(p->dot->net, high, low) : 0; }

  // --- constant propagation ---------------------------------------------------------------

  struct Frame {
    Net* net;
    Pin* from;
    bool high;
    bool outer;
    Dot* next;
  };

  // What a dot's pin does when its net carries the constant `hi`: 1 pushes the output's net
  // with the returned polarity, 0 leaves the pin, -1 moves it to the supply.
  int rule(Pin* p, bool hi, Pin** out, bool* out_high) {
    Module* c = p->owner_module();
    Pin* o = nullptr;
    int code = c ? gate_chk(c, &o) : 0;
    auto push = [&](bool level) {
      if (!o || !o->dot) return 0;
      *out = o;
      *out_high = level;
      return 1;
    };
    if (code && p->type == kInput) {
      std::vector<Pin*> others;
      for (Pin* q : operand_pins(c))
        if (q != p) others.push_back(q);
      auto all = [&](int level) {
        for (Pin* q : others)
          if (constant(q) != level) return false;
        return true;
      };
      auto all_const = [&](int* highs) {
        *highs = 0;
        for (Pin* q : others) {
          int k = constant(q);
          if (!k) return false;
          if (k == 1) ++*highs;
        }
        return true;
      };
      int highs = 0;
      if (hi) {
        if (code == kBufferGate || code == kOrGate) return push(true);
        if (code == kInverterGate || code == kNorGate) return push(false);
        if (code == kAndGate && all(1)) return push(true);
        if (code == kNandGate && all(1)) return push(false);
      } else {
        if (code == kBufferGate || code == kAndGate) return push(false);
        if (code == kInverterGate || code == kNandGate) return push(true);
        if (code == kOrGate && all(2)) return push(false);
        if (code == kNorGate && all(2)) return push(true);
      }
      // The pin's own level counts with the others.
      if ((code == kEorGate || code == kEnorGate) && all_const(&highs)) {
        bool odd = ((highs + (hi ? 1 : 0)) & 1) != 0;
        return push(code == kEorGate ? odd : !odd);
      }
    }
    if (c && c->kind == kNldModule && !c->freeze && c != m.top_module) return 0;
    return -1;
  }

  void to_supply(Pin* p, bool hi) {
    tie_to_nearest_supply(m, p, hi ? high : low,
                          hi ? "crash at link_net_high\n" : "crash at link_net_low\n");
  }

  std::unordered_map<const Net*, bool> carried;

  void propagate(Net* start, bool hi) {
    std::vector<Frame> stack{{start, nullptr, hi, true, start->dots}};
    while (!stack.empty()) {
      Frame& f = stack.back();
      Dot* d = f.next;
      if (!d || OPT_quit) {
        if (!f.outer) f.net->mark = 0;
        stack.pop_back();
        continue;
      }
      f.next = d->next;
      Pin* p = d->pin;
      if (p == f.from) continue;
      Pin* out = nullptr;
      bool level = false;
      int r = rule(p, f.high, &out, &level);
      if (r == 1) {
        Net* n = out->dot->net;
        // A net already carried at this level in this walk has nothing left to give: its loads
        // were resolved or moved the first time (reconvergent logic would repeat that endlessly).
        auto seen = carried.find(n);
        if (seen != carried.end() && seen->second == level) continue;
        carried[n] = level;
        if (n->mark) {
          n->mark = 0;
          std::fprintf(m.out, "ERROR loop detected\n");
          continue;
        }
        n->mark = 1;
        stack.push_back({n, out, level, false, n->dots});
      } else if (r == -1 && !f.outer) {
        to_supply(p, f.high);
      }
    }
  }

  void remove_all_together() {
    replace_gate_by_const(m, high, low, diff);
    for (Net* n = m.net_root; n; n = n->next) n->mark = 0;
    carried.clear();
    for (Net* n = m.net_root; n && !OPT_quit;) {
      // Propagation adds nets only at the head of net_root, and removes only nets that it
      // empties of moved pins, which never include the one being walked from here.
      Net* next = n->next;
      int k = net_constant(n, high, low);
      if (k) propagate(n, k == 1);
      n = next;
    }
  }

  // --- gate shrinking ---------------------------------------------------------------------

  void shrink(Module* c, ChildEdits& kids, std::vector<Module*>& gone) {
    Pin* o = nullptr;
    int n = 0;
    int code = module_function_chk(c, &o, &n);
    if (code < kAndGate || code > kEnorGate || !o || !o->dot) return;
    int h = 0, l = 0;
    std::vector<Pin*> ins = input_pins(c);
    for (Pin* p : ins) {
      if (!p->dot) return;
      int k = constant(p);
      if (k == 1) ++h;
      if (k == 2) ++l;
    }
    if (h + l == 0 || h + l == n) return;
    if ((code == kAndGate || code == kNandGate) && l > 0) return;
    if ((code == kOrGate || code == kNorGate) && h > 0) return;
    int r = n - h - l;
    bool odd = h & 1;
    int target = code;
    if (r == 1) {
      switch (code) {
        case kAndGate: case kOrGate: target = kBufferGate; break;
        case kNandGate: case kNorGate: target = kInverterGate; break;
        case kEorGate: target = odd ? kInverterGate : kBufferGate; break;
        case kEnorGate: target = odd ? kBufferGate : kInverterGate; break;
      }
    } else if (odd && code == kEorGate) {
      target = kEnorGate;
    } else if (odd && code == kEnorGate) {
      target = kEorGate;
    }
    Class* cls = find_gate_class(target, r);
    if (!cls) return;
    Module* parent = c->parent;
    kids.erase(c);
    Module* g = build(m, cls, c->name);
    g->parent = parent;
    kids.push_front(g);
    std::size_t next_in = 0;
    for (Pin* p : g->pins) {
      if (p->type == kOutput) {
        connect(m, p, o->dot->net);
      } else if (p->type == kInput) {
        while (next_in < ins.size() && constant(ins[next_in])) ++next_in;
        if (next_in < ins.size()) connect(m, p, ins[next_in++]->dot->net);
      }
    }
    c->parent = nullptr;
    gone.push_back(c);
    changed = true;
  }

  bool changed = false;

  // One pass over the cells: the child lists are written once for each module, and the
  // replaced cells leave their nets together at the end.
  void remove_all_all_all_together() {
    changed = false;
    std::vector<Module*> gone;
    walk_tree(m.top_module, [&](Module* mod) {
      if (mod->kind != kNldModule || mod->freeze) return false;
      std::vector<Module*> cells = mod->children;
      ChildEdits kids(mod);
      for (Module* c : cells)
        if (c->kind == kPcdModule) shrink(c, kids, gone);
      return true;
    });
    remove_unlinked_cells(m, gone);
    if (changed) ++diff;
  }

  // --- net merging ------------------------------------------------------------------------

  // Merges the net of `gone` (an output pin) into `into` and takes the pin off.
  void merge_out(Net* into, Pin* gone) {
    Net* from = gone->dot->net;
    remove_dot(m, gone->dot);
    // The pin's dot may have been the net's last.
    if (from != into && gone->dot == nullptr && net_is_live(m, from)) merge_net(m, into, from);
  }

  int merge_buffers_pass() {
    int merges = 0;
    each_cell(m.top_module, [&](Module* c) {
      Pin* o = nullptr;
      int k = inv_chk(c, &o);
      if (k == 1) {
        Pin* i = first_pin_of_type(c, kInput);
        if (!o || !o->dot || !i || !i->dot || o->dot->net == i->dot->net) return;
        merge_out(i->dot->net, o);
        ++merges;
      } else if (k == 2) {
        Pin* i = first_pin_of_type(c, kInput);
        if (!o || !o->dot || !i || !i->dot) return;
        Net* on = o->dot->net;
        for (Dot* d = on->dots; d;) {
          Dot* dn = d->next;
          Module* e = d->pin->owner_module();
          Pin* o2 = nullptr;
          if (e && e != c && inv_chk(e, &o2) == 2 && o2 && o2->dot) {
            Pin* i2 = first_pin_of_type(e, kInput);
            if (i2 && i2->dot && i2->dot->net == on && o2->dot->net != i->dot->net &&
                o2->dot->net != on) {
              Net* into = i->dot->net;
              merge_out(into, o2);
              ++merges;
              if (c->parent != e->parent) carry_up(m, c->parent, e->parent, into);
              // The walk of this net may have lost its noted dot: start it again.
              dn = on->dots;
              if (!o->dot || o->dot->net != on) break;
            }
          }
          d = dn;
        }
      }
    });
    return merges;
  }

  // True when every input of c pairs with a distinct input of d on the same net.
  static bool same_inputs(const Module* c, const Module* d) {
    std::vector<Pin*> dins = input_pins(d);
    std::vector<bool> used(dins.size(), false);
    for (Pin* p : input_pins(c)) {
      if (!p->dot) return false;
      bool found = false;
      for (std::size_t j = 0; j < dins.size(); ++j) {
        if (used[j]) continue;
        if (!dins[j]->dot) return false;
        if (dins[j]->dot->net == p->dot->net) {
          used[j] = true;
          found = true;
          break;
        }
      }
      if (!found) return false;
    }
    return true;
  }

  // The family, fan-in and output pin of each class met, as function_chk gives them.
  struct Family {
    int code = 0, fanin = 0;
    const Pin* out = nullptr;
  };
  std::unordered_map<const Class*, Family> families;

  // module_function_chk(e) == code with that fan-in, the output pin given back; the class's
  // answer is kept, and the pin looked up only for a match.
  bool same_family(const Module* e, int code, int fanin, Pin** out) {
    auto [it, fresh] = families.try_emplace(e->cls);
    Family& f = it->second;
    if (fresh) f.code = function_chk(e->cls, &f.out, &f.fanin);
    if (f.code != code || f.fanin != fanin) return false;
    *out = mod_pin(e, f.out);
    return true;
  }

  int merge_duplicates_pass() {
    int merges = 0;
    each_cell(m.top_module, [&](Module* c) {
      Pin* o = nullptr;
      int n = 0;
      int k = module_function_chk(c, &o, &n);
      if (!k || !o || !o->dot) return;
      Pin* i = first_pin_of_type(c, kInput);
      if (!i || !i->dot) return;
      Net* in = i->dot->net;
      // Gates reading a supply are shrunk or dead; a supply net holds a large part of the
      // design, and pairing its readers would cost the square of that.
      if (constant(i)) return;
      for (Dot* d = in->dots; d;) {
        Dot* dn = d->next;
        Pin* q = d->pin;
        Module* e = q->owner_module();
        Pin* o2 = nullptr;
        if (e && e != c && q->type == kInput && e->kind == kPcdModule && e->parent &&
            !e->parent->freeze && same_family(e, k, n, &o2) && o2 && o2->dot &&
            o2->dot->net != o->dot->net && same_inputs(c, e)) {
          Net* into = o->dot->net;
          merge_out(into, o2);
          ++merges;
          if (c->parent != e->parent) carry_up(m, c->parent, e->parent, into);
          dn = in->dots;  // the merge may have freed the dot noted next
        }
        d = dn;
      }
    });
    return merges;
  }

  void remove_all_all() {
    for (int k; (k = merge_buffers_pass()) > 0;) ++diff;
    for (int k; (k = merge_duplicates_pass()) > 0;) ++diff;
  }
};


// --- final removal ------------------------------------------------------------------------

struct FinalRemoval {
  Model& m;
  int errors = 0;

  template <class F>
  void all_modules(Module* mod, F f) {
    f(mod);
    for (Module* c : mod->children) all_modules(c, f);
  }

  void mark_back(Net* start, std::uint16_t v) {
    std::vector<Net*> todo{start};
    while (!todo.empty() && !OPT_quit) {
      Net* n = todo.back();
      todo.pop_back();
      for (Dot* d = n->dots; d; d = d->next) {
        Pin* q = d->pin;
        Module* owner = q->owner_module();
        if (!owner || q->mark) continue;
        if (owner->kind == kNldModule) {
          if (q->type == kGlobal) q->mark = v;
        } else if (q->type == kOutput || q->type == kTristate) {
          q->mark = v;
          for (Pin* r : owner->pins) {
            if (r->type != kInput || r->mark) continue;
            r->mark = v;
            if (r->dot) todo.push_back(r->dot->net);
          }
        }
      }
    }
  }

  static Pin* pin_with_note(const Module* c, std::uint16_t note) {
    for (Pin* p : c->pins)
      if (p->note == note) return p;
    return nullptr;
  }

  void scan_chain() {
    Module* top = m.top_module;
    Module* cell = nullptr;
    for (Pin* tp : top->pins) {
      if (!tp->dot) continue;
      for (Dot* d = tp->dot->net->dots; d; d = d->next) {
        Module* c = d->pin->owner_module();
        if (c && c->kind == kPcdModule && d->pin->type == kInput && d->pin->note == kNoteScanIn) {
          tp->mark = 3;
          d->pin->mark = 3;
          cell = c;
          break;
        }
      }
      if (cell) break;
    }
    if (!cell) return;
    std::unordered_set<const Module*> seen{cell};
    for (;;) {
      Pin* so = pin_with_note(cell, kNoteScanOut);
      bool broken = !so || !so->dot;
      Module* next = nullptr;
      bool ended = false;
      if (!broken) {
        so->mark = 3;
        for (Dot* d = so->dot->net->dots; d; d = d->next) {
          Pin* q = d->pin;
          Module* c = q->owner_module();
          if (!c) continue;
          if (c->kind == kPcdModule && q->note == kNoteScanIn) {
            q->mark = 3;
            next = c;
            break;
          }
          if (c == top) {
            q->mark = 3;
            ended = true;
            break;
          }
        }
      }
      if (ended) return;
      // A chain that comes back to a register already on it is broken as well.
      if (broken || !next || !seen.insert(next).second) {
        std::fprintf(m.err, "Detect ilegal scan path.\n");
        ++errors;
        return;
      }
      cell = next;
    }
  }

  // True when some cell pin at or below the module has a mark in [lo, hi].
  bool has_mark(const Module* mod, std::uint16_t lo, std::uint16_t hi) {
    if (mod->kind == kPcdModule) {
      for (const Pin* p : mod->pins)
        if (p->mark >= lo && p->mark <= hi) return true;
      return false;
    }
    for (const Module* c : mod->children)
      if (has_mark(c, lo, hi)) return true;
    return false;
  }

  void keep_without_function(Module* c) {
    for (Pin* p : c->pins) {
      if (p->type != kInput || p->mark) continue;
      p->mark = 2;
      if (p->dot) mark_back(p->dot->net, 2);
    }
  }

  void kept_cells(Module* mod, bool as_blackbox) {
    if (OPT_quit) return;
    if (mod->kind == kPcdModule) {
      if (as_blackbox || mod->cls->functions.empty()) keep_without_function(mod);
      return;
    }
    if (!as_blackbox && mod->freeze && mod != m.top_module) {
      if (has_mark(mod, 1, 1)) as_blackbox = true;
      else return;
    }
    for (Module* c : mod->children) kept_cells(c, as_blackbox);
  }

  void remove_nets() {
    for (Net* n = m.net_root; n && !OPT_quit;) {
      Net* next = n->next;
      int marked = 0, driving = 0;
      for (Dot* d = n->dots; d; d = d->next) {
        Pin* p = d->pin;
        if (!p->mark) continue;
        ++marked;
        if (p->owner_module() == m.top_module || p->type != kInput) ++driving;
      }
      if (marked <= 1 || driving == 0) remove_net(m, n);
      n = next;
    }
  }

  void remove_cell_dots() {
    for (Net* n = m.net_root; n && !OPT_quit;) {
      Net* next = n->next;
      Dot** at = &n->dots;
      while (Dot* d = *at) {
        Module* owner = d->pin->owner_module();
        if (owner && owner->kind == kPcdModule && !d->pin->mark) {
          *at = d->next;
          d->pin->dot = nullptr;
          m.free_dot(d);
        } else {
          at = &d->next;
        }
      }
      if (!n->dots) {
        m.unlink_instance_net(n);
        m.free_net(n);
      }
      n = next;
    }
  }

  void module_pins(Module* mod) {
    if (OPT_quit || mod->kind != kNldModule) return;
    if (mod->freeze && mod != m.top_module) {
      for (Pin* p : mod->pins) {
        if (!p->dot) continue;
        bool inner = false;
        for (Dot* d = p->dot->net->dots; d && !inner; d = d->next) {
          Module* o = d->pin->owner_module();
          inner = d->pin->mark && o && o != mod && inside_module(o, mod);
        }
        if (!inner) remove_dot(m, p->dot);
      }
      return;
    }
    for (Module* c : mod->children) module_pins(c);
    if (mod == m.top_module) return;
    std::vector<Pin*> pins = mod->pins;
    for (Pin* p : pins) {
      bool global = p->type == kGlobal;
      if (!p->dot) {
        remove_pin(m, p);
        continue;
      }
      int inner = 0, outer = 0, own = 0;
      for (Dot* d = p->dot->net->dots; d; d = d->next) {
        Module* o = d->pin->owner_module();
        if (!o) continue;
        if (o == mod) ++own;
        else if (d->pin->mark && inside_module(o, mod)) ++inner;
        else if (d->pin->mark) ++outer;
      }
      if (inner == 0 || (outer == 0 && !global) || (outer > 0 && own > 1 && !global))
        remove_pin(m, p);
    }
  }

  // Returns whether the module stays; removes the children that do not.
  bool modules(Module* mod) {
    if (mod->kind == kNldModule && !OPT_quit) {
      std::vector<Module*> kept;
      kept.reserve(mod->children.size());
      bool dropped = false;
      for (Module* c : mod->children) {
        if (modules(c)) {
          kept.push_back(c);
        } else {
          c->parent = nullptr;
          remove_module(m, c);
          dropped = true;
        }
      }
      if (dropped) {
        mod->children.swap(kept);
        mod->index_children();
      }
    }
    if (mod == m.top_module || OPT_quit) return true;
    if (has_mark(mod, 1, 2)) return true;
    if (has_mark(mod, 3, 3)) {
      Pin* si = nullptr;
      Pin* so = nullptr;
      int connected = 0;
      for (Pin* p : mod->pins) {
        if (!p->dot) continue;
        ++connected;
        if (p->note == kNoteScanIn) si = p;
        if (p->note == kNoteScanOut) so = p;
      }
      if (connected == 2 && si && so && si->dot->net != so->dot->net)
        merge_net(m, si->dot->net, so->dot->net);
    }
    return false;
  }

  void undriven_inputs(Module* mod) {
    if (mod->kind == kPcdModule) {
      for (Pin* p : mod->pins) {
        if (p->type != kInput || p->dot) continue;
        std::fprintf(m.out, "??error PCD module input pin(%s.%s) is not driven\n",
                     instance_name_text(m, mod).c_str(), p->name->name.c_str());
        ++errors;
      }
      return;
    }
    for (Module* c : mod->children) undriven_inputs(c);
  }

  int run() {
    Module* top = m.top_module;
    all_modules(top, [](Module* mod) {
      for (Pin* p : mod->pins) p->mark = 0;
    });
    scan_chain();
    for (Pin* tp : top->pins) {
      if (OPT_quit) break;
      if (!tp->mark) tp->mark = 1;
      if (tp->dot) mark_back(tp->dot->net, 1);
    }
    kept_cells(top, false);
    remove_nets();
    remove_cell_dots();
    module_pins(top);
    modules(top);
    if (!OPT_quit) undriven_inputs(top);
    m.error += errors;
    return errors;
  }
};

bool interactive() { return isatty(0); }

}  // namespace

int final_removal(Model& m) {
  FinalRemoval f{m};
  int errors = f.run();
  delay_list_root().clear();
  return errors;
}

int cmd_remove(Model& m) {
  if (m.top_module->freeze) {
    std::fprintf(m.out, "Can't remove any module, because top_module is frozen!!\n");
    return 0;
  }
  Remover r(m, m.atom("VDD"), m.atom("VSS"));
  SupplyIndex supplies(m, r.high, r.low);
  // A refused supply name would make the propagation below meet the same pin and stop the
  // program: rm ends here instead.
  if (!replace_const_force(m, r.high, 1) || !replace_const_force(m, r.low, 2)) return 0;
  do {
    r.diff = 0;
    r.remove_all_together();
    r.remove_all_all_all_together();
    r.remove_all_all();
    supplies.refresh();  // merges may have joined nets with supply pins
  } while (r.diff && !OPT_quit);
  supplies.refresh();
  int errors = final_removal(m);
  // Only what rm itself found ends a batch run; an interactive session keeps its work.
  if (errors && !interactive()) error_exit(m);
  return errors;
}

}  // namespace velquor::cellfit
