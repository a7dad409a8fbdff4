/*
 * Compiles format strings with facility names into pieces and prints simulated values through
 * them. rpt_format_parse binds names to slots once, through take_name, while do_report fetches the
 * values through slot_text at each printing, so a stored report line follows the simulation. The
 * print and error commands compile and print at once; the rpt_ commands keep compiled lines in one
 * ordered list that report_lines_print walks. A second list holds the terminals marked by req_add,
 * and request_value reads a terminal's value from the user. Both lists are function statics
 * published through Environment, so report_commands_init touches them before it sets the handlers.
 */
#include "sim/kernel/report_commands.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "sim/kernel/commands.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/settings.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/model/classes.h"
#include "sim/model/design.h"
#include "sim/model/expr.h"
#include "sim/model/literals.h"
#include "sim/model/names.h"

namespace velquor::kernel {

struct ReportLine {
  // A new line starts switched on; rpt_off clears this without losing the line's place in the
  // list.
  bool on = true;
  std::string key;
  CompiledFormat format;
};
struct ReportList {
  std::vector<ReportLine> lines;
};
struct RequestList {
  // The pointers are borrowed: erasing one here drops the request, not the facility.
  std::vector<FACILITY*> terminals;  // newest first
};

namespace {

// Counted in format units, not bytes: a plain character, an escape such as \n and a whole slot
// such as %-8d each count as one.
constexpr std::size_t kFormatBuffer = 1024;

// The static is built on the first call, and each call points Environment.reports at it, so code
// that goes through Environment needs one earlier call.
ReportList& reports() {
  static ReportList list;
  Environment.reports = &list;
  return list;
}

RequestList& requests() {
  static RequestList list;
  Environment.requests = &list;
  return list;
}

bool state_kind(std::uint16_t c) { return model::code_is_state_kind(c); }

// Binds one slot to the next facility name; returns the highest severity printed.
int take_name(FormatPiece& slot, const Tokens& names, std::size_t& next) {
  // On every failure here the conversion becomes 0, which makes the slot yield empty text while
  // the rest of the format still prints.
  if (next >= names.size()) {
    slot.conversion = 0;
    return error_print("U24", 200, "No corresponding object.\n");
  }
  // The name is used up even if it is refused below, so the names after it still meet their own
  // slots.
  const std::string word = names[next++];
  if (slot.conversion == 0) return 0;
  // A word such as "mem@5" splits into the name "mem" and the address "5". Without '@', find gives
  // npos and substr keeps the whole word.
  const std::size_t at = word.find('@');
  const std::string name = word.substr(0, at);
  FACILITY* f = model::vorn_get(name, nullptr);
  const char conv = slot.conversion;
  if (f == nullptr) {
    slot.conversion = 0;
    return error_print("I01", 200, "'%s' is unknown facility.\n", word.c_str());
  }
  if (at == std::string::npos) {
    // The state conversions need a state kind. The value conversions need the top three type bits
    // to be 100 and bit 0x20 to be set, and refuse a whole memory, which needs an address. For
    // example 0x80B1 & 0xE020 is 0x8020 and passes the mask.
    const bool ok = (conv == 's' || conv == 'S')
                        ? state_kind(f->type)
                        : ((f->type & 0xE020) == 0x8020 && !model::code_is_memory(f->type));
    if (!ok) {
      slot.conversion = 0;
      return error_print("I02", 200, "'%s' is illegal facility.\n", word.c_str());
    }
    slot.facility = f;
    return 0;
  }
  // An address makes sense only on a memory, so "name@n" is refused for any other type.
  if (!model::code_is_memory(f->type)) {
    slot.conversion = 0;
    return error_print("I02", 200, "'%s' is illegal facility.\n", word.c_str());
  }
  const std::string address = word.substr(at + 1);
  const std::uint32_t* v = model::get_int(address.c_str());
  if (v == nullptr) {
    slot.conversion = 0;
    return error_print("U03", 200, "'%s' is illegal integer.\n", address.c_str());
  }
  // Addresses run from 0 to length - 1: with length 16, address 15 passes and 16 is refused.
  if (*v >= f->length) {
    slot.conversion = 0;
    return error_print("I03", 200, "'%s' contains illegal memory address.\n", word.c_str());
  }
  slot.facility = f;
  slot.address = *v;
  slot.has_address = true;
  return 0;
}

// Neighbouring characters gather in one text piece; a new piece starts only at the beginning or
// after a slot.
void put_text(CompiledFormat& out, char c) {
  if (out.pieces.empty() || out.pieces.back().slot) out.pieces.emplace_back();
  out.pieces.back().text += c;
}

// The text of one slot at the moment of printing, before padding. A failed slot and a value that
// print_value cannot give both become empty text.
std::string slot_text(const FormatPiece& p) {
  const char c = p.conversion;
  if (c == 0) return "";
  if (c == 't' || c == 'T') {
    // Time needs no facility. Without a top module there is no simulated time to show, so a word
    // stands in for the number.
    if (TOP_module == nullptr) return "Genesis";
    return std::to_string(Environment.time);
  }
  const model::DesignView& view = model::model_view();
  if (c == 's') {
    if (p.facility->state == nullptr) return "";
    return model::print_value(view, p.facility, p.address, 's').value_or("");
  }
  if (c == 'S') {
    // With no current state, the name of the facility itself is printed.
    const FACILITY* s = p.facility->state != nullptr ? p.facility->state : p.facility;
    return model::print_vorn(view, s);
  }
  return model::print_value(view, p.facility, p.address, c).value_or("");
}

// A report line of the list by key, or null.
ReportLine* find_line(const std::string& key) {
  // Returns the first match, since rpt_add can leave two lines with one key. The pointer lasts
  // only until the list gains, loses or moves a line.
  for (ReportLine& l : reports().lines)
    if (l.key == key) return &l;
  return nullptr;
}

}  // namespace

// Compiling goes on after a bad slot, so one call reports as many mistakes as it can and `out`
// still holds a printable format. The pieces are appended to `out`, so callers pass an empty one.
// Only running past the unit limit or a lone backslash at the end stops the scan early.
int rpt_format_parse(const std::string& format, const Tokens& names, std::size_t first,
                     CompiledFormat& out) {
  int highest = 0;
  std::size_t next = first;
  std::size_t used = 0;
  for (std::size_t i = 0; i < format.size();) {
    if (used >= kFormatBuffer) {
      highest = std::max(highest, error_print("U22", 200, "Sorry too long format '%s' is ignored.\n",
                                              format.substr(i).c_str()));
      break;
    }
    const char c = format[i];
    // A backslash makes the next character literal, except n and t. This is how a percent sign
    // gets into the text: "\%" prints one, while "%%" is an unknown specifier.
    if (c == '\\') {
      if (i + 1 >= format.size()) break;
      const char e = format[i + 1];
      put_text(out, e == 'n' ? '\n' : e == 't' ? '\t' : e);
      i += 2;
      ++used;
      continue;
    }
    if (c != '%') {
      put_text(out, c);
      ++i;
      ++used;
      continue;
    }
    ++used;
    ++i;
    FormatPiece slot;
    slot.slot = true;
    std::string digits;
    // The minus belongs to the width only if a digit follows. In "%-d" it is taken as the
    // conversion letter instead, and refused.
    if (i < format.size() && format[i] == '-' && i + 1 < format.size() &&
        std::isdigit(static_cast<unsigned char>(format[i + 1]))) {
      digits += '-';
      ++i;
    }
    // At most seven characters, sign included, are taken as the width, which keeps stoi within
    // int. A further digit would be read as the conversion.
    while (i < format.size() && digits.size() < 7 && std::isdigit(static_cast<unsigned char>(format[i])))
      digits += format[i++];
    slot.width = digits.empty() || digits == "-" ? 0 : static_cast<std::int16_t>(std::stoi(digits));
    // A format that ends inside a slot gives '\0' here and falls to the default case.
    const char conv = i < format.size() ? format[i++] : '\0';
    switch (conv) {
      case 'B': case 'D': case 'O': case 'X': case 'S':
      case 'b': case 'd': case 'o': case 'x': case 's':
        slot.conversion = conv;
        highest = std::max(highest, take_name(slot, names, next));
        break;
      case 'T': case 't':
        slot.conversion = conv;
        break;
      default:
        highest = std::max(highest, error_print("U21", 200, "'%c' is unknown specifier.\n", conv));
        slot.conversion = 0;
        // The unknown slot still uses up one name, as a facility slot would. With "%q %d" and the
        // names a and b, the first slot skips a and the second gets b.
        if (next < names.size()) ++next;
        break;
    }
    out.pieces.push_back(slot);
  }
  // Only the first name left over is shown in the message.
  if (next < names.size())
    highest = std::max(highest, error_print("U23", 100, "Too many objects '%s...' are ignored.\n",
                                            names[next].c_str()));
  Environment.last_status = highest;
  return highest;
}

// The sign of the width picks the side of the padding: a negative width puts the spaces before the
// text, a positive one after it. For "1010", width -6 gives two spaces and then 1010, and width 6
// gives 1010 and then two spaces. Text longer than the width is printed whole.
void do_report(std::FILE* stream, const CompiledFormat& format) {
  for (const FormatPiece& p : format.pieces) {
    if (!p.slot) {
      // fwrite with a length, not fputs, so that a zero byte in the text does not cut it short.
      std::fwrite(p.text.data(), 1, p.text.size(), stream);
      continue;
    }
    const std::string s = slot_text(p);
    const std::size_t w = static_cast<std::size_t>(p.width < 0 ? -p.width : p.width);
    const std::size_t pad = s.size() < w ? w - s.size() : 0;
    if (p.width < 0) std::fprintf(stream, "%*s", static_cast<int>(pad), "");
    std::fputs(s.c_str(), stream);
    if (p.width > 0) std::fprintf(stream, "%*s", static_cast<int>(pad), "");
  }
}

std::string format_listing(const CompiledFormat& format) {
  std::string s = "'";
  for (const FormatPiece& p : format.pieces) {
    if (!p.slot) {
      for (char c : p.text) {
        switch (c) {
          case '\'': s += "\\'"; break;
          case '%': s += "\\%"; break;
          case '\t': s += "\\t"; break;
          case '\n': s += "\\n"; break;
          case '\\': s += "\\\\\\\\"; break;
          default: s += c; break;
        }
      }
      continue;
    }
    // The width is written even when it is 0; "%0d" reads back as width 0.
    s += '%' + std::to_string(p.width) + (p.conversion != 0 ? p.conversion : ' ');
  }
  s += '\'';
  // The second pass writes the names in slot order, the order in which rpt_format_parse hands them
  // out. Time slots take no name, so they are left out.
  for (const FormatPiece& p : format.pieces) {
    if (!p.slot || p.facility == nullptr || p.conversion == 0 || p.conversion == 't' || p.conversion == 'T')
      continue;
    s += ' ';
    s += model::print_vorn(model::model_view(), p.facility);
    if (p.has_address) s += '@' + std::to_string(p.address);
  }
  return s;
}

void report_lines_print() {
  for (const ReportLine& l : reports().lines)
    if (l.on) do_report(speaking, l.format);
}

// Returns 0 if nobody could be asked: the level aborts or there is no terminal device. Returns 1
// once the user was asked, and then *value is null if input ended before a usable value came. A
// value that is returned is not freed here and passes to the caller.
int request_value(FACILITY* t, VALUE** value) {
  *value = nullptr;
  if (level_aborts()) return 0;
  const int fd = open("/dev/tty", O_RDWR);
  if (fd < 0) return 0;
  std::FILE* tty = fdopen(fd, "r+");
  if (tty == nullptr) {
    // No stream took over the descriptor, so it is closed by hand; after a successful fdopen,
    // fclose closes both.
    close(fd);
    return 0;
  }
  // Flushed first, so that output printed so far shows before the prompt, which goes through a
  // different stream.
  std::fflush(speaking);
  std::fflush(claiming);
  for (;;) {
    std::fprintf(tty, "Request for '%s' on %u : ", vorn_name(t), Environment.time);
    std::fflush(tty);
    int c;
    // Blank lines are skipped without a new prompt.
    do c = std::fgetc(tty); while (c == ' ' || c == '\t' || c == '\n');
    std::string word;
    // A word ends at white space, at end of input or at 255 characters; what follows is read as
    // the next word.
    while (c != EOF && !std::isspace(c) && word.size() < 255) {
      word += static_cast<char>(c);
      c = std::fgetc(tty);
    }
    const bool end = c == EOF;
    VALUE* v = word.empty() ? nullptr : model::get_bits_printed(word.c_str());
    // A value with pseudo bits does parse, but is refused as an answer, freed below and asked for
    // again.
    if (v != nullptr && !model::value_has_pseudo(v)) {
      *value = v;
      break;
    }
    if (!word.empty()) {
      if (v == nullptr) error_print("U04", 200, "'%s' is illegal bit string.\n", word.c_str());
      else error_print("I04", 200, "'%s' is illegal value.\n", word.c_str());
    }
    if (v != nullptr) model::value_free(v);
    // Tested only after the word was tried, so a last word that ends at end of input still counts.
    if (end) break;
  }
  std::fclose(tty);
  return 1;
}

// Replaces the entry in place, which keeps its position in the list.
void req_relink(FACILITY* terminal, FACILITY* link) {
  for (FACILITY*& f : requests().terminals)
    if (f == terminal) f = link;
}

int cmd_request(Tokens& t) {
  if (t.size() < 2) {
    std::fputs(Environment.request_switch ? "request on\n" : "request off\n", speaking);
    return 0;
  }
  if (t[1] == "on" || t[1] == "off") {
    Environment.request_switch = t[1] == "on";
    return 0;
  }
  return error_print("U00", 200, "Usage: %s [on|off]\n", Command.c_str());
}

int cmd_req_add(Tokens& t) {
  RequestList& list = requests();
  if (t.size() < 2) {
    for (FACILITY* f : list.terminals) std::fprintf(speaking, "req_add %s ;\n", vorn_name(f));
    return 0;
  }
  int status = 0;
  for (std::size_t i = 1; i < t.size() && status <= 199; ++i) {
    FACILITY* f = model::vorn_get(t[i], nullptr);
    int s = 0;
    if (f == nullptr) {
      s = error_print("I01", 200, "'%s' is unknown facility.\n", t[i].c_str());
    } else if (f->type < 0x80B1 || f->type > 0x83B1 || (f->type & 0xFF) != 0xB1) {
      s = error_print("I02", 200, "'%s' is illegal facility.\n", t[i].c_str());
    } else if (model::ablt_target(f)->flags & kFRequested) {
      s = error_print("D01", 100, "'%s' is already requested.\n", t[i].c_str());
    } else {
      // The flag sits on the record that ablt_target gives, while the list holds the facility
      // itself. The two change together here and in req_rmv; the flag is what detects a repeated
      // request.
      model::ablt_target(f)->flags |= kFRequested;
      list.terminals.insert(list.terminals.begin(), f);
    }
    status = std::max(status, s);
  }
  return status;
}

int cmd_req_rmv(Tokens& t) {
  RequestList& list = requests();
  int status = 0;
  for (std::size_t i = 1; i < t.size() && status <= 199; ++i) {
    FACILITY* f = model::vorn_get(t[i], nullptr);
    // A terminal linked since its request is listed as its link record.
    auto it = list.terminals.end();
    if (f != nullptr) {
      // The facility itself is looked up first, then its target, which covers the entries
      // rewritten by req_relink.
      it = std::find(list.terminals.begin(), list.terminals.end(), f);
      if (it == list.terminals.end() && model::code_is_terminal_family(f->type))
        it = std::find(list.terminals.begin(), list.terminals.end(), model::ablt_target(f));
    }
    if (it == list.terminals.end()) {
      status = std::max(status, error_print("D00", 100, "'%s' is not requested.\n", t[i].c_str()));
      continue;
    }
    model::ablt_target(f)->flags &= static_cast<std::uint16_t>(~kFRequested);
    list.terminals.erase(it);
  }
  return status;
}

int cmd_report(Tokens& t) {
  if (t.size() < 2) {
    std::fputs(Environment.report_switch ? "report on ;\n" : "report off ;\n", speaking);
    return 0;
  }
  if (t[1] == "on" || t[1] == "off") {
    Environment.report_switch = t[1] == "on";
    return 0;
  }
  // Values are refreshed before printing, and report_switch is not consulted, so this prints even
  // while reports are off.
  if (t[1] == "do") {
    sim_refresh_if_needed();
    report_lines_print();
    return 0;
  }
  return error_print("U00", 200, "Usage: %s [on|off|do]\n", Command.c_str());
}

int cmd_rpt_add(Tokens& t) {
  ReportList& list = reports();
  if (t.size() < 2) {
    // Each line is listed as a command that can be entered again, with key and format quoted.
    for (const ReportLine& l : list.lines) {
      std::fprintf(speaking, "%s ", Command.c_str());
      put_string(speaking, l.key);
      std::fprintf(speaking, " %s ;\n", format_listing(l.format).c_str());
    }
    return 0;
  }
  if (t.size() < 3) return error_print("U00", 200, "Usage: %s <key> <format> [<facility>...]\n", Command.c_str());
  Environment.last_status = 0;
  ReportLine line;
  line.key = t[1];
  int highest = rpt_format_parse(t[2], t, 3, line.format);
  // A repeated key gives a message, but the line is refused only if the highest status passes 199.
  for (const ReportLine& l : list.lines)
    if (l.key == line.key)
      highest = std::max(highest, error_print("D01", 100, "'%s' is already defined.\n", line.key.c_str()));
  if (highest > 199) return highest;
  list.lines.push_back(std::move(line));
  return highest;
}

int cmd_rpt_rmv(Tokens& t) {
  ReportList& list = reports();
  int status = 0;
  for (std::size_t i = 1; i < t.size(); ++i) {
    auto it = std::find_if(list.lines.begin(), list.lines.end(), [&](const ReportLine& l) { return l.key == t[i]; });
    if (it == list.lines.end()) {
      status = error_print("D00", 1, "'%s' is unknown tag.\n", t[i].c_str());
      continue;
    }
    list.lines.erase(it);
    status = 0;
  }
  return status;
}

// Without a second key the line moves to the front. With one it goes right after that line, or to
// the end if no line has that key.
int cmd_rpt_mv(Tokens& t) {
  ReportList& list = reports();
  if (t.size() < 2) return error_print("U00", 200, "Usage: %s <key> [key]\n", Command.c_str());
  auto it = std::find_if(list.lines.begin(), list.lines.end(), [&](const ReportLine& l) { return l.key == t[1]; });
  if (it == list.lines.end()) return error_print("D00", 200, "'%s' is unknown tag.\n", t[1].c_str());
  ReportLine line = std::move(*it);
  // Taken out before the target is searched, because erasing shifts the positions of the lines
  // behind it.
  list.lines.erase(it);
  if (t.size() < 3) {
    list.lines.insert(list.lines.begin(), std::move(line));
    return 0;
  }
  auto after = std::find_if(list.lines.begin(), list.lines.end(), [&](const ReportLine& l) { return l.key == t[2]; });
  list.lines.insert(after == list.lines.end() ? after : after + 1, std::move(line));
  return 0;
}

int cmd_rpt_onoff(Tokens& t) {
  // One handler serves both commands, and the command word picks the value to set or to list.
  const bool on = t[0] == "rpt_on";
  if (t.size() < 2) {
    for (const ReportLine& l : reports().lines) {
      if (l.on != on) continue;
      std::fprintf(speaking, "%s ", Command.c_str());
      put_string(speaking, l.key);
      std::fputs(" ;\n", speaking);
    }
    return 0;
  }
  int status = 0;
  for (std::size_t i = 1; i < t.size(); ++i) {
    ReportLine* l = find_line(t[i]);
    if (l == nullptr) status = error_print("D00", 100, "'%s' is unknown tag.\n", t[i].c_str());
    else l->on = on;
  }
  return status;
}

int cmd_print(Tokens& t) {
  if (t.size() < 2) return error_print("U00", 200, "Usage: %s <format> [<facility>...]\n", Command.c_str());
  sim_refresh_if_needed();
  // Saved around the parse, which overwrites last_status, so that printing does not change the
  // status left by the command before.
  const int32_t last = Environment.last_status;
  Environment.last_status = 0;
  CompiledFormat f;
  const int status = rpt_format_parse(t[1], t, 2, f);
  Environment.last_status = last;
  do_report(speaking, f);
  return status;
}

int cmd_error_raise(Tokens& t) {
  // Too few words and a severity that get_severity answers with a negative number share one usage
  // message.
  const int32_t severity = t.size() >= 4 ? get_severity(t[2]) : -1;
  if (severity < 0)
    return error_print("U00", 200, "Usage: %s <error-name> <default-severity> <format> {<facility>}\n",
                       Command.c_str());
  if (severity > 300) return error_print("U01", 200, "Severity must be smaller than or equal to %d.", 300);
  // Picked up before last_status is cleared, so an earlier failure still counts in the result when
  // this message is not printed.
  int status = Environment.last_status;
  if (Sim.inconsistent) status = std::max(status, sim_refresh());
  Environment.last_status = 0;
  CompiledFormat f;
  status = std::max(status, rpt_format_parse(t[3], t, 4, f));
  // The message text is left empty because the formatted body follows through do_report, and only
  // if the severity returned reaches message_severity.
  const int e = error_print(t[1].c_str(), severity, "%s", "");
  const bool printed = e >= Environment.message_severity;
  if (printed) do_report(claim_stream(), f);
  return printed ? e : std::max(e, status);
}

void report_commands_init() {
  // Called for their effect on Environment, whose list pointers are set before any of the commands
  // can run.
  reports();
  requests();
  set_command_handler("request", cmd_request);
  set_command_handler("req_add", cmd_req_add);
  set_command_handler("req_rmv", cmd_req_rmv);
  set_command_handler("report", cmd_report);
  set_command_handler("rpt_add", cmd_rpt_add);
  set_command_handler("rpt_rmv", cmd_rpt_rmv);
  set_command_handler("rpt_mv", cmd_rpt_mv);
  set_command_handler("rpt_on", cmd_rpt_onoff);
  set_command_handler("rpt_off", cmd_rpt_onoff);
  set_command_handler("print", cmd_print);
  set_command_handler("error", cmd_error_raise);
}

}  // namespace velquor::kernel
