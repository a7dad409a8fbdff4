// Text built in a fixed buffer without allocation or stdio: fatal signal handlers and children
// between fork and exec may use nothing else.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velquor::runtime {

// Appends to buffer[0 .. size), cutting what does not fit, and keeps it zero-terminated.
class SafeText {
 public:
  SafeText(char* buffer, std::size_t size);
  SafeText& put(const char* text);
  SafeText& put(std::int64_t number);  // decimal
  const char* data() const { return buffer_; }
  std::size_t size() const { return len_; }

 private:
  char* buffer_;
  std::size_t capacity_;
  std::size_t len_ = 0;
};

}  // namespace velquor::runtime
