/*
 * Edits the netlist graph in place: makes nets, instances and connections, moves or detaches
 * connections, and merges nets driven by the same constant. Everything is named by its index into
 * a vector of the Reduction, so taking something out only unlinks its index or clears a flag, and
 * the other indexes stay valid. A connection is found from two sides, the node list of its net
 * and, if it has an instance, that instance's index, and the helpers here build on each other to
 * keep the two in step.
 */
#include "netlist/utils/polarfix/reduction.h"

#include <algorithm>

namespace velquor::polarfix {

// Unlinks k from its net's list only; the node still names the net, and its instance still lists
// it. k must be in the list, since erasing at end() is undefined.
void remove_node(Reduction& r, int k) {
  auto& v = r.nets[r.nodes[k].net].nodes;
  v.erase(std::find(v.begin(), v.end(), k));
}

void delete_net(Reduction& r, int net) {
  r.nets[net].alive = false;
  r.net_list.erase(std::find(r.net_list.begin(), r.net_list.end(), net));
}

// `from` and `into` must differ, because the loop walks one node list while growing the other.
// With `unlist` false the dead net stays in net_list, for the caller to take out.
void append_net(Reduction& r, int from, int into, bool unlist) {
  for (int k : r.nets[from].nodes) {
    r.nodes[k].net = into;
    r.nets[into].nodes.push_back(k);
  }
  r.nets[from].nodes.clear();
  r.nets[into].irreversible = r.nets[into].irreversible || r.nets[from].irreversible;
  if (unlist)
    delete_net(r, from);
  else
    r.nets[from].alive = false;
}

// Keeps the first net whose source matches and folds later ones into it. If nets 4, 7 and 9 match
// in that order, the sources of 7 and 9 are detached and their readers move to 4.
void merge_constants(Reduction& r, bool (*matches)(const Reduction&, const FNode&)) {
  int first = -1;
  std::vector<int> merged;
  std::vector<int> list(r.net_list.begin(), r.net_list.end());
  for (int net : list) {
    FNet& n = r.nets[net];
    if (!n.alive || n.cls != kNormalNet || n.source < 0 || !matches(r, r.nodes[n.source]))
      continue;
    if (first < 0) {
      first = net;
      continue;
    }
    int s = n.source;
    // The source must go before the append, or the surviving net would receive a second driver.
    remove_node(r, s);
    if (r.nodes[s].inst >= 0) {
      auto& v = r.inst_node_index[r.nodes[s].inst];
      v.erase(std::find(v.begin(), v.end(), s));
    }
    append_net(r, net, first, false);
    merged.push_back(net);
  }
  // Taken out of the net list at once: one search of the list per merged net would make a
  // design of many constant cells quadratic.
  if (merged.empty()) return;
  std::vector<char> gone(r.nets.size(), 0);
  for (int net : merged) gone[net] = 1;
  r.net_list.erase(std::remove_if(r.net_list.begin(), r.net_list.end(),
                                  [&](int net) { return gone[net] != 0; }),
                   r.net_list.end());
}

bool high_source(const Reduction& r, const FNode& x) {
  return x.inst >= 0 && r.insts[x.inst].cls.code == kHigh;
}
bool low_source(const Reduction& r, const FNode& x) {
  return x.inst >= 0 && r.insts[x.inst].cls.code == kLow;
}
bool vdd_source(const Reduction&, const FNode& x) { return x.pin >= 0 && x.pin_name == "VDD"; }
bool vss_source(const Reduction&, const FNode& x) { return x.pin >= 0 && x.pin_name == "VSS"; }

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
  // Grows along with insts, so that the new index is valid in both.
  r.inst_node_index.emplace_back();
  int i = static_cast<int>(r.insts.size()) - 1;
  r.inst_list.insert(r.inst_list.begin(), i);
  return i;
}

// Enters the node on the instance side only; new_node adds it to the net as well.
int add_node(Reduction& r, const FNode& x) {
  r.nodes.push_back(x);
  const int k = static_cast<int>(r.nodes.size()) - 1;
  if (x.inst >= 0) r.inst_node_index[x.inst].push_back(k);
  return k;
}

int new_node(Reduction& r, int inst, int pin, const std::string& name, int type, int net) {
  FNode x;
  x.inst = inst;
  x.pin = pin;
  x.pin_name = name;
  x.type = type;
  x.net = net;
  if (inst >= 0) x.owner = r.insts[inst].owner;
  const int k = add_node(r, x);
  r.nets[net].nodes.push_back(k);
  return k;
}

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

int new_source_net(Reduction& r, int inst, int pin, const std::string& name, int type) {
  int net = new_net(r, kNormalNet);
  r.net_list.insert(r.net_list.begin(), net);
  int k = new_node(r, inst, pin, name, type, net);
  r.nodes[k].cnt = r.nodes[k].tru = 0;
  r.nets[net].source = k;
  return net;
}

}  // namespace velquor::polarfix
