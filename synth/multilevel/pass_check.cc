/*
 * Evaluates the network on up to 65536 points, 64 at a time, to tell whether a pass changed an
 * output's function. The constructor picks the points and stores the value and care words of the
 * outputs; after() runs the same points through the changed network and compares. Inputs are
 * matched by id and outputs by position among the result gate's fan-ins, so a pass may replace
 * gates and pins but has to keep those two.
 */
#include "synth/multilevel/pass_check.h"

#include <algorithm>
#include <cstdio>
#include <random>
#include <unordered_map>

namespace velquor::multilevel {

PassCheckSetting& pass_check() {
  static PassCheckSetting setting;
  return setting;
}

namespace {

constexpr int kExhaustiveInputs = 16;
constexpr int kRandomWords = 64;  // 4096 points

// Values of 64 points at a time: input ids to their pattern words; every pin's value computed
// once per word.
class Simulator {
 public:
  explicit Simulator(const std::unordered_map<std::int32_t, std::uint64_t>& inputs) : inputs_(inputs) {}

  // An undriven pin with id 1 is constant one, and an input id unknown to the reference reads as
  // 0. A value is stored only after its gate is evaluated, so the network must be free of loops
  // for the recursion to end.
  std::uint64_t pin(const Pin* p) {
    if (p == nullptr) return 0;
    auto it = memo_.find(p);
    if (it != memo_.end()) return it->second;
    std::uint64_t v = 0;
    if (p->parent == nullptr) {
      if (p->id == 1) {
        v = ~0ull;
      } else {
        auto in = inputs_.find(p->id);
        v = in == inputs_.end() ? 0 : in->second;
      }
    } else {
      v = gate(p->parent);
    }
    memo_.emplace(p, v);
    return v;
  }

  // A gate without fan-ins gives the neutral value of its operation: all ones for AND, 0 for OR.
  // An inverter without a source gives all ones.
  std::uint64_t gate(const Gate* g) {
    switch (g->kind) {
      case kNot:
        return ~pin(first_source(g));
      case kAnd: {
        std::uint64_t v = ~0ull;
        for (const Fin* f = g->fin_root; f; f = f->next) v &= pin(f->ref);
        return v;
      }
      default: {  // OR, extracted OR, a don't-care node's union
        std::uint64_t v = 0;
        for (const Fin* f = g->fin_root; f; f = f->next) v |= pin(f->ref);
        return v;
      }
    }
  }

 private:
  const std::unordered_map<std::int32_t, std::uint64_t>& inputs_;
  std::unordered_map<const Pin*, std::uint64_t> memo_;
};

std::vector<const Pin*> outputs_of(const Network& n) {
  std::vector<const Pin*> out;
  if (const Gate* r = result_gate(n))
    for (const Fin* f = r->fin_root; f; f = f->next) out.push_back(f->ref);
  return out;
}

}  // namespace

struct PassChecker::Reference {
  std::vector<std::int32_t> input_ids;  // sorted
  int words = 0;
  std::vector<std::vector<std::uint64_t>> patterns;  // per word, per input
  std::vector<std::vector<std::uint64_t>> value;     // per output, per word
  std::vector<std::vector<std::uint64_t>> care;      // per output, per word

  std::unordered_map<std::int32_t, std::uint64_t> inputs_at(int w) const {
    std::unordered_map<std::int32_t, std::uint64_t> m;
    for (std::size_t k = 0; k < input_ids.size(); ++k) m[input_ids[k]] = patterns[static_cast<std::size_t>(w)][k];
    return m;
  }
};

PassChecker::PassChecker(const Network& n, bool with_care) : ref_(std::make_unique<Reference>()) {
  Reference& r = *ref_;
  for (const Pin* p = n.pin_root; p; p = p->next)
    if (p->parent == nullptr && p->id != 1) r.input_ids.push_back(p->id);
  std::sort(r.input_ids.begin(), r.input_ids.end());
  r.input_ids.erase(std::unique(r.input_ids.begin(), r.input_ids.end()), r.input_ids.end());
  // Eight inputs need 256 points, so 1 << 2 = 4 words; six or fewer fit in one word, and from 17
  // on the random words take over.
  const int k = static_cast<int>(r.input_ids.size());
  // Exhaustive: point w*64+b gives input i the bit i of that number.
  r.words = k <= kExhaustiveInputs ? (k <= 6 ? 1 : 1 << (k - 6)) : kRandomWords;
  std::mt19937_64 rng(1);
  r.patterns.assign(static_cast<std::size_t>(r.words), std::vector<std::uint64_t>(static_cast<std::size_t>(k)));
  static const std::uint64_t kLow[6] = {0xAAAAAAAAAAAAAAAAull, 0xCCCCCCCCCCCCCCCCull, 0xF0F0F0F0F0F0F0F0ull,
                                        0xFF00FF00FF00FF00ull, 0xFFFF0000FFFF0000ull, 0xFFFFFFFF00000000ull};
  for (int w = 0; w < r.words; ++w)
    for (int i = 0; i < k; ++i) {
      // In the exhaustive case kLow[i] holds bit i of b at position b, and inputs from 6 up take
      // the bits of w. In word 2, input 6 is 0 and input 7 is all ones, as (2 >> 1) & 1 is 1.
      std::uint64_t& v = r.patterns[static_cast<std::size_t>(w)][static_cast<std::size_t>(i)];
      if (k > kExhaustiveInputs) v = rng();
      else if (i < 6) v = kLow[i];
      else v = ((w >> (i - 6)) & 1) ? ~0ull : 0;
    }
  const std::vector<const Pin*> outs = outputs_of(n);
  std::vector<const Gate*> nodes;
  for (const Gate* c = n.dont_care_root; c; c = c->same_next) nodes.push_back(c);
  r.value.assign(outs.size(), std::vector<std::uint64_t>(static_cast<std::size_t>(r.words)));
  // All ones to start with, so an output without a usable don't-care node is compared on every
  // simulated point.
  r.care.assign(outs.size(), std::vector<std::uint64_t>(static_cast<std::size_t>(r.words), ~0ull));
  for (int w = 0; w < r.words; ++w) {
    const auto inputs = r.inputs_at(w);
    // The memo holds values for one word's inputs, so each word needs a fresh simulator.
    Simulator sim(inputs);
    for (std::size_t o = 0; o < outs.size(); ++o) {
      r.value[o][static_cast<std::size_t>(w)] = sim.pin(outs[o]);
      if (with_care && o < nodes.size() && nodes[o]->fin_root)
        r.care[o][static_cast<std::size_t>(w)] = sim.gate(nodes[o]);
    }
  }
}

PassChecker::~PassChecker() = default;

bool PassChecker::after(const Network& n, const char* pass) {
  PassCheckSetting& s = pass_check();
  ++s.passes_checked;
  const Reference& r = *ref_;
  const std::vector<const Pin*> outs = outputs_of(n);
  // Checked first because the loops below index the reference by output.
  if (outs.size() != r.value.size()) {
    s.failures.push_back(std::string(pass) + ": " + std::to_string(outs.size()) + " outputs, not " +
                         std::to_string(r.value.size()));
    return false;
  }
  std::vector<bool> differs(outs.size(), false);
  for (int w = 0; w < r.words; ++w) {
    const auto inputs = r.inputs_at(w);
    Simulator sim(inputs);
    for (std::size_t o = 0; o < outs.size(); ++o) {
      const std::size_t ww = static_cast<std::size_t>(w);
      // With bits 1100 recorded and 1010 now, the difference is 0110; a care word of 1001 masks it
      // out, while 1011 leaves 0010 and marks the output.
      if (((sim.pin(outs[o]) ^ r.value[o][ww]) & r.care[o][ww]) != 0) differs[o] = true;
    }
  }
  bool all = true;
  for (std::size_t o = 0; o < outs.size(); ++o)
    if (differs[o]) {
      s.failures.push_back(std::string(pass) + ": output " + std::to_string(o + 1) + " differs");
      all = false;
    }
  return all;
}

}  // namespace velquor::multilevel
