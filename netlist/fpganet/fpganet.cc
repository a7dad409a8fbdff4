/*
 * Drives one conversion from command line to netlist: the settings are read and fitted to the
 * device, the design is loaded, and the XNF and cross-reference texts are built in memory before
 * the first file is committed. An error on the way throws Halt through Messages, and the entry
 * function turns it into the exit status. The order matters, since the writer reads settings that
 * the device check may still change, and the loader gathers the memory files that are committed
 * here.
 */
#include "netlist/fpganet/fpganet.h"

#include <memory>
#include <string>
#include <vector>

#include "netlist/fpganet/loader.h"
#include "netlist/fpganet/messages.h"
#include "netlist/fpganet/options.h"
#include "netlist/fpganet/xnf_writer.h"
#include "runtime/replacing_file.h"
#include "runtime/stamp_time.h"

namespace velquor::fpganet {
namespace {

using runtime::ReplacingFile;

void commit(ReplacingFile& file, std::string_view text, const char* what, Messages& msg) {
  std::fwrite(text.data(), 1, text.size(), file.get());
  if (!file.commit()) msg.error(std::string("cannot write ") + what + " " + file.path());
}

int run(int argc, const char* const* argv, std::FILE* out, const char* lca_pcd_path,
        Messages& msg) {
  print_version(msg);
  Settings s;
  const std::vector<std::string> words = read_options(argc, argv, s, msg);
  // A single word is the top module file, which leaves no directory to search for classes unless
  // LCA_PCD_PATH gives some.
  if (words.empty() || (words.size() == 1 && lca_pcd_path == nullptr)) {
    print_usage(msg);
    return 1;
  }
  check_device(s, msg);

  // Files named on the command line are checked now and written at the end, all or none.
  std::unique_ptr<ReplacingFile> xref;
  if (!s.xrf_file.empty()) {
    xref = std::make_unique<ReplacingFile>(s.xrf_file);
    if (xref->get() == nullptr) msg.error("cannot open xref file " + s.xrf_file);
  }

  std::vector<std::unique_ptr<ReplacingFile>> mem_files;
  Design design;
  load_design(words.front(), search_directories(words, lca_pcd_path), directory_of(s.out_file),
              design, mem_files, msg);

  std::unique_ptr<ReplacingFile> xnf_file;
  if (!s.out_file.empty()) {
    xnf_file = std::make_unique<ReplacingFile>(s.out_file);
    if (xnf_file->get() == nullptr) msg.error("cannot open output file " + s.out_file);
  }
  const std::string date = runtime::stamp_text("%a %b %d %H:%M:%S %Z %Y");
  const std::string xnf = write_xnf(s, design, date, xref != nullptr, msg);
  const std::string xrf = xref ? write_xref(design) : std::string();

  // Both texts are complete by now, so an error while loading or while building the netlist has
  // already left through Halt before this first commit.
  for (auto& mem : mem_files) {
    if (!mem->commit()) msg.error("cannot write mem file " + mem->path());
  }
  if (xnf_file) {
    commit(*xnf_file, xnf, "output file", msg);
  } else {
    std::fwrite(xnf.data(), 1, xnf.size(), out);
    std::fflush(out);
  }
  if (xref) commit(*xref, xrf, "xref file", msg);
  return 0;
}

}  // namespace

int run_fpganet(int argc, const char* const* argv, std::FILE* out, std::FILE* err,
                const char* lca_pcd_path) {
  Messages msg(err);
  try {
    return run(argc, argv, out, lca_pcd_path, msg);
  } catch (const Halt& halt) {
    return halt.status;
  }
}

}  // namespace velquor::fpganet
