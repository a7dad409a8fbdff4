// The two child processes of the shell, started with argument vectors and waited for by pid.
// (A small local piece until the suite's child-process layer takes it over.)
#pragma once

#include <string>

namespace velquor::cellfit {

// Runs the user's own shell line through /bin/sh -c; returns its wait status, or -1 when it
// could not be started.
int run_shell_line(const std::string& line);

// Shows a file page by page: through the pager `more` (with the file as its standard input)
// when standard output is a terminal, else by copying it to standard output.
void page_file(const std::string& path);

// `text` quoted for the shell: in single quotes, a quote written as '\''.
std::string shell_quote(const std::string& text);

}  // namespace velquor::cellfit
