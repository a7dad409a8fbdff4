// The evaluation interpreter: runs compiled arrays over the value array, sixteen patterns at a
// time in two-rail words, and the clock machinery that repeats evaluations for clock requests.
#include <cstring>

#include "test/vectora/circuit.h"
#include "test/vectora/tg.h"

namespace velquor::vectora {

namespace {

// These low slots of the value array hold status: 128 the cause of a break (2 conflict, 4
// unstable), 150 the unstable index, 152 to 161 up to ten conflicts. get_ulong_val accordingly
// reads indexes up to 255 as unknown.
constexpr uint32_t kBreakSlot = 128;
constexpr uint32_t kUnstableSlot = 150;
constexpr uint32_t kConflictFirst = 152;
constexpr uint32_t kConflictEnd = 162;
// Ten restarts after the first pass make eleven passes before a loop is given up as unstable.
constexpr int kLoopRetries = 10;

// Each of the 16 patterns has one bit in either half. Both set is 1, both clear is 0, only the low
// one set is unknown, only the high one set is undriven. U marks the patterns whose rails differ,
// which are the last two.
constexpr uint32_t H(uint32_t w) { return w >> 16; }
constexpr uint32_t L(uint32_t w) { return w & 0xFFFFu; }
constexpr uint32_t U(uint32_t w) { return (H(w) ^ L(w)) & 0xFFFFu; }

// Conflicts beyond the tenth still raise the flag but leave no index. Evaluation goes on after a
// conflict.
void outcnf(Session& s, uint32_t x) {
  if (s.next_conflict < kConflictEnd) s.v_v[s.next_conflict++] = x;
  s.break_flag = true;
  s.v_v[kBreakSlot] = 2;
}

// Does not touch break_flag, since a mismatch is normal while a loop settles; func_simulation
// raises the flag when the restarts run out.
void unf(Session& s, uint32_t x) {
  s.v_v[kUnstableSlot] = x;
  s.v_v[kBreakSlot] = 4;
}

}  // namespace

// Skips word 0, then runs opcodes until opcode 0. Each case must advance w by exactly its operand
// count, or an operand would be run as an opcode. False comes only from a failed loop check, code
// 133.
bool eval_sim_dim(Session& s, const std::vector<uint32_t>& words) {
  uint32_t* const v = s.v_v.data();
  uint32_t* const p = s.p_p.data();
  const uint32_t* const m = s.vIc.data();
  const uint32_t* w = words.data() + 1;
  // Circuit operands pass through the vIc map; the codes 191 to 204 below index the arrays
  // directly.
  auto at = [&](uint32_t x) -> uint32_t& { return v[m[x]]; };
  for (;;) {
    switch (const uint32_t code = *w++) {
      case 0:
        return true;
      // n counts the inputs after the first, so n = 2 reads three sources and then the
      // destination. Bitwise AND suits the coding: unknown with 0 gives 0, unknown with 1 stays
      // unknown.
      case 38: {
        const uint32_t n = *w++;
        uint32_t r = at(*w++);
        for (uint32_t i = 0; i < n; ++i) r &= at(*w++);
        at(*w++) = r;
        break;
      }
      case 124: {
        const uint32_t n = *w++;
        uint32_t r = at(*w++);
        for (uint32_t i = 0; i < n; ++i) r |= at(*w++);
        at(*w++) = r;
        break;
      }
      case 131:
        at(w[0]) &= at(w[1]);
        w += 2;
        break;
      case 132:
        at(w[0]) |= at(w[1]);
        w += 2;
        break;
      // Exclusive or: 1 with 0 gives 1, 1 with 1 gives 0, and 1 with unknown gives high 0 and low
      // 1, which is unknown.
      case 94: {
        const uint32_t a = at(w[0]), b = at(w[1]);
        at(w[0]) = rails((H(a) ^ H(b)) & (L(a) ^ L(b)), (L(a) | L(b)) ^ (H(a) & H(b)));
        w += 2;
        break;
      }
      case 126:
      case 178:
        at(w[0]) = invert(at(w[1]));
        w += 2;
        break;
      case 130:
        at(w[0]) = invert(at(w[0]));
        w += 1;
        break;
      case 179:
        at(w[0]) = at(w[1]);
        w += 2;
        break;
      case 152:
        at(w[1]) = at(w[0]);
        w += 2;
        break;
      case 151:
        at(w[1]) = w[0] == 0 ? kAllZero : w[0] == 1 ? kAllOne : kAllUnknown;
        w += 2;
        break;
      case 153:
      // Detects an edge and stores the present value as the previous one for next time. With 153,
      // 0 then 1 gives 1, unknown then 1 gives unknown, and 1 then 1 gives 0; 154 does the same
      // for a fall.
      case 154: {
        const uint32_t p = at(w[1]), a = at(w[0]);
        at(w[1]) = a;
        at(w[0]) = code == 153 ? rails(H(a) & ~L(p), L(a) & ~H(p))
                               : rails(H(p) & ~L(a), L(p) & ~H(a));
        w += 2;
        break;
      }
      case 133:
        if (at(w[0]) != at(w[1])) {
          unf(s, w[1]);
          return false;
        }
        w += 2;
        break;
      // Joins n drivers, the first included. AND on the high rail and OR on the low one make
      // undriven neutral: 1 with undriven is 1, while 1 with 0 is unknown. A result other than a
      // plain 0 or 1 is reported, even when no driver is active.
      case 134: {
        const uint32_t n = *w++;
        uint32_t r = at(*w++);
        for (uint32_t i = 1; i < n; ++i) {
          const uint32_t x = at(*w++);
          r = rails(H(r) & H(x), L(r) | L(x));
        }
        const uint32_t d = *w++;
        at(d) = r;
        if (H(r) != L(r)) outcnf(s, d);
        break;
      }
      case 136: {
        const uint32_t o = at(w[0]), b = at(w[1]);
        const uint32_t a = rails(H(o) & H(b), L(o) | L(b));
        at(w[0]) = a;
        // Reports only where neither side is undriven, so an unknown that meets an undriven value
        // passes without a conflict.
        if ((H(a) ^ L(a)) & (L(o) | ~H(o)) & (L(b) | ~H(b)) & 0xFFFFu) outcnf(s, w[2]);
        w += 3;
        break;
      }
      case 137: {
        const uint32_t b = at(w[1]), c = at(w[2]);
        const uint32_t a = rails(H(b) & H(c), L(b) | L(c));
        at(w[0]) = a;
        if ((H(a) ^ L(a)) & (L(b) | ~H(b)) & (L(c) | ~H(c)) & 0xFFFFu) outcnf(s, w[3]);
        w += 4;
        break;
      }
      case 139:
      case 140: {
        const uint32_t b = at(w[1]);
        // Turns undriven into unknown; the other three values pass unchanged.
        at(w[0]) = rails(L(b) & H(b), L(b) | H(b));
        w += 2;
        break;
      }
      case 141:
        at(w[0]) = rails(0, L(at(w[1])));
        w += 2;
        break;
      // A 0 on b pulls an undriven a down to 0. If a is 1 instead, the result is unknown and a
      // conflict is recorded.
      case 142: {
        const uint32_t a = at(w[0]), b = at(w[1]);
        at(w[0]) = rails(H(a) & H(b), L(a));
        if (L(a) & ~H(b) & 0xFFFFu) outcnf(s, w[0]);
        w += 2;
        break;
      }
      case 170: case 171: case 172: case 173:
      case 174: case 175: case 176: case 177: {
        const uint32_t st = at(w[0]), d = at(w[1]), e = at(w[2]);
        const uint32_t hs = H(st), ls = L(st), hd = H(d), ld = L(d), he = H(e), le = L(e);
        uint32_t h = 0, l = 0;
        // Codes 170 to 173 keep the old state while disabled, 174 to 177 become undriven. Even
        // codes invert the data; 172, 173, 176 and 177 are enabled by 1, the rest by 0. With an
        // unknown enable, 173 stays known only if state and data agree: 1 and 1 give 1, 1 and 0
        // give unknown.
        switch (code) {
          case 173: h = (hs | he) & (hd | ~le); l = (ls & ~he) | (ld & le); break;
          case 172: h = (hs | he) & ~(ld & he); l = (ls & ~he) | (~hd & le); break;
          case 171: h = (hs | ~le) & (hd | he); l = (ls & le) | (ld & ~he); break;
          case 170: h = (hs | ~le) & (he | ~ld); l = (ls & le) | ~(hd | he); break;
          case 177: h = (he & hd) | ~le; l = le & (ld | ~he); break;
          case 176: h = (he & ~ld) | ~le; l = le & ~(he & hd); break;
          case 175: h = he | (hd & ~le); l = (le | ld) & ~he; break;
          case 174: h = he | ~(le | ld); l = (le | ~hd) & ~he; break;
        }
        at(w[0]) = rails(h, l);
        w += 3;
        break;
      }
      case 159:
      case 160:
        w += 2;
        break;
      // Test-generation copies and detect operations: value indexes used directly.
      case 191: v[w[1]] = v[w[0]]; w += 2; break;
      case 192: v[w[0]] = invert(v[w[1]]); w += 2; break;
      case 193: v[w[0]] = invert(v[w[0]]); w += 1; break;
      case 194: v[w[1]] = w[0] == 0 ? kAllZero : w[0] == 1 ? kAllOne : kAllUnknown; w += 2; break;
      case 200: p[w[1]] = v[w[0]]; w += 2; break;
      case 201: {
        const uint32_t a = v[w[0]];
        p[w[2]] = a;
        // A mark survives only in patterns where it was already set and this value's rails differ
        // too, so a chain of these keeps the patterns common to all its sources.
        p[w[1]] = rails(0, U(a) & U(p[w[1]]));
        w += 3;
        break;
      }
      case 202: {
        const uint32_t m = U(p[w[1]]);
        uint32_t& a = v[w[0]];
        a = rails(H(a) & ~m, L(a) | m);
        w += 2;
        break;
      }
      case 203: {
        uint32_t& a = v[w[0]];
        const uint32_t b = v[w[1]];
        // Passes b where the high rail of a is set and gives unknown elsewhere; code 204 passes b
        // where the low rail of a is clear.
        a = rails(H(a) & H(b), L(b) | ~H(a));
        w += 2;
        break;
      }
      case 204: {
        uint32_t& a = v[w[0]];
        const uint32_t b = v[w[1]];
        a = rails(H(b) & ~L(a), L(a) | L(b));
        w += 2;
        break;
      }
      default:
        if (eval_test_dim(s, code, w)) break;
        say(s.out, "eval_sim_dim() : illegal op  opc = %u\n", code);
        fatal_stop(s);
    }
  }
}

// Runs the levels in order and then the loops. A failed loop check starts again from the first
// level with the values reached so far, which lets feedback converge. After the last restart
// flg_re_eval is left as it was.
void func_simulation(Session& s) {
  if (s.v_v.empty()) return;
  for (int restarts = 0;; ++restarts) {
    if (restarts > kLoopRetries) {
      s.break_flag = true;
      return;
    }
    if (s.flg_p_reset) init_net_value(s);
    bool settled = true;
    for (const auto& level : s.logic.levels) {
      if (!eval_sim_dim(s, level)) {
        settled = false;
        break;
      }
    }
    if (settled && !s.logic.loops.empty()) settled = eval_sim_dim(s, s.logic.loops);
    if (settled) break;
  }
  s.flg_re_eval = false;
}

// Loads the register start values, then the constant pins of now_mod and the modules listed after
// it. A pin flagged both low and high becomes 0, as low is tested first.
void init_net_value(Session& s) {
  s.flg_p_reset = false;
  for (const Session::FreeRegInit& f : s.free_reg_inits) s.v_v[s.vIc[get_self_vix(f.pin)]] = f.value;
  bool started = false;
  for (Token* module : s.root_modcls->members) {
    if (module == s.now_mod) started = true;
    if (!started) continue;
    for (Token* pin : module->members) {
      if (pin->kind != kModulePin) continue;
      uint32_t value;
      if (pin->flags & kFlagConstLow) value = kAllZero;
      else if (pin->flags & kFlagConstHigh) value = kAllOne;
      else if (pin->flags & (kFlagScan | kFlagAddress)) value = kAllZero;
      else continue;
      s.v_v[s.vIc[get_self_vix(pin)]] = value;
    }
  }
  s.flg_re_eval = true;
  s.clock_count = 0;
}

void set_clk_action(Session& s, const std::vector<Token*>* actions) {
  s.clock_program.clear();
  if (actions) {
    for (const Token* t : *actions) {
      // Checked before a step of up to three words is added: from 1020 words a set step gives
      // 1023, and the end mark makes 1024.
      if (s.clock_program.size() >= 1021) break;
      if (t->kind == kClockSet) s.clock_program.insert(s.clock_program.end(), {1, t->link->value, kAllOne});
      else if (t->kind == kClockEval) s.clock_program.push_back(2);
    }
  }
  s.clock_program.push_back(3);
  s.clock_logic = true;
}

namespace {

// Returns the number of cycles not run. A cycle that breaks counts as run: of 5 cycles, a break in
// the third returns 2.
uint32_t run_clock_cycles(Session& s, uint32_t n) {
  s.break_flag = false;
  if (!s.clock_logic) return n;
  for (uint32_t cycle = 0; cycle < n; ++cycle) {
    for (std::size_t i = 0; i < s.clock_program.size();) {
      const uint32_t op = s.clock_program[i];
      if (op == 1) {
        s.v_v[s.vIc[s.clock_program[i + 1]]] = s.clock_program[i + 2];
        i += 3;
      } else if (op == 2) {
        func_simulation(s);
        if (s.break_flag) return n - cycle - 1;
        ++i;
      } else {
        break;
      }
    }
  }
  s.v_v[kBreakSlot] = 0;
  return 0;
}

}  // namespace

// The target must not lie below clock_count, as the difference is unsigned. From 10 to 15 with 2
// cycles left over, the clock stands at 13.
uint32_t proc_n_single_clock(Session& s, uint32_t target) {
  s.next_conflict = kConflictFirst;
  for (uint32_t i = kConflictFirst; i < kConflictEnd; ++i) s.v_v[i] = 0;
  const uint32_t left = run_clock_cycles(s, target - s.clock_count);
  s.clock_count = target - left;
  s.flg_re_eval = true;
  return s.clock_count;
}

void sim_restart(Session& s) {
  s.feed_count = s.clock_count = s.stop_count = 0;
  if (s.v_v.empty()) return;
  set_u_at_all_vdim(s);
  for (uint32_t i = kConflictFirst; i < kConflictEnd; ++i) s.v_v[i] = 0;
  s.next_conflict = kConflictFirst;
  s.v_v[kBreakSlot] = 0;
  init_net_value(s);
}

// Limits n to 1 to 16 and selects that many patterns in both rails: n = 4 gives the mask
// 0x000F000F.
void set_bit_max(Session& s, int n) {
  if (n < 1) n = 1;
  if (n > 15) n = 16;
  s.select_max = n;
  const uint32_t low = n == 16 ? 0xFFFFu : (1u << n) - 1u;
  s.select_mask = rails(low, low);
}

uint32_t get_ulong_val(Session& s, const Token* t) {
  if (t->value <= 255 || t->value >= s.v_v.size()) return kAllUnknown & s.select_mask;
  if (s.flg_re_eval) func_simulation(s);
  return s.v_v[t->value] & s.select_mask;
}

// Writes both the pin's own index and its self index, then marks the circuit stale so that the
// next read evaluates it again.
void set_bind_data(Session& s, const Token* pin, uint32_t value) {
  s.v_v[pin->value] = value;
  s.v_v[get_self_vix(pin)] = value;
  s.flg_re_eval = true;
}

Token* find_module_pin(Session& s, const std::string& name, int index) {
  if (!s.now_mod) return nullptr;
  Token* t = s.find(static_cast<uint32_t>(s.now_mod->scope), s.intern(name), index);
  return t && t->kind == kModulePin ? t : nullptr;
}

}  // namespace velquor::vectora
