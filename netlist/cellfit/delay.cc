/*
 * Reckons net loads, spreads latest and earliest times from the source nets on the top module's
 * pins through the delay arcs of the cells, and traces back the path that explains a time. Arcs
 * are kept once per class and bound to a module by pin index. delay_init marks sources and
 * inhibited nets, load_calc must come before delay_calc because arc delays read the net loads, and
 * delay_calc leaves its times on the nets. path_search reads them there and fills the shared list
 * behind delay_list_root, from which path_recalc and print_delay_list work.
 */
#include "netlist/cellfit/delay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "netlist/cellfit/startup.h"
#include "runtime/open_map.h"

namespace velquor::cellfit {

using namespace netlist;

// The index selects a pair in a net's events: the latest time is at twice the index, the earliest
// right after it. So '/' uses slots 2 and 3. Other characters give -1, which must not be used as
// an index.
int edge_index(char edge) {
  switch (edge) {
    case '%': return 0;
    case '/': return 1;
    case '\\': return 2;
    default: return -1;
  }
}

// The inverse of edge_index, for 0 to 2.
static char edge_char(int e) { return "%/\\"[e]; }

const char* state_short_name(std::uint16_t state) {
  static const char* const kNames[] = {"nml", "clc", "src", "ihb", "snk"};
  return state < 5 ? kNames[state] : "nml";
}

namespace {

// By the class's place in the model's class storage: the propagation looks a table up for every
// pin it passes.
std::vector<std::unique_ptr<ClassArcs>>& arc_tables() {
  // Holding the tables by pointer keeps references from class_arcs valid when the vector grows.
  static std::vector<std::unique_ptr<ClassArcs>> tables;
  return tables;
}

// Load forms that replaced a pin's own (set ~): they live as long as the pins.
std::deque<Form>& set_forms() {
  // A deque does not move its elements when one is appended, so the addresses stored in the pins
  // stay good.
  static std::deque<Form> forms;
  return forms;
}

std::unique_ptr<ClassArcs> build_arcs(const Class* cls) {
  auto ca = std::make_unique<ClassArcs>();
  // A module's pins run in the reverse of its class's pin list.
  std::unordered_map<const Pin*, std::uint32_t> index;
  std::uint32_t n = 0;
  for (Pin* p = cls->pins; p; p = p->next) ++n;
  std::uint32_t at = n;
  // Counting down gives module positions: for a class list Y, B, A the indexes are 2, 1 and 0, as
  // in a module whose pins run A, B, Y.
  for (Pin* p = cls->pins; p; p = p->next) index[p] = --at;
  ca->from_pin.resize(n);
  ca->to_pin.resize(n);
  // The class keeps its delays newest first; a module's copies were taken at the head, which
  // puts them back in file order. Each copy's terms are reversed the same way.
  for (auto it = cls->delays.rbegin(); it != cls->delays.rend(); ++it) {
    const ClassDelay& d = **it;
    ClassArc a;
    a.from_edge = d.from_edge;
    a.to_edge = d.to_edge;
    a.from = index.at(d.from_pin);
    a.to = index.at(d.to_pin);
    for (auto t = d.form.rbegin(); t != d.form.rend(); ++t) {
      ArcTerm term{t->kind, t->coefficient};
      if (t->kind == kTermLoad && t->pin) term.pin = index.at(t->pin);
      term.variable = t->variable;
      term.constant = t->constant;
      a.terms.push_back(term);
    }
    // Arcs are referred to by position, because the vector may move them while it grows.
    auto id = static_cast<std::uint32_t>(ca->arcs.size());
    ca->from_pin[a.from].push_back(id);
    ca->to_pin[a.to].push_back(id);
    ca->arcs.push_back(std::move(a));
  }
  return ca;
}

// State 2 means that a value is set. Otherwise the message comes at each call and the variable
// counts as zero.
double variable_value(Model& m, const Variable* v) {
  if (v->state == 2) return v->value;
  std::fprintf(m.err, "??error variable(%s) has no value\n", v->name->name.c_str());
  return 0;
}

}  // namespace

// A table is built at the first request for its class and not compared with the class afterwards,
// so changed delays show only after forget_class_arcs.
const ClassArcs& class_arcs(const Class* cls) {
  auto& tables = arc_tables();
  if (cls->slot >= tables.size()) tables.resize(cls->slot + 1);
  auto& slot = tables[cls->slot];
  if (!slot) slot = build_arcs(cls);
  return *slot;
}

// Ends the life of the tables, so references and PinArcs obtained earlier must not be used after
// it.
void forget_class_arcs() { arc_tables().clear(); }

// A pin that is not in the module also gives 0, so the caller must pass one of the module's own.
std::uint32_t pin_index(const Module* m, const Pin* p) {
  for (std::uint32_t i = 0; i < m->pins.size(); ++i)
    if (m->pins[i] == p) return i;
  return 0;
}

static PinArcs pin_arcs(const Pin* p, bool from) {
  PinArcs r;
  // The kind is tested before owner.module is read. Pins that can have no arcs get the result with
  // its list not filled in, and callers test the list.
  if (p->kind != kModPin) return r;
  Module* m = p->owner.module;
  if (!m || m->kind != kPcdModule || !m->cls || m->cls->delays.empty()) return r;
  const ClassArcs& ca = class_arcs(m->cls);
  std::uint32_t i = pin_index(m, p);
  r.module = m;
  r.arcs = &ca;
  r.list = from ? &ca.from_pin[i] : &ca.to_pin[i];
  return r;
}

PinArcs arcs_from(const Pin* p) { return pin_arcs(p, true); }
PinArcs arcs_to(const Pin* p) { return pin_arcs(p, false); }

// Load and event terms add nothing. The order of summing matters because floating-point rounding
// depends on it.
double form_value(Model& m, const Form* form) {
  double sum = 0;
  if (!form) return 0;
  // A mod pin's form is the reverse of its class pin's list.
  for (auto t = form->rbegin(); t != form->rend(); ++t) {
    if (t->kind == kTermVariable) sum += t->coefficient * variable_value(m, t->variable);
    else if (t->kind == kTermConstant) sum += t->coefficient * t->constant;
  }
  return sum;
}

double pin_load_calc(Model& m, const Pin* p) { return form_value(m, p->load); }

static double net_load(Model& m, const Net* n) {
  double load = 0;
  for (Dot* d = n->dots; d; d = d->next) load += pin_load_calc(m, d->pin);
  return load;
}

void load_calc(Model& m) {
  // An interrupt leaves the remaining nets with their former loads.
  for (Net* n = m.net_root; n && !OPT_quit; n = n->next) n->load = net_load(m, n);
}

// Gives the pin a form with one constant term of coefficient 1. The load stored on its net is not
// touched, so load_calc or path_recalc has to run before delays reflect the new value.
void set_pin_load(Model&, Pin* p, double value) {
  Form& f = set_forms().emplace_back();
  FormTerm t{kTermConstant, 1.0};
  t.constant = value;
  f.push_back(t);
  p->load = &f;
}

double arc_delay(Model& m, const ModArc& a) {
  double sum = 0;
  for (const ArcTerm& t : a.arc->terms) {
    switch (t.kind) {
      case kTermLoad: {
        Pin* p = a.module->pins[t.pin];
        // A load term means the whole load of the net on that pin, or the pin's own load when it
        // is unconnected. For example, 0.5 times a load of 3 plus a constant of 1.2 gives 2.7.
        sum += t.coefficient * (p->dot ? p->dot->net->load : pin_load_calc(m, p));
        break;
      }
      case kTermVariable: sum += t.coefficient * variable_value(m, t.variable); break;
      case kTermConstant: sum += t.coefficient * t.constant; break;
      default: break;
    }
  }
  return sum;
}

double arc_delay_at_load(Model& m, const ClassArc& arc, double load) {
  double sum = 0;
  for (const ArcTerm& t : arc.terms) {
    switch (t.kind) {
      // The given load stands in for every load term, whichever pin the term names, so no module
      // is needed.
      case kTermLoad: sum += t.coefficient * load; break;
      case kTermVariable: sum += t.coefficient * variable_value(m, t.variable); break;
      case kTermConstant: sum += t.coefficient * t.constant; break;
      default: break;
    }
  }
  return sum;
}

// The latest time starts at the low bound and the earliest at the high one, so the first real
// candidate replaces either.
static void unset_times(Net* n) {
  for (int e = 0; e < 3; ++e) {
    n->events[2 * e] = kUnsetLow;
    n->events[2 * e + 1] = kUnsetHigh;
  }
}

static bool net_has_type(const Net* n, std::uint16_t a, std::uint16_t b) {
  for (Dot* d = n->dots; d; d = d->next)
    if (d->pin->type == a || d->pin->type == b) return true;
  return false;
}

// Mode 0 resets all nets and so has to come before the others, whose marks it would wipe out. Mode
// 1 makes sources of the nets on the module's pins, mode 2 inhibits those among them with a
// tri-state pin, and mode 3 does so for the whole design.
void delay_init(Model& m, Module* module, int mode, double value) {
  switch (mode) {
    case 0:
      for (Net* n = m.net_root; n && !OPT_quit; n = n->next) {
        n->state = kNormal;
        n->mark = 0;
        unset_times(n);
      }
      break;
    case 1:
      for (Pin* p : module->pins) {
        if (!p->dot) continue;
        Net* n = p->dot->net;
        // An output or tri-state pin on the net, the module's own outputs included, makes it a
        // normal net rather than a source.
        if (net_has_type(n, kOutput, kTristate)) {
          n->state = kNormal;
          continue;
        }
        n->state = kSource;
        latest(n, 0) = kUnsetLow;
        earliest(n, 0) = kUnsetHigh;
        // Only '/' and '\\' get the value; '%' stays unset, so delay_calc starts nothing from that
        // edge.
        for (int e = 1; e < 3; ++e) latest(n, e) = earliest(n, e) = value;
      }
      break;
    case 2:
      for (Pin* p : module->pins)
        if (p->dot && net_has_type(p->dot->net, kTristate, kTristate)) p->dot->net->state = kInhibit;
      break;
    case 3:
      for (Net* n = m.net_root; n; n = n->next)
        if (net_has_type(n, kTristate, kTristate)) n->state = kInhibit;
      break;
    default: break;
  }
}

static void print_arc_pins(Model& m, char from_edge, const Pin* from, char to_edge, const Pin* to,
                           const char* after = "  ") {
  std::fprintf(m.out, "(%c%-8s) to (%c%-8s)%s", from_edge, from->name->name.c_str(), to_edge,
               to->name->name.c_str(), after);
}

namespace {

// Set by delay_calc for Propagation::loop, where 1 asks for the full report on the paths into the
// loop.
int loop_report_flag = 0;

// The arcs that leave a net at one edge, in the order the propagation follows them (the net's
// dots in order, each pin's arcs in module order), with their destinations and delays. Loads
// and variables do not change while the times are propagated, so each delay is reckoned once;
// an arc over an unset variable is reckoned at every use, as its message is due each time.
struct OutArc {
  std::uint32_t dest;
  std::uint8_t to_edge;
  bool dynamic;
  double delay;
  ModArc arc;
};

// A net's times, level and state while they are propagated, with where its arcs start: one
// cache line per net, laid out by the net's place on the net list, which keeps the nets that a
// propagation visits together close in memory (a design of a million nets does not fit in the
// caches, and the nets' own records lie wherever they were made).
struct alignas(64) NetTimes {
  double events[6];
  std::uint16_t mark;
  std::uint16_t state;
  std::uint32_t first[3];  // index of the first arc leaving at each edge
};

struct NetPtrHash {
  std::uint64_t operator()(const Net* n) const {
    // The low bits of allocated addresses are mostly alike because of alignment, so they are
    // dropped before mixing.
    return runtime::fibonacci_mix(reinterpret_cast<std::uintptr_t>(n) >> 4);
  }
};

class ArcIndex {
 public:
  explicit ArcIndex(Model& m) {
    std::uint32_t count = 0;
    for (Net* n = m.net_root; n; n = n->next) ++count;
    nets_.reserve(count);
    ids_.reserve(count);
    for (Net* n = m.net_root; n; n = n->next) {
      // Ids are stored one higher and id_of takes the one off again, so zero is never a stored
      // value.
      ids_.insert(n, static_cast<std::uint32_t>(nets_.size()) + 1);
      nets_.push_back(n);
    }
    times_.resize(count);
    for (std::uint32_t id = 0; id < count; ++id) {
      Net* n = nets_[id];
      NetTimes& t = times_[id];
      std::copy(n->events, n->events + 6, t.events);
      t.mark = n->mark;
      t.state = n->state;
      for (int e = 0; e < 3; ++e) {
        // Arcs are appended net by net and edge by edge, which lets the start of one range serve
        // as the end of the one before. With two arcs at '%', none at '/' and one at '\\', the
        // first net gets 0, 2, 2 and the next net starts at 3.
        t.first[e] = static_cast<std::uint32_t>(arcs_.size());
        char edge = "%/\\"[e];
        for (Dot* d = n->dots; d; d = d->next) {
          PinArcs pa = arcs_from(d->pin);
          if (!pa.list) continue;
          for (std::uint32_t id2 : *pa.list) {
            const ClassArc& arc = pa.arcs->arcs[id2];
            if (arc.from_edge != edge) continue;
            ModArc a{pa.module, &arc};
            Pin* to = a.to_pin();
            // Arcs into an unconnected pin are left out, so users of the index may follow the
            // destination's dot without a test.
            if (!to->dot) continue;
            OutArc o{id_of(to->dot->net), static_cast<std::uint8_t>(edge_index(arc.to_edge)),
                     has_unset_variable(arc), 0.0, a};
            if (!o.dynamic) o.delay = arc_delay(m, a);
            arcs_.push_back(o);
          }
        }
      }
    }
  }

  std::uint32_t id_of(const Net* n) const { return ids_.get(n) - 1; }
  Net* net(std::uint32_t id) const { return nets_[id]; }
  NetTimes& times(std::uint32_t id) { return times_[id]; }
  std::uint32_t begin(std::uint32_t id, int e) const { return times_[id].first[e]; }
  std::uint32_t end(std::uint32_t id, int e) const {
    if (e < 2) return times_[id].first[e + 1];
    // The last edge ends where the next net begins; the last net ends with the arc table itself.
    return id + 1 < times_.size() ? times_[id + 1].first[0]
                                  : static_cast<std::uint32_t>(arcs_.size());
  }
  const OutArc& arc(std::uint32_t i) const { return arcs_[i]; }

  // Hands the times, levels and states back to the nets (before anything reads them there).
  void write_back() const {
    for (std::size_t id = 0; id < nets_.size(); ++id) {
      Net* n = nets_[id];
      const NetTimes& t = times_[id];
      std::copy(t.events, t.events + 6, n->events);
      n->mark = t.mark;
      n->state = t.state;
    }
  }

 private:
  static bool has_unset_variable(const ClassArc& arc) {
    for (const ArcTerm& t : arc.terms)
      if (t.kind == kTermVariable && t.variable->state != 2) return true;
    return false;
  }

  std::vector<Net*> nets_;
  runtime::OpenMap<const Net*, std::uint32_t, NetPtrHash> ids_;
  std::vector<NetTimes> times_;
  std::vector<OutArc> arcs_;
};

// The propagation is a depth-first relaxation; it runs on an explicit stack so that a long chain
// of logic cannot exhaust the program's stack, visiting nets, arcs and messages in the same order
// as the recursive walk it replaces.
struct Frame {
  std::uint32_t net;
  std::uint8_t edge;
  // Whether the net was already a sink on entry; enter overwrites the state, so leave needs it
  // from here.
  bool was_sink;
  // Whether an arc to a net other than a source was followed.
  bool left;
  int level;
  std::uint32_t next_arc;  // into the index
  std::uint32_t end_arc;
};

class Propagation {
 public:
  Propagation(Model& m, ArcIndex& index) : m_(m), index_(index) {}

  // Works off everything reachable from one net and edge before it returns; the stack is empty
  // again afterwards.
  void run(std::uint32_t id, int edge) {
    enter(id, edge, 0);
    while (!stack_.empty()) step();
  }

 private:
  void enter(std::uint32_t id, int edge, int level) {
    if (OPT_quit) return;
    NetTimes& net = index_.times(id);
    // The mark keeps the deepest level at which the net was reached. It is raised before the test
    // for inhibition, so inhibited nets show a level too.
    if (level > net.mark) net.mark = static_cast<std::uint16_t>(level);
    // An inhibited net receives times but passes nothing on.
    if (net.state == kInhibit) return;
    Frame f{id, static_cast<std::uint8_t>(edge), net.state == kSink, false, level,
            index_.begin(id, edge), index_.end(id, edge)};
    // This state marks the nets on the stack; meeting one again means a loop. It belongs to the
    // net, not to the edge, so coming back at another edge counts as well.
    net.state = kInCalc;
    stack_.push_back(f);
  }

  void leave() {
    Frame& f = stack_.back();
    // A net whose arcs led nowhere becomes a sink, and once a sink it remains one when it is
    // entered again at another edge that does have arcs.
    index_.times(f.net).state = f.left && !f.was_sink ? kNormal : kSink;
    stack_.pop_back();
  }

  // One call goes through the arcs of the top frame until it enters a net, meets a loop or runs
  // out of arcs. The place among the arcs is kept in the frame, so the search resumes after the
  // arc it went down.
  void step() {
    if (OPT_quit) {
      // Nets that were on the stack keep their in-calculation state until the next delay_calc
      // resets them.
      stack_.clear();
      return;
    }
    Frame& f = stack_.back();
    const NetTimes& from = index_.times(f.net);
    const double from_late = from.events[2 * f.edge], from_early = from.events[2 * f.edge + 1];
    while (f.next_arc < f.end_arc) {
      const OutArc& o = index_.arc(f.next_arc++);
      NetTimes& dest = index_.times(o.dest);
      if (dest.state == kInCalc) {
        loop(f, o.arc);
        return;
      }
      // The times of a source are given, so an arc into it is reported and not followed.
      if (dest.state == kSource) {
        const ClassArc& arc = *o.arc.arc;
        std::fprintf(m_.out, "    delay to src net detected !  level%3d  ", f.level);
        print_arc_pins(m_, arc.from_edge, o.arc.from_pin(), arc.to_edge, o.arc.to_pin());
        print_module_name(m_, o.arc.module);
        std::fprintf(m_.out, "\n");
        continue;
      }
      f.left = true;
      double d = o.dynamic ? arc_delay(m_, o.arc) : o.delay;
      double cand_late = from_late + d;
      double cand_early = from_early + d;
      bool changed = false;
      // A destination is entered again only when one of its times widens. From 5 latest and 3
      // earliest, a delay of 2 gives 7 and 5; a destination at 6 and 4 takes the 7, keeps the 4
      // and is entered because of the change.
      if (cand_late > dest.events[2 * o.to_edge]) {
        dest.events[2 * o.to_edge] = cand_late;
        changed = true;
      }
      if (cand_early < dest.events[2 * o.to_edge + 1]) {
        dest.events[2 * o.to_edge + 1] = cand_early;
        changed = true;
      }
      if (changed) {
        // Nothing is pushed when the destination is inhibited; the next step then goes on with the
        // following arc of the same frame.
        enter(o.dest, o.to_edge, f.level + 1);  // may move the stack: f is not used after this
        return;
      }
    }
    leave();
  }

  void loop(Frame& f, const ModArc& a) {
    const ClassArc& arc = *a.arc;
    std::fprintf(m_.out, "    delay loop detected !  level%3d  ", f.level);
    print_arc_pins(m_, arc.from_edge, a.from_pin(), arc.to_edge, a.to_pin());
    print_module_name(m_, a.module);
    std::fprintf(m_.out, "\n");
    if (loop_report_flag == 1) {
      // The report reads the nets' own records.
      index_.write_back();
      Net* net = index_.net(f.net);
      const char* from = a.from_pin()->name->name.c_str();
      std::fprintf(m_.out, "    maximum delay path to (%c%-8s)\n", arc.from_edge, from);
      // Each search refills the one shared list, so the first path is printed before the second
      // search.
      path_search(m_, net, f.edge, 1);
      print_delay_list(m_, 1);
      std::fprintf(m_.out, "    minimum delay path to (%c%-8s)\n", arc.from_edge, from);
      path_search(m_, net, f.edge, 2);
      print_delay_list(m_, 2);
      std::fprintf(m_.out, "    connected pin to (%-8s)\n", a.to_pin()->name->name.c_str());
      print_net_pins(m_, a.to_pin()->dot->net, a.to_pin());
      std::fprintf(m_.out, "    pin (%-8s) changed to inhibit pin\n", from);
      std::fprintf(m_.out, "\n");
    }
    // The loop is cut at the net the arc leaves, not at the one it returns to, and the net's
    // remaining arcs are dropped. delay_calc keeps this state on later runs; delay_init in mode 0
    // clears it.
    index_.times(f.net).state = kInhibit;
    stack_.pop_back();
  }

  Model& m_;
  ArcIndex& index_;
  std::vector<Frame> stack_;
};

}  // namespace

void delay_calc(Model& m, int flag) {
  for (Net* n = m.net_root; n && !OPT_quit; n = n->next) {
    n->mark = 0;
    // Sources keep their state and given times; inhibited nets keep their state but lose their
    // times.
    if (n->state != kSource && n->state != kInhibit) n->state = kNormal;
    if (n->state != kSource) unset_times(n);
  }
  loop_report_flag = flag;
  if (OPT_quit) return;
  // The index copies times, marks and states, so it is built after the reset. From here on the
  // nets' own records are out of date until write_back.
  ArcIndex index(m);
  Propagation prop(m, index);
  for (Pin* p : m.top_module->pins) {
    if (OPT_quit) break;
    if (!p->dot) continue;
    std::uint32_t id = index.id_of(p->dot->net);
    NetTimes& n = index.times(id);
    if (n.state != kSource) continue;
    for (int e = 0; e < 3; ++e) {
      double& late = n.events[2 * e];
      double& early = n.events[2 * e + 1];
      // When just one of the two times is set, the other takes its value: an earliest time of 4
      // alone makes the latest 4 too. An edge with neither is skipped.
      if (late == kUnsetLow && early != kUnsetHigh) late = early;
      if (late == kUnsetLow && early == kUnsetHigh) continue;
      if (early == kUnsetHigh) early = late;
      prop.run(id, e);
      // The run leaves the net as something other than a source, so the state is put back before
      // the next edge, and before other pins' arcs can reach the net.
      n.state = kSource;
    }
  }
  // Also reached after an interrupt, so the times found so far get to the nets.
  index.write_back();
}

// Shared by the search, the recalculation and the printing; the arcs run from the start of the
// path to its end.
std::vector<ModArc>& delay_list_root() {
  static std::vector<ModArc> list;
  return list;
}

// Walks backwards, taking the first arc whose start time plus delay gives the time at hand. Loads
// and variables must still be those the times were reckoned with, or no arc fits.
void path_search(Model& m, Net* net, int edge, int mode) {
  std::vector<ModArc>& list = delay_list_root();
  list.clear();
  double t = mode == 1 ? latest(net, edge) : earliest(net, edge);
  if (mode == 1 ? !latest_set(net, edge) : !earliest_set(net, edge)) {
    std::fprintf(m.out, "        no path found\n");
    return;
  }
  std::vector<ModArc> rev;
  // Arcs of no delay around a loop would explain a time forever: a net and edge met twice
  // ends the search.
  std::unordered_set<std::uint64_t> seen;
  for (;;) {
    char ch = edge_char(edge);
    bool found = false;
    for (Dot* d = net->dots; d && !found; d = d->next) {
      PinArcs pa = arcs_to(d->pin);
      if (!pa.list) continue;
      for (std::uint32_t id : *pa.list) {
        const ClassArc& arc = pa.arcs->arcs[id];
        if (arc.to_edge != ch) continue;
        ModArc a{pa.module, &arc};
        Pin* from = a.from_pin();
        if (!from->dot) continue;
        Net* fn = from->dot->net;
        int fe = edge_index(arc.from_edge);
        double s = mode == 1 ? latest(fn, fe) : earliest(fn, fe);
        // The tolerance is relative: at 7, a start time of 5 and a delay of 2 fit within 7e-13. At
        // a time of exactly zero nothing is below the limit, so the trace stops there.
        if (std::fabs(s + arc_delay(m, a) - t) < std::fabs(t * 1e-13)) {
          rev.push_back(a);
          net = fn;
          t = s;
          edge = fe;
          found = true;
          break;
        }
      }
    }
    if (!found) break;
    // Edges are 0 to 2, so three times the address plus the edge is a distinct key for each pair.
    // The arc that closes the circle is already in the path by now.
    if (!seen.insert(reinterpret_cast<std::uintptr_t>(net) * 3 + edge).second) break;
  }
  list.assign(rev.rbegin(), rev.rend());
  if (list.empty()) std::fprintf(m.out, "        no path found\n");
}

// Updates just the nets on the listed path, and of their times just the one the mode selects. The
// path's pins must still be connected.
void path_recalc(Model& m, int mode) {
  std::vector<ModArc>& list = delay_list_root();
  if (list.empty()) return;
  // Loads come first, because an arc's delay may depend on the net it drives. The times then
  // follow in path order, each built on the one before: a start at 1 with delays 2 and 3 gives 3
  // and 6.
  Net* first = list.front().from_pin()->dot->net;
  first->load = net_load(m, first);
  for (const ModArc& a : list) {
    Net* n = a.to_pin()->dot->net;
    n->load = net_load(m, n);
  }
  for (const ModArc& a : list) {
    Net* from = a.from_pin()->dot->net;
    Net* to = a.to_pin()->dot->net;
    int fe = edge_index(a.arc->from_edge), te = edge_index(a.arc->to_edge);
    if (mode == 1) latest(to, te) = latest(from, fe) + arc_delay(m, a);
    else earliest(to, te) = earliest(from, fe) + arc_delay(m, a);
  }
}

static void print_net_time(Model& m, Net* n, int e, int mode) {
  std::fprintf(m.out, "        %s%3d  ", state_short_name(n->state), n->mark);
  if (mode == 1) std::fprintf(m.out, "max %11.5e  ", latest(n, e));
  else std::fprintf(m.out, "min %11.5e  ", earliest(n, e));
}

void print_delay_list(Model& m, int mode) {
  std::vector<ModArc>& list = delay_list_root();
  if (list.empty()) return;
  const ModArc& head = list.front();
  // The start net belongs to no arc's destination, so it gets a line of its own; each arc's line
  // then shows the net it reaches. A star marks a frozen cell.
  print_net_time(m, head.from_pin()->dot->net, edge_index(head.arc->from_edge), mode);
  std::fprintf(m.out, "\n");
  for (const ModArc& a : list) {
    if (OPT_quit) break;
    print_net_time(m, a.to_pin()->dot->net, edge_index(a.arc->to_edge), mode);
    print_arc_pins(m, a.arc->from_edge, a.from_pin(), a.arc->to_edge, a.to_pin(),
                   a.module->freeze ? " *" : "  ");
    print_module_name(m, a.module);
    std::fprintf(m.out, "\n");
  }
}

void print_net_pins(Model& m, Net* net, const Pin* marked) {
  int i = 1;
  for (Dot* d = net->dots; d && !OPT_quit; d = d->next, ++i) {
    const Pin* p = d->pin;
    std::fprintf(m.out, "%s", p == marked ? "          * " : "            ");
    std::fprintf(m.out, "pin%3d  %11.5e  ", i, pin_load_calc(m, p));
    const Module* mod = p->owner_module();
    // A load limit is shown for pins that can drive the net: a cell's outputs, with the linked
    // pin's limit when there is a link, and the inputs of the module without a parent. Others get
    // blanks to keep the columns.
    if (mod && mod->kind == kPcdModule && (p->type == kOutput || p->type == kTristate))
      std::fprintf(m.out, "%11.5e  ", p->link ? p->link->max_load : p->max_load);
    else if (mod && !mod->parent && (p->type == kInput || p->type == kTristate))
      std::fprintf(m.out, "%11.5e  ", p->max_load);
    else
      std::fprintf(m.out, "             ");
    if (mod) print_module_name(m, mod);
    std::fprintf(m.out, " %s\n", p->name->name.c_str());
  }
}

}  // namespace velquor::cellfit
