#include "netlist/utils/polarfix/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace velquor::polarfix {
namespace {

bool same_file(const std::string& a, const std::string& b) {
  struct stat sa {}, sb {};
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool write_all(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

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
    int in = ::open(source.c_str(), O_RDONLY);
    if (in < 0) throw Stop{"polarfix: " + source + " has disappeared since it was read\n"};
    std::string temp = target + ".XXXXXX";
    int out = mkstemp(temp.data());
    if (out < 0) {
      ::close(in);
      throw Stop{"Could not open " + target + "\n"};
    }
    char buffer[65536];
    bool ok = true;
    for (;;) {
      ssize_t n = ::read(in, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      if (n <= 0) break;
      if (!write_all(out, buffer, static_cast<std::size_t>(n))) {
        ok = false;
        break;
      }
    }
    ::close(in);
    // mkstemp makes the file private; give it the mode a plain create would.
    mode_t mask = umask(0);
    umask(mask);
    if (ok && fchmod(out, 0666 & ~mask) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
      ::unlink(temp.c_str());
      throw Stop{"Could not open " + target + "\n"};
    }
  }
  std::fprintf(err, "\tWrote %s\n", target.c_str());
}

void write_text(const Options& o, const std::string& name, const std::string& text,
                std::FILE* err) {
  std::string target = o.write_dir + "/" + name + ".nld";
  std::string temp = target + ".XXXXXX";
  int out = mkstemp(temp.data());
  if (out < 0) throw Stop{"Could not open " + target + "\n"};
  mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(out, 0666 & ~mask) == 0 && write_all(out, text.data(), text.size());
  if (::close(out) != 0) ok = false;
  if (!ok || std::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    throw Stop{"Could not open " + target + "\n"};
  }
  std::fprintf(err, "\tWrote %s\n", target.c_str());
}

void copy_file2(const Options& o, const std::string& name, ModuleKind kind, std::FILE* err) {
  const char* ext = kind == kPcdModule ? "pcd" : "nld";
  copy_one(find_again(o, name, ext), o.write_dir + "/" + name + "." + ext, err);
}

void copy_file(const Options& o, const Design& d, std::FILE* err) {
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
