// Message lines with severities: every message of the simulator shell goes through
// error_print, which gives it a code and a severity, applies the user's overrides by message
// code and command, keeps the severity as the shell's last status, suppresses messages below
// the message severity and prints the rest on the claim stream behind a header
//   Level(status):id:command(sequence):time: text
// The levels are OK (0), Info (1 to 99, and negative), Warn (100), Error (200), Fatal (300+).
//
// The shell's state is reached through `message_shell`, which the shell fills in once at
// start-up with message_shell_set. Every member may be left null: its default below then
// applies, so the functions also work in programs and tests that have no shell.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace velquor::runtime {

struct message_shell {
  // Environment word 12: messages below it are suppressed. Default 1.
  std::int32_t (*message_severity)() = nullptr;
  // Environment word 14, the last status. Default: kept here, starting at 0.
  std::int32_t (*last_status)() = nullptr;
  void (*set_last_status)(std::int32_t status) = nullptr;
  // True, with the simulation time (Environment word 15), while a design is installed
  // (TOP_module). Default: no design ("Genesis").
  bool (*sim_time)(std::uint32_t* time) = nullptr;
  // `Command`, the running command's message name (default "startup"), and `Cmd_seqnum`
  // (default 0).
  const char* (*command)() = nullptr;
  std::int32_t (*command_seq)() = nullptr;
  // `claiming` and `speaking`, the current claim and speak streams (default standard error and
  // standard output).
  std::FILE* (*claim_stream)() = nullptr;
  std::FILE* (*speak_stream)() = nullptr;
};

// Installs the shell's state; a copy is kept.
void message_shell_set(const message_shell& shell);

// Applies the override for (id, Command); a non-negative severity (or the override) becomes
// the last status, a negative one prints at -severity and leaves the status alone. Returns the
// effective severity; prints unless it is below the message severity.
int error_print(const char* id, int severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
int error_vprint(const char* id, int severity, const char* format, std::va_list args);
// Prints unless severity is below the message severity; no override, status unchanged.
int error_print_nc(const char* id, int severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Always prints; status unchanged.
int error_print_force(const char* id, int severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A continuation of the last message, without header, unless that message was suppressed.
void error_print_cont(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The header for the last status, on the claim stream.
void error_print_header(const char* id);

// Writes the header "Level(status):id:command(sequence):time: " into buffer[0 .. size), with
// "Genesis: " in place of the time when `time` is null, cut to fit and always terminated;
// returns its length. Async-signal-safe (no allocation, no stdio): fatal signal handlers and
// children between fork and exec build their lines with it.
std::size_t format_message_header(char* buffer, std::size_t size, std::int32_t status,
                                  const char* id, const char* command, std::int32_t sequence,
                                  const std::uint32_t* time);
// The same header appended to a line under construction.
class SafeText;
void put_message_header(SafeText& line, std::int32_t status, const char* id,
                        const char* command, std::int32_t sequence, const std::uint32_t* time);

// Overrides. A null id or command, and "?", stand for every id or command.
int error_set_severity(const char* id, const char* command, int severity);
int error_unset_severity(const char* id, const char* command);
// The override for (id, command), (id, ?), (?, command) or (?, ?), first found; -1 when none.
int error_get_severity(const char* id, const char* command);
// Prints "setsvrt id:command severity ;" lines on the speak stream, in table order.
int error_list_severity(const char* id, const char* command);

}  // namespace velquor::runtime
