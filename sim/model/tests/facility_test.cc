/*
 * Checks how design records are created, hung under parents in order, found by name or path,
 * copied into instances and joined to the terminals of a submodule. Designs are built by passing
 * run() a list of words: a leading 0 creates a record and answers with its handle, 1 looks up a
 * path, and 2 takes a class off the loaded list. fac_from_handle turns a handle back into a
 * record, whose fields are then compared directly. The loaded classes, the top slot, the path
 * roots and the observers are process-wide, so tests put back what later tests could trip over.
 */
#include "sim/model/facility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "sim/model/classes.h"
#include "sim/model/install.h"
#include "sim/model/operations.h"
#include "sim/model/tests/design_testing.h"

namespace velquor::model {
namespace {

using testing::atom;
using testing::E;
using testing::pack;
using testing::run;

TEST(PrintType, NamesExactCodesAndTheInvocationFamily) {
  const struct {
    std::uint16_t code;
    const char* name;
  } cases[] = {{0x80B1, "term-internal"}, {0x8F79, "task"}, {0x8FB9, "unknown"},
               {0x9186, "circuit"}, {0x9305, "circuit"}, {0xD206, "shift-right-arithemetic"},
               {0xD042, "task-generate"}, {0xD742, "task-generate"}, {0xDF47, "invoke-with-relay"},
               {0xD045, "unknown"}, {0xD545, "unknown"}, {0x1234, "unknown"},
               {0xD000, "no-arg-or-no-operation"}, {0xD828, "write-memory-by-content"}};
  // The code is streamed in hex so that a failure message shows it as the table writes it.
  for (const auto& c : cases) EXPECT_STREQ(print_type(c.code), c.name) << std::hex << c.code;
}

TEST(Link, MembersStayInNameOrderAndStatementsBySeqNum) {
  FACILITY* m = fac_init(kCodeModule);
  fac_set_name(m, "m");
  FACILITY* b1 = fac_init(0x80B1);
  fac_set_name(b1, "b");
  FACILITY* a = fac_init(0x80B1);
  fac_set_name(a, "a");
  FACILITY* b2 = fac_init(0x80B1);
  fac_set_name(b2, "b");
  // Linking in the order b, a, b makes the second insertion go in front of an existing member and
  // the third land behind one of the same name.
  for (FACILITY* f : {b1, a, b2}) vorn_set_plink(f, m);
  ASSERT_EQ(m->members, a);
  EXPECT_EQ(a->next, b1);
  EXPECT_EQ(b1->next, b2);
  // List order and lookup differ for repeated names: b1 stands before b2 in the list, yet the
  // lookup answers b2.
  EXPECT_EQ(member_named(m, "b"), b2);  // the newest entry of a name comes first
  // Each link raised the count of both ends: a was linked once, and m gained one for each of its
  // three members.
  EXPECT_EQ(a->links, 1);
  EXPECT_EQ(m->links, 3);

  // Statements go to stmts2 of the module, apart from its members. Both carry seq_num 1, so only
  // the tie rule decides the order, and it is the reverse of the one for equal member names.
  FACILITY* s1 = fac_init(0xA0B6);
  s1->seq_num = 1;
  FACILITY* s2 = fac_init(0xA0B6);
  s2->seq_num = 1;
  vorn_set_plink(s1, m);
  vorn_set_plink(s2, m);
  EXPECT_EQ(m->stmts2, s2);  // equal seq_num: newest first
  EXPECT_EQ(s2->next, s1);
}

// Interleaved runs of names, with repeats and a second parent in between, end in the same
// order as one by one insertion into a sorted list: ascending, equal names oldest first.
TEST(Link, InterleavedRunsOfNamesEndInNameOrder) {
  FACILITY* m = fac_init(kCodeModule);
  fac_set_name(m, "runs");
  FACILITY* other = fac_init(kCodeModule);
  fac_set_name(other, "other");
  std::vector<std::pair<std::string, FACILITY*>> expected;
  const char* const prefixes[] = {"r", "t", "o", "a", "s", "q"};
  for (int i = 0; i < 40; ++i) {
    for (const char* p : prefixes) {
      // When i % 7 is 3 the number of the previous round is used again. For example, i = 2 and i =
      // 3 both give "r102", so equal names arrive one full round apart.
      const std::string name = std::string(p) + std::to_string(100 + (i % 7 == 3 ? i - 1 : i));
      FACILITY* f = fac_init(0x80B1);
      fac_set_name(f, name);
      vorn_set_plink(f, m);
      expected.emplace_back(name, f);
    }
    // Members of another parent come in between, so the order under m must not depend on
    // consecutive links sharing one parent. They are left out of expected.
    if (i % 5 == 0) {
      FACILITY* f = fac_init(0x80B1);
      fac_set_name(f, "z" + std::to_string(i));
      vorn_set_plink(f, other);
    }
  }
  // The sort must be stable: equal names have to keep their linking order, which is the
  // oldest-first rule being checked.
  std::stable_sort(expected.begin(), expected.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<FACILITY*> got;
  for (FACILITY* f = m->members; f != nullptr; f = f->next) got.push_back(f);
  // A fatal check, because the loop below indexes expected with positions taken from got.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t k = 0; k < got.size(); ++k) EXPECT_EQ(got[k], expected[k].second) << k;
}

TEST(FacExp, BuildsTheCounterWithTransferLists) {
  FACILITY* m = testing::make_counter("fx_counter");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(find_class("fx_counter"), m);
  FACILITY* q = member_named(m, "q");
  FACILITY* r = member_named(m, "r");
  ASSERT_NE(q, nullptr);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 8);
  ASSERT_NE(r->init_val, nullptr);
  EXPECT_EQ(r->init_val->width, 8);
  FACILITY* par = m->stmts2;
  ASSERT_NE(par, nullptr);
  EXPECT_EQ(par->type, 0xA0B6);
  FACILITY* s1 = par->stmts1;
  ASSERT_NE(s1, nullptr);
  ASSERT_NE(s1->code, nullptr);
  EXPECT_EQ(s1->code->code, 0xD224);
  // The operation is a tree: operand 0 of the register write is its destination r, and operand 1
  // is a nested add, code 0xD204.
  EXPECT_EQ(s1->code->ops[0].facility, r);
  EXPECT_EQ(s1->code->ops[1].operation->code, 0xD204);
  // r is written by statement 1 and read by both statements.
  ASSERT_NE(r->xfer_w, nullptr);
  EXPECT_EQ(r->xfer_w->operation->owner, s1);
  int reads = 0;
  // The read nodes of r form a list with one node per reading operation, so its length is the
  // number of reads.
  for (OperationNode* n = r->xfer_r; n; n = n->next) ++reads;
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(q->xfer_w->operation->owner, s1->next);
  // Find by path from the class.
  EXPECT_EQ(run({1, fac_handle(m), atom("r")}), fac_handle(r));
  // Statements have no names, so a path reaches them by sequence number: statement 1 of the class,
  // then statement 2 under it, which is the one after s1.
  EXPECT_EQ(run({1, fac_handle(m), atom("1/2")}), fac_handle(s1->next));
  // A path that finds nothing answers handle 0 and is not an error.
  EXPECT_EQ(run({1, fac_handle(m), atom("nothing")}), 0u);
  // Handles that name nothing are refused.
  EXPECT_EQ(fac_from_handle(fac_handle(m) + 1), nullptr);
  // Remove takes it off the loaded list only.
  run({2, fac_handle(m)});
  EXPECT_EQ(find_class("fx_counter"), nullptr);
  EXPECT_EQ(member_named(m, "q"), q);
}

TEST(FacExp, NewerClassOfTheSameNameHidesTheOlderUntilRemoved) {
  FACILITY* older = testing::make_counter("twice");
  FACILITY* newer = testing::make_counter("twice");
  EXPECT_EQ(find_class("twice"), newer);
  run({2, fac_handle(newer)});
  EXPECT_EQ(find_class("twice"), older);
  // Both classes have to go, since loaded classes outlive the test. Removing the newer one first
  // is what makes the older visible again.
  run({2, fac_handle(older)});
}

// 36793 is 0x8FB9, which print_type calls "unknown" in the table above. The answer "task"
// therefore shows that creation replaced the code it was sent.
TEST(FacExp, TaskCodeIsStoredAsTask) {
  const std::uint32_t m = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("fx_task"), E});
  const std::uint32_t t =
      run({0, pack(36793, 0, 0), pack(1, 0, 0), atom("t"), pack(2, 0, 0), m, E});
  EXPECT_STREQ(print_type(fac_from_handle(t)->type), "task");
  run({2, m});
}

TEST(Instantiate, ClassItemCopiesMembersAndStatements) {
  FACILITY* c = testing::make_counter("fx_inst");
  const std::uint32_t top = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("fx_top"), E});
  // Each pack() word is a tag for the word after it: 1 is the name, 2 the parent and 13 the class.
  // So this declares u under top as an instance of c.
  const std::uint32_t sub = run({0, pack(37510, 0, 0), pack(1, 0, 0), atom("u"), pack(2, 0, 0),
                                 top, pack(13, 0, 0), fac_handle(c), E});
  FACILITY* u = fac_from_handle(sub);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(u->class_of, c);
  EXPECT_EQ(c->instances->record, u);
  EXPECT_TRUE(c->flags & kFlagIsClass);
  FACILITY* r = member_named(u, "r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->width, 8);
  EXPECT_EQ(member_named(c, "r")->twin, nullptr);  // the mark set is cleared
  ASSERT_NE(u->stmts1, nullptr);                    // a submodule keeps statements in slot 1
  ASSERT_NE(u->stmts1->stmts1, nullptr);
  // The copied statement must write the r of u. If operands were copied as they are, the instance
  // would drive the register of its class.
  EXPECT_EQ(u->stmts1->stmts1->code->ops[0].facility, r);
  run({2, fac_handle(c)});
  run({2, top});
}

FACILITY* Top = nullptr;
// Top is read on each call and not when the function is registered, so the roots can be set before
// install_class fills the slot.
PathRoots test_roots() { return {Top, Top, Top}; }

TEST(Install, CopiesValuesAndPathsFollowTheInstance) {
  FACILITY* c = testing::make_counter("fx_install");
  set_top_slot(&Top);
  set_path_roots(test_roots);
  // The counters keep growing across tests, so a copy is taken and only differences are compared.
  const auto before = Resources;
  ASSERT_EQ(install_class(c, nullptr), 0);
  ASSERT_NE(Top, nullptr);
  EXPECT_STREQ(Top->name, "/");
  FACILITY* r = vorn_get("/r", nullptr);
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->value, nullptr);
  EXPECT_EQ(r->value->words()[0], 0u);  // init_val 0
  FACILITY* q = vorn_get("q", nullptr);
  ASSERT_NE(q, nullptr);
  // The upper half of a word marks unknown bits and the lower half holds data, so this is eight
  // unknown bits.
  EXPECT_EQ(q->value->words()[0], 0x00FF0000u);  // unknown
  EXPECT_EQ(vorn_get("1/2", nullptr), Top->stmts2->stmts1->next);
  // Going up from the top stays at the top, while a path through a register, as on the next line,
  // finds nothing.
  EXPECT_EQ(vorn_get("..", nullptr), Top);
  EXPECT_EQ(vorn_get("r.x", nullptr), nullptr);
  // 1 module, 2 facilities, par and 2 statements; 6 operations.
  EXPECT_EQ(Resources[0] - before[0], 6u);
  EXPECT_EQ(Resources[18] - before[18], 6u);
  // The terms follow the order of the list above: module 56, facilities 2 * 40, par 40 and
  // statements 2 * 32, which makes 240.
  EXPECT_EQ(Resources[1] - before[1], (56 - 8 * 0) + 2 * (56 - 8 * 2) + (56 - 8 * 2) + 2 * (56 - 8 * 3));
  set_path_roots(nullptr);
  Top = nullptr;
  run({2, fac_handle(c)});
}

// Marking a record twice must be harmless, and clearing must drop both the flag and the twin
// pointer so that the same record can be marked again.
TEST(MarkSet, MarksOnceAndClears) {
  FACILITY* a = fac_init(0x80B1);
  mark_set(a);
  mark_set(a);
  EXPECT_TRUE(a->flags & kFlagMarked);
  a->twin = a;
  mark_clear_twins();
  EXPECT_FALSE(a->flags & kFlagMarked);
  EXPECT_EQ(a->twin, nullptr);
  mark_set(a);
  EXPECT_TRUE(a->flags & kFlagMarked);
  mark_clr();
}

}  // namespace
}  // namespace velquor::model

namespace velquor::model {
namespace {

// A submodule declared with terminals a (8 bits), b (8 bits, input) and c, and a class whose
// a is narrower, b an output, and c missing: each fails alone, d links.
TEST(Install, LinkFailuresLeaveOtherTerminalsLinked) {
  // Builds one terminal of width w and returns its handle. Code 33201 is 0x81B1, an input, and
  // 33457 is 0x82B1, an output.
  auto terminal = [](std::uint32_t parent, std::uint32_t code, const char* name, std::uint32_t w) {
    return run({0, pack(code, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent, pack(3, 0, w), E});
  };
  const auto child = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("lk_child"), E});
  terminal(child, 33201, "a", 4);
  terminal(child, 33457, "b", 8);
  terminal(child, 33201, "d", 8);
  const auto face = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("lk_face"), E});
  terminal(face, 33201, "a", 8);
  terminal(face, 33201, "b", 8);
  terminal(face, 33201, "c", 8);
  terminal(face, 33201, "d", 8);
  const auto top = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("lk_top"), E});
  // u takes its terminals from lk_face, while the module installed into it later is lk_child. That
  // difference is what makes the linkage fail.
  run({0, pack(37510, 0, 0), pack(1, 0, 0), atom("u"), pack(2, 0, 0), top, pack(13, 0, 0), face, E});
  FACILITY* t = nullptr;
  set_top_slot(&t);
  ASSERT_EQ(install_class(fac_from_handle(top), nullptr), 0);
  // u is looked up in the installed copy t, not in the class lk_top, because linking works on
  // installed records.
  FACILITY* u = member_named(t, "u");
  ASSERT_NE(u, nullptr);
  ::testing::internal::CaptureStderr();
  // The result is 200 even though d links: one bad terminal is enough for the failure code, but
  // the install still runs to its end.
  EXPECT_EQ(install_class(fac_from_handle(child), u), 200);
  const std::string err = ::testing::internal::GetCapturedStderr();
  for (const char* m : {"I06", "'a' has unmatched bit size. Linkage failed.", "I05",
                        "'b' has unmatched type.     Linkage failed.", "I01",
                        "'c' is unknown terminal.    Linkage failed."})
    EXPECT_NE(err.find(m), std::string::npos) << m << "\n" << err;
  FACILITY* d = member_named(u, "d");
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->flags & kFlagLinked);
  ASSERT_NE(d->link, nullptr);
  // pair joins the two terminals called d. In the link, slot 0 holds the one inside the instance
  // and slot 1 the one on the submodule.
  EXPECT_EQ(d->pair, member_named(u->instance, "d"));
  EXPECT_EQ(d->link->link_terms[0], d->pair);
  EXPECT_EQ(d->link->link_terms[1], d);
  EXPECT_FALSE(member_named(u, "a")->flags & kFlagLinked);
  EXPECT_EQ(u->instance->parent, u);
  EXPECT_STREQ(u->instance->name, "u");
  // The slot points at the local t, so it has to be cleared before the test returns.
  set_top_slot(nullptr);
  for (auto c : {child, face, top}) run({2, c});
}

// The simulator keeps request and hold lists of terminals; a link takes a terminal's place.
RecordNode* Held = nullptr;
std::vector<FACILITY*> Installs;
std::uint16_t Moved = 0;

// Called when a link takes over the flags of a terminal. The expectation also guards against
// surplus calls: a terminal that is not on Held, such as b, would make list_change answer false.
void held_moves(FACILITY* terminal, FACILITY* link, std::uint16_t moved) {
  Moved |= moved;
  EXPECT_TRUE(list_change(Held, terminal, link));
}
void install_seen(FACILITY* instance) { Installs.push_back(instance); }

TEST(Install, ObserversSeeEveryInstallAndEveryMovedHold) {
  auto terminal = [](std::uint32_t parent, const char* name) {
    return run({0, pack(33201, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent, pack(3, 0, 8), E});
  };
  const auto child = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("ob_child"), E});
  terminal(child, "a");
  terminal(child, "b");
  const auto top = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("ob_top"), E});
  run({0, pack(37510, 0, 0), pack(1, 0, 0), atom("u"), pack(2, 0, 0), top, pack(13, 0, 0), child, E});
  Held = nullptr;
  Installs.clear();
  Moved = 0;
  FACILITY* t = nullptr;
  set_top_slot(&t);
  // Both observers are set before the first install, so the install of the top itself is recorded
  // as Installs[0].
  set_install_observer(install_seen);
  set_link_observer(held_moves);
  ASSERT_EQ(install_class(fac_from_handle(top), nullptr), 0);
  FACILITY* u = member_named(t, "u");
  FACILITY* a = member_named(u, "a");
  FACILITY* b = member_named(u, "b");
  ASSERT_NE(a, nullptr);
  // Set between the two installs: a exists only once the top is installed, and its link is made
  // only when the child is.
  a->flags |= kFlagHeld | kFlagRequested;  // held by set and requested before the install
  FACILITY* other = fac_init(0x80B1);
  push_record(&Held, a);
  push_record(&Held, other);
  FACILITY* instance = nullptr;
  ASSERT_EQ(install_class(fac_from_handle(child), u, &instance), 0);
  ASSERT_EQ(Installs.size(), 2u);
  EXPECT_EQ(Installs[0], t);
  EXPECT_EQ(Installs[1], instance);
  EXPECT_EQ(Moved, kFlagHeld | kFlagRequested);
  // push_record adds at the front, so other comes before a. The link must take the exact place of
  // a, leaving other untouched.
  EXPECT_EQ(Held->record, other);
  EXPECT_EQ(Held->next->record, a->link);
  // The flags move and are not copied: the link now has both and the terminal has neither.
  EXPECT_EQ(a->link->flags & (kFlagHeld | kFlagRequested), kFlagHeld | kFlagRequested);
  EXPECT_EQ(a->flags & (kFlagHeld | kFlagRequested), 0);
  EXPECT_EQ(b->link->flags & kFlagHeld, 0);
  // a is no longer on the list, so there is nothing to replace.
  EXPECT_FALSE(list_change(Held, a, b));
  set_install_observer(nullptr);
  set_link_observer(nullptr);
  set_top_slot(nullptr);
  for (auto c : {child, top}) run({2, c});
}

}  // namespace
}  // namespace velquor::model
