/*
 * Keeps a stack of output files, copies and compares files, and appends numbered messages to a
 * message file. Opening pushes an entry whose stream becomes the current one; closing pops it, so
 * the entry below is current again. A close that shows lost data prints a message and adds to
 * lost_write_count, which msg_out raises too.
 */
#include "prolog/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace velquor::prolog {

// The stream is released first so that the unique_ptr does not close it a second time, and its
// error flag is read before fclose, which ends the stream. fclose still has to flush the buffer,
// so its result counts as well.
bool OutputFiles::close(Open& f) {
  std::FILE* fp = f.fp.release();
  const bool bad = std::ferror(fp) != 0;
  return std::fclose(fp) == 0 && !bad;
}

bool OutputFiles::see(const std::string& path) {
  // Tested before fopen, because mode "w" would already have emptied an existing file by the time
  // a full stack was noticed.
  if (files_.size() >= kMaxOpen) {
    std::fputs("?see: there are no other file buffer.\n", stdout);
    return false;
  }
  std::FILE* fp = std::fopen(path.c_str(), "w");
  if (!fp) {
    std::printf("?see: can't open %s.\n", path.c_str());
    return false;
  }
  files_.push_back(Open{std::unique_ptr<std::FILE, Closer>(fp), path});
  return true;
}

bool OutputFiles::seen() {
  if (files_.empty()) {
    std::fputs("?seen: there are no opened file.\n", stdout);
    return false;
  }
  // The entry leaves the stack before it is closed, so the saved file becomes current even when
  // the close fails.
  Open f = std::move(files_.back());
  files_.pop_back();
  if (!close(f)) {
    std::printf("?seen: can't write %s.\n", f.path.c_str());
    ++lost_write_count;
    return false;
  }
  return true;
}

bool OutputFiles::seen_all(const char* who) {
  bool all = true;
  while (!files_.empty()) {
    Open f = std::move(files_.back());
    files_.pop_back();
    if (!close(f)) {
      std::printf("?%s: can't write %s.\n", who, f.path.c_str());
      ++lost_write_count;
      all = false;
    }
  }
  return all;
}

int lost_write_count = 0;

OutputFiles& output_files() {
  static OutputFiles files;
  return files;
}

bool catf(const std::string& path) {
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp) {
    std::printf("?catf: can't open %s.\n", path.c_str());
    return false;
  }
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) std::fwrite(buf, 1, n, stdout);
  std::fclose(fp);
  return true;
}

std::uint32_t file_compare(const std::string& a, const std::string& b) {
  std::FILE* fa = std::fopen(a.c_str(), "r");
  if (!fa) {
    std::printf("?file_compare: can't open %s.\n", a.c_str());
    return 0;
  }
  std::FILE* fb = std::fopen(b.c_str(), "r");
  if (!fb) {
    std::printf("?file_compare: can't open %s.\n", b.c_str());
    std::fclose(fa);
    return 0;
  }
  constexpr std::size_t kChunk = 1 << 16;
  std::vector<char> ba(kChunk), bb(kChunk);
  std::uint32_t reads = 0;
  for (;;) {
    const std::size_t na = std::fread(ba.data(), 1, kChunk, fa);
    const std::size_t nb = std::fread(bb.data(), 1, kChunk, fb);
    const std::size_t m = na < nb ? na : nb;
    // "abc" and "abd" differ at i = 2 and give 3; "ab" and "abc" agree over m = 2 and also give 3,
    // the last read meeting the end of the shorter file.
    std::size_t i = 0;
    while (i < m && ba[i] == bb[i]) ++i;
    if (i < m) {  // the read of byte i found the difference
      reads += static_cast<std::uint32_t>(i + 1);
      break;
    }
    reads += static_cast<std::uint32_t>(m);
    // Two full, equal chunks do not show the end, so files of exactly 65536 equal bytes go round
    // again, read 0 bytes and give 65537.
    if (na != nb || na < kChunk) {  // one more read meets the end of a file
      reads += 1;
      break;
    }
  }
  std::fclose(fa);
  std::fclose(fb);
  return reads;
}

bool msg_out(std::string_view text, const char* path) {
  static int counter = 1;
  std::FILE* fp = std::fopen(path, "a");
  if (!fp) {
    std::printf("?msg_out: can't open %s.\n", path);
    return false;
  }
  std::fprintf(fp, "[%d] ", counter);
  std::fwrite(text.data(), 1, text.size(), fp);
  const bool ok = std::fclose(fp) == 0;
  if (!ok) {
    std::printf("?msg_out: can't write %s.\n", path);
    ++lost_write_count;
  }
  // A message whose close failed has still used up its number; only a failed open leaves the
  // counter alone.
  ++counter;
  return ok;
}

}  // namespace velquor::prolog
