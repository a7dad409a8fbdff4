#include "netlist/fpganet/fpganet.h"

#include <memory>
#include <string>
#include <vector>

#include "netlist/fpganet/loader.h"
#include "netlist/fpganet/messages.h"
#include "netlist/fpganet/options.h"
#include "netlist/fpganet/output_file.h"
#include "netlist/fpganet/xnf_writer.h"

namespace velquor::fpganet {
namespace {

void commit(PendingFile& file, const char* what, Messages& msg) {
  if (!file.commit()) msg.error(std::string("cannot write ") + what + " " + file.path());
}

int run(int argc, const char* const* argv, std::FILE* out, const char* lca_pcd_path,
        Messages& msg) {
  print_version(msg);
  Settings s;
  const std::vector<std::string> words = read_options(argc, argv, s, msg);
  if (words.empty() || (words.size() == 1 && lca_pcd_path == nullptr)) {
    print_usage(msg);
    return 1;
  }
  check_device(s, msg);

  // Files named on the command line are checked now and written at the end, all or none.
  std::unique_ptr<PendingFile> xref;
  if (!s.xrf_file.empty()) {
    xref = std::make_unique<PendingFile>(s.xrf_file);
    if (!xref->ok()) msg.error("cannot open xref file " + s.xrf_file);
  }

  std::vector<std::unique_ptr<PendingFile>> mem_files;
  Design design;
  load_design(words.front(), search_directories(words, lca_pcd_path), design, mem_files, msg);

  std::unique_ptr<PendingFile> xnf_file;
  if (!s.out_file.empty()) {
    xnf_file = std::make_unique<PendingFile>(s.out_file);
    if (!xnf_file->ok()) msg.error("cannot open output file " + s.out_file);
  }
  const std::string xnf = write_xnf(s, design, run_date(), xref != nullptr, msg);
  const std::string xrf = xref ? write_xref(design) : std::string();

  for (auto& mem : mem_files) commit(*mem, "mem file", msg);
  if (xnf_file) {
    xnf_file->write(xnf);
    commit(*xnf_file, "output file", msg);
  } else {
    std::fwrite(xnf.data(), 1, xnf.size(), out);
    std::fflush(out);
  }
  if (xref) {
    xref->write(xrf);
    commit(*xref, "xref file", msg);
  }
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
