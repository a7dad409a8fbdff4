/*
 * Writes covers as lines of 0 and 1 and reads them back. The part table decides how many positions
 * a line holds, so on input make_part_table must succeed before read_cover or read_cube runs on
 * the stream. Covers then follow one another, and each read_cover call consumes one of them up to
 * its "@" line. The reader also takes shorthand that the writer does not produce.
 */
#include "synth/cube/cover_text.h"

#include <string>
#include <vector>

#include "synth/cube/poll.h"

namespace velquor::cube {

void print_part_table(std::FILE* stream) {
  std::fputc('#', stream);
  for (int i = 0; i < Nof_parts; ++i) std::fprintf(stream, " %d", static_cast<int>(Part_sizes[i]));
  std::fputc('\n', stream);
}

void print_cube(std::FILE* stream, Obj c) {
  // Without parts nothing is written, not even the newline.
  if (Nof_parts == 0) return;
  const std::uint32_t* v = words(c);
  std::string line;
  line.reserve(static_cast<std::size_t>(Nof_positions + Nof_parts));
  for (int i = 0; i < Nof_parts; ++i) {
    if (i > 0) line.push_back(' ');
    for (int j = 0; j < Part_sizes[i]; ++j) {
      const int p = Part_starts[i] + j;
      line.push_back(((v[p / 32] >> (31 - p % 32)) & 1u) ? '1' : '0');
    }
  }
  line.push_back('\n');
  std::fputs(line.c_str(), stream);
}

void print_cover_until(std::FILE* stream, Obj cover, Obj tail) {
  for (Obj c = cover; c != 0; c = cdr(c)) {
    print_cube(stream, car(c));
    // Tested after printing, so the tail cell's own cube is included; a null tail matches no cell
    // and the walk runs to the end.
    if (c == tail) break;
  }
  std::fputs("@\n", stream);
  std::fflush(stream);
}

void print_cover(std::FILE* stream, Obj cover) { print_cover_until(stream, cover, 0); }
void print_f_cover(std::FILE* stream) { print_cover_until(stream, F_cover, F_tail); }
void print_dc_cover(std::FILE* stream) { print_cover_until(stream, DC_cover, DC_tail); }
void print_fb_cover(std::FILE* stream) { print_cover_until(stream, FB_cover, FB_tail); }

namespace {

// Takes no stream lock, so no other thread may use the stream during a read.
inline int next(std::FILE* s) { return getc_unlocked(s); }

void skip_line(std::FILE* s) {
  int ch;
  while ((ch = next(s)) != EOF && ch != '\n') {
  }
}

// The words of the "#" line, or an empty list at end of data. *text tells whether anything but
// white space came before the "#" (or the end).
std::vector<std::string> read_partition(std::FILE* s, bool* eof, bool* text) {
  int ch;
  *eof = false;
  *text = false;
  for (;;) {
    ch = next(s);
    if (ch == EOF) {
      *eof = true;
      return {};
    }
    if (ch == '#') break;
    if (ch != ' ' && ch != '\t' && ch != '\n' && ch != '\r' && ch != '\f' && ch != '\v') *text = true;
    // The character after a backslash is dropped, so an escaped # does not start the header.
    if (ch == '\\') next(s);
  }
  std::vector<std::string> out;
  std::string word;
  auto flush = [&] {
    if (!word.empty()) out.push_back(word);
    word.clear();
  };
  while ((ch = next(s)) != EOF && ch != '\n') {
    if (ch >= '0' && ch <= '9') {
      word.push_back(static_cast<char>(ch));
    } else {
      flush();
      // An escaped newline is swallowed here and does not end the header, which goes on in the
      // next line.
      if (ch == '\\' && next(s) == EOF) break;
    }
  }
  flush();
  return out;
}

}  // namespace

int make_part_table(std::FILE* stream) {
  bool eof = false, text = false;
  std::vector<std::string> list = read_partition(stream, &eof, &text);
  if (list.empty()) return text ? -3 : -1;
  std::vector<std::int32_t> sizes;
  long total = 0;
  bool bad = false;
  for (const std::string& text : list) {
    std::size_t lead = text.find_first_not_of('0');
    // Leading zeros are not counted: 007 has one digit, and 000 has none and is refused below as a
    // zero size. With at most 9 digits left, stol cannot overflow.
    const std::size_t digits = lead == std::string::npos ? 0 : text.size() - lead;
    long n = 0;
    if (text.size() > kMaxSizeDigits || digits > 9) {
      bad = true;
    } else {
      n = std::stol(text);
      if (n <= 0 || n > kMaxPositions) bad = true;
    }
    total += n;
    // Limits the sum as well as each size: two parts of 10000000 pass one by one, but together
    // exceed 16777216.
    if (total > kMaxPositions) bad = true;
    sizes.push_back(static_cast<std::int32_t>(n));
  }
  // The table is set only once every size has passed, so a refused header leaves the earlier table
  // as it was.
  if (bad) return -2;
  set_part_table(sizes);
  return 0;
}

// Starts from a copy of `start`, or from a full cube, and overwrites only positions given as 0 or
// 1; "-" keeps the bit already there. "*" ends a part early and its remaining positions repeat the
// last character: "10*" in a part of four gives 1000. `last` carries over into the next part.
Obj read_cube(std::FILE* s, Obj start) {
  Obj c = start ? cube_cpy(start) : cube_one();
  std::uint32_t* v = words(c);
  char last = '-';
  bool stop = false;  // "%", "@" or the end of input: every remaining position repeats `last`
  auto put = [&](int p, char how) {
    const std::uint32_t bit = 0x80000000u >> (p % 32);
    if (how == '0')
      v[p / 32] &= ~bit;
    else if (how == '1')
      v[p / 32] |= bit;
  };
  for (int i = 0; i < Nof_parts; ++i) {
    int j = 0;
    const int size = Part_sizes[i];
    const int base = Part_starts[i];
    while (j < size && !stop) {
      int ch = next(s);
      if (ch == '0' || ch == '1' || ch == '-') {
        last = static_cast<char>(ch);
        put(base + j, last);
        ++j;
      } else if (ch == '*') {
        break;
      } else if (ch == '%' || ch == '@' || ch == EOF) {
        // Put back so that the loop after the parts meets it: "%" is skipped there with the rest
        // of the line, while "@" is left for read_cover.
        if (ch != EOF) ungetc(ch, s);
        stop = true;
      } else if (ch == '\\') {
        next(s);
      }
    }
    // Also runs for every part after a stop, which fills the rest of the cube with `last`.
    for (; j < size; ++j) put(base + j, last);
  }
  int ch;
  while ((ch = next(s)) != EOF) {
    if (ch == '\n') break;
    if (ch == '@') {
      // The "@" must stay in the stream, or read_cover would run on into the next cover.
      ungetc(ch, s);
      break;
    }
  }
  return c;
}

Obj read_cover(std::FILE* s) {
  Obj head = 0, tail = 0;
  int ch;
  unsigned n = 0;
  while ((ch = next(s)) != EOF) {
    if (ch == '0' || ch == '1' || ch == '-') {
      // The character is already the cube's first position, so read_cube has to see it again.
      ungetc(ch, s);
      Obj c = read_cube(s, 0);
      tail = nconc(tail, c);
      if (head == 0) head = tail;
      // Polls once every 256 cubes.
      if ((++n & 255u) == 0) poll_point();
    } else if (ch == '@') {
      skip_line(s);
      break;
    } else if (ch == '\\') {
      next(s);
    }
  }
  return head;
}

}  // namespace velquor::cube
