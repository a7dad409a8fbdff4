// A shell session for in-process tests: default settings, fresh stream stacks, and the speak
// and claim streams captured in temporary files.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "sim/kernel/commands.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"
#include "tests/support/temp_files.h"

namespace velquor::kernel {

class Session : public ::testing::Test {
 protected:
  void SetUp() override {
    register_commands();
    env_init();
    messages_attach();
    error_clear_severities();
    listen_reset();
    streams_init();
    out_ = std::tmpfile();
    err_ = std::tmpfile();
    Tokens speak{"speak", ""}, claim{"claim", ""};
    speaking = out_;
    claiming = err_;
    Environment.abort_severity = 300;
    Command = "test";
    Cmd_seqnum = 0;
  }
  void TearDown() override {
    set_shell_hooks(nullptr);
    streams_init();
    std::fclose(out_);
    std::fclose(err_);
  }
  static std::string read(std::FILE* f) { return test_support::stream_text(f); }
  std::FILE* out_ = nullptr;
  std::FILE* err_ = nullptr;
};

}  // namespace velquor::kernel
