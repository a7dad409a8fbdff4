/*
 * Defines the shell's globals with their start-up values, and a hooks pointer that falls back to a
 * default object and so is never null.
 */
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

EnvironmentRecord Environment;
std::string Command = "startup";
int32_t Cmd_seqnum = 0;
int32_t Last_stat = 0;
int32_t If_nest = 0;
int32_t Trace = 0;
volatile sig_atomic_t Interrupt_flag = 0;
model::FACILITY* TOP_module = nullptr;
ScheduleList* Schedules = nullptr;
ListenState LISTEN_state = ListenState::LineStart;
VarList VAR_root;
VarList ENV_root;
std::FILE* speaking = stdout;
std::FILE* claiming = stderr;

namespace {
ShellHooks Default_hooks;
ShellHooks* Hooks = &Default_hooks;
}  // namespace

ShellHooks& shell_hooks() { return *Hooks; }

void set_shell_hooks(ShellHooks* hooks) { Hooks = hooks != nullptr ? hooks : &Default_hooks; }

// Resets the settings record only: Command, the variable lists, streams and hooks keep their
// values.
void env_init() { Environment = EnvironmentRecord{}; }

}  // namespace velquor::kernel
