#include "test/vectora/fault_search.h"

#include <algorithm>
#include <unordered_map>

#include "test/vectora/circuit.h"
#include "test/vectora/sat_solver.h"
#include "test/vectora/tg.h"

namespace velquor::vectora {

FaultSearch::FaultSearch(Session& s) : s_(s) {
  const std::size_t size = s.v_v.size();
  net_of_vix_.assign(size, -1);
  branch_of_vix_.assign(size, -1);
  if (!s.loop_cp.empty()) {
    usable_ = false;
    return;
  }
  for (const Token* p : s.inp_cp) {
    int& n = net_of_vix_[p->value];
    if (n < 0) n = make(kInput, {});
    control_node_.push_back(n);
  }
  for (const auto* list : {&s.ckp_cp, &s.high_cp}) {
    for (const Token* p : *list) net_of_vix_[p->value] = make(kOne, {});
  }
  for (const auto* list : {&s.scn_cp, &s.low_cp}) {
    for (const Token* p : *list) net_of_vix_[p->value] = make(kZero, {});
  }
  // The same nets in the same order as the compiled function logic.
  const int net_levels = s.net_order_level - 1;
  for (int k = 0; k < net_levels; ++k) {
    for (Token* net : s.level_nets[static_cast<std::size_t>(k)]) {
      if (net->driver_count != 0) compile_net(net);
    }
  }
  for (const Token* p : s.out_cp) {
    const int n = p->kind == kPinIn ? branch_node(p) : net_node(s.vIc[get_self_vix(p)]);
    observed_.push_back(n);
  }
  fanouts_.assign(nodes_.size(), {});
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    for (int f : nodes_[i].in) fanouts_[static_cast<std::size_t>(f)].push_back(static_cast<int>(i));
  }
  is_observed_.assign(nodes_.size(), 0);
  for (int n : observed_) is_observed_[static_cast<std::size_t>(n)] = 1;
  proven_.assign(nodes_.size(), 0);
  asked_ahead_.assign(nodes_.size(), 0);
}

int FaultSearch::make(Op op, std::vector<int> in) {
  nodes_.push_back({op, std::move(in)});
  return static_cast<int>(nodes_.size()) - 1;
}

int FaultSearch::net_node(uint32_t vix) {
  int& n = net_of_vix_[vix];
  if (n < 0) n = make(kFree, {});  // undriven: the simulator leaves it unknown
  return n;
}

int FaultSearch::branch_node(const Token* pin) {
  const uint32_t own = get_self_vix(pin);
  int& b = branch_of_vix_[own];
  if (b >= 0) return b;
  const uint32_t net = s_.vIc[own];
  const int from = net == own ? make(kFree, {}) : net_node(net);
  const int made = make(kBuf, {from});
  branch_of_vix_[own] = made;
  return made;
}

// Reads the output program of a combinational component into gates; false when it uses an
// operation the model does not know.
bool FaultSearch::compile_output(const Token* pin) {
  const Token* master = pin->master;
  const Token* inst = pin->owner;
  if (!master || !master->has_program || !inst || inst->kind != kInstComp) return false;
  std::unordered_map<int, int> regs;
  std::unordered_map<uint32_t, int> written;
  bool ok = true;
  auto read = [&](int x) -> int {
    if (x > 0) {
      auto it = regs.find(x);
      if (it != regs.end()) return it->second;
      ok = false;
      return 0;
    }
    const uint32_t slot = static_cast<uint32_t>(inst->value_base - x);
    auto it = written.find(slot);
    if (it != written.end()) return it->second;
    for (const Token* p : inst->pins) {
      if (get_self_vix(p) == slot && p->kind == kPinIn) return branch_node(p);
    }
    ok = false;
    return 0;
  };
  auto write = [&](int x, int node) {
    if (x > 0) regs[x] = node;
    else written[static_cast<uint32_t>(inst->value_base - x)] = node;
  };
  for (const ProgCell& c : master->program) {
    switch (c.code) {
      case kCAnd: write(c.a, make(kAnd, {read(c.a), read(c.b)})); break;
      case kCOr: write(c.a, make(kOr, {read(c.a), read(c.b)})); break;
      case kCEor: write(c.a, make(kXor, {read(c.a), read(c.b)})); break;
      case kCLoad: write(c.a, read(c.b)); break;
      case kCStore: write(c.b, read(c.a)); break;
      case kCNot: write(c.a, make(kNot, {read(c.b)})); break;
      case kCImd:
        if (c.b != 0 && c.b != 1) return false;
        write(c.a, make(c.b ? kOne : kZero, {}));
        break;
      default:
        return false;
    }
    if (!ok) return false;
  }
  auto out = written.find(get_self_vix(pin));
  if (out == written.end()) return false;
  net_of_vix_[pin->net->value] = out->second;
  return true;
}

void FaultSearch::compile_net(Token* net) {
  const NetRoles roles = lup_outpin_and_vix_set(s_, net, false, 0);
  auto cut = [](const Token* p) {
    const int c = p->master ? p->master->pin_class : p->pin_class;
    return p->pin_class == kClassRegisterOut || p->pin_class == kClassFreeRegOut ||
           c == kClassRegisterOut || c == kClassFreeRegOut;
  };
  // Driven by a module pin alone: a control point, or undriven.
  if (roles.outputs.empty() && roles.tristates.empty() && roles.open_collectors.empty()) return;
  if (net->driver_count == 1 && roles.tristates.empty() && roles.outputs.size() == 1) {
    const Token* driver = roles.outputs[0];
    if (cut(driver)) return;  // a control point: the bound value stays
    if (compile_output(driver)) return;
  }
  // Anything else: a free value that depends on every input of its drivers.
  std::vector<int> in;
  for (const auto* list : {&roles.outputs, &roles.tristates, &roles.open_collectors}) {
    for (const Token* d : *list) {
      if (cut(d) || !d->owner) continue;
      for (const Token* p : d->owner->pins) {
        if (p->kind == kPinIn && p->net) in.push_back(branch_node(p));
      }
    }
  }
  net_of_vix_[net->value] = make(kOpaque, std::move(in));
}

int FaultSearch::site_of(const Token* pin) const {
  if (pin->kind == kPinIn) return branch_of_vix_[get_self_vix(pin)];
  if (pin->kind != kModulePin && pin->kind != kPinOut) return -1;
  const int n = net_of_vix_[pin->value];
  if (n < 0) return -1;
  const Op op = nodes_[static_cast<std::size_t>(n)].op;
  return op == kFree || op == kOpaque ? -1 : n;
}

FaultSearch::Answer FaultSearch::search(const Token* pin, int fault, long conflict_limit,
                                        std::vector<uint8_t>& inputs) {
  const int site = site_of(pin);
  if (!usable_ || site < 0) return kUndecided;
  if (!implications_) return ask(site, fault, conflict_limit, &inputs);
  if (implied_redundant(site, fault)) return kRedundant;
  // The fault at the end of the chain of faults this one implies is asked first: when it is
  // redundant, so is every fault along the chain, and one question answers them all. Its test,
  // should it have one, is not kept: the fault's own question gives the pattern.
  if (asked_limit_ != conflict_limit) {
    std::fill(asked_ahead_.begin(), asked_ahead_.end(), 0);
    asked_limit_ = conflict_limit;
  }
  int end = site, end_fault = fault;
  while (passed_on(end, end_fault, false)) {
  }
  if (end != site) {
    auto proven_ahead = [&](int v) {
      const auto at = static_cast<std::size_t>(end);
      const auto bit = static_cast<uint8_t>(1u << v);
      if (proven_[at] & bit) return true;
      if (asked_ahead_[at] & bit) return false;
      asked_ahead_[at] |= bit;
      if (ask(end, v, conflict_limit, nullptr) != kRedundant) return false;
      note_redundant(end, v);
      return true;
    };
    if (end_fault == kEither ? proven_ahead(0) && proven_ahead(1) : proven_ahead(end_fault)) return kRedundant;
  }
  const Answer answer = ask(site, fault, conflict_limit, &inputs);
  if (answer == kRedundant) note_redundant(site, fault);
  return answer;
}

// The fault whose tests include every test of stuck-at `v` on `n`, when n's one reader passes
// a difference on, inverted or not; false where there is none. An exclusive or passes it on
// with either polarity (`kEither`: a test of one of the two faults). With `equal`, only where
// the two faults have the same tests: an and gate's input stuck at 0 is its output stuck at 0,
// but its input stuck at 1 reaches the output only where the other input is 1.
bool FaultSearch::passed_on(int& n, int& v, bool equal) const {
  const auto at = static_cast<std::size_t>(n);
  if (is_observed_[at] || fanouts_[at].size() != 1) return false;
  const int reader = fanouts_[at][0];
  switch (nodes_[static_cast<std::size_t>(reader)].op) {
    case kBuf: break;
    case kNot:
      if (v != kEither) v ^= 1;
      break;
    case kAnd:
      if (equal && v != 0) return false;
      break;
    case kOr:
      if (equal && v != 1) return false;
      break;
    case kXor:
      if (equal) return false;
      v = kEither;
      break;
    default: return false;
  }
  n = reader;
  return true;
}

// A fault is redundant when one it implies has been proven so (both, for either polarity).
bool FaultSearch::implied_redundant(int n, int v) const {
  do {
    const unsigned bits = v == kEither ? 3u : 1u << v;
    if ((proven_[static_cast<std::size_t>(n)] & bits) == bits) return true;
  } while (passed_on(n, v, false));
  return false;
}

// Records a redundant fault and the faults equal to it further on.
void FaultSearch::note_redundant(int n, int v) {
  do proven_[static_cast<std::size_t>(n)] |= static_cast<uint8_t>(1u << v);
  while (passed_on(n, v, true));
}

FaultSearch::Answer FaultSearch::ask(int site, int fault, long conflict_limit,
                                     std::vector<uint8_t>* inputs) {
  ++questions_;
  const std::size_t count = nodes_.size();
  // Marks by run number: a search costs its cones, not the size of the model.
  if (in_cone_.size() != count) {
    in_cone_.assign(count, 0);
    needed_.assign(count, 0);
    good_.assign(count, -1);
    faulty_.assign(count, -1);
    path_.assign(count, -1);
  }
  ++run_;
  auto in_cone = [&](int n) { return in_cone_[static_cast<std::size_t>(n)] == run_; };
  auto needed = [&](int n) { return needed_[static_cast<std::size_t>(n)] == run_; };
  // The fan-out cone of the site and the observation points it reaches.
  std::vector<int>& stack = stack_;
  std::vector<int>& reached = reached_;
  stack.assign(1, site);
  reached.clear();
  in_cone_[static_cast<std::size_t>(site)] = run_;
  while (!stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    if (is_observed_[static_cast<std::size_t>(n)]) reached.push_back(n);
    for (int f : fanouts_[static_cast<std::size_t>(n)]) {
      if (!in_cone(f)) {
        in_cone_[static_cast<std::size_t>(f)] = run_;
        stack.push_back(f);
      }
    }
  }
  if (reached.empty()) return kRedundant;
  // Everything those observation points depend on.
  stack = reached;
  std::vector<int>& order = order_;
  order = reached;
  for (int n : reached) needed_[static_cast<std::size_t>(n)] = run_;
  if (!needed(site)) {
    needed_[static_cast<std::size_t>(site)] = run_;
    order.push_back(site);
    stack.push_back(site);
  }
  while (!stack.empty()) {
    const int n = stack.back();
    stack.pop_back();
    for (int f : nodes_[static_cast<std::size_t>(n)].in) {
      if (!needed(f)) {
        needed_[static_cast<std::size_t>(f)] = run_;
        order.push_back(f);
        stack.push_back(f);
      }
    }
  }
  SatSolver& sat = sat_;
  sat.reset();
  const int one = pos_lit(sat.new_var());
  sat.add_clause({one});
  std::sort(order.begin(), order.end());  // evaluation order
  auto gate = [&](Op op, int a, int b) {
    const int c = pos_lit(sat.new_var());
    switch (op) {
      case kAnd:
        sat.add_clause({neg_lit(c), a});
        sat.add_clause({neg_lit(c), b});
        sat.add_clause({c, neg_lit(a), neg_lit(b)});
        break;
      case kOr:
        sat.add_clause({c, neg_lit(a)});
        sat.add_clause({c, neg_lit(b)});
        sat.add_clause({neg_lit(c), a, b});
        break;
      default:
        sat.add_clause({neg_lit(c), a, b});
        sat.add_clause({neg_lit(c), neg_lit(a), neg_lit(b)});
        sat.add_clause({c, neg_lit(a), b});
        sat.add_clause({c, a, neg_lit(b)});
        break;
    }
    return c;
  };
  auto encode = [&](const Node& node, const std::vector<int>& lit_of, bool twin) -> int {
    switch (node.op) {
      case kInput:
      case kFree:
        return pos_lit(sat.new_var());
      case kOpaque:
        if (twin) {
          bool touched = false;
          for (int f : node.in) touched = touched || in_cone(f);
          if (!touched) return -1;
        }
        return pos_lit(sat.new_var());
      case kZero:
        return neg_lit(one);
      case kOne:
        return one;
      case kNot:
        return neg_lit(lit_of[static_cast<std::size_t>(node.in[0])]);
      case kBuf:
        return lit_of[static_cast<std::size_t>(node.in[0])];
      default:
        return gate(node.op, lit_of[static_cast<std::size_t>(node.in[0])],
                    lit_of[static_cast<std::size_t>(node.in[1])]);
    }
  };
  for (int n : order) good_[static_cast<std::size_t>(n)] = encode(nodes_[static_cast<std::size_t>(n)], good_, false);
  // The faulty twin of the cone: a fan-in outside the cone reads the good value.
  std::vector<int>& twin_in = twin_in_;
  for (const int id : order) {
    const auto n = static_cast<std::size_t>(id);
    if (!in_cone(id)) continue;
    if (id == site) {
      faulty_[n] = fault ? one : neg_lit(one);
      continue;
    }
    // Fan-ins of the twin: faulty where they have a twin, good elsewhere.
    const Node& node = nodes_[n];
    bool differs = false;
    twin_in.assign(node.in.size(), 0);
    for (std::size_t k = 0; k < node.in.size(); ++k) {
      const auto fi = static_cast<std::size_t>(node.in[k]);
      twin_in[k] = in_cone(node.in[k]) ? faulty_[fi] : good_[fi];
      differs = differs || twin_in[k] != good_[fi];
    }
    if (!differs && node.op != kOpaque) {
      faulty_[n] = good_[n];
      continue;
    }
    int lit;
    switch (node.op) {
      case kNot: lit = neg_lit(twin_in[0]); break;
      case kBuf: lit = twin_in[0]; break;
      case kAnd:
      case kOr:
      case kXor: lit = gate(node.op, twin_in[0], twin_in[1]); break;
      default: lit = encode(node, good_, true); break;
    }
    faulty_[n] = lit < 0 ? good_[n] : lit;
  }
  // The good site holds the opposite of the stuck value, and a path of differing values runs
  // from the site to a reached observation point: each cone node on the path differs and, unless
  // observed, passes the difference to a reader. The path clauses add nothing to the meaning
  // but let the solver refute a blocked fault locally.
  sat.add_clause({fault ? neg_lit(good_[static_cast<std::size_t>(site)]) : good_[static_cast<std::size_t>(site)]});
  for (const int id : order) {
    if (!in_cone(id)) continue;
    const auto n = static_cast<std::size_t>(id);
    const int g = good_[n], f = faulty_[n];
    if (f == g) continue;
    const int d = pos_lit(sat.new_var());
    path_[n] = d;
    sat.add_clause({neg_lit(d), g, f});
    sat.add_clause({neg_lit(d), neg_lit(g), neg_lit(f)});
  }
  auto path = [&](int id) {
    const auto n = static_cast<std::size_t>(id);
    return in_cone(id) && needed(id) && good_[n] != faulty_[n] ? path_[n] : -1;
  };
  std::vector<int>& any = any_;
  any.clear();
  for (int n : reached) {
    if (path(n) >= 0) any.push_back(path(n));
  }
  if (any.empty()) return kRedundant;
  sat.add_clause(any);
  for (const int id : order) {
    const int d = path(id);
    if (d < 0 || is_observed_[static_cast<std::size_t>(id)]) continue;
    std::vector<int>& next = next_;
    next.assign(1, neg_lit(d));
    for (int r : fanouts_[static_cast<std::size_t>(id)]) {
      if (path(r) >= 0) next.push_back(path(r));
    }
    sat.add_clause(next);
  }
  sat.add_clause({path(site)});
  const SatSolver::Result r = sat.solve(conflict_limit);
  if (r == SatSolver::kUnsatisfiable) return kRedundant;
  if (r == SatSolver::kUndecided) return kUndecided;
  if (!inputs) return kTest;
  inputs->assign((control_node_.size() + 3) / 4, 0);
  for (std::size_t i = 0; i < control_node_.size(); ++i) {
    const auto n = static_cast<std::size_t>(control_node_[i]);
    bool one_value;
    if (needed(static_cast<int>(n))) {
      one_value = sat.model(good_[n] >> 1) != ((good_[n] & 1) != 0);
    } else {
      random_ ^= random_ << 13;
      random_ ^= random_ >> 17;
      random_ ^= random_ << 5;
      one_value = (random_ & 1) != 0;
    }
    set_pattern_code(*inputs, static_cast<int>(i), one_value ? 3 : 0);
  }
  return kTest;
}

}  // namespace velquor::vectora
