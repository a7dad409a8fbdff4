// Formatted output of simulated values: compiled formats, the report lines the fwd loop prints
// before every step, the print and error commands, and the request list of terminals asked
// from the user when nothing drives them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/kernel/tokens.h"
#include "sim/model/value.h"

namespace velquor::model {
struct FACILITY;
}

namespace velquor::kernel {

// A compiled format: text pieces and conversion slots in order. Kept as pieces (not as text
// with marker bytes) so that any byte of the format prints as text.
struct FormatPiece {
  std::string text;          // a text piece (slot false)
  bool slot = false;
  char conversion = 0;       // 0: a slot that failed to compile (prints nothing)
  std::int16_t width = 0;
  std::uint32_t address = 0;
  bool has_address = false;
  model::FACILITY* facility = nullptr;
};
struct CompiledFormat {
  std::vector<FormatPiece> pieces;
};

// Compiles `format` with the facility names `names[first..]`; sets the last status to the
// highest severity of its messages and returns it.
int rpt_format_parse(const std::string& format, const Tokens& names, std::size_t first,
                     CompiledFormat& out);
void do_report(std::FILE* stream, const CompiledFormat& format);
// The format as command text: quoted text, then the facility names.
std::string format_listing(const CompiledFormat& format);

// Prints every report line that is on, in list order, on the speak stream.
void report_lines_print();
// Asks the user for a requested terminal's value at the terminal (see SimHost::request).
int request_value(model::FACILITY* terminal, model::VALUE** value);

// An install linked a requested terminal: the request list names its link record instead.
void req_relink(model::FACILITY* terminal, model::FACILITY* link);
int cmd_request(Tokens& t);
int cmd_req_add(Tokens& t);
int cmd_req_rmv(Tokens& t);
int cmd_report(Tokens& t);
int cmd_rpt_add(Tokens& t);
int cmd_rpt_rmv(Tokens& t);
int cmd_rpt_mv(Tokens& t);
int cmd_rpt_onoff(Tokens& t);  // rpt_on, rpt_off
int cmd_print(Tokens& t);
int cmd_error_raise(Tokens& t);

void report_commands_init();

}  // namespace velquor::kernel
