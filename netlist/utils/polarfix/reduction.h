// The flat model the inverter reduction works on, shared by its stages: flattening
// (flatten.cc), net surgery (net_surgery.cc), cost evaluation (cost.cc), components and moves
// (components.cc, moves.cc) and the rebuild of the result (rebuild.cc).
//
// Connections carry two polarities: the counting one, which the cost reads, and the true one,
// which the rebuild reads. +1 is a plain connection, -1 an inverted one, 0 a connection that
// takes no part (a driver, a fixed pin).
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "netlist/utils/polarfix/design.h"
#include "netlist/utils/polarfix/reduce.h"

namespace velquor::polarfix {

enum NetClass { kUnclassified = 0, kNormalNet = 291, kTristateNet = 271, kUnusedNet = 275,
                kControlNet = 290 };

inline bool control_pin_name(const std::string& s) {
  return s == "m_clock" || s == "s_clock" || s == "b_clock" || s == "scan_clock" ||
         s == "p_reset";
}
inline bool is_gate(int c) { return c >= kAnd && c <= kOai; }
inline bool is_register(int c) { return c >= kReg && c <= kSreg3; }
inline bool is_eor(int c) { return c == kEor || c == kEnor; }
// Protection buffers: the class of one on an ordinary connection, and on a tristate one.
constexpr int kSticky = 426, kStickyTristate = 427;
inline bool input_type(int t) { return t == kInput || t == kInputConnected; }
inline bool output_type(int t) { return t == kOutput || t == kOutputConnected; }
inline bool tristate_type(int t) { return t == kTristate || t == kTristateConnected; }
inline bool bidirect_type(int t) { return t == kBidirect || t == kBidirectConnected; }

// The counters of new pin and instance names stop the run when they reach this value.
constexpr int kNameCounterLimit = 10000000;
// base followed by the first value of `counter` whose name is not taken, counting on from there;
// throws Stop when the counter reaches `limit`.
std::string fresh_name(const std::string& base, int& counter,
                       const std::unordered_set<std::string>& taken, int limit);

// The sub-components of the component being searched, for one variant, kept from one global
// move to the next, each with what reversing it would change in the cost and the weight. A
// kept move changes the polarities of a few nets, and the joins between gates run only through
// the nets their connections lie on, so only the sub-components with a connection on a changed
// net can change (refresh_subs says how), and they keep the representatives that joining the
// whole component again in net order would give them. The sub-components worth a try are kept
// apart, in the order of the sub-component list: those whose representative admits the move,
// whose gates are all reversible, and that did not fail since their last change.
struct SubIndex {
  int comp = -1;  // the component it describes, -1 for none
  bool eor = false;
  // Per element: whether it joins sub-components (a cell of the component of a class that
  // joins) and whether it is also a gate, which a reversal reverses; kept apart from the cells
  // because every walk of a net reads it.
  std::vector<char> kind;
  std::vector<int> parent;              // per element: union-find
  std::vector<int> first, next, tail;   // member chains: per representative, per element
  std::vector<int> pos;                 // per member: its place in the component's member list
  // Per representative: the last place in the component's net list of a net with a join inside
  // the sub-component (-1 for none), its size, the newest version of a member, whether all its
  // gates are reversible, and what reversing them would change in the cost and the weight.
  std::vector<int> last_join, size;
  std::vector<long> newest, dcost, dwt;
  std::vector<char> all_reversible;
  std::vector<std::vector<int>> sourced;  // per member: the component nets it drives, by place
  std::set<int, std::greater<int>> candidates[2];  // per criterion: places of representatives
  std::size_t seen = 0;                            // entries of the edit log taken into account
  std::vector<unsigned> net_mark, root_mark;
  unsigned mark = 0;
  std::vector<int> place_of;                // per net: its place in the component's net list
  std::vector<int> group, old_cnt;          // scratch of a refresh, per element and per node
  std::vector<int> old_part;                // scratch of a replay, per element
  std::vector<unsigned> in_rebuild;         // per element: replayed by the last rebuild
  unsigned rebuild_mark = 0;
  std::vector<int> complete_nets;           // scratch of the sums of one sub-component
  std::vector<unsigned> scan_net, root_fresh, root_final, full_net;
  unsigned scan_mark = 0, full_mark = 0;
  std::vector<unsigned> in_set;  // per representative: listed by the last reversing_sets
  unsigned set_mark = 0;
  // Per place in the component's net list: the driver whose readers the net may join (-1 for
  // none), and from join_start[place] on, its connections to cells that join, with their cells;
  // a replay reads these instead of the nets.
  std::vector<int> join_src, join_start, join_node, join_inst;
  std::vector<int> places;                 // scratch of the replay
  std::vector<int> group_members;          // scratch of a refresh
  std::vector<std::uint64_t> place_bits;  // scratch of the replay
};

// What the search reads of a connection comes first, and a connection takes one cache line:
// a try reads many connections scattered over the design.
struct alignas(64) FNode {
  int inst = -1;  // an instance, or
  int net = -1;
  int type = 0;
  int cnt = 1;  // counting polarity
  int tru = 1;  // true polarity
  bool fixed = false;
  int pin = -1;   // a pin of the top module
  Name pin_name;
  int note = 0;
  int owner = 0;  // the module record that holds the connection
  int mpin = -1;  // a pin of a submodule: its index in that module's pins
  // A connection across a submodule boundary, left out of the flat nets: the flat net it would
  // belong to, and for the outer side the module instance.
  int home = -1;
  int bound_inst = -1;
  int partner = -1;  // on a module instance in the rebuilt hierarchy: the pin's node inside
};

struct FInst {
  CellClass cls;
  Name class_name;
  std::string name;
  bool dual = false, neg = false, control = false, alive = true;
  int module = -1;  // the leaf module record of a module instance
  int owner = 0;    // the module record that holds it
  std::string local_name;  // its name inside that module
};

struct FPin {
  std::string name;
  int type = 0, note = 0;
  bool control = false;
  bool typeless = false;
  bool sub_only = false;  // stands for a submodule's global pin; not a pin of the top itself
};

struct FNet {
  std::vector<int> nodes;  // in node order
  int cls = kUnclassified;
  int source = -1;
  bool alive = true;
  // Holds a bidirect connection: its polarity must never change, so no move inverts it.
  bool irreversible = false;
  int cost = 0, wt = 0;  // cached
};

class Reduction {
 public:
  const Design* d = nullptr;
  Options o;
  std::FILE* err = stderr;
  std::vector<FPin> pins;      // file order; the pin list is the reverse
  std::vector<FInst> insts;
  // List order: newest first. A deque, so that the many cells and nets the rebuild puts in
  // front of the lists do not move the whole list each.
  std::deque<int> inst_list;
  std::vector<std::vector<int>> inst_node_index;  // nodes per instance
  std::vector<FNode> nodes;
  std::vector<FNet> nets;
  std::deque<int> net_list;  // list order: newest first
  bool rebalancing = false;
  int name_limit = kNameCounterLimit;  // of the rebuild's name counters; tests lower it
  long total_cost = 0, total_wt = 0;
  std::vector<char> connected;  // per instance, after the rebuild
  // Per module record: whether its content is part of the flat model (the top, and in the flat
  // mode every rewritable module that no read-only module holds), and where its instances start.
  std::vector<char> flat_module;
  std::vector<int> inst_base;

  // Components: elements are instances (index) and pins (insts.size() + index).
  std::vector<int> comp_rep;
  std::vector<std::vector<int>> comp_members;
  std::vector<int> comp_list;
  std::vector<int> comp_of;  // per element: its component's representative, -1 for none
  std::vector<std::vector<int>> comp_nets;  // per representative: the nets its members drive
  // Sub-components: union-find with member chains, per element.
  std::vector<int> sub_members;  // of the sub-component being tried
  SubIndex subs[2];              // plain and exclusive-OR variants
  // Tests set check_subs: every refresh is then compared with an index built anew.
  bool check_subs = false;
  long subs_checks = 0, subs_mismatches = 0;
  // The nets whose polarities changed during the search, for the sub-component indexes, each
  // with its counting polarities (in `snap`) and its measure before the change; a net is listed
  // once between two refreshes of an index.
  struct Edit {
    int net;
    std::size_t at;
    int cost, wt;
  };
  std::vector<Edit> edit_log;
  std::vector<signed char> snap;
  std::vector<unsigned> net_logged;
  unsigned log_epoch = 1;
  // Per element: false for a gate whose reversal would invert an irreversible net. The
  // irreversible nets are fixed before the search, so this is found once.
  std::vector<char> gate_reversible;

  // What lets the global move skip a sub-component whose try cannot have a new outcome: a try
  // measures only the nets of its members' connections, and sub-components are joined only
  // through those nets, so a sub-component that failed and none of whose members has a
  // connection on a net changed since is the same set and fails again. Every kept change of a
  // net stamps the elements on it with a new clock value.
  std::vector<long> elem_version;
  long clock = 0;
  std::vector<long> failed_at[4];  // per criterion and variant, by representative
  void changed(int net);
  void changed(const std::vector<int>& nets) {
    for (int net : nets) changed(net);
  }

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
  int find_comp(int e) {
    while (comp_rep[e] != e) e = comp_rep[e] = comp_rep[comp_rep[e]];
    return e;
  }

  // Rebalancing a net changes only that net and the flags of its cells, and a net rebalanced and
  // unchanged since needs nothing, so a component rebalances only the nets changed since their
  // last rebalancing: the same result as rebalancing all of them, in any order. During the
  // search every change of a connection's polarity marks its net.
  std::vector<int> net_comp;                 // per net: the component whose nets list holds it
  std::vector<char> unbalanced;              // per net
  std::vector<std::vector<int>> comp_dirty;  // per representative, may hold clean nets
  // Every change of a connection's polarity during the search stamps its net with a new value
  // of version_clock, so that a measure taken of a net stays good while its stamp is older.
  std::vector<unsigned long> net_version;
  // Per net, found once before the search: free_net (measure.h), which no move changes.
  std::vector<char> net_free;
  // Found once before the search as well, for measure (measure.h), which reads them for every
  // net a try touches: per connection, whether it counts (neither its net's driver nor an
  // exclusive-OR reader), and per net, whether its driver may take the inversion instead.
  std::vector<char> node_counted, net_negatable;
  // Per gate, the nets of its connections in connection order (from conn_start[i] on): the
  // local move reads their stamps for every gate, and no move changes them.
  std::vector<int> conn_start, conn_net;
  bool net_free_known = false;  // while net_free answers free_net: from the components to the end of the search
  unsigned long version_clock = 0;
  void stamp_net(int net) {
    net_version[net] = ++version_clock;
    ComponentReversal& cr = comp_reversal;
    if (static_cast<std::size_t>(net) < cr.place.size() && cr.place[net] >= 0 && !cr.stale[net]) {
      cr.stale[net] = 1;
      cr.stale_nets.push_back(net);
    }
  }
  // Called before a connection of the net changes its polarity.
  void touch(int net) {
    if (net >= 0 && static_cast<std::size_t>(net) < net_version.size()) stamp_net(net);
    if (net >= 0 && static_cast<std::size_t>(net) < print.in_comp.size() && print.in_comp[net] &&
        !print.is_dirty[net]) {
      print.is_dirty[net] = 1;
      print.dirty.push_back(net);
    }
    // A net that costs nothing whatever its polarities changes no sub-component's measure
    // nor its joins: the indexes need not hear of it.
    if (net >= 0 && static_cast<std::size_t>(net) < net_logged.size() && !net_free[net] &&
        net_logged[net] != log_epoch) {
      net_logged[net] = log_epoch;
      edit_log.push_back({net, snap.size(), nets[net].cost, nets[net].wt});
      for (int k : nets[net].nodes) snap.push_back(static_cast<signed char>(nodes[k].cnt));
    }
    // Nets made after the search (the rebuild's) belong to no component.
    if (net < 0 || static_cast<std::size_t>(net) >= net_comp.size() || unbalanced[net]) return;
    int rep = net_comp[net];
    if (rep < 0) return;
    unbalanced[net] = 1;
    comp_dirty[rep].push_back(net);
  }

  // The counting polarities again, one byte per connection, for the replays of the search,
  // which read those of most of a component; made with the components, and kept by the two
  // changes below, the only ones the search makes.
  std::vector<signed char> node_cnt;
  void invert_node(int k) {
    touch(nodes[k].net);
    nodes[k].cnt = -nodes[k].cnt, nodes[k].tru = -nodes[k].tru;
    if (static_cast<std::size_t>(k) < node_cnt.size())
      node_cnt[k] = static_cast<signed char>(nodes[k].cnt);
  }
  void invert_whole_net(int net) {
    for (int k : nets[net].nodes) invert_node(k);
  }
  void reset(int k) {
    touch(nodes[k].net);
    nodes[k].cnt = nodes[k].tru = 1;
    if (static_cast<std::size_t>(k) < node_cnt.size()) node_cnt[k] = 1;
  }
  void toggle_eor(int i) { flip_dual(i); }
  // A gate whose reversal would invert no irreversible net.
  bool reversible(int i) const {
    for (int k : inst_node_index[i])
      if (nodes[k].type != kInput && nets[nodes[k].net].irreversible) return false;
    return true;
  }

  // Cost evaluation (cost.cc). The totals are sums over the nets, so re-measuring the nets a
  // move touched keeps them exact.
  void cost_of(int net, int& cost, int& wt) const;
  void update(const std::vector<int>& touched);  // re-measures each touched net once
  void update(int net);                          // re-measures one net
  std::vector<int> ts_touched[2];                // scratch of a tristate buffer's try
  void update_all();
  // What reversing every gate of `members` would change in the totals, measured without
  // changing anything; returns the number of nets it would touch.
  int measure_reversal(const std::vector<int>& members, long& dcost, long& dwt);
  // The same for every gate of the component `comp` (the gates of its members), kept from call
  // to call: only the nets changed since are measured again.
  int measure_component_reversal(int comp, long& dcost, long& dwt);
  struct ComponentReversal {
    int comp = -1;
    std::vector<int> nets;              // the nets of the gates' connections
    std::vector<long> dcost, dwt;       // per net: what the reversal changes
    long sum_cost = 0, sum_wt = 0;
    // Per net of the design: its place in `nets` (-1 for none), and whether it was stamped
    // since the sums were last brought up to date; the nets so stamped, each once.
    std::vector<int> place;
    std::vector<char> stale;
    std::vector<int> stale_nets;
  } comp_reversal;
  // What reversing the cells that `reversed` holds would change in the cost and weight of a
  // net, its connections having the counting polarities `cnt` gives and the net measuring
  // `cost` and `wt` so.
  // Defined in measure.h.
  template <class Reversed, class Count>
  void reversal_change(int net, const Reversed& reversed, const Count& cnt, int cost, int wt,
                       long& dc, long& dw) const;
  // The sums over a gate's connections of the cost and the weight of each one's net, as they
  // would be with the gate reversed, measured without changing anything.
  void gate_reversal_sums(int i, long& cost, long& wt);
  // Per connection: the measure of its net with the connection's gate reversed, good while the
  // net's stamp is older than `at` (a try reads the nets of all the gate's connections, most of
  // which did not change since its last try).
  struct ConnReversal {
    unsigned long at = 0;
    int cost = 0, wt = 0;
  };
  std::vector<ConnReversal> conn_reversal;
  std::vector<unsigned> elem_mark;
  unsigned mark = 0;
  std::vector<unsigned> net_stamp;
  unsigned stamp = 0;

  // A single gate's try in the local move reads only the nets of its connections: one that
  // failed needs no new try while none of them changed. Per criterion, per instance: the
  // version_clock of its last failed try (0: none).
  std::vector<unsigned long> single_failed[2];
  // A tristate buffer's try reads the nets it would invert and nothing else: likewise per
  // criterion, per instance, the version_clock after its last failed try, and per buffer the
  // nets its try touches (found at its first try; no move changes them).
  std::vector<unsigned long> ts_failed[2];
  std::vector<std::vector<int>> ts_nets;
  // What the local move tries on the component `singles_comp` (moves.cc).
  int singles_comp = -1;
  std::vector<int> singles;
  std::vector<std::pair<int, int>> negations;  // gate, connection
  bool singles_reversible = false;             // every member
  // A negation's try reads the net of its connection alone: per criterion, per connection, the
  // version_clock after its last failed try.
  std::vector<unsigned long> neg_failed[2];
  // The fingerprint of a component's polarities is an exclusive OR over its nets; each net's
  // share is kept with the version_clock it was taken at.
  std::vector<std::uint64_t> net_print;
  std::vector<unsigned long> net_print_at;
  // The fingerprint of the component being searched, kept up to date as it changes: a flag
  // flipped on one of its cells changes the cell's share at once, a net touched is listed and
  // its share taken again when the fingerprint is next read. Walking the whole component for
  // every reading would cost as much as a move on it.
  struct Fingerprint {
    int comp = -1;  // -1 while no component is followed
    std::uint64_t value = 0;
    std::vector<int> nets;      // of the component's cells
    std::vector<char> in_comp;  // per net
    std::vector<int> dirty;     // touched since the last reading
    std::vector<char> is_dirty;
  } print;
  static std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ull;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
    return x ^ (x >> 31);
  }
  std::uint64_t flag_share(int i) const {
    const FInst& f = insts[i];
    return mix((static_cast<std::uint64_t>(i) << 2) | (f.dual ? 1 : 0) | (f.neg ? 2 : 0));
  }
  void flip_flag(int i, bool FInst::*flag) {
    bool followed = print.comp >= 0 && comp_of[i] == print.comp;
    if (followed) print.value ^= flag_share(i);
    insts[i].*flag = !(insts[i].*flag);
    if (followed) print.value ^= flag_share(i);
  }
  void flip_dual(int i) { flip_flag(i, &FInst::dual); }
  void flip_neg(int i) { flip_flag(i, &FInst::neg); }

  // Moves on single cells and nets (moves.cc).
  void rev_instance(int i, std::vector<int>& touched);  // reverses a gate, appends its nets
  std::vector<int> scratch;
  void invert_net_for_rebalancing(int net);
  bool absorb_into_eor(int net);  // whether a connection was absorbed
  void rebalance_net(int net);
  void rebalance_component(int rep);
  void rebalance_gate(int i);
};

// The result as NLD text (rebuild.cc): instance groups in list order, the gates of each group
// named after their class, skipping the names in `taken`.
struct Group {
  int code;
  std::string class_name;
  std::vector<int> insts;  // list order
};
std::vector<Group> name_instances(Reduction& r, const std::vector<int>& list,
                                  const std::unordered_set<std::string>& taken);
// `pins` in list order.
std::string print_module(const Reduction& r, const std::string& name,
                         const std::vector<const FPin*>& pins, const std::vector<Group>& groups,
                         const std::vector<int>& nets);
std::vector<int> inverted_readers(const Reduction& r, int net);
// Restores one inverter for the inverted readers of a net; returns their new net, or -1.
int div_net(Reduction& r, int net);
// The hierarchy mode of the rebuild (hierarchy.cc), after the flags are applied: every net
// split along the module tree, new pins where a net crosses a boundary, rewritten submodules
// renamed. Returns the text of the top and of every rewritten submodule written.
std::vector<Written> rebuild_hierarchy(Reduction& r);

// Builds pins, instances, nodes and nets of the flat model from the modules marked in
// flat_module, joining the nets on both sides of every submodule pin (flat_model.cc). Returns
// in `clock_nets` the joined nets whose submodule pin is a clock; false after its message.
bool build_flat_model(Reduction& r, std::vector<int>& clock_nets);

// The driver of a net: its first driving connection, else its first bidirect one; -1 for none.
int source_of(const Reduction& r, int net);

// Net surgery (net_surgery.cc).
void remove_node(Reduction& r, int k);  // from its net's member list
void delete_net(Reduction& r, int net);
// Moves every node and deletes `from`; with `unlist` false, `from` only dies and stays in the
// net list, for a caller that drops the dead nets from it at once afterwards.
void append_net(Reduction& r, int from, int into, bool unlist = true);
int new_net(Reduction& r, int cls);
int new_inst(Reduction& r, int code, const std::string& name);  // at the front of the list
// Appends a node and enters it in its instance's node index; its place in the node list.
int add_node(Reduction& r, const FNode& x);
int new_node(Reduction& r, int inst, int pin, const std::string& name, int type, int net);
void move_node(Reduction& r, int k, int net);  // onto another net, plain polarity
void drop_connection(Reduction& r, int k);     // from its net and its instance
// A new normal net at the front of the net list, driven by a new connection.
int new_source_net(Reduction& r, int inst, int pin, const std::string& name, int type);

// Components (components.cc): cells and pins joined through the nets they drive and read.
// Fills comp_rep, comp_members, comp_list (list order, pins last) and comp_nets.
void build_components(Reduction& r);
// Sub-components (components.cc): the gates of a component joined through plain connections.
// Brings the index of a variant up to date for `comp`, building it for a new component.
void refresh_subs(Reduction& r, SubIndex& idx, int comp);
// Whether the sub-component of `root` is worth a try again under a criterion's failures.
void consider(Reduction& r, SubIndex& idx, int root);
int find_sub(SubIndex& idx, int e);

// Sources of constant nets.
bool high_source(const Reduction& r, const FNode& x);
bool low_source(const Reduction& r, const FNode& x);
bool vdd_source(const Reduction& r, const FNode& x);
bool vss_source(const Reduction& r, const FNode& x);
// Merges all normal nets whose source matches into the first of them.
void merge_constants(Reduction& r, bool (*matches)(const Reduction&, const FNode&));

}  // namespace velquor::polarfix
