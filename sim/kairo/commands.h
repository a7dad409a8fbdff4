// kairo's command handlers, by the file that holds them; the table in commands.cc lists them
// in the shell's order.
#pragma once

#include "sim/kairo/shell.h"

namespace velquor::kairo {

// scripts.cc
int listen(Tokens& t);
int eval(Tokens& t);
// Bound to the word leave; do_cmd unwinds frames itself through leave(nullptr).
int cmd_leave(Tokens& t);
int cmd_shift(Tokens& t);
int speak(Tokens& t);
int speaka(Tokens& t);
int claim(Tokens& t);
int claima(Tokens& t);

// reader.cc
int define(Tokens& t);
int set_env(Tokens& t);

// model_commands.cc
int vornread(Tokens& t);
int vornload(Tokens& t);
int vornsave(Tokens& t);
int cmd_rename(Tokens& t);
int lmc(Tokens& t);
int install(Tokens& t);
int auto_install(Tokens& t);
// The word move runs this handler, and marker runs alt_mod; the names here differ from the words
// typed.
int module(Tokens& t);
int alt_mod(Tokens& t);
int lc(Tokens& t);
int lcn(Tokens& t);
int xfer_r(Tokens& t);
int xfer_w(Tokens& t);
int get_tasks(Tokens& t);

// listings.cc
int describe(Tokens& t);
int dmptree(Tokens& t);

// values.cc
int set(Tokens& t);
int setmem(Tokens& t);
// Runs for memclr, while setmem above runs for memset.
int setall(Tokens& t);
int hold(Tokens& t);
int release(Tokens& t);
int memsetl(Tokens& t);
int memsetb(Tokens& t);
int memdmp(Tokens& t);
int expr_base(Tokens& t);
int setUzChars(Tokens& t);
int setBoolChars(Tokens& t);

// reports.cc
int print(Tokens& t);
int report(Tokens& t);
int rpt_on(Tokens& t);
int rpt_off(Tokens& t);
int add_rpt(Tokens& t);
int rm_rpt(Tokens& t);
int mv_rpt(Tokens& t);
int request(Tokens& t);
int req_add(Tokens& t);
int req_rmv(Tokens& t);
int schedule(Tokens& t);
int sch_add(Tokens& t);
int sch_rmv(Tokens& t);
int sch_mv(Tokens& t);

// driver.cc
int forward(Tokens& t);
// Shows or changes StopByError, which decides both whether a failed command unwinds scripts in
// do_cmd and whether forward stops on a reported error. An argument other than on or off gives -1
// and leaves the switch alone.
int errorStop(Tokens& t);

// small_commands.cc
int flush(Tokens& t);
int stop(Tokens& t);
int timeof_sim(Tokens& t);
int warn(Tokens& t);
int uxcmd(Tokens& t);
int dir(Tokens& t);
int list(Tokens& t);
int echo(Tokens& t);
int verbose(Tokens& t);
// The word sleep leads here.
int no_ope(Tokens& t);
int inq_rsc(Tokens& t);

// help.cc
int help(Tokens& t);

}  // namespace velquor::kairo
