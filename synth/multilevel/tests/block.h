// Blocks of two-level logic for the optimizer's tests: the Prolog program that sends a block
// through multi_level and reads the network back, and an evaluator of what came back.
#pragma once

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace velquor::multilevel::testing {

// Engine sessions find the builtin declarations by the source path the compiler saw, relative
// to the build tree: a test base that must come before the session.
struct InBuildTree {
  InBuildTree() {
    if (chdir(VELQUOR_BUILD_TREE) != 0) std::abort();
  }
};

// A literal is +k or -k for block input k (1-based; the network's pin k + 1).
using TestTerm = std::vector<int>;
using TestSop = std::vector<TestTerm>;

struct Block {
  int inputs = 0;
  std::vector<TestSop> outputs;
  std::vector<TestSop> cares;  // per output; empty (or missing): no don't-care
};

// A random sum of up to `terms` products over `inputs` inputs, each input in a product with
// chance one in three (empty products are dropped).
template <class Rng>
TestSop random_sop(Rng& rng, int inputs, int terms) {
  TestSop s;
  for (int t = 0; t < terms; ++t) {
    TestTerm term;
    for (int k = 1; k <= inputs; ++k)
      if (rng() % 3 == 0) term.push_back(rng() % 2 ? k : -k);
    if (!term.empty()) s.push_back(term);
  }
  return s;
}

inline bool eval_sop(const TestSop& s, std::uint32_t x) {
  for (const TestTerm& t : s) {
    bool all = true;
    for (int l : t) {
      const bool v = (x >> ((l > 0 ? l : -l) - 1)) & 1u;
      if (v != (l > 0)) all = false;
    }
    if (all) return true;
  }
  return false;
}

// Clauses that read the network back as lines "G <list> <id> <kind> <id> ..." and a last line
// "END".
inline const char* kReadBack =
    "rb :- walk(4), walk(3), walk(2), walk(1), display('END'), nl.\n"
    "walk(L) :- multi_level(5, L, _), gates(L).\n"
    "gates(L) :- multi_level(5, 10, X), more(L, X).\n"
    "more(_, 0) :- !.\n"
    "more(L, X) :- display('G '), display(L), display(' '), display(X), fins, nl,\n"
    "   multi_level(5, 20, _), gates(L).\n"
    "fins :- multi_level(6, K, I), fin(K, I).\n"
    "fin(0, 0) :- !.\n"
    "fin(K, I) :- display(' '), display(K), display(' '), display(I), fins.\n";

// The commands that build the block: NOT gates of the inputs used negatively, one AND gate per
// term, one OR gate per output, the result gate, and the don't-care nodes (last output first).
inline std::string build_commands(const Block& b) {
  std::ostringstream p;
  p << "multi_level(1, 0, " << b.inputs + 1 << ")";
  std::map<int, bool> negated;
  auto scan = [&](const TestSop& s) {
    for (const auto& t : s)
      for (int l : t)
        if (l < 0) negated[-l] = true;
  };
  for (const auto& s : b.outputs) scan(s);
  for (const auto& s : b.cares) scan(s);
  for (auto& [k, _] : negated) p << ", multi_level(1, 1, " << k << "), multi_level(3, 0, " << k + 1 << ")";
  int and_id = 0;
  auto term = [&](const TestTerm& t) {
    ++and_id;
    p << ", multi_level(1, 2, " << and_id << ")";
    for (int l : t) p << ", multi_level(3, " << (l > 0 ? 0 : 1) << ", " << (l > 0 ? l + 1 : -l) << ")";
    return and_id;
  };
  std::vector<std::vector<int>> out_terms;
  for (const auto& s : b.outputs) {
    std::vector<int> ids;
    for (const auto& t : s) ids.push_back(term(t));
    out_terms.push_back(ids);
  }
  for (std::size_t o = 0; o < b.outputs.size(); ++o) {
    p << ", multi_level(1, 3, " << o + 1 << ")";
    for (int id : out_terms[o]) p << ", multi_level(3, 2, " << id << ")";
  }
  p << ", multi_level(1, 4, 1)";
  for (std::size_t o = 0; o < b.outputs.size(); ++o) p << ", multi_level(3, 3, " << o + 1 << ")";
  // The result lists its outputs last first; the i-th pairs with the i-th node made.
  for (std::size_t k = b.outputs.size(); k-- > 0;) {
    std::vector<int> ids;
    if (k < b.cares.size())
      for (const auto& t : b.cares[k]) ids.push_back(term(t));
    p << ", multi_level(1, 5, " << k + 1 << ")";
    for (int id : ids) p << ", multi_level(3, 2, " << id << ")";
  }
  return p.str();
}

inline std::string program(const Block& b, int mode, const std::string& before = "") {
  std::ostringstream p;
  p << kReadBack << ":- atom_value_set(time_limit, v20), atom_value_set(level_factor, 0),\n"
    << "   atom_value_set(error_flg, 0).\n"
    << ":- " << (before.empty() ? "" : before + ", ") << build_commands(b) << ",\n"
    << "   multi_level(4, 0, " << mode << "), rb.\n";
  return p.str();
}

// The network as read back: gates per (kind, id) with their sources.
struct ReadBack {
  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> gates;
  std::vector<std::pair<int, int>> outputs;  // the result gate's sources, in list order
  std::map<int, std::vector<int>> lists;     // ids met per list, in walk order
  bool complete = false;

  static ReadBack parse(const std::string& text) {
    ReadBack r;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      if (line == "END") r.complete = true;
      if (line.rfind("G ", 0) != 0) continue;
      std::istringstream w(line.substr(2));
      int list = 0, id = 0;
      w >> list >> id;
      r.lists[list].push_back(id);
      std::vector<std::pair<int, int>> src;
      int k, i;
      while (w >> k >> i) src.push_back({k, i});
      if (list == 4) r.outputs = src;
      else r.gates[{list, id}] = src;
    }
    return r;
  }

  bool value(std::pair<int, int> s, std::uint32_t x, int depth = 0) const {
    if (depth > 1000) return false;
    if (s.first == 0) return s.second == 1 ? true : ((x >> (s.second - 2)) & 1u);
    auto it = gates.find(s);
    if (it == gates.end()) return false;
    const auto& f = it->second;
    if (s.first == 1) return !f.empty() && !value(f[0], x, depth + 1);
    if (s.first == 2) {
      for (auto& y : f)
        if (!value(y, x, depth + 1)) return false;
      return true;
    }
    for (auto& y : f)
      if (value(y, x, depth + 1)) return true;
    return false;
  }
};

// Every output of the network read back equals its sum of products wherever its care condition
// holds, over all input values.
inline void expect_same_on_care(const Block& b, const ReadBack& r) {
  ASSERT_TRUE(r.complete);
  ASSERT_EQ(r.outputs.size(), b.outputs.size());
  const std::size_t n = b.outputs.size();
  for (std::uint32_t x = 0; x < (1u << b.inputs); ++x)
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t o = n - 1 - k;  // read back last output first
      if (o < b.cares.size() && !b.cares[o].empty() && !eval_sop(b.cares[o], x)) continue;
      ASSERT_EQ(r.value(r.outputs[k], x), eval_sop(b.outputs[o], x)) << "output " << o << " at input " << x;
    }
}

}  // namespace velquor::multilevel::testing
