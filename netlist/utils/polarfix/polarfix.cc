/*
 * Drives a whole run from the command line: checks the arguments and the write directory, reads
 * the design, flattens it, reduces its inverters and writes the result. A design without
 * inverters, one refused on the way, or one that gains nothing is copied unchanged and still exits
 * with 0. Only a lower count with the protection buffers removed leads to rebuilt module texts,
 * with copies of other modules beside them. A Stop thrown while reading or later ends the run with
 * its message and status.
 */
#include "netlist/utils/polarfix/polarfix.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "netlist/utils/polarfix/output.h"
#include "netlist/utils/polarfix/reduction.h"
#include "runtime/banner.h"

namespace velquor::polarfix {
namespace {

void usage(std::FILE* err) {
  std::fputs(
      "usage:\n"
      "        polarfix [-a] <top_module_name> <nld_or_pcd_dir> ... \n"
      "             [-r <nld_or_pcd_dir> ...] -w <write_dir>\n",
      err);
}

void print_inverters(int n) {
  if (n == 1)
    std::fputs("There is 1 inverter\n", stderr);
  else
    std::fprintf(stderr, "There are %d inverters\n", n);
}

void print_counts(int before, int after) {
  std::fprintf(stderr, "Number of inverters\n\t%d ---> %d\n", before, after);
}

}  // namespace

// `open` names the list that takes the next bare words. For `top d1 d2 -r d3 -w out`, top is the
// first bare word, d1 opens the rewritable list and d2 joins it, d3 goes to the read-only list and
// out is the write directory.
bool polarfix_args(const std::vector<std::string>& args, Options& o, std::FILE* err) {
  // Four words is the shortest valid call: a top name, one directory, -w and its directory.
  if (args.size() < 4) {
    if (!args.empty() && args[0] == "-author")
      std::fputs("polarfix is written by the velquor developers.\n", err);
    usage(err);
    return false;
  }
  enum class List { kNone, kRewritable, kReadOnly } open = List::kNone;
  bool had_r = false, had_w = false, had_rewritable = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-r") {
      if (had_r) return usage(err), false;
      had_r = true;
      open = List::kReadOnly;
    } else if (a == "-w") {
      if (had_w || i + 1 >= args.size()) return usage(err), false;
      had_w = true;
      o.write_dir = args[++i];
      open = List::kNone;
    } else if (a == "-a") {
      o.all = true;
      // Closing the list means a later bare word cannot rejoin it: `top d1 -a d2 -w out` is
      // refused at d2, because the rewritable list may be opened once.
      open = List::kNone;
    } else if (a == "-f") {
      o.flat = true;
      open = List::kNone;
    } else if (open == List::kReadOnly) {
      o.read_only.push_back(a);
    } else if (open == List::kRewritable) {
      o.rewritable.push_back(a);
    } else if (o.top.empty()) {
      o.top = a;
    } else {
      if (had_rewritable) return usage(err), false;
      had_rewritable = true;
      open = List::kRewritable;
      o.rewritable.push_back(a);
    }
  }
  if (o.rewritable.empty() || !had_w || (had_r && o.read_only.empty())) {
    usage(err);
    return false;
  }
  return true;
}

int polarfix_main(int argc, char** argv) {
  runtime::velherald(stderr, "POLARFIX", nullptr, nullptr);
  Options o;
  if (!polarfix_args(std::vector<std::string>(argv + 1, argv + argc), o, stderr)) return 1;
  // Refuse a write directory that cannot take the result before any work.
  struct stat st {};
  // AT_EACCESS checks the effective ids rather than the real ones, as creating a file does.
  if (stat(o.write_dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      faccessat(AT_FDCWD, o.write_dir.c_str(), W_OK, AT_EACCESS) != 0) {
    std::fprintf(stderr, "Could not open %s\n", o.write_dir.c_str());
    return 1;
  }
  try {
    std::fputs("Start to read NLD/PCD files\n", stderr);
    Design d = read_design(o, stderr);
    std::fputs("Done\n", stderr);
    int before = d.first_inv_num;
    if (before == 0) {
      std::fputs("There are 0 inverters\nStart to write NLD/PCD files\n", stderr);
      copy_file(o, d, stderr);
      std::fputs("Done\n", stderr);
      print_counts(0, 0);
      return 0;
    }
    print_inverters(before);
    auto unchanged = [&](int after) {
      copy_file(o, d, stderr);
      std::fputs("Done\n", stderr);
      print_counts(before, after);
      return 0;
    };
    // The steps that may refuse the design say why into `why`, which follows the apology.
    char* why_text = nullptr;
    std::size_t why_size = 0;
    // The buffer and its size are dependable only after a flush or close, so both the refusal and
    // the success path close `why` before reading why_text, then free it.
    std::FILE* why = open_memstream(&why_text, &why_size);
    if (!why) throw Stop{"memory full\n"};
    auto refused = [&]() {
      std::fclose(why);
      std::fputs("Sorry, but could not handle the netlists:\n", stderr);
      std::fputs(why_size ? why_text : "polarfix: no reason given, sorry.\n", stderr);
      std::free(why_text);
      return unchanged(before);
    };
    ReductionPtr r = flatten(d, o, why);
    if (!r) return refused();
    std::fputs("Start inverter reduction\n", stderr);
    r->err = why;
    if (!reduce(*r)) return refused();
    std::fclose(why);
    std::fputs(why_text, stderr);
    std::free(why_text);
    // `why` is closed by now, so later messages must go elsewhere.
    r->err = stderr;
    std::fputs("Done\n", stderr);
    // The protection buffers go before the count, which then is the number written.
    int estimate = count_result(*r, false);
    bool unprotected = unprotect(*r);
    // If unprotect fails, the estimate taken before it ran is used instead of a new measurement.
    int after = unprotected ? count_result(*r, true) : estimate;
    print_inverters(after);
    // An equal count is no gain either: 5 before and 5 after still copies the input files.
    if (after >= before) {
      std::fputs("Could not reduce the number of inverters\nStart to write NLD/PCD files\n",
                 stderr);
      return unchanged(after);
    }
    if (!unprotected) {
      std::fputs("polarfix: something wrong with net protection (for internal reason), sorry.",
                 stderr);
      std::fputs("Start to write NLD/PCD files\n", stderr);
      return unchanged(after);
    }
    // All texts are built before the first is written, so a Stop thrown during the rebuild leaves
    // the write directory as it was.
    std::vector<Written> texts = rebuild(*r);
    std::fputs("Start to write NLD files\n", stderr);
    for (const Written& w : texts) write_text(o, w.name, w.text, stderr);
    std::vector<std::string> handled{o.top};
    for (std::size_t i = 1; i < d.modules.size(); ++i) {
      const Module& m = d.modules[i];
      if (std::find(handled.begin(), handled.end(), m.name) != handled.end()) continue;
      if (module_rewritten(*r, static_cast<int>(i))) continue;
      // With -f a module of either kind is copied only if it is connected; without it PCD modules
      // are left out and the other modules not rewritten are copied.
      if (o.flat) {
        if (!module_connected(*r, static_cast<int>(i))) continue;
      } else if (m.kind == kPcdModule) {
        continue;
      }
      handled.push_back(m.name);
      copy_file2(o, m.name, m.kind, stderr);
    }
    std::fputs("Done\n", stderr);
    print_counts(before, after);
    return 0;
  } catch (const Stop& s) {
    // Files already written before the Stop stay in the write directory.
    std::fputs(s.message.c_str(), stderr);
    return s.status;
  }
}

}  // namespace velquor::polarfix
