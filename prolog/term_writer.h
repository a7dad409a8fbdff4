// Writing a term in source form, as display and fdisplay show it: atoms by name, integers in
// decimal, unbound and anonymous variables as "_", structures (lists too) as name(args).
#pragma once

#include <cstdio>
#include <string>

namespace velquor::prolog {

// The layout flag of display and fdisplay: every argument on a line of its own, indented by
// its nesting level (the initial layout), or all on one line.
extern bool display_multi_line;

enum class WriteStatus {
  kWritten,
  kInterrupted,  // stopped by an interrupt, which stays set for the machine
  kCyclic,       // the term holds itself (unification has no occurs check): it has no end
};

// Writes the argument just decoded by goal_arg_link to `fp` in source form, as it goes. Leaves
// goal_posit on the argument's last word.
WriteStatus write_goal_arg(bool multi_line, std::FILE* fp);

}  // namespace velquor::prolog
