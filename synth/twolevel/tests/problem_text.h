// Test support: running one filter over text, and an evaluator of cover text written apart from
// the cube library (points are one position per part; a cube holds a point when every part of
// the cube has the point's position set).
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "synth/twolevel/filter.h"
#include "tests/support/temp_files.h"

namespace velquor::twolevel::testing {

inline std::FILE* stream_of(const std::string& text) { return test_support::stream_holding(text); }

inline std::string contents(std::FILE* f) { return test_support::stream_text(f); }

struct FilterRun {
  std::string out, err;
};

// Solves every problem of `input` with `problem` (solve_problem or negate_problem).
inline FilterRun run_problems(Session& s, int (*problem)(Session&, std::FILE*), const std::string& input) {
  std::FILE* in = stream_of(input);
  s.out = std::tmpfile();
  s.err = std::tmpfile();
  while (problem(s, in)) {
  }
  FilterRun r{contents(s.out), contents(s.err)};
  std::fclose(s.out);
  std::fclose(s.err);
  std::fclose(in);
  s.out = stdout;
  s.err = stderr;
  return r;
}

struct Problem {
  std::vector<int> sizes;
  std::vector<std::vector<std::string>> covers;  // cubes as strings of '0'/'1', no blanks
};

// Parses the problems of a cover text as the writers of the suite produce it.
inline std::vector<Problem> parse_problems(const std::string& text) {
  std::vector<Problem> out;
  std::size_t pos = 0;
  auto line = [&](std::string* l) {
    if (pos >= text.size()) return false;
    std::size_t e = text.find('\n', pos);
    if (e == std::string::npos) e = text.size();
    *l = text.substr(pos, e - pos);
    pos = e + 1;
    return true;
  };
  std::string l;
  while (line(&l)) {
    if (l.empty() || l[0] != '#') continue;
    Problem p;
    std::size_t k = 1;
    while (k < l.size()) {
      while (k < l.size() && l[k] == ' ') ++k;
      std::size_t e = k;
      while (e < l.size() && l[e] != ' ') ++e;
      if (e > k) p.sizes.push_back(std::stoi(l.substr(k, e - k)));
      k = e;
    }
    for (int c = 0; c < 3; ++c) {
      std::vector<std::string> cubes;
      while (line(&l) && l != "@") {
        std::string bits;
        for (char ch : l)
          if (ch == '0' || ch == '1') bits.push_back(ch);
        cubes.push_back(bits);
      }
      p.covers.push_back(cubes);
    }
    out.push_back(p);
  }
  return out;
}

// Calls fn with every point (one position index per part).
inline void for_each_point(const std::vector<int>& sizes, const std::function<void(const std::vector<int>&)>& fn) {
  std::vector<int> pt(sizes.size(), 0);
  for (;;) {
    fn(pt);
    std::size_t i = 0;
    while (i < sizes.size() && ++pt[i] == sizes[i]) pt[i++] = 0;
    if (i == sizes.size()) return;
  }
}

inline bool holds(const std::vector<int>& sizes, const std::string& cube, const std::vector<int>& pt) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    if (cube[start + static_cast<std::size_t>(pt[i])] != '1') return false;
    start += static_cast<std::size_t>(sizes[i]);
  }
  return true;
}

inline bool in_cover(const std::vector<int>& sizes, const std::vector<std::string>& cover, const std::vector<int>& pt) {
  for (const auto& c : cover)
    if (holds(sizes, c, pt)) return true;
  return false;
}

}  // namespace velquor::twolevel::testing
