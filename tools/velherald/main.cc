// velherald: prints the suite banner with a program name, version and date from the command
// line, so that scripts can show the same banner as the suite's programs.
#include <cstdio>
#include <string>

#include "netlist/utils/getopt.h"
#include "runtime/banner.h"
#include "runtime/output_check.h"

namespace {

namespace opt = velquor::getopt;

constexpr std::size_t kTextMax = 15;  // each text is kept in 16 bytes with its NUL

void usage(const char* program) {
  std::fprintf(stderr,
               "velherald, with %s version %s\n"
               "usage: %s [options]\n"
               " options must be one of the followings:\n"
               "  -h          prints this messages.\n"
               "  -v version specify version string to print\n"
               "  -p program specify program name to print\n"
               "  -d date    specify date string to print\n",
               "velquor", "2.4.1", program);
}

struct Text {
  bool given = false;
  std::string value;
  void set(const char* arg) {
    given = true;
    value = std::string(arg).substr(0, kTextMax);
  }
  const char* get() const { return given ? value.c_str() : nullptr; }
};

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "velherald";
  Text version, name, date;
  opt::opterr = 0;
  for (int c; (c = opt::getopt(argc, argv, "hv:p:d:")) != -1;) {
    switch (c) {
      case 'h':
        usage(program);
        return 0;
      case 'v': version.set(opt::optarg); break;
      case 'p': name.set(opt::optarg); break;
      case 'd': date.set(opt::optarg); break;
      default:
        usage(program);
        return 255;
    }
  }
  velquor::runtime::velherald(stdout, name.get(), version.get(), date.get());
  return velquor::runtime::finish_standard_output("velherald", 0);
}
