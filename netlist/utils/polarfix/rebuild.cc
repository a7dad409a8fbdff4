/*
 * Turns a finished reduction back into module text. Pending dual and negation flags are folded
 * into cell codes and output pin names, then inverted readers are served from a complementary
 * constant or register output where that is possible, and the rest get one inverter per net.
 * Connected instances are then grouped, numbered and printed with the pins and nets. The steps
 * share the Reduction and must keep this order, because each works on what the one before left
 * behind. With the flat option off, the work after the flags passes to rebuild_hierarchy.
 */
#include "netlist/utils/polarfix/reduction.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace velquor::polarfix {

std::vector<int> inverted_readers(const Reduction& r, int net) {
  std::vector<int> out;
  for (int k : r.nets[net].nodes)
    if (k != r.nets[net].source && r.nodes[k].cnt == -1) out.push_back(k);
  return out;
}

namespace {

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
  // Both lists are taken before any net is created, since they decide which side is missing. With
  // two inverted readers on a high net and no low net, make_b adds the low net, both readers move
  // there, and the high net, left with only its source, is dropped below.
  std::vector<int> from_a = a >= 0 ? inverted_readers(r, a) : std::vector<int>{};
  std::vector<int> from_b = b >= 0 ? inverted_readers(r, b) : std::vector<int>{};
  if (!from_a.empty() && b < 0) b = make_b();
  if (!from_b.empty() && a < 0) a = make_a();
  for (int k : from_a) move_node(r, k, b);
  for (int k : from_b) move_node(r, k, a);
  for (int* side : {&a, &b}) {
    if (*side < 0) continue;
    FNet& n = r.nets[*side];
    if (n.nodes.size() == 1 && n.nodes[0] == n.source) {
      drop_connection(r, n.source);
      delete_net(r, *side);
      *side = -1;
    }
  }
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
      r.pins.push_back({name, kGlobal, 0, false});
      return new_source_net(r, -1, static_cast<int>(r.pins.size()) - 1, name, kGlobal);
    };
  };
  std::function<int()> make_vdd = pin("VDD"), make_vss = pin("VSS");
  swap_sides(r, vdd, vss, make_vdd, make_vss);
}

// Pairs the out and nout nets of each live register. A side that stays at -1 is created on the
// same register only when the other side has inverted readers, so those readers need no inverter.
void registers(Reduction& r) {
  std::vector<int> list(r.inst_list.begin(), r.inst_list.end());
  for (int i : list) {
    if (!r.insts[i].alive || !is_register(r.insts[i].cls.code)) continue;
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

// The renames must come before the code changes because they test the old code. An AND with both
// flags set gets source pin nout, then dual_of makes it an OR and negated_of a NOR. Renaming
// afterwards would find a NOR with neg set and choose out.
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
  constants(r);
  if (r.d->reg_exist) registers(r);
  for (FInst& i : r.insts)
    if (i.dual) i.cls.code = dual_of(i.cls.code);
  for (FInst& i : r.insts)
    if (i.neg) i.cls.code = negated_of(i.cls.code);
}

// Fills one or two %s. The format must hold at least one. Arguments go straight into s and only
// the rest of the format is searched again, so a %s inside a name is left as it is.
void appendf(std::string& s, const char* format, const std::string& a, const std::string& b = "") {
  char buffer[64];
  (void)buffer;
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

// One inverter per net that still has inverted readers.
int div_net(Reduction& r, int net) {
  // Collected before the inverter's own input joins the net, so the loop below moves just the old
  // readers. An empty list means that no cell is created and the caller gets -1.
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

// The counter is left one past the name returned, so the next call goes on from there. With base
// "x", counter 1 and "x1" taken, the result is "x2" and the counter 3; with limit 3 the call after
// that throws Stop.
std::string fresh_name(const std::string& base, int& counter,
                       const std::unordered_set<std::string>& taken, int limit) {
  for (;;) {
    if (counter >= limit)
      throw Stop{"polarfix: no free name of the form " + base + "<n> below " +
                 std::to_string(limit) + ", sorry.\n"};
    std::string name = base + std::to_string(counter++);
    if (!taken.count(name)) return name;
  }
}

std::vector<Group> name_instances(Reduction& r, const std::vector<int>& list,
                                  const std::unordered_set<std::string>& taken) {
  std::vector<Group> groups;  // list order
  for (int i : list) {
    const FInst& f = r.insts[i];
    auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
      return x.code == f.cls.code && (f.cls.code != kModule || x.class_name == f.class_name);
    });
    if (g == groups.end()) {
      groups.insert(groups.begin(), Group{f.cls.code, f.class_name, {}});
      g = groups.begin();
    }
    g->insts.push_back(i);
  }
  // Each group holds its instances newest first, against the list.
  for (Group& g : groups) std::reverse(g.insts.begin(), g.insts.end());
  for (Group& g : groups) {
    int c = g.code;
    if (c == kAnd || c == kNand || c == kOr || c == kNor || c == kAoi || c == kOai) {
      // Undoing the reversal makes the stable sort keep list order among equal parameters.
      // Instances listed as 7, 4, 2 with parameters 3, 2, 3 come out as 4, 7, 2 and are numbered
      // in that order.
      std::reverse(g.insts.begin(), g.insts.end());
      std::stable_sort(g.insts.begin(), g.insts.end(), [&](int a, int b) {
        return r.insts[a].cls.parameter < r.insts[b].cls.parameter;
      });
    }
    if (c < kInv || c > kOai) continue;
    CellClass bare;
    bare.code = c;
    std::string base = class_write_name(bare);
    if (c >= kAnd) base = base.substr(0, base.rfind('-') + 0);  // drop the parameter part
    int counter = 1;
    for (int i : g.insts) {
      r.insts[i].name = fresh_name(base, counter, taken, r.name_limit);
    }
  }
  return groups;
}

// Pins, components and nets are written in the order the caller passes them. A connection prints
// as instance.pin, or as the bare pin name when it belongs to the module itself, so instances must
// have their final names by now.
std::string print_module(const Reduction& r, const std::string& name,
                         const std::vector<const FPin*>& pins, const std::vector<Group>& groups,
                         const std::vector<int>& nets) {
  std::string out;
  appendf(out, "(def-module\t%s\n", name);
  for (const FPin* p : pins) {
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
      std::string cls = f.cls.code == kModule ? f.class_name.str() : class_write_name(f.cls);
      appendf(out, "\t(def-comp\t%s\t%s)\n", cls, f.name);
    }
  out += "\n";
  for (int net : nets) {
    out += "\t(def-net";
    for (int k : r.nets[net].nodes) {
      const FNode& x = r.nodes[k];
      out += "\t";
      if (x.inst >= 0) out += r.insts[x.inst].name, out += '.';
      out += x.pin_name.str();
    }
    out += ")\n";
  }
  out += ")\n";
  return out;
}

std::vector<Written> rebuild(Reduction& r) {
  apply_flags(r);
  for (int net : r.net_list)
    if (r.live(r.nets[net]))
      for (int k : r.nets[net].nodes)
        if (r.nodes[k].fixed) r.reset(k);
  if (!r.o.flat) return rebuild_hierarchy(r);
  std::vector<int> list;  // built by pushing on the front
  for (int net : r.net_list) {
    FNet& n = r.nets[net];
    if (!n.alive) continue;
    if (n.cls == kUnusedNet || n.cls == kControlNet) {
      list.push_back(net);
    } else if (r.live(n)) {
      // div_net may add a net, so n must not be used after this call. The new net goes behind its
      // origin here and ahead of it once the list is reversed: nets 5, 3 with inverter net 8 on 5
      // end as 3, 8, 5.
      int inverted = div_net(r, net);
      list.push_back(net);
      if (inverted >= 0) list.push_back(inverted);
    } else {
      n.alive = false;
    }
  }
  r.net_list.assign(list.rbegin(), list.rend());

  std::vector<char>& connected = r.connected;
  // Sized only now, so that the inverters added by div_net have entries. An instance without a
  // node on a surviving net stays 0 and is not written, for example a constant cell whose net was
  // dropped.
  connected.assign(r.insts.size(), 0);
  for (int net : r.net_list)
    for (int k : r.nets[net].nodes)
      if (r.nodes[k].inst >= 0) connected[r.nodes[k].inst] = 1;
  std::vector<int> insts;
  for (int i : r.inst_list)
    if (r.insts[i].alive && connected[i]) insts.push_back(i);
  std::unordered_set<std::string> taken;
  for (const FPin& p : r.pins) taken.insert(p.name);
  for (int i : r.inst_list)
    if (r.insts[i].alive && r.insts[i].cls.code == kModule) taken.insert(r.insts[i].name);
  std::vector<Group> groups = name_instances(r, insts, taken);
  std::vector<const FPin*> pins;
  for (auto p = r.pins.rbegin(); p != r.pins.rend(); ++p) pins.push_back(&*p);
  const std::vector<int> nets(r.net_list.begin(), r.net_list.end());
  return {{r.d->modules[0].name, print_module(r, r.d->modules[0].name, pins, groups, nets)}};
}

// Climbs until the parent is a flattened module, then looks up the instance that stands for the
// whole subtree there. If module 4 sits in unflattened 2, and 2 in flattened 0, the entry of 2 in
// 0 answers for 4. The top module yields false, and so does an index beyond the connected table.
bool module_connected(const Reduction& r, int module) {
  const Design& d = *r.d;
  while (module > 0 && !r.flat_module[d.modules[module].parent]) module = d.modules[module].parent;
  if (module <= 0) return false;
  int i = r.inst_base[d.modules[module].parent] + d.modules[module].parent_instance;
  return i < static_cast<int>(r.connected.size()) && r.connected[i] != 0;
}

bool module_rewritten(const Reduction& r, int module) { return r.flat_module[module] != 0; }

}  // namespace velquor::polarfix
