/*
 * Turns a Design into the flat Reduction that the search works on, and later takes the protection
 * buffers out again. flatten picks the modules to merge, has the flat model built, and then runs
 * the other steps over its shared nets, nodes and instances. Their order matters: classify sets
 * the irreversible flags that protect reads, and protect must run before dissolve_inverters pushes
 * inversions into node counts. A failing step prints to r.err and makes flatten return null.
 * unprotect works on a Reduction that already exists.
 */
#include "netlist/utils/polarfix/reduction.h"

#include <algorithm>

namespace velquor::polarfix {

void ReductionDeleter::operator()(Reduction* r) const { delete r; }

namespace {

bool fail(Reduction& r, const char* message) {
  std::fputs(message, r.err);
  return false;
}

// Sets the net's class from its driving or unused nodes and zeroes their counts. The class is
// overwritten as the loop goes on, so the last node that sets one decides, and a net without such
// a node stays kUnclassified.
void classify(Reduction& r, int net) {
  FNet& n = r.nets[net];
  n.cls = kUnclassified;
  for (int k : n.nodes) {
    FNode& x = r.nodes[k];
    if (x.pin >= 0) {
      // A pin without a type word is a supply, clock or reset pin: it drives like a global one.
      if (x.type == kGlobal || x.type == kUndefined || input_type(x.type)) {
        // An input pin with a control name becomes the source but sets no class; flatten later
        // makes such a net kControlNet through spread_control.
        if (input_type(x.type) && control_pin_name(x.pin_name))
          n.source = k;
        else
          n.cls = kNormalNet;
        x.cnt = x.tru = 0;
      } else if (bidirect_type(x.type)) {
        n.cls = kTristateNet;
        n.irreversible = true;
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
        n.irreversible = true;
        x.cnt = 0;
      }
    }
  }
}

bool spreads(int code) {
  return code == kInv || code == kNinv || is_gate(code) || code == kHigh || code == kLow ||
         code == kTsBuf || code == kSticky || code == kStickyTristate;
}

// Walks from the start net through the cells that pass a control signal on, giving each net it
// reaches kControlNet over whatever class it had. The class doubles as the visited mark, so loops
// end and a second call on the same net returns at once. A cell that stops the walk is still
// marked as control.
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

// Removes inverters by joining their two nets, with the inversion moved into the counts on the
// output net. Inverters on nets that are not live stay as cells, and one without an output becomes
// a buffer.
bool dissolve_inverters(Reduction& r) {
  std::vector<int> list(r.inst_list.begin(), r.inst_list.end());
  for (int i : list) {
    FInst& inv = r.insts[i];
    if (!inv.alive || inv.cls.code != kInv) continue;
    int in = -1, out = -1;
    for (int k : r.inst_node_index[i]) (r.nodes[k].pin_name == "in" ? in : out) = k;
    // flatten has marked instances without connections dead, so at least one of the two is set.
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
      // insts has grown and its elements may have moved, so the inverter is reached by index and
      // no longer through inv.
      r.insts[i].alive = false;
      r.inst_node_index[i].clear();
      continue;
    }
    int in_net = r.nodes[in].net, out_net = r.nodes[out].net;
    if (in_net == out_net) return fail(r, "polarfix: internal net representation colapsed, sorry.\n");
    // The inversion must be applied while the output net's nodes are still apart from those of the
    // input net. A count of 1 calls for it; with any other count the nets are joined as they are.
    if (r.nodes[in].cnt == 1) {
      if (r.nets[out_net].irreversible)
        return fail(r, "polarfix: irreversible net attempted to be merged (impossible), sorry.\n");
      r.invert_whole_net(out_net);
    }
    if (r.nets[out_net].cls == kTristateNet) r.nets[in_net].cls = kTristateNet;
    remove_node(r, in);
    remove_node(r, out);
    append_net(r, out_net, in_net, false);  // a net list of 10^5 nets is not searched per inverter
    r.insts[i].alive = false;
    r.inst_node_index[i].clear();
  }
  r.net_list.erase(std::remove_if(r.net_list.begin(), r.net_list.end(),
                                  [&](int net) { return !r.nets[net].alive; }),
                   r.net_list.end());
  return true;
}

// An inverter connection on an irreversible net moves to a net of its own, joined to the
// protected net through a protection buffer oriented along the signal, so that dissolving the
// inverter never inverts the protected net.
bool protect(Reduction& r) {
  int counter = 0;
  std::vector<int> list(r.net_list.begin(), r.net_list.end());
  for (int net : list) {
    if (!r.nets[net].alive || !r.nets[net].irreversible) continue;
    std::vector<int> members = r.nets[net].nodes;
    for (int k : members) {
      int i = r.nodes[k].inst;
      // An inverter with one connection is skipped, as dissolve_inverters never joins its net to
      // another.
      if (i < 0 || r.insts[i].cls.code != kInv || r.inst_node_index[i].size() < 2) continue;
      int type = r.nodes[k].type;
      if (!input_type(type) && !output_type(type)) {
        std::fprintf(r.err,
                     "polarfix: an inverter instance has a pin of the type %d, which cannot be "
                     "handled, sorry.\n",
                     type);
        return false;
      }
      FInst buf;
      buf.cls.code = kSticky;
      buf.class_name = "sticky-";
      buf.name = "sticky-" + std::to_string(counter++);
      buf.owner = r.insts[i].owner;
      r.insts.push_back(buf);
      r.inst_node_index.emplace_back();
      int b = static_cast<int>(r.insts.size()) - 1;
      r.inst_list.insert(r.inst_list.begin(), b);
      int fresh = new_net(r, kNormalNet);
      r.net_list.insert(r.net_list.begin(), fresh);
      // An inverter that reads the protected net ends up behind it: protected net, buffer, fresh
      // net, inverter. One that drives it gives the reverse: inverter, fresh net, buffer,
      // protected net.
      bool reads = input_type(type);
      // The buffer pin that takes the node's place on the protected net, and the one that joins
      // the node on its new net.
      int on_protected = static_cast<int>(r.nodes.size());
      FNode x;
      x.inst = b;
      x.owner = buf.owner;
      x.net = net;
      x.pin_name = reads ? "i" : "o";
      x.type = reads ? kInput : kOutput;
      r.nodes.push_back(x);
      // The reference is taken after new_net, which can move the elements of nets. Overwriting in
      // place gives the buffer pin the position that k had.
      auto& v = r.nets[net].nodes;
      *std::find(v.begin(), v.end(), k) = on_protected;
      r.inst_node_index[b].push_back(on_protected);
      r.nodes[k].net = fresh;
      r.nets[fresh].nodes.push_back(k);
      int on_fresh = new_node(r, b, -1, reads ? "o" : "i", reads ? kOutput : kInput, fresh);
      int in = reads ? on_protected : on_fresh, out = reads ? on_fresh : on_protected;
      r.reset(in);
      r.nodes[out].cnt = r.nodes[out].tru = 0;
    }
  }
  return true;
}

// Stores the source of each live net; one without a driver is printed node by node and stops the
// run.
bool find_sources(Reduction& r) {
  for (int net : r.net_list) {
    FNet& n = r.nets[net];
    if (!r.live(n)) continue;
    n.source = source_of(r, net);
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

// Returns the first driving node in node order, or -1. Directions are seen from the net, so a
// module's input pin drives it, as does an instance's output. A bidirect node counts only when
// nothing else drives: with one at position 0 and an output at position 3, the output is returned.
int source_of(const Reduction& r, int net) {
  const FNet& n = r.nets[net];
  for (int k : n.nodes) {
    const FNode& x = r.nodes[k];
    bool drives = x.pin >= 0 ? (x.type == kGlobal || x.type == kUndefined || input_type(x.type))
                             : (output_type(x.type) || tristate_type(x.type));
    if (drives) return k;
  }
  for (int k : n.nodes)
    if (bidirect_type(r.nodes[k].type)) return k;
  return -1;
}

// Ends the protection: each buffer becomes a kNinv or kInv cell, or vanishes and its two nets are
// joined. Returns false if a buffer lacks its i input or o output, or has a pin that is neither.
bool unprotect(Reduction& r) {
  for (std::size_t i = 0; i < r.insts.size(); ++i) {
    FInst& buf = r.insts[i];
    if (!buf.alive || (buf.cls.code != kSticky && buf.cls.code != kStickyTristate)) continue;
    int in = -1, out = -1;
    for (int k : r.inst_node_index[i]) {
      const std::string& p = r.nodes[k].pin_name;
      if (p == "i" && input_type(r.nodes[k].type))
        in = k;
      else if (p == "o" && (output_type(r.nodes[k].type) || tristate_type(r.nodes[k].type)))
        out = k;
      else
        return false;
    }
    if (in < 0 || out < 0) return false;
    int a = r.nodes[in].net, b = r.nodes[out].net;
    int a_all = static_cast<int>(r.nets[a].nodes.size()), a_true = 0;
    int b_all = static_cast<int>(r.nets[b].nodes.size()), b_zero = 0;
    for (int k : r.nets[a].nodes) a_true += r.nodes[k].tru != 0;
    // protect gave the buffer's own output a zero count, so a result above 1 means that another
    // node on this net has one too.
    for (int k : r.nets[b].nodes) b_zero += r.nodes[k].cnt == 0;
    auto keep = [&](int code, const char* out_name) {
      buf.cls.code = code;
      buf.class_name = class_write_name(buf.cls);
      r.nodes[in].pin_name = "in";
      r.nodes[out].pin_name = out_name;
      r.nodes[out].type = kOutput;
      r.reset(in);  // the cell itself now makes the inversion, if any
    };
    // No inversion is due here. With a_true = 2 and b_zero = 2 the cell stays as a buffer; with
    // b_zero = 1 it is dropped.
    if (r.nodes[in].cnt != -1) {
      if (a_true >= 2 && b_zero > 1) {
        keep(kNinv, "out");
        continue;
      }
    } else {
      // The inversion stays in a cell if the output net has another zero count or is irreversible.
      // Otherwise it goes into that net, which must happen before the two nets are joined.
      if (b_zero > 1 || r.nets[b].irreversible) {
        keep(kInv, "nout");
        continue;
      }
      r.invert_whole_net(b);
    }
    drop_connection(r, in);
    drop_connection(r, out);
    buf.alive = false;
    r.inst_list.erase(std::find(r.inst_list.begin(), r.inst_list.end(), static_cast<int>(i)));
    // The shorter net moves into the longer: sizes 5 and 3 move b into a, while a tie moves a into
    // b. Both sizes still include one buffer pin, which does not change the comparison.
    int from = a_all > b_all ? b : a, into = a_all > b_all ? a : b;
    if (r.nets[from].cls == kTristateNet) r.nets[into].cls = kTristateNet;
    r.nets[into].irreversible = r.nets[into].irreversible || r.nets[from].irreversible;
    append_net(r, from, into);
    // The buffer's output may have been the source of b, and that connection is gone, so the
    // source is looked up anew.
    r.nets[into].source = source_of(r, into);
  }
  return true;
}

// Returns null, after a message on err, when the design cannot be handled. The result keeps a
// pointer to d, so the design must outlive it.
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
    // One read-only module anywhere between this module and the top, index 0, keeps it from being
    // flattened.
    for (int up = m.parent; up > 0; up = d.modules[up].parent)
      if (d.modules[up].kind == kReadOnly) under_read_only = true;
    if (m.kind != kRewritable || under_read_only) continue;
    r.flat_module[i] = 1;
  }
  std::vector<int> clock_nets;
  if (!build_flat_model(r, clock_nets)) return nullptr;

  // Unconnected instances and empty nets take no part.
  for (std::size_t i = 0; i < r.insts.size(); ++i)
    if (r.inst_node_index[i].empty()) r.insts[i].alive = false;
  for (std::size_t n = 0; n < r.nets.size(); ++n)
    if (r.nets[n].nodes.empty()) r.nets[n].alive = false;
  r.net_list.erase(std::remove_if(r.net_list.begin(), r.net_list.end(),
                                  [&](int net) { return !r.nets[net].alive; }),
                   r.net_list.end());

  for (int net : r.net_list) classify(r, net);
  // A bidirect submodule pin makes the net through it irreversible too.
  for (const FNode& x : r.nodes)
    if (x.net < 0 && x.home >= 0 && bidirect_type(x.type)) r.nets[x.home].irreversible = true;
  if (!protect(r)) return nullptr;
  // These nets ran through submodule pins that are now dissolved. The nodes of those pins have no
  // net, so the loop below skips them and would miss their control names.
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
  // could be changed without its inversion being restored, and an inverter that reads a net
  // nothing drives would be written with a floating input: leave such a design unchanged.
  for (std::size_t i = 0; i < r.insts.size(); ++i) {
    const FInst& f = r.insts[i];
    int c = f.cls.code;
    if (!f.alive || !(c == kInv || c == kNinv || is_gate(c) || c == kTsBuf)) continue;
    for (int k : r.inst_node_index[i]) {
      int cls = r.nets[r.nodes[k].net].cls;
      if (cls == kNormalNet || cls == kTristateNet || cls == kControlNet) continue;
      const char* name = f.name.empty() ? f.class_name.c_str() : f.name.c_str();
      if (c == kInv)
        std::fprintf(err, "polarfix: the inverter instance (%s) has floating input, sorry.\n", name);
      else
        std::fprintf(err, "polarfix: %s.%s is on %s, which cannot be handled, sorry.\n", name,
                     r.nodes[k].pin_name.c_str(),
                     cls == kUnusedNet ? "the net of an unused pin" : "a net that nothing drives");
      return nullptr;
    }
  }
  // Connections to unused pins of leaf modules take no part in the search.
  for (FNode& x : r.nodes)
    if (x.inst >= 0 && (x.type == kUnused || x.type == kUnusedConnected)) {
      x.fixed = true;
      x.cnt = x.tru = 0;
    }
  // An empty net list leaves this false as well.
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
  // Comes last so that the totals describe the nets as merged.
  r.update_all();
  return rp;
}

}  // namespace velquor::polarfix
