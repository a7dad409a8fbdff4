/*
 * Runs open_editor_window on a small shell script that writes each argument it gets, in brackets
 * and on its own line, to a file. The tests read that file as soon as the call returns, so they
 * also depend on the call waiting for the script to end. A last test sets VELQUOR to check the
 * path vorn_edit_path builds from it.
 */
#include "prolog/editor_window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/captured_output.h"
#include "tests/support/temp_files.h"

namespace velquor::prolog {
namespace {

namespace fs = std::filesystem;

class EditorWindowTest : public ::testing::Test {
 protected:
  EditorWindowTest() {
    editor_ = (dir_ / "vorn_edit").string();
    std::ofstream(editor_) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]\\n' \"$a\"; done > \"" +
                                  (dir_ / "args").string() + "\"\n";
    // A file made by ofstream has no execute permission. The stream is a temporary, so the script
    // is closed and complete by now.
    chmod(editor_.c_str(), 0755);
  }
  std::string args() { return test_support::read_file(dir_ / "args"); }
  test_support::TempDir tmp_{"editor-window"};
  fs::path dir_ = tmp_.path();
  std::string editor_;
};

TEST_F(EditorWindowTest, FileLineAndColumnArriveAsSeparateArguments) {
  // Through a shell, this name would be split at its spaces and semicolon; a single bracketed line
  // shows it was passed whole.
  EXPECT_EQ(open_editor_window(editor_, "my src; rm -rf x $(y).v", 12, 5), 0);
  EXPECT_EQ(args(), "[my src; rm -rf x $(y).v]\n[12]\n[5]\n");
}

TEST_F(EditorWindowTest, MissingEditorIsGivenUpQuietly) {
  test_support::CapturedOutput captured(test_support::StdStream::err);
  EXPECT_EQ(open_editor_window((dir_ / "none").string(), "f.v", 1, 0), 1);
  EXPECT_EQ(captured.text(), "");
}

TEST_F(EditorWindowTest, HostChildHandlerStaysInPlace) {
  // A host that reaps children on SIGCHLD (as kairo2 does) must not take the editor's status
  // away before the window is done, and its handler keeps working afterwards.
  struct sigaction reap {}, saved {};
  reap.sa_handler = [](int) {
    while (waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  };
  sigaction(SIGCHLD, &reap, &saved);
  EXPECT_EQ(open_editor_window(editor_, "f.v", 2, 3), 0);
  EXPECT_EQ(args(), "[f.v]\n[2]\n[3]\n");
  struct sigaction now {};
  sigaction(SIGCHLD, nullptr, &now);
  EXPECT_EQ(now.sa_handler, reap.sa_handler);
  sigaction(SIGCHLD, &saved, nullptr);
}

TEST(VornEditPathTest, LibexecDirectoryOfTheInstallTree) {
  const char* old = std::getenv("VELQUOR");
  // Copied because setenv may invalidate the pointer getenv returned.
  std::string keep = old != nullptr ? old : "";
  setenv("VELQUOR", "/opt/v/", 1);
  // The slash that ends VELQUOR is not doubled.
  EXPECT_EQ(vorn_edit_path(), "/opt/v/com/vorn_edit");
  if (old != nullptr) {
    setenv("VELQUOR", keep.c_str(), 1);
  } else {
    unsetenv("VELQUOR");
  }
}

}  // namespace
}  // namespace velquor::prolog
