/*
 * Minimizes each output of a two-level view of the network against its don't-care gates, then
 * rebuilds the network from the answer. dont_care_opt reduces every output to a sum of products,
 * pairs it with its care set and hands both to prime, in one run or one per output.
 * interface_to_multi takes such sums, in the result gate's order, throws the old gates and pins
 * away and builds shared inverters, ANDs and ORs. The sums' literals point at pins of the old
 * network, so that network must still stand when the rebuild starts.
 */
#include "synth/multilevel/dont_care.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "prolog/atoms.h"
#include "prolog/memory.h"
#include "runtime/install_tree.h"
#include "synth/multilevel/netcube.h"

namespace velquor::multilevel {

namespace {

// Uses the name of the atom held by the global time_limit; when it is unset or holds something
// other than an atom, the default applies.
std::string time_limit_text() {
  std::uint32_t value = 0, base = 0;
  const std::uint32_t atom = prolog::atom_find("time_limit", 0);
  if (atom != 0 && prolog::atom_global_get(atom, &value, &base) && prolog::tag_of(value) == prolog::kTagAtom)
    return prolog::atom_name(prolog::value_of(value));
  return "v100";
}

// Adds one to the global error_flg. An unset or non-integer value counts as 0, and the mask keeps
// the sum within the word's value bits.
void count_collision() {
  const std::uint32_t atom = prolog::atom_value("error_flg", 0);
  std::uint32_t value = 0, base = 0;
  std::uint32_t count = 0;
  if (prolog::atom_global_get(atom, &value, &base) && prolog::tag_of(value) == prolog::kTagInt)
    count = prolog::value_of(value);
  prolog::atom_global_set(atom, prolog::make_word(prolog::kTagInt, (count + 1) & prolog::kValueMask), 0);
}

std::size_t product_count(const std::vector<Sop>& outputs) {
  std::size_t k = 0;
  for (const Sop& s : outputs) k += s.terms.size();
  return k;
}

std::size_t literal_count(const std::vector<Sop>& outputs) {
  std::size_t k = 0;
  for (const Sop& s : outputs)
    for (const Term& t : s.terms) k += t.size();
  return k;
}

// One prime run over the true and care nets (outputs listed last first). `action` names the run
// (the output in mode 1, 0 in mode 0); `numbers` gives each listed output's number for the
// collision message.
std::vector<Sop> netcube_action(Network& n, const NetcubeRun& run, const std::vector<Sop>& truth,
                                const std::vector<Sop>& care, int action, const std::vector<int>& numbers) {
  std::printf("** Action_id = %d *****************************\n", action);
  std::printf("True (nof_products = %zu)\n", product_count(truth));
  std::printf("Dont_care (nof_products = %zu)\n", product_count(care));
  std::fflush(stdout);
  std::vector<Sop> answer = netcube(2, truth, care, run);
  std::printf("Result (nof_products = %zu)\n", product_count(answer));
  const bool care_has_literals = literal_count(care) > 0;
  for (std::size_t k = 0; k < answer.size(); ++k)
    for (Term& t : answer[k].terms) {
      // A product without literals is constantly true. It is given the constant-high pin as its
      // one literal, so the AND built from it later has a fan-in. It counts as a collision only if
      // the care sets hold some literal.
      if (!t.empty()) continue;
      if (care_has_literals) {
        // Action 0 covers all outputs at once, so the number is looked up by position; numbers[k]
        // belongs to answer[k] because both lists run last output first.
        std::printf("??? ERROR data collision must occur, because select condition becomes 'true' in action(%d) ???\n",
                    action != 0 ? action : numbers[k]);
        count_collision();
      }
      if (n.const_high_pin) t.push_back({n.const_high_pin, true});
    }
  return answer;
}

}  // namespace

std::vector<Sop> dont_care_opt(Network& n, int mode) {
  NetcubeRun run;
  if (!runtime::install_path(run.prime_path, runtime::velquor_libexecdir, "prime") ||
      !runtime::install_path(run.negate_path, runtime::velquor_libexecdir, "negate")) {
    std::fprintf(stderr, "%s: the install tree's path is too long\n", "netcube");
    netcube_crash();
  }
  const std::string limit = time_limit_text();
  // With the default limit the argument reads "-tv100".
  run.argv = {"-t" + limit};
  std::printf("** into post opt **\n");
  std::printf("** time limit is %s **\n", limit.c_str());

  SopReducer reducer;
  std::vector<Sop> truth, care, answer;
  std::vector<int> numbers;
  const Gate* r = n.result_root;
  const Gate* c = n.dont_care_root;
  int a = 0;
  // The don't-care gates are walked in step with the outputs, the k-th for the k-th; once they run
  // out, c stays null for the remaining outputs.
  for (const Fin* o = r->fin_root; o; o = o->next, c = c ? c->same_next : nullptr) {
    ++a;
    Sop t = o->ref ? reducer.of(o->ref, false) : Sop{};
    Sop d;
    // Without a don't-care gate, or with one that has no fan-ins, the output matters everywhere.
    // Otherwise the care set is the union of the fan-ins' functions.
    if (c == nullptr || c->fin_root == nullptr) {
      d = sop_true();
    } else {
      for (const Fin* f = c->fin_root; f; f = f->next)
        if (f->ref) d = sop_union(std::move(d), reducer.of(f->ref, false));
    }
    // Listed last first, as the nets that prime is given list their outputs.
    truth.insert(truth.begin(), std::move(t));
    care.insert(care.begin(), std::move(d));
    // Three outputs end up as numbers {3, 2, 1}, matching truth and care.
    numbers.insert(numbers.begin(), a);
    if (mode == 1) {
      std::vector<Sop> one = netcube_action(n, run, truth, care, a, numbers);
      // The lists held just this output, so the front is its whole answer; clearing them makes the
      // next run start with a single output again.
      answer.insert(answer.begin(), std::move(one.front()));
      truth.clear();
      care.clear();
      numbers.clear();
    }
  }
  if (mode == 0 && a > 0) answer = netcube_action(n, run, truth, care, 0, numbers);
  // Back into the result gate's order.
  std::reverse(answer.begin(), answer.end());
  for (Sop& s : answer) sop_simplify(s);
  return answer;
}

// Replaces the whole network by one built from `outputs`. All that is needed from the old pins is
// copied as input ids before they are released, so afterwards the literals in `outputs` must not
// be followed.
void interface_to_multi(Network& n, const std::vector<Sop>& outputs) {
  std::printf("** into interface to multi **\n");
  // Inputs used, larger id first; inverters of the inputs used negatively, in the same order.
  std::map<std::int32_t, Pin*, std::greater<>> inputs;
  for (const Sop& s : outputs)
    for (const Term& t : s.terms)
      for (const Literal& l : t) inputs.emplace(l.input->id, nullptr);
  std::map<std::int32_t, int, std::greater<>> nots;
  for (const Sop& s : outputs)
    for (const Term& t : s.terms)
      for (const Literal& l : t)
        if (!l.positive) nots.emplace(l.input->id, 0);
  // Products in term order, sums by their products' numbers (shorter lists first, then the
  // first differing number, larger first).
  std::vector<Term> ands;
  for (const Sop& s : outputs)
    for (const Term& t : s.terms) ands.push_back(t);
  // Sorting brings equal products together, so a product used by several outputs becomes one AND
  // gate.
  std::stable_sort(ands.begin(), ands.end(), [](const Term& x, const Term& y) { return term_compare(x, y) < 0; });
  ands.erase(std::unique(ands.begin(), ands.end(), [](const Term& x, const Term& y) { return term_compare(x, y) == 0; }),
             ands.end());
  // Gives a product its number, counted from 1. The search always finds it, since `ands` was
  // gathered from these same outputs.
  auto and_number = [&](const Term& t) {
    auto it = std::lower_bound(ands.begin(), ands.end(), t, [](const Term& x, const Term& y) { return term_compare(x, y) < 0; });
    return static_cast<int>(it - ands.begin()) + 1;
  };
  std::vector<std::vector<int>> ors;
  std::vector<std::vector<int>> output_or(outputs.size());
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    for (const Term& t : outputs[k].terms) output_or[k].push_back(and_number(t));
    ors.push_back(output_or[k]);
  }
  // By this order {5} comes before {3, 1}, and {4, 1} before {3, 2}. Only identical lists tie, so
  // duplicates end up adjacent for the unique below. An output without products has the empty
  // list, which sorts first and becomes an OR without fan-ins.
  auto or_less = [](const std::vector<int>& x, const std::vector<int>& y) {
    if (x.size() != y.size()) return x.size() < y.size();
    for (std::size_t i = 0; i < x.size(); ++i)
      if (x[i] != y[i]) return x[i] > y[i];
    return false;
  };
  std::stable_sort(ors.begin(), ors.end(), or_less);
  ors.erase(std::unique(ors.begin(), ors.end()), ors.end());

  // The literals by input id: the pins they name go with the old network.
  std::vector<std::vector<std::pair<std::int32_t, bool>>> and_literals;
  for (const Term& t : ands) {
    and_literals.emplace_back();
    for (const Literal& l : t) and_literals.back().push_back({l.input->id, l.positive});
  }

  // The old network goes, don't-care nodes included: their fan-ins read pins that are gone.
  for (Gate* c = n.dont_care_root; c;) {
    // The link is read before the gate is released, as the gate can't be read afterwards.
    Gate* next = c->same_next;
    while (c->fin_root) disconnect(n, c->fin_root);
    n.gates.release(c);
    c = next;
  }
  n.dont_care_root = nullptr;
  for (Gate* g = n.gate_root; g;) {
    Gate* next = g->next;
    while (g->fin_root) disconnect(n, g->fin_root);
    n.gates.release(g);
    g = next;
  }
  for (Pin* p = n.pin_root; p;) {
    Pin* next = p->next;
    n.pins.release(p);
    p = next;
  }
  // Every root and cursor still points at released nodes, so all are cleared before the first new
  // pin is made.
  n.gate_root = nullptr;
  n.pin_root = nullptr;
  n.not_root = n.and_root = n.or_root = n.result_root = nullptr;
  n.const_high_pin = nullptr;
  n.current = nullptr;
  n.current_comp = nullptr;
  n.current_fin = nullptr;

  // Built from the last of each list to the first: every push goes to the head.
  for (auto it = inputs.rbegin(); it != inputs.rend(); ++it) {
    it->second = make_input_pin(n, it->first);
    // Id 1 is the constant-high input. If no product uses it, const_high_pin stays null.
    if (it->first == 1) n.const_high_pin = it->second;
  }
  // Gate numbers start at 1, so slot 0 stays unused in all three tables.
  std::vector<Gate*> not_gates(nots.size() + 1), and_gates(ands.size() + 1), or_gates(ors.size() + 1);
  int k = 0;
  // The map runs from the larger id down: with inputs 7 and 3 inverted, 7 gets inverter 1 and 3
  // gets inverter 2.
  for (auto& [id, number] : nots) number = ++k;
  // Lowest number first: gate_root and pin_root then list each kind from its highest number.
  for (auto it = nots.begin(); it != nots.end(); ++it) {
    Gate* g = make_gate(n, kNot, it->second);
    connect(n, g, inputs.at(it->first));
    not_gates[static_cast<std::size_t>(it->second)] = g;
  }
  for (std::size_t i = 1; i <= ands.size(); ++i) {
    Gate* g = make_gate(n, kAnd, static_cast<std::int32_t>(i));
    const auto& t = and_literals[i - 1];
    // A negative literal reads the shared inverter of its input, which is why the inverters are
    // built before the ANDs.
    for (auto l = t.rbegin(); l != t.rend(); ++l)
      connect(n, g, l->second ? inputs.at(l->first) : not_gates[static_cast<std::size_t>(nots.at(l->first))]->fout);
    and_gates[i] = g;
  }
  for (std::size_t i = 1; i <= ors.size(); ++i) {
    Gate* g = make_gate(n, kOr, static_cast<std::int32_t>(i));
    const std::vector<int>& terms = ors[i - 1];
    for (auto t = terms.rbegin(); t != terms.rend(); ++t) connect(n, g, and_gates[static_cast<std::size_t>(*t)]->fout);
    or_gates[i] = g;
  }
  Gate* top = make_gate(n, kResult, 1);
  for (std::size_t o = outputs.size(); o >= 1; --o) {
    // Finds the OR by its product list under the same order that sorted `ors`; outputs with equal
    // lists share one gate.
    const auto it = std::lower_bound(ors.begin(), ors.end(), output_or[o - 1], or_less);
    connect(n, top, or_gates[static_cast<std::size_t>(it - ors.begin()) + 1]->fout);
  }
  // Pushed from the highest number down, so each chain starts at number 1. The tables have at
  // least the unused slot, so with no gates of a kind the index starts at 0 and the loop is
  // skipped.
  for (std::size_t i = not_gates.size() - 1; i >= 1; --i) push_same(n.not_root, not_gates[i]);
  for (std::size_t i = and_gates.size() - 1; i >= 1; --i) push_same(n.and_root, and_gates[i]);
  for (std::size_t i = or_gates.size() - 1; i >= 1; --i) push_same(n.or_root, or_gates[i]);
  push_same(n.result_root, top);
  n.and_id_max = static_cast<std::uint32_t>(ands.size());
  n.or_id_max = static_cast<std::uint32_t>(ors.size());
  std::printf("** nof_nots = %zu, nof_ands = %zu, nof_ors = %zu **\n", nots.size(), ands.size(), ors.size());
}

}  // namespace velquor::multilevel
