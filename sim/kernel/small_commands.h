// The remaining small commands of the shell: the trace switch, a byte dump of a facility
// record, the list of active stages, the resource report and two fixed texts.
#pragma once

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

int cmd_trace(Tokens& t);
int cmd_peep(Tokens& t);
int cmd_task(Tokens& t);
int cmd_resource(Tokens& t);
int cmd_thanks(Tokens& t);
int cmd_author(Tokens& t);

}  // namespace velquor::kernel
