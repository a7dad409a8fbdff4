#include "sim/model/attributes.h"

#include <gtest/gtest.h>

#include <string>

#include "runtime/arena.h"
#include "sim/model/classes.h"
#include "sim/model/operations.h"
#include "sim/model/tests/design_testing.h"

namespace velquor::model {
namespace {

using testing::atom;
using testing::E;
using testing::pack;
using testing::run;

int n(Attr a) { return static_cast<int>(a); }

TEST(KeywordModule, TwentyKeywordsInDescendingOrderEachItsOwnValue) {
  attr_init();
  ASSERT_NE(MOD_keyword, nullptr);
  EXPECT_STREQ(MOD_keyword->name, "keyword_module");
  EXPECT_EQ(MOD_keyword->type, 0x0001);
  EXPECT_EQ(MOD_keyword->links, 20);
  std::string order;
  int count = 0;
  for (FACILITY* k = MOD_keyword->members; k != nullptr; k = k->next, ++count) {
    order += std::string(k->name) + " ";
    EXPECT_EQ(k->type, 0x4001);
    EXPECT_EQ(k->links, 1);
    EXPECT_EQ(k->parent, MOD_keyword);
    EXPECT_EQ(k->state, k);
  }
  EXPECT_EQ(count, 20);
  EXPECT_EQ(order,
            "xfer_w xfer_r width type twin seq_num parent pair nof_args name map_tbl length "
            "is_class instance init_val default code class argument args ");
  for (int i = 0; i < kAttrCount; ++i) {
    EXPECT_STREQ(VORN_attr[i]->name, VORN_attr_name[i]);
    EXPECT_EQ(attr_number(VORN_attr_name[i]), i);
  }
  EXPECT_EQ(attr_number("module"), -1);
  attr_init();  // once only
  EXPECT_EQ(VORN_attr[0]->parent, MOD_keyword);
}

TEST(Attributes, GetAndSetByNumber) {
  FACILITY* m = testing::make_counter("at_counter");
  FACILITY* r = member_named(m, "r");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(attr_get(r, n(Attr::Parent), 0), fac_handle(m));
  EXPECT_EQ(attr_get(r, n(Attr::Width), 0), 8u);
  EXPECT_EQ(attr_get(r, n(Attr::Name), 0), runtime::arena_handle(r->name));
  EXPECT_EQ(attr_get(r, n(Attr::IsClass), 0), 0u);
  EXPECT_EQ(attr_get(r, n(Attr::Class), 0), 0u);  // unset: 0
  EXPECT_EQ(attr_get(r, n(Attr::MapTbl), 0), 0u);
  EXPECT_EQ(attr_get(m, n(Attr::Width), 0), 0u);
  EXPECT_EQ(attr_value(r, Attr::InitVal), r->init_val);
  // xfer lists: the newest operation first; r is read by both statements.
  EXPECT_NE(attr_get(r, n(Attr::XferR), 0), 0u);
  EXPECT_NE(attr_get(r, n(Attr::XferR), 1), 0u);
  EXPECT_EQ(attr_get(r, n(Attr::XferR), 2), 0u);
  const std::uint32_t first = attr_get(r, n(Attr::XferR), 0);
  attr_unset(r, n(Attr::XferR), first);
  EXPECT_NE(attr_get(r, n(Attr::XferR), 0), first);
  EXPECT_EQ(attr_get(r, n(Attr::XferR), 1), 0u);

  // Negative widths and seq_nums come back sign-extended.
  FACILITY* s = m->stmts2;
  ASSERT_TRUE(attr_set(s, n(Attr::SeqNum), 0, 0xFFFF));
  EXPECT_EQ(attr_get(s, n(Attr::SeqNum), 0), 0xFFFFFFFFu);
  ASSERT_TRUE(attr_set(s, n(Attr::SeqNum), 0, 1));
  EXPECT_EQ(attr_get(s, n(Attr::Code), 0), 0u);  // a block has no code of its own
  EXPECT_EQ(attr_get(s->stmts1, n(Attr::Code), 0), runtime::arena_handle(s->stmts1->code));

  ASSERT_TRUE(attr_set(m, n(Attr::IsClass), 0, 0));
  EXPECT_EQ(attr_get(m, n(Attr::IsClass), 0), 0x4000u);

  // instance keeps every value, the newer first; unset takes one.
  FACILITY* a = fac_init(kCodeModule);
  FACILITY* b = fac_init(kCodeModule);
  ASSERT_TRUE(attr_set(m, n(Attr::Instance), 0, fac_handle(a)));
  ASSERT_TRUE(attr_set(m, n(Attr::Instance), 0, fac_handle(b)));
  EXPECT_EQ(attr_get(m, n(Attr::Instance), 0), fac_handle(b));
  EXPECT_EQ(attr_get(m, n(Attr::Instance), 1), fac_handle(a));
  attr_unset(m, n(Attr::Instance), fac_handle(b));
  EXPECT_EQ(attr_get(m, n(Attr::Instance), 0), fac_handle(a));

  // Single attributes replace and go.
  ASSERT_TRUE(attr_set(r, n(Attr::Pair), 0, fac_handle(a)));
  ASSERT_TRUE(attr_set(r, n(Attr::Pair), 0, fac_handle(b)));
  EXPECT_EQ(attr_get(r, n(Attr::Pair), 0), fac_handle(b));
  attr_unset(r, n(Attr::Pair), 0);
  EXPECT_EQ(attr_get(r, n(Attr::Pair), 0), 0u);
  attr_unset(r, n(Attr::Pair), 0);  // absent: nothing

  // Words that name nothing, and numbers without a slot, change nothing.
  EXPECT_FALSE(attr_set(r, n(Attr::Pair), 0, fac_handle(a) + 1));
  EXPECT_FALSE(attr_set(r, n(Attr::Parent), 0, fac_handle(r)));
  EXPECT_FALSE(attr_set(r, n(Attr::InitVal), 0, fac_handle(a)));  // a register's is a value
  EXPECT_FALSE(attr_set(r, 20, 0, 0));
  EXPECT_FALSE(attr_set(r, n(Attr::Argument), 0, fac_handle(a)));  // no argument array
  EXPECT_EQ(attr_get(r, -1, 0), 0u);
  run({2, fac_handle(m)});
}

// type and args keep every word (the newest first), map_tbl one; unset takes the word given.
TEST(Attributes, KeptWordsOfEveryListAndSingleForm) {
  struct Case {
    Attr attr;
    bool many;
  };
  FACILITY* m = testing::make_counter("at_kept");
  FACILITY* r = member_named(m, "r");
  ASSERT_NE(r, nullptr);
  for (const Case& c : {Case{Attr::Type, true}, Case{Attr::Args, true}, Case{Attr::MapTbl, false}}) {
    SCOPED_TRACE(VORN_attr_name[n(c.attr)]);
    EXPECT_EQ(attr_get(r, n(c.attr), 0), 0u);
    ASSERT_TRUE(attr_set(r, n(c.attr), 1, 5));
    ASSERT_TRUE(attr_set(r, n(c.attr), 2, 7));
    EXPECT_EQ(attr_get(r, n(c.attr), 0), 7u);
    EXPECT_EQ(attr_get(r, n(c.attr), 1), c.many ? 5u : 0u);
    attr_unset(r, n(c.attr), 7);
    EXPECT_EQ(attr_get(r, n(c.attr), 0), c.many ? 5u : 0u);
    attr_unset(r, n(c.attr), 5);
    EXPECT_EQ(attr_get(r, n(c.attr), 0), 0u);
  }
  // The forms do not mix: each number keeps its own words.
  ASSERT_TRUE(attr_set(r, n(Attr::Type), 0, 3));
  ASSERT_TRUE(attr_set(r, n(Attr::MapTbl), 0, 4));
  EXPECT_EQ(attr_get(r, n(Attr::Type), 0), 3u);
  EXPECT_EQ(attr_get(r, n(Attr::Args), 0), 0u);
  EXPECT_EQ(attr_get(r, n(Attr::MapTbl), 0), 4u);
  run({2, fac_handle(m)});
}

// code, xfer_r and xfer_w take operations; a handle is taken only when a statement of the
// record's module holds that operation.
TEST(Attributes, OperationsOfTheSameModuleOnly) {
  FACILITY* m = testing::make_counter("at_ops");
  FACILITY* other = testing::make_counter("at_ops_other");
  FACILITY* r = member_named(m, "r");
  FACILITY* s = m->stmts2->stmts1;  // a statement with code
  ASSERT_NE(r, nullptr);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->code, nullptr);
  const std::uint32_t own = runtime::arena_handle(s->code);
  const int first_sub = opr_facility_count(s->code->code);
  ASSERT_GT(s->code->nops, first_sub);  // the counter's write holds an addition
  const std::uint32_t inner = runtime::arena_handle(s->code->ops[first_sub].operation);
  const std::uint32_t foreign = runtime::arena_handle(other->stmts2->stmts1->code);
  struct Case {
    FACILITY* record;
    Attr attr;
    std::uint32_t word;
    bool taken;
  };
  const Case cases[] = {
      {s, Attr::Code, own, true},
      {s, Attr::Code, foreign, false},  // another module's
      {s, Attr::Code, 0, false},
      {r, Attr::Code, own, false},      // not a statement
      {r, Attr::XferR, own, true},
      {r, Attr::XferW, inner, true},
      {r, Attr::XferW, foreign, false},
      {r, Attr::XferR, own + 1, false},  // inside a record, not one
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(VORN_attr_name[n(c.attr)]) + " " + std::to_string(c.word));
    const std::uint32_t before = attr_get(c.record, n(c.attr), 0);
    EXPECT_EQ(attr_set(c.record, n(c.attr), 0, c.word), c.taken);
    EXPECT_EQ(attr_get(c.record, n(c.attr), 0), c.taken ? c.word : before);
  }
  run({2, fac_handle(m)});
  run({2, fac_handle(other)});
}

// A set-attribute record for code carries the operation's words, as a make record does.
TEST(Attributes, CodeFromTheWordsOfASetAttributeRecord) {
  FACILITY* m = testing::make_counter("at_code");
  FACILITY* s = m->stmts2->stmts1;
  ASSERT_NE(s, nullptr);
  const OPERATION* old = s->code;
  run({4, fac_handle(s), pack(5, 0, 0), 0xD0010000u | 8, 0x2A});  // a constant 8-bit 42
  ASSERT_NE(s->code, old);
  EXPECT_EQ(s->code->code, 0xD001);
  ASSERT_NE(s->code->value, nullptr);
  EXPECT_EQ(s->code->value->words()[0], 0x2Au);
  run({4, fac_handle(s), pack(5, 0, 0), 0xD0010000u | 8});  // cut short: unchanged
  EXPECT_EQ(s->code->value->words()[0], 0x2Au);
  run({2, fac_handle(m)});
}

// The set-attribute record of the record builtin goes through the numbered attributes.
TEST(Attributes, SetAttributeRecords) {
  const std::uint32_t m = run({0, pack(36869, 0, 0), pack(1, 0, 0), atom("at_fsm"), E});
  const std::uint32_t st = run({0, pack(35925, 0, 0), pack(1, 0, 0), atom("st"), pack(2, 0, 0), m, E});
  const std::uint32_t s0 = run({0, pack(36502, 0, 0), pack(1, 0, 0), atom("s0"), pack(2, 0, 0), st, E});
  const std::uint32_t t = run({0, pack(36793, 0, 0), pack(1, 0, 0), atom("t"), pack(2, 0, 0), st, E});
  const std::uint32_t r = run({0, pack(35249, 0, 0), pack(1, 0, 0), atom("r"), pack(2, 0, 0), m,
                               pack(3, 0, 8), E});
  FACILITY* task = fac_from_handle(t);
  EXPECT_EQ(run({4, t, pack(7, 0, 3), r, 0, s0}), 0u);
  EXPECT_EQ(attr_get(task, n(Attr::NofArgs), 0), 3u);
  EXPECT_EQ(attr_get(task, n(Attr::Argument), 0), r);
  EXPECT_EQ(attr_get(task, n(Attr::Argument), 1), 0u);
  EXPECT_EQ(attr_get(task, n(Attr::Argument), 2), s0);
  EXPECT_EQ(attr_get(task, n(Attr::Argument), 3), 0u);
  run({4, st, pack(11, 0, 0), s0});
  EXPECT_EQ(attr_get(fac_from_handle(st), n(Attr::InitVal), 0), s0);
  // init_val with a width: a new value from the words.
  run({4, r, pack(11, 0, 8), 0x000000A5});
  const VALUE* v = attr_value(fac_from_handle(r), Attr::InitVal);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->width, 8);
  EXPECT_EQ(v->words()[0], 0xA5u);
  // A damaged argument word leaves that argument unset; a handle that names nothing is ignored.
  EXPECT_EQ(run({4, t, pack(7, 0, 1), s0 + 1}), 0u);
  EXPECT_EQ(attr_get(task, n(Attr::NofArgs), 0), 1u);
  EXPECT_EQ(attr_get(task, n(Attr::Argument), 0), 0u);
  EXPECT_EQ(run({4, t + 1, pack(7, 0, 1), r}), 0u);
  run({2, m});
}

}  // namespace
}  // namespace velquor::model
