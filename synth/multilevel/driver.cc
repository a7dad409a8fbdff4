/*
 * Runs the whole optimization as a fixed sequence: check the network, bring it to its starting
 * form by the chosen mode, insert ANDs and ORs, divide, factorize until nothing changes, extract
 * shared ANDs and then shared ORs, and reshape and sort the gates. The passes work on the one
 * Network and hand each other their character vectors and counts through it, so the calls that
 * build these must come right before the passes that read them. When the pass check is on, the
 * network is compared after the passes with the functions recorded near the start.
 */
#include "synth/multilevel/driver.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "prolog/atoms.h"
#include "prolog/memory.h"
#include "synth/multilevel/dont_care.h"
#include "synth/multilevel/draw.h"
#include "synth/multilevel/gate_char.h"
#include "synth/multilevel/pass_check.h"
#include "synth/multilevel/protocol.h"
#include "synth/multilevel/restructure.h"
#include "synth/multilevel/stat.h"
#include "synth/multilevel/tidy.h"

namespace velquor::multilevel {

namespace {

// Falls back to 0 when the atom does not exist, has no global value or holds something other than
// an integer. The factorization and extraction passes add the factor to the bar they hand to
// apply_candidates.
double read_level_factor() {
  std::uint32_t value = 0, base = 0;
  const std::uint32_t atom = prolog::atom_find("level_factor", 0);
  if (atom == 0 || !prolog::atom_global_get(atom, &value, &base)) return 0;
  if (prolog::tag_of(value) != prolog::kTagInt) return 0;
  return static_cast<double>(prolog::value_of(value));
}

// The network must be one the passes can take: a result gate, no gate reading itself, NOT gates
// of one fan-in from an input pin.
void check_network(const Network& n) {
  int results = 0;
  for (const Gate* g = n.gate_root; g; g = g->next) {
    if (g->kind == kResult) ++results;
    if (g->kind == kNot) {
      const Pin* s = first_source(g);
      if (s == nullptr || s->kind != kInput || g->fin_root->next)
        multi_level_crash("multi_level: a NOT gate reads one input pin");
    }
  }
  if (results != 1) multi_level_crash("multi_level: a block has one result gate");
  if (has_cycle(n)) multi_level_crash("multi_level: a gate reads its own output");
}

// Pass numbers start at 1, so passes 1 to 1000 run and the warning comes when pass 1001 is about
// to start.
bool loop_capped(int pass, const char* name) {
  if (pass <= kMaxLoopPasses) return false;
  std::printf("** warning: %s stopped after %d passes **\n", name, kMaxLoopPasses);
  return true;
}

// The AND and OR extraction loops: vectors of the loop's form, one pass, statistics; again while
// the pass changed the network.
void extraction_loop(Network& n, const char* name, void (*set)(Network&), void (*show)(const Network&),
                     bool (*pass)(Network&), const std::function<void(const char*)>& checked) {
  for (int k = 1;; ++k) {
    if (loop_capped(k, (std::string(name) + " extraction").c_str())) break;
    std::printf("** start %s extraction <%d> **\n", name, k);
    set(n);
    // Shown before the pass because and_and and or_or free the vectors when they finish; for the
    // same reason each round sets them anew.
    if (trace_on()) show(n);
    n.fact_flg = pass(n);
    checked((std::string(name) + " extraction").c_str());
    multi_level_stat(n);
    if (trace_on()) print_gate(n);
    if (!n.fact_flg) break;
  }
}

}  // namespace

void optimize(Network& n, int mode) {
  n.level_factor = read_level_factor();
  n.multi_demo = n.multi_demo == 1 ? 3 : 0;
  if (trace_on()) n.s_time = user_cpu_seconds();
  check_network(n);

  // The tests' check of every pass against the functions the network was given.
  std::unique_ptr<PassChecker> check;
  // Captures check by reference, so the checker created further down is seen here; without one the
  // call does nothing.
  const std::function<void(const char*)> checked = [&](const char* pass) {
    if (check) check->after(n, pass);
  };

  gate_classify(n);
  if (mode == kNoPrime) {
    if (pass_check().on) check = std::make_unique<PassChecker>(n, false);
    exp_or_or(n);
    checked("or-or collapsing");
  } else {
    reverse_dont_care(n);
    // The checker must be built before the next call, which replaces the network and releases the
    // don't-care nodes.
    if (pass_check().on) check = std::make_unique<PassChecker>(n, true);
    interface_to_multi(n, dont_care_opt(n, mode));
    checked("don't-care optimization");
  }
  nums_set(n);
  std::printf("** input  %4d **\n", n.nums_length);
  std::printf("** output %4d **\n", n.output_length);
  if (trace_on()) print_str(n);
  multi_level_stat(n);
  if (trace_on()) print_gate(n);

  insert_and(n);
  checked("and insertion");
  insert_or(n);
  checked("or insertion");

  if (n.output_length >= 2) {
    std::printf("** start weak division **\n");
    gate_char_set(n);
    if (trace_on()) gate_char_print(n);
    imply_reduction(n);
    checked("imply reduction");
    if (trace_on()) gate_char_print(n);
    weak_division(n);
    checked("weak division");
    multi_level_stat(n);
    if (trace_on()) print_gate(n);
  }

  for (int pass = 1;; ++pass) {
    if (loop_capped(pass, "factorization")) break;
    std::printf("** start factorization <%d> **\n", pass);
    // Vectors are rebuilt before each of the three steps of a round, because factorization and the
    // reductions change the gates that the vectors describe.
    gate_char_set(n);
    if (mode == kPrimeAllOutputs) imply_check(n);
    if (trace_on()) gate_char_print(n);
    n.fact_flg = factorize(n);
    checked("factorization");
    // A pass that found nothing ends the loop before the reductions, so these run only after a
    // factorization that changed the network.
    if (!n.fact_flg) {
      multi_level_stat(n);
      break;
    }
    if (trace_on()) multi_level_stat(n);
    gate_char_set(n);
    if (trace_on()) gate_char_print(n);
    and_reduction(n);
    checked("and reduction");
    if (trace_on()) multi_level_stat(n);
    gate_char_set(n);
    m_or_imply_check(n);
    if (trace_on()) gate_char_print(n);
    or_reduction(n);
    checked("or reduction");
    multi_level_stat(n);
    if (trace_on()) print_gate(n);
  }

  extraction_loop(n, "and", gate_char_set_a, gate_char_print_a, and_and, checked);
  // The AND loop has left output_length at 1, its single output column, so the counts are taken
  // again.
  nums_set(n);
  extraction_loop(n, "or", gate_char_set_o, gate_char_print_o, or_or, checked);
  // The OR loop has left nums_length at the number of AND gates. gate_char_set below sizes its
  // input columns by that count, so it has to be set back first.
  nums_set(n);

  std::printf("** start gate reshaping **\n");
  // These vectors serve the printout alone and are released before the reshaping.
  if (trace_on()) {
    gate_char_set(n);
    gate_char_print(n);
    gate_char_free(n.and_root);
  }
  post_process(n);
  checked("post-processing");
  multi_level_stat(n);
  print_gate(n);
  gate_sort(n);
  checked("sorting");
  if (trace_on()) print_str(n);
  std::fflush(stdout);
}

}  // namespace velquor::multilevel
