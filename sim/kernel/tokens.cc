#include "sim/kernel/tokens.h"

#include "sim/model/expr.h"

namespace velquor::kernel {

void put_string(std::FILE* stream, const char* text) {
  if (text != nullptr) model::expr_put_string(stream, text);
}

}  // namespace velquor::kernel
