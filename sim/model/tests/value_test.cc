/*
 * Checks the storage rules and basic operations of four-state vectors on small literal inputs.
 * Operands are mostly written as text through V, passed to one operation, and the result is
 * compared as text, as raw plane words or by pointer. Operands from V must go back through
 * value_free, while VALUE objects on the stack release their own words. For the saved form, saved
 * turns a value into bytes and stream_of turns bytes into a readable stream, so a test can also
 * feed in cut or malformed data.
 */
#include "sim/model/value.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "sim/model/tests/value_testing.h"
#include "sim/model/value_ops.h"
#include "tests/support/temp_files.h"

namespace velquor::model {
namespace {

using testing::text;
using testing::V;

TEST(Value, SharedConstantsSurviveFreeAndAreNeverWritten) {
  value_free(VALUE_one);
  value_free(nullptr);
  EXPECT_EQ(text(VALUE_one), "1");
  EXPECT_EQ(VALUE_one->share, 1);
  // Given as a destination, a constant counts as none: the result is a fresh value.
  VALUE* a = V("0");
  // The operand a is only read here; r is a separate record and needs its own value_free.
  VALUE* r = vorn_or(a, a, VALUE_one);
  EXPECT_NE(r, VALUE_one);
  EXPECT_EQ(text(VALUE_one), "1");
  // Also when the constant is the operand itself.
  VALUE* c = vorn_com(VALUE_one, VALUE_one);
  EXPECT_NE(c, VALUE_one);
  EXPECT_EQ(text(c), "0");
  EXPECT_EQ(text(VALUE_one), "1");
  value_free(c);
  EXPECT_EQ(text(VALUE_zero), "0");
  EXPECT_EQ(text(VALUE_unknown), "u");
  EXPECT_EQ(text(VALUE_pseudo), "?");
  value_free(r);
  value_free(a);
}

TEST(Value, ToIntUsesTheLowThirtyTwoBitsOnly) {
  VALUE* v = value_alloc(40);
  value_set_zero(v);
  v->words()[0] = 0x5678;
  v->words()[1] = 0x1234;
  v->words()[2] = 0x00080000;  // bit 35 unknown
  // The pointer refers to one static result that the next successful call overwrites, so it is
  // read before value_to_int runs again.
  const std::uint32_t* n = value_to_int(v);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(*n, 0x12345678u);
  v->words()[1] |= 0x00010000;  // bit 16 unknown
  EXPECT_EQ(value_to_int(v), nullptr);
  EXPECT_EQ(value_to_int(nullptr), nullptr);
  value_free(v);
  // Four bits take the single-word branch, where the unknown at bit 3 alone makes the conversion
  // fail.
  VALUE* small = V("u101");
  EXPECT_EQ(value_to_int(small), nullptr);
  value_free(small);
}

// The destination must never be written past its end, whatever its width.
TEST(Value, MakeNeverWritesPastANarrowDestination) {
  VALUE narrow(8);
  // The record is reshaped to 32 bits in place, so r points at narrow itself and must not be
  // freed.
  VALUE* r = value_make(0x12345678u, &narrow);
  EXPECT_EQ(r->width, 32);
  EXPECT_EQ(*value_to_int(r), 0x12345678u);
  VALUE* fresh = value_make(7, nullptr);
  EXPECT_EQ(fresh->width, 32);
  EXPECT_EQ(*value_to_int(fresh), 7u);
  value_free(fresh);
  // A destination of 17 to 31 bits keeps its width; bits above it are dropped.
  VALUE mid(20);
  // The upper half goes to word 1, where only 20 - 16 = 4 positions are valid: 0xFFFF is cut to
  // 0xF.
  value_make(0xFFFFFFFFu, &mid);
  EXPECT_EQ(mid.width, 20);
  EXPECT_EQ(text(&mid), "11111111111111111111");
  // Wide destinations keep their width and the words above the first two.
  VALUE* wide = V(std::string(60, '1'));
  // Words 0 and 1 become zero, which clears bits 0 to 31 and leaves the 28 ones at bits 32 to 59.
  value_make(0, wide);
  EXPECT_EQ(text(wide), std::string(28, '1') + std::string(32, '0'));
  value_free(wide);
  EXPECT_EQ(text(value_make(5, VALUE_one)), std::string(29, '0') + "101");
}

// The answer is one of the shared constants, so it is compared by pointer and not freed. A known
// one against an unknown counts as different, while a zero against an unknown leaves the answer
// unknown. In the last row bit 16 is a one that the 8-bit operand lacks.
TEST(Value, CmpTable) {
  struct Case {
    const char* a;
    const char* b;
    VALUE* want;
  } cases[] = {
      {"1", "u", VALUE_zero},
      {"0", "u", VALUE_unknown},
      {"0", "?", VALUE_pseudo},
      {"00000101", "00000000000000000101", VALUE_one},
      {"00000101", "00010000000000000101", VALUE_zero},
  };
  for (const Case& c : cases) {
    VALUE* a = V(c.a);
    VALUE* b = V(c.b);
    EXPECT_EQ(value_cmp(a, b), c.want) << c.a << " " << c.b;
    value_free(a);
    value_free(b);
  }
}

// A pseudo bit on either side matches any state. Words that only the longer value has must hold
// zeros or pseudo bits: an unknown at bit 16 fails the match, a pseudo bit there passes.
TEST(Value, MatchTable) {
  struct Case {
    const char* a;
    const char* b;
    int want;
  } cases[] = {
      {"1?0", "110", 1},
      {"0101", "00000000000000000101", 1},
      {"0101", "000u0000000000000101", 0},
      {"0101", "000?0000000000000101", 1},
      {"0101", "0111", 0},
  };
  for (const Case& c : cases) {
    VALUE* a = V(c.a);
    VALUE* b = V(c.b);
    EXPECT_EQ(value_match(a, b), c.want) << c.a << " " << c.b;
    value_free(a);
    value_free(b);
  }
}

// Negative results mean a difference at a position where the first value is not pseudo. For "1?"
// and "?0" the low bit is excused, but the high bit differs and the second value holds a pseudo
// bit, which gives -1.
TEST(Value, EventCheckTable) {
  struct Case {
    const char* first;
    const char* second;
    int want;
  } cases[] = {
      {"01", "01", 0}, {"?1", "01", 2}, {"01", "?1", -1}, {"00", "01", -2},
      {"??", "?1", 1}, {"?1", "?1", 0}, {"u1", "01", -2}, {"1?", "?0", -1},
  };
  for (const Case& c : cases) {
    VALUE* a = V(c.first);
    VALUE* b = V(c.second);
    EXPECT_EQ(value_event_check(a, b), c.want) << c.first << " " << c.second;
    value_free(a);
    value_free(b);
  }
}

TEST(Value, ResizeKeepsPointerWhenEqualAndCopiesOtherwise) {
  VALUE* v = V("1010u?01011100110011");
  // Equal width returns the same record, so v has one owner and is freed once, at the end.
  EXPECT_EQ(value_resize(v, 20), v);
  VALUE* low = value_resize(v, 8);
  EXPECT_NE(low, v);
  EXPECT_EQ(text(low), "00110011");
  VALUE* wide = value_resize(v, 24);
  EXPECT_EQ(text(wide), "0000" + text(v));
  value_free(low);
  value_free(wide);
  value_free(v);
}

TEST(Value, FillAndScan) {
  VALUE v(37);
  value_set_one(&v);
  EXPECT_EQ(text(&v), std::string(37, '1'));
  EXPECT_EQ(v.words()[2], 0x1Fu);  // nothing above the width
  value_set_pseudo(&v);
  // 37 bits leave 5 positions in word 2, so each plane holds 0x1F there.
  EXPECT_EQ(v.words()[2], 0x001F001Fu);
  EXPECT_EQ(value_pseudo(&v).index, 0);
  EXPECT_FALSE(value_unknown(&v).found);
  // A failed scan reports the word count, here 3, as its index.
  EXPECT_EQ(value_unknown(&v).index, 3);
  VALUE* w = V("u" + std::string(20, '0'));
  EXPECT_TRUE(value_unknown(w).found);
  // The index counts words, not bits: the unknown is bit 20, which lies in word 1.
  EXPECT_EQ(value_unknown(w).index, 1);
  value_free(w);
}

TEST(Value, WideValuesMoveAndReshape) {
  VALUE a(300);
  value_set_unknown(&a);
  VALUE b(std::move(a));
  EXPECT_EQ(a.width, 0);
  EXPECT_EQ(text(&b), std::string(300, 'u'));
  // Going from 300 to 8 bits switches from allocated words to the inline ones, and the later
  // reshape to 200 switches back. Neither clears the words, so each is followed by a fill before
  // the text is read.
  b.reshape(8);
  value_set_one(&b);
  EXPECT_EQ(text(&b), "11111111");
  b.reshape(200);
  value_set_zero(&b);
  EXPECT_EQ(text(&b), std::string(200, '0'));
}

std::vector<unsigned char> saved(const VALUE* v) {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  EXPECT_EQ(value_save(f, v), 0);
  // The buffer and length of a memory stream are up to date only after a flush or close, so the
  // stream is closed before buf is read. The buffer then belongs to the caller.
  std::fclose(f);
  std::vector<unsigned char> r(buf, buf + len);
  std::free(buf);
  return r;
}

std::FILE* stream_of(const std::vector<unsigned char>& bytes) {
  return test_support::stream_holding(std::string(bytes.begin(), bytes.end()));
}

TEST(Value, SavedFormIsBigEndianAndRoundTrips) {
  VALUE* v = V("1u01?" + std::string(14, '0') + "1");  // 20 bits
  const std::vector<unsigned char> bytes = saved(v);
  ASSERT_EQ(bytes.size(), 10u);
  // Width 20 is 0x0014. Word 0 has the pseudo bit 15 in both planes and the one at bit 0, so x is
  // 0x8000 and d is 0x8001. Word 1 has the unknown at bit 18 (x = 4) and ones at bits 19 and 16 (d
  // = 9).
  const std::vector<unsigned char> want = {0x00, 0x14, 0x80, 0x00, 0x80,
                                           0x01, 0x00, 0x04, 0x00, 0x09};
  EXPECT_EQ(bytes, want);
  std::FILE* f = stream_of(bytes);
  VALUE* back = value_load(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(text(back), text(v));
  std::fclose(f);
  value_free(back);

  // A stream that ends inside the value.
  f = stream_of(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 6));
  EXPECT_EQ(value_load(f), nullptr);
  std::rewind(f);
  EXPECT_EQ(value_skip(f), 300);
  std::fclose(f);
  f = stream_of(bytes);
  EXPECT_EQ(value_skip(f), 0);
  std::fclose(f);
  // Width 0, and a width with the sign bit set, are no value.
  f = stream_of({0x00, 0x00});
  EXPECT_EQ(value_load(f), nullptr);
  std::fclose(f);
  // 0x8001 reads as -32767 when taken as a signed 16-bit width.
  f = stream_of({0x80, 0x01, 0, 0, 0, 0});
  EXPECT_EQ(value_load(f), nullptr);
  std::rewind(f);
  EXPECT_EQ(value_skip(f), 300);
  std::fclose(f);
  // Stray bits above the width are dropped on load.
  f = stream_of({0x00, 0x03, 0xFF, 0xFF, 0xFF, 0xFF});
  VALUE* masked = value_load(f);
  EXPECT_EQ(text(masked), "???");
  EXPECT_EQ(masked->words()[0], 0x00070007u);
  std::fclose(f);
  value_free(masked);
  value_free(v);
}

// Entry 0 is a full mask because an index of width % 16 or width % 32 is 0 when the last word is
// completely used.
TEST(Value, MaskTables) {
  EXPECT_EQ(UMLP_TBL32[0], 0xFFFFFFFFu);
  EXPECT_EQ(UMLP_TBL32[5], 0x1Fu);
  EXPECT_EQ(UPLM_TBL32[5], 0xFFFFFFE0u);
  EXPECT_EQ(BSEL_TBL32[31], 0x80000000u);
  EXPECT_EQ(UMLP_TBL16[0], 0xFFFFFFFFu);
  EXPECT_EQ(UMLP_TBL16[3], 0x00070007u);
  EXPECT_EQ(UPLM_TBL16[3], 0xFFF8FFF8u);
  EXPECT_EQ(BSEL_TBL16[15], 0x80008000u);
}

}  // namespace
}  // namespace velquor::model
