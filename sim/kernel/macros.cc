/*
 * Commands that fill two name-to-text lists: one handler serves both macros and global variables
 * by looking at its own command word, and another loads a macro from whatever in_open yields for a
 * file spec. The handlers return 0 or the severity that error_print gives back.
 */
#include "sim/kernel/macros.h"

#include <memory>
#include <string>

#include "sim/kernel/children.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/input_stream.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

int cmd_define(Tokens& t) {
  VarList& list = t[0] == "setenv" ? ENV_root : VAR_root;
  if (t.size() < 2) {
    // Each line reads back as the command that made it.
    for (const auto& [name, value] : list) {
      std::fprintf(speaking, "%s ", Command.c_str());
      put_string(speaking, name);
      std::fputc('\t', speaking);
      put_string(speaking, value);
      std::fputs(" ;\n", speaking);
    }
    return 0;
  }
  // A name without a value is stored with empty text; an existing name is overwritten.
  list[t[1]] = t.size() > 2 ? t[2] : std::string();
  return 0;
}

int cmd_undef(Tokens& t) {
  if (t.size() < 2) return error_print("U00", 200, "Usage: %s <name>\n", Command.c_str());
  VAR_root.erase(t[1]);
  return 0;
}

int cmd_rmacro(Tokens& t) {
  if (t.size() < 3)
    return error_print("U00", 200, "Usage: %s <macro-name> <file-spec>.\n", Command.c_str());
  pid_t child = -1;
  std::unique_ptr<InStream> in = in_open(t[2], &child);
  if (!in) return error_print("X01", 200, "Failed to open '%s'.\n", t[2].c_str());
  std::string value;
  // Bytes are kept as read, line ends included, up to EOF.
  for (int c = in->get(); c != EOF; c = in->get()) value += static_cast<char>(c);
  in.reset();
  resume_after_child();
  // Nobody looks at the command's status; it is reaped when it ends.
  if (child >= 0) ux_uncat(child);
  // Reached only after the stream opened, so a failed open leaves an earlier value in place.
  VAR_root[t[1]] = std::move(value);
  return 0;
}

}  // namespace velquor::kernel
