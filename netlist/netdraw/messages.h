// netdraw's numbered message table: every message is formatted from its slot and written, with
// a newline, to standard error.
#pragma once

#include <string>

#include "netlist/netdraw/state.h"

namespace velquor::netdraw {

// The format text of slot n, or null for an empty slot.
const char* msg_text(int n);

// printf-style formatting into a string (the C locale's numbers).
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Writes text and a newline to the state's error stream.
void main_msg(const State& st, const std::string& text);

// Formats slot n with the arguments and prints it.
template <class... A>
void message(const State& st, int n, A... args) {
  main_msg(st, format(msg_text(n), args...));
}

// Message 127 for a record that could not be made for want of memory; formats without
// allocating.
void alloc_error(const char* record);

// The usage text, one message a line.
void usage(const State& st);

}  // namespace velquor::netdraw
