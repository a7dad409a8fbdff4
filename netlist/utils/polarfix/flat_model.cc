#include <algorithm>
#include <numeric>
#include <unordered_set>

#include "netlist/utils/polarfix/reduction.h"

namespace velquor::polarfix {
namespace {

int find_root(std::vector<int>& parent, int x) {
  while (parent[x] != x) x = parent[x] = parent[parent[x]];
  return x;
}

// The top module's pin that a global pin of a rewritten submodule stands for, made when the top
// has none of that name: a flat design has one supply net per name.
int global_pin(Reduction& r, const Pin& p) {
  for (std::size_t i = 0; i < r.pins.size(); ++i)
    if (r.pins[i].name == p.name) return static_cast<int>(i);
  r.pins.push_back({p.name, kGlobal, p.note, false, false, !r.o.flat});
  return static_cast<int>(r.pins.size()) - 1;
}

struct Boundary {
  std::vector<int> inside, outside;  // nodes on a submodule pin, and on the instance's pin
};

}  // namespace

bool build_flat_model(Reduction& r, std::vector<int>& clock_nets) {
  const Design& d = *r.d;
  const std::size_t n_modules = d.modules.size();
  r.inst_base.assign(n_modules, -1);
  std::vector<int> node_base(n_modules, -1), net_base(n_modules, -1);
  for (const Pin& p : d.modules[0].pins) r.pins.push_back({p.name, p.type, p.note, false, p.typeless});

  // Instances: of a submodule, with the path of instance names that leads to it, so that cells
  // of two copies of one module keep distinct names in the flat module.
  std::vector<std::string> prefix(n_modules);
  // The names a submodule's cell must avoid; only needed when a submodule is flattened.
  std::unordered_set<std::string> taken;
  std::size_t n_insts = 0, n_nodes = 0;
  for (std::size_t m = 0; m < n_modules; ++m)
    if (r.flat_module[m]) {
      n_insts += d.modules[m].instances.size();
      n_nodes += d.modules[m].nodes.size();
      if (m > 0 && taken.empty())
        for (const Instance& i : d.modules[0].instances) taken.insert(i.name);
    }
  r.insts.reserve(n_insts);
  r.nodes.reserve(n_nodes);
  for (std::size_t m = 0; m < n_modules; ++m) {
    if (!r.flat_module[m]) continue;
    const Module& mod = d.modules[m];
    if (m > 0) prefix[m] = prefix[mod.parent] + mod.instance_name + "_";
    r.inst_base[m] = static_cast<int>(r.insts.size());
    for (const Instance& i : mod.instances) {
      FInst f;
      f.cls = i.cls;
      f.class_name = i.class_name;
      f.name = prefix[m] + i.name;
      f.local_name = i.name;
      f.owner = static_cast<int>(m);
      if (m > 0) {  // a name that the top module already has takes a number
        for (int k = 1; taken.count(f.name); ++k) f.name = prefix[m] + i.name + "_" + std::to_string(k);
        taken.insert(f.name);
      }
      f.module = i.module;
      // An instance of a rewritten submodule dissolves: its connections join the nets inside.
      if (i.module >= 0 && r.flat_module[i.module]) f.alive = false;
      r.insts.push_back(std::move(f));
    }
  }
  r.inst_node_index.resize(r.insts.size());
  for (std::size_t m = 0; m < n_modules; ++m) {  // list order: each module's newest first
    if (!r.flat_module[m]) continue;
    for (int i = static_cast<int>(d.modules[m].instances.size()) - 1; i >= 0; --i)
      if (r.insts[r.inst_base[m] + i].alive) r.inst_list.push_back(r.inst_base[m] + i);
  }

  // Nodes; the connections across a boundary are kept aside.
  std::vector<std::vector<Boundary>> bounds(n_modules);
  int n_nets = 0;
  std::vector<char> dropped;
  dropped.reserve(n_nodes);
  for (std::size_t m = 0; m < n_modules; ++m) {
    if (!r.flat_module[m]) continue;
    const Module& mod = d.modules[m];
    bounds[m].resize(mod.pins.size());
    node_base[m] = static_cast<int>(r.nodes.size());
    net_base[m] = n_nets;
    n_nets += static_cast<int>(mod.nets.size());
    for (const Node& n : mod.nodes) {
      int k = static_cast<int>(r.nodes.size());
      FNode f;
      f.pin_name = n.pin;
      f.net = net_base[m] + n.net;
      f.owner = static_cast<int>(m);
      bool boundary = false;
      if (n.on_pin) {
        const Pin& p = mod.pins[n.ref];
        f.type = p.type;
        f.note = p.note;
        if (m == 0) {
          f.pin = n.ref;
        } else if (p.type == kGlobal) {
          f.pin = global_pin(r, p);
          f.mpin = n.ref;
        } else {
          f.mpin = n.ref;
          bounds[m][n.ref].inside.push_back(k);
          boundary = true;
        }
      } else {
        const Instance& i = mod.instances[n.ref];
        f.inst = r.inst_base[m] + n.ref;
        f.type = n.type;
        if (i.cls.code == kModule) {
          const Module& sub = d.modules[i.module];
          auto p = std::find_if(sub.pins.begin(), sub.pins.end(),
                                [&](const Pin& q) { return q.name == n.pin; });
          if (p == sub.pins.end()) {
            std::fprintf(r.err,
                         "polarfix: sub-module instance (%s) does not match to its module "
                         "defintion, net colapsed?\n",
                         i.name.c_str());
            return false;
          }
          f.type = p->type;
          f.note = p->note;
          if (r.flat_module[i.module]) {
            if (bounds[i.module].empty()) bounds[i.module].resize(sub.pins.size());
            bounds[i.module][p - sub.pins.begin()].outside.push_back(k);
            boundary = true;
          }
        }
        if (!boundary) r.inst_node_index[f.inst].push_back(k);
      }
      if (boundary) {
        if (f.inst >= 0) f.bound_inst = f.inst;
        f.inst = f.pin = -1;
      }
      r.nodes.push_back(std::move(f));
      dropped.push_back(boundary);
    }
  }

  // A pin of a rewritten submodule connected on both sides joins the nets of its two sides; a
  // pin connected on one side only leaves a connection to nothing, which takes no part.
  std::vector<int> parent(n_nets);
  std::iota(parent.begin(), parent.end(), 0);
  for (std::size_t m = 1; m < n_modules; ++m) {
    for (const Boundary& b : bounds[m]) {
      if (b.inside.empty() || b.outside.empty()) continue;
      int first = find_root(parent, r.nodes[b.inside[0]].net);
      for (const std::vector<int>* side : {&b.inside, &b.outside})
        for (int k : *side) {
          int other = find_root(parent, r.nodes[k].net);
          if (other != first) parent[std::max(first, other)] = std::min(first, other);
          first = std::min(first, other);
        }
      bool clock = false;
      for (int k : b.inside) clock = clock || r.nodes[k].note == kClock ||
                                     control_pin_name(r.nodes[k].pin_name);
      if (clock) clock_nets.push_back(r.nodes[b.inside[0]].net);  // a net id, mapped below
    }
  }

  // One flat net per joined set, placed where its first member net stands (the top's nets first,
  // then each submodule's in module order), its nodes in the order of their member nets.
  std::vector<int> flat_of(n_nets, -1);
  for (std::size_t m = 0; m < n_modules; ++m) {
    if (!r.flat_module[m]) continue;
    const Module& mod = d.modules[m];
    for (std::size_t n = 0; n < mod.nets.size(); ++n) {
      int root = find_root(parent, net_base[m] + static_cast<int>(n));
      if (flat_of[root] < 0) {
        flat_of[root] = static_cast<int>(r.nets.size());
        r.nets.emplace_back();
      }
      FNet& into = r.nets[flat_of[root]];
      for (int local : mod.nets[n].nodes) {
        int k = node_base[m] + local;
        if (dropped[k]) continue;
        r.nodes[k].net = flat_of[root];
        into.nodes.push_back(k);
      }
    }
  }
  for (int& net : clock_nets) net = flat_of[find_root(parent, net)];
  for (std::size_t k = 0; k < r.nodes.size(); ++k)
    if (dropped[k]) {
      r.nodes[k].home = flat_of[find_root(parent, r.nodes[k].net)];
      r.nodes[k].net = -1;
    }
  for (int i = static_cast<int>(r.nets.size()) - 1; i >= 0; --i) r.net_list.push_back(i);
  return true;
}

}  // namespace velquor::polarfix
