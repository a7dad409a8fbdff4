#include "netlist/utils/polarfix/reduction.h"
#include "netlist/utils/polarfix/measure.h"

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
  // Members are chained while components join (a join appends the chain of the one that loses
  // to the one that keeps, in constant time) and listed once at the end.
  std::vector<int> first(n_elems, -1), next(n_elems, -1), tail(n_elems, -1);
  for (int e : pushed) {
    r.comp_rep[e] = e;
    first[e] = tail[e] = e;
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
      next[tail[keep]] = first[lose];
      tail[keep] = tail[lose];
      first[lose] = tail[lose] = -1;
      in_list[lose] = 0;
    }
  }
  std::vector<int> list;
  for (int e : r.comp_list)
    if (in_list[e]) list.push_back(e);
  r.comp_list = list;
  for (int e : r.comp_list)
    for (int m = first[e]; m >= 0; m = next[m]) r.comp_members[e].push_back(m);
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
  r.net_version.assign(r.nets.size(), 0);
  r.net_free.assign(r.nets.size(), 0);
  r.net_free_known = false;
  for (std::size_t net = 0; net < r.nets.size(); ++net) r.net_free[net] = free_net(r, r.nets[net]);
  r.net_free_known = true;
  r.node_cnt.resize(r.nodes.size());
  for (std::size_t k = 0; k < r.nodes.size(); ++k)
    r.node_cnt[k] = static_cast<signed char>(r.nodes[k].cnt);
  r.node_counted.assign(r.nodes.size(), 0);
  r.net_negatable.assign(r.nets.size(), 0);
  for (std::size_t net = 0; net < r.nets.size(); ++net) {
    const FNet& n = r.nets[net];
    int sc = r.source_class(n);
    r.net_negatable[net] = !n.irreversible && ((r.o.all && sc >= kAnd && sc <= kNor) || is_eor(sc));
    for (int k : n.nodes) {
      const FNode& x = r.nodes[k];
      r.node_counted[k] = k != n.source && !(x.inst >= 0 && is_eor(r.insts[x.inst].cls.code));
    }
  }
  r.conn_start.assign(1, 0);
  r.conn_net.clear();
  for (const std::vector<int>& conns : r.inst_node_index) {
    for (int k : conns) r.conn_net.push_back(r.nodes[k].net);
    r.conn_start.push_back(static_cast<int>(r.conn_net.size()));
  }
  r.version_clock = 0;
  r.comp_reversal.comp = -1;
  for (auto& f : r.single_failed) f.assign(r.insts.size(), 0);
  for (auto& f : r.ts_failed) f.assign(r.insts.size(), 0);
  r.ts_nets.assign(r.insts.size(), {});
  r.singles_comp = -1;
  for (auto& f : r.neg_failed) f.assign(r.o.all ? r.nodes.size() : 0, 0);
  r.conn_reversal.assign(r.nodes.size(), {});
  r.net_print.assign(r.nets.size(), 0);
  // Every net's share is taken anew at its first use: no stamp is below this one.
  r.net_print_at.assign(r.nets.size(), 0);
  r.edit_log.clear();
  r.snap.clear();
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

// Kinds of element in a sub-component index (bits of SubIndex::kind).
constexpr char kJoinable = 1, kJoinableGate = 2;

bool admitted(int code, bool eor_variant) {
  return eor_variant ? (code >= kAnd && code <= kNor) || code == kAoi || code == kOai
                     : is_gate(code);
}

// The sub-component index of one component, with the operations of a refresh.
struct Indexer {
  Reduction& r;
  SubIndex& idx;
  int comp;

  bool joinable(int inst) const { return inst >= 0 && (idx.kind[inst] & kJoinable); }
  // The driver whose plain readers a net joins, -1 when it joins none.
  int joining_source(int net) const {
    const FNet& nt = r.nets[net];
    if (!nt.alive || nt.cls != kNormalNet) return -1;
    int src = r.nodes[nt.source].inst;
    return joinable(src) ? src : -1;
  }
  int find(int e) { return find_sub(idx, e); }
  // A gate of the sub-component of `root`, by the representatives as they stand.
  bool reversed_by(int root, int inst) {
    return (idx.kind[inst] & kJoinableGate) && find(inst) == root;
  }
  void single(int e) {
    idx.parent[e] = e, idx.first[e] = e, idx.next[e] = -1, idx.tail[e] = e;
    idx.last_join[e] = -1;
  }
  void join(int a, int b) {  // a survives
    idx.parent[b] = a;
    idx.next[idx.tail[a]] = idx.first[b];
    idx.tail[a] = idx.tail[b];
    idx.last_join[a] = std::max(idx.last_join[a], idx.last_join[b]);
  }
  // The sub-components with a gate on a net, each once, by the representatives as they stand.
  // A net that costs nothing gives none: its readers are not looked at (a merged constant net
  // can hold a large part of the design).
  const std::vector<int>& reversing_sets(int net, std::vector<int>& out) {
    out.clear();
    if (free_net(r, r.nets[net])) return out;
    ++idx.set_mark;
    for (int k : r.nets[net].nodes) {
      int inst = r.nodes[k].inst;
      if (inst < 0 || !(idx.kind[inst] & kJoinableGate)) continue;
      int root = find(inst);
      if (idx.in_set[root] != idx.set_mark) idx.in_set[root] = idx.set_mark, out.push_back(root);
    }
    return out;
  }
  void replay(const std::vector<int>& members);
  void complete(int root);
  void remainder(int root, int part, const int* old_first, const int* old_last, long dcost,
                 long dwt);
  void rebuild(const std::vector<int>& roots, std::vector<int>& fresh);
  void add_change(int root, int net, bool current, const Reduction::Edit* e);
  void build();
  void refresh();
};

// Joins every plain connection from a driver among `members` to a reader, net by net in the
// component's net order, after making each member single.
void Indexer::replay(const std::vector<int>& members) {
  for (int e : members) single(e);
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
    const int src = idx.join_src[place];
    for (int j = idx.join_start[place]; j < idx.join_start[place + 1]; ++j) {
      if (r.node_cnt[idx.join_node[j]] != 1) continue;
      int a = find(src), b = find(idx.join_inst[j]);
      if (a != b) join(a, b);
      idx.last_join[a] = std::max(idx.last_join[a], place);
    }
  }
}

// Dissolves the sub-components of `roots` and replays their members; each new representative,
// with its sums made from its members, is appended to `fresh`. Making the sums anew walks every
// net of a sub-component, often most of the design, so a join undone that splits little does
// not: each old sub-component gives its sums to the new one that holds most of its members,
// which mends them on the nets of the members the two do not share, unless those are too many.
// The caller brings both up to date on the changed nets.
void Indexer::rebuild(const std::vector<int>& roots, std::vector<int>& fresh) {
  std::vector<int> members;
  struct Kept {
    int size, begin;  // its members are members[begin, begin + size)
    long newest, dcost, dwt;
    bool all_reversible;
    int taker = -1, taken = 0;  // the new sub-component with most of its members, how many
  };
  std::vector<Kept> kept;
  kept.reserve(roots.size());
  ++idx.rebuild_mark;
  for (std::size_t g = 0; g < roots.size(); ++g) {
    int root = roots[g], size = 0, begin = static_cast<int>(members.size());
    for (int e = idx.first[root]; e >= 0; e = idx.next[e]) {
      members.push_back(e);
      idx.old_part[e] = static_cast<int>(g);
      idx.in_rebuild[e] = idx.rebuild_mark;
      ++size;
    }
    kept.push_back({size, begin, idx.newest[root], idx.dcost[root], idx.dwt[root],
                    idx.all_reversible[root] != 0});
  }
  replay(members);
  struct Part {
    int root, size;
    int main, shared;  // the old sub-component with most of its members, how many
  };
  std::vector<Part> parts;
  std::vector<int> count(roots.size(), 0), seen;
  for (int e : members) {
    if (find(e) != e) continue;
    Part p{e, 0, -1, 0};
    seen.clear();
    for (int m = idx.first[e]; m >= 0; m = idx.next[m]) {
      ++p.size;
      if (count[idx.old_part[m]]++ == 0) seen.push_back(idx.old_part[m]);
    }
    for (int g : seen) {
      if (count[g] > p.shared) p.main = g, p.shared = count[g];
      if (count[g] > kept[g].taken) kept[g].taker = e, kept[g].taken = count[g];
      count[g] = 0;
    }
    parts.push_back(p);
  }
  for (const Part& p : parts) {
    const int e = p.root;
    const Kept& k = kept[p.main];
    if (p.shared == p.size && p.size == k.size) {
      idx.size[e] = k.size;
      idx.newest[e] = k.newest;
      idx.dcost[e] = k.dcost, idx.dwt[e] = k.dwt;
      idx.all_reversible[e] = k.all_reversible;
    } else if (k.taker == e && (k.size - p.shared) + (p.size - p.shared) < p.size) {
      remainder(e, p.main, members.data() + k.begin, members.data() + k.begin + k.size,
                k.dcost, k.dwt);
    } else {
      complete(e), fresh.push_back(e);
    }
  }
}

// The sums of `root`, the new sub-component that took those of the old sub-component `part`
// (`dcost`, `dwt`, which leave out the changed nets; its members [old_first, old_last)): both
// reverse the same gates on every net but those of the members they do not share, where what
// the old one changed there gives way to what `root` changes.
void Indexer::remainder(int root, int part, const int* old_first, const int* old_last,
                        long dcost, long dwt) {
  long newest = 0;
  bool rev = true;
  int size = 0;
  ++idx.full_mark;
  std::vector<int>& nets = idx.complete_nets;
  nets.clear();
  auto gate_nets = [&](int e) {
    if (r.elem_is_pin(e) || !is_gate(r.insts[e].cls.code)) return;
    for (int k : r.inst_node_index[e]) {
      int net = r.nodes[k].net;
      if (idx.full_net[net] != idx.full_mark) idx.full_net[net] = idx.full_mark, nets.push_back(net);
    }
  };
  for (int e = idx.first[root]; e >= 0; e = idx.next[e]) {
    ++size;
    newest = std::max(newest, r.elem_version[e]);
    if (!r.gate_reversible[e]) rev = false;
    if (idx.old_part[e] != part) gate_nets(e);
  }
  for (const int* e = old_first; e != old_last; ++e)
    if (find(*e) != root) gate_nets(*e);
  auto in_old = [&](int inst) {
    return (idx.kind[inst] & kJoinableGate) && idx.in_rebuild[inst] == idx.rebuild_mark &&
           idx.old_part[inst] == part;
  };
  auto in_root = [&](int inst) { return reversed_by(root, inst); };
  auto cnt = [&](int k) { return r.nodes[k].cnt; };
  for (int net : nets) {
    if (idx.net_mark[net] == idx.mark) continue;  // changed: the caller measures it anew
    long dc, dw;
    r.reversal_change(net, in_old, cnt, r.nets[net].cost, r.nets[net].wt, dc, dw);
    dcost -= dc, dwt -= dw;
    r.reversal_change(net, in_root, cnt, r.nets[net].cost, r.nets[net].wt, dc, dw);
    dcost += dc, dwt += dw;
  }
  idx.newest[root] = newest;
  idx.all_reversible[root] = rev;
  idx.size[root] = size;
  idx.dcost[root] = dcost, idx.dwt[root] = dwt;
}

// Fills in what a representative keeps of its sub-component, from the members.
void Indexer::complete(int root) {
  long newest = 0;
  bool rev = true;
  int size = 0;
  ++idx.full_mark;
  std::vector<int>& nets = idx.complete_nets;
  nets.clear();
  for (int e = idx.first[root]; e >= 0; e = idx.next[e]) {
    ++size;
    newest = std::max(newest, r.elem_version[e]);
    if (!r.gate_reversible[e]) rev = false;
    if (r.elem_is_pin(e) || !is_gate(r.insts[e].cls.code)) continue;
    for (int k : r.inst_node_index[e]) {
      int net = r.nodes[k].net;
      if (idx.full_net[net] != idx.full_mark) idx.full_net[net] = idx.full_mark, nets.push_back(net);
    }
  }
  idx.newest[root] = newest;
  idx.all_reversible[root] = rev;
  idx.size[root] = size;
  idx.dcost[root] = idx.dwt[root] = 0;
  for (int net : nets) add_change(root, net, true, nullptr);
}

// Adds (current) or takes away (the state an edit saved) what reversing the sub-component of
// `root` changes on a net.
void Indexer::add_change(int root, int net, bool current, const Reduction::Edit* e) {
  long dc, dw;
  auto reversed = [&](int inst) { return reversed_by(root, inst); };
  if (current) {
    r.reversal_change(net, reversed, [&](int k) { return r.nodes[k].cnt; }, r.nets[net].cost,
                      r.nets[net].wt, dc, dw);
    idx.dcost[root] += dc, idx.dwt[root] += dw;
  } else {
    r.reversal_change(net, reversed, [&](int k) { return idx.old_cnt[k]; }, e->cost, e->wt, dc,
                      dw);
    idx.dcost[root] -= dc, idx.dwt[root] -= dw;
  }
}

void Indexer::build() {
  const std::vector<int>& members = r.comp_members[comp];
  std::size_t n = r.insts.size() + r.pins.size();
  // Only the places of the component's own nets are read: those of the last one are cleared,
  // so that a design of many components is not cleared whole for each.
  if (idx.place_of.size() == r.nets.size() && idx.comp >= 0)
    for (int net : r.comp_nets[idx.comp]) idx.place_of[net] = -1;
  else
    idx.place_of.assign(r.nets.size(), -1);
  if (idx.kind.size() == n && idx.comp >= 0)
    for (int e : r.comp_members[idx.comp]) idx.kind[e] = 0;
  else
    idx.kind.assign(n, 0);
  for (int e : members) {
    if (r.elem_is_pin(e)) continue;
    int code = r.insts[e].cls.code;
    if (sub_class(code, idx.eor))
      idx.kind[e] = is_gate(code) ? kJoinable | kJoinableGate : kJoinable;
  }
  idx.comp = comp;
  for (auto* v : {&idx.parent, &idx.first, &idx.next, &idx.tail, &idx.pos, &idx.last_join,
                  &idx.size})
    v->resize(n);
  for (auto* v : {&idx.newest, &idx.dcost, &idx.dwt}) v->resize(n);
  idx.all_reversible.resize(n);
  idx.sourced.resize(n);
  idx.root_mark.resize(n, 0);
  idx.group.resize(n);
  idx.old_part.resize(n);
  idx.in_rebuild.resize(n, 0);
  idx.root_fresh.resize(n, 0);
  idx.root_final.resize(n, 0);
  idx.in_set.resize(n, 0);
  idx.net_mark.resize(r.nets.size(), 0);
  idx.scan_net.resize(r.nets.size(), 0);
  idx.full_net.resize(r.nets.size(), 0);
  idx.old_cnt.resize(r.nodes.size());
  for (auto& c : idx.candidates) c.clear();
  for (std::size_t p = 0; p < members.size(); ++p) {
    idx.pos[members[p]] = static_cast<int>(p);
    idx.sourced[members[p]].clear();
  }
  const std::vector<int>& nets = r.comp_nets[comp];
  idx.join_src.assign(nets.size(), -1);
  idx.join_start.assign(nets.size() + 1, 0);
  idx.join_node.clear();
  idx.join_inst.clear();
  for (std::size_t place = 0; place < nets.size(); ++place) {
    idx.place_of[nets[place]] = static_cast<int>(place);
    int src = joining_source(nets[place]);
    if (src >= 0) {
      idx.sourced[src].push_back(static_cast<int>(place));
      idx.join_src[place] = src;
      for (int k : r.nets[nets[place]].nodes)
        if (joinable(r.nodes[k].inst))
          idx.join_node.push_back(k), idx.join_inst.push_back(r.nodes[k].inst);
    }
    idx.join_start[place + 1] = static_cast<int>(idx.join_node.size());
  }
  replay(members);
  for (int e : members)
    if (find(e) == e) complete(e), consider(r, idx, e);
  idx.seen = r.edit_log.size();
}

// Brings the index up to date after the nets changed since the last refresh. The
// sub-components with a gate on a changed net lose what reversing them changed on it as it was;
// then, when no join was undone, the sub-components joined by the new joins are united (a join
// only adds: no sub-component splits), each keeping its sums, and every sub-component on a
// changed net gains what it changes there now. The representative of a united sub-component is
// the driver of its last joining net when that driver has no other join inside it (the
// replay in net order ends with that net absorbing everything into the driver's part, then
// alone), else the one a replay of its members gives; its sums are those of its parts either
// way. A join undone dissolves the sub-components on the changed nets, which are replayed.
void Indexer::refresh() {
  if (idx.seen == r.edit_log.size()) return;
  ++idx.mark;
  std::vector<const Reduction::Edit*> edits;
  for (std::size_t i = idx.seen; i < r.edit_log.size(); ++i) {
    const Reduction::Edit* e = &r.edit_log[i];
    if (idx.net_mark[e->net] == idx.mark) continue;
    idx.net_mark[e->net] = idx.mark;
    edits.push_back(e);
    const std::vector<int>& ns = r.nets[e->net].nodes;
    for (std::size_t j = 0; j < ns.size(); ++j) idx.old_cnt[ns[j]] = r.snap[e->at + j];
  }
  idx.seen = r.edit_log.size();

  std::vector<int> roots, on_net;
  for (const Reduction::Edit* e : edits) {
    for (int k : r.nets[e->net].nodes) {
      int elem = r.elem_of_node(r.nodes[k]);
      if (r.comp_of[elem] != comp) continue;
      int root = find(elem);
      if (idx.root_mark[root] == idx.mark) continue;
      idx.root_mark[root] = idx.mark;
      idx.group[root] = static_cast<int>(roots.size());
      roots.push_back(root);
      for (auto& c : idx.candidates) c.erase(idx.pos[root]);
    }
    for (int root : reversing_sets(e->net, on_net)) add_change(root, e->net, false, e);
  }

  struct Join {
    int source, reader, place;
  };
  std::vector<Join> added;
  bool undone = false;
  for (const Reduction::Edit* e : edits) {
    int src = joining_source(e->net);
    if (src < 0) continue;
    for (int k : r.nets[e->net].nodes) {
      const FNode& x = r.nodes[k];
      if (x.inst == src || !joinable(x.inst)) continue;
      bool was = idx.old_cnt[k] == 1, now = x.cnt == 1;
      if (was && !now) undone = true;
      if (!was && now) added.push_back({src, x.inst, idx.place_of[e->net]});
    }
  }

  std::vector<int> fresh;  // representatives whose sums were made from their members
  if (undone) {
    rebuild(roots, fresh);
  } else {
    // Groups of the old sub-components, united by the added joins.
    std::vector<int> up(roots.size()), last(roots.size());
    std::vector<char> joined(roots.size(), 0);
    for (std::size_t g = 0; g < roots.size(); ++g) up[g] = static_cast<int>(g), last[g] = idx.last_join[roots[g]];
    auto top = [&](int g) {
      while (up[g] != g) g = up[g] = up[up[g]];
      return g;
    };
    for (const Join& j : added) {
      int a = top(idx.group[find(j.source)]), b = top(idx.group[find(j.reader)]);
      if (a != b) up[b] = a, last[a] = std::max(last[a], last[b]), joined[a] |= joined[b];
      last[a] = std::max(last[a], j.place);
      joined[a] = 1;
    }
    std::vector<std::vector<int>> parts(roots.size());
    for (std::size_t g = 0; g < roots.size(); ++g) parts[top(static_cast<int>(g))].push_back(roots[g]);
    for (std::size_t g = 0; g < roots.size(); ++g) {
      const std::vector<int>& group = parts[g];
      if (group.empty()) continue;
      if (!joined[g]) continue;  // nothing joined: the same sub-component
      int L = last[g];
      // The shared nets that did not change: each part loses what it changed there.
      std::vector<int> shared;
      if (group.size() > 1) {
        std::size_t largest = 0;
        for (std::size_t p = 1; p < group.size(); ++p)
          if (idx.size[group[p]] > idx.size[group[largest]]) largest = p;
        ++idx.scan_mark;
        for (std::size_t p = 0; p < group.size(); ++p) {
          if (p == largest) continue;
          for (int e = idx.first[group[p]]; e >= 0; e = idx.next[e]) {
            if (r.elem_is_pin(e) || !reversed_by(group[p], e)) continue;
            for (int k : r.inst_node_index[e]) {
              int net = r.nodes[k].net;
              if (idx.net_mark[net] == idx.mark || idx.scan_net[net] == idx.scan_mark) continue;
              idx.scan_net[net] = idx.scan_mark;
              reversing_sets(net, on_net);
              on_net.erase(std::remove_if(on_net.begin(), on_net.end(), [&](int root) {
                             return idx.root_mark[root] != idx.mark ||
                                    top(idx.group[root]) != static_cast<int>(g);
                           }), on_net.end());
              if (on_net.size() < 2) continue;
              shared.push_back(net);
              for (int root : on_net) {
                long dc, dw;
                r.reversal_change(net, [&](int inst) { return reversed_by(root, inst); },
                                  [&](int m) { return r.nodes[m].cnt; }, r.nets[net].cost,
                                  r.nets[net].wt, dc, dw);
                idx.dcost[root] -= dc, idx.dwt[root] -= dw;
              }
            }
          }
        }
      }
      // The representative: the driver of the last joining net, when it has no other join.
      int s = r.nodes[r.nets[r.comp_nets[comp][L]].source].inst;
      bool alone = true;
      for (int k : r.inst_node_index[s]) {
        const FNode& x = r.nodes[k];
        if (x.cnt != 1) continue;
        int src = joining_source(x.net);
        if (src >= 0 && src != s) alone = false;
      }
      for (int place : idx.sourced[s]) {
        if (place == L) continue;
        for (int k : r.nets[r.comp_nets[comp][place]].nodes) {
          const FNode& x = r.nodes[k];
          if (x.cnt == 1 && x.inst != s && joinable(x.inst)) alone = false;
        }
      }
      // The united sub-component has the sums of its parts (less what they changed on the
      // shared nets, which it changes anew).
      long dcost = 0, dwt = 0, newest = 0;
      int size = 0;
      bool rev = true;
      for (int root : group) {
        dcost += idx.dcost[root], dwt += idx.dwt[root];
        newest = std::max(newest, idx.newest[root]);
        size += idx.size[root];
        rev = rev && idx.all_reversible[root];
      }
      if (alone) {
        int first = -1, tail = -1;
        for (int root : group) {
          if (first < 0)
            first = idx.first[root];
          else
            idx.next[tail] = idx.first[root];
          tail = idx.tail[root];
        }
        for (int root : group) idx.parent[root] = s;
        idx.parent[s] = s;
        idx.first[s] = first, idx.tail[s] = tail;
        idx.last_join[s] = L;
      } else {
        // Only a replay of its members names its representative: joins were only added, so
        // the replay unites them all.
        std::vector<int>& members = idx.group_members;
        members.clear();
        for (int root : group)
          for (int e = idx.first[root]; e >= 0; e = idx.next[e]) members.push_back(e);
        replay(members);
        s = find(members.front());
        bool one = std::all_of(members.begin(), members.end(), [&](int e) { return find(e) == s; });
        if (!one) {  // not met; sums made anew are right whatever the parts
          for (int e : members)
            if (find(e) == e) complete(e), fresh.push_back(e);
          continue;
        }
      }
      idx.size[s] = size;
      idx.newest[s] = newest;
      idx.all_reversible[s] = rev;
      idx.dcost[s] = dcost, idx.dwt[s] = dwt;
      for (int net : shared) add_change(s, net, true, nullptr);
    }
  }

  // Every sub-component on a changed net gains what it changes there now.
  ++idx.scan_mark;
  for (int e : fresh) idx.root_fresh[e] = idx.scan_mark;
  std::vector<int> finals;
  for (const Reduction::Edit* e : edits) {
    for (int k : r.nets[e->net].nodes) {
      int elem = r.elem_of_node(r.nodes[k]);
      if (r.comp_of[elem] != comp) continue;
      int root = find(elem);
      idx.newest[root] = std::max(idx.newest[root], r.elem_version[elem]);
      if (idx.root_final[root] != idx.scan_mark)
        idx.root_final[root] = idx.scan_mark, finals.push_back(root);
    }
    for (int root : reversing_sets(e->net, on_net))
      if (idx.root_fresh[root] != idx.scan_mark) add_change(root, e->net, true, nullptr);
  }
  for (int root : roots) {
    int f = find(root);
    if (idx.root_final[f] != idx.scan_mark) idx.root_final[f] = idx.scan_mark, finals.push_back(f);
  }
  for (int root : finals) consider(r, idx, root);
}

}  // namespace

int find_sub(SubIndex& idx, int e) {
  while (idx.parent[e] != e) e = idx.parent[e] = idx.parent[idx.parent[e]];
  return e;
}

void consider(Reduction& r, SubIndex& idx, int root) {
  for (auto& c : idx.candidates) c.erase(idx.pos[root]);
  if (r.elem_is_pin(root) || !admitted(r.insts[root].cls.code, idx.eor) ||
      !idx.all_reversible[root])
    return;  // never tried
  for (int c = 0; c < 2; ++c) {
    std::vector<long>& failed = r.failed_at[c * 2 + idx.eor];
    if (failed.empty()) failed.assign(r.elem_version.size(), -1);
    if (idx.newest[root] > failed[root]) idx.candidates[c].insert(idx.pos[root]);
  }
}

bool same_as_rebuilt(Reduction& r, SubIndex& idx, int comp) {
  SubIndex fresh;
  fresh.eor = idx.eor;
  Indexer{r, fresh, comp}.build();
  for (int e : r.comp_members[comp]) {
    int a = find_sub(idx, e), b = find_sub(fresh, e);
    if (a != b) return false;
    if (e != a) continue;
    if (idx.dcost[a] != fresh.dcost[a] || idx.dwt[a] != fresh.dwt[a] ||
        idx.newest[a] != fresh.newest[a] || idx.size[a] != fresh.size[a] ||
        idx.all_reversible[a] != fresh.all_reversible[a] ||
        idx.last_join[a] != fresh.last_join[a])
      return false;
  }
  return idx.candidates[0] == fresh.candidates[0] && idx.candidates[1] == fresh.candidates[1];
}

void refresh_subs(Reduction& r, SubIndex& idx, int comp) {
  Indexer x{r, idx, comp};
  if (idx.comp != comp)
    x.build();
  else
    x.refresh();
  ++r.log_epoch;
  if (r.check_subs) {
    ++r.subs_checks;
    if (!same_as_rebuilt(r, idx, comp)) ++r.subs_mismatches;
  }
  // The log is emptied once every index of this component has taken it in.
  for (const SubIndex& other : r.subs)
    if (other.comp == comp && other.seen != r.edit_log.size()) return;
  r.edit_log.clear();
  r.snap.clear();
  for (SubIndex& other : r.subs) other.seen = 0;
}

}  // namespace velquor::polarfix
