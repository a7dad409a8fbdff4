#include "sim/model/selectors.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <set>
#include <unordered_map>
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

class ShiftEnumerator {
 public:
  ShiftEnumerator(ShiftCore core, int mode, const VALUE* v, std::uint32_t umask)
      : core_(core), mode_(mode), v_(v), w_(v->width), nw_(v->nwords()) {
    for (int p = 0; p < 32; ++p) {
      if (umask & (1u << p)) positions_.push_back(p);
    }
  }

  std::uint32_t cls(std::uint64_t amount) const {
    if (mode_ == 2) return static_cast<std::uint32_t>(amount % static_cast<std::uint64_t>(w_));
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(amount, w_));
  }

  // The merged result of the unknown pass from a base of class `c` into `out`.
  void pass(std::uint32_t c, std::uint32_t* out) {
    const std::vector<std::uint16_t>& t = transform(static_cast<int>(positions_.size()), c);
    for (int i = 0; i < nw_; ++i) {
      const std::uint16_t* planes = &t[(i * kStates + 0) * 3];
      std::uint32_t word = 0;
      for (int st = 1; st < kStates; ++st) {
        const std::uint32_t m = code_mask(planes, st);
        word |= state_word(st).v & ((m << 16) | m);
      }
      out[i] = word & value_word_mask(w_, i);
    }
  }

 private:
  using Transform = std::vector<std::uint16_t>;

  const Transform& transform(int level, std::uint32_t c) {
    const std::uint64_t key = (static_cast<std::uint64_t>(level) << 32) | c;
    auto it = memo_.find(key);
    if (it != memo_.end()) return it->second;
    Transform t;
    if (level == 0) {
      t = leaf(c);
    } else {
      const std::uint32_t hi =
          cls(static_cast<std::uint64_t>(c) + (std::uint64_t{1} << positions_[level - 1]));
      const Transform& first = transform(level - 1, c);
      const Transform& second = transform(level - 1, hi);
      t = compose(second, first);
    }
    return memo_.emplace(key, std::move(t)).first->second;
  }

  Transform leaf(std::uint32_t c) {
    VALUE r;
    core_(v_, c, &r, mode_);
    const std::uint32_t* s = r.words();
    Transform t(static_cast<std::size_t>(nw_) * kStates * 3);
    for (int i = 0; i < nw_; ++i) {
      for (int st = 0; st < kStates; ++st) {
        const StatePlanes sp = state_word(st);
        std::uint32_t v = sp.v, aid = sp.aid;
        if (sp.e) {
          v = s[i];
          aid = 0;
        } else {
          merge_unknown_word(v, aid, s[i]);
        }
        encode(0, v, aid, &t[(i * kStates + st) * 3]);
      }
    }
    return t;
  }

  // `second` applied after `first`.
  Transform compose(const Transform& second, const Transform& first) const {
    Transform t(first.size());
    for (int i = 0; i < nw_; ++i) {
      for (int st = 0; st < kStates; ++st) {
        const std::uint16_t* mid = &first[(i * kStates + st) * 3];
        std::uint32_t o0 = 0, o1 = 0, o2 = 0;
        for (int k = 0; k < kStates; ++k) {
          const std::uint32_t m = code_mask(mid, k);
          if (m == 0) continue;
          const std::uint16_t* f = &second[(i * kStates + k) * 3];
          o0 |= f[0] & m;
          o1 |= f[1] & m;
          o2 |= f[2] & m;
        }
        std::uint16_t* out = &t[(i * kStates + st) * 3];
        out[0] = static_cast<std::uint16_t>(o0);
        out[1] = static_cast<std::uint16_t>(o1);
        out[2] = static_cast<std::uint16_t>(o2);
      }
    }
    return t;
  }

  ShiftCore core_;
  int mode_;
  const VALUE* v_;
  int w_, nw_;
  std::vector<int> positions_;
  std::unordered_map<std::uint64_t, Transform> memo_;
};

// Up to 2^kDirectBits candidates the shift is enumerated one by one.
constexpr int kDirectBits = 6;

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
  return into_destination(destination, width, alias, [&](VALUE* r) {
    const std::uint32_t umask = a.x & ~a.d, pmask = a.x & a.d, data = a.d & ~a.x;
    ShiftEnumerator e(core, mode, v, umask);

    // The pseudo merge ignores order and repetition, so each class of outer
    // base counts once.
    std::set<std::uint32_t> bases = {e.cls(data)};
    for (int p = 0; p < 32; ++p) {
      if (!(pmask & (1u << p))) continue;
      std::set<std::uint32_t> more = bases;
      for (std::uint32_t b : bases) more.insert(e.cls(static_cast<std::uint64_t>(b) + (1ull << p)));
      bases.swap(more);
    }
    Words acc(r->nwords());
    bool pseudo = false;
    int n = 0;
    for (std::uint32_t b : bases) {
      e.pass(b, acc.data());
      pseudo = cand_reg_pseudo(r, acc.data(), n++);
    }
    VORN_func_status = pseudo ? 2 : 1;
  });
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
