#include "netlist/utils/polarfix/reduction.h"

#include <algorithm>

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
  r.elem_version.assign(n_elems, 0);
  for (auto& f : r.failed_at) f.clear();
}

namespace {

bool sub_class(int code, bool eor_variant) {
  if (eor_variant) return (code >= kNinv && code <= kNor) || code == kAoi || code == kOai;
  return code >= kNinv && code <= kOai;
}

int find_sub(Reduction& r, int e) {
  while (r.sub_parent[e] != e) e = r.sub_parent[e] = r.sub_parent[r.sub_parent[e]];
  return e;
}

}  // namespace

std::vector<int> plus_factor(Reduction& r, int comp, bool eor_variant) {
  const std::vector<int>& members = r.comp_members[comp];
  std::size_t n = r.insts.size() + r.pins.size();
  r.sub_parent.resize(n);
  r.sub_next.resize(n);
  r.sub_tail.resize(n);
  for (int e : members) r.sub_parent[e] = e, r.sub_next[e] = -1, r.sub_tail[e] = e;
  auto in_comp = [&](int e) { return r.comp_of[e] == comp; };
  for (int net : r.comp_nets[comp]) {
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

}  // namespace velquor::polarfix
