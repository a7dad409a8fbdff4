/*
 * Writes words in quoted form and reads signed integers, leaving the quoting and the digits to the
 * model functions and adding the null check and the sign.
 */
#include "sim/kernel/tokens.h"

#include "sim/model/expr.h"
#include "sim/model/literals.h"

namespace velquor::kernel {

void put_string(std::FILE* stream, const char* text) {
  if (text != nullptr) model::expr_put_string(stream, text);
}

bool get_signed_int(const std::string& word, int64_t& value) {
  const bool negative = !word.empty() && word[0] == '-';
  const uint32_t* v = model::get_int(word.c_str() + (negative ? 1 : 0));
  if (v == nullptr) return false;
  // Widening before negating keeps the sign for magnitudes up to 4294967295.
  value = negative ? -static_cast<int64_t>(*v) : static_cast<int64_t>(*v);
  return true;
}

}  // namespace velquor::kernel
