// The steps that prime and negate share around one problem.
#pragma once

#include <cstdio>

#include "synth/cube/objects.h"
#include "synth/twolevel/filter.h"

namespace velquor::twolevel {

// Every input in turn, each solved problem by problem; returns the exit status.
int run_inputs(Session& s, int argc, char** argv, int first, int (*problem)(Session&, std::FILE*));

// Runs the inputs with the tool's poll point and lack-of-memory exit in place (SIGUSR1 included)
// and takes them away afterwards; returns the exit status.
int run_tool(Session& s, int argc, char** argv, int first, bool (*poll)(), void (*lack_of_memory)(),
             int (*problem)(Session&, std::FILE*));

// Whether the time-out has come, once the problem has been read.
bool timed_out(Session& s);

void counts_line(std::FILE* err, int f, int dc, int fb);

// Reads the header and makes the placeholder and the universe: true when a problem follows.
// At the end of data (or a bad header) the message is written and false returned.
bool begin_problem(Session& s, std::FILE* in, const char* placeholder);

// Takes an algorithm's result into `holder`, unless the work was abandoned meanwhile: then the
// result is released and false returned.
bool take(cube::Obj* holder, cube::Obj result);

// op(DC ++ cover) with `cover` chained behind the don't-care cover for the call, or op(cover)
// when there are no don't-cares.
cube::Obj with_dont_cares(cube::Obj (*op)(cube::Obj), cube::Obj cover);

// Releases everything a problem holds, `local` included, and the part table.
void clear_covers(Session& s, cube::Obj* local);

}  // namespace velquor::twolevel
