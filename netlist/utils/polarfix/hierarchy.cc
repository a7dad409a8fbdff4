// The hierarchy mode of the rebuild. The search ran on one flat net list; here every net goes
// back into the modules that hold its connections. A net that spans several modules is split
// along the smallest subtree of the module hierarchy that holds them (its net tree), and every
// edge of that tree becomes a new pin of the lower module with a connection on the instance
// that implements it. The pins are typed by the direction the signal takes through the edge.
#include <algorithm>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "netlist/utils/polarfix/reduction.h"

namespace velquor::polarfix {
namespace {

struct TreeNode {
  int module = -1;
  int parent = -1;  // tree indices
  std::vector<int> children;
  std::vector<int> conns;  // the net's connections in this module
  int source = -1;
  bool visited = false, receives = false, sends = false;
};

bool drives_in_tree(const FNode& x) {
  if (x.inst < 0)
    return bidirect_type(x.type) || x.type == kGlobal || x.type == kUndefined ||
           input_type(x.type);
  return bidirect_type(x.type) || output_type(x.type) || tristate_type(x.type);
}

class Hierarchy {
 public:
  explicit Hierarchy(Reduction& r) : r(r), d(*r.d) {}
  std::vector<Written> run();

 private:
  Reduction& r;
  const Design& d;
  std::vector<int> depth;
  std::vector<std::vector<FPin>> pins;       // per submodule, file order; the list is the reverse
  std::vector<std::vector<int>> pin_node;    // per submodule pin: its connection inside, if new
  std::vector<std::vector<char>> used;       // per submodule pin
  std::vector<std::deque<int>> insts;        // per module, list order
  std::vector<std::deque<int>> nets;         // per module, list order
  std::vector<std::vector<int>> home_nodes;  // per flat net: its boundary connections
  std::vector<char> connected;               // per instance
  std::vector<std::string> names;            // per module: its name in the result

  int lca(int a, int b) const {
    while (depth[a] > depth[b]) a = d.modules[a].parent;
    while (depth[b] > depth[a]) b = d.modules[b].parent;
    while (a != b) a = d.modules[a].parent, b = d.modules[b].parent;
    return a;
  }
  int implementing_inst(int m) const {
    return r.inst_base[d.modules[m].parent] + d.modules[m].parent_instance;
  }
  bool rewritten(int m) const {
    return m > 0 && r.flat_module[m] && connected[implementing_inst(m)];
  }
  int make_node(int owner, int inst, int mpin, int pin, const std::string& name, int type) {
    FNode x;
    x.owner = owner;
    x.inst = inst;
    x.mpin = mpin;
    x.pin = pin;
    x.pin_name = name;
    x.type = type;
    return add_node(r, x);
  }
  void module_net(int m, int cls, const std::vector<int>& conns) {
    int n = new_net(r, cls);
    r.nets[n].nodes = conns;
    for (int k : conns) r.nodes[k].net = n;
    nets[m].push_front(n);
  }
  void retire(int net) {
    r.nets[net].alive = false;
    r.nets[net].nodes.clear();
  }
  // The net's connections by module, modules in the order of their first connection.
  std::vector<std::pair<int, std::vector<int>>> parts(const std::vector<int>& conns) const {
    std::vector<std::pair<int, std::vector<int>>> out;
    std::unordered_map<int, std::size_t> at;
    for (int k : conns) {
      int m = r.nodes[k].owner;
      auto [it, fresh] = at.emplace(m, out.size());
      if (fresh) out.push_back({m, {}});
      out[it->second].second.push_back(k);
    }
    return out;
  }

  void walk(std::vector<TreeNode>& t, int i) {
    t[i].visited = true;
    int p = t[i].parent;
    if (p >= 0) {
      if (!t[p].visited) {
        t[i].sends = true;
        walk(t, p);
      } else {
        t[i].receives = true;
      }
    }
    for (int c : t[i].children)
      if (!t[c].visited) walk(t, c);
  }
  bool subtree_reads(const std::vector<TreeNode>& t, int i) const {
    for (int k : t[i].conns)
      if (input_type(r.nodes[k].type)) return true;
    for (int c : t[i].children)
      if (subtree_reads(t, c)) return true;
    return false;
  }

  void distribute(int net, int cls);
  void keep_in_owners(int net, int cls);
  void distribute_constant(int net, int code);
  void distribute_supply(int net, std::string name);
  void place_inverter(int net, int inverted);
  void name_classes();
};

// Control and unused-pin nets were never changed: each module gets back its own part, with the
// connections on the submodule pins they crossed.
void Hierarchy::keep_in_owners(int net, int cls) {
  std::vector<int> conns = r.nets[net].nodes;
  if (net < static_cast<int>(home_nodes.size()))
    for (int k : home_nodes[net]) {
      FNode& x = r.nodes[k];
      if (x.bound_inst >= 0) {
        x.inst = x.bound_inst;
        r.inst_node_index[x.inst].push_back(k);
      }
      conns.push_back(k);
    }
  std::sort(conns.begin(), conns.end());  // the order of reading
  retire(net);
  for (auto& [m, part] : parts(conns)) module_net(m, cls, part);
}

void Hierarchy::distribute(int net, int cls) {
  std::vector<int> conns = r.nets[net].nodes;
  retire(net);
  if (conns.empty()) return;
  std::vector<TreeNode> t;
  std::unordered_map<int, int> at;
  auto node_of = [&](int m) {
    auto [it, fresh] = at.emplace(m, static_cast<int>(t.size()));
    if (fresh) {
      t.emplace_back();
      t.back().module = m;
    }
    return it->second;
  };
  int root = r.nodes[conns[0]].owner;
  for (int k : conns) {
    root = lca(root, r.nodes[k].owner);
    t[node_of(r.nodes[k].owner)].conns.push_back(k);
  }
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (t[i].module == root) continue;
    int p = node_of(d.modules[t[i].module].parent);
    t[i].parent = p;
    t[p].children.push_back(static_cast<int>(i));
  }
  for (TreeNode& n : t)
    for (int k : n.conns)
      if (drives_in_tree(r.nodes[k])) {
        n.source = k;
        break;
      }
  for (std::size_t s = 0; s < t.size(); ++s) {
    if (t[s].source < 0) continue;
    for (TreeNode& n : t) n.visited = false;
    walk(t, static_cast<int>(s));
  }
  for (std::size_t i = 0; i < t.size(); ++i)
    for (int c : t[i].children) {
      int type;
      if (!t[c].receives)
        type = cls == kTristateNet ? kTristate : kOutput;
      else if (!t[c].sends)
        type = kInput;
      else
        type = subtree_reads(t, c) ? kBidirect : kTristate;
      int m = t[c].module;
      pins[m].push_back({"", type, 0, false, false, false});
      int mpin = static_cast<int>(pins[m].size()) - 1;
      int inside = make_node(m, -1, mpin, -1, "", type);
      pin_node[m].push_back(inside);
      int outside = make_node(t[i].module, implementing_inst(m), -1, -1, "", type);
      r.nodes[outside].partner = inside;
      t[c].conns.push_back(inside);
      t[i].conns.push_back(outside);
    }
  for (TreeNode& n : t)
    if (!n.conns.empty()) module_net(n.module, cls, n.conns);
}

// Every module that reads a constant gets its own constant cell.
void Hierarchy::distribute_constant(int net, int code) {
  std::vector<int> conns = r.nets[net].nodes;
  retire(net);
  for (auto& [m, part] : parts(conns)) {
    bool has_cell = false, only_cell = true;
    for (int k : part) {
      int i = r.nodes[k].inst;
      bool cell = i >= 0 && r.insts[i].cls.code == code;
      has_cell = has_cell || cell;
      only_cell = only_cell && cell;
    }
    if (only_cell) continue;
    if (!has_cell) {
      const char* name = code == kHigh ? "high-" : "low-";
      int i = new_inst(r, code, name);
      r.insts[i].owner = m;
      insts[m].push_front(i);
      part.insert(part.begin(), make_node(m, i, -1, -1, code == kHigh ? "out" : "nout", kOutput));
    }
    module_net(m, kNormalNet, part);
  }
}

// Every module that reads a supply gets its own global pin of that name. The name is a copy:
// the nodes made here may move the source node's own name.
void Hierarchy::distribute_supply(int net, std::string name) {
  std::vector<int> conns = r.nets[net].nodes;
  retire(net);
  for (auto& [m, part] : parts(conns)) {
    bool has_pin = false;
    for (int k : part) has_pin = has_pin || (r.nodes[k].inst < 0 && r.nodes[k].type == kGlobal);
    if (has_pin && part.size() == 1) continue;
    if (!has_pin) {
      int k;
      if (m == 0) {
        r.pins.push_back({name, kGlobal, 0, false, false, false});
        k = make_node(0, -1, -1, static_cast<int>(r.pins.size()) - 1, name, kGlobal);
      } else {
        pins[m].push_back({name, kGlobal, 0, false, false, false});
        pin_node[m].push_back(-1);
        k = make_node(m, -1, static_cast<int>(pins[m].size()) - 1, -1, name, kGlobal);
      }
      part.insert(part.begin(), k);
    }
    module_net(m, kNormalNet, part);
  }
}

// The restored inverter goes to the lowest module that holds its readers and the net's driver
// (for a tristate net, its drivers and bidirect connections).
void Hierarchy::place_inverter(int net, int inverted) {
  const FNet& in = r.nets[net];
  int inv = r.nodes[r.nets[inverted].source].inst;
  int at = -1;
  auto join = [&](int k) { at = at < 0 ? r.nodes[k].owner : lca(at, r.nodes[k].owner); };
  for (int k : r.nets[inverted].nodes)
    if (r.nodes[k].inst != inv) join(k);
  if (in.cls == kNormalNet) {
    if (in.source >= 0) join(in.source);
  } else {
    for (int k : in.nodes) {
      const FNode& x = r.nodes[k];
      if (x.inst != inv && (bidirect_type(x.type) || (x.inst >= 0 && tristate_type(x.type))))
        join(k);
    }
  }
  if (at < 0) at = 0;
  r.insts[inv].owner = at;
  for (int k : r.inst_node_index[inv]) r.nodes[k].owner = at;
  insts[at].push_front(inv);
}

void Hierarchy::name_classes() {
  const int n = static_cast<int>(d.modules.size());
  names.resize(n);
  for (int m = 0; m < n; ++m) names[m] = d.modules[m].name;
  std::unordered_map<std::string, int> later;
  for (int m = 1; m < n; ++m) {
    if (!r.flat_module[m]) ++later[d.modules[m].name];
    ++later[d.modules[m].instance_name];
  }
  std::unordered_set<std::string> before{names[0], d.modules[0].instance_name};
  for (int m = 1; m < n; ++m) {
    if (!r.flat_module[m]) --later[d.modules[m].name];
    --later[d.modules[m].instance_name];
    if (rewritten(m)) {
      std::unordered_set<std::string> inside;
      for (int i : insts[m]) {
        int c = r.insts[i].cls.code;
        if (is_register(c) || c == kHigh || c == kLow || c == kTsBuf || c == kBgate)
          inside.insert(r.insts[i].name);
      }
      for (int k = 1;; ++k) {
        std::string cand = d.modules[m].name + "-" + std::to_string(k);
        auto l = later.find(cand);
        if (!before.count(cand) && (l == later.end() || l->second <= 0) && !inside.count(cand)) {
          names[m] = cand;
          break;
        }
      }
      r.insts[implementing_inst(m)].class_name = names[m];
    }
    before.insert(names[m]);
    before.insert(d.modules[m].instance_name);
  }
}

std::vector<Written> Hierarchy::run() {
  const int n = static_cast<int>(d.modules.size());
  depth.assign(n, 0);
  for (int m = 1; m < n; ++m) depth[m] = depth[d.modules[m].parent] + 1;
  pins.resize(n);
  pin_node.resize(n);
  for (int m = 1; m < n; ++m) {
    if (!r.flat_module[m]) continue;
    for (const Pin& p : d.modules[m].pins) {
      pins[m].push_back({p.name, p.type, p.note, false, p.typeless, false});
      pin_node[m].push_back(-1);
    }
  }
  for (FInst& f : r.insts)
    if (!f.local_name.empty()) f.name = f.local_name;
  insts.resize(n);
  nets.resize(n);
  // Each module's instances keep the order they have in the flat list, as a module without
  // rewritable submodules comes out the same in both modes.
  for (int i : r.inst_list)
    if (r.insts[i].alive) insts[r.insts[i].owner].push_back(i);
  for (std::size_t i = 0; i < r.insts.size(); ++i) {
    FInst& f = r.insts[i];
    if (f.cls.code != kModule || f.module < 0 || !r.flat_module[f.module]) continue;
    f.alive = true;  // kept out of the search, back in its module
    insts[f.owner].push_front(static_cast<int>(i));
  }
  home_nodes.resize(r.nets.size());
  for (std::size_t k = 0; k < r.nodes.size(); ++k)
    if (r.nodes[k].net < 0 && r.nodes[k].home >= 0)
      home_nodes[r.nodes[k].home].push_back(static_cast<int>(k));

  std::vector<int> list(r.net_list.begin(), r.net_list.end());
  for (int net : list) {
    if (!r.nets[net].alive) continue;
    int cls = r.nets[net].cls;
    if (cls == kUnusedNet || cls == kControlNet) {
      keep_in_owners(net, cls);
    } else if (r.live(r.nets[net])) {
      int sc = r.source_class(r.nets[net]);
      const FNode* s = r.nets[net].source >= 0 ? &r.nodes[r.nets[net].source] : nullptr;
      // A register's net goes the general way: its "out" and "nout" have no inverted reader
      // left after the swap of sides, but an inverted reader of a scan register's "scan_out"
      // still needs its inverter.
      if (sc == kHigh || sc == kLow) {
        distribute_constant(net, sc);
      } else if (s && (vdd_source(r, *s) || vss_source(r, *s))) {
        distribute_supply(net, s->pin_name);
      } else {
        int inverted = div_net(r, net);
        if (inverted >= 0) place_inverter(net, inverted);
        distribute(net, cls);
        if (inverted >= 0) distribute(inverted, kNormalNet);
      }
    } else {
      r.nets[net].alive = false;
    }
  }

  connected.assign(r.insts.size(), 0);
  used.assign(n, {});
  for (int m = 0; m < n; ++m) {
    used[m].assign(pins[m].size(), 0);
    for (int net : nets[m])
      for (int k : r.nets[net].nodes) {
        const FNode& x = r.nodes[k];
        if (x.inst >= 0) connected[x.inst] = 1;
        if (m > 0 && x.inst < 0 && x.mpin >= 0) used[m][x.mpin] = 1;
      }
  }
  r.connected = connected;
  name_classes();

  std::vector<std::vector<Group>> groups(n);
  for (int m = 0; m < n; ++m) {
    if (m > 0 && !rewritten(m)) continue;
    std::vector<int> list;
    std::unordered_set<std::string> taken;
    for (int i : insts[m]) {
      if (!r.insts[i].alive) continue;
      if (r.insts[i].cls.code == kModule) taken.insert(r.insts[i].name);
      if (connected[i]) list.push_back(i);
    }
    if (m == 0) {
      for (const FPin& p : r.pins)
        if (!p.sub_only) taken.insert(p.name);
    } else {
      for (std::size_t p = 0; p < pins[m].size(); ++p)
        if (used[m][p] && !pins[m][p].name.empty()) taken.insert(pins[m][p].name);
    }
    groups[m] = name_instances(r, list, taken);
    if (m == 0) continue;
    int counter[2] = {1, 1};
    for (int p = static_cast<int>(pins[m].size()) - 1; p >= 0; --p) {
      FPin& pin = pins[m][p];
      if (!used[m][p] || !pin.name.empty()) continue;
      bool in = pin.type == kInput;
      std::string name = fresh_name(in ? "in" : "out", counter[in], taken, r.name_limit);
      pin.name = name;
      if (pin_node[m][p] >= 0) r.nodes[pin_node[m][p]].pin_name = name;
    }
  }
  for (FNode& x : r.nodes)
    if (x.partner >= 0) x.pin_name = r.nodes[x.partner].pin_name;

  std::vector<Written> out;
  for (int m = 0; m < n; ++m) {
    if (m > 0 && !rewritten(m)) continue;
    std::vector<const FPin*> written;
    if (m == 0) {
      for (auto p = r.pins.rbegin(); p != r.pins.rend(); ++p)
        if (!p->sub_only) written.push_back(&*p);
    } else {
      for (int p = static_cast<int>(pins[m].size()) - 1; p >= 0; --p)
        if (used[m][p]) written.push_back(&pins[m][p]);
    }
    std::vector<int> net_list(nets[m].begin(), nets[m].end());
    out.push_back({names[m], print_module(r, names[m], written, groups[m], net_list)});
  }
  return out;
}

}  // namespace

std::vector<Written> rebuild_hierarchy(Reduction& r) { return Hierarchy(r).run(); }

}  // namespace velquor::polarfix
