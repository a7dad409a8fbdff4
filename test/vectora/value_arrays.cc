// Small operations on the simulator's value arrays that the test generator and the TPD
// verifier build on: resets and seeding, comparing observed values, injecting and removing a
// stuck-at fault through the index map, and a pin's detectability from the detect array.
#include <algorithm>

#include "test/vectora/circuit.h"

namespace velquor::vectora {

namespace {

uint32_t H(uint32_t w) { return w >> 16; }
uint32_t L(uint32_t w) { return w & 0xFFFFu; }

uint32_t last_index(const Session& s) {
  return std::min<uint32_t>(s.num_source, static_cast<uint32_t>(s.v_v.size()) - 1);
}

}  // namespace

void set_u_at_all_vdim(Session& s) {
  if (s.v_v.size() > 256) std::fill(s.v_v.begin() + 256, s.v_v.begin() + last_index(s) + 1, kAllUnknown);
}

void clear_all_p_val(Session& s) {
  if (s.p_p.size() > 256) std::fill(s.p_p.begin() + 256, s.p_p.begin() + last_index(s) + 1, kAllUnknown);
}

void set_ini_rand_at_all_vdim(Session& s) {
  for (uint32_t i = 256; i <= last_index(s); ++i) s.v_v[i] = rails(i, i);
}

uint32_t get_netvix_excp_gin(const Token* pin) {
  return pin->kind == kPinIn ? get_self_vix(pin) : pin->value;
}

uint16_t cmp_ne_bind_data(Session& s, const std::vector<Bind>& cells) {
  uint32_t differ = 0;
  for (const Bind& b : cells) {
    const uint32_t got = s.v_v[s.vIc[get_self_vix(b.pin)]];
    const uint32_t known = ~(H(got) ^ L(got)) & ~(H(b.value) ^ L(b.value));
    differ |= known & (L(got) ^ L(b.value));
  }
  return static_cast<uint16_t>(differ & 0xFFFFu);
}

void set_fix_data(Session& s, const Token* pin, uint32_t value) {
  const uint32_t own = get_self_vix(pin);
  s.vIc[own] = own;
  if (pin->kind != kPinIn) s.v_v[pin->value] = value;
  s.v_v[own] = value;
  s.flg_re_eval = true;
}

void reset_fix_data(Session& s, const Token* pin) {
  s.vIc[get_self_vix(pin)] = pin->value;
  s.flg_re_eval = true;
}

uint32_t cal_pis_path_detect_val(Session& s, const Token* pin) {
  return cal_pis_path_detect_val_at(s, get_netvix_excp_gin(pin), pin->value);
}

uint32_t cal_pis_path_detect_val_at(Session& s, uint32_t index, uint32_t net) {
  const uint32_t d = s.p_p[index];
  const uint32_t g = s.v_v[s.vIc[net]];
  const uint32_t unseen = H(d) ^ L(d);
  const uint32_t result = rails(H(g) & ~unseen, L(g) | unseen);
  s.p_p[index] = result;
  return result;
}

}  // namespace velquor::vectora
