// Coded message lines of the kairo2 shell: severities, per-code overrides and the header
//   level(status):code:command(sequence):time: text
// printed on the claim stream.
#pragma once

#include <cstdint>
#include <cstdio>

namespace velquor::kernel {

// Prints under the overrides, records the effective severity as the last status (for a
// non-negative severity) and returns the effective severity.
int32_t error_print(const char* id, int32_t severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// No override, status unchanged; printed unless below the message severity.
int32_t error_print_nc(const char* id, int32_t severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Always printed; status unchanged.
int32_t error_print_force(const char* id, int32_t severity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// A continuation line of the last message, without header; dropped when that message was.
void error_print_cont(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Overrides keyed by message code and command message name; null or "?" is the wildcard.
int32_t error_set_severity(const char* id, const char* command, int32_t severity);
int32_t error_unset_severity(const char* id, const char* command);
int32_t error_get_severity(const char* id, const char* command);
// Lists overrides as "setsvrt id:command severity ;" lines on the speak stream.
int32_t error_list_severity(const char* id, const char* command);
// Drops every override (tests).
void error_clear_severities();

// Sees the code and format of every message raised (tests check the texts against the
// catalogue); null by default.
extern void (*Message_observer)(const char* id, const char* format);

// The level word of a status: "OK", "Info", "Warn", "Error" or "Fatal".
const char* severity_level_word(int32_t status);

// Writes the header for the last status on `stream`.
void error_print_header(std::FILE* stream, const char* id);

}  // namespace velquor::kernel
