// vecjoin: merges TPD test patterns with register control, scan path and clock files.
#include <cstdio>

#include "runtime/output_check.h"
#include "test/vecjoin/vecjoin.h"

int main(int argc, char** argv) {
  static char buffer[1 << 16];
  std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  int status = velquor::vecjoin::run(argc, argv, stdout, stderr);
  return velquor::runtime::finish_standard_output("vecjoin", status);
}
