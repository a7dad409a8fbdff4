/*
 * Checks the operators steered by a selecting value: memory reads, shifts, the decoder and the
 * encoder. An uncertain selector stands for several candidates, and digits on which their results
 * differ become u or ?, with VORN_func_status 1 or 2 to match. Tables pin small cases, a reference
 * that visits every candidate checks the bounded shift, and read counts and a time limit check
 * that the work stays small. The status is shared by the operators, so it must be read before the
 * next call.
 */
#include "sim/model/selectors.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sim/model/tests/value_testing.h"

namespace velquor::model {
namespace {

using testing::text;
using testing::V;

// A memory of runs: each run [first, last] holds one word. Counts the reads.
class RunMemory : public MemoryReader {
 public:
  RunMemory(int width, std::uint32_t length) : width_(width), length_(length) {}
  // A run is keyed by its first address, so setting the same first address again replaces it. The
  // runs must cover the memory from address 0 without gaps, since read() does not check last.
  void set(std::uint32_t first, std::uint32_t last, const std::string& word) {
    runs_[first] = {last, testing::bits_of(word)};
  }
  int width() const override { return width_; }
  std::uint32_t length() const override { return length_; }
  // Nothing to reset: each read searches the map afresh and keeps no position.
  void restart() override {}
  // Returns the last address that holds the same word, which lets the caller skip the rest of the
  // run.
  std::uint32_t read(std::uint32_t address, std::uint32_t* words) override {
    ++reads;
    // upper_bound gives the first run starting after the address, so one step back is the run that
    // holds it. Without a run starting at or before the address, that step would leave the map.
    auto it = runs_.upper_bound(address);
    --it;
    VALUE v;
    testing::to_value(it->second.word, &v);
    for (int i = 0; i < v.nwords(); ++i) words[i] = v.words()[i];
    return it->second.last;
  }
  int reads = 0;

 private:
  struct Run {
    std::uint32_t last;
    testing::Bits word;
  };
  int width_;
  std::uint32_t length_;
  std::map<std::uint32_t, Run> runs_;
};

// Gives each address its own run, even where neighbours hold equal words, so no read can skip
// ahead. Addresses not in the map hold zeros.
RunMemory per_address(int width, std::uint32_t length, const std::map<int, std::string>& words) {
  RunMemory m(width, length);
  for (std::uint32_t a = 0; a < length; ++a) {
    auto it = words.find(static_cast<int>(a));
    m.set(a, a, it == words.end() ? std::string(width, '0') : it->second);
  }
  return m;
}

TEST(Selectors, MemoryReadTable) {
  // In the second row 10u stands for 4 and 5, and 0011 against 0101 agree only in the outer
  // digits, giving 0uu1. In the last row the candidates are all eight addresses and only address 1
  // differs, in the low digit.
  struct Case {
    const char* address;
    std::map<int, std::string> words;
    const char* want;
    int status;
  } cases[] = {
      {"10u", {{4, "0011"}, {5, "0011"}}, "0011", 1},
      {"10u", {{4, "0011"}, {5, "0101"}}, "0uu1", 1},
      {"1?0", {{6, "0011"}, {4, "0101"}}, "0??1", 2},
      {"110", {{6, "0011"}}, "0011", 1},
      {"uu?", {{0, "0000"}, {1, "0001"}, {2, "0000"}}, "000?", 2},
  };
  for (const Case& c : cases) {
    RunMemory m = per_address(4, 8, c.words);
    VALUE* a = V(c.address);
    VALUE* r = read_mem(m, a, nullptr);
    EXPECT_EQ(text(r), c.want) << c.address;
    EXPECT_EQ(VORN_func_status, c.status) << c.address;
    value_free(r);
    value_free(a);
  }
}

TEST(Selectors, MemoryReadSkipsRunsOfOneSharedWord) {
  RunMemory m(4, 8);
  m.set(0, 5, "0110");
  m.set(6, 6, "0111");
  m.set(7, 7, "0100");
  // All eight addresses are candidates. The words 0110, 0111 and 0100 agree on 01 and differ in
  // both low digits, and one read per run is enough.
  VALUE* a = V("uuu");
  VALUE* r = read_mem(m, a, nullptr);
  EXPECT_EQ(text(r), "01uu");
  EXPECT_EQ(m.reads, 3);
  value_free(r);
  value_free(a);
}

// An address at or past the end reads as unknown, and a fully unknown 32-bit address visits each
// run once plus one read past the end instead of 2^32 candidates.
TEST(Selectors, MemoryReadPastTheEndAndWideUnknownAddresses) {
  RunMemory m = per_address(4, 64, {{3, "1111"}});
  VALUE* at70 = value_make(70, nullptr);
  VALUE* r = read_mem(m, at70, nullptr);
  EXPECT_EQ(text(r), "uuuu");
  // This pattern covers 64 to 127, so no candidate lies inside the memory.
  VALUE* pattern = V("1uuuuuu");
  r = read_mem(m, pattern, r);
  EXPECT_EQ(text(r), "uuuu");
  VALUE all(32);
  value_set_unknown(&all);
  m.reads = 0;
  r = read_mem(m, &all, r);
  EXPECT_EQ(text(r), "uuuu");
  // Exactly the 64 addresses inside the memory reach the reader; candidates beyond its end must
  // not.
  EXPECT_EQ(m.reads, 64);
  value_set_pseudo(&all);
  r = read_mem(m, &all, r);
  EXPECT_EQ(text(r), "????");
  // Mixed: pseudo high bits, unknown low bits.
  VALUE* mixed = V(std::string(26, '?') + "uuuuuu");
  // A pseudo digit somewhere in the address does not settle the kind of the result: uu? above
  // gives ?, while this address with u in its low digits gives u.
  m.reads = 0;
  r = read_mem(m, mixed, r);
  EXPECT_EQ(text(r), "uuuu");
  EXPECT_LE(m.reads, 64);
  value_free(mixed);
  value_free(pattern);
  value_free(at70);
  value_free(r);
}

// The operators take the amount as their first operand and the shifted value as their second.
struct ShiftCase {
  AssocOp op;
  std::string amount;
  const char* value;
  const char* want;
};

void expect_shifts(const std::vector<ShiftCase>& cases) {
  for (const auto& c : cases) {
    VALUE* amount = V(c.amount);
    VALUE* v = V(c.value);
    VALUE* r = c.op(amount, v, nullptr);
    EXPECT_EQ(text(r), c.want) << c.amount << " " << c.value;
    value_free(r);
    value_free(amount);
    value_free(v);
  }
}

TEST(Selectors, ShiftByUncertainAmountTable) {
  // Each row joins two shifts. Amount u0 is 0 or 2, so 1000 becomes 1000 or 0010 and the result is
  // u0u0. Amount u00000 is 0 or 32, and the arithmetic shift by 32 leaves only copies of the top
  // digit, hence 1uuu.
  expect_shifts({
      {vorn_sft_ll, "00u", "00000001", "000000uu"},
      {vorn_sft_ll, "00?", "00000001", "000000??"},
      {vorn_sft_rl, "u0", "1000", "u0u0"},
      {vorn_sft_ra, "u00000", "1000", "1uuu"},
  });
}

// Amounts and addresses wider than 32 bits count whole: the bits above the low 32 are not
// dropped. A 40-bit text: the top 8 bits, then the low 32.
std::string wide(const std::string& top, std::uint32_t low) {
  std::string s = top;
  for (int i = 31; i >= 0; --i) s += ((low >> i) & 1) ? '1' : '0';
  return s;
}

TEST(Selectors, AmountsAndAddressesWiderThan32Bits) {
  // The first amount is 2^32 + 1, which shifts everything out; its low 32 bits alone would shift
  // by 1. With 0000u000 on top the amount is 1 or 2^35 + 1, so the set digit is in place 1 or
  // gone, giving 000000u0.
  expect_shifts({
      {vorn_sft_ll, wide("00000001", 1), "00000001", "00000000"},
      {vorn_sft_rl, wide("10000000", 0), "1000", "0000"},
      {vorn_sft_ra, wide("00000001", 1), "1000", "1111"},
      {vorn_sft_ll, wide("0000u000", 1), "00000001", "000000u0"},
      {vorn_sft_ll, wide("0000?000", 1), "00000001", "000000?0"},
      {vorn_sft_ll, wide("00000000", 1), "00000001", "00000010"},
      // Rotations go by the whole amount modulo the width: 2^32 + 1 is 1 modulo 8, 2 modulo 5.
      {vorn_sft_lr, wide("00000001", 1), "00000001", "00000010"},
      {vorn_sft_lr, wide("00000001", 1), "00001", "00100"},
      {vorn_sft_rr, wide("00000001", 1), "00100", "00001"},
  });
  RunMemory m = per_address(4, 64, {{3, "1111"}});
  for (const char* top : {"00000001", "0000000u", "0000000?"}) {
    // The low 32 bits name address 3, which holds 1111. With the top digit set the address is 2^32
    // + 3, past the end, so 1111 may not show through.
    VALUE* address = V(wide(top, 3));
    VALUE* r = read_mem(m, address, nullptr);
    EXPECT_EQ(text(r), std::string(top).back() == '?' ? "????" : "uuuu") << top;
    value_free(r);
    value_free(address);
  }
}

// The bounded shift gives what visiting every candidate gives.
TEST(Selectors, BoundedShiftEqualsEveryCandidate) {
  std::mt19937 rng(7);
  const ShiftCore cores[] = {shift_left, shift_right};
  for (int round = 0; round < 300; ++round) {
    // Every third width a power of two: rotates by those take a path of their own.
    const int w =
        round % 3 == 0 ? 1 << (round / 3 % 7) : std::uniform_int_distribution<int>(1, 70)(rng);
    VALUE v;
    testing::to_value(testing::random_bits(rng, w), &v);
    std::uint32_t x = 0;
    // At most 13 uncertain digits, fewer when two picks coincide, keep the reference at no more
    // than 2^13 = 8192 candidates.
    const int uncertain = std::uniform_int_distribution<int>(7, 13)(rng);
    for (int k = 0; k < uncertain; ++k) x |= 1u << std::uniform_int_distribution<int>(0, 31)(rng);
    std::uint32_t d = std::uniform_int_distribution<std::uint32_t>()(rng);
    // Small known bits keep many amounts near the width; full 32-bit ones would nearly always lie
    // far beyond it.
    if (round % 2) d &= 0x7F;
    // Clearing the data bits under x leaves uncertain digits of a single kind; the other rounds
    // can mix u and ?.
    if (round % 3 == 0) d &= ~x;
    VALUE amount;
    testing::to_value(testing::word_bits(x, d, 32), &amount);
    for (ShiftCore core : cores) {
      for (int mode = 0; mode < 3; ++mode) {
        VALUE* want = vorn_shift_every_candidate(core, mode, &amount, &v, nullptr);
        // Copied now because the next call overwrites the status.
        const int want_status = VORN_func_status;
        VALUE* got = vorn_shift(core, mode, &amount, &v, nullptr);
        ASSERT_EQ(text(got), text(want))
            << "mode " << mode << " value " << text(&v) << " amount " << text(&amount);
        ASSERT_EQ(VORN_func_status, want_status);
        value_free(want);
        value_free(got);
      }
    }
  }
}

// Wide rotations over widths that are not a power of two.
TEST(Selectors, WideRotationsEqualEveryCandidate) {
  std::mt19937 rng(11);
  for (int w : {301, 1000, 4097}) {
    VALUE v;
    testing::to_value(testing::random_bits(rng, w), &v);
    // The masks have 8 and 7 bits set, so the reference visits 256 and 128 candidates. Both
    // overlap the data bits, which mixes the two uncertain kinds.
    for (std::uint32_t x : {0x0A0004D5u, 0x00001F03u}) {
      VALUE amount;
      testing::to_value(testing::word_bits(x, 0x08000041u, 32), &amount);
      for (ShiftCore core : {shift_left, shift_right}) {
        VALUE* want = vorn_shift_every_candidate(core, 2, &amount, &v, nullptr);
        const int want_status = VORN_func_status;
        VALUE* got = vorn_shift(core, 2, &amount, &v, nullptr);
        EXPECT_EQ(text(got), text(want)) << w;
        EXPECT_EQ(VORN_func_status, want_status) << w;
        value_free(want);
        value_free(got);
      }
    }
  }
}

// A fully unknown or pseudo 32-bit amount finishes at once.
TEST(Selectors, FullyUncertainAmountIsBounded) {
  VALUE v(256);
  value_set_one(&v);
  VALUE amount(32);
  value_set_unknown(&amount);
  const auto t0 = std::chrono::steady_clock::now();
  VALUE* r = vorn_sft_ll(&amount, &v, nullptr);
  // Amount 0 keeps the ones and any amount from 256 up clears them, so no digit is certain. The
  // rotation and the arithmetic shift below leave a value of all ones unchanged for every amount.
  EXPECT_EQ(text(r), std::string(256, 'u'));
  r = vorn_sft_rr(&amount, &v, r);
  EXPECT_EQ(text(r), std::string(256, '1'));
  value_set_pseudo(&amount);
  r = vorn_sft_ra(&amount, &v, r);
  EXPECT_EQ(text(r), std::string(256, '1'));
  VALUE odd(12);
  value_set_zero(&odd);
  odd.words()[0] = 1;
  value_set_unknown(&amount);
  r = vorn_sft_lr(&amount, &odd, r);
  // The single 1 can be rotated into each of the 12 places, so every digit differs between
  // candidates.
  EXPECT_EQ(text(r), std::string(12, 'u'));
  VALUE wide_odd(1000);
  value_set_one(&wide_odd);
  wide_odd.words()[0] = 0xFFFE;  // bit 0 zero
  r = vorn_sft_rr(&amount, &wide_odd, r);
  EXPECT_EQ(text(r), std::string(1000, 'u'));
  // The widest value, over an odd width: work linear in the width per enumerated position.
  VALUE widest(kValueMaxWidth);
  value_set_one(&widest);
  widest.words()[0] = 0xFFFE;
  r = vorn_sft_lr(&amount, &widest, r);
  EXPECT_EQ(text(r), std::string(kValueMaxWidth, 'u'));
  value_free(r);
  // A coarse limit: trying 2^32 amounts on values this wide would far exceed it, while a slow
  // machine still passes.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(20));
}

TEST(Selectors, DecoderTable) {
  // An input of n digits gives 2^n digits with the addressed one set. For 1u that is place 2 or 3,
  // hence uu00.
  struct Case {
    const char* in;
    const char* want;
    int status;
  } cases[] = {
      {"1u", "uu00", 1}, {"10", "0100", 1}, {"??", "????", 2},
      {"uu", "uuuu", 1}, {"u?", "????", 2}, {"0", "01", 1},
  };
  for (const auto& c : cases) {
    VALUE* v = V(c.in);
    VALUE* r = func_dec(v, nullptr);
    EXPECT_EQ(text(r), c.want) << c.in;
    EXPECT_EQ(VORN_func_status, c.status) << c.in;
    value_free(r);
    value_free(v);
  }
}

// 2^15 bits and more do not fit a value: the result is a one-bit unknown, not a broken width.
TEST(Selectors, DecoderOfFifteenOrMoreBits) {
  VALUE* v = value_alloc(14);
  value_set_zero(v);
  // All 14 digits set select the last place, 2^14 - 1 = 16383.
  v->words()[0] = 0x3FFF;
  VALUE* r = func_dec(v, nullptr);
  EXPECT_EQ(r->width, 16384);
  EXPECT_EQ(testing::from_value(r)[16383], 1);
  for (int n : {15, 16, 32}) {
    v->reshape(n);
    value_set_zero(v);
    r = func_dec(v, r);
    EXPECT_EQ(text(r), "u") << n;
  }
  value_free(r);
  value_free(v);
}

TEST(Selectors, EncoderTable) {
  // The highest set digit wins: 00101000 has places 5 and 3 set and gives 0101. The extra top
  // digit says that none is set, so a one-digit input yields just that flag.
  struct Case {
    const char* in;
    const char* want;
    int status;
  } cases[] = {
      {"00101000", "0101", 1}, {"00000000", "1000", 1}, {"0u001000", "0uuu", 1},
      {"0u000000", "uuu0", 1}, {"0?000000", "???0", 2}, {"1", "0", 1},
      {"0", "1", 1},           {"u", "u", 1},           {"01", "00", 1},
  };
  for (const auto& c : cases) {
    VALUE* v = V(c.in);
    VALUE* r = func_enc(v, nullptr);
    EXPECT_EQ(text(r), c.want) << c.in;
    EXPECT_EQ(VORN_func_status, c.status) << c.in;
    value_free(r);
    value_free(v);
  }
}

TEST(Selectors, CandidateCounter) {
  VALUE* sel = V("1u0u");  // positions 0 and 2 unknown, bit 3 set
  std::uint32_t cur;
  const CANDIDATE c = cand_init(sel, &cur, 0);
  EXPECT_EQ(cur, 8u);
  std::vector<std::uint32_t> seen = {cur};
  while (cand_next(&cur, c, cur)) seen.push_back(cur);
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{8, 9, 12, 13}));
  // Running out of candidates wraps the counter back to the first one.
  EXPECT_EQ(cur, 8u);
  // The last argument is a bound and need not be a candidate: the next one above 10 is 12, and
  // above 13 there is none.
  std::uint32_t k = 8;
  EXPECT_TRUE(cand_next(&k, c, 10));
  EXPECT_EQ(k, 12u);
  EXPECT_FALSE(cand_next(&k, c, 13));
  k = 0;
  EXPECT_TRUE(cand_next(&k, c, 0));
  EXPECT_EQ(k, 8u);
  value_free(sel);
}

}  // namespace
}  // namespace velquor::model
