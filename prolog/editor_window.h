// The editor window: the external editor vorn_edit started on a source position.
#pragma once

#include <string>

namespace velquor::prolog {

// vorn_edit in the libexec directory of the install tree.
std::string vorn_edit_path();

// Runs `editor` with the arguments file, line and column (an argument vector, never a shell
// line) and waits for it. A child that cannot be made is reported as "vorntrns-vfork: <error>";
// an editor that cannot be started counts as one that ended at once. Returns 0 when the editor
// ran and ended.
int open_editor_window(const std::string& editor, const std::string& file, int line, int column);

}  // namespace velquor::prolog
