/*
 * Prints help text on the speaking stream, or a list of the items that have help. cmd_help without
 * an item goes to help_index, which gathers names from several directories into one sorted set.
 * With an item it builds a file name, takes a single location from help_file_path and lets
 * show_file copy that file out. A failed lookup ends in an error message whose status becomes the
 * command's result.
 */
#include "sim/kernel/help.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "runtime/install_tree.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/program_identity.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/variables.h"

namespace velquor::kernel {

namespace {

// Bytes of the item kept in a file name: 251 plus the four of the suffix make 255.
constexpr size_t kItemLimit = 251;
constexpr const char* kSuffix = ".hlp";

std::string data_help_dir() {
  std::string path;
  runtime::install_path(path, runtime::velquor_datadir, program_identity().help_folder);
  return path;
}

// The one place where the help file of `file` is looked for; empty when there is none.
std::string help_file_path(const std::string& file) {
  std::string v;
  if (get_var("KAIROMAN", v)) return v + "/" + file;
  if (get_var("VELQUOR", v)) return v + "/" + program_identity().help_folder + "/" + file;
  if (get_var("KAIROPATH", v)) return path_get("KAIROPATH", file);
  const std::string dir = data_help_dir();
  return dir.empty() ? std::string() : dir + "/" + file;
}

// Copies a regular file to the speak stream; false when it cannot be opened.
bool show_file(const std::string& path) {
  if (path.empty()) return false;
  std::unique_ptr<std::FILE, decltype(&std::fclose)> in(std::fopen(path.c_str(), "r"),
                                                        &std::fclose);
  if (!in) return false;
  struct stat st {};
  // fopen can open a directory for reading, so without this test a directory would count as a
  // shown, empty help file.
  if (fstat(fileno(in.get()), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  char buf[8192];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) std::fwrite(buf, 1, n, speaking);
  return true;
}

// A directory that cannot be opened adds nothing. The name must be longer than the suffix:
// "list.hlp" gives "list", while a file called just ".hlp" is skipped.
void collect_items(const std::string& dir, std::set<std::string>& items) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  const size_t suffix = std::char_traits<char>::length(kSuffix);
  while (const dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name.size() > suffix && name.compare(name.size() - suffix, suffix, kSuffix) == 0)
      items.insert(name.substr(0, name.size() - suffix));
  }
  closedir(d);
}

int help_index() {
  std::vector<std::string> dirs;
  std::string v;
  if (get_var("KAIROMAN", v))
    dirs.push_back(v);
  else if (get_var("VELQUOR", v))
    dirs.push_back(v + "/" + program_identity().help_folder);
  dirs.push_back(data_help_dir());
  if (get_var("KAIROPATH", v)) {
    size_t start = 0;
    for (;;) {
      const size_t colon = v.find(':', start);
      // An empty element stands for the working directory: "a::b" adds "a", "." and "b". The last
      // element has no colon, so it takes the rest of the string.
      std::string dir = v.substr(start, colon == std::string::npos ? colon : colon - start);
      dirs.push_back(dir.empty() ? "." : dir);
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  } else {
    dirs.emplace_back(".");
  }
  // A set keeps each item once, in byte-wise order.
  std::set<std::string> items;
  for (const std::string& d : dirs)
    if (!d.empty()) collect_items(d, items);
  for (const std::string& item : items) std::fprintf(speaking, "%s\n", item.c_str());
  if (items.count("help") == 0)
    return error_print(
        "X01", 100, "'help.hlp' is not found, but you can use help help on the claiming stream.\n");
  return 0;
}

}  // namespace

int cmd_help(Tokens& t) {
  if (t.size() < 2) return help_index();
  const std::string& item = t[1];
  // Help files lie flat in their directories: an item naming a path would read any file.
  const bool flat = item.find('/') == std::string::npos;
  if (flat) {
    const std::string file = item.substr(0, kItemLimit) + kSuffix;
    if (show_file(help_file_path(file))) return 0;
    // The index lists the working directory's items when KAIROPATH is not set (and the hint
    // below names it): help shows them too.
    std::string unused;
    // The bare file name is relative, so this opens it in the working directory, after the chosen
    // location had nothing to show.
    if (!get_var("KAIROPATH", unused) && show_file(file)) return 0;
  }
  const int status = error_print("X01", 100, "'%s' is not found.\n", item.c_str());
  if (item == "help")
    error_print_cont(
        "\tHelp command shows a file <dir>/<item>.hlp, where <dir> is\n"
        "\t 1. $KAIROMAN (if KAIROMAN is set).\n"
        "\t 2. $VELQUOR/%s (if VELQUOR is set).\n"
        "\t 3. directories specified in KAIROPATH (if KAIROPATH is set).\n"
        "\t 4. <velquor_data_dir>/%s\n"
        "\t    (where <velquor_data_dir> is a default data directory,\n"
        "\t    which can be identified with 'velwhere -d'.)\n"
        "\t 5. current working directory (if KAIROPATH is not set).\n"
        "\tIn the KAIROPATH, directories should be delimited by ':'.\n",
        program_identity().help_folder, program_identity().help_folder);
  return status;
}

}  // namespace velquor::kernel
