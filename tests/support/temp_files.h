// Scratch files and streams for tests: each is removed or closed at the end of its scope.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

namespace velquor::test_support {

// A fresh directory under $TMPDIR (else /tmp), removed with everything in it when it goes.
class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "velquor-test");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  // Writes `text` into <dir>/<name>, making the folders on the way, and returns its path.
  std::filesystem::path write(std::string_view name, std::string_view text) const;
  // The whole content of <dir>/<name>.
  std::string read(std::string_view name) const;

 private:
  std::filesystem::path path_;
};

// The whole content of a file; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);
// Replaces a file's content with `text` (a test setup that cannot write fails the test run).
void write_file(const std::filesystem::path& path, std::string_view text);

// Everything written to a seekable stream so far, read from its start; the stream's position is
// left where it was, so that the code under test can go on writing.
std::string stream_text(std::FILE* f);
// A new anonymous stream holding `bytes`, positioned at its start; the caller closes it.
std::FILE* stream_holding(std::string_view bytes);

// An anonymous stream (deleted when closed) for code that writes or reads a FILE*.
class TempStream {
 public:
  TempStream();
  explicit TempStream(std::string_view bytes);  // holds `bytes`, positioned at the start
  ~TempStream();
  TempStream(const TempStream&) = delete;
  TempStream& operator=(const TempStream&) = delete;

  std::FILE* get() const { return f_; }
  operator std::FILE*() const { return f_; }
  std::string text() const { return stream_text(f_); }
  // Hands the stream over to code that closes it itself.
  std::FILE* release();

 private:
  std::FILE* f_;
};

}  // namespace velquor::test_support
