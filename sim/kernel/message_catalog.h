// The catalogue of coded messages: every code with each text raised under it and the
// default severities it is raised with. Call sites print these texts verbatim.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace velquor::kernel {

struct MessageText {
  const char* code;  // category letter and two digits
  const char* text;  // printf format, exactly as printed
  // Default severities (unused slots 0 after the first); -1 means "the last status".
  std::array<int16_t, 3> severities;
};

std::span<const MessageText> message_catalog();
// The catalogue entry of a code and text, or null.
const MessageText* catalog_find(const char* code, const char* text);

}  // namespace velquor::kernel
