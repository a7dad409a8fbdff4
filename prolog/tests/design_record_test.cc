/*
 * Runs small Prolog programs in an engine session and checks both ends of trn_fac_exp: the text a
 * program prints and the word records that reach a C++ hook. The hook and its record list are
 * global, so the fixture sets them up before a test and removes the hook afterwards. A handle the
 * hook returns comes back as an integer in a Prolog variable, which later goals can put into
 * further records. Refused terms must leave the list empty.
 */
#include "prolog/design_record.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/tests/engine_session.h"

namespace velquor::prolog {
namespace {

using testing::EngineSession;

// The design model stands in as a hook that records every record it is handed and answers
// with handles 0x100, 0x101, ... in turn.
std::vector<std::vector<std::uint32_t>> g_records;

// Copies the words, so a test can compare them after the run. The handle follows from the number
// of records held: the first gives 0x100 + 1 - 1, which show prints as 256.
std::uint32_t recording_fac_exp(const std::uint32_t* record, std::uint32_t words) {
  g_records.emplace_back(record, record + words);
  return 0x100 + static_cast<std::uint32_t>(g_records.size()) - 1;
}

// The tests bind their records with eq because a list written directly as the argument of
// trn_fac_exp is refused with the arg_out message. drop is for calls whose handle does not matter.
constexpr const char* kPrelude =
    "eq(X, X).\n"
    "show(X) :- display(X), nl.\n"
    "drop(T) :- trn_fac_exp(T, _).\n"
    ":- disp_sc.\n";

class DesignRecordTest : public ::testing::Test {
 protected:
  DesignRecordTest() {
    // Records left from an earlier test would shift the handles, which must start at 0x100, and
    // spoil the size checks.
    g_records.clear();
    set_fac_exp_hook(recording_fac_exp);
  }
  ~DesignRecordTest() override { set_fac_exp_hook(nullptr); }

  std::string run(const std::string& program) { return session_.run(kPrelude + program); }
  // Handle of an atom's key text, as the record carries it.
  static std::uint32_t key(const char* name, std::uint32_t arity = 0) {
    // Looked up after the run, once the program's atoms exist. An unknown name fails the
    // expectation and yields 0 without reading an atom record.
    std::uint32_t atom = atom_find(name, arity);
    EXPECT_NE(atom, 0u) << name;
    return atom == 0 ? 0 : atom_record(atom)->name;
  }

  EngineSession session_;
};

TEST_F(DesignRecordTest, MakeRecordsGoToTheHookAsWords) {
  // Integers become words unchanged: 65536 is 0x10000 and 196616 is 0x30008. A pack term becomes
  // one word, here with its first argument in the high half. M carries the first handle, 256, into
  // the second record as 0x100.
  std::string out = run(
      ":- eq(C, [0, pack(0x9005, 0, 0), 65536, adder, pack(0xFFFF, 0, 0)]), trn_fac_exp(C, M),\n"
      "   show(M),\n"
      "   eq(A, [0, pack(0x81B1, 0, 0), 65536, a, 131072, M, 196616, pack(0xFFFF, 0, 0)]),\n"
      "   trn_fac_exp(A, H), show(H).\n");
  EXPECT_EQ(out, "256\n257\n");
  const std::uint32_t nil = key("[]");
  ASSERT_EQ(g_records.size(), 2u);
  EXPECT_EQ(g_records[0], (std::vector<std::uint32_t>{0, 0x90050000u, 0x10000, key("adder"),
                                                      0xFFFF0000u, nil}));
  EXPECT_EQ(g_records[1], (std::vector<std::uint32_t>{0, 0x81B10000u, 0x10000, key("a"), 0x20000,
                                                      0x100, 0x30008, 0xFFFF0000u, nil}));
}

TEST_F(DesignRecordTest, StatementWithOperationsAndConstant) {
  // s := a & 20'h12345, the operands read from terminals 0x100 and 0x101.
  std::string out = run(
      ":- eq(S, [0, pack(0xB8E0, 0, 0), 393217, 327680, pack(0xD222, 0, 0), 256,\n"
      "          pack(0xD201, 0, 0), pack(0xD121, 0, 0), 257, pack(0xD001, 0, 20), 9029, 1,\n"
      "          131072, 256, pack(0xFFFF, 0, 0)]),\n"
      "   drop(S), show(done).\n");
  EXPECT_EQ(out, "done\n");
  ASSERT_EQ(g_records.size(), 1u);
  // The constant travels low 16 bits first: 9029 is 0x2345, and 1 * 65536 + 9029 is 0x12345. Its
  // width, 20, is the low half of the word before, 0xD0010014.
  EXPECT_EQ(g_records[0],
            (std::vector<std::uint32_t>{0, 0xB8E00000u, 0x60001, 0x50000, 0xD2220000u, 0x100,
                                        0xD2010000u, 0xD1210000u, 0x101, 0xD0010014u, 9029, 1,
                                        0x20000, 0x100, 0xFFFF0000u, key("[]")}));
}

// Four records are sent but two handles shown: the remove goes through drop and uses up 257, so
// the third record answers 258. The low half of 458754, 0x70002, counts the two handles after it.
TEST_F(DesignRecordTest, FindRemoveAndSetAttribute) {
  std::string out = run(
      ":- eq(F, [1, 0, adder]), trn_fac_exp(F, H), show(H),\n"
      "   eq(R, [2, H]), drop(R),\n"
      "   eq(S, [4, H, 458754, 256, 257]), trn_fac_exp(S, X), show(X),\n"
      "   eq(I, [4, H, 720896, 258]), drop(I).\n");
  EXPECT_EQ(out, "256\n258\n");
  const std::uint32_t nil = key("[]");
  ASSERT_EQ(g_records.size(), 4u);
  EXPECT_EQ(g_records[0], (std::vector<std::uint32_t>{1, 0, key("adder"), nil}));
  EXPECT_EQ(g_records[1], (std::vector<std::uint32_t>{2, 0x100, nil}));
  EXPECT_EQ(g_records[2], (std::vector<std::uint32_t>{4, 0x100, 0x70002, 0x100, 0x101, nil}));
  EXPECT_EQ(g_records[3], (std::vector<std::uint32_t>{4, 0x100, 0xB0000, 0x102, nil}));
}

TEST_F(DesignRecordTest, NestedListsAreFlattenedInline) {
  // A list inside a list adds its elements in place, each list followed by its [] word; the
  // model reads only up to the record's end.
  std::string out = run(":- eq(F, [1, [0, adder]]), trn_fac_exp(F, H), show(H).\n");
  EXPECT_EQ(out, "256\n");
  const std::uint32_t nil = key("[]");
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0], (std::vector<std::uint32_t>{1, 0, key("adder"), nil, nil}));
}

TEST_F(DesignRecordTest, BoundResultFailsWithoutCallingTheModel) {
  std::string out = run(":- eq(R, [2, 0]), trn_fac_exp(R, 5), show(reached).\n"
                        ":- eq(R, [2, 0]), eq(X, done), trn_fac_exp(R, X).\n"
                        ":- eq(R, [2, 0]), trn_fac_exp(R, X), trn_fac_exp(R, X).\n"
                        // The result is looked at before the record's shape.
                        ":- eq(R, [9, 9]), trn_fac_exp(R, 5).\n");
  // A bare "no", with no message line before it, tells a plain failure from a refusal.
  EXPECT_EQ(out, "no\nno\nno\nno\n");
  // The third directive ran the record once, then failed on the bound result.
  EXPECT_EQ(g_records.size(), 1u);
}

TEST_F(DesignRecordTest, WithoutAHookTheBuiltinIsTheSuccessStub) {
  // Undoes the constructor's hook. With a hook this literal list would be refused; without one the
  // goal succeeds and leaves R unbound, shown as "_".
  set_fac_exp_hook(nullptr);
  EXPECT_EQ(run(":- trn_fac_exp([bad], R), show(R).\n"), "_\n");
  EXPECT_TRUE(g_records.empty());
}

struct Refusal {
  const char* program;
  const char* message;
};

// The arg_out, var_out and str_arg_out messages concern turning the term into words, the
// fac_exp_sft ones the finished record. The integer 1, for instance, flattens to a single word,
// too short for a record starting with 1. In the last case 125269879 is 0x7777777.
TEST_F(DesignRecordTest, EveryRefusalFailsTheGoalWithItsMessage) {
  const Refusal cases[] = {
      {":- trn_fac_exp([0, 1], R).", "CRASH in trn_fac_exp: arg_out"},
      {":- trn_fac_exp(T, R).", "CRASH in trn_fac_exp: var_out2"},
      {":- eq(T, foo(1)), trn_fac_exp(T, R).", "CRASH in trn_fac_exp: var_out1"},
      {":- eq(T, [1, foo(2)]), trn_fac_exp(T, R).", "CRASH in trn_fac_exp: str_arg_out1"},
      {":- eq(T, [1, X]), trn_fac_exp(T, R).", "CRASH in trn_fac_exp: str_arg_out2"},
      {":- eq(T, [1, pack(foo(2), 0, 0)]), trn_fac_exp(T, R).",
       "CRASH in trn_fac_exp: str_arg_out1"},
      {":- eq(T, [1, pack(a, 0, 0)]), trn_fac_exp(T, R).", "CRASH in trn_fac_exp: str_arg_out2"},
      {":- eq(T, [2, pack(1, 15, 0)]), trn_fac_exp(T, R).",
       "CRASH in trn_fac_exp: str_arg_out3 maybe nof_args > 13"},
      {":- eq(T, [3, 0]), trn_fac_exp(T, R).", "CRASH in fac_exp_sft. Interface is miss match"},
      {":- eq(T, 1), trn_fac_exp(T, R).", "CRASH in fac_exp_sft. Interface is miss match"},
      {":- eq(T, [0, [1, 2], 3]), trn_fac_exp(T, R).",
       "CRASH in fac_exp_sft.create_facility. Interface is miss match"},
      {":- eq(T, [0, pack(0x8AB1, 0, 0), pack(0xFFFF, 0, 0)]), trn_fac_exp(T, R).",
       "CRASH in fac_exp_sft.create_facility. Interface is miss match"},
      {":- eq(T, [0, pack(0x9005, 0, 0), 458752, pack(0xFFFF, 0, 0)]), trn_fac_exp(T, R).",
       "CRASH in fac_exp_sft.attribute. Interface is miss match"},
      {":- eq(T, [4, 0, 524288]), trn_fac_exp(T, R).",
       "CRASH in fac_exp_sft.set_attribute. Interface is miss match"},
      {":- eq(T, [0, pack(0xB8E0, 0, 0), 327680, pack(0xD205, 0, 0), pack(0xD121, 0, 0), 0,\n"
       "   pack(0xD121, 0, 0), 0, pack(0xFFFF, 0, 0)]), trn_fac_exp(T, R).",
       "CRASH in fac_exp_sft.code. Interface is miss match"},
      {":- eq(T, [0, pack(0x9005, 0, 0), 131072, 125269879, pack(0xFFFF, 0, 0)]),\n"
       "   trn_fac_exp(T, R).",
       "CRASH in fac_exp_sft. handle names no record"},
  };
  session_.run(kPrelude);
  for (const Refusal& c : cases) {
    // The goal fails after the message: the rest of the directive is not run, the next
    // directive is, and nothing reaches the model.
    std::string program = c.program;
    // Only the final full stop is replaced, so each case must end in one; the added goal joins the
    // same directive.
    program.replace(program.rfind('.'), 1, ", show(reached).\n:- show(next).\n");
    EXPECT_EQ(session_.run(program), std::string(c.message) + "\nno\nnext\n") << c.program;
  }
  EXPECT_TRUE(g_records.empty());
}

// Each doubling takes twice the words of the list before plus one for its own [], so the sizes run
// 2, 5, 11 and on as 3 * 2^n - 1: 3071 for L10, 6143 for L11.
TEST_F(DesignRecordTest, RecordLongerThanTheBufferIsRefused) {
  // Nested lists share their parts, so a short program flattens to more than 4096 words:
  // eleven doublings of [1] give 6143 words.
  std::string program =
      ":- eq(L0, [1]), eq(L1, [L0, L0]), eq(L2, [L1, L1]), eq(L3, [L2, L2]), "
      "eq(L4, [L3, L3]), eq(L5, [L4, L4]), eq(L6, [L5, L5]), eq(L7, [L6, L6]), "
      "eq(L8, [L7, L7]), eq(L9, [L8, L8]), eq(L10, [L9, L9]), eq(L11, [L10, L10]), "
      "eq(T, [1, 0, L11]), trn_fac_exp(T, R).\n";
  EXPECT_EQ(run(program), "CRASH in trn_fac_exp: record longer than 4096 words\nno\n");
  EXPECT_TRUE(g_records.empty());
  // Ten doublings stay within it.
  std::string fits = program;
  fits.replace(fits.find("eq(T, [1, 0, L11])"), 18, "eq(T, [1, 0, L10])");
  // Cuts the full stop and newline to add a goal. The prelude is already loaded in this session.
  EXPECT_EQ(session_.run(fits.substr(0, fits.size() - 2) + ", show(ok).\n"), "ok\n");
  ASSERT_EQ(g_records.size(), 1u);
  EXPECT_EQ(g_records[0].size(), 2u + 3071u + 1u);
}

}  // namespace
}  // namespace velquor::prolog
