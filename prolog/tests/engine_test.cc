// Engine memory, atoms, declarations, directory chains and dispatch, run in process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <string>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/clause_store.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/tests/engine_session.h"
#include "tests/support/captured_output.h"

namespace velquor::prolog {
namespace {

using testing::EngineSession;

// In a death test: the fatal stop writes on standard output, and must find no terminal.
void prepare_stop() {
  // Flushed first, so that text buffered earlier still goes to the old standard output; the death
  // tests match what arrives on standard error.
  std::fflush(stdout);
  dup2(2, 1);
  // Status 2 differs from the expected 255, so a failed setup cannot pass for a fatal stop.
  if (std::freopen("/dev/null", "r", stdin) == nullptr) std::exit(2);
}

TEST(MemoryModels, RegistersAndTotalsFollowTheTable) {
  struct Row {
    int model;
    std::uint32_t goal, glbal, trail, database, mem_size, total;
  };
  // Positions count words from the start of mem. In model 3 the database starts 0x400 words after
  // the trail's 0x150000, and 0x60000 words follow MEM_SIZE, up to the total of 0x1C0000.
  const Row rows[] = {
      {3, 0x40000, 0x140000, 0x150000, 0x150400, 0x160000, 0x1C0000},
      {4, 0x20000, 0x70000, 0x74000, 0x74400, 0x84400, 0xCC400},
      {5, 0xB000, 0x42000, 0x46000, 0x46400, 0x56000, 0x7C000},
      {8, 0x50000, 0x1A0000, 0x1D0000, 0x1D1000, 0x1F0000, 0x250000},
  };
  for (const Row& r : rows) {
    // Without this, init_mem would keep the model of the row before.
    release_mem();
    test_support::CapturedOutput captured(test_support::StdStream::err);
    ASSERT_EQ(init_mem(r.model, 1), 0);
    const std::string report = captured.text();
    EXPECT_EQ(GOAL_STK_BTM, r.goal);
    EXPECT_EQ(GLBAL_STK_BTM, r.glbal);
    EXPECT_EQ(TRAIL_STK_BTM, r.trail);
    EXPECT_EQ(DATABASE_POSIT, r.database);
    EXPECT_EQ(MEM_SIZE, r.mem_size);
    EXPECT_EQ(model_total_words(kMemoryModels[r.model]), r.total);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mem) % 16, 0u);
    EXPECT_EQ(report.rfind(kDefaultInitMemPolicy.labels[r.model], 0), 0u) << report;
    // Checked from TRAIL_STK_BTM, because DATABASE_POSIT lies 0x400 words past it in models 3, 4
    // and 5 but 0x1000 in model 8, while kDirectoryWords is the same for all.
    EXPECT_EQ(db_append_posit, TRAIL_STK_BTM + kDirectoryWords);
    // The bucket roots fill the first kAtomBuckets words from MEM_SIZE on, so new atoms are
    // appended behind them.
    EXPECT_EQ(atom_append_posit, MEM_SIZE + kAtomBuckets);
  }
  release_mem();
}

TEST(MemoryModels, SecondInitKeepsTheFirstModelAndUnknownModelsAreRefused) {
  release_mem();
  test_support::CapturedOutput captured(test_support::StdStream::err);
  ASSERT_EQ(init_mem(5, 1), 0);
  captured.text();
  test_support::CapturedOutput captured2(test_support::StdStream::err);
  // Asking for model 0 now succeeds silently, and the goal stack bottom below is still model 5's
  // 0xB000.
  EXPECT_EQ(init_mem(0, 1), 0);
  EXPECT_EQ(captured2.text(), "");
  EXPECT_EQ(GOAL_STK_BTM, 0xB000u);
  release_mem();
  EXPECT_EQ(INIT_MEM_CHK, 2);
  test_support::CapturedOutput captured3(test_support::StdStream::err);
  EXPECT_EQ(init_mem(9, 1), 1);
  EXPECT_EQ(captured3.text(), "(vornread)No memory model in init_mem\n");
  EXPECT_EQ(memory_model_by_name("sss"), 5);
  EXPECT_EQ(memory_model_by_name("huge"), -1);
}

TEST(Atoms, NameAndArityMakeTheKey) {
  EngineSession session;
  const std::uint32_t foo0 = atom_value("foo", 0);
  const std::uint32_t foo2 = atom_value("foo", 2);
  EXPECT_NE(foo0, foo2);
  EXPECT_EQ(atom_value("foo", 0), foo0);
  EXPECT_EQ(atom_value("foo", 2), foo2);
  // The key is the name, the mark 0x1F and the arity in decimal. The literal is split because the
  // hex escape would otherwise take in the 2.
  EXPECT_EQ(std::string(atom_key(foo2)), std::string("foo\x1F" "2"));
  EXPECT_EQ(atom_name(foo2), "foo");
  EXPECT_EQ(atom_arity(foo2), 2u);
  EXPECT_EQ(atom_find("bar", 1), 0u);
}

TEST(Atoms, NamesHoldingTheMarkOrDigitsStayApart) {
  EngineSession session;
  // "a\x1F" "1"/0 and "a"/1 would read alike without the last mark ending the name.
  const std::uint32_t marked = atom_value("a\x1F" "1", 0);
  const std::uint32_t plain = atom_value("a", 1);
  EXPECT_NE(marked, plain);
  EXPECT_EQ(atom_value("a\x1F" "1", 0), marked);
  EXPECT_EQ(atom_find("a", 1), plain);
  EXPECT_EQ(atom_value("a", 11), atom_value("a", 11));
  EXPECT_NE(atom_value("a", 11), plain);
  // A name given as a view ends at its first NUL, as the C string would.
  EXPECT_EQ(atom_value(std::string_view("a\0b", 3), 1), plain);
  EXPECT_EQ(atom_value(std::string_view("ab", 1), 1), plain);
  // After the index is rebuilt from the trees, every name is found again.
  atoms_reindex();
  EXPECT_EQ(atom_find("a\x1F" "1", 0), marked);
  EXPECT_EQ(atom_value("a", 1), plain);
}

// With 'a' as 97 the first sum is -56 + 97 = 41; unsigned bytes would give 200 + 97 = 297, another
// bucket. The second is 97 + 98 = 195, below 1024, so a mask would change nothing.
TEST(Atoms, BucketsSumSignedBytes) {
  // 0xC8 counts as -56.
  EXPECT_EQ(atom_bucket("\xC8" "a"), static_cast<std::uint32_t>(-56 + 'a') & 1023u);
  EXPECT_EQ(atom_bucket("ab"), static_cast<std::uint32_t>('a' + 'b'));
}

// Walks a bucket's tree in order and checks that keys ascend.
void check_tree(std::uint32_t h, std::string* last, int* count) {
  if (h == 0) return;
  AtomRecord* r = atom_record(h);
  check_tree(r->left, last, count);
  const std::string key = atom_key(h);
  EXPECT_LT(*last, key);
  *last = key;
  ++*count;
  // last now holds this node's key, which the whole right subtree must exceed; the strict
  // comparison also rules out duplicates.
  check_tree(r->right, last, count);
}

TEST(Atoms, ManyAtomsStayFindableAndTheTreesStayOrdered) {
  EngineSession session(1);
  std::map<std::string, std::uint32_t> made;
  for (int i = 0; i < 20000; ++i) {
    const std::string name = "n" + std::to_string(i);
    made[name] = atom_value(name.c_str(), 0);
  }
  for (const auto& [name, handle] : made) EXPECT_EQ(atom_value(name.c_str(), 0), handle);
  int count = 0;
  for (std::uint32_t b = 0; b < kAtomBuckets; ++b) {
    // Order holds within one bucket's tree, so the comparison starts over for each.
    std::string last;
    check_tree(mem[MEM_SIZE + b], &last, &count);
  }
  EXPECT_GE(count, 20000);
}

TEST(Atoms, AFullAtomAreaStopsTheEngine) {
  EngineSession session;
  // Room for a short name but not for its record.
  atom_append_posit = MEM_SIZE + ATOM_AREA_SIZE - 10;
  // The stop happens in a child process, so this engine survives for the second case.
  EXPECT_EXIT(
      {
        prepare_stop();
        atom_value("ab", 0);
      },
      ::testing::ExitedWithCode(255), "prolog: crash in malloc_atom. no space.");
  // Two words from the end not even the name fits. The different message shows that room for the
  // name is taken before room for the record.
  atom_append_posit = MEM_SIZE + ATOM_AREA_SIZE - 2;
  EXPECT_EXIT(
      {
        prepare_stop();
        atom_value("ab", 0);
      },
      ::testing::ExitedWithCode(255), "prolog: crash in malloc_string. no space.");
}

TEST(Declarations, TheCutComesFirstAndSlotsFollowFileOrder) {
  EngineSession session;
  // Slots run from 1, the cut, to 115, msg_out; consult returned the highest when the session was
  // set up.
  EXPECT_EQ(max_bltin_pred_id, 115u);
  const std::uint32_t cut = atom_find("!", 0);
  ASSERT_NE(cut, 0u);
  EXPECT_EQ(atom_builtin_slot(cut), 1u);
  const std::uint32_t first = value_of(mem[directory_entry(cut)]);
  EXPECT_EQ(mem[first] & 0x30000000u, 0x30000000u);
  EXPECT_EQ(atom_builtin_slot(atom_find("vorn_see", 1)), 2u);
  EXPECT_EQ(atom_builtin_slot(atom_find("read", 1)), 46u);
  EXPECT_EQ(atom_builtin_slot(atom_find("msg_out", 1)), 115u);
}

TEST(Declarations, UserClausesForABuiltinAreNeverTried) {
  EngineSession session;
  // The user clause is consulted with a warning, but the goal gives 3, the builtin's sum, and does
  // not print mine.
  EXPECT_EQ(session.run("plus(_, _, _) :- display(mine).\n:- disp_sc, plus(1, 2, X), display(X), nl.\n"),
            "warning from assert: Same head name(plus/3) appears in separated position. at LINE=2, "
            "COLUMN=0\n3\n");
}

TEST(Directory, PredicatesSharingAnEntryKeepTheirOwnClauses) {
  EngineSession session;
  // Find two functors whose records fall on the same directory word.
  std::map<std::uint32_t, std::string> by_entry;
  std::string a, b;
  for (int i = 0; i < 100000 && b.empty(); ++i) {
    const std::string name = "p" + std::to_string(i);
    const std::uint32_t e = directory_entry(atom_value(name.c_str(), 1));
    // emplace leaves an existing entry alone, so on the first clash it->second is the earlier name
    // and name the later one.
    auto [it, fresh] = by_entry.emplace(e, name);
    if (!fresh) {
      a = it->second;
      b = name;
    }
  }
  ASSERT_FALSE(b.empty());
  // Clauses of the two predicates alternate, so their shared directory word has to serve both. The
  // first two directives fail on purpose to force out further solutions: 1 and 2, then no.
  const std::string program = a + "(1).\n" + b + "(x).\n" + a + "(2).\n" + b + "(y).\n" +
                              "fail :- equal(0, 1).\n:- disp_sc, " + a +
                              "(X), display(X), fail.\n:- " + b + "(X), display(X), fail.\n:- " +
                              a + "(2), display(last), nl.\n";
  const std::string out = session.run(program);
  EXPECT_NE(out.find("12no\n"), std::string::npos) << out;
  EXPECT_NE(out.find("xyno\n"), std::string::npos) << out;
  EXPECT_NE(out.find("last\n"), std::string::npos) << out;
}

TEST(Reader, NumbersAndNames) {
  EngineSession session;
  EXPECT_EQ(session.run("n(0x1F).\nq('it''s', 'a.b').\n:- disp_sc, n(X), q(A, B), display(f(X, A, B)), nl.\n"),
            "f(31,it's,a.b)\n");
  // 268435456 is 2^28, one more than 0x0FFFFFFF, and is refused.
  EXPECT_EQ(session.run("m(268435456).\n"), "prolog: syntax error at LINE=1, COLUMN=12\n");
}

TEST(Dispatch, SlotsOutsideTheTableStopTheEngine) {
  EngineSession session;
  const std::uint32_t f = atom_value("rogue", 0);
  atom_set_builtin_slot(f, 200);
  EXPECT_EXIT(
      {
        prepare_stop();
        mc68000_for_aim(3, f);
      },
      ::testing::ExitedWithCode(255), "prolog: crash in mc68000");
  EXPECT_EXIT(
      {
        prepare_stop();
        mc68000_for_aim(7, f);
      },
      ::testing::ExitedWithCode(255), "prolog: crash in mc68000");
}

TEST(Dispatch, ZeroDivisorStopsTheEngine) {
  EngineSession session;
  // run_to_stop exits with 0 if the engine comes back, so a missed stop fails the test. The
  // message is a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(session.run_to_stop(":- divide(1, 0, X).\n"), ::testing::ExitedWithCode(255),
              "prolog: crash in divide\\(\\). argument are miss match");
}

// The fatal stop at a terminal, answered "d", with an interrupt already pending: the dump ends
// at once and the process still reports a failure.
TEST(FatalStop, AnInterruptedDumpStillEndsAsAFailure) {
  EngineSession session;
  // A pseudo terminal on standard input lets the stop ask, and the answer is written before the
  // question. Setting TRANS_quit beforehand is the pending interrupt; the status is then 1, not
  // the 255 of a stop without a terminal.
  EXPECT_EXIT(
      {
        std::fflush(stdout);
        dup2(2, 1);
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::exit(2);
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (terminal < 0 || dup2(terminal, 0) < 0 || write(master, "d\n", 2) != 2) std::exit(2);
        TRANS_quit = 1;
        aim_abort();
      },
      ::testing::ExitedWithCode(1), "Ready to exit");
}

}  // namespace
}  // namespace velquor::prolog
