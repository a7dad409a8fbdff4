/*
 * Turns a format text and a list of values into one string, in a single left-to-right pass.
 * format_values copies plain text, parses each conversion into a Conversion, and draws values
 * through one running index, so a conversion's place in the text decides which values it gets.
 * Texts are cut and padded here, while integers go through integer_text, which builds a fresh
 * snprintf format from the parsed parts. Two independent helpers expand escapes and substitute a
 * character.
 */
#include "prolog/format.h"

#include <cstdio>
#include <cstring>

namespace velquor::prolog {
namespace {

// Widths and precisions beyond this are refused: a format from a program must not be able to
// ask for gigabytes of padding.
constexpr std::uint32_t kMaxWidth = 4096;

// hh and h narrow the value; l stands for every longer length and, like none, leaves it at 32
// bits.
enum class Length { none, hh, h, l };

struct Conversion {
  std::string flags;
  bool width_star = false;
  bool has_width = false;
  std::uint32_t width = 0;
  bool prec_star = false;
  // Kept apart from the number because a precision of 0 has a meaning: "%.0s" prints nothing, "%s"
  // the whole text.
  bool has_prec = false;
  std::uint32_t prec = 0;
  Length length = Length::none;
  char conv = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a run of digits; false when the number is too large to be a width.
bool read_number(std::string_view f, std::size_t& j, std::uint32_t& out) {
  // An oversized run is still read to its end, so the caller resumes after the last digit.
  // Clamping to kMaxWidth + 1 keeps v from overflowing however many digits follow: 5000 goes 5,
  // 50, 500, then 4097. With no digits the result is 0 and true, which makes "%.d" precision 0.
  std::uint64_t v = 0;
  bool big = false;
  while (j < f.size() && is_digit(f[j])) {
    v = v * 10 + static_cast<std::uint64_t>(f[j] - '0');
    if (v > kMaxWidth) big = true, v = kMaxWidth + 1;
    ++j;
  }
  out = static_cast<std::uint32_t>(v);
  return !big;
}

// Fills with spaces only, on the right with the '-' flag and otherwise on the left; a '0' flag has
// no effect here.
std::string pad(std::string body, const Conversion& c) {
  if (c.has_width && body.size() < c.width) {
    const std::size_t fill = c.width - body.size();
    if (c.flags.find('-') != std::string::npos)
      body.append(fill, ' ');
    else
      body.insert(0, fill, ' ');
  }
  return body;
}

std::string integer_text(const Conversion& c, std::uint32_t v) {
  // Built by hand, so a zero byte still counts as one character and is padded like any other.
  if (c.conv == 'c') return pad(std::string(1, static_cast<char>(v & 0xFF)), c);
  std::string cformat = "%" + c.flags;
  if (c.has_width) cformat += std::to_string(c.width);
  if (c.has_prec) cformat += "." + std::to_string(c.prec);
  // The argument is passed as a 64-bit type whatever length was written, so "ll" must match it;
  // the written length is applied by the casts below. For 300, hh keeps the low byte, 44.
  cformat += "ll";
  cformat += c.conv;
  const bool is_signed = c.conv == 'd' || c.conv == 'i';
  long long s = static_cast<std::int32_t>(v);
  unsigned long long u = v;
  if (c.length == Length::hh) {
    s = static_cast<signed char>(v);
    u = static_cast<unsigned char>(v);
  } else if (c.length == Length::h) {
    s = static_cast<short>(v);
    u = static_cast<unsigned short>(v);
  }
  // Relies on the caller refusing any width or precision above kMaxWidth: n then stays below the
  // buffer size and is the true length of the text.
  char buf[2 * kMaxWidth + 64];
  const int n = is_signed ? std::snprintf(buf, sizeof buf, cformat.c_str(), s)
                          : std::snprintf(buf, sizeof buf, cformat.c_str(), u);
  return n < 0 ? std::string() : std::string(buf, static_cast<std::size_t>(n));
}

}  // namespace

std::string expand_escapes(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    // Both characters of a pair are consumed, so two backslashes followed by n give one backslash
    // and the letter n, not a newline.
    if (c == '\\' && i + 1 < name.size()) {
      const char e = name[i + 1];
      if (e == 'n') { out += '\n'; ++i; continue; }
      if (e == 't') { out += '\t'; ++i; continue; }
      if (e == '\\') { out += '\\'; ++i; continue; }
    }
    out += c;
  }
  return out;
}

std::string format_values(std::string_view f, std::span<const FormatValue> values) {
  std::string out;
  std::size_t next = 0;  // next unused value
  std::size_t i = 0;
  while (i < f.size()) {
    const char* pct = static_cast<const char*>(std::memchr(f.data() + i, '%', f.size() - i));
    if (!pct) {
      out.append(f.substr(i));
      break;
    }
    const std::size_t start = static_cast<std::size_t>(pct - f.data());
    out.append(f.substr(i, start - i));
    std::size_t j = start + 1;
    if (j < f.size() && f[j] == '%') {
      out += '%';
      i = j + 1;
      continue;
    }
    Conversion c;
    bool sane = true;
    while (j < f.size() && std::strchr("-+ #0", f[j]) && f[j] != '\0') c.flags += f[j++];
    if (j < f.size() && f[j] == '*') {
      c.width_star = true;
      ++j;
    } else if (j < f.size() && is_digit(f[j])) {
      c.has_width = true;
      sane &= read_number(f, j, c.width);
    }
    if (j < f.size() && f[j] == '.') {
      ++j;
      c.has_prec = true;
      if (j < f.size() && f[j] == '*') {
        c.prec_star = true;
        ++j;
      } else {
        sane &= read_number(f, j, c.prec);
      }
    }
    // The two-letter lengths are tested first, otherwise the second letter would be taken as the
    // conversion.
    if (j + 1 < f.size() && f[j] == 'h' && f[j + 1] == 'h') c.length = Length::hh, j += 2;
    else if (j < f.size() && f[j] == 'h') c.length = Length::h, ++j;
    else if (j + 1 < f.size() && f[j] == 'l' && f[j + 1] == 'l') c.length = Length::l, j += 2;
    else if (j < f.size() && std::strchr("ljztLq", f[j]) && f[j] != '\0') c.length = Length::l, ++j;
    if (j >= f.size()) {  // the text ends inside the conversion
      out.append(f.substr(start));
      break;
    }
    c.conv = f[j++];
    const std::string_view literal = f.substr(start, j - start);
    i = j;

    const bool offered = std::strchr("diouxXcs", c.conv) != nullptr;
    // The conversions listed here are written out literally but still use up a value: "%f %d" with
    // 1 and 2 gives "%f 2".
    const bool takes_value = offered || std::strchr("eEfFgGaApnSC", c.conv) != nullptr;
    if (!takes_value) {  // not a conversion at all
      out.append(literal);
      continue;
    }
    // Take what the conversion would take in C, as far as values remain, so that the
    // following conversions keep their places.
    bool ok = offered && sane;
    // An unsuitable value is consumed all the same; only an exhausted list leaves the index where
    // it is.
    auto take_number = [&](std::uint32_t& into) {
      if (next >= values.size()) { ok = false; return; }
      const FormatValue& v = values[next++];
      if (v.is_text || v.number > kMaxWidth) ok = false;
      else into = v.number;
    };
    // Width, precision and value are drawn in that order, as in C: "%*d" with 5 and 42 gives 42
    // after three spaces.
    if (c.width_star) {
      c.has_width = true;
      take_number(c.width);
    }
    if (c.prec_star) take_number(c.prec);
    const FormatValue* value = next < values.size() ? &values[next++] : nullptr;
    if (!value) ok = false;
    // A missing value has already cleared ok, so the pointer is not null when it is read here.
    if (ok && (c.conv == 's') != value->is_text) ok = false;
    if (!ok) {
      out.append(literal);
      continue;
    }
    if (c.conv == 's') {
      std::string body = value->text;
      if (c.has_prec && body.size() > c.prec) body.resize(c.prec);
      out += pad(std::move(body), c);
    } else {
      out += integer_text(c, value->number);
    }
  }
  return out;
}

std::string substitute_char(std::string_view text, char placeholder,
                            std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // The replacement is not scanned again, so it may itself contain the placeholder; an empty one
    // deletes it.
    if (c == placeholder)
      out.append(replacement);
    else
      out += c;
  }
  return out;
}

}  // namespace velquor::prolog
