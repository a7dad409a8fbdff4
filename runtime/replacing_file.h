#pragma once
// Output files that replace their targets only once they are whole.

#include <cstdio>
#include <string>

namespace velquor::runtime {

// A file written under a temporary name beside its target and renamed into place by commit(),
// so that a write that is refused or fails never truncates what was there; a replaced file
// keeps its mode. Dropped without commit(), the temporary file is removed.
class ReplacingFile {
 public:
  explicit ReplacingFile(std::string path);
  ~ReplacingFile();
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;

  // The open temporary file, or null when it could not be made or the target is not a regular
  // file of one name that the user may write (a device, FIFO, directory, symbolic link,
  // hard-linked or write-protected file is refused).
  std::FILE* get() const { return fp_; }
  const std::string& path() const { return path_; }
  // The temporary file's name, for a writer that opens it by name (it is truncated, not made).
  const std::string& temp_path() const { return tmp_; }
  // Closes the file and renames it over the target; false when the data did not all reach the
  // disk or the rename failed (the target is then left as it was).
  bool commit();

 private:
  void forget();
  std::string path_;
  std::string tmp_;
  std::FILE* fp_ = nullptr;
  int slot_ = -1;  // where remove_unfinished_files() finds the temporary name
};

// Removes the temporary file of every ReplacingFile that is neither committed nor dropped, so
// that a program ended by a signal leaves no half-written file behind. Only async-signal-safe
// calls: a signal handler that ends the program may call it.
void remove_unfinished_files();

}  // namespace velquor::runtime
