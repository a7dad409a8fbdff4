#include "netlist/utils/polarfix/reduction.h"

#include <algorithm>

namespace velquor::polarfix {

void ReductionDeleter::operator()(Reduction* r) const { delete r; }

namespace {

bool fail(Reduction& r, const char* message) {
  std::fputs(message, r.err);
  return false;
}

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
  std::vector<int> list = r.inst_list;
  for (int i : list) {
    FInst& inv = r.insts[i];
    if (!inv.alive || inv.cls.code != kInv) continue;
    int in = -1, out = -1;
    for (int k : r.inst_node_index[i]) (r.nodes[k].pin_name == "in" ? in : out) = k;
    int any = in >= 0 ? in : out;
    if (!r.live(r.nets[r.nodes[any].net])) continue;
    if (out >= 0 && !r.live(r.nets[r.nodes[out].net])) continue;
    if (in < 0) {
      std::fprintf(r.err, "polarfix: the inverter instance (%s) has floating input, sorry.\n",
                   inv.name.c_str());
      return false;
    }
    if (out < 0) {  // a nameless buffer keeps the input connection
      FInst buf;
      buf.cls.code = kNinv;
      buf.class_name = "ninv-";
      buf.owner = inv.owner;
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

}  // namespace

ReductionPtr flatten(const Design& d, const Options& o, std::FILE* err) {
  ReductionPtr rp(new Reduction);
  Reduction& r = *rp;
  r.d = &d;
  r.o = o;
  r.err = err;
  r.rebalancing = o.all || d.eor_enor_exist;
  r.flat_module.assign(d.modules.size(), 0);
  r.flat_module[0] = 1;
  for (std::size_t i = 1; i < d.modules.size(); ++i) {
    const Module& m = d.modules[i];
    bool under_read_only = false;
    for (int up = m.parent; up > 0; up = d.modules[up].parent)
      if (d.modules[up].kind == kReadOnly) under_read_only = true;
    if (m.kind != kRewritable || under_read_only) continue;
    r.flat_module[i] = 1;
  }
  std::vector<int> clock_nets;
  if (!build_flat_model(r, clock_nets)) return nullptr;
  for (const FNode& x : r.nodes)  // a bidirect submodule pin would need protection buffers
    if (x.net < 0 && bidirect_type(x.type)) return nullptr;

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
  for (int net : clock_nets) spread_control(r, net);
  for (std::size_t k = 0; k < r.nodes.size(); ++k) {
    const FNode& x = r.nodes[k];
    if (x.net < 0) continue;  // a submodule boundary, dissolved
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
  // Connections to unused pins of leaf modules take no part in the search.
  for (FNode& x : r.nodes)
    if (x.inst >= 0 && (x.type == kUnused || x.type == kUnusedConnected)) {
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
  if (!find_sources(r)) return nullptr;
  merge_constants(r, high_source);
  merge_constants(r, low_source);
  merge_constants(r, vdd_source);
  merge_constants(r, vss_source);
  r.update_all();
  return rp;
}

}  // namespace velquor::polarfix
