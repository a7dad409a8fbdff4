/*
 * Turns a failed flush or earlier write error on standard output into a nonzero exit status.
 */
#include "runtime/output_check.h"

#include <cstdio>

namespace velquor::runtime {

int finish_standard_output(const char* program, int status) {
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
  std::fprintf(stderr, "%s: standard output could not be written\n", program);
  return status == 0 ? 1 : status;
}

}  // namespace velquor::runtime
