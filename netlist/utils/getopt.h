// The suite's own option parser: single-character options, grouped or not, with arguments
// attached or in the next word. It lives in its own namespace so that it never meets the C
// library's getopt, optind or optarg; callers name it velquor::getopt::getopt.
#pragma once

namespace velquor::getopt {

// Index of the next word to examine; starts at 1, and is the first word after the options
// once getopt returns -1.
extern int optind;
// The argument of the option just returned, or null.
extern char* optarg;
// The option character just returned (-1 before the first).
extern int optopt;
// When non-zero, unknown options and missing arguments are reported on standard error.
extern int opterr;
// Set to 1 to start again from the first word at the next call.
extern int optreset;

// The next option character of argv; '?' for a character not in optstring or an option whose
// argument is missing; -1 at the first word that is absent, does not begin with "-", begins
// with "--" or is "-" alone (that word is not consumed). In optstring a character followed by
// ':' takes an argument: the rest of its word, or else the next word (even one that begins
// with "-").
int getopt(int argc, char* const argv[], const char* optstring);

}  // namespace velquor::getopt
