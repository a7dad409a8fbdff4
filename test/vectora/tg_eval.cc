// The test-generation operations of the interpreter. Their operands are value indexes used
// directly (no index map): they work on net values, the detect array and the scratch
// registers 1 and 2, and choose among the sixteen patterns through the selection tables.
#include <algorithm>

#include "test/vectora/tg.h"

namespace velquor::vectora {

namespace {

// Evaluates the test-generation codes on words that carry sixteen pattern slots, one bit of each
// 16-bit half per slot: both bits 0 is '0', both 1 is '1', only the low one set is 'u'.
// eval_test_dim decodes one operation and lets Ops change the session's value array, while the
// four simulation functions hand whole arrays to eval_sim_dim. Inpath arrays run from the outputs
// back, otpath arrays run forward and alternate with the outnet copies. The operations share
// scratch registers 1 and 2, random_count and use_gate_num, so results depend on the order of
// calls.
constexpr uint32_t H(uint32_t w) { return w >> 16; }
constexpr uint32_t L(uint32_t w) { return w & 0xFFFFu; }
constexpr uint32_t U(uint32_t w) { return (H(w) ^ L(w)) & 0xFFFFu; }

struct Ops {
  Session& s;
  TestGen& tg;
  uint32_t* v;
  uint32_t* p;

  // Where d is 'u' it takes x (inverted first when f is 1, in place), where d is known it
  // stays, where d is 'z' it becomes '1'.
  void merge(uint32_t x, uint32_t f, uint32_t d) {
    if (f == 1) v[x] = invert(v[x]);
    const uint32_t m = U(v[d]);
    v[d] = rails(H(v[d]) | (H(v[x]) & m), H(v[d]) | (L(v[x]) & m));
  }

  uint32_t row_word(const std::vector<std::vector<uint32_t>>& table, uint32_t n, uint32_t i) const {
    // Rows are capped at max_funout, so with a cap of 16 branches 0 and 16 share a word. n must be
    // at least 1, and max_funout must lie within the table's rows.
    const uint32_t m = std::min<uint32_t>(n, static_cast<uint32_t>(tg.max_funout));
    return table[m][(i + tg.use_gate_num) % m];
  }

  uint32_t random_word(uint32_t k) {
    const uint32_t c = tg.random_count++;
    uint32_t number = 1;
    for (uint32_t j = 1; j < 16; ++j) {
      const uint32_t bits = (j + c - 1) & 0x7FFFu;
      // Bit 0 stays 1, so slot 0 ends up equal to k (0 or 1). The window of parities moves by one
      // per call: at c = 0 bits 1 to 4 are the parities of 0 to 3, that is 0, 1, 1, 0.
      number |= static_cast<uint32_t>(__builtin_parity(bits)) << j;
    }
    const uint32_t w = rails(number, number);
    return k == 0 ? invert(w) : w;
  }

  static uint32_t eor(uint32_t a, uint32_t b) {
    return rails((H(a) ^ H(b)) & (L(a) ^ L(b)), (L(a) | L(b)) ^ (H(a) & H(b)));
  }

  void stage(uint32_t code, const uint32_t*& w) {
    const uint32_t n = *w++;
    const uint32_t* triples = w;
    w += 3 * n;
    const uint32_t fd = *w++, dd = *w++;
    auto y_of = [&](uint32_t i) {
      const uint32_t y = v[triples[3 * i + 1]];
      return triples[3 * i] == 1 ? invert(y) : y;
    };
    if (code == 226) {
      // m marks the slots where every input is unknown. They stay unknown, while elsewhere an
      // unknown input takes the alternating pattern bit.
      uint32_t m = 0xFFFFu;
      for (uint32_t i = 0; i < n; ++i) m &= U(y_of(i));
      const uint32_t e = tg.pat_eor2[tg.use_gate_num & 1];
      tg.use_gate_num += tg.gate_no_inc;
      const uint32_t hw = H(e) & ~m, lw = L(e) | m;
      uint32_t acc = kAllZero;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t y = y_of(i);
        const uint32_t r = rails(H(y) | (U(y) & hw), H(y) | (U(y) & lw));
        v[1] = r;
        merge(1, triples[3 * i], triples[3 * i + 2]);
        acc = eor(acc, r);
      }
      v[dd] = fd == 1 ? invert(acc) : acc;
      return;
    }
    uint32_t acc = n ? y_of(0) : kAllUnknown;
    for (uint32_t i = 1; i < n; ++i) {
      const uint32_t y = y_of(i);
      if (code == 224) {
        // An unknown gives way to a known input: 1 with u has high 1 & 1 & (1 | 0) = 1, so the
        // result is 1. Only all-unknown inputs leave it unknown.
        acc = rails(L(acc) & L(y) & (H(acc) | H(y)), L(acc) & L(y));
      } else {
        acc = rails(H(acc) | H(y), H(acc) | H(y) | (L(acc) & L(y)));
      }
    }
    v[dd] = fd == 1 ? invert(acc) : acc;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t y = y_of(i);
      // Once the output is known, unknown inputs take the non-controlling value: inputs 1, u, u of
      // code 224 give output 1 and put 1 on both open nets.
      if (code == 224) v[1] = rails(H(y) | (U(y) & ~U(acc)), H(y) | L(y));
      else v[1] = rails(H(y), H(y) | (U(y) & U(acc)));
      merge(1, triples[3 * i], triples[3 * i + 2]);
    }
  }
};

void run_arrays(Session& s, const std::vector<uint32_t>& words) {
  if (words.size() > 1) eval_sim_dim(s, words);
}

}  // namespace

// The plain copies and detect operations (191 to 204) run in the interpreter's own loop.
bool eval_test_dim(Session& s, uint32_t code, const uint32_t*& w) {
  TestGen& tg = tg_state(s);
  Ops o{s, tg, s.v_v.data(), s.p_p.data()};
  uint32_t* const v = o.v;
  switch (code) {
    case 207: v[w[1]] = o.random_word(w[0]); w += 2; break;
    case 211: o.merge(w[0], w[1], w[2]); w += 3; break;
    case 222: o.merge(w[0], 0, w[1]); w += 2; break;
    case 223: o.merge(w[1], 1, w[0]); w += 2; break;
    case 213:
    case 214:
    case 215: {
      const uint32_t src = w[0], n = w[1];
      w += 2;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t f = *w++, d = *w++;
        uint32_t x = v[src];
        if (code == 213) {
          // A 0 needs just one input at 0, so the slots set in the table word turn to u and only
          // the chosen branch keeps it. A 1 passes to every input unchanged.
          x = rails(H(x), L(x) | L(o.row_word(tg.pat_and, n, i)));
        } else if (code == 214) {
          x = rails(H(x) & L(o.row_word(tg.pat_or, n, i)), L(x));
        } else {
          if (i % 2 == 0) x = rails(0, U(x));
          const uint32_t e = tg.pat_eor2[tg.use_gate_num & 1];
          const uint32_t both = H(x) & H(e);
          // This is x xor e for known x, and u stays u. With two inputs, input 0 gets e and input
          // 1 gets x xor e, which together give x again.
          x = rails((H(x) | H(e)) & ~U(x) & ~both, (L(x) | L(e)) & ~both);
        }
        // merge may invert its source in place, so each branch works on a copy and v[src] stays
        // intact for the next one.
        v[2] = x;
        o.merge(2, f, d);
      }
      tg.use_gate_num += tg.gate_no_inc;
      break;
    }
    case 227: {
      const uint32_t src = w[0], n = w[1];
      w += 2;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t q = o.row_word(tg.pat_or, n, i);
        // Each slot passes the net's value to the chosen reader and leaves u at the others.
        v[*w++] = rails(H(v[src]) & H(q), L(v[src]) | ~L(q));
      }
      tg.use_gate_num += tg.gate_no_inc;
      break;
    }
    case 224:
    case 225:
    case 226:
      o.stage(code, w);
      break;
    default:
      return false;
  }
  return true;
}

void vectoraini_simulation(Session& s) { run_arrays(s, tg_state(s).initial); }

void detect_simulation(Session& s) { run_arrays(s, tg_state(s).detect); }

void inpath_simulation(Session& s, int level) {
  TestGen& tg = tg_state(s);
  for (int k = std::min(level, static_cast<int>(tg.inpath.size()) - 1); k >= 1; --k) {
    run_arrays(s, tg.inpath[static_cast<std::size_t>(k)]);
  }
}

int otpath_simulation(Session& s, int level) {
  TestGen& tg = tg_state(s);
  const int levels = s.net_order_level;
  if (level >= levels) return level;
  // The readers' own values have to be refreshed before the next level reads them. A level of -1
  // starts at level 0 without this copy.
  if (level >= 0) run_arrays(s, tg.outnet[static_cast<std::size_t>(level)]);
  for (int i = level + 1; i < levels; ++i) {
    run_arrays(s, tg.otpath[static_cast<std::size_t>(i)]);
    run_arrays(s, tg.outnet[static_cast<std::size_t>(i)]);
  }
  return levels;
}

}  // namespace velquor::vectora
