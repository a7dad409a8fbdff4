// The kairo2 shell's global state, kept together in one place.
//
// Commands, the command loop and the message printer all read and change this state; the
// names follow the shell's own vocabulary (Environment, Command, Cmd_seqnum, ...).
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

namespace velquor::model {
struct FACILITY;
}

namespace velquor::kernel {

// The sixteen settings words shared by the shell and the simulator. The list heads stay
// opaque here: the report, request and monitor lists own their types.
struct EnvironmentRecord {
  const model::FACILITY* position = nullptr;  // word 0: current instance (move)
  const model::FACILITY* mark = nullptr;      // word 1: remembered instance (marker)
  void* reports = nullptr;           // word 2
  void* requests = nullptr;          // word 3
  void* monitors = nullptr;          // word 4
  int32_t stop_relative = 1;         // word 5: 1 relative to the current time, 0 absolute
  int32_t stop_time = 1000;          // word 6
  int32_t verbose = 0;               // word 7: echo each command on the claim stream
  int32_t report_switch = 1;         // word 8
  int32_t request_switch = 1;        // word 9
  int32_t monitor_switch = 1;        // word 10
  int32_t break_severity = 200;      // word 11
  int32_t message_severity = 1;      // word 12: messages below it are not printed
  int32_t abort_severity = 200;      // word 13: kept per input level
  int32_t last_status = 0;           // word 14
  uint32_t time = 0;                 // word 15: simulation time
};

extern EnvironmentRecord Environment;

// Message name of the running command ("startup" until the first command runs).
extern std::string Command;
// Sequence number of the command lines read while running.
extern int32_t Cmd_seqnum;
// Status of the last command (the STATUS variable).
extern int32_t Last_stat;
// if nesting: positive in a then part, negative in an else part, 0 outside any if.
extern int32_t If_nest;
// Set by the prompt's SIGINT/SIGQUIT handler, cleared by the command loop.
extern volatile sig_atomic_t Interrupt_flag;
// The installed design's top instance; null before a design is installed.
extern void* TOP_module;

// Restores every default (start-up and tests).
void env_init();

}  // namespace velquor::kernel
