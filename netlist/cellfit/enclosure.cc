/*
 * Groups library cells of a module into new sub-modules, and dissolves such groups again. enci
 * makes one cluster, encia repeats until no start cell qualifies, and encid starts from the cells
 * of a delay path; the three share the state in Enclosure, which indexes the suitable cells by
 * input count. grow creates the cluster, moves in the best recorded cell one at a time, and falls
 * back to the longest run of moves that ended within the input limit. Cells enter a cluster
 * through take, which keeps index, child list and parent pointer in step.
 */
#include "netlist/cellfit/enclosure.h"

#include <sys/time.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/hierarchy.h"
#include "netlist/cellfit/net_edit.h"
#include "netlist/cellfit/remove.h"
#include "netlist/cellfit/startup.h"
#include "netlist/cellfit/timing_reports.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

// A blank Candidate starts at this value, so a cell that adds fewer inputs than this beats it in
// better. encia also uses it as the largest start cell when the whole module fits.
constexpr int kBound = 1024;

// The module's first library cell in child order, or null.
Module* first_cell(const Module* mod) {
  for (Module* c : mod->children)
    if (c->kind == kPcdModule) return c;
  return nullptr;
}

bool suitable_expr(const ExprNode& e) {
  if (e.kind == ExprNode::kPin) return true;
  const std::string& op = e.op->name;
  if ((op != "and" && op != "or" && op != "buffer") || e.operands.empty()) return false;
  for (const auto& o : e.operands)
    if (!suitable_expr(*o)) return false;
  return true;
}

// Exactly one kOutput pin is required, and grow relies on it when it starts its output count at 1.
// Of the function entries only the first is examined.
bool suitable(const Module* c) {
  if (c->kind != kPcdModule || c->freeze || c->cls->functions.empty()) return false;
  int outputs = 0;
  for (const Pin* p : c->pins)
    if (p->type == kOutput) ++outputs;
  return outputs == 1 && suitable_expr(*c->cls->functions.front()->expression);
}

int inputs_of(const Module* c) {
  int k = 0;
  for (const Pin* p : c->pins)
    if (p->type == kInput) ++k;
  return k;
}

enum Way { kPredecessor, kSibling, kSuccessor };

struct Candidate {
  Module* cell = nullptr;
  int inputs = kBound;
  int delta_in = kBound;
  int delta_out = 0;
  Way way = kSibling;
};

struct Enclosure {
  Model& m;
  Module* mod;
  std::unordered_set<Atom> class_names;  // of the whole tree, and those made here
  int next_class = 1, next_instance = 1;
  std::unordered_set<const Pin*> warned;
  // mod's child list, written back when the command ends.
  ChildEdits kids;
  // The suitable cells of mod by input count, each in list order (a running number: the
  // clusters go to the head of the list and cells given back by undo to its end).
  std::map<int, std::set<std::pair<std::size_t, Module*>>> by_inputs;
  std::unordered_map<const Module*, std::size_t> order;
  std::size_t next_order = 0;

  // Class names are gathered from the whole tree, since a new class must not clash with one used
  // elsewhere; the cells entered are just mod's direct children.
  Enclosure(Model& model, Module* module) : m(model), mod(module), kids(module) {
    std::vector<const Module*> todo{m.top_module};
    while (!todo.empty()) {
      const Module* at = todo.back();
      todo.pop_back();
      class_names.insert(at->class_name);
      for (const Module* c : at->children) todo.push_back(c);
    }
    for (Module* c : mod->children) enter(c);
  }

  void enter(Module* c) {
    if (!suitable(c)) return;
    order[c] = next_order;
    by_inputs[inputs_of(c)].emplace(next_order++, c);
  }

  void leave(Module* c) {
    auto it = order.find(c);
    if (it == order.end()) return;
    auto bucket = by_inputs.find(inputs_of(c));
    bucket->second.erase({it->second, c});
    // Empty buckets are dropped because fewest_inputs takes the first element of the first bucket
    // without a check.
    if (bucket->second.empty()) by_inputs.erase(bucket);
    order.erase(it);
  }

  // Moves a cell of mod into the cluster, at the head of its children.
  void take(Module* t, Module* c) {
    leave(c);
    kids.erase(c);
    c->parent = t;
    t->push_child_front(c);
  }

  bool inside(const Module* owner, const Module* t) const { return owner && owner->parent == t; }

  Module* make_cluster() {
    std::string cls_base = mod->class_name->name;
    std::string inst_base = mod->parent ? mod->name->name : mod->class_name->name;
    // The 16 spare characters hold the six of _subc- or _subm- and up to ten digits, so a base of
    // 2031 characters still fits in 2047 and a longer one is replaced.
    if (cls_base.size() + 16 > 2047) cls_base = "new";
    if (inst_base.size() + 16 > 2047) inst_base = "new";
    Atom cls;
    do cls = m.atom(cls_base + "_subc-" + std::to_string(next_class++));
    while (class_names.count(cls));
    Atom name;
    do name = m.atom(inst_base + "_subm-" + std::to_string(next_instance++));
    while (kids.has(name));
    class_names.insert(cls);
    Module* t = m.new_module();
    t->kind = kNldModule;
    // This mark is how dise tells clusters from other sub-modules.
    t->mark = 2;
    t->class_name = cls;
    t->name = name;
    t->parent = mod;
    kids.push_front(t);
    std::fprintf(m.out, "created a new sub_module. class: %s, name: %s\n", cls->name.c_str(),
                 name->name.c_str());
    return t;
  }

  Pin* pin_on(const Module* t, const Net* n) const {
    for (const Dot* d = n->dots; d; d = d->next)
      if (d->pin->owner_module() == t) return d->pin;
    return nullptr;
  }

  Pin* add_port(Module* t, Module* x, Pin* p) {
    Pin* q = new_pin(m, t, free_pin_name3(m, t, x->name->name, p->name->name), p->type);
    q->declared_type = kUndefined;
    connect(m, q, p->dot->net);
    return q;
  }

  void start(Module* t, Module* x) {
    take(t, x);
    for (Pin* p : x->pins)
      if ((p->type == kInput || p->type == kOutput) && p->dot && !pin_on(t, p->dot->net))
        add_port(t, x, p);
  }

  // Moves c first, so that its own pins count as inside, then settles the port of each of its
  // nets. Say c drives a net that t reads through an input port: if c was the last pin outside,
  // the port is removed; if another cell outside reads the net too, the port stays and becomes an
  // output.
  void add(Module* t, Module* c) {
    take(t, c);
    for (Pin* p : c->pins) {
      if ((p->type != kInput && p->type != kOutput) || !p->dot) continue;
      Net* n = p->dot->net;
      bool leaves = false, driven = false;
      for (Dot* d = n->dots; d; d = d->next) {
        Module* o = d->pin->owner_module();
        if (o == t) continue;
        if (!inside(o, t)) leaves = true;
        else if (d->pin->type == kOutput) driven = true;
      }
      Pin* port = pin_on(t, n);
      if (!leaves) {
        if (port) remove_pin(m, port);
        continue;
      }
      if (!port) port = add_port(t, c, p);
      port->type = driven ? kOutput : kInput;
    }
  }

  int t_inputs(const Module* t) const { return inputs_of(t); }

  // The record of cell c against cluster t; false when the cell cannot be counted.
  bool record(Module* t, Module* c, Way way, Candidate* r) {
    // way affects just the fault checks, not the counts. Take a cell with three inputs, one driven
    // from t and read outside by this cell alone, one shared with t's inputs and one new, and an
    // output used outside: inputs is 3, delta_in 1, and delta_out 0, from one output absorbed and
    // one added.
    r->cell = c;
    r->way = way;
    r->inputs = r->delta_in = r->delta_out = 0;
    std::vector<const Net*> seen;
    for (Pin* p : c->pins) {
      if ((p->type != kInput && p->type != kOutput) || !p->dot) continue;
      const Net* n = p->dot->net;
      if (std::find(seen.begin(), seen.end(), n) != seen.end()) continue;
      seen.push_back(n);
      if (!n->dots->next) {
        if (warned.insert(p).second)
          std::fprintf(m.err, "warning: the pin(%s) of the module(%s) is unconnected.\n",
                       p->name->name.c_str(), c->name->name.c_str());
        continue;
      }
      bool in = false, out = false, driven_in = false;
      for (const Dot* d = n->dots; d; d = d->next) {
        Module* o = d->pin->owner_module();
        if (o == c || o == t) continue;
        if (inside(o, t)) {
          in = true;
          if (d->pin->type == kOutput) driven_in = true;
        } else {
          out = true;
        }
      }
      const char* fault = nullptr;
      if (p->type == kOutput) {
        if (in) {
          // The driver moves inside, so the input port t had for this net goes away or turns into
          // an output.
          --r->delta_in;
          if (out) ++r->delta_out;
        } else if (out) {
          ++r->delta_out;
        } else {
          fault = way == kPredecessor ? "1-1" : way == kSibling ? "2-1" : "3-1";
        }
        if (way == kPredecessor && !in && !fault) fault = "1-1";
      } else {
        ++r->inputs;
        if (driven_in) {
          // This cell was the net's last connection outside t, so the output port is no longer
          // needed.
          if (!out) --r->delta_out;
        } else if (!in) {
          ++r->delta_in;
        }
        if (way == kPredecessor && !driven_in && !out) fault = "1-3";
      }
      if (fault) {
        // A netlist no consistent model holds around this cell: it stays out of the cluster.
        std::fprintf(m.err, "error: pcd search error %s.\n", fault);
        return false;
      }
    }
    return true;
  }

  // Fewest added inputs win, then more inputs of its own, then fewest added outputs. A full tie
  // answers false, so the candidate found first stays.
  bool better(const Candidate& a, const Candidate& best) const {
    if (a.delta_in != best.delta_in) return a.delta_in < best.delta_in;
    if (a.inputs != best.inputs) return a.inputs > best.inputs;
    return a.delta_out < best.delta_out;
  }

  bool best_candidate(Module* t, Candidate* best) {
    *best = Candidate{};
    bool found = false;
    std::vector<Pin*> ports = t->pins;
    for (Pin* q : ports) {
      if (!q->dot) continue;
      for (Dot* d = q->dot->net->dots; d; d = d->next) {
        Module* c = d->pin->owner_module();
        // t and earlier clusters also have mod as parent, but suitable rejects them as NLD
        // modules.
        if (!c || c->parent != mod || !suitable(c)) continue;
        Way way = q->type == kOutput ? kSuccessor : d->pin->type == kOutput ? kPredecessor : kSibling;
        Candidate r;
        if (!record(t, c, way, &r)) continue;
        if (better(r, *best)) {
          *best = r;
          found = true;
        }
      }
    }
    return found;
  }

  // Moves t's children back to the end of mod's children and removes t.
  void undo(Module* t) {
    // t itself stays under mod, without children or pins, and grow fills it again through start.
    join_global_pins(m, t);
    std::vector<Module*> back = t->children;
    t->children.clear();
    t->index_children();
    for (Module* c : back) {
      Atom name = c->name;
      if (kids.has(name)) name = kids.free_name3(m, t->name->name, c->name->name);
      c->name = name;
      c->parent = mod;
      kids.push_back(c);
      enter(c);
    }
    std::vector<Pin*> pins = t->pins;
    for (Pin* p : pins) remove_pin(m, p);
  }

  // Grows a cluster from x; `fixed` cells (of a path) come first. n < 0: no limit.
  void grow(Module* x, int n, const std::vector<Module*>& fixed = {}) {
    // good counts the cells, x included, up to the last move that ended within n. With n 4, a
    // start of 3 inputs and deltas +1, +1, -1, the totals are 4, 5, 4 and all four cells stay; if
    // the search ends after 4, 5, good is 2 and the last cell is given back.
    Module* t = make_cluster();
    start(t, x);
    int total = t_inputs(t);
    int start_inputs = total;
    std::vector<Candidate> trial;
    int good = 1;
    for (Module* f : fixed) {
      Candidate r;
      if (f->parent != mod || !suitable(f) || !record(t, f, kSuccessor, &r)) break;
      if (n >= 0 && total + r.delta_in > n) break;
      total += r.delta_in;
      trial.push_back(r);
      good = static_cast<int>(trial.size()) + 1;
      add(t, f);
    }
    for (;;) {
      if (OPT_quit) break;
      // The total may pass the limit for a while, since a later cell can bring it down again; for
      // n 4 growth gives up at 13.
      if (n >= 0 && total >= 2 * n + 5) break;
      Candidate best;
      if (!best_candidate(t, &best)) break;
      total += best.delta_in;
      trial.push_back(best);
      if (n < 0 || total <= n) good = static_cast<int>(trial.size()) + 1;
      add(t, best.cell);
    }
    // The cluster is emptied and the first good - 1 moves are replayed in their order, so that add
    // works out the ports afresh.
    if (good < static_cast<int>(trial.size()) + 1) {
      undo(t);
      start(t, x);
      for (int i = 0; i + 1 < good; ++i) add(t, trial[i].cell);
    }
    int ins = start_inputs, outs = 1;
    for (int i = 0; i + 1 < good; ++i) {
      ins += trial[i].delta_in;
      outs += trial[i].delta_out;
    }
    std::fprintf(m.out, " nof_pcds: %d, nof_inputs: %d, nof_outputs: %d\n", good, ins, outs);
  }

  // The first suitable cell in list order of those with the fewest inputs; with `random`, each
  // later one of them takes its place at the toss of a coin.
  Module* fewest_inputs(bool random) {
    if (by_inputs.empty()) return nullptr;
    const auto& fewest = by_inputs.begin()->second;
    Module* best = fewest.begin()->second;
    if (random)
      for (auto it = std::next(fewest.begin()); it != fewest.end(); ++it) {
        timeval tv;
        gettimeofday(&tv, nullptr);
        if (tv.tv_usec & 1) best = it->second;
      }
    return best;
  }

  // Reads mod->children, which kids writes back later, so callers ask before the first grow.
  bool whole_module(int n) {
    if (mod->pins.empty() || mod->children.empty() || inputs_of(mod) > n) return false;
    for (Module* c : mod->children)
      if (!suitable(c)) return false;
    return true;
  }
};

bool refused(Model& m, Module* mod) {
  if (mod->freeze) {
    std::fprintf(m.err, " ?? cannot use this command for frozen module.\n");
    return true;
  }
  if (mod->kind == kPcdModule) {
    std::fprintf(m.err, " ?? cannot use this command in pcd module.\n");
    return true;
  }
  return false;
}

}  // namespace

void enci(Model& m, Module* mod, int n, const std::string& start) {
  if (OPT_quit || refused(m, mod)) return;
  Enclosure e(m, mod);
  Module* x = nullptr;
  if (!start.empty()) {
    Atom a = m.atoms.find(start);
    x = a ? mod->search_child(a) : nullptr;
    if (!x) {
      std::fprintf(m.err, " ?? cannot find sub_module(%s) in %s.\n", start.c_str(),
                   mod->name->name.c_str());
      return;
    }
    if (x->kind == kNldModule) {
      std::fprintf(m.err, " ?? sub_module(%s) is an nld module.\n", start.c_str());
      return;
    }
    if (!suitable(x)) {
      std::fprintf(m.err, " ?? sub_module(%s) is not suitable for this command.\n", start.c_str());
      return;
    }
  }
  if (e.whole_module(n)) {
    if (!x) x = first_cell(mod);
    e.grow(x, -1);
    return;
  }
  if (!x) x = e.fewest_inputs(false);
  // Applies to a named start cell as well; one with more than n inputs ends the command without a
  // message.
  if (!x || inputs_of(x) > n) return;
  e.grow(x, n);
}

void encia(Model& m, Module* mod, int n, bool random) {
  if (OPT_quit || refused(m, mod)) return;
  Enclosure e(m, mod);
  if (e.whole_module(n)) {
    // A cluster grows along shared nets, so unconnected groups of cells need a round each. Each
    // round takes at least its start cell out of by_inputs, so the loop ends.
    while (!OPT_quit) {
      Module* x = e.fewest_inputs(random);
      if (!x || inputs_of(x) > kBound) break;
      e.grow(x, -1);
    }
    return;
  }
  while (!OPT_quit) {
    Module* x = e.fewest_inputs(random);
    if (!x || inputs_of(x) > n) break;
    e.grow(x, n);
  }
}

void encid(Model& m, Module* mod, int n, char edge) {
  if (OPT_quit || refused(m, mod)) return;
  if (mod->parent) {
    std::fprintf(m.err, " ?? this command is used for top module.\n");
    return;
  }
  Enclosure e(m, mod);
  if (e.whole_module(n)) {
    e.grow(first_cell(mod), -1);
    return;
  }
  delay_path_hist(m, edge_index(edge), 3, 1);
  const auto& path = delay_list_root();
  std::vector<Module*> cells;
  bool started = false;
  // Runs from the end of the path back toward its source. Modules before the first suitable cell
  // are skipped, after which the first unsuitable one ends the run; a cell met twice is kept once.
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    Module* c = it->module;
    if (!started) {
      if (c->parent == mod && suitable(c)) {
        started = true;
        cells.push_back(c);
      }
      continue;
    }
    if (c->parent != mod || !suitable(c)) break;
    if (std::find(cells.begin(), cells.end(), c) == cells.end()) cells.push_back(c);
  }
  if (cells.empty() || inputs_of(cells.front()) > n) return;
  Module* x = cells.front();
  cells.erase(cells.begin());
  e.grow(x, n, cells);
}

void dise(Model& m, Module* mod, int n) {
  if (OPT_quit || refused(m, mod)) return;
  // A copy, so that the loop does not depend on what dissolving does to mod's child list.
  std::vector<Module*> kids = mod->children;
  for (Module* x : kids) {
    if (OPT_quit) break;
    if (x->kind != kNldModule || x->mark != 2 || x->freeze) continue;
    bool small = true;
    for (Module* c : x->children)
      if (c->kind != kPcdModule) small = false;
    // With n -1 the size does not matter; otherwise the cluster must hold library cells alone and
    // at most n of them, so 0 matches just an empty one.
    if (n != -1 && !(small && static_cast<int>(x->children.size()) <= n)) continue;
    std::fprintf(m.out, "sub_module(%s) was disclosed.\n", x->name->name.c_str());
    dissolve_keeping_names(m, x);
  }
}

}  // namespace velquor::cellfit
