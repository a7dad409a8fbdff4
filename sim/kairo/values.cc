// Value literals, the value-setting commands and value printing.
#include "sim/kairo/values.h"

#include <cinttypes>
#include <cstring>
#include <limits>

#include "sim/kairo/commands.h"
#include "sim/kairo/driver.h"
#include "sim/model/activation.h"
#include "sim/model/memory.h"
#include "sim/model/value_ops.h"
#include "sim/model/value_print.h"

namespace velquor::kairo {

// Used in pairs: setuz writes the first two entries and set01 the last two. The defaults map each
// character to itself, so conversion changes nothing until one of them is set.
char UZ01[4] = {'u', 'z', '0', '1'};

namespace {

// The base memdmp prints in. setbase stores only B, D, O or X here; print_value takes its letter
// from the caller instead.
char Dump_base = 'B';
// The storage behind every get_int result. A number needed after another literal is parsed must be
// copied first.
std::uint32_t Int_result;

// The digit's value, or -1 if the character is no digit of this base: "f" is 15 in base 16, and
// "2" is refused in base 2.
int digit_value(char c, int base) {
  int v;
  if (c >= '0' && c <= '9') v = c - '0';
  else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
  else return -1;
  return v < base ? v : -1;
}

// Capitals only, which leaves lower-case b and d free to be hex digits inside a bit string.
bool is_base_letter(char c) { return c == 'B' || c == 'D' || c == 'O' || c == 'X'; }

// Bits of one segment, most significant first, as the characters 0, 1, u and ?.
bool segment_bits(char base, long width, const std::string& digits, std::string* bits) {
  if (base == 'D') {
    std::uint64_t n = 0;
    bool any = false;
    for (char c : digits) {
      if (c < '0' || c > '9') continue;
      any = true;
      // Masking at each step keeps the number modulo 2^32, so the next multiplication cannot
      // overflow 64 bits.
      n = (n * 10 + static_cast<std::uint64_t>(c - '0')) & 0xFFFFFFFFu;
    }
    if (!any) return false;
    std::string all(32, '0');
    for (int i = 0; i < 32; ++i) all[31 - i] = ((n >> i) & 1) ? '1' : '0';
    // Decimal segments are 32 bits wide unless a width is given. "D8%200" keeps the last 8 of the
    // 32 characters, 11001000, while a width of 40 puts 8 zeros in front.
    const long w = width < 0 ? 32 : width;
    *bits = w <= 32 ? all.substr(static_cast<std::size_t>(32 - w)) : std::string(static_cast<std::size_t>(w - 32), '0') + all;
    return true;
  }
  // Each digit stands for this many bits, and so does a "u" or "?": "Xu" gives four unknown bits.
  const int per = base == 'B' ? 1 : base == 'O' ? 3 : 4;
  const int radix = 1 << per;
  std::string high, star, low;
  bool starred = false, any = false;
  std::string last;
  for (char c : digits) {
    std::string d;
    if (c == 'u' || c == '?') {
      d.assign(static_cast<std::size_t>(per), c);
    } else if (c == '*' && width >= 0 && !starred && any) {
      // The star takes the digit before it out of `high` and makes it the repeated pattern; later
      // digits collect in `low`. It counts once, after a digit and with an explicit width;
      // otherwise it falls through and is skipped as no digit.
      starred = true;
      star = last;
      high.resize(high.size() - last.size());
      continue;
    } else {
      // Hex digits count in lower case here, unlike in get_int. An unusable character is skipped,
      // and the segment is refused only if it has no usable one.
      const int v = (c >= 'A' && c <= 'F') ? -1 : digit_value(c, radix);
      if (v < 0) continue;
      for (int i = per - 1; i >= 0; --i) d += ((v >> i) & 1) ? '1' : '0';
    }
    any = true;
    last = d;
    (starred ? low : high) += d;
  }
  if (!any) return false;
  std::string b = high + low;
  if (starred) {
    // The pattern fills whatever the fixed ends leave free. "X16%1f*0" has 4 bits at each end, so
    // 8 remain. If the ends already reach the width, nothing is filled in.
    const long middle = width - static_cast<long>(high.size() + low.size());
    std::string fill;
    // The fill grows leftwards from the pattern's last bit, so a partial copy keeps the pattern's
    // low bits: "X6%3*" repeats 0011 into 110011.
    for (long i = 0; i < middle; ++i) fill.insert(fill.begin(), star[star.size() - 1 - static_cast<std::size_t>(i) % star.size()]);
    b = high + fill + low;
  }
  const long w = width < 0 ? static_cast<long>(high.size() + low.size()) : width;
  // Too many bits lose their most significant ones, so "X4%ab" becomes 1011. Too few are padded
  // with zeros on the left, so "X8%f" becomes 00001111.
  if (static_cast<long>(b.size()) >= w) *bits = b.substr(b.size() - static_cast<std::size_t>(w));
  else *bits = std::string(static_cast<std::size_t>(w) - b.size(), '0') + b;
  return true;
}

// The facility named by a command's first argument, or null after the usage message (fewer
// than `need` words) or the unknown-facility message.
FACILITY* facility_arg(const Tokens& t, std::size_t need, const char* cmd, const char* usage_text) {
  if (t.size() < need) {
    std::fputs(usage_text, claiming);
    return nullptr;
  }
  // The message is printed here, so a caller that gets null just returns -1.
  FACILITY* f = lookup(t[1]);
  if (f == nullptr) std::fprintf(claiming, "Error :(%s)'%s' is unknown vorn facility.\n", cmd, t[1].c_str());
  return f;
}

// The range of type codes that both set and hold refuse.
bool is_module_level(std::uint16_t c) { return c >= 0x9000 && c <= 0x9FFF; }

// A memory's word written from a literal brought to the word width.
VALUE* word_of(const VALUE* v, int width) { return model::value_resized_copy(v, width); }

// A non-negative address, or -1.
long address_of(const std::string& s) {
  const std::uint32_t* n = get_int(s);
  // The limit keeps addresses within int32_t, the type memdmp casts them to for a slot lookup.
  if (n == nullptr || *n > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return -1;
  return static_cast<long>(*n);
}

// Returns -1 so that a command can print its usage and fail in one return statement.
int usage(const char* text) {
  std::fputs(text, claiming);
  return -1;
}

// Reports both kinds of failure itself under the name `cmd`. `ok` is true exactly when a memory is
// returned.
FACILITY* memory_named(const std::string& name, const char* cmd, bool* ok) {
  FACILITY* m = lookup(name);
  *ok = false;
  if (m == nullptr) {
    std::fprintf(claiming, "Error :(%s)'%s' is unknown memory.\n", cmd, name.c_str());
    return nullptr;
  }
  if (!model::code_is_memory(m->type)) {
    std::fprintf(claiming, "Error :(%s)'%s' is not a memory.\n", cmd, name.c_str());
    return nullptr;
  }
  *ok = true;
  return m;
}

// Writes the values from token `at` + 2 on into consecutive words of the memory named by
// token `at`, from the address of token `at` + 1; each value spans `units` words, the most
// significant first when `high_first`. The status counts the words past the memory and the
// illegal values.
int write_words(const Tokens& t, std::size_t at, std::uint32_t units, const char* cmd, bool high_first,
                const std::string& usage_text) {
  bool ok;
  FACILITY* m = memory_named(t[at], cmd, &ok);
  if (!ok) return -1;
  // The memory is looked up before the words are counted, so a bad name is reported ahead of a
  // missing address. The check must precede the reading of the address token.
  if (t.size() < at + 2) return usage(usage_text.c_str());
  const long start = address_of(t[at + 1]);
  if (start < 0) {
    std::fprintf(claiming, "Error :(%s)'%s' is illegal address specification.\n", cmd, t[at + 1].c_str());
    return -1;
  }
  if (static_cast<std::uint32_t>(start) >= m->length) {
    std::fprintf(claiming, "Error :(%s)'%s' is out of address space.\n", cmd, t[at + 1].c_str());
    return -1;
  }
  const std::size_t n = t.size() - at - 2;
  // An address without values is accepted and changes nothing.
  if (n == 0) return 0;
  // One past the last word, in 64 bits so that the product cannot wrap. With 16 words, start 14
  // and two values of 2 units, the end is 18: the status becomes 2, words 14 and 15 are written
  // and the second value is not reached.
  const std::uint64_t end = static_cast<std::uint64_t>(start) + n * units;
  int status = 0;
  if (end > m->length) {
    const int e = static_cast<int>(end - m->length);
    std::fprintf(claiming, "Error :(%s)Last %d values are out of address space.\n", cmd, e);
    status += e;
  }
  // The start was checked against the length above, so the clipped range holds at least one word.
  const std::uint32_t last = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, m->length) - 1);
  model::mem_allocate(m, static_cast<std::uint32_t>(start), last);
  for (std::size_t i = 0; i < n; ++i) {
    // Each value's address comes from its position in the command, so an illegal value leaves its
    // words alone without shifting those after it.
    const std::uint64_t first = static_cast<std::uint64_t>(start) + i * units;
    if (first >= m->length) break;
    const std::string& text = t[at + 2 + i];
    VALUE* v = get_bits(text);
    if (v == nullptr) {
      std::fprintf(claiming, "Error :(%s)'%s' to (%d) is illegal value.\n", cmd, text.c_str(),
                   static_cast<int>(first));
      ++status;
      continue;
    }
    // The value is widened or cut to all its words together and then split, so a short literal
    // still covers every unit.
    VALUE* all = model::value_resized_copy(v, static_cast<int>(units) * m->width);
    model::value_free(v);
    for (std::uint32_t k = 0; k < units; ++k) {
      const std::uint64_t a = first + k;
      if (a >= m->length) break;
      // Word 0 is the least significant. For X1234 in two 8-bit words, low first writes 34 and
      // then 12, and high first writes 12 and then 34.
      const std::uint32_t word = high_first ? units - 1 - k : k;
      // Picks bits from the top position down to the bottom one: word 1 of an 8-bit memory is bits
      // 15 to 8. The piece is released once mem_update has used it.
      VALUE* w = model::vorn_pickup(all, static_cast<int>(word) * m->width + m->width - 1,
                                    static_cast<int>(word) * m->width, nullptr);
      model::mem_update(m, static_cast<std::uint32_t>(a), w);
      model::value_free(w);
    }
    model::value_free(all);
    // Reached for values that were written, not for those refused above.
    mark_inconsistent();
  }
  return status;
}

int set_words(Tokens& t, const char* cmd, bool high_first) {
  const std::string usage_text =
      std::string("Error :(") + cmd + ")Usage '" + cmd + " <units> <memory> <start> {<value>}*'.\n";
  if (t.size() < 3) return usage(usage_text.c_str());
  const std::uint32_t* u = get_int(t[1]);
  // At least one unit is needed, since zero would give each value no words to fill.
  if (u == nullptr || *u == 0 || *u > 4096) {
    std::fprintf(claiming, "Error :(%s)'%s' is illegal units specification.\n", cmd, t[1].c_str());
    return -1;
  }
  // The units are passed by value because `u` points to get_int's static integer, which parsing
  // the start address overwrites. Token 2 is the memory, token 3 the start, and the values follow.
  return write_words(t, 2, *u, cmd, high_first, usage_text);
}

// Shows or changes the pair of characters at `from` and `from` + 1, so `from` is 0 or 2. `show`
// must take a string, a character, a string and a character, in that order.
int set_chars(Tokens& t, int from, const char* show, const char* a, const char* b) {
  if (t.size() < 2) {
    std::fprintf(speaking, show, a, UZ01[from], b, UZ01[from + 1]);
    return 0;
  }
  // One character changes just the first of the pair, and an empty word changes neither.
  // Characters after the second are ignored.
  if (t[1].size() > 0) UZ01[from] = t[1][0];
  if (t[1].size() > 1) UZ01[from + 1] = t[1][1];
  return 0;
}

}  // namespace

// The leading capital chooses the base and the rest is read left to right: "X1f" gives 1, then 1 *
// 16 + 15 = 31. A sign or a "0x" prefix is refused because its characters are no digits.
const std::uint32_t* get_int(const std::string& text) {
  if (text.empty()) return nullptr;
  int base = 10;
  std::size_t i = 0;
  switch (text[0]) {
    case 'D': base = 10; i = 1; break;
    case 'O': base = 8; i = 1; break;
    case 'X': base = 16; i = 1; break;
    case 'B': base = 2; i = 1; break;
    default: break;
  }
  // A base letter with nothing after it is no number.
  if (i == text.size()) return nullptr;
  std::uint64_t n = 0;
  for (; i < text.size(); ++i) {
    const int d = digit_value(text[i], base);
    if (d < 0) return nullptr;
    n = n * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Testing after every digit keeps the running number within 32 bits, so the next step cannot
    // overflow the 64-bit variable.
    if (n > 0xFFFFFFFFu) return nullptr;
  }
  Int_result = static_cast<std::uint32_t>(n);
  return &Int_result;
}

// Reads segments, each with a base letter, an optional decimal width ended by "%", and digits, and
// joins them with the leftmost most significant. "B1X4" is 1 followed by 0100. The base letter may
// be left out of the first segment, which is then binary. The caller frees the result with
// value_free.
VALUE* get_bits(const std::string& s) {
  std::string bits;
  std::size_t pos = 0;
  bool first = true;
  // `first` lets an empty text enter the loop once, where it is refused for having no digits.
  while (pos < s.size() || first) {
    char base = 'B';
    if (pos < s.size() && is_base_letter(s[pos])) base = s[pos++];
    else if (!first) return nullptr;
    first = false;
    long width = -1;
    std::size_t p = pos;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') ++p;
    // Leading digits are a width only if "%" follows; otherwise `pos` stays put and they are read
    // as the value, as in "B1010".
    if (p > pos && p < s.size() && s[p] == '%') {
      const std::uint32_t* w = get_int(s.substr(pos, p - pos));
      if (w == nullptr || *w > static_cast<std::uint32_t>(model::kValueMaxWidth)) return nullptr;
      width = static_cast<long>(*w);
      pos = p + 1;
    }
    std::size_t e = pos;
    while (e < s.size() && !is_base_letter(s[e]) && s[e] != '%') ++e;
    // A segment runs to the next base letter. This refuses an empty one, as in "BX1", and a stray
    // percent sign, as in "X%1" or "B4%%1".
    if (e == pos || (e < s.size() && s[e] == '%')) return nullptr;
    std::string seg;
    if (!segment_bits(base, width, s.substr(pos, e - pos), &seg)) return nullptr;
    bits += seg;
    // Checked after each segment, so the total stays within the maximum width before it is used to
    // allocate.
    if (bits.size() > static_cast<std::size_t>(model::kValueMaxWidth)) return nullptr;
    pos = e;
  }
  // Segments of width 0 add no bits, so "B0%1" alone ends here.
  if (bits.empty()) return nullptr;
  const int w = static_cast<int>(bits.size());
  VALUE* v = model::value_alloc(w);
  std::uint32_t* words = v->words();
  // The next loop only sets bits, so every word has to start at zero.
  for (int i = 0; i < v->nwords(); ++i) words[i] = 0;
  for (int i = 0; i < w; ++i) {
    // The text has its most significant bit first, while `i` counts from the least significant.
    const char c = bits[static_cast<std::size_t>(w - 1 - i)];
    // A word holds 16 bits of the value, so bit 17 is bit 1 of word 1. The lower half is set for
    // "1" and "?", the upper half for "u" and "?", and "0" sets neither.
    const std::uint32_t bit = 1u << (i & 15);
    if (c == '1' || c == '?') words[i >> 4] |= bit;
    if (c == 'u' || c == '?') words[i >> 4] |= bit << 16;
  }
  return v;
}

std::string print_bits_decimal(const VALUE* v) {
  std::uint32_t x = 0, d = 0;
  const std::uint32_t* w = v->words();
  // The first word gives bits 0 to 15 and the second, if there is one, bits 16 to 31. Wider values
  // are printed from these alone.
  if (v->nwords() > 0) {
    x = model::plane_x(w[0]);
    d = model::plane_d(w[0]);
  }
  if (v->nwords() > 1) {
    x |= static_cast<std::uint32_t>(model::plane_x(w[1])) << 16;
    d |= static_cast<std::uint32_t>(model::plane_d(w[1])) << 16;
  }
  // A bit set in both planes is a "?", and one is enough to make the whole result "?". "B1u" has x
  // = 1 and d = 2, which share no bit, so it prints "u".
  if (x != 0) return (x & d) ? "?" : "u";
  // The sign comes from bit 31, and narrower values are not sign-extended: eight ones print as
  // 255.
  return std::to_string(static_cast<std::int32_t>(d));
}

// `chars` must hold four characters, or be null to leave the text alone. Each test sees the result
// of the one before, so the order matters: with "10LH" a "u" becomes "1" and then "H".
void uz01Conv(std::string& text, const char* chars) {
  if (chars == nullptr) return;
  for (char& c : text) {
    if (c == 'u') c = chars[0];
    if (c == 'z') c = chars[1];
    if (c == '0') c = chars[2];
    if (c == '1') c = chars[3];
  }
}

// For octal, hex and decimal text, where 0 and 1 are digits and not single bits. Only the first
// two characters of `chars` are read.
void uzConv(std::string& text, const char* chars) {
  if (chars == nullptr) return;
  for (char& c : text) {
    if (c == 'u') c = chars[0];
    if (c == 'z') c = chars[1];
  }
}

std::string state_text(const FACILITY* f) {
  const FACILITY* s = f->state;
  // No current state gives an empty string, which print_value returns as a value and not as
  // nothing.
  if (s == nullptr) return "";
  std::string name = s->name != nullptr ? s->name : "";
  if (s->parent != nullptr && s->parent->type == model::kCodeSegment && s->parent->name != nullptr)
    return std::string(s->parent->name) + "." + name;
  return name;
}

// Picks the source by type: a state name, a memory word, the target of a terminal, or the
// facility's own value. The case of `letter` matters only for terminals without both 0x0041 flag
// bits, where a capital gives a text and a small letter gives nothing.
std::optional<std::string> print_value(const FACILITY* f, std::uint32_t address, char letter,
                                       const char* chars) {
  if (f == nullptr || !model::code_valued(f->type)) return std::nullopt;
  if (model::code_is_state_kind(f->type)) return state_text(f);
  const bool upper_ok = letter == 'B' || letter == 'D' || letter == 'O' || letter == 'X';
  const VALUE* v;
  if (model::code_is_memory(f->type)) {
    v = model::mem_read(f, address);
  } else if (model::code_is_terminal_family(f->type)) {
    const FACILITY* t = model::ablt_target(f);
    // Both bits of 0x0041 must be set for the target's value to be printed in the normal way
    // below.
    if ((t->flags & 0x0041) != 0x0041) {
      if (model::code_is_instr_terminal(t->type)) {
        if (!upper_ok) return std::nullopt;
        // An instruction terminal gives "0" if bit 0x0040 is clear or it has no value. Otherwise
        // it is printed in binary, whichever base was asked for.
        if (!(t->flags & 0x0040) || t->value == nullptr) return std::string("0");
        std::string s = model::print_bits_binary(t->value);
        uz01Conv(s, chars);
        return s;
      }
      if (!upper_ok) return std::nullopt;
      // The text is made from the target's width alone; its value is not read.
      std::string s = model::print_z(t->width, letter);
      uzConv(s, chars);
      return s;
    }
    v = t->value;
  } else {
    v = f->value;
  }
  if (v == nullptr) return std::nullopt;
  std::string s;
  switch (letter) {
    // Binary text has one character per bit, so all four print characters apply. The other bases
    // replace just "u" and "z".
    case 'B': case 'b': s = model::print_bits_binary(v); uz01Conv(s, chars); return s;
    case 'D': case 'd': s = kairo::print_bits_decimal(v); break;
    case 'O': case 'o': s = model::print_bits_octal(v); break;
    default: s = model::print_bits_hex(v); break;
  }
  uzConv(s, chars);
  return s;
}

// Stages and segments take the name of a state as their value, and other facilities take a
// bit-string literal. Every refusal returns before anything is changed or mark_inconsistent is
// called.
int set(Tokens& t) {
  FACILITY* f = facility_arg(t, 3, "set", "Error :(set)Usage 'set <facility> <value>'.\n");
  if (f == nullptr) return -1;
  if (!model::code_is_facility(f->type) || is_module_level(f->type) || f->type == model::kCodeState) {
    std::fprintf(claiming, "Error :(set)'%s' cannot be set value.\n", t[1].c_str());
    return -1;
  }
  if (model::code_is_memory(f->type)) {
    std::fprintf(claiming, "Error :(set)'%s' is a memory use memset.\n", t[1].c_str());
    return -1;
  }
  if (f->type == model::kCodeStage || f->type == model::kCodeSegment) {
    FACILITY* s = lookup(t[2]);
    if (s == nullptr) {
      std::fprintf(claiming, "Error :(set)'%s' is unknown state.\n", t[2].c_str());
      return -1;
    }
    // The new state must belong to the same stage as the facility being set, so a state of another
    // stage is refused even though its name is known.
    if (s->type != model::kCodeState || model::vorn_get_stage(s) != model::vorn_get_stage(f)) {
      std::fprintf(claiming, "Error :(set)'%s' is illegal state value.\n", t[2].c_str());
      return -1;
    }
    vorn_set_state(f, s);
    mark_inconsistent();
    return 0;
  }
  VALUE* v = get_bits(t[2]);
  if (v == nullptr) {
    std::fprintf(claiming, "Error :(set)'%s' is illegal value.\n", t[2].c_str());
    return -1;
  }
  vorn_set(f, v);
  // vorn_set leaves the literal with this function, which has to free it.
  model::value_free(v);
  mark_inconsistent();
  return 0;
}

// Refuses less than set does: memories and states pass these checks. It also does not call
// mark_inconsistent, which set and release do.
int hold(Tokens& t) {
  FACILITY* f = facility_arg(t, 2, "hold", "Error :(hold)Usage 'hold <facility>'.\n");
  if (f == nullptr) return -1;
  if (!model::code_is_facility(f->type) || is_module_level(f->type)) {
    std::fprintf(claiming, "Error :(hold)'%s' is illegal for hold command.\n", t[1].c_str());
    return -1;
  }
  vorn_hold(f);
  return 0;
}

int release(Tokens& t) {
  FACILITY* f = facility_arg(t, 2, "release", "Error :(release)Usage 'release <facility>'.\n");
  if (f == nullptr) return -1;
  vorn_release(f);
  mark_inconsistent();
  return 0;
}

int setmem(Tokens& t) {
  const char* usage_text = "Error :(setmem)Usage 'setmem <memory> <start> {<value>}*'.\n";
  if (t.size() < 3) return usage(usage_text);
  // With one unit per value each word is its own most and least significant word, so the order
  // flag has no effect.
  return write_words(t, 1, 1, "setmem", false, usage_text);
}

// Fills an inclusive range with one value. The end may be an address or a distance from the start:
// from 16, "+4" covers 16 to 20 and "-4" covers 12 to 16.
int setall(Tokens& t) {
  if (t.size() < 5) return usage("Error :(setmem)Usage 'setall <memory> <start> <end> <value>'.\n");
  bool ok;
  FACILITY* m = memory_named(t[1], "setmem", &ok);
  if (!ok) return -1;
  const long start = address_of(t[2]);
  if (start < 0) {
    std::fprintf(claiming, "Error :(setmem)'%s' is illegal address specification.\n", t[2].c_str());
    return -1;
  }
  std::string e = t[3];
  int sign = 0;
  // The sign is removed because address_of accepts digits and a base letter only. A sign on its
  // own leaves an empty text and is refused.
  if (!e.empty() && (e[0] == '+' || e[0] == '-')) {
    sign = e[0] == '+' ? 1 : -1;
    e.erase(0, 1);
  }
  const long n = address_of(e);
  if (n < 0) {
    std::fprintf(claiming, "Error :(setmem)'%s' is illegal address specification.\n", t[3].c_str());
    return -1;
  }
  long lo = start, hi = sign == 0 ? n : start + sign * n;
  // An end below the start is accepted, and the two just change places.
  if (lo > hi) std::swap(lo, hi);
  const long length = static_cast<long>(m->length);
  // Start 2 with "-5" gives -3 to 2: the part below zero is reported and 0 to 2 is filled. The
  // upper bound cannot be negative, since the start is one of the two ends.
  if (lo < 0) {
    std::fprintf(claiming, "Error :(setmem)Address exception from %ld to -1.\n", lo);
    lo = 0;
  }
  if (lo >= length) {
    std::fprintf(claiming, "Error :(setmem)Address exception from %ld to %ld.\n", lo, hi);
    return -1;
  }
  // Clipping at either end prints a message but does not fail the command; only a range wholly
  // past the memory does.
  if (hi >= length) {
    std::fprintf(claiming, "Error :(setmem)Address exception from %ld to %ld.\n", length, hi);
    hi = length - 1;
  }
  VALUE* v = get_bits(t[4]);
  if (v == nullptr) {
    std::fprintf(claiming, "Error :(setmem)%s is illegal value.\n", t[4].c_str());
    return -1;
  }
  VALUE* w = word_of(v, m->width);
  model::value_free(v);
  // Both bounds are inclusive and lie inside the memory by now. The value was brought to the word
  // width first, and this function frees that copy afterwards.
  model::mem_clear(m, static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi), w);
  model::value_free(w);
  mark_inconsistent();
  return 0;
}

// The two commands differ only in which word of a value goes to the lowest address: the least
// significant for memsetl, the most significant for memsetb.
int memsetl(Tokens& t) { return set_words(t, "memsetl", false); }
int memsetb(Tokens& t) { return set_words(t, "memsetb", true); }

int memdmp(Tokens& t) {
  if (t.size() < 2) return usage("Error :(memdmp)Usage 'memdmp <memory> <start> <end>'.\n");
  FACILITY* m = lookup(t[1]);
  if (m == nullptr) {
    std::fprintf(claiming, "Error :(memdmp)'%s' is unknown memory.\n", t[1].c_str());
    return -1;
  }
  if (!model::code_is_memory(m->type)) {
    std::fprintf(claiming, "Error :(memdmp)'%s' is not a memory.\n", t[1].c_str());
    return -1;
  }
  // The whole memory by default. A single address replaces the start and leaves the end at the
  // last word.
  long bound[2] = {0, static_cast<long>(m->length) - 1};
  for (int i = 0; i < 2 && t.size() > 2 + static_cast<std::size_t>(i); ++i) {
    const std::string& s = t[2 + static_cast<std::size_t>(i)];
    bound[i] = address_of(s);
    if (bound[i] < 0) {
      std::fprintf(claiming, "Error :(memdmp)'%s' is illegal address specification.\n", s.c_str());
      return -1;
    }
    if (bound[i] >= static_cast<long>(m->length)) {
      std::fprintf(claiming, "Error :(memdmp)'%s' is out of address space.\n", s.c_str());
      return -1;
    }
  }
  // Two addresses given in descending order are accepted as the same range.
  if (bound[0] > bound[1]) std::swap(bound[0], bound[1]);
  auto line = [&](long first, long last, const VALUE* v) {
    std::string s;
    switch (Dump_base) {
      case 'B': s = model::print_bits_binary(v); uz01Conv(s, UZ01); break;
      case 'D': s = kairo::print_bits_decimal(v); break;
      case 'O': s = model::print_bits_octal(v); uzConv(s, UZ01); break;
      default: s = model::print_bits_hex(v); uzConv(s, UZ01); break;
    }
    // The range is in hex and the value carries its base and width: an 8-bit 15 held by words 0 to
    // 15 prints as "X0-Xf %B8%00001111".
    std::fprintf(speaking, "X%lx-X%lx %%%c%d%%%s\n", first, last, Dump_base, v->width, s.c_str());
  };
  for (model::MemSegment* seg = m->memory; seg != nullptr; seg = seg->next) {
    // Segments that lie wholly outside the requested range are skipped, and the rest are clipped
    // to it.
    if (seg->last < bound[0] || seg->first > bound[1]) continue;
    const long lo = std::max<long>(seg->first, bound[0]);
    const long hi = std::min<long>(seg->last, bound[1]);
    if (seg->uniform()) {
      // A uniform segment keeps one value for all its words, so one line covers the range. Where
      // no value is stored, nothing is printed, here or in the loop below.
      if (seg->slots[0] != nullptr) line(lo, hi, seg->slots[0]);
    } else {
      for (long a = lo; a <= hi; ++a)
        if (const VALUE* v = seg->slot(static_cast<std::int32_t>(a))) line(a, a, v);
    }
  }
  return 0;
}

int expr_base(Tokens& t) {
  if (t.size() < 2) {
    std::fprintf(speaking, "setbase %c ;\n", Dump_base);
    return 0;
  }
  // Only the first letter counts, in either case, so "octal" selects O. The cast is needed because
  // toupper is undefined for negative character values.
  const char c = t[1].empty() ? 0 : static_cast<char>(std::toupper(static_cast<unsigned char>(t[1][0])));
  if (!is_base_letter(c)) return usage("Usage: setbase { B | O | D | X }\n");
  Dump_base = c;
  return 0;
}

// Sets the first pair, which memdmp prints in every base but decimal. set01 below sets the second
// pair, which shows in binary output only.
int setUzChars(Tokens& t) {
  return set_chars(t, 0, "<setuz: %s=`%c', %s=`%c'>\n", "unknown", "high impedance");
}

int setBoolChars(Tokens& t) { return set_chars(t, 2, "<set01: %s=`%c', %s=`%c'>\n", "false", "true"); }

}  // namespace velquor::kairo
