// The fatal-error exit that every part of lorin uses.
#pragma once

namespace velquor::lorin {

// "[Error!!] %s\n" on standard error, then the end of the program with status 1.
[[noreturn]] void report_error(const char* message);

}  // namespace velquor::lorin
