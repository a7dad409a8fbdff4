// Output files written under a temporary name beside their target and renamed into place only
// when the whole run has succeeded, so that a failed run never leaves a partial file or
// truncates an old one. And the time stamp of the XNF file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace velquor::fpganet {

class PendingFile {
 public:
  // Makes the temporary file; ok() tells whether that worked.
  explicit PendingFile(std::string path);
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  bool ok() const { return fp_ != nullptr; }
  const std::string& path() const { return path_; }
  void write(std::string_view text);
  // Closes the temporary file and renames it to the target; false when a write, the close or
  // the rename failed (the temporary file is then removed).
  bool commit();

 private:
  std::string path_;
  std::string tmp_;
  std::FILE* fp_ = nullptr;
};

// True for a name read out of a design file that must not become part of a path: one holding
// "/", or "." or "..".
bool unsafe_file_name(std::string_view name);

// "%a %b %d %H:%M:%S %Z %Y" of the local time, in the C locale; SOURCE_DATE_EPOCH, when set to
// a number, stands for the current time so that stamped files can be compared whole.
std::string run_date();

}  // namespace velquor::fpganet
