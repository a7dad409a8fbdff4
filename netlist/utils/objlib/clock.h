// CPU and elapsed time of the process, in seconds with microsecond parts.
#pragma once

namespace velquor::objlib {

// Records the start time; later calls keep the first one.
void time_init();
double time_get_user();
double time_get_system();
// Wall time since time_init (0 before it).
double time_get_elapsed();

}  // namespace velquor::objlib
