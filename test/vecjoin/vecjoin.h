// vecjoin: merges the test patterns of a scan design (TPD) with its register control (TRG),
// scan path (TSC) and clock definitions into one test sequence on standard output.
//
// Every stage below reports a failure by printing its numbered message on `Session::err` and
// throwing `Stop` with the number as exit status; `run` turns that into its result.
#pragma once

#include <cstdio>
#include <list>
#include <string>

#include "test/vecjoin/form_reader.h"
#include "test/vecjoin/session.h"

namespace velquor::vecjoin {

// The whole program over an argument vector (argv[0] is the program); returns the exit status.
int run(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

// `chk_switch`: takes the switches and their numbers out of `words`, sets `options`, and warns
// about what it cannot take (those words stay and are later taken as file names).
void chk_switch(std::list<std::string>& words, Options& options, std::FILE* err);

void read_tpv(Session& session, FormReader& tpd);
void read_inf(Session& session, FormReader& trg);
void read_scn(Session& session, FormReader& tsc);
void read_clk_def(Session& session, FormReader& clk);
void built_in_sequences(Session& session);

// `hosei`: numbers the columns, checks the register links (#50, #51) and builds the bit maps.
void hosei(Session& session);
// `make_td`: writes the whole sequence on `session.out`.
void make_td(Session& session);

}  // namespace velquor::vecjoin
