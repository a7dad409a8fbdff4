// The formatter behind dispf, fdispf, sdispf and cdispf.
//
// Format texts come from the Prolog program, so they are never handed to the C library's printf
// as they are: each conversion is parsed here and takes only the values actually passed. A
// conversion that has no value left, whose value is of the wrong kind, or that this formatter
// does not offer is written out literally.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velquor::prolog {

// One value of a formatted-output call: an atom's (expanded) name or a 28-bit integer.
struct FormatValue {
  bool is_text = false;
  std::uint32_t number = 0;
  std::string text;

  static FormatValue of_number(std::uint32_t n) { return {false, n, {}}; }
  static FormatValue of_text(std::string_view s) { return {true, 0, std::string(s)}; }
};

// Copies an atom's name with "\n" made a newline, "\t" a tab and "\\" one backslash; a
// backslash before any other character stays as it is.
std::string expand_escapes(std::string_view name);

// The format applied to the values in order. "%%" gives one percent sign. Integer conversions
// (d i u o x X c, with flags, width, precision and length) take integers; "%s" takes texts.
std::string format_values(std::string_view format, std::span<const FormatValue> values);

// The text with every `placeholder` character replaced by `replacement` (cdispf2).
std::string substitute_char(std::string_view text, char placeholder,
                            std::string_view replacement);

}  // namespace velquor::prolog
