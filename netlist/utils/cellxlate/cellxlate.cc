#include "netlist/utils/cellxlate/cellxlate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "netlist/utils/cellxlate/elaborate.h"
#include "netlist/utils/cellxlate/hsl_parser.h"
#include "netlist/utils/common/file_text.h"
#include "netlist/utils/common/heap.h"
#include "netlist/utils/objlib/clock.h"
#include "netlist/utils/objlib/memory.h"
#include "runtime/banner.h"
#include "runtime/replacing_file.h"

namespace velquor::cellxlate {
namespace {

void report(const char* when) {
  std::fprintf(stderr, "%s <time spent>%f/%f/%f SEC <memory spent>%ld/%ld BYTE used\n", when,
               objlib::time_get_user(), objlib::time_get_system(), objlib::time_get_elapsed(),
               static_cast<long>(objlib::mem_inq_used()), static_cast<long>(objlib::mem_inq_area()));
}

int usage() {
  runtime::velherald(stderr, "CELLXLATE", nullptr, nullptr);
  std::fputs("usage:\n        cellxlate <hsl_file_name> <nld_dir>\n", stderr);
  return 1;
}

}  // namespace

int cellxlate_main(int argc, char** argv) {
  netutils::prepare_heap();
  objlib::mem_init();
  objlib::time_init();
  if (argc < 2) return usage();
  std::FILE* in = std::fopen(argv[1], "r");
  if (!in) {
    std::fprintf(stderr, "Failed to open HSL file '%s'\n", argv[1]);
    return 1;
  }
  std::string text;
  bool read = netutils::read_whole(in, text);
  std::fclose(in);
  if (!read) {
    std::fprintf(stderr, "Failed to open HSL file '%s'\n", argv[1]);
    return 1;
  }
  if (argc < 3) return usage();
  const char* dir = argv[2];
  struct stat st {};
  if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode)) {
    std::fputs("Illegal pathname for library directory!\n", stderr);
    return 1;
  }
  // The effective user's real right to write, groups and ACLs included.
  if (faccessat(AT_FDCWD, dir, W_OK, AT_EACCESS) != 0) {
    std::fputs("Directory write permittion denied\n", stderr);
    return 1;
  }

  hsl_init();
  ParseResult parsed = parse_hsl(text, stderr);
  if (parsed != kParsed) return parsed;
  report("after read HSL");

  Elaboration e;
  objlib::Object* modules = hsl_make(e);
  bool failed_file = false;
  for (const objlib::Object* cell = modules; cell; cell = cdr(cell)) {
    Module* m = module_of(car(cell));
    std::string path = std::string(dir) + "/" + m->name->text() + ".nld";
    // A module file that cannot be written whole leaves the old one as it was.
    runtime::ReplacingFile out(path);
    if (out.get() == nullptr) {
      std::fprintf(stderr, "Failed to open %s\n", path.c_str());
      failed_file = true;
      continue;
    }
    print_nld(m, out.get());
    if (!out.commit()) {
      std::fprintf(stderr, "Failed to write %s\n", path.c_str());
      failed_file = true;
    }
  }
  report("after write NLDs");
  // The modules are not released one by one: the run ends here and gives all of it back at
  // once, while purging 10^5 instances would take most of the run's time again.
  return e.sorrel_error != 0 || failed_file ? 1 : 0;
}

}  // namespace velquor::cellxlate
