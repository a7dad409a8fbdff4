// The kairo2 shell's global state, kept together in one place, and the hooks through which
// the shell reaches the simulator.
//
// Commands, the command loop and the message printer all read and change this state; the
// names follow the shell's own vocabulary (Environment, Command, Cmd_seqnum, ...). The
// simulator's lists are typed holders: the command groups that own them (reports and
// requests, monitors, schedules) define the types, the shell only holds their heads.
#pragma once

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

namespace velquor::model {
struct FACILITY;
class DesignView;
}  // namespace velquor::model

namespace velquor::kernel {

// Heads of the simulator's lists, defined by the command groups that keep them.
struct ReportList;
struct RequestList;
struct MonitorList;
struct ScheduleList;

// The sixteen settings words shared by the shell and the simulator.
struct EnvironmentRecord {
  model::FACILITY* position = nullptr;        // word 0: current instance (move)
  model::FACILITY* mark = nullptr;            // word 1: remembered instance (marker)
  ReportList* reports = nullptr;              // word 2
  RequestList* requests = nullptr;            // word 3
  MonitorList* monitors = nullptr;            // word 4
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
extern model::FACILITY* TOP_module;
// The scheduled commands, in time order; null while none is scheduled.
extern ScheduleList* Schedules;

// The kernel's trace switch (the trace command): 1 on, 0 off.
extern int32_t Trace;

// Where the tokenizer stands in the current level's input.
enum class ListenState : uint8_t {
  LineStart = 0,       // at the start of a line
  AfterSeparator = 1,  // after ";": the rest of the line follows (no prompt)
  AfterNewline = 2,
  EndOfInput = 3,
};
extern ListenState LISTEN_state;

// Name -> value, in byte-wise name order (listings print in that order).
using VarList = std::map<std::string, std::string>;
// Macros of the current input level; a level's list is saved while a deeper level runs.
extern VarList VAR_root;
// setenv variables, global for the whole run.
extern VarList ENV_root;

// Tops of the speak and claim stream stacks: standard output and standard error at start-up.
extern std::FILE* speaking;
extern std::FILE* claiming;

// The monitor status of the last monitor check ($MONSTAT).
enum class MonitorStatus : int32_t { False = 0, Unknown = 1, True = 2 };

// The statistics that install keeps for the resource report, each list in the order the
// report prints it: facilities and their bytes, then module, submodule, circuit, terminal,
// instruction terminal, register, memory, stage, task, segment, state, block, statement,
// condition, constant, unknown; operations and their bytes, then logical, arithmetic,
// reduce, length, shift, relational, encode, decode, terminal read and write, register read
// and write, memory read and write, stage transfer, call, return, task generate, relay,
// terminate, invoke, constant, unknown.
struct InstallResources {
  int32_t facilities[18] = {};
  int32_t operations[25] = {};
};

// What the shell asks of the simulator. The kernel installs its implementation at start-up;
// until then these defaults answer: no design, nothing scheduled, monitors false.
class ShellHooks {
 public:
  virtual ~ShellHooks() = default;
  // The installed design as expressions and names see it; null while there is none.
  virtual model::DesignView* design_view() { return nullptr; }
  // After the time moved: the schedule drops its entries before the new time.
  virtual void schedule_clear() {}
  virtual MonitorStatus monitor_status() { return MonitorStatus::False; }
  // The install statistics; all zero while nothing was installed.
  virtual InstallResources install_resources() { return {}; }
  // Every message's code and text, before it is printed or suppressed.
  virtual void message_raised(const char* id, const char* format) {
    (void)id;
    (void)format;
  }
};

// The installed hooks (the defaults when none is installed).
ShellHooks& shell_hooks();
// Installs `hooks`, which must outlive their use; null gives the defaults back.
void set_shell_hooks(ShellHooks* hooks);

// Restores every default setting (start-up and tests).
void env_init();

}  // namespace velquor::kernel
