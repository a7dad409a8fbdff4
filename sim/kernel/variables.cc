/*
 * Looks up the value of a name in a fixed chain of sources, where the first that knows the name
 * wins. get_var walks the chain and special_var computes the shell's own variables from its
 * current state at each lookup, so they need no updating elsewhere. The caller's value is to be
 * used only when the result is true.
 */
#include "sim/kernel/variables.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "sim/kernel/expr_host.h"
#include "sim/kernel/input_levels.h"
#include "sim/model/names.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

namespace {

std::string record_or_chaos(const model::FACILITY* record) {
  model::DesignView* design = shell_hooks().design_view();
  // "Chaos" stands for a position that cannot be named, as when no design is installed.
  if (TOP_module == nullptr || record == nullptr || design == nullptr) return "Chaos";
  return model::print_vorn(*design, record);
}

bool special_var(const std::string& name, std::string& value) {
  static const pid_t pid = getpid();
  if (name == "ARGC") {
    // Argument 0 is left out of the count, as it is out of ARGL.
    value = std::to_string(get_argc() - 1);
  } else if (name == "ARGL") {
    value.clear();
    for (int i = 1; i < get_argc(); ++i) {
      if (i > 1) value += ' ';
      value += get_arg(i);
    }
  } else if (name == "TIME") {
    value = TOP_module != nullptr ? std::to_string(Environment.time) : "Genesis";
  } else if (name == "POSIT") {
    value = record_or_chaos(Environment.position);
  } else if (name == "MARK") {
    value = record_or_chaos(Environment.mark);
  } else if (name == "STATUS") {
    value = std::to_string(Last_stat);
  } else if (name == "CNUM") {
    value = std::to_string(Cmd_seqnum);
  } else if (name == "PID") {
    value = std::to_string(pid);
  } else if (name == "MONSTAT") {
    switch (shell_hooks().monitor_status()) {
      case MonitorStatus::False: value = "false"; break;
      case MonitorStatus::Unknown: value = "unknown"; break;
      case MonitorStatus::True: value = "true"; break;
    }
  } else if (name == "DIR") {
    // With a null buffer getcwd allocates the result, which has to go back through free. On
    // failure DIR is still a known name, with an empty value.
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    value = cwd ? cwd.get() : "";
  } else if (name == "ABORT") {
    value = std::to_string(Environment.abort_severity);
  } else if (name == "MESSAGE") {
    value = std::to_string(Environment.message_severity);
  } else if (name == "BREAK") {
    value = std::to_string(Environment.break_severity);
  } else {
    return false;
  }
  return true;
}

}  // namespace

bool get_var(const std::string& name, std::string& value) {
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') {
    const char* a = get_arg(name[0] - '0');
    // A missing argument ends the search: a lone digit is not looked up in the later sources.
    if (a == nullptr) return false;
    value = a;
    return true;
  }
  if (auto m = VAR_root.find(name); m != VAR_root.end()) {
    value = m->second;
    return true;
  }
  // Coming after the macros and before ENV_root, a special name such as TIME can be hidden by a
  // macro but not by a setenv variable.
  if (special_var(name, value)) return true;
  if (auto e = ENV_root.find(name); e != ENV_root.end()) {
    value = e->second;
    return true;
  }
  if (const char* env = std::getenv(name.c_str())) {
    value = env;
    return true;
  }
  return false;
}

}  // namespace velquor::kernel
