// velwhere: prints one of the install directories, or searches them for partial paths and
// prints every full path that can be opened.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "netlist/utils/getopt.h"
#include "runtime/install_tree.h"
#include "runtime/output_check.h"

namespace {

namespace rt = velquor::runtime;
namespace opt = velquor::getopt;

constexpr const char* kVersion = "2.4.1";

// Searched in this order; prefix, data and library directories are one directory, so a hit
// there is printed three times.
constexpr rt::velquor_dir_fn kDirectories[] = {
    rt::velquor_prefix, rt::velquor_bindir, rt::velquor_libexecdir, rt::velquor_datadir,
    rt::velquor_libdir,
};

void usage(const char* program) {
  std::fprintf(stderr,
               "velwhere, with %s version %s\n"
               "usage: %s [options] [what-to-search]\n"
               " options must be one of the followings:\n"
               "  -h    prints this messages.\n"
               "  -v    prints ${VERSION}\n"
               "  -p    treats ${velquor_prefix}\n"
               "  -b    treats ${velquor_bindir}\n"
               "  -e    treats ${velquor_libexec}\n"
               "  -l    treats ${velquor_libdir}\n"
               "  -d    treats ${velquor_datadir}\n"
               " what-to-search is optional and means a partial path if specified.\n",
               "velquor", kVersion, program);
}

void print_if_readable(rt::velquor_dir_fn dir, const char* word) {
  // A candidate that does not fit the 1025-byte path of the search is no hit.
  std::string path;
  if (!rt::install_path(path, dir, word)) return;
  // Without O_NONBLOCK a named pipe in the tree would stop the search until a writer came.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) {
    std::printf("%s\n", path.c_str());
    close(fd);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 0 && argv[0] != nullptr ? argv[0] : "velwhere";
  rt::velquor_dir_fn chosen = nullptr;
  opt::opterr = 0;
  for (int c; (c = opt::getopt(argc, argv, "hvpbeld")) != -1;) {
    switch (c) {
      case 'h':
        usage(program);
        return 0;
      case 'v':
        std::fputs(kVersion, stdout);
        return rt::finish_standard_output("velwhere", 0);
      case 'p': chosen = rt::velquor_prefix; break;
      case 'b': chosen = rt::velquor_bindir; break;
      case 'e': chosen = rt::velquor_libexecdir; break;
      case 'l': chosen = rt::velquor_libdir; break;
      case 'd': chosen = rt::velquor_datadir; break;
      default:
        usage(program);
        return 255;
    }
  }
  if (opt::optind >= argc) {
    if (chosen != nullptr) std::printf("%s\n", chosen());
    return rt::finish_standard_output("velwhere", 0);
  }
  for (int i = opt::optind; i < argc; ++i) {
    if (chosen != nullptr) {
      print_if_readable(chosen, argv[i]);
    } else {
      for (rt::velquor_dir_fn dir : kDirectories) print_if_readable(dir, argv[i]);
    }
  }
  return rt::finish_standard_output("velwhere", 0);
}
