// The shell's side of the expression language: the services expressions use (messages, time,
// status, the speak stream, the installed design) and the expr, exprn and setbase commands.
#pragma once

#include "sim/model/design_view.h"
#include "sim/model/expr.h"
#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// The host through which the shell parses and evaluates expressions. A quiet host prints
// nothing and leaves the status alone (reading an expression only to skip it).
model::ExprHost& shell_expr_host(bool quiet = false);

int cmd_expr(Tokens& t);     // expr, exprn
int cmd_setbase(Tokens& t);  // setbase

}  // namespace velquor::kernel
