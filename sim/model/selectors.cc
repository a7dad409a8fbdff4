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

std::size_t Rotate_memory_budget = std::size_t{32} << 20;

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
  const Low32 a = low32(address);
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

// The unknown merge over a sequence of candidate results is a machine per
// position with seven states: nothing merged yet (E), 0, 1, u, ?, and ? that
// has met a known 0 or 1. A run of candidates acts as a function from states to
// states; runs that recur are computed once and composed. Functions are stored
// per word as three code planes for each of the seven inputs.
constexpr int kStates = 7;  // E 0 1 u ? ?0 ?1

struct StatePlanes {
  std::uint32_t e, v, aid;
};

StatePlanes state_word(int st) {
  switch (st) {
    case 0:
      return {0xFFFFu, 0, 0};
    case 1:
      return {0, 0x00000000u, 0};
    case 2:
      return {0, 0x0000FFFFu, 0};
    case 3:
      return {0, 0xFFFF0000u, 0};
    case 4:
      return {0, 0xFFFFFFFFu, 0};
    case 5:
      return {0, 0xFFFFFFFFu, 0xFFFF0000u};
    default:
      return {0, 0xFFFFFFFFu, 0xFFFFFFFFu};
  }
}

// Code planes (3 x 16 bits) of per-position states.
void encode(std::uint32_t e, std::uint32_t v, std::uint32_t aid, std::uint16_t* planes) {
  const std::uint32_t x = plane_x(v) & ~e, d = plane_d(v) & ~e;
  const std::uint32_t ax = plane_x(aid), ad = plane_d(aid);
  const std::uint32_t s1 = ~x & ~d & ~e, s2 = ~x & d, s3 = x & ~d;
  const std::uint32_t p = x & d;
  const std::uint32_t s5 = p & ax & ~ad, s6 = p & ax & ad, s4 = p & ~ax;
  planes[0] = static_cast<std::uint16_t>(s1 | s3 | s5);
  planes[1] = static_cast<std::uint16_t>(s2 | s3 | s6);
  planes[2] = static_cast<std::uint16_t>(s4 | s5 | s6);
}

std::uint32_t code_mask(const std::uint16_t* planes, int st) {
  const std::uint32_t b0 = (st & 1) ? planes[0] : ~planes[0] & 0xFFFFu;
  const std::uint32_t b1 = (st & 2) ? planes[1] : ~planes[1] & 0xFFFFu;
  const std::uint32_t b2 = (st & 4) ? planes[2] : ~planes[2] & 0xFFFFu;
  return b0 & b1 & b2;
}

// One transform word: for each of the seven start states, the three code planes of the state
// each position ends in.
using TransformWord = std::array<std::uint16_t, kStates * 3>;

TransformWord leaf_word(std::uint32_t s) {
  TransformWord t{};
  for (int st = 0; st < kStates; ++st) {
    const StatePlanes sp = state_word(st);
    std::uint32_t v = sp.v, aid = sp.aid;
    if (sp.e) {
      v = s;
      aid = 0;
    } else {
      merge_unknown_word(v, aid, s);
    }
    encode(0, v, aid, &t[st * 3]);
  }
  return t;
}

// `second` applied after `first`.
TransformWord compose_word(const TransformWord& second, const TransformWord& first) {
  TransformWord t{};
  for (int st = 0; st < kStates; ++st) {
    const std::uint16_t* mid = &first[st * 3];
    std::uint32_t o0 = 0, o1 = 0, o2 = 0;
    for (int k = 0; k < kStates; ++k) {
      const std::uint32_t m = code_mask(mid, k);
      if (m == 0) continue;
      o0 |= second[k * 3] & m;
      o1 |= second[k * 3 + 1] & m;
      o2 |= second[k * 3 + 2] & m;
    }
    t[st * 3] = static_cast<std::uint16_t>(o0);
    t[st * 3 + 1] = static_cast<std::uint16_t>(o1);
    t[st * 3 + 2] = static_cast<std::uint16_t>(o2);
  }
  return t;
}

// The value word a transform leaves from the start state E.
std::uint32_t result_word(const TransformWord& t) {
  std::uint32_t word = 0;
  for (int st = 1; st < kStates; ++st) {
    const std::uint32_t m = code_mask(&t[0], st);
    word |= state_word(st).v & ((m << 16) | m);
  }
  return word;
}

// Rotation over a width that is not a power of two: the result of a candidate depends on it
// modulo the width, which every enumerated position changes. The run of candidates below an
// enumerated position, started from a residue, acts on the merge state the same way wherever
// it occurs; such runs are computed once per residue and level, bottom-up, and composed. Words
// are done in slices so that two levels of transforms stay within a fixed memory budget.
void rotate_by_residues(ShiftCore core, std::uint32_t x, std::uint32_t d, const VALUE* v,
                        VALUE* r) {
  const std::uint32_t w = static_cast<std::uint32_t>(v->width);
  const int nw = r->nwords();
  const std::uint32_t umask = x & ~d, pmask = x & d, data = d & ~x;
  std::vector<int> positions;
  for (int p = 0; p < 32; ++p) {
    if (umask & (1u << p)) positions.push_back(p);
  }
  const int m = static_cast<int>(positions.size());
  auto step = [&](std::uint32_t c, int p) {
    return static_cast<std::uint32_t>((c + (std::uint64_t{1} << p)) % w);
  };
  // Residues of the outer (pseudo) bases, then those each level needs.
  std::vector<char> seen(w, 0);
  std::vector<std::uint32_t> outer = {data % w};
  seen[data % w] = 1;
  for (int p = 0; p < 32; ++p) {
    if (!(pmask & (1u << p))) continue;
    for (std::size_t i = 0, n = outer.size(); i < n; ++i) {
      const std::uint32_t c = step(outer[i], p);
      if (!seen[c]) {
        seen[c] = 1;
        outer.push_back(c);
      }
    }
  }
  std::vector<std::vector<std::uint32_t>> needed(m + 1);
  needed[m] = outer;
  for (int j = m; j > 0; --j) {
    std::fill(seen.begin(), seen.end(), 0);
    for (std::uint32_t c : needed[j]) seen[c] = 1;
    needed[j - 1] = needed[j];
    for (std::uint32_t c : needed[j]) {
      const std::uint32_t h = step(c, positions[j - 1]);
      if (!seen[h]) {
        seen[h] = 1;
        needed[j - 1].push_back(h);
      }
    }
  }

  const std::size_t per_word = sizeof(TransformWord) * 2 * needed[0].size();
  const int slice = static_cast<int>(std::max<std::size_t>(1, Rotate_memory_budget / per_word));
  std::vector<int> slot(w, -1);
  VALUE rotated(v->width);
  std::vector<TransformWord> below, level;
  for (int i0 = 0; i0 < nw; i0 += slice) {
    const int cw = std::min(slice, nw - i0);
    // Level 0: one candidate per residue.
    below.assign(needed[0].size() * cw, TransformWord{});
    for (std::size_t k = 0; k < needed[0].size(); ++k) {
      slot[needed[0][k]] = static_cast<int>(k);
      core(v, needed[0][k], &rotated, 2);
      for (int i = 0; i < cw; ++i) below[k * cw + i] = leaf_word(rotated.words()[i0 + i]);
    }
    for (int j = 1; j <= m; ++j) {
      level.assign(needed[j].size() * cw, TransformWord{});
      for (std::size_t k = 0; k < needed[j].size(); ++k) {
        const std::uint32_t c = needed[j][k];
        const int lo = slot[c], hi = slot[step(c, positions[j - 1])];
        for (int i = 0; i < cw; ++i) {
          level[k * cw + i] = compose_word(below[hi * cw + i], below[lo * cw + i]);
        }
      }
      for (std::size_t k = 0; k < needed[j].size(); ++k) slot[needed[j][k]] = static_cast<int>(k);
      below.swap(level);
    }
    // `below` now holds the passes of the outer residues, in their order; the pseudo merge works
    // position by position, so each slice is merged on its own.
    for (std::size_t k = 0; k < outer.size(); ++k) {
      for (int i = 0; i < cw; ++i) {
        const std::uint32_t word =
            result_word(below[k * cw + i]) & value_word_mask(v->width, i0 + i);
        r->words()[i0 + i] = k == 0 ? word : merge_pseudo_word(r->words()[i0 + i], word);
      }
    }
  }
  VORN_func_status = value_has_pseudo(r) ? 2 : 1;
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

VALUE* vorn_shift(ShiftCore core, int mode, const VALUE* amount, const VALUE* v,
                  VALUE* destination) {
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
