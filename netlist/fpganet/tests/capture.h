// The stream the reader tests capture messages in: the shared test-support stream under the
// name those tests use.
#pragma once

#include <cstdio>

#include "tests/support/temp_files.h"

namespace velquor::fpganet {

class Capture : public test_support::TempStream {
 public:
  std::FILE* stream() const { return get(); }
};

}  // namespace velquor::fpganet
