/*
 * Runs one import: the options pick the input stream and the output directory, the whole input is
 * read into memory, and read_edif parses that text with out as its destination. A file that cannot
 * be opened and -h return 1, a bad directory 255, all before any input is read. The final status
 * is 0 only if the parse succeeded and out.failed is not set.
 */
#include "netlist/utils/netimport/netimport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "netlist/utils/getopt.h"
#include "netlist/utils/netimport/edif_reader.h"
#include "netlist/utils/common/file_text.h"
#include "netlist/utils/common/heap.h"
#include "runtime/banner.h"

namespace velquor::netimport {
namespace {

void usage() {
  std::fputs(
      "usage:\n"
      "\t   netimport -f \"edif_file_name\" -d \"output_directory_name\"\n"
      "\tor netimport -d \"output_directory_name\" < \"edif_file_name\" \n"
      "\tor netimport < \"edif_file_name\" (writes outputs in current directory)\n",
      stdout);
}

}  // namespace

int netimport_main(int argc, char** argv) {
  netutils::prepare_heap();
  namespace opt = velquor::getopt;
  runtime::velherald(stderr, "NETIMPORT", nullptr, nullptr);
  std::FILE* input = stdin;
  Output out;
  // Restarts the option scan at argv[1], whatever an earlier scan in the process left behind.
  opt::optind = 1;
  opt::optreset = 1;
  int c;
  while ((c = opt::getopt(argc, argv, "d:f:h")) != -1) {
    switch (c) {
      case 'f': {
        std::FILE* f = std::fopen(opt::optarg, "r");
        if (!f) {
          // Reading the terminal in its place would hang a batch run.
          std::fprintf(stderr, "ERROR[netimport]: %s is not found.\n", opt::optarg);
          return 1;
        }
        // A repeated -f replaces the earlier file, which is closed here; stdin is left open.
        if (input != stdin) std::fclose(input);
        input = f;
        break;
      }
      case 'd': {
        struct stat st {};
        if (stat(opt::optarg, &st) != 0) {
          std::fprintf(stderr, "ERROR[netimport]: directory:%s is not found.\n", opt::optarg);
          return 255;
        }
        if (!S_ISDIR(st.st_mode)) {
          std::fprintf(stderr, "ERROR[netimport]: %s is not a directory.\n", opt::optarg);
          return 255;
        }
        // AT_EACCESS tests with the effective user and group, the ones that count when files are
        // created.
        if (faccessat(AT_FDCWD, opt::optarg, W_OK, AT_EACCESS) != 0) {
          std::fprintf(stderr, "ERROR[netimport]: directory:%s is not writable.\n", opt::optarg);
          return 255;
        }
        out.directory = opt::optarg;
        break;
      }
      case 'h':
        usage();
        return 1;
      default:
        break;
    }
  }
  std::string text;
  bool read = netutils::read_whole(input, text);
  if (input != stdin) std::fclose(input);
  if (!read) {
    std::fputs("ERROR[netimport]: the input cannot be read.\n", stderr);
    return 1;
  }
  ReadResult r = read_edif(text, out);
  return r == ReadResult::kParsed && !out.failed ? 0 : 1;
}

}  // namespace velquor::netimport
