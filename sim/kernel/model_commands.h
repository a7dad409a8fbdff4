// The design model's shell commands: loading and saving translated models, install, and the
// listings of classes, records and the instance tree.
#pragma once

#include "sim/kernel/shell_state.h"
#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// Joins the design model to the shell (top module, paths, the design view) and puts the
// handlers of its command words in place.
void model_commands_init();

// The installed design's figures for the resource report.
InstallResources installed_resources();

int cmd_install(Tokens& t);
int cmd_autoinstall(Tokens& t);
int cmd_vornsave(Tokens& t);
int cmd_vornload(Tokens& t);

int cmd_lmc(Tokens& t);
int cmd_li(Tokens& t);
int cmd_lc(Tokens& t);
int cmd_lcn(Tokens& t);
int cmd_tree(Tokens& t);
int cmd_lot(Tokens& t);
int cmd_describe(Tokens& t);
int cmd_xfer(Tokens& t);  // rxfer, wxfer
int cmd_rename(Tokens& t);

}  // namespace velquor::kernel
