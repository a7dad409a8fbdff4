#include "synth/multilevel/hsl_sweep.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velquor::multilevel {

namespace {

enum class Kind { kAnd, kOr, kXor, kInv, kOther };

struct Item {
  std::string type, name;
  std::vector<int> nets;  // net ids; for a gate the inputs then the output
  Kind kind = Kind::kOther;
  bool keep = true;
};

// The cell being swept: its nets interned to small numbers (0 and 1 are the constant nets).
class Cell {
 public:
  int net(std::string_view s) {
    auto [it, fresh] = ids_.try_emplace(std::string(s), static_cast<int>(names_.size()));
    if (fresh) {
      names_.emplace_back(s);
      saw(names_.back());
    }
    return it->second;
  }
  const std::string& name(int id) const { return names_[id]; }
  // A net or gate name that the cell does not use yet.
  int fresh_net() { return net("n-" + std::to_string(++top_net_)); }
  std::string fresh_gate() { return "g-" + std::to_string(++top_gate_); }
  void saw(const std::string& name) {
    auto number = [&](const char* prefix, long& top) {
      if (name.rfind(prefix, 0) != 0) return;
      const long n = std::atol(name.c_str() + 2);
      top = std::max(top, n);
    };
    number("n-", top_net_);
    number("g-", top_gate_);
  }

  Cell() {
    net("n-0");
    net("n-1");
  }

 private:
  std::unordered_map<std::string, int> ids_;
  std::vector<std::string> names_;
  long top_net_ = 1, top_gate_ = 0;
};

Kind kind_of(const std::string& type, const std::string& name) {
  if (name.rfind("g-", 0) != 0) return Kind::kOther;
  if (type == "inv-") return Kind::kInv;
  if (type == "eor--2") return Kind::kXor;
  if (type.rfind("and--", 0) == 0) return Kind::kAnd;
  if (type.rfind("or--", 0) == 0) return Kind::kOr;
  return Kind::kOther;
}

// "  type: name(a, b, c);" into an item; false when the line has another form.
bool parse_item(std::string_view line, Cell& cell, Item& item) {
  const size_t colon = line.find(": ");
  const size_t open = line.find('(');
  if (colon == std::string_view::npos || open == std::string_view::npos || open < colon ||
      line.size() < 2 || line.substr(line.size() - 2) != ");")
    return false;
  size_t b = line.find_first_not_of(' ');
  item.type = std::string(line.substr(b, colon - b));
  item.name = std::string(line.substr(colon + 2, open - colon - 2));
  cell.saw(item.name);
  std::string_view args = line.substr(open + 1, line.size() - 2 - open - 1);
  while (!args.empty()) {
    const size_t comma = args.find(", ");
    item.nets.push_back(cell.net(args.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    args.remove_prefix(comma + 2);
  }
  item.kind = kind_of(item.type, item.name);
  if (item.kind != Kind::kOther && item.nets.size() < 2) item.kind = Kind::kOther;
  if (item.kind == Kind::kInv && item.nets.size() != 2) item.kind = Kind::kOther;
  if (item.kind == Kind::kXor && item.nets.size() != 3) item.kind = Kind::kOther;
  return true;
}

// What a gate becomes: a net it equals, or a gate of a kind over inputs.
struct Form {
  int net = -1;  // >= 0: the gate is this net
  Kind kind = Kind::kOther;
  std::vector<int> ins;
};

// A cut of a net: up to four nets (sorted) that every path from the cell's inputs to it
// passes through, and its function of them as a truth table (leaf k is bit k of the row).
constexpr int kCutLeaves = 4;
constexpr size_t kCutsPerNet = 10;
struct Cut {
  int n = 0;
  std::array<int, kCutLeaves> leaf{};
  uint16_t tt = 0;
};

constexpr uint16_t kVarTable[kCutLeaves] = {0xAAAA, 0xCCCC, 0xF0F0, 0xFF00};

// A cut's table over the leaves of a larger cut that holds them all.
uint16_t expand(const Cut& c, const Cut& to) {
  int pos[kCutLeaves];
  for (int j = 0; j < c.n; ++j)
    pos[j] = static_cast<int>(std::find(to.leaf.begin(), to.leaf.begin() + to.n, c.leaf[j]) -
                              to.leaf.begin());
  uint16_t t = 0;
  for (int m = 0; m < 16; ++m) {
    int row = 0;
    for (int j = 0; j < c.n; ++j)
      if ((m >> pos[j]) & 1) row |= 1 << j;
    if ((c.tt >> row) & 1) t |= static_cast<uint16_t>(1u << m);
  }
  return t;
}

// Whether a table changes with leaf k.
bool depends(uint16_t t, int k) {
  const uint16_t v = kVarTable[k];
  const int shift = 1 << k;
  return ((t & v) >> shift) != (t & static_cast<uint16_t>(~v));
}

struct KeyHash {
  size_t operator()(const std::vector<int>& k) const {
    size_t h = 1469598103934665603ull;
    for (int x : k) h = (h ^ static_cast<size_t>(x)) * 1099511628211ull;
    return h;
  }
};

class Sweeper {
 public:
  Sweeper(Cell& cell, std::vector<Item>& items, std::vector<int>& pin_nets)
      : cell_(cell), items_(items), pin_nets_(pin_nets), first_new_(items.size()) {}

  // The new gates, written before the item whose simplification made them.
  std::vector<std::vector<int>> placed_before;

  bool run() {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].kind != Kind::kOther) driver_[items_[i].nets.back()] = static_cast<int>(i);
    if (!order()) {
      // Gates in a loop have no order to simplify them in: only double inversions and
      // what nothing reads go.
      skip_double_inversions();
      remove_unread();
      return true;
    }
    for (int g : order_) {
      current_ = g;
      simplify(g);
    }
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].kind == Kind::kOther) {
        for (int& n : items_[i].nets) n = rep(n);
        current_ = static_cast<int>(i);
        enable(i);
      }
    for (int& n : pin_nets_) n = rep(n);
    remove_unread();
    carry_save();
    regroup();
    de_morgan();
    return true;
  }

 private:
  int rep(int n) const {
    auto it = rep_.find(n);
    return it == rep_.end() ? n : it->second;
  }

  // The gates in an order in which every gate comes after the gates driving its inputs.
  bool order() {
    std::vector<char> state(items_.size(), 0);  // 0 new, 1 open, 2 done
    std::vector<std::pair<int, size_t>> stack;
    for (size_t i = 0; i < items_.size(); ++i) {
      if (items_[i].kind == Kind::kOther || state[i] != 0) continue;
      stack.push_back({static_cast<int>(i), 0});
      state[i] = 1;
      while (!stack.empty()) {
        auto& [g, k] = stack.back();
        const Item& it = items_[g];
        if (k + 1 < it.nets.size()) {
          auto d = driver_.find(it.nets[k++]);
          if (d == driver_.end()) continue;
          if (state[d->second] == 1) return false;
          if (state[d->second] == 0) {
            state[d->second] = 1;
            stack.push_back({d->second, 0});
          }
          continue;
        }
        state[g] = 2;
        order_.push_back(g);
        stack.pop_back();
      }
    }
    return true;
  }

  // The net a gate of kind inverts, or -1.
  int inverted(int n) const {
    auto it = inv_src_.find(n);
    return it == inv_src_.end() ? -1 : it->second;
  }

  Form invert(int a) const {
    Form f;
    if (a == 0 || a == 1) f.net = 1 - a;
    else if (inverted(a) >= 0) f.net = inverted(a);
    else {
      f.kind = Kind::kInv;
      f.ins = {a};
    }
    return f;
  }

  Form fold(Kind kind, std::vector<int> ins) const {
    Form f;
    if (kind == Kind::kInv) return invert(ins[0]);
    if (kind == Kind::kXor) {
      int a = ins[0], b = ins[1];
      if (a == 0 || a == 1) std::swap(a, b);
      if (b == 0) f.net = a;
      else if (b == 1) return invert(a);
      else if (a == b) f.net = 0;
      else if (inverted(a) == b || inverted(b) == a) f.net = 1;
      else {
        f.kind = kind;
        f.ins = {a, b};
      }
      return f;
    }
    // The inputs keep their order (the key is sorted apart); the fan-in is at most the
    // library's widest gate, so the scans stay short.
    const int unit = kind == Kind::kAnd ? 1 : 0;
    std::vector<int> kept;
    for (int x : ins) {
      if (x == 1 - unit) {
        f.net = 1 - unit;
        return f;
      }
      if (x != unit && std::find(kept.begin(), kept.end(), x) == kept.end()) kept.push_back(x);
    }
    for (int x : kept) {
      const int s = inverted(x);
      if (s >= 0 && std::find(kept.begin(), kept.end(), s) != kept.end()) {
        f.net = 1 - unit;
        return f;
      }
    }
    if (kept.empty()) f.net = unit;
    else if (kept.size() == 1) f.net = kept[0];
    else {
      f.kind = kind;
      f.ins = std::move(kept);
    }
    return f;
  }

  // The net of a gate of a kind over inputs: an equal net, a gate already made, or a new
  // gate (on a fresh net, placed before the gate being simplified).
  int make(Kind kind, std::vector<int> ins) {
    if (placed_before.size() < items_.size()) placed_before.resize(items_.size());
    Form f = fold(kind, std::move(ins));
    reduce(f);
    same_function(f, nullptr);
    if (f.net >= 0) return f.net;
    std::vector<int> key = f.ins;
    if (f.kind != Kind::kInv) std::sort(key.begin(), key.end());
    key.push_back(static_cast<int>(f.kind));
    auto it = table_.find(key);
    if (it != table_.end()) return it->second;
    Item g;
    g.kind = f.kind;
    g.name = cell_.fresh_gate();
    g.nets = f.ins;
    const int out = cell_.fresh_net();
    g.nets.push_back(out);
    items_.push_back(std::move(g));
    const int id = static_cast<int>(items_.size()) - 1;
    driver_[out] = id;
    table_.emplace(std::move(key), out);
    if (f.kind == Kind::kInv) inv_src_[out] = f.ins[0];
    placed_before[current_].push_back(id);
    return out;
  }

  // A kept two-input AND's inputs.
  const Item* and2(int net) const {
    auto d = driver_.find(net);
    if (d == driver_.end()) return nullptr;
    const Item& g = items_[d->second];
    return g.keep && g.kind == Kind::kAnd && g.nets.size() == 3 ? &g : nullptr;
  }

  // Whether OR(p, q) is a multiplexer s ? a : b, its two products holding a net and its
  // inverse.
  bool as_mux(int p, int q, int& sel, int& a, int& b) const {
    const Item* x = and2(p);
    const Item* y = and2(q);
    if (!x || !y) return false;
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j) {
        if (inverted(y->nets[j]) == x->nets[i]) {
          sel = x->nets[i], a = x->nets[1 - i], b = y->nets[1 - j];
          return true;
        }
        if (inverted(x->nets[i]) == y->nets[j]) {
          sel = y->nets[j], a = y->nets[1 - j], b = x->nets[1 - i];
          return true;
        }
      }
    return false;
  }
  bool as_mux(int net, int& sel, int& a, int& b) const {
    auto d = driver_.find(net);
    if (d == driver_.end()) return false;
    const Item& g = items_[d->second];
    if (!g.keep || g.kind != Kind::kOr || g.nets.size() != 3) return false;
    return as_mux(g.nets[0], g.nets[1], sel, a, b);
  }

  // A chain of multiplexers that hold one value is one multiplexer:
  //   s ? (t ? x : b) : b  =  (s & t) ? x : b        s ? a : (t ? a : y)  =  (s | t) ? a : y
  // (the statements' joins make such chains, a held register or memory word at each level).
  void collapse(Form& f) {
    int s, a, b, t, x, y;
    if (f.kind != Kind::kOr || f.ins.size() != 2 || !as_mux(f.ins[0], f.ins[1], s, a, b)) return;
    int u;
    if (as_mux(a, t, x, y) && y == b) u = make(Kind::kAnd, {s, t}), a = x;
    else if (as_mux(b, t, x, y) && x == a) u = make(Kind::kOr, {s, t}), b = y;
    else return;
    const int p = make(Kind::kAnd, {u, a});
    const int q = make(Kind::kAnd, {make(Kind::kInv, {u}), b});
    f = fold(Kind::kOr, {p, q});
  }

  int make_mux(int sel, int a, int b) {
    return make(Kind::kOr, {make(Kind::kAnd, {sel, a}), make(Kind::kAnd, {make(Kind::kInv, {sel}), b})});
  }

  // A register's next value as en ? data : q, where q is its own value that a tree of
  // multiplexers (the joins of the statements) holds on some of its paths; data is -1 where
  // any value will do. The depth of the trees looked into is bounded.
  std::pair<int, int> load(int x, int q, int depth) {
    if (x == q) return {0, -1};
    int sel, a, b;
    if (depth >= 12) return {1, x};
    if (!as_mux(x, sel, a, b)) return load_gated(x, q, depth);
    const auto [ea, da] = load(a, q, depth + 1);
    const auto [eb, db] = load(b, q, depth + 1);
    if (ea == 1 && eb == 1 && da == a && db == b) return {1, x};
    const int en = make_mux(sel, ea, eb);
    const int data = da < 0 ? db : db < 0 ? da : make_mux(data_select(sel, ea, eb), da, db);
    return {en, data};
  }

  // A two-input AND or OR that holds the value on one side: z & ~c is c ? 0 : z, and z | c is
  // c ? 1 : z (a state or count that a condition clears or sets, held otherwise).
  std::pair<int, int> load_gated(int x, int q, int depth) {
    auto d = driver_.find(x);
    if (d == driver_.end()) return {1, x};
    const Item& g = items_[d->second];
    if (!g.keep || (g.kind != Kind::kAnd && g.kind != Kind::kOr) || g.nets.size() != 3)
      return {1, x};
    const bool is_and = g.kind == Kind::kAnd;
    for (int i = 0; i < 2; ++i) {
      const int z = g.nets[1 - i];
      const int c = is_and ? free_inverse(g.nets[i]) : g.nets[i];
      if (c < 0) continue;
      const auto [ez, dz] = load(z, q, depth + 1);
      if (ez == 1 && dz == z) continue;
      const int k = is_and ? 0 : 1;
      const int en = make_mux(c, 1, ez);
      return {en, dz < 0 ? k : make_mux(data_select(c, 1, ez), k, dz)};
    }
    return {1, x};
  }

  // Where the next value is sel ? da : db and the register loads only under sel & ea or
  // ~sel & eb, the data may take any select that is 1 under the first and 0 under the second:
  // a term of sel that tells the two apart (two writes in exclusive states, say) is shared by
  // every register that the two writes reach, where sel itself (a write's address decoded)
  // is not.
  int data_select(int sel, int ea, int eb) {
    std::vector<int> terms, open{sel};
    while (!open.empty() && terms.size() < 8) {
      const int n = open.back();
      open.pop_back();
      auto d = driver_.find(n);
      if (d == driver_.end() || !items_[d->second].keep ||
          (items_[d->second].kind != Kind::kAnd && items_[d->second].kind != Kind::kOr))
        continue;
      const Item& g = items_[d->second];
      for (size_t k = 0; k + 1 < g.nets.size(); ++k) {
        terms.push_back(g.nets[k]);
        open.push_back(g.nets[k]);
      }
    }
    for (int c : terms)
      if (tells_apart(c, sel, ea, eb)) return c;
    return sel;
  }

  // Whether sel & ea & ~c and ~sel & eb & c are 0 for every value of the inputs they read
  // (decided by trying them all; false when they read more than a few).
  bool tells_apart(int c, int sel, int ea, int eb) {
    constexpr size_t kMostLeaves = 16;
    std::vector<int> leaves, post;
    std::unordered_map<int, int> seen;  // net -> leaf index, or -1 for a gate
    std::vector<std::pair<int, bool>> stack{{c, false}, {sel, false}, {ea, false}, {eb, false}};
    while (!stack.empty()) {
      auto [n, done] = stack.back();
      stack.pop_back();
      if (done) {
        post.push_back(n);
        continue;
      }
      if (seen.count(n)) continue;
      auto d = driver_.find(n);
      if (n <= 1 || d == driver_.end() || !items_[d->second].keep) {
        seen[n] = static_cast<int>(leaves.size());
        leaves.push_back(n);
        if (leaves.size() > kMostLeaves) return false;
        continue;
      }
      seen[n] = -1;
      stack.push_back({n, true});
      const Item& g = items_[d->second];
      for (size_t k = 0; k + 1 < g.nets.size(); ++k) stack.push_back({g.nets[k], false});
    }
    const size_t words = leaves.size() <= 6 ? 1 : size_t{1} << (leaves.size() - 6);
    std::unordered_map<int, std::vector<uint64_t>> value;
    static constexpr uint64_t kPattern[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull,
                                             0xF0F0F0F0F0F0F0F0ull, 0xFF00FF00FF00FF00ull,
                                             0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
    for (size_t k = 0; k < leaves.size(); ++k) {
      std::vector<uint64_t> v(words);
      for (size_t w = 0; w < words; ++w)
        v[w] = leaves[k] <= 1 ? (leaves[k] ? ~0ull : 0)
               : k < 6        ? kPattern[k]
                              : (((w >> (k - 6)) & 1) ? ~0ull : 0);
      value[leaves[k]] = std::move(v);
    }
    for (int n : post) {
      const Item& g = items_[driver_.at(n)];
      std::vector<uint64_t> v = value.at(g.nets[0]);
      for (size_t k = 1; k + 1 < g.nets.size(); ++k) {
        const std::vector<uint64_t>& x = value.at(g.nets[k]);
        for (size_t w = 0; w < words; ++w)
          v[w] = g.kind == Kind::kAnd ? (v[w] & x[w]) : g.kind == Kind::kOr ? (v[w] | x[w]) : (v[w] ^ x[w]);
      }
      if (g.kind == Kind::kInv)
        for (uint64_t& x : v) x = ~x;
      value[n] = std::move(v);
    }
    const auto &vc = value.at(c), &vs = value.at(sel), &va = value.at(ea), &vb = value.at(eb);
    for (size_t w = 0; w < words; ++w)
      if ((vs[w] & va[w] & ~vc[w]) | (~vs[w] & vb[w] & vc[w])) return false;
    return true;
  }

  // A register whose next value holds its own value under some condition loads only where
  // its clock enable is 1 (the register cells' enable pin, tied high as written).
  void enable(size_t id) {
    const Item& r = items_[id];
    const bool reg = r.type == "reg-1" || r.type == "regr-1" || r.type == "regs-1";
    if (!reg || r.nets.size() != 7 || r.nets[1] != 1) return;
    const auto [en, data] = load(r.nets[0], r.nets[5], 0);
    if (en <= 1 || data < 0) return;
    items_[id].nets[0] = data;
    items_[id].nets[1] = en;
  }

  // The cuts of a net: its own, then those its driver's inputs' cuts combine into.
  const std::vector<Cut>& cuts(int net) {
    auto it = cuts_.find(net);
    if (it != cuts_.end()) return it->second;
    std::vector<Cut> found;
    auto d = driver_.find(net);
    if (d != driver_.end() && items_[d->second].keep) {
      const Item& g = items_[d->second];
      found = combine(g.kind, std::vector<int>(g.nets.begin(), g.nets.end() - 1));
    }
    Cut own;
    own.n = 1;
    own.leaf[0] = net;
    own.tt = kVarTable[0];
    found.insert(found.begin(), own);
    return cuts_.emplace(net, std::move(found)).first->second;
  }

  // The cuts a gate of a kind over inputs has through its inputs' cuts, the smallest first.
  std::vector<Cut> combine(Kind kind, const std::vector<int>& ins) {
    std::vector<Cut> out;
    if (ins.size() > static_cast<size_t>(kCutLeaves)) return out;
    std::vector<const std::vector<Cut>*> from;
    for (int x : ins) from.push_back(&cuts(x));
    std::vector<size_t> pick(ins.size(), 0);
    Cut merged;
    // Every choice of one cut per input whose leaves together are few enough.
    std::function<void(size_t)> walk = [&](size_t k) {
      if (out.size() >= 4 * kCutsPerNet) return;
      if (k == ins.size()) {
        uint16_t t = kind == Kind::kAnd ? 0xFFFF : 0;
        for (size_t i = 0; i < ins.size(); ++i) {
          const uint16_t x = expand((*from[i])[pick[i]], merged);
          if (kind == Kind::kAnd) t &= x;
          else if (kind == Kind::kOr) t |= x;
          else if (kind == Kind::kXor) t ^= x;
          else t = static_cast<uint16_t>(~x);
        }
        merged.tt = t;
        for (const Cut& c : out)
          if (c.n == merged.n && std::equal(c.leaf.begin(), c.leaf.begin() + c.n, merged.leaf.begin()))
            return;
        out.push_back(merged);
        return;
      }
      for (size_t j = 0; j < from[k]->size(); ++j) {
        const Cut saved = merged;
        const Cut& c = (*from[k])[j];
        bool fits = true;
        for (int l = 0; l < c.n && fits; ++l) {
          if (std::find(merged.leaf.begin(), merged.leaf.begin() + merged.n, c.leaf[l]) !=
              merged.leaf.begin() + merged.n)
            continue;
          if (merged.n == kCutLeaves) fits = false;
          else merged.leaf[merged.n++] = c.leaf[l];
        }
        if (fits) {
          std::sort(merged.leaf.begin(), merged.leaf.begin() + merged.n);
          pick[k] = j;
          walk(k + 1);
        }
        merged = saved;
      }
    };
    walk(0);
    // The fewest leaves first, then those whose leaves were named first (nearer the cell's
    // inputs, where cuts of gates made apart meet).
    std::stable_sort(out.begin(), out.end(), [](const Cut& a, const Cut& b) {
      if (a.n != b.n) return a.n < b.n;
      return a.leaf[a.n - 1] < b.leaf[b.n - 1];
    });
    if (out.size() > kCutsPerNet) out.resize(kCutsPerNet);
    return out;
  }

  // An inverse of a net that costs no gate: a constant, the net an inverter inverts, or an
  // inverter already made.
  int free_inverse(int n) const {
    if (n == 0 || n == 1) return 1 - n;
    if (inverted(n) >= 0) return inverted(n);
    auto it = table_.find(std::vector<int>{n, static_cast<int>(Kind::kInv)});
    return it == table_.end() ? -1 : it->second;
  }

  // A gate whose function, seen through one of its cuts, is a constant, a net, or one gate
  // over two nets (with inverses that exist already) becomes that: the logic between the cut
  // and the gate is bypassed and goes when nothing else reads it. (The statements compose
  // operations one at a time, so such simplifications, x & (x | y) = x and the like, span
  // operations that were made apart.)
  // Where the gate stays as it was, `unchanged` (if given) receives the cuts it was seen
  // through, for the next step to use.
  void reduce(Form& f, std::vector<Cut>* unchanged = nullptr) {
    if (f.net >= 0 || f.kind == Kind::kOther) return;
    std::vector<Cut> cs = combine(f.kind, f.ins);
    for (const Cut& c : cs) {
      int vars[2], nv = 0;
      for (int k = 0; k < c.n; ++k)
        if (depends(c.tt, k)) {
          if (nv == 2) {
            nv = 3;
            break;
          }
          vars[nv++] = k;
        }
      if (nv > 2) continue;
      if (nv == 0) {
        f.net = c.tt & 1;
        return;
      }
      const int x = c.leaf[vars[0]];
      if (nv == 1) {
        const bool plain = ((c.tt >> (1 << vars[0])) & 1) == 1;
        const int y = plain ? x : free_inverse(x);
        if (y >= 0) {
          f.net = y;
          return;
        }
        if (f.kind == Kind::kInv) continue;
        f = fold(Kind::kInv, {x});
        return;
      }
      const int y = c.leaf[vars[1]];
      // The table over (x, y): row r = x + 2y.
      uint8_t t2 = 0;
      for (int r = 0; r < 4; ++r) {
        const int m = ((r & 1) << vars[0]) | (((r >> 1) & 1) << vars[1]);
        if ((c.tt >> m) & 1) t2 |= static_cast<uint8_t>(1u << r);
      }
      // An inverter stays one: the multiplexers are recognised by their inverted selects.
      if (f.kind == Kind::kInv || !two_input(t2, x, y, f)) continue;
      return;
    }
    if (unchanged != nullptr) *unchanged = std::move(cs);
  }

  // A table of two nets as one AND, OR or exclusive OR of them or of inverses that cost
  // nothing; false when it takes more, or when it is the gate itself.
  bool two_input(uint8_t t2, int x, int y, Form& f) const {
    const Kind kinds[3] = {Kind::kAnd, Kind::kOr, Kind::kXor};
    for (Kind k : kinds)
      for (int px = 0; px < 2; ++px)
        for (int py = 0; py < 2; ++py) {
          uint8_t t = 0;
          for (int r = 0; r < 4; ++r) {
            const int a = (r & 1) ^ px, b = ((r >> 1) & 1) ^ py;
            const int v = k == Kind::kAnd ? (a & b) : k == Kind::kOr ? (a | b) : (a ^ b);
            if (v) t |= static_cast<uint8_t>(1u << r);
          }
          if (t != t2) continue;
          const int a = px ? free_inverse(x) : x, b = py ? free_inverse(y) : y;
          if (a < 0 || b < 0) continue;
          if (f.kind == k && f.ins.size() == 2 &&
              ((f.ins[0] == a && f.ins[1] == b) || (f.ins[0] == b && f.ins[1] == a)))
            return false;
          f = fold(k, {a, b});
          return true;
        }
    return false;
  }

  void simplify(int id) {
    const int out = items_[id].nets.back();
    std::vector<int> ins(items_[id].nets.begin(), items_[id].nets.end() - 1);
    for (int& n : ins) n = rep(n);
    Form f = fold(items_[id].kind, std::move(ins));
    collapse(f);
    std::vector<Cut> cs;
    reduce(f, &cs);
    same_function(f, cs.empty() ? nullptr : &cs);
    if (f.net < 0) {
      std::vector<int> key = f.ins;
      if (f.kind != Kind::kInv) std::sort(key.begin(), key.end());
      key.push_back(static_cast<int>(f.kind));
      auto [it, fresh] = table_.try_emplace(std::move(key), out);
      if (!fresh) f.net = it->second;
    }
    Item& g = items_[id];
    if (f.net >= 0) {
      rep_[out] = f.net;
      g.keep = false;
      return;
    }
    g.kind = f.kind;
    g.nets = f.ins;
    g.nets.push_back(out);
    if (f.kind == Kind::kInv) inv_src_[out] = f.ins[0];
    for (const Cut& c : cuts(out)) {
      if (c.n < 2) continue;
      const auto [key, phase] = function_key(c);
      functions_.try_emplace(key, std::make_pair(out, phase));
    }
  }

  // A cut's leaves and its table, the table complemented where its first row is 1 (so that
  // a function and its complement meet); the second, whether it was.
  static std::pair<std::vector<int>, int> function_key(const Cut& c) {
    std::vector<int> key(c.leaf.begin(), c.leaf.begin() + c.n);
    const int phase = c.tt & 1;
    key.push_back(phase ? static_cast<uint16_t>(~c.tt) : c.tt);
    return {std::move(key), phase};
  }

  // A gate whose function of one of its cuts is that of a net made before (or its complement)
  // is that net (or its inverse): a borrow chain undone by the addition after it, say, where
  // each carry is the complement of the borrow beside it.
  // `known`: the gate's cuts where the step before made them already.
  void same_function(Form& f, const std::vector<Cut>* known) {
    if (f.net >= 0 || f.kind == Kind::kOther) return;
    std::vector<Cut> made;
    if (known == nullptr) made = combine(f.kind, f.ins);
    for (const Cut& c : known != nullptr ? *known : made) {
      if (c.n < 2) continue;
      const auto [key, phase] = function_key(c);
      auto it = functions_.find(key);
      if (it == functions_.end()) continue;
      const auto [m, pm] = it->second;
      if (pm == phase) {
        f.net = m;
        return;
      }
      const int inv = free_inverse(m);
      if (inv >= 0) f.net = inv;
      else if (f.kind != Kind::kInv) f = fold(Kind::kInv, {m});
      else continue;
      return;
    }
  }

  // A ripple-carry adder with no carry in, as the synthesis program writes one: bit 0 a half
  // adder (s = a ^ b, carry a & b), every other bit s = p ^ c over p = a ^ b, the carry out
  // (a & b) | (p & c) where anything reads it.
  struct Adder {
    std::vector<int> a, b, s;  // operand and sum nets, lowest bit first
    std::vector<int> sum_items;
    std::vector<int> gates;    // every gate of it, the sum gates included
  };

  // The kept two-input gate of a kind over two nets (in either order), or -1.
  int find2(const std::unordered_map<int, std::vector<int>>& readers, Kind kind, int x,
            int y) const {
    auto r = readers.find(x);
    if (r == readers.end()) return -1;
    for (int g : r->second) {
      const Item& it = items_[g];
      if (it.kind == kind && it.nets.size() == 3 &&
          ((it.nets[0] == x && it.nets[1] == y) || (it.nets[0] == y && it.nets[1] == x)))
        return g;
    }
    return -1;
  }

  Adder follow_adder(const std::unordered_map<int, std::vector<int>>& readers, int start) const {
    Adder ad;
    const Item& h = items_[start];
    const int carry0 = find2(readers, Kind::kAnd, h.nets[0], h.nets[1]);
    if (carry0 < 0) return ad;
    ad.a.push_back(h.nets[0]);
    ad.b.push_back(h.nets[1]);
    ad.s.push_back(h.nets[2]);
    ad.sum_items.push_back(start);
    ad.gates = {start, carry0};
    int c = items_[carry0].nets[2];
    for (;;) {
      // The next bit's sum reads the carry and an exclusive-OR of two operand bits.
      auto r = readers.find(c);
      if (r == readers.end()) break;
      int sum = -1, px = -1;
      for (int g : r->second) {
        const Item& it = items_[g];
        if (it.kind != Kind::kXor || it.nets.size() != 3) continue;
        const int p = it.nets[0] == c ? it.nets[1] : it.nets[0];
        auto d = driver_.find(p);
        if (d == driver_.end()) continue;
        const Item& pi = items_[d->second];
        if (!pi.keep || pi.kind != Kind::kXor || pi.nets.size() != 3) continue;
        sum = g, px = d->second;
        break;
      }
      if (sum < 0) break;
      const Item& pi = items_[px];
      const int p = pi.nets[2];
      ad.a.push_back(pi.nets[0]);
      ad.b.push_back(pi.nets[1]);
      ad.s.push_back(items_[sum].nets[2]);
      ad.sum_items.push_back(sum);
      ad.gates.push_back(px);
      ad.gates.push_back(sum);
      const int x1 = find2(readers, Kind::kAnd, pi.nets[0], pi.nets[1]);
      const int x2 = find2(readers, Kind::kAnd, p, c);
      if (x1 < 0 || x2 < 0) break;
      const int out = find2(readers, Kind::kOr, items_[x1].nets[2], items_[x2].nets[2]);
      if (out < 0) break;
      ad.gates.insert(ad.gates.end(), {x1, x2, out});
      c = items_[out].nets[2];
    }
    return ad;
  }

  // A kept two-input gate over two nets: one made already, or a new one placed before the
  // item at current_.
  int gate(Kind kind, int x, int y) {
    std::vector<int> key = {std::min(x, y), std::max(x, y), static_cast<int>(kind)};
    auto it = table_.find(key);
    if (it != table_.end()) {
      auto d = driver_.find(it->second);
      if (d != driver_.end() && items_[d->second].keep) return it->second;
    }
    if (placed_before.size() < items_.size()) placed_before.resize(items_.size());
    Item g;
    g.kind = kind;
    g.name = cell_.fresh_gate();
    g.nets = {x, y, cell_.fresh_net()};
    const int out = g.nets[2];
    items_.push_back(std::move(g));
    driver_[out] = static_cast<int>(items_.size()) - 1;
    table_[key] = out;
    placed_before[current_].push_back(static_cast<int>(items_.size()) - 1);
    return out;
  }

  // A sum of a sum, (x + y) + z, where nothing but the outer adder reads the inner one, is a
  // row of full adders taking x, y and z to a sum and a carry word, and one ripple adder over
  // those: two gates fewer for any width of three bits or more.
  void carry_save() {
    std::unordered_map<int, std::vector<int>> readers;
    for (size_t i = 0; i < items_.size(); ++i) {
      const Item& it = items_[i];
      if (!it.keep || it.kind == Kind::kOther) continue;
      for (size_t k = 0; k + 1 < it.nets.size(); ++k)
        readers[it.nets[k]].push_back(static_cast<int>(i));
    }
    std::vector<Adder> adders;
    std::unordered_map<int, int> by_sum0;  // an adder's bit-0 sum net -> its index
    for (size_t i = 0; i < items_.size(); ++i) {
      const Item& it = items_[i];
      if (!it.keep || it.kind != Kind::kXor || it.nets.size() != 3) continue;
      Adder ad = follow_adder(readers, static_cast<int>(i));
      if (ad.s.size() < 3) continue;
      by_sum0[ad.s[0]] = static_cast<int>(adders.size());
      adders.push_back(std::move(ad));
    }
    if (adders.size() < 2) return;
    std::unordered_map<int, int> reads = count_reads();
    std::vector<char> used(adders.size(), 0);
    for (size_t j = 0; j < adders.size(); ++j) {
      const Adder& outer = adders[j];
      int i = -1;
      for (int op : {outer.a[0], outer.b[0]}) {
        auto f = by_sum0.find(op);
        if (f != by_sum0.end() && static_cast<size_t>(f->second) != j) i = f->second;
      }
      if (i < 0 || used[i] || used[j]) continue;
      const Adder& inner = adders[i];
      const size_t w = inner.s.size();
      if (outer.s.size() != w) continue;
      std::vector<int> z(w);
      bool fits = true;
      for (size_t k = 0; k < w && fits; ++k) {
        if (outer.a[k] == inner.s[k]) z[k] = outer.b[k];
        else if (outer.b[k] == inner.s[k]) z[k] = outer.a[k];
        else fits = false;
      }
      if (!fits || !private_to(inner, outer, readers, reads)) continue;
      for (int id : outer.sum_items)
        if (static_cast<size_t>(id) >= first_new_) fits = false;
      if (!fits) continue;
      used[i] = used[j] = 1;
      rebuild(inner, outer, z);
    }
    remove_unread();
  }

  // Whether every net the inner adder drives is read by its own gates only, its sums by the
  // outer adder's only.
  bool private_to(const Adder& inner, const Adder& outer,
                  const std::unordered_map<int, std::vector<int>>& readers,
                  const std::unordered_map<int, int>& reads) const {
    std::unordered_set<int> own(inner.gates.begin(), inner.gates.end());
    std::unordered_set<int> next(outer.gates.begin(), outer.gates.end());
    std::unordered_set<int> sums(inner.s.begin(), inner.s.end());
    for (int g : inner.gates) {
      const int n = items_[g].nets.back();
      const std::unordered_set<int>& allowed = sums.count(n) ? next : own;
      auto r = readers.find(n);
      int count = 0;
      if (r != readers.end())
        for (int k : r->second) {
          if (!allowed.count(k)) return false;
          const Item& it = items_[k];
          for (size_t m = 0; m + 1 < it.nets.size(); ++m) count += it.nets[m] == n;
        }
      auto t = reads.find(n);
      if ((t == reads.end() ? 0 : t->second) != count) return false;
    }
    return true;
  }

  void rebuild(const Adder& inner, const Adder& outer, const std::vector<int>& z) {
    const size_t w = z.size();
    std::vector<int> carry(w, -1);  // the carry word of the full-adder row
    int k = -1;                      // the ripple adder's carry into the bit
    for (size_t i = 0; i < w; ++i) {
      current_ = outer.sum_items[i];
      const int x = inner.a[i], y = inner.b[i];
      const int u = gate(Kind::kXor, x, y);
      if (i + 1 < w)
        carry[i] = gate(Kind::kOr, gate(Kind::kAnd, x, y), gate(Kind::kAnd, u, z[i]));
      // The outer adder's sum gate keeps its net and reads the new inputs.
      std::array<int, 2> ins = {u, z[0]};
      if (i > 0) {
        const int s = gate(Kind::kXor, u, z[i]);
        if (i == 1) {
          ins = {s, carry[0]};
          if (i + 1 < w) k = gate(Kind::kAnd, s, carry[0]);
        } else {
          const int q = gate(Kind::kXor, s, carry[i - 1]);
          ins = {q, k};
          if (i + 1 < w)
            k = gate(Kind::kOr, gate(Kind::kAnd, s, carry[i - 1]), gate(Kind::kAnd, q, k));
        }
      }
      Item& out = items_[outer.sum_items[i]];
      out.nets = {ins[0], ins[1], out.nets.back()};
    }
  }

  // How many kept items and pins read each net.
  std::unordered_map<int, int> count_reads() const {
    std::unordered_map<int, int> reads;
    for (const Item& it : items_) {
      if (!it.keep) continue;
      const size_t n = it.kind == Kind::kOther ? it.nets.size() : it.nets.size() - 1;
      for (size_t k = 0; k < n; ++k) ++reads[it.nets[k]];
    }
    for (int n : pin_nets_) ++reads[n];
    return reads;
  }

  // Where a two-input AND (OR) reads a net a and another such gate over b and c that only it
  // reads, and a gate over a and b (or a and c) exists already, it reads that gate and c (b):
  // the inner gate goes (the enables of registers loaded under overlapping conditions).
  void regroup() {
    std::unordered_map<int, int> reads = count_reads();
    auto gate2 = [&](int net, Kind kind) -> Item* {
      auto d = driver_.find(net);
      if (d == driver_.end()) return nullptr;
      Item& g = items_[d->second];
      return g.keep && g.kind == kind && g.nets.size() == 3 ? &g : nullptr;
    };
    for (size_t i = 0; i < items_.size(); ++i) {
      Item& g = items_[i];
      if (!g.keep || (g.kind != Kind::kAnd && g.kind != Kind::kOr) || g.nets.size() != 3) continue;
      for (int p = 0; p < 2; ++p) {
        const int a = g.nets[1 - p], h = g.nets[p];
        Item* inner = gate2(h, g.kind);
        if (inner == nullptr || reads[h] != 1) continue;
        bool done = false;
        for (int q = 0; q < 2 && !done; ++q) {
          const int x = inner->nets[q], y = inner->nets[1 - q];
          auto it = table_.find(std::vector<int>{std::min(a, x), std::max(a, x),
                                                 static_cast<int>(g.kind)});
          if (it == table_.end() || it->second == g.nets.back() || it->second == h) continue;
          const Item* m = gate2(it->second, g.kind);
          if (m == nullptr) continue;
          inner->keep = false;
          ++reads[it->second];
          g.nets = {it->second, y, g.nets.back()};
          done = true;
        }
        if (done) break;
      }
    }
  }

  // An AND or OR whose inputs are all inverters that nothing else reads is the inverse of the
  // other kind over the inverted nets: one inverter where there were several.
  void de_morgan() {
    std::unordered_map<int, int> reads = count_reads();
    // A gate is written with the item it is placed before, or as that item.
    std::unordered_map<int, int> placed_with;
    for (size_t i = 0; i < placed_before.size(); ++i)
      for (int k : placed_before[i]) placed_with[k] = static_cast<int>(i);
    const size_t count = items_.size();
    for (size_t i = 0; i < count; ++i) {
      if (!items_[i].keep || (items_[i].kind != Kind::kAnd && items_[i].kind != Kind::kOr)) continue;
      std::vector<int> sources, inverters;
      for (size_t k = 0; k + 1 < items_[i].nets.size(); ++k) {
        const int n = items_[i].nets[k];
        auto d = driver_.find(n);
        if (d == driver_.end() || !items_[d->second].keep || items_[d->second].kind != Kind::kInv ||
            reads[n] != 1)
          break;
        sources.push_back(items_[d->second].nets[0]);
        inverters.push_back(d->second);
      }
      if (sources.size() + 1 != items_[i].nets.size()) continue;
      Item g;
      g.kind = items_[i].kind == Kind::kAnd ? Kind::kOr : Kind::kAnd;
      g.name = cell_.fresh_gate();
      g.nets = sources;
      const int mid = cell_.fresh_net();
      g.nets.push_back(mid);
      for (int k : inverters) items_[k].keep = false;
      items_[i].kind = Kind::kInv;
      items_[i].nets = {mid, items_[i].nets.back()};
      auto with = placed_with.find(static_cast<int>(i));
      const size_t at = with == placed_with.end() ? i : static_cast<size_t>(with->second);
      if (placed_before.size() <= at) placed_before.resize(at + 1);
      placed_before[at].push_back(static_cast<int>(items_.size()));
      items_.push_back(std::move(g));
    }
  }

  // The net an inverter of an inverter passes on, for every read of such a pair.
  void skip_double_inversions() {
    auto through = [&](int n) {
      for (int hops = 0; hops < 16; ++hops) {  // bounded: a ring of inverters comes back
        auto d = driver_.find(n);
        if (d == driver_.end() || items_[d->second].kind != Kind::kInv) break;
        auto e = driver_.find(items_[d->second].nets[0]);
        if (e == driver_.end() || items_[e->second].kind != Kind::kInv) break;
        n = items_[e->second].nets[0];
      }
      return n;
    };
    for (Item& it : items_) {
      const size_t reads = it.kind == Kind::kOther ? it.nets.size() : it.nets.size() - 1;
      for (size_t k = 0; k < reads; ++k) it.nets[k] = through(it.nets[k]);
    }
    for (int& n : pin_nets_) n = through(n);
  }

  // Gates whose outputs no pin, register or other cell reads, through any gates, go.
  void remove_unread() {
    std::unordered_map<int, char> live;
    std::vector<int> open;
    auto read = [&](int n) {
      if (live.emplace(n, 1).second) open.push_back(n);
    };
    for (int n : pin_nets_) read(n);
    for (const Item& it : items_)
      if (it.kind == Kind::kOther)
        for (int n : it.nets) read(n);
    while (!open.empty()) {
      auto d = driver_.find(open.back());
      open.pop_back();
      if (d == driver_.end() || !items_[d->second].keep) continue;
      const Item& it = items_[d->second];
      for (size_t k = 0; k + 1 < it.nets.size(); ++k) read(it.nets[k]);
    }
    for (Item& it : items_)
      if (it.kind != Kind::kOther && it.keep && !live.count(it.nets.back())) it.keep = false;
  }

  Cell& cell_;
  std::vector<Item>& items_;
  std::vector<int>& pin_nets_;
  std::unordered_map<int, int> driver_, rep_, inv_src_;
  std::unordered_map<std::vector<int>, int, KeyHash> table_;
  std::unordered_map<int, std::vector<Cut>> cuts_;
  std::unordered_map<std::vector<int>, std::pair<int, int>, KeyHash> functions_;
  std::vector<int> order_;
  int current_ = 0;        // the item being simplified
  size_t first_new_;       // the first item the sweep made (items before it were read)
};

std::string type_name(const Item& it) {
  switch (it.kind) {
    case Kind::kInv: return "inv-";
    case Kind::kXor: return "eor--2";
    case Kind::kAnd: return "and--" + std::to_string(it.nets.size() - 1);
    case Kind::kOr: return "or--" + std::to_string(it.nets.size() - 1);
    default: return it.type;
  }
}

std::vector<std::string_view> split_lines(const std::string& text) {
  std::vector<std::string_view> lines;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    lines.push_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  return lines;
}

// Sweeps the cell whose items are lines [first, types_end) and whose net lines are
// [nets_first, nets_end); appends the cell's new lines for that range to out.
bool sweep_cell(const std::vector<std::string_view>& lines, size_t first, size_t types_end,
                size_t nets_first, size_t nets_end, std::string& out, SweepStats* stats) {
  Cell cell;
  std::vector<Item> items;
  for (size_t i = first; i < types_end; ++i) {
    Item it;
    if (!parse_item(lines[i], cell, it)) return false;
    items.push_back(std::move(it));
  }
  std::vector<int> pins;
  std::vector<std::string_view> pin_rest;
  for (size_t i = nets_first; i < nets_end; ++i) {
    const std::string_view l = lines[i];
    const size_t eq = l.find(" = ");
    const size_t b = l.find_first_not_of(' ');
    if (eq == std::string_view::npos || b == std::string_view::npos) return false;
    pins.push_back(cell.net(l.substr(b, eq - b)));
    pin_rest.push_back(l.substr(eq));
  }
  const size_t written = items.size();  // the items read; the sweep adds new gates after them
  Sweeper sweeper(cell, items, pins);
  if (!sweeper.run()) return false;
  auto write = [&](const Item& it) {
    if (!it.keep) return;
    if (it.kind != Kind::kOther && stats) ++stats->gates_after;
    out += "  " + type_name(it) + ": " + it.name + "(";
    for (size_t k = 0; k < it.nets.size(); ++k) {
      if (k) out += ", ";
      out += cell.name(it.nets[k]);
    }
    out += ");\n";
  };
  for (size_t i = 0; i < written; ++i) {
    if (items[i].kind != Kind::kOther && stats) ++stats->gates_before;
    if (i < sweeper.placed_before.size())
      for (int k : sweeper.placed_before[i]) write(items[k]);
    write(items[i]);
  }
  out += "end-types;\n";
  for (size_t i = nets_first - 1; i < nets_first; ++i) out += std::string(lines[i]) + "\n";
  for (size_t k = 0; k < pins.size(); ++k)
    out += "  " + cell.name(pins[k]) + std::string(pin_rest[k]) + "\n";
  return true;
}

}  // namespace

std::string sweep_hsl(const std::string& text, SweepStats* stats) {
  const std::vector<std::string_view> lines = split_lines(text);
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  auto copy = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) {
      out += lines[k];
      out += '\n';
    }
  };
  while (i < lines.size()) {
    // A cell: its head up to the end of the types declaration, its items up to "end-types;",
    // then "net-section;", the net lines and "end-section;".
    size_t t = i;
    while (t < lines.size() && lines[t].rfind("types:", 0) != 0) ++t;
    while (t < lines.size() && (lines[t].empty() || lines[t].back() != ';')) ++t;
    size_t e = t + 1;
    while (e < lines.size() && lines[e] != "end-types;") ++e;
    size_t s = e + 1;
    size_t se = s + 1;
    while (se < lines.size() && lines[se] != "end-section;") ++se;
    if (se >= lines.size() || s >= lines.size() || lines[s] != "net-section;") {
      copy(i, lines.size());
      break;
    }
    copy(i, t + 1);
    const size_t mark = out.size();
    if (!sweep_cell(lines, t + 1, e, s + 1, se, out, stats)) {
      out.resize(mark);
      copy(t + 1, se);
    }
    i = se;
  }
  if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
  return out;
}

}  // namespace velquor::multilevel
