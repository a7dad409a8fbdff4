#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "synth/multilevel/restructure.h"

namespace velquor::multilevel {

namespace {

// The input literals met behind a gate, per input column: 'P', 'N', 'B' (both) or '-'. An AND
// gate starts from the input part of its own vector; gates behind it (AND, OR, extracted OR)
// add theirs.
class Cones {
 public:
  Cones(const Network& n) : n_(n), at_(static_cast<std::size_t>(n.output_length + 2 * n.m_or_length)) {}

  const std::string& of(const Gate* g) {
    if (auto it = done_.find(g); it != done_.end()) return it->second;
    std::string cone(static_cast<std::size_t>(n_.nums_length), '-');
    if (g->kind == kAnd && g->gate_char.size() >= at_ + cone.size()) cone = g->gate_char.substr(at_, cone.size());
    // Marked before the walk: a gate met again on the way (a loop) adds nothing.
    done_[g] = cone;
    for (const Fin* f = g->fin_root; f; f = f->next) {
      if (f->ref == nullptr || f->ref->kind <= kNot || f->ref->parent == nullptr) continue;
      const std::string sub = of(f->ref->parent);
      for (std::size_t c = 0; c < cone.size() && c < sub.size(); ++c) {
        if (cone[c] == '-') cone[c] = sub[c];
        else if ((cone[c] == 'P' && sub[c] == 'N') || (cone[c] == 'N' && sub[c] == 'P')) cone[c] = 'B';
      }
    }
    return done_[g] = cone;
  }

 private:
  const Network& n_;
  std::size_t at_;
  std::unordered_map<const Gate*, std::string> done_;
};

// The cone is the exact complement of r: under r every literal of the cone is false.
bool complements(const std::string& r, const std::string& cone) {
  for (std::size_t c = 0; c < r.size() && c < cone.size(); ++c) {
    if (r[c] == '-' && cone[c] != '-') return false;
    if (r[c] == 'P' && cone[c] != 'N') return false;
    if (r[c] == 'N' && cone[c] != 'P') return false;
  }
  return true;
}

}  // namespace

void m_or_imply_check(Network& n) {
  if (trace_on()) std::printf("++ into m_or_imply_check ++\n");
  Cones cones(n);
  std::vector<std::pair<Gate*, std::string>> ands;
  for (Gate* g = n.and_root; g; g = g->same_next) ands.push_back({g, cones.of(g)});
  const std::size_t inputs_at = static_cast<std::size_t>(n.output_length + 2 * n.m_or_length);
  std::size_t j = 0;
  for (Gate* x = n.or_root; x; x = x->same_next) {
    if (x->kind != kExtractedOr) continue;
    const std::size_t column = static_cast<std::size_t>(n.output_length) + j++;
    const Fin* only = x->fout ? x->fout->ref_root : nullptr;
    if (only == nullptr || only->ref_next != nullptr || only->parent == nullptr) continue;
    const std::string& v = only->parent->gate_char;
    if (only->parent->kind != kAnd || v.size() < inputs_at + static_cast<std::size_t>(n.nums_length)) continue;
    const std::string r = v.substr(inputs_at, static_cast<std::size_t>(n.nums_length));
    for (auto& [a, cone] : ands)
      if (complements(r, cone) && column < a->gate_char.size() && a->gate_char[column] == '.') a->gate_char[column] = 'o';
  }
}

}  // namespace velquor::multilevel
