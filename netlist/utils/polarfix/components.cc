#include "netlist/utils/polarfix/reduction.h"

#include <algorithm>
#include <cstdint>

namespace velquor::polarfix {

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
  // The components never change during the search: each element's and each net's component
  // are found once, the nets listed in net order.
  r.comp_of.assign(n_elems, -1);
  for (int e = 0; e < n_elems; ++e)
    if (r.comp_rep[e] >= 0) r.comp_of[e] = r.find_comp(e);
  r.comp_nets.assign(n_elems, {});
  for (int net : r.net_list) {
    const FNet& n = r.nets[net];
    if (!r.live(n) || n.source < 0) continue;
    int e = r.elem_of_node(r.nodes[n.source]);
    if (r.comp_rep[e] >= 0) r.comp_nets[r.find_comp(e)].push_back(net);
  }
  r.net_comp.assign(r.nets.size(), -1);
  r.unbalanced.assign(r.nets.size(), 0);
  r.comp_dirty.assign(n_elems, {});
  for (int e = 0; e < n_elems; ++e)
    for (int net : r.comp_nets[e]) {
      r.net_comp[net] = e;
      r.unbalanced[net] = 1;  // never rebalanced yet
      r.comp_dirty[e].push_back(net);
    }
  r.elem_version.assign(n_elems, 0);
  r.gate_reversible.assign(n_elems, 1);
  for (std::size_t i = 0; i < r.insts.size(); ++i)
    if (is_gate(r.insts[i].cls.code)) r.gate_reversible[i] = r.reversible(static_cast<int>(i));
  for (auto& f : r.failed_at) f.clear();
  r.net_logged.assign(r.nets.size(), 0);
  r.edit_log.clear();
  r.log_epoch = 1;
  for (int v = 0; v < 2; ++v) {
    r.subs[v].comp = -1;
    r.subs[v].eor = v == 1;
  }
}

namespace {

bool sub_class(int code, bool eor_variant) {
  if (eor_variant) return (code >= kNinv && code <= kNor) || code == kAoi || code == kOai;
  return code >= kNinv && code <= kOai;
}

bool admitted(int code, bool eor_variant) {
  return eor_variant ? (code >= kAnd && code <= kNor) || code == kAoi || code == kOai
                     : is_gate(code);
}

// Joins every plain connection from a driver among `members` to a reader of the component, net
// by net in the component's net order.
void replay(Reduction& r, SubIndex& idx, int comp, const std::vector<int>& members) {
  std::vector<int>& places = idx.places;
  places.clear();
  for (int e : members)
    if (!r.elem_is_pin(e)) places.insert(places.end(), idx.sourced[e].begin(), idx.sourced[e].end());
  const std::vector<int>& nets = r.comp_nets[comp];
  // In net order: a sort for a few nets, a pass over a bit map of the component's nets for many.
  std::size_t words = (nets.size() + 63) / 64;
  if (places.size() * 16 < words) {
    std::sort(places.begin(), places.end());
  } else {
    idx.place_bits.assign(words, 0);
    for (int p : places) idx.place_bits[p >> 6] |= std::uint64_t{1} << (p & 63);
    places.clear();
    for (std::size_t w = 0; w < words; ++w)
      for (std::uint64_t b = idx.place_bits[w]; b; b &= b - 1)
        places.push_back(static_cast<int>(w * 64 + static_cast<unsigned>(__builtin_ctzll(b))));
  }
  for (int place : places) {
    const FNet& nt = r.nets[nets[place]];
    int src = r.nodes[nt.source].inst;
    for (int k : nt.nodes) {
      const FNode& x = r.nodes[k];
      if (x.cnt != 1 || x.inst < 0 || !sub_class(r.insts[x.inst].cls.code, idx.eor) ||
          r.comp_of[x.inst] != comp)
        continue;
      int a = find_sub(idx, src), b = find_sub(idx, x.inst);
      if (a == b) continue;
      idx.parent[b] = a;
      idx.next[idx.tail[a]] = b;
      idx.tail[a] = idx.tail[b];
    }
  }
}

void build(Reduction& r, SubIndex& idx, int comp) {
  const std::vector<int>& members = r.comp_members[comp];
  std::size_t n = r.insts.size() + r.pins.size();
  idx.comp = comp;
  idx.parent.resize(n);
  idx.next.resize(n);
  idx.tail.resize(n);
  idx.pos.resize(n);
  idx.sourced.resize(n);
  idx.root_mark.resize(n, 0);
  idx.net_mark.resize(r.nets.size(), 0);
  for (auto& c : idx.candidates) c.clear();
  for (std::size_t p = 0; p < members.size(); ++p) {
    int e = members[p];
    idx.parent[e] = e, idx.next[e] = -1, idx.tail[e] = e;
    idx.pos[e] = static_cast<int>(p);
    idx.sourced[e].clear();
  }
  const std::vector<int>& nets = r.comp_nets[comp];
  for (std::size_t place = 0; place < nets.size(); ++place) {
    const FNet& nt = r.nets[nets[place]];
    if (!nt.alive || nt.cls != kNormalNet) continue;
    int src = r.nodes[nt.source].inst;
    if (src < 0 || !sub_class(r.insts[src].cls.code, idx.eor) || r.comp_of[src] != comp) continue;
    idx.sourced[src].push_back(static_cast<int>(place));
  }
  replay(r, idx, comp, members);
  for (int e : members)
    if (find_sub(idx, e) == e) consider(r, idx, e);
  idx.seen = r.edit_log.size();
}

}  // namespace

int find_sub(SubIndex& idx, int e) {
  while (idx.parent[e] != e) e = idx.parent[e] = idx.parent[idx.parent[e]];
  return e;
}

void consider(Reduction& r, SubIndex& idx, int root) {
  for (auto& c : idx.candidates) c.erase(idx.pos[root]);
  if (r.elem_is_pin(root) || !admitted(r.insts[root].cls.code, idx.eor)) return;
  long newest = 0;
  for (int e = root; e >= 0; e = idx.next[e]) {
    if (!r.gate_reversible[e]) return;  // never tried
    newest = std::max(newest, r.elem_version[e]);
  }
  for (int c = 0; c < 2; ++c) {
    std::vector<long>& failed = r.failed_at[c * 2 + idx.eor];
    if (failed.empty()) failed.assign(r.elem_version.size(), -1);
    if (newest > failed[root]) idx.candidates[c].insert(idx.pos[root]);
  }
}

void refresh_subs(Reduction& r, SubIndex& idx, int comp) {
  if (idx.comp != comp) {
    build(r, idx, comp);
    ++r.log_epoch;
    return;
  }
  if (idx.seen == r.edit_log.size()) return;
  ++idx.mark;
  std::vector<int> roots;
  for (std::size_t i = idx.seen; i < r.edit_log.size(); ++i) {
    int net = r.edit_log[i];
    if (idx.net_mark[net] == idx.mark) continue;
    idx.net_mark[net] = idx.mark;
    for (int k : r.nets[net].nodes) {
      int e = r.elem_of_node(r.nodes[k]);
      if (r.comp_of[e] != comp) continue;
      int root = find_sub(idx, e);
      if (idx.root_mark[root] == idx.mark) continue;
      idx.root_mark[root] = idx.mark;
      roots.push_back(root);
    }
  }
  idx.seen = r.edit_log.size();
  ++r.log_epoch;
  std::vector<int> members;
  for (int root : roots) {
    for (auto& c : idx.candidates) c.erase(idx.pos[root]);
    for (int e = root; e >= 0; e = idx.next[e]) members.push_back(e);
  }
  for (int e : members) idx.parent[e] = e, idx.next[e] = -1, idx.tail[e] = e;
  replay(r, idx, comp, members);
  for (int e : members)
    if (find_sub(idx, e) == e) consider(r, idx, e);
}


}  // namespace velquor::polarfix
