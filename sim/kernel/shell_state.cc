#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

EnvironmentRecord Environment;
std::string Command = "startup";
int32_t Cmd_seqnum = 0;
int32_t Last_stat = 0;
int32_t If_nest = 0;
volatile sig_atomic_t Interrupt_flag = 0;
void* TOP_module = nullptr;

void env_init() { Environment = EnvironmentRecord{}; }

}  // namespace velquor::kernel
