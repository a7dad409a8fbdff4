// Small helpers for the cube library's tests: covers from and to text.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "synth/cube/cover_text.h"
#include "synth/cube/cube.h"
#include "tests/support/temp_files.h"

namespace velquor::cube::testing {

inline std::FILE* text_stream(const std::string& text) {
  return test_support::stream_holding(text);
}

// A cover read from cube lines ("01 11\n10 01\n"), count 0.
inline Obj cover_of(const std::string& lines) {
  std::FILE* f = text_stream(lines + "@\n");
  Obj c = read_cover(f);
  std::fclose(f);
  return c;
}

inline std::string text_of(Obj cover) {
  std::FILE* f = std::tmpfile();
  print_cover(f, cover);
  std::rewind(f);
  std::string out;
  int ch;
  while ((ch = std::fgetc(f)) != EOF) out.push_back(static_cast<char>(ch));
  std::fclose(f);
  return out;
}

inline std::string cube_text(Obj c) {
  std::FILE* f = std::tmpfile();
  print_cube(f, c);
  std::rewind(f);
  std::string out;
  int ch;
  while ((ch = std::fgetc(f)) != EOF && ch != '\n') out.push_back(static_cast<char>(ch));
  std::fclose(f);
  return out;
}

// Holds a cover for the length of a test.
struct Held {
  Obj h = 0;
  explicit Held(Obj c) { replace(&h, c); }
  ~Held() { clear(&h); }
  operator Obj() const { return h; }
};

// Takes an algorithm's result (count 0), returns its text and releases it.
inline std::string take(Obj result) {
  Obj h = 0;
  replace(&h, result);
  std::string s = text_of(h);
  clear(&h);
  return s;
}

}  // namespace velquor::cube::testing
