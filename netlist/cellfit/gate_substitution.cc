/*
 * Restructures gates on paths that miss setup, with at most one change per round. A round gives
 * the library cells two scores: work1 starts at n and grows with the failing paths through the
 * cell, and work2 weighs the size and depth of its cone. Cones are then tried by score: the
 * function becomes a BDD, covers are drawn from it, the NAND and NOR costs are compared, and new
 * gates are built before old ones go. If no cone is replaced, one gate may be copied. Loads and
 * delays are recomputed last, so the next round scores the changed circuit.
 */
#include "netlist/cellfit/gate_substitution.h"

#include <unistd.h>

#include <cstdio>
#include <map>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "netlist/cellfit/cell_function.h"
#include "netlist/cellfit/constraints.h"
#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/net_edit.h"
#include "netlist/cellfit/polarfix.h"
#include "netlist/cellfit/remove.h"
#include "netlist/cellfit/startup.h"

namespace velquor::cellfit {


using namespace netlist;

namespace {

// Marks a form that cannot be built. Inside cost it is tested by equality and returned at once, so
// it is never added to a total; in replace_cone its size makes it lose against a form that can be
// built.
constexpr int kNoCost = 32767;

// Pin polarities are not looked at here because expr_bdd applies them later. An operator without
// operands is refused.
bool gate_expr(const ExprNode& e) {
  if (e.kind == ExprNode::kPin) return true;
  if ((e.op->name != "and" && e.op->name != "or") || e.operands.empty()) return false;
  for (const auto& o : e.operands)
    if (!gate_expr(*o)) return false;
  return true;
}

const ClassFunction* gate_function(const Module* c) {
  const ClassFunction* f = single_function(c);
  return f && gate_expr(*f->expression) ? f : nullptr;
}

bool is_gate(const Module* c) { return gate_function(c) != nullptr; }

// One level of logic: an and/or directly over pins, or a lone pin whose polarity differs from the
// output's. A buffer is therefore not simple and weighs 2 in size_depth, like a cell with nested
// operators.
bool is_simple(const Module* c) {
  const ClassFunction* f = gate_function(c);
  if (!f) return false;
  const ExprNode& e = *f->expression;
  if (e.kind == ExprNode::kPin) return e.polarity != f->output_polarity;
  for (const auto& o : e.operands)
    if (o->kind != ExprNode::kPin) return false;
  return true;
}

// driver and reader hold the last output owner and input pin met on the net, so they identify the
// driver or the reader only when outputs or inputs is exactly 1. Callers must check the counts
// first.
struct NetCount {
  int inputs = 0, outputs = 0, top = 0, global = 0;
  Module* driver = nullptr;
  Pin* reader = nullptr;
};

// BDD nodes: 0 and 1 are the terminals.
struct Node {
  // var is an index into net_of, and lo and hi are indices into nodes for the variable at 0 and at
  // 1. Variables with higher indices lie nearer the root.
  int var, lo, hi;
};

// Holds the state of one round. The BDD tables stay valid over several cones tried in that round,
// because the round ends as soon as one cone is replaced.
struct GateSubstitution {
  GateSubstitution(Model& model, int count) : m(model), n(count) {}
  Model& m;
  int n;
  std::vector<Node> nodes{{0, 0, 0}, {0, 1, 1}};
  std::map<std::tuple<int, int, int>, int> unique;
  std::map<std::tuple<int, int, int>, int> computed;  // (op, a, b) -> result
  std::unordered_map<const Net*, int> var_of;
  std::vector<const Net*> net_of{nullptr};  // by variable index
  std::vector<int> vars;                    // newest first
  // The literals chosen on the way down in isop, as variable and polarity (true for the plain net,
  // false for its complement).
  std::vector<std::pair<int, bool>> stack;  // literal stack
  std::vector<std::vector<std::pair<int, bool>>> cover;
  int gates = 0, fins = 0;

  // Only pins of library cells count as inputs and outputs, so the pins of hierarchy levels that a
  // net passes through add no fanout. Pins of the top module are counted apart, since they make
  // the net visible from outside.
  NetCount count(const Net* net) const {
    NetCount c;
    for (const Dot* d = net->dots; d; d = d->next) {
      Pin* p = d->pin;
      Module* o = p->owner_module();
      if (!o) continue;
      if (o == m.top_module) ++c.top;
      if (p->type == kGlobal) ++c.global;
      if (o->kind != kPcdModule) continue;
      if (p->type == kInput) {
        ++c.inputs;
        c.reader = p;
      } else if (p->type == kOutput) {
        ++c.outputs;
        c.driver = o;
      }
    }
    return c;
  }

  // The fanout-free driver of a net; a net of several or no drivers has none.
  Module* ff_driver(const Net* net) const {
    NetCount c = count(net);
    if (c.top || c.global || c.inputs != 1 || c.outputs != 1) return nullptr;
    if (!is_gate(c.driver) || (c.driver->parent && c.driver->parent->freeze)) return nullptr;
    return c.driver;
  }

  // Follows the output forward while its net has exactly one driver and one reader and that reader
  // is a gate. The last gate reached stands for the whole cone, so cells of one chain lead to the
  // same result.
  Module* end_gate(Module* g) const {
    std::unordered_set<const Module*> seen{g};
    for (;;) {
      Pin* out = first_pin_of_type(g, kOutput);
      if (!out || !out->dot) return g;
      NetCount c = count(out->dot->net);
      if (c.top || c.inputs != 1 || c.outputs != 1) return g;
      Module* next = c.reader->owner_module();
      // A gate met before closes a ring; without this test the walk would not end.
      if (!is_gate(next) || !seen.insert(next).second) return g;
      g = next;
    }
  }

  // Walks the cone backwards from g, counting its gates and the deepest weighted path. Passing a
  // simple gate adds 1 and another gate 2. For a NAND feeding a NAND, the second is entered at
  // level 1 and its leaf input adds 1, giving size 2 and depth 2.
  void size_depth(Module* g, int level, int* size, int* depth, std::unordered_set<const Module*>& seen) {
    ++*size;
    bool simple = is_simple(g);
    bool inverter = is_inverter_cell(g);
    for (Pin* p : g->pins) {
      if (p->type != kInput) continue;
      Module* d = p->dot ? ff_driver(p->dot->net) : nullptr;
      if (d && seen.insert(d).second) {
        size_depth(d, simple ? level + 1 : level + 2, size, depth, seen);
      } else {
        // An inverter at the leaves adds no depth.
        int s = inverter ? 0 : simple ? 1 : 2;
        if (level + s > *depth) *depth = level + s;
      }
    }
  }

  // --- BDD -----------------------------------------------------------------------------
  int make(int var, int lo, int hi) {
    // A node whose branches agree does not depend on its variable, so it is left out. Together
    // with the unique table this gives equal functions the same index, which lets apply and isop
    // compare functions as plain integers.
    if (lo == hi) return lo;
    auto key = std::make_tuple(var, lo, hi);
    auto it = unique.find(key);
    if (it != unique.end()) return it->second;
    nodes.push_back({var, lo, hi});
    int id = static_cast<int>(nodes.size()) - 1;
    unique.emplace(key, id);
    return id;
  }
  int bnot(int a) {
    if (a < 2) return 1 - a;
    // Operation 0 keeps complements apart from the and (1) and or (2) results that share the
    // computed table.
    auto key = std::make_tuple(0, a, 0);
    auto it = computed.find(key);
    if (it != computed.end()) return it->second;
    // Copied by value, because the recursive calls can append to nodes and move its storage.
    Node x = nodes[a];
    int r = make(x.var, bnot(x.lo), bnot(x.hi));
    computed.emplace(key, r);
    return r;
  }
  int apply(int op, int a, int b) {  // op 1 and, 2 or
    if (op == 1) {
      if (a == 0 || b == 0) return 0;
      if (a == 1) return b;
      if (b == 1) return a;
    } else {
      if (a == 1 || b == 1) return 1;
      if (a == 0) return b;
      if (b == 0) return a;
    }
    if (a == b) return a;
    // And and or are commutative, so the operands are put in order and both call orders share one
    // entry.
    auto key = std::make_tuple(op, std::min(a, b), std::max(a, b));
    auto it = computed.find(key);
    if (it != computed.end()) return it->second;
    int va = nodes[a].var, vb = nodes[b].var;
    // The higher variable is nearer the root and is split first. An operand that does not start
    // with it is passed unchanged to both branches.
    int v = std::max(va, vb);
    int a0 = va == v ? nodes[a].lo : a, a1 = va == v ? nodes[a].hi : a;
    int b0 = vb == v ? nodes[b].lo : b, b1 = vb == v ? nodes[b].hi : b;
    int r = make(v, apply(op, a0, b0), apply(op, a1, b1));
    computed.emplace(key, r);
    return r;
  }
  int literal(const Net* net) {
    auto it = var_of.find(net);
    int v;
    if (it == var_of.end()) {
      v = static_cast<int>(net_of.size());
      net_of.push_back(net);
      var_of.emplace(net, v);
      // The newest variable has the highest index and so belongs at the root; putting it in front
      // keeps vars in root-to-leaf order, which isop relies on.
      vars.insert(vars.begin(), v);
    } else {
      v = it->second;
    }
    return make(v, 0, 1);
  }

  // Goes on through fanout-free drivers, so that the result is expressed in the nets at the border
  // of the cone. An unconnected pin would read as constant 0, but run stops earlier when a library
  // cell has an open input.
  int expr_bdd(Module* g, const ExprNode& e) {
    if (e.kind == ExprNode::kPin) {
      ++fins;
      Pin* p = mod_pin(g, e.pin);
      int r = 0;
      Module* d = p && p->dot ? ff_driver(p->dot->net) : nullptr;
      if (d) r = gate_bdd(d);
      else if (p && p->dot) r = literal(p->dot->net);
      return e.polarity == 1 ? bnot(r) : r;
    }
    int op = e.op->name == "and" ? 1 : 2;
    // Starts from the neutral value, 1 for and and 0 for or, so the first operand passes through
    // unchanged.
    int r = op == 1 ? 1 : 0;
    for (auto it = e.operands.rbegin(); it != e.operands.rend(); ++it) r = apply(op, r, expr_bdd(g, **it));
    return r;
  }
  int gate_bdd(Module* g) {
    ++gates;
    const ClassFunction* f = gate_function(g);
    int r = expr_bdd(g, *f->expression);
    return f->output_polarity == 1 ? bnot(r) : r;
  }

  // Valid only while var is at or above the root of a; a node that starts lower does not depend on
  // var and is returned as it is.
  int cofactor(int a, int var, bool high) {
    if (a < 2 || nodes[a].var != var) return a;
    return high ? nodes[a].hi : nodes[a].lo;
  }

  // Covers the on-set l without touching the off-set r, appending cubes to cover and returning the
  // BDD of what they cover. With an empty off-set the literals on the stack already form a valid
  // cube. For a and b, only the branch with both literals true reaches that point, giving one cube
  // of two literals.
  int isop(std::size_t at, int l, int r) {
    if (l == 0) return 0;
    if (r == 0) {
      cover.insert(cover.begin(), stack);
      return 1;
    }
    if (at >= vars.size()) return 0;  // on and off sets meet: no cover exists
    int x = vars[at];
    int l0 = cofactor(l, x, false), l1 = cofactor(l, x, true);
    int f0 = cofactor(r, x, false), f1 = cofactor(r, x, true);
    // The complemented literal is needed just where the function is on at x = 0 but off at x = 1;
    // the plain literal is needed in the opposite case. For a variable the function does not
    // depend on, both of these sets are empty and no literal is added.
    stack.push_back({x, false});
    int q0 = isop(at + 1, apply(1, l0, f1), f0);
    stack.pop_back();
    stack.push_back({x, true});
    int q1 = isop(at + 1, apply(1, l1, f0), f1);
    stack.pop_back();
    // What the two halves left uncovered can be covered without x, so the cubes found next must
    // avoid the off-sets of both halves.
    int ls = apply(2, apply(1, l0, apply(1, bnot(q0), bnot(f1))), apply(1, l1, apply(1, bnot(q1), bnot(f0))));
    int qs = isop(at + 1, ls, apply(2, f0, f1));
    int xv = make(x, 0, 1);
    return apply(2, apply(2, apply(1, bnot(xv), q0), apply(1, xv, q1)), qs);
  }

  // --- forms -----------------------------------------------------------------------------
  Module* available_inverter(const Net* net) const {
    for (const Dot* d = net->dots; d; d = d->next) {
      Module* o = d->pin->owner_module();
      if (o && d->pin->type == kInput && is_inverter_cell(o)) return o;
    }
    return nullptr;
  }

  // The cost of the cover in NAND (nor = false) or NOR form.
  int cost(bool nor) {
    // Counts gate inputs: one per cube at the output gate, one per literal of a longer cube, and
    // one per inverter to be added. For a or b without available inverters, NAND form costs 2 + 1
    // + 1 = 4, while NOR form has one cube of two complemented literals and costs 1 + 2 = 3.
    auto get = [&](int k) { return nor ? get_nor(k) : get_nand(k); };
    const char* word = nor ? "nor" : "nand";
    int k = static_cast<int>(cover.size());
    if (!get(k)) {
      std::fprintf(m.out, "not found %d-input %s (or)\n", k, word);
      return kNoCost;
    }
    int total = k;
    auto invert = [&](int var) {
      if (available_inverter(net_of[var])) return 0;
      if (!get_nand(1)) {
        std::fprintf(m.out, "not found inv\n");
        return kNoCost;
      }
      return 1;
    };
    for (const auto& cube : cover) {
      int lits = static_cast<int>(cube.size());
      if (lits == 0) return kNoCost;  // a constant function: nothing to build
      if (lits == 1) {
        // A lone literal skips the first level and with it one inversion, so the polarity test is
        // the reverse of the one for longer cubes below.
        bool needs = cube[0].second != nor;
        if (needs) {
          int c = invert(cube[0].first);
          if (c == kNoCost) return kNoCost;
          total += c;
        }
        continue;
      }
      if (!get(lits)) {
        std::fprintf(m.out, "not found %d-input %s (and)\n", lits, word);
        return kNoCost;
      }
      total += lits;
      for (const auto& lit : cube)
        if (lit.second == nor) {
          int c = invert(lit.first);
          if (c == kNoCost) return kNoCost;
          total += c;
        }
    }
    return total;
  }

  // Looks for one complex gate that realizes the cover, up to five cubes of five literals. Absent
  // cubes are passed as size 0. An AOI takes plain literals directly and an OAI complemented ones;
  // the other polarity needs an inverter.
  Class* match(bool aoi) {
    if (cover.size() > 5) return nullptr;
    int sizes[5] = {};
    int invs = 0;
    for (std::size_t i = 0; i < cover.size(); ++i) {
      if (cover[i].size() > 5) return nullptr;
      sizes[i] = static_cast<int>(cover[i].size());
      for (const auto& lit : cover[i])
        if (lit.second != aoi && !available_inverter(net_of[lit.first])) ++invs;
    }
    if (invs && !get_nand(1)) {
      std::fprintf(m.out, "not found inv\n");
      return nullptr;
    }
    Class* c = aoi ? get_aoi(sizes[0], sizes[1], sizes[2], sizes[3], sizes[4])
                   : get_oai(sizes[0], sizes[1], sizes[2], sizes[3], sizes[4]);
    if (c) std::fprintf(m.out, "match %s, inv_num=%d\n", c->name->name.c_str(), invs);
    return c;
  }

  Module* place(Module* parent, Class* c, int inputs, int* built_gates, int* built_fins) {
    ++*built_gates;
    *built_fins += inputs;
    return add_instance(m, parent, c, free_child_name(m, parent, "speed_up"));
  }

  // A pin joined to the complement of a net: an available inverter's output, or a new one.
  void join_inverted(Module* parent, Pin* pin, const Net* net, int* g, int* f) {
    if (Module* inv = available_inverter(net)) {
      Pin* o = first_pin_of_type(inv, kOutput);
      if (o->dot) connect(m, pin, o->dot->net);
      else new_net(m, o, pin);
      return;
    }
    Module* inv = place(parent, get_nand(1), 1, g, f);
    new_net(m, first_pin_of_type(inv, kOutput), pin);
    connect(m, first_pin_of_type(inv, kInput), const_cast<Net*>(net));
  }

  std::vector<Pin*> inputs_of(Module* c) {
    std::vector<Pin*> pins;
    for (Pin* p : c->pins)
      if (p->type == kInput) pins.push_back(p);
    return pins;
  }

  // Uses the cover as it stands and must follow the same polarity tests as cost. The output pin is
  // returned unconnected, so the caller decides which net it drives.
  Pin* build(Module* parent, bool nor, int* g, int* f) {
    auto get = [&](int k) { return nor ? get_nor(k) : get_nand(k); };
    int k = static_cast<int>(cover.size());
    Module* out = place(parent, get(k), k, g, f);
    std::vector<Pin*> ins = inputs_of(out);
    for (std::size_t i = 0; i < cover.size() && i < ins.size(); ++i) {
      const auto& cube = cover[i];
      if (cube.size() == 1) {
        const Net* net = net_of[cube[0].first];
        if (cube[0].second != nor) join_inverted(parent, ins[i], net, g, f);
        else connect(m, ins[i], const_cast<Net*>(net));
        continue;
      }
      Module* cg = place(parent, get(static_cast<int>(cube.size())), static_cast<int>(cube.size()), g, f);
      new_net(m, first_pin_of_type(cg, kOutput), ins[i]);
      std::vector<Pin*> cins = inputs_of(cg);
      for (std::size_t j = 0; j < cube.size() && j < cins.size(); ++j) {
        const Net* net = net_of[cube[j].first];
        if (cube[j].second == nor) join_inverted(parent, cins[j], net, g, f);
        else connect(m, cins[j], const_cast<Net*>(net));
      }
    }
    return first_pin_of_type(out, kOutput);
  }

  // Drivers are visited before e is removed, while its input nets can still be followed. An
  // inverter of the old cone that the new gates now share has a second reader, so ff_driver no
  // longer reports it and it survives.
  void remove_cone(Module* e, std::unordered_set<const Module*>& seen) {
    for (Pin* p : e->pins) {
      if (p->type != kInput || !p->dot) continue;
      Module* d = ff_driver(p->dot->net);
      if (d && seen.insert(d).second) remove_cone(d, seen);
    }
    remove_module(m, e);
  }

  // --- one run -------------------------------------------------------------------------
  template <class F>
  void each_cell(Module* mod, F f) {
    for (Module* c : mod->children) {
      if (c->kind == kPcdModule) f(c);
      else each_cell(c, f);
    }
  }

  bool replace_cone(Module* e) {
    gates = fins = 0;
    int fn = gate_bdd(e);
    std::fprintf(m.out, "exising circuit's gates, fins: %d, %d\n", gates, fins);
    cover.clear();
    // The cover of the function itself serves the NAND and OAI forms; the cover of its complement,
    // taken further down, serves the NOR and AOI forms, whose last stage inverts.
    isop(0, fn, bnot(fn));
    int cost1 = cost(false);
    std::fprintf(m.out, "posi-replacing circuit's fins: %d\n", cost1);
    Class* oai = match(false);
    cover.clear();
    isop(0, bnot(fn), fn);
    int cost0 = cost(true);
    std::fprintf(m.out, "nega-replacing circuit's fins: %d\n", cost0);
    Class* aoi = match(true);
    if (cost1 == kNoCost && cost0 == kNoCost) return false;
    // Equal costs choose the NOR form. The cover is then derived again, because the variable holds
    // the cover of the form that was costed last.
    bool nor = !(cost1 < cost0);
    cover.clear();
    if (nor) isop(0, bnot(fn), fn);
    else isop(0, fn, bnot(fn));
    int g = 0, f = 0;
    Pin* out = nullptr;
    if ((nor ? aoi : oai) != nullptr) std::fprintf(m.out, "B A K A\n");
    else out = build(e->parent, nor, &g, &f);
    std::fprintf(m.out, "replacing circuit's gates, fins: %d, %d\n", g, f);
    if (!out) return false;
    Pin* eo = first_pin_of_type(e, kOutput);
    // The new output joins the old net before the cone is removed, as that net is reached through
    // the pin of e.
    connect(m, out, eo->dot->net);
    std::unordered_set<const Module*> seen{e};
    remove_cone(e, seen);
    return true;
  }

  // Accepts a gate that has several loads, at least one of them a gate, and whose input nets have
  // a single driver and no top or global pins. The fanouts of the input nets must add up to more
  // than n: with n = 4, nets of 2 and 3 readers give 5 and pass.
  bool copy_ok(Module* d) {
    Pin* out = first_pin_of_type(d, kOutput);
    if (!out || !out->dot) return false;
    NetCount oc = count(out->dot->net);
    bool gate_reader = false;
    for (Dot* x = out->dot->net->dots; x; x = x->next) {
      Module* o = x->pin->owner_module();
      if (o && o->kind == kPcdModule && x->pin->type == kInput && is_gate(o)) gate_reader = true;
    }
    if (oc.top || oc.inputs <= 1 || !gate_reader || oc.outputs != 1) return false;
    int sum = 0;
    for (Pin* p : d->pins) {
      if (p->type != kInput) continue;
      if (!p->dot) return false;
      NetCount ic = count(p->dot->net);
      if (ic.top || ic.global || ic.outputs != 1) return false;
      sum += ic.inputs;
    }
    return sum > n;
  }

  // The copy has the same class, so the pins correspond by index. Its inputs share the nets of the
  // original, and its output takes over the first gate load found.
  void copy_gate(Module* d) {
    Module* c = add_instance(m, d->parent, d->cls, free_child_name(m, d->parent, "speed_up"));
    for (std::size_t i = 0; i < d->pins.size() && i < c->pins.size(); ++i) {
      Pin* p = d->pins[i];
      Pin* q = c->pins[i];
      if (!p->dot) continue;
      if (p->type == kInput) {
        connect(m, q, p->dot->net);
      } else if (p->type == kOutput) {
        for (Dot* x = p->dot->net->dots; x; x = x->next) {
          Module* o = x->pin->owner_module();
          if (o && o->kind == kPcdModule && x->pin->type == kInput && is_gate(o)) {
            Pin* load = x->pin;
            remove_dot(m, x);
            new_net(m, q, load);
            // The dot x has just been removed from the list, so the walk must not go on from it.
            break;
          }
        }
      }
    }
  }

  int run() {
    int errors = 0;
    each_cell(m.top_module, [&](Module* c) {
      c->work1 = static_cast<std::uint16_t>(n);
      c->work2 = 0;
      for (Pin* p : c->pins)
        if (p->type == kInput && !p->dot) {
          std::fprintf(m.err, "\nERROR input_pin(%s.%s) is open\n", instance_name_text(m, c).c_str(),
                       p->name->name.c_str());
          ++errors;
        }
    });
    if (errors) {
      m.error += errors;
      // With input from a terminal the run just gives up and returns 0, which also ends the loop
      // in opt_gs.
      if (!isatty(0)) error_exit(m);
      return 0;
    }
    each_cell(m.top_module, [&](Module* c) {
      if (!is_gate(c)) return;
      Module* e = end_gate(c);
      // 0 marks a cone not weighed yet; otherwise the weight stored on the end gate is reused for
      // the other cells of the cone.
      if (e->work2) {
        c->work2 = e->work2;
        return;
      }
      int size = 0, depth = 0;
      std::unordered_set<const Module*> seen{e};
      size_depth(e, 0, &size, &depth, seen);
      // Cones of depth 2 or less get weight 1 and drop out below, since the factor w - 1 is then
      // 0. Three simple gates in a chain have size 3 and depth 3, so w is 9; with a work1 of 2 the
      // key is 2 * 8 = 16.
      int w = depth > 2 ? size * depth : 1;
      e->work2 = c->work2 = static_cast<std::uint16_t>(w);
    });
    ranks();
    struct Cand {
      std::uint32_t key;
      Module* cell;
    };
    std::vector<Cand> store;
    each_cell(m.top_module, [&](Module* c) {
      if (!is_gate(c) || (c->parent && c->parent->freeze)) return;
      int p = static_cast<std::int16_t>(c->work1), w = static_cast<std::int16_t>(c->work2);
      if (p <= 0) return;
      std::uint32_t key = static_cast<std::uint32_t>(p * (w - 1));
      if (key) store.push_back({key, c});
    });
    // Points into store, which must not grow from here on.
    std::vector<Cand*> order;
    for (Cand& c : store) order.push_back(&c);
    sort_list(order, [](const Cand* a, const Cand* b) { return a->key > b->key ? 1 : 2; });
    int replaced = 0;
    Module* last_end = nullptr;
    for (Cand* c : order) {
      if (OPT_quit) break;
      Module* e = end_gate(c->cell);
      std::fprintf(m.out, "=== Fanout free gate is %s (end gate is %s(%s)) ===\n", c->cell->name->name.c_str(),
                   e->name->name.c_str(), e->class_name->name.c_str());
      // Neighbours in the order often share a cone, and trying it again would give the same
      // answer.
      if (e == last_end) continue;
      last_end = e;
      if (replace_cone(e)) {
        ++replaced;
        // The remaining candidates may point to cells that were just removed, so the round ends
        // here.
        break;
      }
    }
    if (!replaced) {
      Module* best = nullptr;
      long best_score = 0;
      each_cell(m.top_module, [&](Module* d) {
        if (!is_gate(d) || (d->parent && d->parent->freeze)) return;
        int p = static_cast<std::int16_t>(d->work1);
        if (p < 1) return;
        long score = copy_ok(d) ? p : 0;
        if (score > best_score) {
          best_score = score;
          best = d;
        }
      });
      if (best) {
        std::fprintf(m.out, "=== Duplicate gate is %s(%s) ===\n", best->name->name.c_str(),
                     best->class_name->name.c_str());
        copy_gate(best);
        ++replaced;
      }
    }
    // The list still holds the last path searched, whose entries point to modules that may be gone
    // by now.
    delay_list_root().clear();
    load_calc(m);
    delay_calc(m, 0);
    return replaced;
  }

  // Adds to work1 a rank for each of the leading setup failures. With three failures the ranks are
  // 3, 2 and 1, so a cell on the first and last path gains 4. The failure list is working storage
  // here, and nodes points into it, so it is cleared only at the end.
  void ranks() {
    std::vector<Failure>& list = failure_list(kSpeedUp);
    list.clear();
    constraint_check(m, m.top_module, 4, m.atom("setup"));
    std::vector<Failure*> nodes;
    for (auto it = list.rbegin(); it != list.rend(); ++it) nodes.push_back(&*it);
    sort_list(nodes, [](const Failure* a, const Failure* b) { return a->difference > b->difference ? 1 : 2; });
    // Limits the paths so that the ranks 1 to r add up to at most 32767, because the scores are
    // read back as signed 16-bit values. The limit is r = 255 with a sum of 32640; 256 would give
    // 32896.
    int r = 0;
    while ((r + 1) * (r + 2) / 2 <= 32767 && r + 1 <= static_cast<int>(nodes.size())) ++r;
    for (int i = 0; i < r && !OPT_quit; ++i) {
      const Failure& f = *nodes[i];
      int rank = r - i;
      int e = edge_index(f.edge);
      // A failure without a net or a usable edge has no path; clearing the list keeps the previous
      // path from being ranked a second time.
      if (f.pin->dot && e >= 0) path_search(m, f.pin->dot->net, e, 1);
      else delay_list_root().clear();
      for (const ModArc& a : delay_list_root())
        a.module->work1 = static_cast<std::uint16_t>(a.module->work1 + rank);
      std::fprintf(m.out, "## rank=%d: setup constraint failure steps=%d ## amount=%e, pin=%s.%s, edge=%c\n",
                   rank, static_cast<int>(delay_list_root().size()) + 1, f.difference,
                   instance_name_text(m, f.pin->owner_module()).c_str(), f.pin->name->name.c_str(), f.edge);
    }
    list.clear();
  }
};

}  // namespace

// n is both the starting value of work1 and the fanout limit in copy_ok. With loop set, rounds go
// on until one changes nothing or a quit is requested.
void opt_gs(Model& m, bool loop, int n) {
  do {
    if (OPT_quit) break;
    // Built anew for each round, because its variables are tied to net pointers that a change to
    // the circuit can make stale.
    GateSubstitution g(m, n);
    if (!g.run()) break;
  } while (loop);
}

}  // namespace velquor::cellfit
