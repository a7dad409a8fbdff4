// Compiled clause heads: what each head compiles to, and that a stored clause never runs an
// older clause's code.
#include "prolog/head_code.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/clause_store.h"
#include "prolog/memory.h"
#include "prolog/tests/engine_session.h"

namespace velquor::prolog {
namespace {

using testing::EngineSession;

std::uint32_t first_clause(const char* name, std::uint32_t arity) {
  const std::uint32_t functor = atom_find(name, arity);
  EXPECT_NE(functor, 0u) << name;
  return value_of(mem[directory_entry(functor)]);
}

// The instruction kinds of a head's code, in order, without their operands.
std::vector<std::uint32_t> kinds(const std::vector<std::uint32_t>& code) {
  std::vector<std::uint32_t> out;
  std::size_t i = kHeadCodeHeader + code[2];
  for (;;) {
    const std::uint32_t op = code[i] & kHeadOpMask;
    out.push_back(op);
    if (op == kHeadEnd) return out;
    switch (op) {
      case kHeadConst:
      case kHeadGeneral:
        i += 2;
        break;
      case kHeadStruct:
        i += kHeadStructWords + code[i + 4];
        break;
      default:
        ++i;
    }
  }
}

TEST(HeadCode, FirstOccurrencesAreWrittenAndTheRestReadAsBefore) {
  EngineSession session;
  session.run(
      "app([H|T], L, [H|R]) :- app(T, L, R).\n"
      "two(X, f(X, _), 3, Y) :- display(Y).\n"
      "late(g(X), X, _).\n");
  struct Row {
    const char* name;
    std::uint32_t arity;
    std::vector<std::uint32_t> ops;
    std::uint32_t unwritten;  // cells the entry still writes
  };
  const Row rows[] = {
      // H and T are written within [H|T]; the second H is a later occurrence; R, first met
      // in the last structure, is left unbound when that structure is bound whole.
      {"app", 3,
       {kHeadStruct, kHeadFirst, kHeadFirst, kHeadPop, kHeadFirst, kHeadStruct, kHeadGeneral,
        kHeadFirst, kHeadEnd},
       0},
      {"two", 4,
       {kHeadFirst, kHeadStruct, kHeadGeneral, kHeadVoid, kHeadPop, kHeadConst, kHeadFirst,
        kHeadEnd},
       0},
      {"late", 3, {kHeadStruct, kHeadFirst, kHeadPop, kHeadGeneral, kHeadVoid, kHeadEnd}, 0},
  };
  for (const Row& row : rows) {
    const std::uint32_t clause = first_clause(row.name, row.arity);
    const std::vector<std::uint32_t> code = head_code_of_clause(clause);
    EXPECT_EQ(code[0], value_of(mem[clause])) << row.name;
    EXPECT_EQ(kinds(code), row.ops) << row.name;
    EXPECT_EQ(code[2], row.unwritten) << row.name;
  }
  // app's body starts right after its head run.
  const std::uint32_t app = first_clause("app", 3);
  const std::uint32_t body = head_code_of_clause(app)[1];
  EXPECT_EQ(tag_of(mem[body]), kTagStruct);
  EXPECT_EQ(value_of(mem[body]), atom_find("app", 3));
  // R of app and Y of two: the structure that binds them whole lists them.
  const std::vector<std::uint32_t> code = head_code_of_clause(app);
  const std::size_t second_struct = kHeadCodeHeader + code[2] + code[kHeadCodeHeader + 3] + 1;
  ASSERT_EQ(code[second_struct] & kHeadOpMask, kHeadStruct);
  EXPECT_EQ(code[second_struct + 4], 1u);
  // [H|T] holds first occurrences only and is matched in one go; [H|R] holds a later one.
  EXPECT_TRUE(code[kHeadCodeHeader + code[2]] & kHeadOpFlat);
  EXPECT_FALSE(code[second_struct] & kHeadOpFlat);
  // f(X, _) holds "_".
  const std::vector<std::uint32_t> two = head_code_of_clause(first_clause("two", 4));
  EXPECT_FALSE(two[kHeadCodeHeader + two[2] + 1] & kHeadOpFlat);
  EXPECT_EQ(two[kHeadCodeHeader + two[2] + 1] & kHeadOpMask, kHeadStruct);
}

TEST(HeadCode, BodyOnlyAndDeeplyNestedVariablesAreSetAtEntry) {
  EngineSession session;
  std::string deep = "X";
  for (int i = 0; i < 40; ++i) deep = "f(" + deep + ", " + std::to_string(i) + ")";
  session.run("r(A) :- s(B, C), t(C, B, A).\nd(" + deep + ", Y, X) :- e(X, Y).\n");
  EXPECT_EQ(head_code_of_clause(first_clause("r", 1))[2], 2u);
  // Past the pending depth the structure is matched the general way: X, first met there, is
  // set at the entry; Y is written by the head.
  const std::vector<std::uint32_t> d = head_code_of_clause(first_clause("d", 3));
  EXPECT_EQ(d[2], 1u);
  const std::vector<std::uint32_t> ops = kinds(d);
  EXPECT_NE(std::find(ops.begin(), ops.end(), kHeadGeneral), ops.end());
}

TEST(HeadCode, AClauseStoredWhereAnotherWasIsCompiledAfresh) {
  EngineSession session;
  session.run("p(1).\n");
  const std::uint32_t p = first_clause("p", 1);
  const auto constant = [&] {
    const std::uint32_t* code = head_code(p, value_of(mem[p]));
    EXPECT_EQ(code[kHeadCodeHeader + code[2]] & kHeadOpMask, kHeadConst);
    return code[kHeadCodeHeader + code[2] + 1];
  };
  EXPECT_EQ(constant(), make_word(kTagInt, 1));
  // Other words stored at the same place, as a consult after a retraction would: the stale
  // code stays until the store says so.
  const std::uint32_t saved = mem[p + 3];
  mem[p + 3] = make_word(kTagInt, 2);
  EXPECT_EQ(constant(), make_word(kTagInt, 1));
  head_code_forget(p);
  EXPECT_EQ(constant(), make_word(kTagInt, 2));
  mem[p + 3] = saved;
  clause_index_invalidate();
  EXPECT_EQ(head_code_table.page_count, 0u);
  EXPECT_EQ(constant(), make_word(kTagInt, 1));
  // A head word naming another functor is never given the old code.
  EXPECT_EQ(head_code(p, atom_value("other", 1))[0], value_of(mem[p]));
}

// Each pair the compiled head decides on a short path, against the answer of the full match:
// whether it matched, and (through cmp, which succeeds when the clause that failed last was the
// greater) which side was the greater when it failed. A variable used twice keeps the look
// ahead off the first argument, so that the second is matched by the head's code.
TEST(HeadCode, ShortPathsDecideAsTheFullMatch) {
  EngineSession session;
  session.run(
      "c(A, 5) :- equal(A, A), display(matched).\n"
      "c(_, _) :- cmp, display(greater).\n"
      "c(_, _) :- display(other).\n"
      "s(A, f(1)) :- equal(A, A), display(matched).\n"
      "s(_, _) :- cmp, display(greater).\n"
      "s(_, _) :- display(other).\n"
      "u(A, _, z) :- equal(A, A), display(matched).\n"
      "u(_, _, _) :- display(other).\n"
      "w(A, B) :- equal(A, A), display(B).\n"
      "eq(X, X).\n"
      "k(g(0)).\n");
  // f(1) against g(1): the functors' handles decide.
  ASSERT_NE(atom_find("g", 1), 0u);
  const char* f_against_g = atom_find("f", 1) > atom_find("g", 1) ? "greater\n" : "other\n";
  struct Row {
    const char* goals;
    const char* out;
  };
  const Row rows[] = {
      // A constant against a constant, a bound variable, a chain of variables, a structure.
      {"c(1, 3)", "greater\n"},
      {"c(1, 7)", "other\n"},
      {"c(1, 5)", "matched\n"},
      {"eq(V, 3), c(1, V)", "greater\n"},
      {"eq(V, 9), c(1, V)", "other\n"},
      {"eq(V, W), eq(W, 3), c(1, V)", "greater\n"},
      {"eq(V, g(2)), c(1, V)", "other\n"},
      {"c(1, g(2))", "other\n"},
      {"c(1, V), display(V)", "matched5\n"},
      // A structure against a constant and against structures of the same or another functor.
      {"s(1, 3)", "greater\n"},
      {"eq(V, 3), s(1, V)", "greater\n"},
      {"eq(V, f(1)), s(1, V)", "matched\n"},
      {"eq(V, f(2)), s(1, V)", "other\n"},
      {"eq(V, f(0)), s(1, V)", "greater\n"},
      {"eq(V, W), eq(W, f(0)), s(1, V)", "greater\n"},
      {"eq(V, g(1)), s(1, V)", f_against_g},
      {"s(1, f(V)), display(V)", "matched1\n"},
      {"eq(V, W), s(1, V), display(W)", "matchedf(1)\n"},
      // "_" steps over a structure written in the goal or reached through a variable.
      {"u(1, f(a, b), z)", "matched\n"},
      {"eq(V, f(a)), u(1, V, z)", "matched\n"},
      {"u(1, q, y)", "other\n"},
      {"u(1, f(a, b), Z), display(Z)", "matchedz\n"},
      // A first occurrence takes what a chain of the goal's variables ends at.
      {"eq(V, W), eq(W, 3), w(1, V)", "3\n"},
      {"eq(V, W), eq(W, f(2)), w(1, V)", "f(2)\n"},
      {"eq(V, W), w(1, V), eq(W, 7), display(V)", "_7\n"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(session.run(std::string(":- disp_sc, ") + row.goals + ", nl.\n"), row.out)
        << row.goals;
  }
}

}  // namespace
}  // namespace velquor::prolog
