#include "sim/kernel/messages.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

void (*Message_observer)(const char* id, const char* format) = nullptr;

namespace {

struct CommandOverride {
  std::string command;
  int32_t severity;
};
struct CodeOverrides {
  std::string id;
  std::vector<CommandOverride> commands;
};

// Kept in the order the entries were made: listings print in that order. Overrides are few
// (a handful typed by the user), so a linear walk costs less than hashing.
std::vector<CodeOverrides> severity_table;
bool Msg_suppressed = false;

const char* key(const char* s) { return (s == nullptr || *s == '\0') ? "?" : s; }

CodeOverrides* find_code(const char* id) {
  for (auto& c : severity_table)
    if (c.id == id) return &c;
  return nullptr;
}

int32_t lookup(const char* id, const char* command) {
  const CodeOverrides* c = find_code(id);
  if (c == nullptr) return -1;
  for (const auto& o : c->commands)
    if (o.command == command) return o.severity;
  return -1;
}

void print_line(const char* id, const char* format, va_list ap) {
  error_print_header(claiming, id);
  std::vfprintf(claiming, format, ap);
}

}  // namespace

const char* severity_level_word(int32_t s) {
  if (s == 0) return "OK";
  if (s < 100) return "Info";
  if (s < 200) return "Warn";
  if (s < 300) return "Error";
  return "Fatal";
}

void error_print_header(std::FILE* stream, const char* id) {
  const int32_t s = Environment.last_status;
  std::fprintf(stream, "%s(%d):%s:%s(%d):", severity_level_word(s), s, id, Command.c_str(),
               Cmd_seqnum);
  if (TOP_module != nullptr)
    std::fprintf(stream, "%u: ", Environment.time);
  else
    std::fputs("Genesis: ", stream);
}

int32_t error_print(const char* id, int32_t severity, const char* format, ...) {
  if (Message_observer != nullptr) Message_observer(id, format);
  const int32_t o = error_get_severity(id, Command.c_str());
  int32_t e;
  if (severity >= 0) {
    e = o >= 0 ? o : severity;
    Environment.last_status = e;
  } else {
    e = o >= 0 ? o : -severity;
  }
  if (e < Environment.message_severity) {
    Msg_suppressed = true;
    return e;
  }
  Msg_suppressed = false;
  va_list ap;
  va_start(ap, format);
  print_line(id, format, ap);
  va_end(ap);
  return e;
}

int32_t error_print_nc(const char* id, int32_t severity, const char* format, ...) {
  if (Message_observer != nullptr) Message_observer(id, format);
  if (severity < Environment.message_severity) {
    Msg_suppressed = true;
    return severity;
  }
  Msg_suppressed = false;
  va_list ap;
  va_start(ap, format);
  print_line(id, format, ap);
  va_end(ap);
  return severity;
}

int32_t error_print_force(const char* id, int32_t severity, const char* format, ...) {
  if (Message_observer != nullptr) Message_observer(id, format);
  Msg_suppressed = false;
  va_list ap;
  va_start(ap, format);
  print_line(id, format, ap);
  va_end(ap);
  return severity;
}

void error_print_cont(const char* format, ...) {
  if (Msg_suppressed) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(claiming, format, ap);
  va_end(ap);
}

int32_t error_get_severity(const char* id, const char* command) {
  if (severity_table.empty()) return -1;
  id = key(id);
  command = key(command);
  int32_t s = lookup(id, command);
  if (s < 0) s = lookup(id, "?");
  if (s < 0) s = lookup("?", command);
  if (s < 0) s = lookup("?", "?");
  return s;
}

int32_t error_unset_severity(const char* id, const char* command) {
  for (auto c = severity_table.begin(); c != severity_table.end();) {
    if (id != nullptr && c->id != id) {
      ++c;
      continue;
    }
    auto& list = c->commands;
    if (command == nullptr) {
      list.clear();
    } else {
      for (auto o = list.begin(); o != list.end(); ++o)
        if (o->command == command) {
          list.erase(o);
          break;
        }
    }
    if (list.empty())
      c = severity_table.erase(c);
    else
      ++c;
  }
  return 0;
}

int32_t error_set_severity(const char* id, const char* command, int32_t severity) {
  error_unset_severity(id, command);
  if (severity < 0) return 0;
  const char* i = key(id);
  const char* c = key(command);
  CodeOverrides* entry = find_code(i);
  if (entry == nullptr) {
    severity_table.push_back(CodeOverrides{i, {}});
    entry = &severity_table.back();
  }
  entry->commands.push_back(CommandOverride{c, severity});
  return 0;
}

int32_t error_list_severity(const char* id, const char* command) {
  for (const auto& c : severity_table) {
    if (id != nullptr && c.id != id) continue;
    for (const auto& o : c.commands) {
      if (command != nullptr && o.command != command) continue;
      std::fprintf(speaking, "setsvrt %s:%s %d ;\n", c.id.c_str(), o.command.c_str(), o.severity);
    }
  }
  return 0;
}

void error_clear_severities() { severity_table.clear(); }

}  // namespace velquor::kernel
