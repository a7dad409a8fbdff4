/*
 * Builds a small design with a guarded write from packed records, installs a copy of it and
 * follows how the copy's write counts rise and fall. The lists built by the installation are
 * compared by facility name, then ablt_set loads them into the pending counters and ablt_dec takes
 * them down again, which ends in a hook call or in a flag. The activation hooks and the top slot
 * are shared state outside the test, so both are put back before the design is removed. A second
 * test merges lists that live on the stack.
 */
#include "sim/model/activation.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "sim/model/classes.h"
#include "sim/model/install.h"
#include "sim/model/tests/design_testing.h"

namespace velquor::model {
namespace {

using testing::atom;
using testing::E;
using testing::pack;
using testing::run;

// Sums with += so that a facility listed twice still gives one total; a null list gives an empty
// map.
std::map<std::string, std::uint32_t> counts(const ABLT* list) {
  std::map<std::string, std::uint32_t> out;
  for (; list != nullptr; list = list->next) out[list->facility->name] += list->count;
  return out;
}

// par 1: t := 1; alt 2 { if en: u := 2 }; t := 3
FACILITY* guarded_design() {
  // Each run returns the handle that later records name as their parent, so parents come first.
  // The three children of p carry 1, 2 and 3 in their pack(6, 0, n) word, the order in which the
  // test later meets them through next.
  const auto m = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("ab_guarded"), E});
  const auto en = run({0, pack(33201, 0, 0), pack(1, 0, 0), atom("en"), pack(2, 0, 0), m, pack(3, 0, 1), E});
  const auto t = run({0, pack(33457, 0, 0), pack(1, 0, 0), atom("t"), pack(2, 0, 0), m, pack(3, 0, 8), E});
  const auto u = run({0, pack(33457, 0, 0), pack(1, 0, 0), atom("u"), pack(2, 0, 0), m, pack(3, 0, 8), E});
  const auto p = run({0, pack(41142, 0, 0), pack(6, 0, 1), pack(2, 0, 0), m, E});
  run({0, pack(47328, 0, 0), pack(6, 0, 1), pack(2, 0, 0), p, pack(5, 0, 0), pack(53794, 0, 0), t,
       pack(53249, 0, 8), 1, E});
  const auto a = run({0, pack(41846, 0, 0), pack(6, 0, 2), pack(2, 0, 0), p, E});
  const auto c = run({0, pack(47469, 0, 0), pack(6, 0, 1), pack(2, 0, 0), a, pack(5, 0, 0),
                      pack(53537, 0, 0), en, E});
  run({0, pack(47328, 0, 0), pack(6, 0, 1), pack(2, 0, 0), c, pack(5, 0, 0), pack(53794, 0, 0), u,
       pack(53249, 0, 8), 2, E});
  run({0, pack(47328, 0, 0), pack(6, 0, 3), pack(2, 0, 0), p, pack(5, 0, 0), pack(53794, 0, 0), t,
       pack(53249, 0, 8), 3, E});
  return fac_from_handle(m);
}

// Nothing resets this counter, so the expected value of 1 relies on a single test installing the
// hook.
int Defaults = 0;
void count_default(FACILITY*) { ++Defaults; }

TEST(Activation, InstallBuildsListsAndMarksGuardedStatements) {
  FACILITY* cls = guarded_design();
  FACILITY* top = nullptr;
  FACILITY* copy = nullptr;
  set_top_slot(&top);
  install_class(cls, nullptr, &copy);
  ASSERT_NE(copy, nullptr);
  using Counts = std::map<std::string, std::uint32_t>;
  // t counts 2 because the first and the third statement both write it.
  EXPECT_EQ(counts(copy->writes), (Counts{{"t", 2}, {"u", 1}}));
  FACILITY* par = copy->stmts2;
  FACILITY* s1 = par->stmts1;
  FACILITY* alt = s1->next;
  FACILITY* clause = alt->stmts1;
  FACILITY* s3 = alt->next;
  EXPECT_EQ(counts(par->writes), (Counts{{"t", 2}, {"u", 1}}));
  EXPECT_EQ(counts(s1->own_writes), (Counts{{"t", 1}}));
  EXPECT_EQ(counts(alt->writes), (Counts{{"u", 1}}));
  EXPECT_EQ(counts(clause->stmts2->own_writes), (Counts{{"u", 1}}));
  // The mark reaches from the clause up to the enclosing blocks but leaves plain writes alone,
  // even the one inside the clause.
  for (FACILITY* guarded : {clause, alt, par}) EXPECT_TRUE(guarded->flags & kFlagGuarded);
  for (FACILITY* plain : {s1, s3, clause->stmts2}) EXPECT_FALSE(plain->flags & kFlagGuarded);

  // Raising and lowering the counts.
  ActivationHooks hooks;
  hooks.assign_default = count_default;
  set_activation_hooks(hooks);
  FACILITY* t = member_named(copy, "t");
  FACILITY* u = member_named(copy, "u");
  ablt_set(copy->writes);
  EXPECT_EQ(t->pending, 2);
  EXPECT_EQ(u->pending, 1);
  // Set before the decrement: an awaited facility that runs out of writers calls the default hook,
  // while t, not awaited, gets kFlagUnknownPending below.
  u->flags |= kFlagAwaited;
  ablt_dec(alt->writes, 0);  // the clause is not taken: u has no writer left
  EXPECT_EQ(u->pending, 0);
  EXPECT_EQ(Defaults, 1);
  ablt_dec(alt->writes, 0);  // no underflow, no second resolution
  EXPECT_EQ(Defaults, 1);
  ablt_dec(par->writes, 2);  // both writes of t at once
  EXPECT_EQ(t->pending, 0);
  EXPECT_TRUE(t->flags & kFlagUnknownPending);
  set_activation_hooks({});
  set_top_slot(nullptr);
  fac_remove(cls);
}

TEST(Activation, MergeSumsSharedFacilities) {
  FACILITY* a = fac_init(0x853D);
  fac_set_name(a, "a");
  FACILITY* b = fac_init(0x853D);
  fac_set_name(b, "b");
  ABLT n2{3, b, nullptr};
  ABLT n1{1, a, &n2};
  ABLT m1{2, b, nullptr};
  using Counts = std::map<std::string, std::uint32_t>;
  // The inputs are stack nodes, so the result must own its nodes to be freed: b gives 3 + 2 = 5.
  ABLT* sum = ablt_merge(&n1, &m1);
  EXPECT_EQ(counts(sum), (Counts{{"a", 1}, {"b", 5}}));
  ablt_free(sum);
  ABLT* copy = ablt_merge(nullptr, &n1);
  EXPECT_EQ(counts(copy), (Counts{{"a", 1}, {"b", 3}}));
  ablt_free(copy);
  EXPECT_EQ(ablt_merge(nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace velquor::model
