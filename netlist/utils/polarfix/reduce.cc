/*
 * Lowers the number of inverters in a design by pushing inversions through its gates. flatten
 * copies the top module into nodes, instances and nets linked by index, and dissolves inverters on
 * live nets into a polarity sign on the readers behind them. reduce tries gate reversals component
 * by component, keeps those that improve the cached costs, and records them as flags on the
 * instances. rebuild applies the flags, adds inverters where negative signs remain and returns the
 * module text. The three must run in that order on one Reduction.
 */
#include "netlist/utils/polarfix/reduce.h"

#include <algorithm>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace velquor::polarfix {
namespace {

// Normal and tristate nets are the live ones that the search may change. Unused and control nets
// are written back without added inverters, and a net that is still unclassified at the end is
// dropped by rebuild.
enum NetClass { kUnclassified = 0, kNormalNet = 291, kTristateNet = 271, kUnusedNet = 275,
                kControlNet = 290 };

bool control_pin_name(const std::string& s) {
  return s == "m_clock" || s == "s_clock" || s == "b_clock" || s == "scan_clock" ||
         s == "p_reset";
}
// This and the register test are range checks, so they depend on the order of the cell codes in
// their enum. A code inserted between kAnd and kOai would count as a gate and be reversed by the
// search.
bool is_gate(int c) { return c >= kAnd && c <= kOai; }
bool is_register(int c) { return c >= kReg && c <= kSreg3; }
bool is_eor(int c) { return c == kEor || c == kEnor; }
bool input_type(int t) { return t == kInput || t == kInputConnected; }
bool output_type(int t) { return t == kOutput || t == kOutputConnected; }
bool tristate_type(int t) { return t == kTristate || t == kTristateConnected; }
bool bidirect_type(int t) { return t == kBidirect || t == kBidirectConnected; }

}  // namespace

// One connection between a net and either an instance or a top pin; the unused one of inst and pin
// stays -1. Nodes are never erased from the table, only unlinked, so an index to one stays valid.
struct FNode {
  int inst = -1;  // an instance, or
  int pin = -1;   // a pin of the top module
  std::string pin_name;
  int type = 0;
  int note = 0;
  // 1 for a plain reader, -1 for a reader that needs the inverted signal, 0 for a driver or a
  // connection kept out of the count. Costs and inverter placement read this field; tru follows
  // its flips but is only printed in an error message.
  int cnt = 1;  // counting polarity
  int tru = 1;  // true polarity
  bool fixed = false;
  int net = -1;
};

struct FInst {
  CellClass cls;
  std::string class_name;
  std::string name;
  // dual and neg are pending changes: cls keeps its old code until apply_flags. The search can
  // still test cls because dual_of and negated_of keep a gate among the gates and an EOR or ENOR
  // within that pair.
  bool dual = false, neg = false, control = false, alive = true;
  int module = -1;  // the leaf module record of a module instance
};

struct FPin {
  std::string name;
  int type = 0, note = 0;
  bool control = false;
  bool typeless = false;
};

struct FNet {
  std::vector<int> nodes;  // in node order
  int cls = kUnclassified;
  // Index into nodes, not into the net's own list. After find_sources every live net has one, and
  // later code indexes with it unchecked.
  int source = -1;
  bool alive = true;
  // Must equal what cost_of gave when the net was last measured, because update adds only the
  // difference to the totals.
  int cost = 0, wt = 0;  // cached
};

class Reduction {
 public:
  // Borrowed from the caller of flatten, so the design must outlive the Reduction; the options
  // below are a copy.
  const Design* d = nullptr;
  Options o;
  std::FILE* err = stderr;
  std::vector<FPin> pins;      // file order; the pin list is the reverse
  std::vector<FInst> insts;
  std::vector<int> inst_list;  // list order: newest first
  std::vector<FNode> nodes;
  std::vector<FNet> nets;
  std::vector<int> net_list;  // list order: newest first
  bool rebalancing = false;
  long total_cost = 0, total_wt = 0;
  std::vector<char> connected;  // per instance, after the rebuild

  // Components: elements are instances (index) and pins (insts.size() + index).
  std::vector<int> comp_rep;
  std::vector<std::vector<int>> comp_members;
  std::vector<int> comp_list;
  // Sub-components: union-find with member chains, per element.
  std::vector<int> sub_parent, sub_next, sub_tail;

  // Pin elements are numbered after the instances, so the numbers shift whenever an instance is
  // added. The component tables are built at the start of reduce and no longer fit once rebuild
  // creates cells.
  int elem_of_node(const FNode& n) const {
    return n.inst >= 0 ? n.inst : static_cast<int>(insts.size()) + n.pin;
  }
  bool elem_is_pin(int e) const { return e >= static_cast<int>(insts.size()); }
  bool live(const FNet& n) const {
    return n.alive && (n.cls == kNormalNet || n.cls == kTristateNet);
  }
  int source_class(const FNet& n) const {
    if (n.source < 0) return -1;
    const FNode& s = nodes[n.source];
    return s.inst >= 0 ? insts[s.inst].cls.code : kModulePin;
  }
  std::vector<int> inst_nodes(int i) const {
    std::vector<int> out;
    for (int k : inst_node_index[i]) out.push_back(k);
    return out;
  }
  std::vector<std::vector<int>> inst_node_index;  // nodes per instance

  // Its own inverse, which is how rejected moves are undone. A driver's 0 stays 0, so inverting a
  // whole net changes only its readers.
  void invert_node(int k) { nodes[k].cnt = -nodes[k].cnt, nodes[k].tru = -nodes[k].tru; }
  void invert_whole_net(int net) {
    for (int k : nets[net].nodes) invert_node(k);
  }
  void reset(int k) { nodes[k].cnt = nodes[k].tru = 1; }

  // Cost and weight of one net.
  void cost_of(int net, int& cost, int& wt) const {
    const FNet& n = nets[net];
    cost = wt = 0;
    if (!live(n)) return;
    int plus = 0, minus = 0;
    for (int k : n.nodes) {
      if (k == n.source) continue;
      const FNode& x = nodes[k];
      // An EOR or ENOR can take an inverted input by becoming the other one, so such readers need
      // no inverter and are not counted.
      if (x.inst >= 0 && is_eor(insts[x.inst].cls.code)) continue;
      if (x.cnt > 0) ++plus;
      if (x.cnt < 0) ++minus;
    }
    int sc = source_class(n);
    const FNode* s = n.source >= 0 ? &nodes[n.source] : nullptr;
    bool negatable = (o.all && sc >= kAnd && sc <= kNor) || is_eor(sc);
    if (negatable) {
      // The source itself can be negated, so only a mix of signs costs an inverter. Three plain
      // and two inverted readers give cost 1 and weight 2; five inverted readers alone give 0 and
      // 0.
      cost = plus > 0 && minus > 0;
      wt = std::min(plus, minus);
      return;
    }
    // Inverted readers of these sources are moved to the complementary output or constant by
    // registers and constants, so they cost nothing.
    if (sc == kReg || sc == kRegr || sc == kRegs || sc == kReg2 || sc == kReg3 || sc == kHigh ||
        sc == kLow)
      return;
    // registers pairs only out and nout. The scan_out net of these cells has no such partner, so
    // it goes on to the ordinary cost below.
    if (sc >= kSreg && sc <= kSreg3 && s && s->pin_name != "scan_out") return;
    if (sc == kModulePin && s && (s->pin_name == "VDD" || s->pin_name == "VSS")) return;
    cost = minus > 0;
    wt = minus;
  }

  // Re-measures the given nets (each once) and updates the totals.
  std::vector<unsigned> net_stamp;
  unsigned stamp = 0;
  void update(const std::vector<int>& touched) {
    // Nets may be touched twice in one call, as when a gate has two inputs on the same net. A new
    // stamp value per call marks those already measured without clearing the table.
    if (net_stamp.size() < nets.size()) net_stamp.resize(nets.size(), 0);
    ++stamp;
    for (int net : touched) {
      if (net_stamp[net] == stamp) continue;
      net_stamp[net] = stamp;
      int c, w;
      cost_of(net, c, w);
      // Applies just the change: a net going from cost 1 and weight 3 to 0 and 0 lowers the totals
      // by 1 and 3. Every change of a cnt must be followed by an update of its net, or the totals
      // go stale.
      total_cost += c - nets[net].cost;
      total_wt += w - nets[net].wt;
      nets[net].cost = c;
      nets[net].wt = w;
    }
  }
  void update_all() {
    total_cost = total_wt = 0;
    // With the cached values at zero, the differences added by update are the full costs.
    for (std::size_t i = 0; i < nets.size(); ++i) nets[i].cost = nets[i].wt = 0;
    std::vector<int> all(nets.size());
    for (std::size_t i = 0; i < nets.size(); ++i) all[i] = static_cast<int>(i);
    update(all);
  }

  bool reversible(int i) const {
    for (int k : inst_node_index[i])
      if (nodes[k].type != kInput) {
        (void)k;  // no irreversible nets exist in a design this reduction accepts
      }
    return true;
  }

  // Reverses a gate; returns the nets it touched.
  std::vector<int> rev_instance(int i) {
    // De Morgan's rule: inverting the inputs and the output of an AND gives an OR. Only the signs
    // change here; the caller toggles dual once it accepts the move. A second call restores the
    // signs, so a trial can be taken back.
    std::vector<int> touched;
    for (int k : inst_node_index[i]) {
      touched.push_back(nodes[k].net);
      if (nodes[k].type == kInput)
        invert_node(k);
      else
        invert_whole_net(nodes[k].net);
    }
    return touched;
  }

  void toggle_eor(int i) { insts[i].dual = !insts[i].dual; }

  void invert_net_for_rebalancing(int net) {
    // An EOR reader with cnt 1 keeps it and toggles its type instead, while one with -1 simply
    // turns to 1. Either way it ends as a plain reader, and the other readers change sign.
    for (int k : nets[net].nodes) {
      const FNode& x = nodes[k];
      if (x.inst >= 0 && is_eor(insts[x.inst].cls.code) && x.cnt == 1)
        toggle_eor(x.inst);
      else
        invert_node(k);
    }
  }

  // An EOR with one inverted input equals an ENOR with a plain one, so the sign moves into the
  // dual flag. Two inverted inputs on the same gate toggle it twice, which correctly leaves the
  // type alone.
  void absorb_into_eor(int net) {
    for (int k : nets[net].nodes) {
      const FNode& x = nodes[k];
      if (x.inst >= 0 && is_eor(insts[x.inst].cls.code) && x.cnt == -1) {
        reset(k);
        toggle_eor(x.inst);
      }
    }
  }

  void rebalance_net(int net) {
    const FNet& n = nets[net];
    if (!live(n)) return;
    int sc = source_class(n);
    if ((o.all && sc >= kAnd && sc <= kNor) || is_eor(sc)) {
      int sum = 0;
      for (int k : n.nodes) {
        if (k == n.source) continue;
        const FNode& x = nodes[k];
        if (x.inst >= 0 && is_eor(insts[x.inst].cls.code)) continue;
        sum += x.cnt;
      }
      // Most counted readers want the inverted signal, so the source is negated. Signs 1, -1, -1
      // sum to -1 and become -1, 1, 1, which leaves one reader behind the inverter instead of two.
      if (sum < 0) {
        int s = nodes[n.source].inst;
        if (is_eor(sc))
          insts[s].dual = !insts[s].dual;
        else
          insts[s].neg = !insts[s].neg;
        invert_net_for_rebalancing(net);
      }
    } else if (!is_register(sc)) {
      absorb_into_eor(net);
    }
    update({net});
  }

  // Union-find lookup that shortens the path as it climbs. Elements outside all components hold
  // -1, so callers must test comp_rep[e] first or this would index with -1.
  int find_comp(int e) {
    while (comp_rep[e] != e) e = comp_rep[e] = comp_rep[comp_rep[e]];
    return e;
  }

  void rebalance_component(int rep) {
    for (int net : net_list) {
      const FNet& n = nets[net];
      if (!live(n) || n.source < 0) continue;
      int e = elem_of_node(nodes[n.source]);
      if (comp_rep[e] >= 0 && find_comp(e) == rep) rebalance_net(net);
    }
  }

  void rebalance_gate(int i) {
    for (int k : inst_node_index[i]) rebalance_net(nodes[k].net);
  }
};

void ReductionDeleter::operator()(Reduction* r) const { delete r; }

namespace {

bool fail(Reduction& r, const char* message) {
  std::fputs(message, r.err);
  return false;
}

// The node must still be on the net it names, since the result of find is erased unchecked. Its
// net field keeps the old value until the caller sets another.
void remove_node(Reduction& r, int k) {
  auto& v = r.nets[r.nodes[k].net].nodes;
  v.erase(std::find(v.begin(), v.end(), k));
}

// Takes the net out of net_list, where it must be present, so it must not be called twice for one
// net. Loops that delete nets therefore run over a copy of the list.
void delete_net(Reduction& r, int net) {
  r.nets[net].alive = false;
  r.net_list.erase(std::find(r.net_list.begin(), r.net_list.end(), net));
}

// Moves every node of `from` into `into` and deletes `from`.
void append_net(Reduction& r, int from, int into) {
  for (int k : r.nets[from].nodes) {
    r.nodes[k].net = into;
    r.nets[into].nodes.push_back(k);
  }
  r.nets[from].nodes.clear();
  delete_net(r, from);
}

// The last node that matches a case decides the class. A net fed by a control-named input pin
// stays unclassified here and becomes a control net when flatten calls spread_control for that
// pin.
void classify(Reduction& r, int net) {
  FNet& n = r.nets[net];
  n.cls = kUnclassified;
  for (int k : n.nodes) {
    FNode& x = r.nodes[k];
    if (x.pin >= 0) {
      // A pin without a type word is a supply, clock or reset pin: it drives like a global one.
      if (x.type == kGlobal || x.type == kUndefined || input_type(x.type)) {
        if (input_type(x.type) && control_pin_name(x.pin_name))
          n.source = k;
        else
          n.cls = kNormalNet;
        x.cnt = x.tru = 0;
      } else if (bidirect_type(x.type)) {
        n.cls = kTristateNet;
        x.cnt = 0;
      } else if (x.type == kUnusedConnected) {
        n.cls = kUnusedNet;
        x.cnt = x.tru = 0;
      }
    } else {
      if (output_type(x.type)) {
        n.cls = kNormalNet;
        x.cnt = x.tru = 0;
      } else if (tristate_type(x.type)) {
        n.cls = kTristateNet;
        x.cnt = x.tru = 0;
      } else if (bidirect_type(x.type)) {
        n.cls = kTristateNet;
        x.cnt = 0;
      }
    }
  }
}

bool spreads(int code) {
  return code == kInv || code == kNinv || is_gate(code) || code == kHigh || code == kLow ||
         code == kTsBuf;
}

// Floods the control class from one net through gates, inverters, buffers and constants. Registers
// and module instances are marked but not crossed, so their other nets stay in the search. A net
// may be queued twice, and the class test on entry makes the second visit do nothing and
// guarantees an end.
void spread_control(Reduction& r, int start) {
  std::vector<int> work{start};
  while (!work.empty()) {
    int net = work.back();
    work.pop_back();
    FNet& n = r.nets[net];
    if (n.cls == kControlNet) continue;
    n.cls = kControlNet;
    for (int k : n.nodes) {
      const FNode& x = r.nodes[k];
      if (x.pin >= 0) {
        r.pins[x.pin].control = true;
        continue;
      }
      FInst& i = r.insts[x.inst];
      i.control = true;
      if (!spreads(i.cls.code)) continue;
      for (int other : r.inst_node_index[x.inst])
        if (r.nets[r.nodes[other].net].cls != kControlNet) work.push_back(r.nodes[other].net);
    }
  }
}

bool dissolve_inverters(Reduction& r) {
  // A copy, because the buffer case below inserts into inst_list during the loop.
  std::vector<int> list = r.inst_list;
  for (int i : list) {
    FInst& inv = r.insts[i];
    if (!inv.alive || inv.cls.code != kInv) continue;
    int in = -1, out = -1;
    for (int k : r.inst_node_index[i]) (r.nodes[k].pin_name == "in" ? in : out) = k;
    int any = in >= 0 ? in : out;
    // Inverters on control or unused nets stay real cells. This is why the control class must be
    // spread before inverters are dissolved.
    if (!r.live(r.nets[r.nodes[any].net])) continue;
    if (out >= 0 && !r.live(r.nets[r.nodes[out].net])) continue;
    if (in < 0) {
      std::fprintf(r.err, "polarfix: the inverter instance (%s) has floating input, sorry.\n",
                   inv.name.c_str());
      return false;
    }
    // Nothing reads this inverter, yet its input connection must survive. Adding the buffer can
    // move the instance table, so inv must not be used after the push_back; the code goes through
    // the index instead.
    if (out < 0) {  // a nameless buffer keeps the input connection
      FInst buf;
      buf.cls.code = kNinv;
      buf.class_name = "ninv-";
      r.insts.push_back(buf);
      r.inst_node_index.push_back({in});
      int b = static_cast<int>(r.insts.size()) - 1;
      r.nodes[in].inst = b;
      r.nodes[in].cnt = r.nodes[in].tru = 0;
      r.inst_list.insert(r.inst_list.begin(), b);
      r.insts[i].alive = false;
      r.inst_node_index[i].clear();
      continue;
    }
    int in_net = r.nodes[in].net, out_net = r.nodes[out].net;
    if (in_net == out_net) return fail(r, "polarfix: internal net representation colapsed, sorry.\n");
    // The input's sign carries inversions already met. In a chain of two, dissolving the first
    // sets the second's input to -1, so the second flips nothing and the readers at the end stay
    // at 1. In the reverse order the readers are flipped twice, with the same result.
    if (r.nodes[in].cnt == 1) r.invert_whole_net(out_net);
    if (r.nets[out_net].cls == kTristateNet) r.nets[in_net].cls = kTristateNet;
    remove_node(r, in);
    remove_node(r, out);
    append_net(r, out_net, in_net);
    r.insts[i].alive = false;
    r.inst_node_index[i].clear();
  }
  return true;
}

bool find_sources(Reduction& r) {
  for (int net : r.net_list) {
    FNet& n = r.nets[net];
    if (!r.live(n)) continue;
    n.source = -1;
    for (int k : n.nodes) {
      const FNode& x = r.nodes[k];
      // The first node that drives the net becomes its source; bidirectional ones are considered
      // only if there is none. A live net without either stops the whole run with a message.
      bool drives = x.pin >= 0 ? (x.type == kGlobal || x.type == kUndefined || input_type(x.type))
                               : (output_type(x.type) || tristate_type(x.type));
      if (drives) {
        n.source = k;
        break;
      }
    }
    if (n.source < 0)
      for (int k : n.nodes)
        if (bidirect_type(r.nodes[k].type)) {
          n.source = k;
          break;
        }
    if (n.source < 0) {
      std::fprintf(r.err, "polarfix: net w/o source detected:\nNET:%d:(%d:%d): [%s]: ", net,
                   n.cls, 0, "");
      for (int k : n.nodes) {
        const FNode& x = r.nodes[k];
        if (x.pin >= 0)
          std::fprintf(r.err, "%s", x.pin_name.c_str());
        else
          std::fprintf(r.err, "%s.%s", r.insts[x.inst].name.c_str(), x.pin_name.c_str());
        std::fprintf(r.err, "(%d/%d) ", x.cnt, x.tru);
      }
      std::fputs("\n", r.err);
      return false;
    }
  }
  return true;
}

// Merges all normal nets whose source matches into the first of them.
void merge_constants(Reduction& r, bool (*matches)(const Reduction&, const FNode&)) {
  int first = -1;
  std::vector<int> list = r.net_list;
  for (int net : list) {
    FNet& n = r.nets[net];
    if (!n.alive || n.cls != kNormalNet || n.source < 0 || !matches(r, r.nodes[n.source]))
      continue;
    if (first < 0) {
      first = net;
      continue;
    }
    int s = n.source;
    // The duplicate source is unlinked from both its net and its cell before the merge, so the
    // joined net keeps just the first source. A constant cell that loses its last connection this
    // way is left out by rebuild.
    remove_node(r, s);
    if (r.nodes[s].inst >= 0) {
      auto& v = r.inst_node_index[r.nodes[s].inst];
      v.erase(std::find(v.begin(), v.end(), s));
    }
    append_net(r, net, first);
  }
}

bool high_source(const Reduction& r, const FNode& x) {
  return x.inst >= 0 && r.insts[x.inst].cls.code == kHigh;
}
bool low_source(const Reduction& r, const FNode& x) {
  return x.inst >= 0 && r.insts[x.inst].cls.code == kLow;
}
bool vdd_source(const Reduction&, const FNode& x) { return x.pin >= 0 && x.pin_name == "VDD"; }
bool vss_source(const Reduction&, const FNode& x) { return x.pin >= 0 && x.pin_name == "VSS"; }

}  // namespace

// Builds the working copy, or returns null. Null with a message means a malformed design; null
// without one means a shape that this reduction does not handle, such as rewritable submodules or
// bidirectional connections. The order matters: classes first, then control nets, inverters,
// sources, merged constants and finally the costs.
ReductionPtr flatten(const Design& d, const Options& o, std::FILE* err) {
  for (std::size_t i = 1; i < d.modules.size(); ++i) {
    const Module& m = d.modules[i];
    bool under_read_only = false;
    for (int up = m.parent; up > 0; up = d.modules[up].parent)
      if (d.modules[up].kind == kReadOnly) under_read_only = true;
    if (m.kind == kRewritable && !under_read_only) return nullptr;
  }
  ReductionPtr rp(new Reduction);
  Reduction& r = *rp;
  r.d = &d;
  r.o = o;
  r.err = err;
  r.rebalancing = o.all || d.eor_enor_exist;
  const Module& top = d.modules[0];
  for (const Pin& p : top.pins) r.pins.push_back({p.name, p.type, p.note, false, p.typeless});
  for (const Instance& i : top.instances) {
    FInst f;
    f.cls = i.cls;
    f.class_name = i.class_name;
    f.name = i.name;
    f.module = i.module;
    r.insts.push_back(f);
  }
  r.inst_node_index.resize(r.insts.size());
  for (int i = static_cast<int>(r.insts.size()) - 1; i >= 0; --i) r.inst_list.push_back(i);
  // Nodes, instances, pins and nets keep their index from the top module, so the node lists of the
  // nets can be copied without translation.
  for (std::size_t k = 0; k < top.nodes.size(); ++k) {
    const Node& n = top.nodes[k];
    FNode f;
    f.pin_name = n.pin;
    f.net = n.net;
    if (n.on_pin) {
      f.pin = n.ref;
      f.type = top.pins[n.ref].type;
      f.note = top.pins[n.ref].note;
    } else {
      f.inst = n.ref;
      f.type = n.type;
      const Instance& i = top.instances[n.ref];
      if (i.cls.code == kModule) {
        const Module& sub = d.modules[i.module];
        auto p = std::find_if(sub.pins.begin(), sub.pins.end(),
                              [&](const Pin& q) { return q.name == n.pin; });
        if (p == sub.pins.end()) {
          std::fprintf(err,
                       "polarfix: sub-module instance (%s) does not match to its module "
                       "defintion, net colapsed?\n",
                       i.name.c_str());
          return nullptr;
        }
        f.type = p->type;
        f.note = p->note;
      }
      r.inst_node_index[n.ref].push_back(static_cast<int>(k));
    }
    r.nodes.push_back(f);
  }
  for (const Net& n : top.nets) r.nets.push_back({n.nodes});
  for (int i = static_cast<int>(r.nets.size()) - 1; i >= 0; --i) r.net_list.push_back(i);

  // Unconnected instances and empty nets take no part.
  for (std::size_t i = 0; i < r.insts.size(); ++i)
    if (r.inst_node_index[i].empty()) r.insts[i].alive = false;
  for (std::size_t n = 0; n < r.nets.size(); ++n)
    if (r.nets[n].nodes.empty()) delete_net(r, static_cast<int>(n));

  for (int net : r.net_list) classify(r, net);
  for (int net : r.net_list) {
    for (int k : r.nets[net].nodes)
      if (bidirect_type(r.nodes[k].type)) return nullptr;  // needs protection buffers
  }
  for (std::size_t k = 0; k < r.nodes.size(); ++k) {
    const FNode& x = r.nodes[k];
    bool clock_note = x.note == kClock;
    if (control_pin_name(x.pin_name) || clock_note) {
      if (x.pin >= 0)
        r.pins[x.pin].control = true;
      else
        r.insts[x.inst].control = true;
      spread_control(r, x.net);
    }
  }
  if (!dissolve_inverters(r)) return nullptr;
  // A gate whose connection lies on a net the search does not see (no driver, an unused pin)
  // could be changed without its inversion being restored: leave such a design unchanged.
  for (std::size_t i = 0; i < r.insts.size(); ++i) {
    int c = r.insts[i].cls.code;
    if (!r.insts[i].alive || !(c == kNinv || is_gate(c) || c == kTsBuf)) continue;
    for (int k : r.inst_node_index[i]) {
      int cls = r.nets[r.nodes[k].net].cls;
      if (cls != kNormalNet && cls != kTristateNet && cls != kControlNet) return nullptr;
    }
  }
  for (const FNode& x : r.nodes) (void)x;
  // Connections to unused pins of leaf modules take no part in the search.
  for (FNode& x : r.nodes)
    if (x.inst >= 0 && (x.type == kUnused || x.type == kUnusedConnected)) {
      // A fixed node has sign 0, which no inversion changes, and build_components does not join
      // elements through it.
      x.fixed = true;
      x.cnt = x.tru = 0;
    }
  bool any = false;
  for (int net : r.net_list) any = any || r.nets[net].alive;
  if (!any) {
    std::fputs("polarfix: internal net representation colapsed, or net set is empty, sorry.\n",
               err);
    return nullptr;
  }
  // Runs after the inverters are gone, because each merge removed the output that drove the second
  // net. The constant merges below need the sources, and update_all needs the final nets.
  if (!find_sources(r)) return nullptr;
  merge_constants(r, high_source);
  merge_constants(r, low_source);
  merge_constants(r, vdd_source);
  merge_constants(r, vss_source);
  r.update_all();
  return rp;
}

namespace {

enum class Criterion { kInverters, kWeight };

// Strict in both forms, so a move that changes nothing is refused. From cost 4 and weight 7, a
// result of 4 and 6 passes for kWeight only, while 3 and 9 passes for both.
bool better(Criterion c, long cost0, long wt0, long cost, long wt) {
  if (c == Criterion::kInverters) return cost < cost0;
  return cost < cost0 || (cost == cost0 && wt < wt0);
}

// Unites instances and pins that share a live net, so each component can be searched by itself.
// Inverters and dead instances keep -1 and belong to none.
void build_components(Reduction& r) {
  int n_elems = static_cast<int>(r.insts.size() + r.pins.size());
  r.comp_rep.assign(n_elems, -1);
  r.comp_members.assign(n_elems, {});
  std::vector<int> pushed;  // in push order; the list is its reverse
  for (int p = static_cast<int>(r.pins.size()) - 1; p >= 0; --p)
    pushed.push_back(static_cast<int>(r.insts.size()) + p);
  for (int i : r.inst_list)
    if (r.insts[i].alive && r.insts[i].cls.code != kInv) pushed.push_back(i);
  for (int e : pushed) {
    r.comp_rep[e] = e;
    r.comp_members[e] = {e};
  }
  r.comp_list.assign(pushed.rbegin(), pushed.rend());
  std::vector<char> in_list(n_elems, 0);
  for (int e : r.comp_list) in_list[e] = 1;
  for (int net : r.net_list) {
    const FNet& n = r.nets[net];
    if (!r.live(n)) continue;
    int a = r.elem_of_node(r.nodes[n.source]);
    if (r.comp_rep[a] < 0) continue;
    for (int k : n.nodes) {
      const FNode& x = r.nodes[k];
      if (x.fixed) continue;
      int b = r.elem_of_node(x);
      if (r.comp_rep[b] < 0) continue;
      int ra = r.find_comp(a), rb = r.find_comp(b);
      if (ra == rb) continue;
      int keep = ra, lose = rb;
      // A pin always wins over an instance as representative. reduce looks only at the
      // representative's control flag, so a component that contains a pin is judged by a pin.
      if (r.elem_is_pin(rb) && !r.elem_is_pin(ra)) std::swap(keep, lose);
      r.comp_rep[lose] = keep;
      auto& km = r.comp_members[keep];
      km.insert(km.end(), r.comp_members[lose].begin(), r.comp_members[lose].end());
      r.comp_members[lose].clear();
      in_list[lose] = 0;
    }
  }
  std::vector<int> list;
  for (int e : r.comp_list)
    if (in_list[e]) list.push_back(e);
  r.comp_list = list;
}

bool sub_class(int code, bool eor_variant) {
  if (eor_variant) return (code >= kNinv && code <= kNor) || code == kAoi || code == kOai;
  return code >= kNinv && code <= kOai;
}

int find_sub(Reduction& r, int e) {
  while (r.sub_parent[e] != e) e = r.sub_parent[e] = r.sub_parent[r.sub_parent[e]];
  return e;
}

// The sub-components of a component, in list order, as the heads of their member chains.
std::vector<int> plus_factor(Reduction& r, int comp, bool eor_variant) {
  // Unites a driver and a reader when the connection between them is plain. Reversing both flips
  // that connection twice and leaves it at 1, so reversing the whole group changes signs only at
  // its border.
  const std::vector<int>& members = r.comp_members[comp];
  std::size_t n = r.insts.size() + r.pins.size();
  r.sub_parent.resize(n);
  r.sub_next.resize(n);
  r.sub_tail.resize(n);
  for (int e : members) r.sub_parent[e] = e, r.sub_next[e] = -1, r.sub_tail[e] = e;
  auto in_comp = [&](int e) { return r.comp_rep[e] >= 0 && r.find_comp(e) == comp; };
  for (int net : r.net_list) {
    const FNet& nt = r.nets[net];
    if (!nt.alive || nt.cls != kNormalNet) continue;
    int src = r.nodes[nt.source].inst;
    if (src < 0 || !sub_class(r.insts[src].cls.code, eor_variant) || !in_comp(src)) continue;
    for (int k : nt.nodes) {
      const FNode& x = r.nodes[k];
      if (x.cnt != 1 || x.inst < 0 || !sub_class(r.insts[x.inst].cls.code, eor_variant) ||
          !in_comp(x.inst))
        continue;
      int a = find_sub(r, src), b = find_sub(r, x.inst);
      if (a == b) continue;
      r.sub_parent[b] = a;
      // Appends b's chain to the end of a's. The tail entry is valid for the head alone, which is
      // why both a and b are looked up first.
      r.sub_next[r.sub_tail[a]] = b;
      r.sub_tail[a] = r.sub_tail[b];
    }
  }
  std::vector<int> heads;
  for (auto it = members.rbegin(); it != members.rend(); ++it)
    if (find_sub(r, *it) == *it) heads.push_back(*it);
  return heads;
}

std::vector<int> chain(const Reduction& r, int head) {
  std::vector<int> out;
  for (int e = head; e >= 0; e = r.sub_next[e]) out.push_back(e);
  return out;
}

// Pins, buffers and other cells in the list are passed over. The result can name a net several
// times, which update allows, and the same call repeated undoes the reversal.
std::vector<int> reverse_gates(Reduction& r, const std::vector<int>& members) {
  std::vector<int> touched;
  for (int e : members) {
    if (r.elem_is_pin(e) || !is_gate(r.insts[e].cls.code)) continue;
    std::vector<int> t = r.rev_instance(e);
    touched.insert(touched.end(), t.begin(), t.end());
  }
  return touched;
}

void toggle_duals(Reduction& r, const std::vector<int>& members) {
  for (int e : members)
    if (!r.elem_is_pin(e) && is_gate(r.insts[e].cls.code)) r.insts[e].dual = !r.insts[e].dual;
}

// Tries each group in turn and stops at the first improvement, because the changed signs make the
// grouping outdated and the caller must start again. A refused trial restores the signs, so the
// remaining heads stay valid.
bool global_move(Reduction& r, int comp, Criterion c, bool eor_variant) {
  for (int head : plus_factor(r, comp, eor_variant)) {
    std::vector<int> sub = chain(r, head);
    if (r.elem_is_pin(head)) continue;
    int code = r.insts[head].cls.code;
    bool admitted = eor_variant ? ((code >= kAnd && code <= kNor) || code == kAoi || code == kOai)
                                : is_gate(code);
    if (!admitted) continue;
    long cost0 = r.total_cost, wt0 = r.total_wt;
    std::vector<int> touched = reverse_gates(r, sub);
    r.update(touched);
    if (better(c, cost0, wt0, r.total_cost, r.total_wt)) {
      // dual is toggled only on acceptance, but before rebalancing, which may toggle the flag of
      // an EOR once more.
      toggle_duals(r, sub);
      if (r.rebalancing || eor_variant) r.rebalance_component(comp);
      return true;
    }
    reverse_gates(r, sub);
    r.update(touched);
  }
  return false;
}

// Reads the cached costs, so update must have run on these nets. A net reached through two
// connections counts twice, both before and after a trial.
long local_sum(const Reduction& r, const std::vector<int>& connections, bool weight) {
  long sum = 0;
  for (int k : connections) {
    const FNet& n = r.nets[r.nodes[k].net];
    sum += weight ? n.wt : n.cost;
  }
  return sum;
}

// Inverts the bus readers and, to match, the data input of every tristate buffer driving that bus,
// since all drivers must agree on the polarity. The buffer type does not change, so no flag is
// needed, and a second call undoes the first.
std::vector<int> rev_ts_buf(Reduction& r, int i) {
  std::vector<int> touched;
  for (int k : r.inst_node_index[i]) {
    if (r.nodes[k].pin_name != "out") continue;
    int net = r.nodes[k].net;
    touched.push_back(net);
    for (int m : r.nets[net].nodes) {
      const FNode& x = r.nodes[m];
      if (x.inst >= 0 && r.insts[x.inst].cls.code == kTsBuf && tristate_type(x.type)) {
        for (int in : r.inst_node_index[x.inst])
          if (r.nodes[in].pin_name == "in") {
            r.invert_node(in);
            touched.push_back(r.nodes[in].net);
          }
      } else {
        r.invert_node(m);
      }
    }
  }
  return touched;
}

bool local_move(Reduction& r, int comp, Criterion c) {
  bool changed = false;
  // Copied so that the loops below run over a fixed list. They try the whole component first, then
  // single gates and tristate buffers, and keep every improvement, unlike global_move, which
  // returns at its first.
  const std::vector<int> members = r.comp_members[comp];
  {  // the whole component
    long cost0 = r.total_cost, wt0 = r.total_wt;
    std::vector<int> touched = reverse_gates(r, members);
    r.update(touched);
    if (!touched.empty() && better(c, cost0, wt0, r.total_cost, r.total_wt)) {
      toggle_duals(r, members);
      if (r.rebalancing) r.rebalance_component(comp);
      changed = true;
    } else if (!touched.empty()) {
      reverse_gates(r, members);
      r.update(touched);
    }
  }
  for (int e : members) {  // single gates
    if (r.elem_is_pin(e)) continue;
    int code = r.insts[e].cls.code;
    if ((code >= kAnd && code <= kNor) || code == kAoi || code == kOai) {
      const std::vector<int> conns = r.inst_node_index[e];
      // Reversing one gate affects only the nets on its own connections, so comparing their sums
      // is enough.
      long cost0 = local_sum(r, conns, false), wt0 = local_sum(r, conns, true);
      std::vector<int> touched = r.rev_instance(e);
      r.update(touched);
      if (better(c, cost0, wt0, local_sum(r, conns, false), local_sum(r, conns, true))) {
        r.insts[e].dual = !r.insts[e].dual;
        if (r.rebalancing) r.rebalance_gate(e);
        changed = true;
      } else {
        r.rev_instance(e);
        r.update(touched);
      }
    } else if (code == kTsBuf) {
      long cost0 = r.total_cost, wt0 = r.total_wt;
      std::vector<int> touched = rev_ts_buf(r, e);
      r.update(touched);
      if (better(c, cost0, wt0, r.total_cost, r.total_wt)) {
        if (r.rebalancing) r.rebalance_gate(e);
        changed = true;
      } else {
        rev_ts_buf(r, e);
        r.update(touched);
      }
    }
  }
  if (r.o.all) {  // negations
    for (int e : members) {
      if (r.elem_is_pin(e)) continue;
      int code = r.insts[e].cls.code;
      if (code < kAnd || code > kNor) continue;
      for (int k : r.inst_node_index[e]) {
        if (r.nodes[k].type == kInput) continue;
        int net = r.nodes[k].net;
        long cost0 = r.nets[net].cost, wt0 = r.nets[net].wt;
        r.invert_whole_net(net);
        r.update({net});
        if (better(c, cost0, wt0, r.nets[net].cost, r.nets[net].wt)) {
          r.insts[e].neg = !r.insts[e].neg;
          changed = true;
        } else {
          r.invert_whole_net(net);
          r.update({net});
        }
      }
    }
  }
  return changed;
}

// Rounds of global, eor-global and local moves until a round changes nothing.
bool pass(Reduction& r, int comp, Criterion c) {
  // The result tells reduce whether the criterion still found something to improve. The round
  // limit bounds this outer loop.
  bool any = false;
  for (int round = 0; round < 10000; ++round) {
    bool changed = false;
    while (global_move(r, comp, c, false)) changed = true;
    if (r.d->eor_enor_exist)
      while (global_move(r, comp, c, true)) changed = true;
    while (local_move(r, comp, c)) changed = true;
    if (!changed) break;
    any = true;
  }
  return any;
}

bool control_elem(const Reduction& r, int e) {
  return r.elem_is_pin(e) ? r.pins[e - r.insts.size()].control : r.insts[e].control;
}

}  // namespace

// Components that belong to the control network are skipped. The others are first searched for
// fewer inverters, then for less weight; a gain in weight can open the way to another inverter
// saving, so the pair repeats until the weight pass changes nothing.
bool reduce(Reduction& r) {
  build_components(r);
  for (FInst& i : r.insts) i.dual = i.neg = false;
  if (r.rebalancing)
    for (int comp : r.comp_list) r.rebalance_component(comp);
  for (int comp : r.comp_list) {
    if (control_elem(r, comp)) continue;
    for (int round = 0; round < 10000; ++round) {
      pass(r, comp, Criterion::kInverters);
      if (!pass(r, comp, Criterion::kWeight)) break;
    }
  }
  return true;
}

int count_result(const Reduction& r) {
  // total_cost covers the live nets. Inverters kept on control nets are added once each, however
  // many control connections they have, and so are those inside read-only modules: 3, 1 and 2 make
  // 6.
  long n = r.total_cost;
  for (std::size_t i = 0; i < r.insts.size(); ++i) {
    const FInst& f = r.insts[i];
    if (!f.alive || f.cls.code != kInv) continue;
    for (int k : r.inst_node_index[i])
      if (r.nets[r.nodes[k].net].cls == kControlNet) {
        ++n;
        break;
      }
  }
  for (std::size_t m = 1; m < r.d->modules.size(); ++m) {
    if (r.d->modules[m].kind != kReadOnly) continue;
    for (const Instance& i : r.d->modules[m].instances)
      if (i.cls.code == kInv) ++n;
  }
  return static_cast<int>(n);
}

namespace {

// Adding a net can move the table, so references to an FNet must not be held across this call. The
// net is not entered in net_list, which lets rebuild call div_net while looping over that list.
int new_net(Reduction& r, int cls) {
  FNet n;
  n.cls = cls;
  r.nets.push_back(n);
  return static_cast<int>(r.nets.size()) - 1;
}

int new_inst(Reduction& r, int code, const std::string& name) {
  FInst f;
  f.cls.code = code;
  f.class_name = class_write_name(f.cls);
  f.name = name;
  r.insts.push_back(f);
  r.inst_node_index.emplace_back();
  int i = static_cast<int>(r.insts.size()) - 1;
  r.inst_list.insert(r.inst_list.begin(), i);
  return i;
}

// Links the node to its net and, for an instance, to that instance's index. The sign starts at 1,
// a plain reader, so callers creating a driver must set it to 0 and record the source.
int new_node(Reduction& r, int inst, int pin, const std::string& name, int type, int net) {
  FNode x;
  x.inst = inst;
  x.pin = pin;
  x.pin_name = name;
  x.type = type;
  x.net = net;
  r.nodes.push_back(x);
  int k = static_cast<int>(r.nodes.size()) - 1;
  r.nets[net].nodes.push_back(k);
  if (inst >= 0) r.inst_node_index[inst].push_back(k);
  return k;
}

// The target must carry the opposite polarity of the old net, because the sign is reset to 1 and
// the reader now takes the signal directly.
void move_node(Reduction& r, int k, int net) {
  remove_node(r, k);
  r.nodes[k].net = net;
  r.nets[net].nodes.push_back(k);
  r.reset(k);
}

void drop_connection(Reduction& r, int k) {
  remove_node(r, k);
  if (r.nodes[k].inst >= 0) {
    auto& v = r.inst_node_index[r.nodes[k].inst];
    v.erase(std::find(v.begin(), v.end(), k));
  }
}

std::vector<int> inverted_readers(const Reduction& r, int net) {
  std::vector<int> out;
  for (int k : r.nets[net].nodes)
    if (k != r.nets[net].source && r.nodes[k].cnt == -1) out.push_back(k);
  return out;
}

// Returns the first match only, which suffices because flatten has merged the nets of each
// constant kind into one.
int first_normal(const Reduction& r, bool (*matches)(const Reduction&, const FNode&)) {
  for (int net : r.net_list) {
    const FNet& n = r.nets[net];
    if (n.alive && n.cls == kNormalNet && n.source >= 0 && matches(r, r.nodes[n.source]))
      return net;
  }
  return -1;
}

// Serves the inverted readers of two complementary nets from each other; `make` creates the
// missing side (a new normal net with its source) and returns it.
template <typename Make>
void swap_sides(Reduction& r, int& a, int& b, Make make_a, Make make_b) {
  std::vector<int> from_a = a >= 0 ? inverted_readers(r, a) : std::vector<int>{};
  std::vector<int> from_b = b >= 0 ? inverted_readers(r, b) : std::vector<int>{};
  if (!from_a.empty() && b < 0) b = make_b();
  if (!from_b.empty() && a < 0) a = make_a();
  for (int k : from_a) move_node(r, k, b);
  for (int k : from_b) move_node(r, k, a);
  for (int* side : {&a, &b}) {
    if (*side < 0) continue;
    // Taken only after make_a and make_b have run, since both can grow the net table and would
    // leave an earlier reference dangling.
    FNet& n = r.nets[*side];
    if (n.nodes.size() == 1 && n.nodes[0] == n.source) {
      // A source without readers is unlinked as well. A register then simply has that output
      // unconnected, while a constant cell has no connection left and is not written.
      drop_connection(r, n.source);
      delete_net(r, *side);
      *side = -1;
    }
  }
}

// A new normal net at the front of the net list, driven by a new connection.
int new_source_net(Reduction& r, int inst, int pin, const std::string& name, int type) {
  int net = new_net(r, kNormalNet);
  r.net_list.insert(r.net_list.begin(), net);
  int k = new_node(r, inst, pin, name, type, net);
  r.nodes[k].cnt = r.nodes[k].tru = 0;
  r.nets[net].source = k;
  return net;
}

void constants(Reduction& r) {
  int h = first_normal(r, high_source), l = first_normal(r, low_source);
  auto cell = [&r](int code, const char* name, const char* pin) {
    return [&r, code, name, pin]() {
      return new_source_net(r, new_inst(r, code, name), -1, pin, kOutput);
    };
  };
  std::function<int()> make_h = cell(kHigh, "high-", "out"), make_l = cell(kLow, "low-", "nout");
  swap_sides(r, h, l, make_h, make_l);
  int vdd = first_normal(r, vdd_source), vss = first_normal(r, vss_source);
  auto pin = [&r](const char* name) {
    return [&r, name]() {
      // The new pin goes to the end of the table, which gives its index as size minus one. Pins
      // are printed in reverse, so it appears first in the text.
      r.pins.push_back({name, kGlobal, 0, false});
      return new_source_net(r, -1, static_cast<int>(r.pins.size()) - 1, name, kGlobal);
    };
  };
  std::function<int()> make_vdd = pin("VDD"), make_vss = pin("VSS");
  swap_sides(r, vdd, vss, make_vdd, make_vss);
}

void registers(Reduction& r) {
  std::vector<int> list = r.inst_list;
  for (int i : list) {
    if (!r.insts[i].alive || !is_register(r.insts[i].cls.code)) continue;
    // -1 tells swap_sides that the register has no live net on that output.
    int out = -1, nout = -1;
    for (int k : r.inst_node_index[i]) {
      int net = r.nodes[k].net;
      if (r.nodes[k].pin_name == "out" && r.live(r.nets[net])) out = net;
      if (r.nodes[k].pin_name == "nout" && r.live(r.nets[net])) nout = net;
    }
    auto output = [&r, i](const char* name) {
      return [&r, i, name]() { return new_source_net(r, i, -1, name, kOutput); };
    };
    std::function<int()> make_out = output("out"), make_nout = output("nout");
    swap_sides(r, out, nout, make_out, make_nout);
  }
}

int dual_of(int code) {
  switch (code) {
    case kAnd: return kOr;
    case kOr: return kAnd;
    case kNand: return kNor;
    case kNor: return kNand;
    case kEor: return kEnor;
    case kEnor: return kEor;
    case kAoi: return kOai;
    case kOai: return kAoi;
    default: return code;
  }
}

int negated_of(int code) {
  switch (code) {
    case kAnd: return kNand;
    case kNand: return kAnd;
    case kOr: return kNor;
    case kNor: return kOr;
    default: return code;
  }
}

void apply_flags(Reduction& r) {
  for (int net : r.net_list) {  // output pin names of the sources
    const FNet& n = r.nets[net];
    if (!r.live(n) || n.source < 0 || r.nodes[n.source].inst < 0) continue;
    FNode& s = r.nodes[n.source];
    const FInst& i = r.insts[s.inst];
    int c = i.cls.code;
    if (i.neg && (c == kAnd || c == kOr)) s.pin_name = "nout";
    if (i.neg && (c == kNand || c == kNor)) s.pin_name = "out";
    if (i.dual && c == kEor) s.pin_name = "nout";
    if (i.dual && c == kEnor) s.pin_name = "out";
  }
  // Constants and registers go before the code changes and before any inverter is added. Each
  // inverted reader they take over is back at 1 when div_net looks for the rest.
  constants(r);
  if (r.d->reg_exist) registers(r);
  for (FInst& i : r.insts)
    if (i.dual) i.cls.code = dual_of(i.cls.code);
  for (FInst& i : r.insts)
    if (i.neg) i.cls.code = negated_of(i.cls.code);
}

// One inverter per net that still has inverted readers.
int div_net(Reduction& r, int net) {
  // An inverter is shared by all inverted readers of the net, which is why cost_of charges 1
  // however many there are. Three such readers mean one cell and one new net holding its output
  // and the three readers.
  std::vector<int> readers = inverted_readers(r, net);
  if (readers.empty()) return -1;
  int inv = new_inst(r, kInv, "");
  new_node(r, inv, -1, "in", kInput, net);
  int out = new_net(r, kNormalNet);
  int k = new_node(r, inv, -1, "nout", kOutput, out);
  r.nodes[k].cnt = r.nodes[k].tru = 0;
  r.nets[out].source = k;
  for (int m : readers) move_node(r, m, out);
  return out;
}

void appendf(std::string& s, const char* format, const std::string& a, const std::string& b = "") {
  char buffer[64];
  (void)buffer;
  // Each argument is appended to s and only the remaining format is searched, so a %s within a
  // name is not expanded. The format must contain at least one.
  std::string f = format;
  std::size_t p = f.find("%s");
  s += f.substr(0, p) + a;
  f = f.substr(p + 2);
  p = f.find("%s");
  if (p != std::string::npos) {
    s += f.substr(0, p) + b;
    f = f.substr(p + 2);
  }
  s += f;
}

}  // namespace

std::string rebuild(Reduction& r) {
  apply_flags(r);
  for (int net : r.net_list)
    if (r.live(r.nets[net]))
      for (int k : r.nets[net].nodes)
        if (r.nodes[k].fixed) r.reset(k);
  std::vector<int> list;  // built by pushing on the front
  // Goes through the old list while collecting the new one. n must not be used after div_net,
  // which can move the net table. The inverter's net follows its origin here and precedes it after
  // the reversal below.
  for (int net : r.net_list) {
    FNet& n = r.nets[net];
    if (!n.alive) continue;
    if (n.cls == kUnusedNet || n.cls == kControlNet) {
      list.push_back(net);
    } else if (r.live(n)) {
      int inverted = div_net(r, net);
      list.push_back(net);
      if (inverted >= 0) list.push_back(inverted);
    } else {
      n.alive = false;
    }
  }
  r.net_list.assign(list.rbegin(), list.rend());

  std::vector<char>& connected = r.connected;
  // Allocated after the inverters exist, so they have entries too. top_instance_connected reads
  // this table later and answers false while it is empty.
  connected.assign(r.insts.size(), 0);
  for (int net : r.net_list)
    for (int k : r.nets[net].nodes)
      if (r.nodes[k].inst >= 0) connected[r.nodes[k].inst] = 1;

  // Groups: primitive cells by class, module instances by class name.
  struct Group {
    int code;
    std::string class_name;
    std::vector<int> insts;  // list order
  };
  std::vector<Group> groups;  // list order
  for (int i : r.inst_list) {
    if (!r.insts[i].alive || !connected[i]) continue;
    const FInst& f = r.insts[i];
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
      return x.code == f.cls.code && (f.cls.code != kModule || x.class_name == f.class_name);
    });
    if (g == groups.end()) {
      groups.insert(groups.begin(), Group{f.cls.code, f.class_name, {}});
      g = groups.begin();
    }
    // Inserting at the front makes each group the reverse of inst_list, so the oldest instance
    // comes first and gets the lowest number, except in the classes sorted by parameter below.
    g->insts.insert(g->insts.begin(), i);
  }
  std::unordered_set<std::string> taken;
  for (const FPin& p : r.pins) taken.insert(p.name);
  for (int i : r.inst_list)
    if (r.insts[i].alive && r.insts[i].cls.code == kModule) taken.insert(r.insts[i].name);
  for (Group& g : groups) {
    int c = g.code;
    if (c == kAnd || c == kNand || c == kOr || c == kNor || c == kAoi || c == kOai) {
      std::reverse(g.insts.begin(), g.insts.end());
      std::stable_sort(g.insts.begin(), g.insts.end(), [&](int a, int b) {
        return r.insts[a].cls.parameter < r.insts[b].cls.parameter;
      });
    }
    // Cells outside this range, such as registers and module instances, keep their names.
    if (c < kInv || c > kOai) continue;
    CellClass bare;
    bare.code = c;
    std::string base = class_write_name(bare);
    if (c >= kAnd) base = base.substr(0, base.rfind('-') + 0);  // drop the parameter part
    int counter = 1;
    for (int i : g.insts) {
      // Skips names already used by a pin or a module instance: with the first two candidates
      // taken, the first cell gets number 3. New names are not added to taken; the rising counter
      // keeps them distinct within a group.
      std::string name;
      do name = base + std::to_string(counter++);
      while (taken.count(name));
      r.insts[i].name = name;
    }
  }

  std::string out;
  appendf(out, "(def-module\t%s\n", r.d->modules[0].name);
  // The pin table is in file order and is walked backwards, since the pin list is its reverse.
  // Each entry is left open until the note, if there is one, has been added.
  for (auto p = r.pins.rbegin(); p != r.pins.rend(); ++p) {
    if (p->typeless)
      appendf(out, "\t(def-pin\t%s", p->name);
    else
      appendf(out, "\t(def-pin\t%s\ttype %s", p->name, std::string(keyword_word(p->type)));
    if (p->note)
      appendf(out, "\tnote\t%s)\n", std::string(keyword_word(p->note)));
    else
      out += ")\n";
  }
  out += "\n";
  for (const Group& g : groups)
    for (int i : g.insts) {
      const FInst& f = r.insts[i];
      std::string cls = f.cls.code == kModule ? f.class_name : class_write_name(f.cls);
      appendf(out, "\t(def-comp\t%s\t%s)\n", cls, f.name);
    }
  out += "\n";
  for (int net : r.net_list) {
    out += "\t(def-net";
    for (int k : r.nets[net].nodes) {
      const FNode& x = r.nodes[k];
      out += "\t";
      out += x.inst >= 0 ? r.insts[x.inst].name + "." + x.pin_name : x.pin_name;
    }
    out += ")\n";
  }
  out += ")\n";
  return out;
}

}  // namespace velquor::polarfix

namespace velquor::polarfix {

// The index is that of the instance in the top module, which flatten keeps. Out-of-range values
// give false.
bool top_instance_connected(const Reduction& r, int instance) {
  return instance >= 0 && instance < static_cast<int>(r.connected.size()) &&
         r.connected[instance] != 0;
}

}  // namespace velquor::polarfix
