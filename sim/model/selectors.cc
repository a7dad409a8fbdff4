#include "sim/model/selectors.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace velquor::model {

namespace {

struct Low32 {
  std::uint32_t x = 0, d = 0;
};

Low32 low32(const VALUE* v) {
  Low32 r;
  if (v->width < 1) return r;
  const std::uint32_t* w = v->words();
  r.x = plane_x(w[0]);
  r.d = plane_d(w[0]);
  if (v->width > 16) {
    r.x |= static_cast<std::uint32_t>(plane_x(w[1])) << 16;
    r.d |= static_cast<std::uint32_t>(plane_d(w[1])) << 16;
  }
  return r;
}

// The low 32 bits where every number from 2^31 up acts alike (a shift amount against a width,
// an address against a ram's length): bit 31 stands for itself and every bit above it, 1 when
// one of them is 1, else unknown or pseudo when one of them is.
Low32 low32_saturated(const VALUE* v) {
  Low32 r = low32(v);
  const std::uint32_t* w = v->words();
  std::uint32_t ones = 0, unknown = 0, pseudo = 0;
  for (int i = 2; i < v->nwords(); ++i) {
    const std::uint32_t x = plane_x(w[i]), d = plane_d(w[i]);
    ones |= d & ~x;
    unknown |= x & ~d;
    pseudo |= x & d;
  }
  if ((ones | unknown | pseudo) == 0) return r;
  constexpr std::uint32_t kTop = 0x80000000u;
  const bool top_one = (r.d & ~r.x & kTop) != 0;
  if (ones != 0 || top_one) {
    r.x &= ~kTop;
    r.d |= kTop;
  } else if (unknown != 0 || (r.x & ~r.d & kTop) != 0) {
    r.x |= kTop;
    r.d &= ~kTop;
  } else {
    r.x |= kTop;
    r.d |= kTop;
  }
  return r;
}

// A scratch word array: in place for small widths.
class Words {
 public:
  explicit Words(int n) : n_(n) {
    if (n > kSmall) big_.resize(n);
  }
  std::uint32_t* data() { return n_ > kSmall ? big_.data() : small_; }

 private:
  static constexpr int kSmall = 8;
  int n_;
  std::uint32_t small_[kSmall] = {};
  std::vector<std::uint32_t> big_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Candidates

CANDIDATE cand_init(const VALUE* selector, std::uint32_t* start, int mode) {
  const Low32 s = low32(selector);
  CANDIDATE c;
  c.mask = mode == 0 ? (s.x & ~s.d) : mode == 1 ? (s.x & s.d) : s.x;
  c.start = s.d & ~c.mask;
  c.count = std::popcount(c.mask);
  if (start != nullptr) *start = c.start;
  return c;
}

bool cand_next(std::uint32_t* current, const CANDIDATE& record, std::uint32_t limit) {
  // The smallest c > limit with the fixed bits of the start value: it agrees
  // with limit above some position p where limit has 0 and c has 1, and holds
  // only fixed bits below p. The lowest such p wins; p may not lie below a
  // fixed bit that differs from limit.
  const std::uint64_t fixed_mismatch = ~record.mask & (record.start ^ limit);
  std::uint64_t options =
      ~static_cast<std::uint64_t>(limit) & (record.mask | record.start) & 0xFFFFFFFFull;
  if (fixed_mismatch != 0) {
    const int top = 63 - std::countl_zero(fixed_mismatch);
    options &= ~((std::uint64_t{1} << top) - 1);
  }
  if (options == 0) {
    *current = record.start;
    return false;
  }
  const int p = std::countr_zero(options);
  const std::uint64_t below = (std::uint64_t{1} << p) - 1;
  const std::uint64_t c =
      (limit & ~((below << 1) | 1)) | (std::uint64_t{1} << p) | (record.start & below);
  *current = static_cast<std::uint32_t>(c);
  return true;
}

void cand_reset(std::uint32_t* current, const CANDIDATE& record) { *current &= ~record.mask; }

void merge_unknown_word(std::uint32_t& v, std::uint32_t& aid, std::uint32_t s) {
  const std::uint32_t vx = plane_x(v), vd = plane_d(v), sx = plane_x(s), sd = plane_d(s);
  const std::uint32_t ax = plane_x(aid), ad = plane_d(aid);
  const std::uint32_t p = sd & sx & ~vx;
  const std::uint32_t q = vd & vx & ~sx;
  const std::uint32_t keep = ~(ax & ~sx & (ad ^ sd)) & 0xFFFFu;
  const std::uint32_t nx = vx | sx | (sd ^ vd);
  const std::uint32_t nd = ((sd & vd) | p | q) & keep;
  const std::uint32_t nax = (p | q) & keep;
  const std::uint32_t nad = (p & vd) | (q & sd);
  v = make_word(nx, nd);
  aid = make_word(nax, nad & nax);
}

std::uint32_t merge_pseudo_word(std::uint32_t v, std::uint32_t s) {
  const std::uint32_t vx = plane_x(v), vd = plane_d(v), sx = plane_x(s), sd = plane_d(s);
  return make_word(vx | sx | (sd ^ vd), sd | vd | (sx ^ vx));
}

bool cand_reg_init(VALUE* destination, const std::uint32_t* source, std::uint32_t* aid) {
  const int n = destination->nwords();
  std::memcpy(destination->words(), source, sizeof(std::uint32_t) * n);
  std::memset(aid, 0, sizeof(std::uint32_t) * n);
  return value_has_pseudo(destination);
}

bool cand_reg_unknown(VALUE* destination, const std::uint32_t* source, std::uint32_t* aid, int n) {
  if (n == 0) return cand_reg_init(destination, source, aid);
  std::uint32_t* d = destination->words();
  for (int i = 0; i < destination->nwords(); ++i) merge_unknown_word(d[i], aid[i], source[i]);
  return value_has_pseudo(destination);
}

bool cand_reg_pseudo(VALUE* destination, const std::uint32_t* source, int n) {
  std::uint32_t* d = destination->words();
  const int nw = destination->nwords();
  if (n == 0) {
    std::memcpy(d, source, sizeof(std::uint32_t) * nw);
  } else {
    for (int i = 0; i < nw; ++i) d[i] = merge_pseudo_word(d[i], source[i]);
  }
  return value_has_pseudo(destination);
}

// ---------------------------------------------------------------------------------------------
// Memory reads

namespace {

void read_mem_into(MemoryReader& memory, const VALUE* address, VALUE* r) {
  const int width = r->width;
  const std::uint32_t length = memory.length();
  const Low32 a = low32_saturated(address);
  const int nw = r->nwords();
  // Every address past the end reads as one all-unknown word, so they form one
  // run.
  auto read = [&](std::uint32_t at, std::uint32_t* words) -> std::uint32_t {
    if (at >= length) {
      for (int i = 0; i < nw; ++i) words[i] = value_word_mask(width, i) & 0xFFFF0000u;
      return 0xFFFFFFFFu;
    }
    return memory.read(at, words);
  };

  if (a.x == 0) {
    memory.restart();
    read(a.d, r->words());
    VORN_func_status = 1;
    return;
  }

  Words word(nw), aid(nw);
  const std::uint32_t umask = a.x & ~a.d, pmask = a.x & a.d;
  const std::uint32_t data = a.d & ~a.x;
  bool pseudo = false;

  // One pass over the unknown positions from `base`, merged by the unknown
  // merge into `into`.
  auto unknown_pass = [&](std::uint32_t base, VALUE* into) {
    const CANDIDATE c{umask, base, std::popcount(umask)};
    std::uint32_t cur = base;
    memory.restart();
    for (int n = 0;; ++n) {
      const std::uint32_t end = read(cur, word.data());
      pseudo = cand_reg_unknown(into, word.data(), aid.data(), n);
      if (end == 0xFFFFFFFFu || !cand_next(&cur, c, end)) break;
    }
  };

  if (pmask == 0) {
    unknown_pass(data, r);
  } else if (umask == 0) {
    const CANDIDATE c{pmask, data, std::popcount(pmask)};
    std::uint32_t cur = data;
    memory.restart();
    for (int n = 0;; ++n) {
      const std::uint32_t end = read(cur, word.data());
      pseudo = cand_reg_pseudo(r, word.data(), n);
      if (end == 0xFFFFFFFFu || !cand_next(&cur, c, end)) break;
    }
  } else {
    VALUE acc(width);
    const CANDIDATE outer{pmask, data, std::popcount(pmask)};
    std::uint32_t base = data;
    for (int n = 0;; ++n) {
      unknown_pass(base, &acc);
      pseudo = cand_reg_pseudo(r, acc.words(), n);
      // Every later base lies past the end too and reads the same all-unknown
      // word.
      if (base >= length || !cand_next(&base, outer, base)) break;
    }
  }
  VORN_func_status = pseudo ? 2 : 1;
}

}  // namespace

VALUE* read_mem(MemoryReader& memory, const VALUE* address, VALUE* destination) {
  return into_destination(destination, memory.width(), destination == address,
                          [&](VALUE* r) { read_mem_into(memory, address, r); });
}

// ---------------------------------------------------------------------------------------------
// Shifts

namespace {

VALUE* shift_known(ShiftCore core, int mode, std::uint32_t n, const VALUE* v, VALUE* destination) {
  return into_destination(destination, v->width, destination == v,
                          [&](VALUE* r) { value_status(core(v, n, r, mode)); });
}

// The unknown merge over a sequence of candidate results is a machine per position with seven
// states: nothing merged yet (E), 0, 1, u, ?, and ? that has met a known 0 or 1. A run of
// candidates acts on a position as a function from states to states.
constexpr int kStates = 7;  // E 0 1 u ? ?0 ?1
using PositionTransform = std::array<std::uint8_t, kStates>;

// A state as the value word and merge aid word that hold it in every position.
struct StatePlanes {
  std::uint32_t v, aid;
};

StatePlanes state_word(int st) {
  switch (st) {
    case 1:
      return {0x00000000u, 0};
    case 2:
      return {0x0000FFFFu, 0};
    case 3:
      return {0xFFFF0000u, 0};
    case 4:
      return {0xFFFFFFFFu, 0};
    case 5:
      return {0xFFFFFFFFu, 0xFFFF0000u};
    default:
      return {0xFFFFFFFFu, 0xFFFFFFFFu};
  }
}

// The state that bit 0 of a value word and its merge aid hold.
std::uint8_t state_of_bit0(std::uint32_t v, std::uint32_t aid) {
  const std::uint32_t x = (v >> 16) & 1, d = v & 1;
  if (x == 0) return static_cast<std::uint8_t>(1 + d);
  if (d == 0) return 3;
  if ((aid >> 16) & 1) return static_cast<std::uint8_t>(5 + (aid & 1));
  return 4;
}

// One candidate whose bit holds `s` (bit 0 of both planes), merged by merge_unknown_word.
PositionTransform leaf_transform(std::uint32_t s) {
  PositionTransform t{};
  t[0] = state_of_bit0(s, 0);  // the first candidate is taken as it is
  for (int st = 1; st < kStates; ++st) {
    const StatePlanes sp = state_word(st);
    std::uint32_t v = sp.v, aid = sp.aid;
    merge_unknown_word(v, aid, s);
    t[st] = state_of_bit0(v, aid);
  }
  return t;
}

// Rotation over a width that is not a power of two: the result of a candidate depends on it
// modulo the width, which every enumerated position changes. Bit i of a rotation by n reads the
// value at (i + n) mod w (right) or (i - n) mod w (left), so the run of candidates of a pass
// reads, at every position, the same offsets from a different start: its merge at bit i is the
// merge of the run started at residue i. The runs below each enumerated position are composed
// per residue, bottom-up; the merged states of all residues, rotated by a pass's base, are that
// pass.
void rotate_by_residues(ShiftCore core, std::uint32_t x, std::uint32_t d, const VALUE* v,
                        VALUE* r) {
  const std::uint32_t w = static_cast<std::uint32_t>(v->width);
  const bool left = core == &shift_left;
  const std::uint32_t umask = x & ~d, pmask = x & d, data = d & ~x;
  const std::uint32_t* wv = v->words();

  PositionTransform leaves[4];
  for (std::uint32_t s = 0; s < 4; ++s) leaves[s] = leaf_transform(((s >> 1) << 16) | (s & 1));
  std::vector<PositionTransform> runs(w), next(w);
  for (std::uint32_t q = 0; q < w; ++q) {
    const std::uint32_t b = bits::get(wv, static_cast<int>(q));
    runs[q] = leaves[((b >> 16) << 1) | (b & 1)];
  }
  for (int p = 0; p < 32; ++p) {
    if (!(umask & (1u << p))) continue;
    const std::uint32_t up = static_cast<std::uint32_t>((std::uint64_t{1} << p) % w);
    const std::uint32_t step = left ? (w - up) % w : up;
    for (std::uint32_t q = 0; q < w; ++q) {
      const PositionTransform& lo = runs[q];
      const PositionTransform& hi = runs[(q + step) % w];
      for (int st = 0; st < kStates; ++st) next[q][st] = hi[lo[st]];
    }
    runs.swap(next);
  }
  VALUE merged(v->width);
  std::uint32_t* wm = merged.words();
  std::memset(wm, 0, sizeof(std::uint32_t) * merged.nwords());
  for (std::uint32_t q = 0; q < w; ++q) {
    const std::uint32_t state = state_word(runs[q][0]).v & 0x00010001u;
    wm[q >> 4] |= state << (q & 15);
  }

  // Passes whose bases agree modulo the width are the same; the pseudo merge keeps one of each.
  std::vector<char> seen(w, 0);
  std::vector<std::uint32_t> bases = {data % w};
  seen[data % w] = 1;
  for (int p = 0; p < 32; ++p) {
    if (!(pmask & (1u << p))) continue;
    for (std::size_t i = 0, n = bases.size(); i < n; ++i) {
      const std::uint32_t c = static_cast<std::uint32_t>((bases[i] + (std::uint64_t{1} << p)) % w);
      if (!seen[c]) {
        seen[c] = 1;
        bases.push_back(c);
      }
    }
  }
  VALUE pass(v->width);
  bool pseudo = false;
  for (std::size_t k = 0; k < bases.size(); ++k) {
    core(&merged, bases[k], &pass, 2);
    pseudo = cand_reg_pseudo(r, pass.words(), static_cast<int>(k));
  }
  VORN_func_status = pseudo ? 2 : 1;
}

// Up to 2^kDirectBits candidates the shift is enumerated one by one.
constexpr int kDirectBits = 6;

}  // namespace

namespace {

// Candidates come in increasing order (the counting order of the enumerated positions keeps it).
// For a logical or arithmetic shift every amount at or above the width gives one result, F, and
// they all come after the smaller ones; for a rotate by a power of two the positions at or above
// the width do not change the result, so the run of the lower ones repeats. The unknown merge
// of a result or of a run with itself is settled after the second time, and the pseudo merge
// ignores order and repetition; so each pass stops after at most two copies of what repeats.
void shift_in_order(ShiftCore core, int mode, std::uint32_t x, std::uint32_t d, const VALUE* v,
                    VALUE* r) {
  const std::uint32_t w = static_cast<std::uint32_t>(v->width);
  const std::uint32_t umask = x & ~d, pmask = x & d, data = d & ~x;
  const bool rotate = mode == 2;
  const std::uint32_t low = rotate ? w - 1 : 0xFFFFFFFFu;  // positions that change the result
  VALUE scratch(v->width), acc(v->width);
  Words aid(r->nwords());
  int merged = 0;
  auto merge = [&](std::uint32_t amount) {
    core(v, amount, &scratch, mode);
    cand_reg_unknown(&acc, scratch.words(), aid.data(), merged++);
  };
  auto inner = [&](std::uint32_t base) {
    merged = 0;
    if (rotate) {
      const CANDIDATE c{umask & low, base, std::popcount(umask & low)};
      const int repeats = (umask & ~low) != 0 ? 2 : 1;
      for (int k = 0; k < repeats; ++k) {
        std::uint32_t cur = base;
        do merge(cur);
        while (cand_next(&cur, c, cur));
      }
      return;
    }
    const CANDIDATE c{umask, base, std::popcount(umask)};
    std::uint64_t below = 0;
    for (std::uint32_t cur = base; cur < w; ++below) {
      merge(cur);
      if (!cand_next(&cur, c, cur)) break;
    }
    const std::uint64_t at_or_above = (std::uint64_t{1} << c.count) - below;
    for (std::uint64_t k = 0; k < std::min<std::uint64_t>(at_or_above, 2); ++k) merge(w);
  };
  const CANDIDATE outer{pmask & low, data, std::popcount(pmask & low)};
  std::uint32_t base = data;
  bool pseudo = false;
  for (int n = 0;; ++n) {
    inner(base);
    pseudo = cand_reg_pseudo(r, acc.words(), n);
    // Past the width every outer base gives the same pass as this one.
    if ((!rotate && base >= w) || !cand_next(&base, outer, base)) break;
  }
  VORN_func_status = pseudo ? 2 : 1;
}

}  // namespace

VALUE* vorn_shift_every_candidate(ShiftCore core, int mode, const VALUE* amount, const VALUE* v,
                                  VALUE* destination) {
  const Low32 a = low32(amount);
  if (a.x == 0 || v->width < 1) return shift_known(core, mode, a.d, v, destination);
  const int width = v->width;
  const bool alias = destination == v || destination == amount;
  return into_destination(destination, width, alias, [&](VALUE* r) {
    const std::uint32_t umask = a.x & ~a.d, pmask = a.x & a.d, data = a.d & ~a.x;
    VALUE scratch(width), acc(width);
    Words aid(r->nwords());
    const CANDIDATE outer{pmask, data, std::popcount(pmask)};
    std::uint32_t base = data;
    bool pseudo = false;
    for (int n = 0;; ++n) {
      const CANDIDATE inner{umask, base, std::popcount(umask)};
      std::uint32_t cur = base;
      for (int k = 0;; ++k) {
        core(v, cur, &scratch, mode);
        cand_reg_unknown(&acc, scratch.words(), aid.data(), k);
        if (!cand_next(&cur, inner, cur)) break;
      }
      pseudo = cand_reg_pseudo(r, acc.words(), n);
      if (!cand_next(&base, outer, base)) break;
    }
    VORN_func_status = pseudo ? 2 : 1;
  });
}

namespace {

VALUE value_of_low32(const Low32& a) {
  VALUE r(32);
  r.words()[0] = make_word(a.x & 0xFFFFu, a.d & 0xFFFFu);
  r.words()[1] = make_word(a.x >> 16, a.d >> 16);
  return r;
}

}  // namespace

VALUE* vorn_shift(ShiftCore core, int mode, const VALUE* amount, const VALUE* v,
                  VALUE* destination) {
  if (amount->width > 32 && v->width >= 1) {
    // Amounts of 2^31 and more shift every bit out, so the bits above the low 32 fold into bit
    // 31. A rotation goes by the amount modulo the width: the part above the low 32 turns the
    // value first.
    if (mode != 2) {
      const VALUE folded = value_of_low32(low32_saturated(amount));
      return vorn_shift(core, mode, &folded, v, destination);
    }
    const std::uint32_t w = static_cast<std::uint32_t>(v->width);
    const std::uint32_t* aw = amount->words();
    std::uint32_t turn = 0;
    bool uncertain = false;
    std::uint32_t power = static_cast<std::uint32_t>((std::uint64_t{1} << 32) % w);  // 2^bit mod w
    for (int i = 2; i < amount->nwords(); ++i) {
      uncertain |= plane_x(aw[i]) != 0;
      for (int b = 0; b < 16; ++b, power = (power * 2) % w)
        if ((plane_d(aw[i]) >> b) & 1) turn = (turn + power) % w;
    }
    const VALUE low = value_of_low32(low32(amount));
    if (uncertain) {
      // Unknown bits up there may turn the value by anything: every bit is uncertain.
      Low32 any;
      any.x = 0xFFFFFFFFu;
      const VALUE every = value_of_low32(any);
      VALUE turned(v->width);
      vorn_shift(core, mode, &every, v, &turned);
      return vorn_shift(core, mode, &low, &turned, destination);
    }
    VALUE turned(v->width);
    core(v, turn, &turned, 2);
    return vorn_shift(core, mode, &low, &turned, destination);
  }
  const Low32 a = low32(amount);
  // An empty value has one result whatever the amount.
  if (a.x == 0 || v->width < 1) return shift_known(core, mode, a.d, v, destination);
  if (std::popcount(a.x) <= kDirectBits) {
    return vorn_shift_every_candidate(core, mode, amount, v, destination);
  }
  const int width = v->width;
  const bool alias = destination == v || destination == amount;
  if (mode != 2 || std::has_single_bit(static_cast<unsigned>(width))) {
    return into_destination(destination, width, alias,
                            [&](VALUE* r) { shift_in_order(core, mode, a.x, a.d, v, r); });
  }
  return into_destination(destination, width, alias,
                          [&](VALUE* r) { rotate_by_residues(core, a.x, a.d, v, r); });
}

VALUE* vorn_sft_ll(const VALUE* amount, const VALUE* v, VALUE* destination) {
  return vorn_shift(shift_left, 0, amount, v, destination);
}
VALUE* vorn_sft_la(const VALUE* amount, const VALUE* v, VALUE* destination) {
  return vorn_shift(shift_left, 0, amount, v, destination);
}
VALUE* vorn_sft_lr(const VALUE* amount, const VALUE* v, VALUE* destination) {
  return vorn_shift(shift_left, 2, amount, v, destination);
}
VALUE* vorn_sft_rl(const VALUE* amount, const VALUE* v, VALUE* destination) {
  return vorn_shift(shift_right, 0, amount, v, destination);
}
VALUE* vorn_sft_ra(const VALUE* amount, const VALUE* v, VALUE* destination) {
  return vorn_shift(shift_right, 1, amount, v, destination);
}
VALUE* vorn_sft_rr(const VALUE* amount, const VALUE* v, VALUE* destination) {
  return vorn_shift(shift_right, 2, amount, v, destination);
}

// ---------------------------------------------------------------------------------------------
// Decoder and priority encoder

VALUE* func_dec(const VALUE* v, VALUE* destination) {
  const int n = v->width;
  if (n > kDecoderMaxInput) {
    // 2^n bits do not fit a value.
    VALUE* r = value_dest(destination, 1);
    r->words()[0] = 0x00010000u;
    VORN_func_status = 1;
    return r;
  }
  const int width = 1 << n;
  const std::uint32_t w0 = v->words()[0];
  const std::uint32_t all = (1u << n) - 1;
  const std::uint32_t x = plane_x(w0), d = plane_d(w0);
  return into_destination(destination, width, destination == v, [&](VALUE* r) {
    if (n > 0 && (x & d) == all) {
      value_set_pseudo(r);
      VORN_func_status = 2;
    } else if (n > 0 && (x & ~d & all) == all) {
      value_set_unknown(r);
      VORN_func_status = 1;
    } else {
      value_set_zero(r);
      std::uint32_t* wr = r->words();
      if (x == 0) {
        wr[d >> 4] |= 1u << (d & 15);
        VORN_func_status = 1;
      } else {
        const bool pseudo = (x & d) != 0;
        const std::uint32_t mark = pseudo ? 0x00010001u : 0x00010000u;
        std::uint32_t k;
        const CANDIDATE c = cand_init(v, &k, 2);
        do {
          wr[k >> 4] = (wr[k >> 4] & ~(0x00010001u << (k & 15))) | (mark << (k & 15));
        } while (cand_next(&k, c, k));
        VORN_func_status = pseudo ? 2 : 1;
      }
    }
  });
}

VALUE* func_enc(const VALUE* v, VALUE* destination) {
  const int n = v->width;
  const int b = n <= 1 ? 0 : std::bit_width(static_cast<unsigned>(n - 1));
  const std::uint32_t field_mask = (1u << b) - 1;
  std::uint32_t field = 0, aid = 0;
  bool candidates = false, pseudo_form = false, saturated = false;
  int ended_at = -1;
  const std::uint32_t* w = v->words();
  auto merge = [&](std::uint32_t p, bool pseudo) {
    const std::uint32_t s = pseudo ? make_word(p, p) : make_word(p, 0);
    merge_unknown_word(field, aid, s);
    field &= make_word(field_mask, field_mask);
    candidates = true;
    saturated = b > 0 && plane_x(field) == field_mask;
  };
  for (int i = n - 1; i >= 0; --i) {
    const std::uint32_t s = bits::get(w, i);
    if (s == 0) continue;
    if (s == 1) {
      if (saturated) continue;
      ended_at = i;
      break;
    }
    if (s == 0x00010001u) pseudo_form = true;
    if (!saturated) merge(static_cast<std::uint32_t>(i), pseudo_form);
  }
  std::uint32_t flag;
  if (ended_at >= 0) {
    if (!candidates) {
      field = static_cast<std::uint32_t>(ended_at);
    } else {
      merge(static_cast<std::uint32_t>(ended_at), pseudo_form);
    }
    flag = 0;
  } else {
    flag = !candidates ? 0x00000001u : pseudo_form ? 0x00010001u : 0x00010000u;
  }
  return into_destination(destination, b + 1, destination == v, [&](VALUE* r) {
    r->words()[0] = (field & make_word(field_mask, field_mask)) | (flag << b);
    value_status(r);
  });
}

}  // namespace velquor::model
