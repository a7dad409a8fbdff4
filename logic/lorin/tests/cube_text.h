// Cubes and covers written as text in tests: one character per variable, variable 0 first.
#pragma once

#include <string>

#include "logic/lorin/cube.h"

namespace velquor::lorin::testing_text {

// '1' a positive literal, '0' a negative one, '-' an absent variable.
inline Cube C(const std::string& text) {
  Cube q;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '1') q.l0 |= bit(static_cast<int>(i));
    if (text[i] == '0') q.l1 &= ~bit(static_cast<int>(i));
  }
  return q;
}

// The cubes of a cover, each followed by a blank; "+" marks a void bit.
inline std::string text(const Cover& c, int n) {
  std::string s;
  for (const Cube& q : c) {
    for (int i = 0; i < n; ++i) {
      const bool p = q.l0 & bit(i), m = q.l1 & bit(i);
      s += p ? (m ? '1' : '+') : (m ? '-' : '0');
    }
    s += ' ';
  }
  return s;
}

}  // namespace velquor::lorin::testing_text
