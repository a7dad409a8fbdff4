/*
 * Tests the two stages behind a design record without a Prolog engine: RecordFlattener, which
 * turns a term into words, and check_record, which accepts or refuses the finished words. For the
 * first stage, terms are built as small trees, written into a plain array in the clause store's
 * layout, and flattened from there, with variable cells bound by hand in the same array. The
 * second stage needs no terms; its tests pass word vectors directly. Both report a RecordFault, so
 * a test can tell which rule refused the input.
 */
#include "prolog/design_record_words.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace velquor::prolog {
namespace {

constexpr std::uint32_t kDot = 0x100, kPack = 0x101, kNil = 0x102, kFoo = 0x103, kName = 0x104;
// The offset keeps the two kinds of handle apart, so an atom handle that reached a record
// untranslated would show: kName is 0x104, its key text 0x10104.
constexpr std::uint32_t kKeyOffset = 0x10000;  // test key-text handle of an atom handle

// Terms written into a word array the way the clause store lays them out: a structure is its
// functor word, its end word (index of the last word of its argument run) and its arguments
// inline; variables are G_VAL words naming two-word cells of a global block.
struct T {
  // value holds the integer, the atom handle, the functor's handle or the variable number,
  // depending on kind; args is used for structures only.
  enum Kind { kInt, kAtom, kStruct, kVar } kind;
  std::uint32_t value = 0;
  std::vector<T> args;
};
T I(std::uint32_t v) { return {T::kInt, v, {}}; }
T A(std::uint32_t h) { return {T::kAtom, h, {}}; }
T V(std::uint32_t n) { return {T::kVar, n, {}}; }
T S(std::uint32_t f, std::vector<T> args) { return {T::kStruct, f, std::move(args)}; }
// Builds f(first, second) without copying `second`, so long chains stay linear.
T cons(std::uint32_t f, T first, T second) {
  T t{T::kStruct, f, {}};
  // The elements of a braced list are const and would be copied, subtree and all; pushing them one
  // by one lets them be moved.
  t.args.reserve(2);
  t.args.push_back(std::move(first));
  t.args.push_back(std::move(second));
  return t;
}
T L(std::initializer_list<T> items, T tail = A(kNil)) {
  T list = tail;
  for (auto it = std::rbegin(items); it != std::rend(items); ++it) list = S(kDot, {*it, list});
  return list;
}

class Words {
 public:
  // Variable cells sit at 1000 and 2000, code from 50000 up. The largest user,
  // RecordBufferIsBounded, writes 12286 + 12289 + 15001 words of code and so ends below 89600.
  // Writes are not checked against the size, so a bigger test needs a bigger array.
  Words() : mem(100000, 0) {}
  // Writes a structure at the next free code word and returns its position.
  std::uint32_t code(const T& t) {
    std::uint32_t at = top_;
    write(t, false);
    return at;
  }
  // Binds global cell n of `base` to an integer, an atom, or a structure at a position.
  void bind_int(std::uint32_t base, std::uint32_t n, std::uint32_t v) { mem[base + 2 * n] = 0x40000000u | v; }
  // The second word of the cell names the block holding the structure's own variables, which may
  // differ from the block the cell is in.
  void bind_struct(std::uint32_t base, std::uint32_t n, std::uint32_t pos, std::uint32_t b) {
    mem[base + 2 * n] = 0x10000000u | pos;
    mem[base + 2 * n + 1] = b;
  }
  // Takes the address of the target cell, not a variable number: variable 2 of block 1000 is 1004.
  void bind_link(std::uint32_t base, std::uint32_t n, std::uint32_t cell) {
    mem[base + 2 * n] = 0x30000000u | cell;
  }
  // An unbound cell has a tag of its own; the zeros the array starts with do not count as one.
  void unbind(std::uint32_t base, std::uint32_t n) { mem[base + 2 * n] = 0x20000000u; }

  std::vector<std::uint32_t> mem;

 private:
  // The top bit says that another argument follows in the same run. For a structure it goes on the
  // functor word, not on its last argument.
  void write(const T& t, bool more) {
    std::uint32_t m = more ? 0x80000000u : 0;
    switch (t.kind) {
      case T::kInt: mem[top_++] = m | 0x40000000u | t.value; return;
      case T::kAtom: mem[top_++] = m | 0x50000000u | t.value; return;
      case T::kVar: mem[top_++] = m | 0x30000000u | t.value; return;
      case T::kStruct: {
        std::uint32_t at = top_;
        mem[top_++] = m | 0x60000000u | t.value;
        ++top_;
        for (std::size_t i = 0; i < t.args.size(); ++i) write(t.args[i], i + 1 < t.args.size());
        // The end is known only once the arguments are written. A list [1] at 50000 has its
        // functor there, end word 50003 at 50001, the integer at 50002 and [] at 50003.
        mem[at + 1] = top_ - 1;
        return;
      }
    }
  }
  std::uint32_t top_ = 50000;
};

class FlattenTest : public ::testing::Test {
 protected:
  FlattenTest() {
    cx_.dot = kDot;
    cx_.pack = kPack;
    cx_.key_handle = [](std::uint32_t h) { return h + kKeyOffset; };
  }
  // Integers and atoms go straight to the flattener; other terms are first written as code, with
  // variables looked up in the block at base. The count is reset so that one test can flatten
  // several terms.
  RecordFault flatten(const T& t, std::uint32_t base = 1000) {
    cx_.mem = w_.mem.data();
    record_.count = 0;
    RecordFlattener f(cx_, record_);
    switch (t.kind) {
      case T::kInt: return f.integer(t.value);
      case T::kAtom: return f.atom(t.value);
      default: return f.structure(w_.code(t), base);
    }
  }
  std::vector<std::uint32_t> words() const {
    return {record_.words.begin(), record_.words.begin() + record_.count};
  }
  Words w_;
  RecordFlattener::Context cx_;
  DesignRecord record_;
};

constexpr std::uint32_t kNilKey = kNil + kKeyOffset;

// The first argument is shifted up 16 bits. A count of 0 adds nothing, while 1 puts 2 in the high
// byte and 14 puts 15; 15 would need 16, past the four bits used, and gives no word.
TEST(PackWordTest, CountsMapOntoTheHighByte) {
  EXPECT_EQ(pack_word(0xD2, 0, 0x20), 0x00D20020u);
  EXPECT_EQ(pack_word(0xD0, 1, 0x44), 0x02D00044u);
  EXPECT_EQ(pack_word(0xD222, 0, 0), 0xD2220000u);
  EXPECT_EQ(pack_word(0xFFFF, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(pack_word(0, 14, 0), 0x0F000000u);
  EXPECT_EQ(pack_word(0, 15, 0), std::nullopt);
}

TEST_F(FlattenTest, IntegersAtomsListsAndPacks) {
  ASSERT_EQ(flatten(I(7)), RecordFault::kNone);
  EXPECT_EQ(words(), (std::vector<std::uint32_t>{7}));
  ASSERT_EQ(flatten(A(kName)), RecordFault::kNone);
  EXPECT_EQ(words(), (std::vector<std::uint32_t>{kName + kKeyOffset}));
  // [0, [1, 2], 3]: each list followed by the handle of its [] tail.
  ASSERT_EQ(flatten(L({I(0), L({I(1), I(2)}), I(3)})), RecordFault::kNone);
  EXPECT_EQ(words(), (std::vector<std::uint32_t>{0, 1, 2, kNilKey, 3, kNilKey}));
  ASSERT_EQ(flatten(L({I(0), S(kPack, {I(0xB8E0), I(0), I(0)}), A(kName),
                       S(kPack, {I(0xD0), I(1), I(0x44)})})),
            RecordFault::kNone);
  EXPECT_EQ(words(), (std::vector<std::uint32_t>{0, 0xB8E00000u, kName + kKeyOffset,
                                                 0x02D00044u, kNilKey}));
  ASSERT_EQ(flatten(S(kPack, {I(0xD2), I(0), I(0x20)})), RecordFault::kNone);
  EXPECT_EQ(words(), (std::vector<std::uint32_t>{0x00D20020u}));
  // An open list ends with the words of its tail.
  ASSERT_EQ(flatten(L({I(1)}, I(9))), RecordFault::kNone);
  EXPECT_EQ(words(), (std::vector<std::uint32_t>{1, 9}));
}

TEST_F(FlattenTest, VariablesAreFollowedToTheirValues) {
  // Both blocks have a variable 0. The inner list's one must be read from 2000, giving 6; in 1000
  // it would find the inner list again. Variable 1 goes from cell 1002 to 1004, which holds the
  // pack term, whose variable 3 at 1006 supplies 0x11.
  const std::uint32_t base = 1000, other = 2000;
  std::uint32_t inner = w_.code(L({I(5), V(0)}));  // its variable belongs to `other`
  w_.bind_int(other, 0, 6);
  w_.bind_struct(base, 0, inner, other);
  w_.bind_link(base, 1, base + 2 * 2);  // variable 1 -> variable 2 -> 0xD121 pack
  w_.bind_struct(base, 2, w_.code(S(kPack, {I(0xD121), I(0), V(3)})), base);
  w_.bind_int(base, 3, 0x11);
  ASSERT_EQ(flatten(L({V(0), V(1)}), base), RecordFault::kNone);
  EXPECT_EQ(words(), (std::vector<std::uint32_t>{5, 6, kNilKey, 0xD1210011u, kNilKey}));
}

TEST_F(FlattenTest, RefusedTerms) {
  const std::uint32_t base = 1000;
  w_.unbind(base, 0);
  struct Bad {
    T term;
    RecordFault fault;
  };
  // An unknown structure has one fault at the top and another inside a list. An unbound variable
  // is refused as an element and as a tail alike, with the fault an atom inside pack also gets.
  const Bad cases[] = {
      {S(kFoo, {I(1)}), RecordFault::kVarOut1},
      {L({I(1), S(kFoo, {I(1)})}), RecordFault::kStrArgOut1},
      {L({I(1), V(0)}), RecordFault::kStrArgOut2},
      {L({I(1)}, V(0)), RecordFault::kStrArgOut2},
      {S(kPack, {A(kName), I(0), I(0)}), RecordFault::kStrArgOut2},
      {L({S(kPack, {I(1), I(15), I(2)})}), RecordFault::kStrArgOut3},
  };
  for (const Bad& b : cases) EXPECT_EQ(flatten(b.term, base), b.fault);
  EXPECT_STREQ(record_fault_message(RecordFault::kStrArgOut3),
               "CRASH in trn_fac_exp: str_arg_out3 maybe nof_args > 13");
}

TEST_F(FlattenTest, RecordBufferIsBounded) {
  // 4095 integers and the [] handle fill the buffer exactly; one more is refused.
  T list = A(kNil);
  for (int i = 0; i < 4095; ++i) list = cons(kDot, I(1), std::move(list));
  EXPECT_EQ(flatten(list), RecordFault::kNone);
  EXPECT_EQ(record_.count, 4096u);
  EXPECT_EQ(flatten(cons(kDot, I(1), std::move(list))), RecordFault::kTooLong);
  // The refused word must not be counted, or words() would read past the buffer.
  EXPECT_EQ(record_.count, 4096u);
  // Nesting deeper than the buffer is refused without running the stack out.
  T nest = I(1);
  // Nests through the first element, so the innermost 1 comes out before any [] handle. Written in
  // full the record would be 5001 words.
  for (int i = 0; i < 5000; ++i) nest = cons(kDot, std::move(nest), A(kNil));
  EXPECT_EQ(flatten(nest), RecordFault::kTooLong);
}

TEST_F(FlattenTest, TokenListEndIsExtendedOnTheWay) {
  // A list cell whose tail is the unread end of a token list.
  std::uint32_t cell = 60000;
  w_.mem[cell] = 0x60000000u | kDot;
  w_.mem[cell + 1] = cell + 3;
  // The integer 4 with the top bit set, since the tail follows. The next word has the token-end
  // tag; the callback overwrites it with [], and the flattener must read it again to produce the
  // second word.
  w_.mem[cell + 2] = 0xC0000004u;
  w_.mem[cell + 3] = 0x70000000u;
  int calls = 0;
  cx_.extend_tokens = [&](std::uint32_t at) {
    ++calls;
    w_.mem[at] = 0x50000000u | kNil;
    return true;
  };
  cx_.mem = w_.mem.data();
  record_.count = 0;
  RecordFlattener f(cx_, record_);
  ASSERT_EQ(f.structure(cell, 0), RecordFault::kNone);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(words(), (std::vector<std::uint32_t>{4, kNilKey}));
}

// Shorthands for record words.
constexpr std::uint32_t P(std::uint32_t code, std::uint32_t low = 0) { return (code << 16) | low; }
constexpr std::uint32_t kEnd = 0xFFFF0000u;
constexpr std::uint32_t H = 0x500, H2 = 0x510, H3 = 0x520, NAME = 0x530;

struct RecordCase {
  const char* what;
  std::vector<std::uint32_t> words;
  RecordFault fault;
};

// In a make record an item word has its number in the high half and often a count or width in the
// low half: 0xB0014 is item 11 with 20 bits, which take two words, so 0xB0020 with one word is
// short. In a set record the same item 11 takes a handle instead. Operations are in prefix form,
// 0xD201 followed by its two operands, and no word marks where they end. The empty vector checks
// that the length is tested before the first word is read.
TEST(CheckRecordTest, ShapesAndTheirRefusals) {
  const RecordCase cases[] = {
      {"module class", {0, P(0x9005), 0x10000, NAME, kEnd}, RecordFault::kNone},
      {"input terminal", {0, P(0x81B1), 0x10000, NAME, 0x20000, H, 0x30008, kEnd},
       RecordFault::kNone},
      {"statement s := a & b",
       {0, P(0xB8E0), 0x60001, 0x50000, P(0xD222), H, P(0xD201), P(0xD121), H2, P(0xD121), H3,
        0x20000, H, kEnd},
       RecordFault::kNone},
      {"register with init_val of 20 bits", {0, P(0x89B1), 0xB0014, 9029, 1, 0x40000, 7, kEnd},
       RecordFault::kNone},
      {"task, class and flags", {0, P(0x8FB9), 0xA0000, 0xD0000, H, 0x60003, kEnd},
       RecordFault::kNone},
      {"constant of 20 bits", {0, P(0xB8E0), 0x50000, P(0xD001, 20), 9029, 1, kEnd},
       RecordFault::kNone},
      {"every operation shape",
       {0, P(0xB8E0), 0x50000, P(0xD31A),
        P(0xD342), 0, H, P(0xD102, 0), P(0xD104), P(0xD121), H,             // task-generate, 1 op
        P(0xD244), H, H2,                                                   // invoke-and-read
        P(0xD326), H, P(0xD241), 1, 2, P(0xD248), H, H2,                    // write-memory
        kEnd},
       RecordFault::kNone},
      {"segment call, relay, return",
       {0, P(0xB8E0), 0x50000, P(0xD209), P(0xD48A), H, 77, H2, H3, P(0xD20C), P(0xD443), 5, H,
        P(0xD001, 1), 1, P(0xD001, 1), 0, P(0xD249), H, H2, kEnd},
       RecordFault::kNone},
      {"find", {1, 0, NAME}, RecordFault::kNone},
      {"remove", {2, H}, RecordFault::kNone},
      {"set args", {4, H, 0x70002, H2, H3}, RecordFault::kNone},
      {"set init state", {4, H, 0xB0000, H2}, RecordFault::kNone},
      {"words after the end are ignored", {2, H, 0x999}, RecordFault::kNone},
      {"opcode 3", {3, H}, RecordFault::kOpcode},
      {"empty record", {}, RecordFault::kOpcode},
      {"find without name", {1, 0}, RecordFault::kOpcode},
      {"rom type", {0, P(0x8AB1), kEnd}, RecordFault::kCreate},
      {"type in the low half", {0, 0x9005, kEnd}, RecordFault::kCreate},
      {"item 7", {0, P(0x9005), 0x70000, kEnd}, RecordFault::kAttribute},
      {"no end mark", {0, P(0x9005), 0x10000, NAME}, RecordFault::kAttribute},
      {"init_val short", {0, P(0x89B1), 0xB0020, 1}, RecordFault::kAttribute},
      {"set attribute 8", {4, H, 0x80000}, RecordFault::kSetAttribute},
      {"set args short", {4, H, 0x70003, H2}, RecordFault::kSetAttribute},
      {"subtract", {0, P(0xB8E0), 0x50000, P(0xD205), P(0xD121), H, P(0xD121), H2, kEnd},
       RecordFault::kCode},
      {"operation cut short", {0, P(0xB8E0), 0x50000, P(0xD201), P(0xD121), H}, RecordFault::kCode},
  };
  for (const RecordCase& c : cases) {
    EXPECT_EQ(check_record(c.words.data(), static_cast<std::uint32_t>(c.words.size())), c.fault)
        << c.what;
  }
}

TEST(CheckRecordTest, HandlesAreCheckedButRawWordsAreNot) {
  auto ok = [](std::uint32_t h) { return h < 0x1000; };
  // The words after 0xD241 and after 0x40000 are plain data, so values far above the 0x1000 limit
  // must pass. Below, the same kind of value after 0x20000 is a handle and is refused.
  std::vector<std::uint32_t> good = {0, P(0xB8E0), 0x50000, P(0xD241), 0x7777777, 0x8888888,
                                     0x40000, 0x9999999, kEnd};
  EXPECT_EQ(check_record(good.data(), 9, ok), RecordFault::kNone);
  std::vector<std::uint32_t> bad = {0, P(0x9005), 0x20000, 0x7777777, kEnd};
  EXPECT_EQ(check_record(bad.data(), 5, ok), RecordFault::kHandle);
  std::vector<std::uint32_t> none = {1, 0, 0};  // find with scope 0 and no name handle
  EXPECT_EQ(check_record(none.data(), 3, ok), RecordFault::kNone);
}

TEST(CheckRecordTest, EveryAcceptedTypeCode) {
  for (std::uint32_t code : {0x80B1, 0x81B1, 0x82B1, 0x83B1, 0x843D, 0x853D, 0x863D, 0x89B1,
                             0x8BB1, 0x8C55, 0x8D55, 0x8E96, 0x8FB9, 0x9005, 0x9186, 0x9286,
                             0x9305, 0xA0B6, 0xA376, 0xA476, 0xAB6D, 0xB8E0, 0xB96D}) {
    EXPECT_TRUE(record_type_accepted(code)) << std::hex << code;
  }
  // Several of these differ from an accepted code in one byte only, such as 0x8F79 from 0x8FB9 and
  // 0xAA6D from 0xAB6D, so the whole code has to be compared.
  for (std::uint32_t code : {0x8AB1, 0x873D, 0x88F0, 0xAA6D, 0xB16D, 0xB276, 0x8F79}) {
    EXPECT_FALSE(record_type_accepted(code)) << std::hex << code;
  }
}

}  // namespace
}  // namespace velquor::prolog
