/*
 * Puts files into the write directory, either as byte copies of the input or from text held in
 * memory. Copies by module name look the file up on disk again and hand both paths to copy_one.
 * Failures leave as a Stop carrying the message, and each finished file is reported on `err`.
 */
#include "netlist/utils/polarfix/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "runtime/replacing_file.h"

namespace velquor::polarfix {
namespace {

// Compares device and inode, so links and differently spelled paths count as one file. A target
// that does not exist yet fails its stat, which gives false and lets the copy go ahead.
bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// The first readable match wins: rewritable directories come before read-only ones, each group in
// command line order.
std::string find_again(const Options& o, const std::string& name, const char* ext) {
  for (const auto* dirs : {&o.rewritable, &o.read_only})
    for (const std::string& dir : *dirs) {
      std::string path = dir + "/" + name + "." + ext;
      if (access(path.c_str(), R_OK) == 0) return path;
    }
  throw Stop{"polarfix: " + name + "." + ext + " has disappeared since it was read\n"};
}

}  // namespace

void copy_one(const std::string& source, const std::string& target, std::FILE* err) {
  if (!same_file(source, target)) {
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) throw Stop{"polarfix: " + source + " has disappeared since it was read\n"};
    runtime::ReplacingFile out(target);
    bool ok = out.get() != nullptr;
    char buffer[65536];
    // A read of 0 bytes means end of file or a read error; ferror below tells them apart, so that
    // a partly read source is not committed.
    for (std::size_t n; ok && (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
      ok = std::fwrite(buffer, 1, n, out.get()) == n;
    if (std::ferror(in)) ok = false;
    std::fclose(in);
    if (!ok || !out.commit()) throw Stop{"Could not open " + target + "\n"};
  }
  std::fprintf(err, "\tWrote %s\n", target.c_str());
}

void write_text(const Options& o, const std::string& name, const std::string& text,
                std::FILE* err) {
  std::string target = o.write_dir + "/" + name + ".nld";
  runtime::ReplacingFile out(target);
  if (out.get() == nullptr ||
      std::fwrite(text.data(), 1, text.size(), out.get()) != text.size() || !out.commit())
    throw Stop{"Could not open " + target + "\n"};
  std::fprintf(err, "\tWrote %s\n", target.c_str());
}

void copy_file2(const Options& o, const std::string& name, ModuleKind kind, std::FILE* err) {
  const char* ext = kind == kPcdModule ? "pcd" : "nld";
  copy_one(find_again(o, name, ext), o.write_dir + "/" + name + "." + ext, err);
}

void copy_file(const Options& o, const Design& d, std::FILE* err) {
  // Starts with the top name, so that a later module of that name is not copied a second time.
  std::vector<std::string> handled{o.top};
  copy_one(find_again(o, o.top, "nld"), o.write_dir + "/" + o.top + ".nld", err);
  for (std::size_t i = 1; i < d.modules.size(); ++i) {
    const Module& m = d.modules[i];
    if (m.kind == kPcdModule) continue;
    if (std::find(handled.begin(), handled.end(), m.name) != handled.end()) continue;
    handled.push_back(m.name);
    copy_one(find_again(o, m.name, "nld"), o.write_dir + "/" + m.name + ".nld", err);
  }
}

}  // namespace velquor::polarfix
