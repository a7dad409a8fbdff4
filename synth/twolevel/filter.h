// prime and negate: filters over cover text. Each reads problems from the files named on its
// command line (or standard input), writes each answer as cover text on standard output and
// its progress on standard error, and stops a problem that runs past the "-t" time-out with a
// well-formed fallback answer.
#pragma once

#include <cstdio>
#include <string>

#include "synth/cube/objects.h"
#include "synth/twolevel/timer.h"

namespace velquor::twolevel {

struct Session {
  const char* name = "prime";
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::FILE* prompt_in = stdin;  // where the report's "continue?" is answered
  Timer* timer = nullptr;        // null: the system's interval timers
  bool has_timeout = false;
  char kind = 'v';
  int seconds = 0;
  // Timer signals count only while this is set (the phases after the problem is read).
  bool timer_live = false;
  bool failed = false;  // an input could not be opened or read
  const char* input_name = "standard input";  // the input being read
  int problems_read = 0;                      // problems begun from that input
  // prime's statistics.
  std::string Process = "idle";
  int Iteration = 0;
  int Solution = 0;
  long Start = 0;
  long Start_all = 0;
  cube::Obj placeholder = 0;  // held while a problem is being solved
};

// Reads the optional time-out option; returns 0 when the command line is good, else prints the
// message and returns the exit status. *first_file is the index of the first file argument.
int parse_command_line(Session& s, int argc, char** argv, int* first_file);

// The whole program; returns its exit status.
int prime_main(int argc, char** argv, Session& s);
int negate_main(int argc, char** argv, Session& s);

// One problem from `in`: 1 after a problem (solved or timed out), 0 at end of data.
int solve_problem(Session& s, std::FILE* in);
int negate_problem(Session& s, std::FILE* in);

void status_report(Session& s);

}  // namespace velquor::twolevel
