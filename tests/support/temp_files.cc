/*
 * Makes scratch directories and anonymous streams, fills them and reads them back as whole
 * strings. Directories live under a mkdtemp name, and their destructor restores the owner's rights
 * before removing the tree. Streams are read through stream_text, which puts the position back
 * afterwards. A setup step that fails, such as making a directory or writing a file, aborts the
 * process, while errors during cleanup are ignored.
 */
#include "tests/support/temp_files.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velquor::test_support {
namespace {

[[noreturn]] void setup_failed(const std::string& what) {
  std::fprintf(stderr, "test support: %s\n", what.c_str());
  std::abort();
}

}  // namespace

TempDir::TempDir(std::string_view prefix) {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = (std::filesystem::path(base && *base ? base : "/tmp") /
                         (std::string(prefix) + "-XXXXXX")).string();
  // mkdtemp replaces the X's in place, so afterwards pattern holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) setup_failed("cannot make a directory " + pattern);
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may leave a folder it made read-only; give the owner back the right to remove it.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  // The iterator enters a folder on the increment after visiting it, so rights added in the body
  // come in time for the descent.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // Changing permissions follows a symbolic link, which could alter a folder outside the tree.
    if (it->is_directory(ignored) && !it->is_symlink(ignored))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write(std::string_view name, std::string_view text) const {
  const std::filesystem::path p = path_ / name;
  std::error_code ignored;
  // An error here needs no check: write_file then cannot open the file and aborts.
  std::filesystem::create_directories(p.parent_path(), ignored);
  write_file(p, text);
  return p;
}

std::string TempDir::read(std::string_view name) const { return read_file(path_ / name); }

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  // Closing flushes the buffer, so a late write error, such as a full disk, shows in the test
  // below.
  out.close();
  if (!out) setup_failed("cannot write " + path.string());
}

std::string stream_text(std::FILE* f) {
  std::fflush(f);
  const long at = std::ftell(f);
  std::rewind(f);
  std::string s;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
  // Besides restoring the position, the seek lets a stream that was just read be written again.
  if (at >= 0) std::fseek(f, at, SEEK_SET);
  return s;
}

std::FILE* stream_holding(std::string_view bytes) {
  std::FILE* f = std::tmpfile();
  if (f == nullptr) setup_failed("no temporary stream");
  if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size())
    setup_failed("cannot fill a temporary stream");
  // Rewinding also flushes the bytes to the file, where a child that inherits the descriptor can
  // read them.
  std::rewind(f);
  return f;
}

TempStream::TempStream() : f_(std::tmpfile()) {
  if (f_ == nullptr) setup_failed("no temporary stream");
}

TempStream::TempStream(std::string_view bytes) : f_(stream_holding(bytes)) {}

TempStream::~TempStream() {
  // The pointer is null after release(), when the receiver closes the stream.
  if (f_ != nullptr) std::fclose(f_);
}

std::FILE* TempStream::release() {
  std::FILE* f = f_;
  f_ = nullptr;
  return f;
}

}  // namespace velquor::test_support
