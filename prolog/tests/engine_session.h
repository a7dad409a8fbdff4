// A Prolog engine with its builtins declared, for tests that run small programs in process.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "prolog/clause_store.h"
#include "prolog/memory.h"

namespace velquor::prolog::testing {

class EngineSession {
 public:
  // Allocates the memory of `model` (3: s) and consults the builtin declarations of the
  // source tree.
  explicit EngineSession(int model = 3) {
    release_mem();
    EXPECT_EQ(init_mem(model, 1), 0);
    std::filesystem::path decl = std::filesystem::path(VELQUOR_PROLOG_DIR) / "prg_blt.pl";
    std::FILE* fp = std::fopen(decl.c_str(), "r");
    EXPECT_NE(fp, nullptr) << decl;
    if (fp == nullptr) return;
    head_name_reset();
    ::testing::internal::CaptureStdout();
    max_bltin_pred_id = consult(1, fp, GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, MEM_SIZE);
    std::fflush(stdout);
    ::testing::internal::GetCapturedStdout();
    std::fclose(fp);
  }
  ~EngineSession() { release_mem(); }

  // Consults `program` (its directives run at once) and returns what it wrote on standard
  // output, without the statistics lines of the runs.
  std::string run(const std::string& program) {
    std::string text = program;
    std::FILE* fp = fmemopen(text.data(), text.size(), "r");
    ::testing::internal::CaptureStdout();
    consult(0, fp, GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, MEM_SIZE);
    std::fclose(fp);
    std::fflush(stdout);
    std::string out = ::testing::internal::GetCapturedStdout();
    std::string kept;
    std::size_t at = 0;
    while (at < out.size()) {
      std::size_t end = out.find('\n', at);
      end = end == std::string::npos ? out.size() : end + 1;
      if (out.compare(at, 3, "!! ") != 0) kept += out.substr(at, end - at);
      at = end;
    }
    return kept;
  }

  // For death tests: runs `program` with standard output joined to standard error and no
  // terminal on standard input, so that the fatal stop ends the process at once.
  void run_to_stop(const std::string& program) {
    std::fflush(stdout);
    dup2(2, 1);
    std::freopen("/dev/null", "r", stdin);
    std::string text = program;
    std::FILE* fp = fmemopen(text.data(), text.size(), "r");
    consult(0, fp, GOAL_STK_BTM, GLBAL_STK_BTM, TRAIL_STK_BTM, MEM_SIZE);
    std::exit(0);
  }
};

}  // namespace velquor::prolog::testing
