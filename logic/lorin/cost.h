// Cost reports of the network on standard output.
#pragma once

namespace velquor::lorin {

// "##cost" lines: gates, area, logic level, fan-in, fan-out, connections, and the time line.
void report_delay();
// The "#<label>#total" cost line; detail "1" adds record counts, "11" the fan-in histogram too.
void report_cost(const char* label, const char* detail);
// The level listing of print_level.
void sumgraf();
// Area estimate of one gate of a network that is not mapped.
long unmapped_area(int type, int inputs);

}  // namespace velquor::lorin
