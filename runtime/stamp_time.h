// The time written into output files as their date: SOURCE_DATE_EPOCH when it is set to a
// number of seconds, so that a rebuilt file is the same byte for byte; else the present time.
#pragma once

#include <ctime>
#include <string>

namespace velquor::runtime {

// SOURCE_DATE_EPOCH (decimal seconds since 1970, nothing else in it) or the present time.
std::time_t stamp_time();

// stamp_time() as local time, formatted by strftime with `format` (in the C locale, which the
// programs that write stamps keep).
std::string stamp_text(const char* format);

}  // namespace velquor::runtime
