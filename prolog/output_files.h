// Output files of the Prolog program: the see stack, file copy and compare, and the message
// file read by a graphical front end.
//
// Every function prints its own "?name: ..." message on standard output when it fails, as the
// builtins that use them report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/replacing_file.h"

namespace velquor::prolog {

// The current output file and the files saved under it by see; at most kMaxOpen open at once.
class OutputFiles {
 public:
  static constexpr std::size_t kMaxOpen = 11;

  // Creates (or truncates) the file and makes it current, saving the previous one. Fails with
  // a message when kMaxOpen files are open or the file cannot be created; the current file
  // then stays as it was.
  bool see(const std::string& path);
  // Closes the current file and returns to the one saved before it. Fails with a message when
  // none is open, or when the file could not be written completely.
  bool seen();
  // Closes every open file; `who` names the builtin (or program) in the message of a file
  // that could not be written completely. False when one could not.
  bool seen_all(const char* who = "seen_all");

  // The current output file, or null when none is open.
  std::FILE* current() const { return files_.empty() ? nullptr : files_.back().fp.get(); }
  std::size_t open_count() const { return files_.size(); }

 private:
  struct Closer {
    void operator()(std::FILE* fp) const { std::fclose(fp); }
  };
  struct Open {
    std::unique_ptr<std::FILE, Closer> fp;
    std::string path;
  };
  // Closes f; false when its data did not all reach the file.
  static bool close(Open& f);

  std::vector<Open> files_;  // the current file last
};

// Image and dump writers replace their targets through the runtime's ReplacingFile.
using runtime::ReplacingFile;

// The process's output files (one engine per process).
OutputFiles& output_files();

// Writes lost since the count was last cleared (a file that could not be written completely,
// after its message was printed): a run that lost one does not end as a success.
extern int lost_write_count;

// Copies the file byte for byte to standard output; a message and false when it cannot be
// opened.
bool catf(const std::string& path);

// Reads both files in step and counts the reads, up to and including the one that finds the
// first difference or the end of either file: equal files of n bytes give n + 1. A file that
// cannot be opened gives its message and 0.
std::uint32_t file_compare(const std::string& a, const std::string& b);

// Appends "[n] text" to the message file; n counts the messages from 1 for the life of the
// process. A file that cannot be opened is reported on standard output and the message is
// not counted; returns whether it was written.
bool msg_out(std::string_view text, const char* path = "gui.msg");

}  // namespace velquor::prolog
