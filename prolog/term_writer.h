// Writing a term in source form, as display and fdisplay show it: atoms by name, integers in
// decimal, unbound and anonymous variables as "_", structures (lists too) as name(args).
#pragma once

#include <string>

namespace velquor::prolog {

// The layout flag of display and fdisplay: every argument on a line of its own, indented by
// its nesting level (the initial layout), or all on one line.
extern bool display_multi_line;

// The argument just decoded by goal_arg_link, in source form. Leaves goal_posit on the
// argument's last word.
std::string write_goal_arg(bool multi_line);

}  // namespace velquor::prolog
