#include "sim/kernel/messages.h"

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/block_alloc.h"
#include "runtime/hash2.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

void (*Message_observer)(const char* id, const char* format) = nullptr;

namespace {

using runtime::hash2_table;
using runtime::hash2_word;

// severity_table: message id -> (command message name -> severity). Made on first use; the
// keys are copies owned by the tables. Listings walk the tables in slot order.
hash2_table* severity_table = nullptr;
bool Msg_suppressed = false;

constexpr hash2_word kNoCommand = runtime::hash2_noentry_minus1;

const char* key(const char* s) { return (s == nullptr || *s == '\0') ? "?" : s; }

hash2_word word_of(const char* s) { return runtime::hash2_word_of(s); }
const char* text_of(hash2_word w) { return runtime::hash2_ptr<const char>(w); }

hash2_table* new_table(hash2_word noentry) {
  return runtime::hash_init2(runtime::hash_string2, runtime::hash_strcmp2, noentry);
}

// Keys live in the block allocator beside the tables that hold them.
char* copy_key(const char* s) {
  const size_t n = std::strlen(s) + 1;
  char* k = static_cast<char*>(runtime::mem_alloc(n));
  std::memcpy(k, s, n);
  return k;
}

void free_key(char* k) { runtime::mem_free(k, std::strlen(k) + 1); }

hash2_table* command_table(const char* id) {
  const hash2_word t = runtime::hash_get2(severity_table, word_of(id), 0);
  return t == 0 ? nullptr : runtime::hash2_ptr<hash2_table>(t);
}

int32_t lookup(const char* id, const char* command) {
  hash2_table* commands = command_table(id);
  if (commands == nullptr) return -1;
  const hash2_word s = runtime::hash_get2(commands, word_of(command), kNoCommand);
  return s == kNoCommand ? -1 : static_cast<int32_t>(s);
}

// Removes the entry of `key` (the first match) and frees its stored key.
void remove_key(hash2_table* table, const char* key, hash2_word noentry) {
  const size_t slots = runtime::hash_inq_hashsize2(table);
  for (size_t i = 0; i < slots; ++i) {
    const hash2_word k = runtime::hash_get_key2(table, i);
    if (k == noentry || std::strcmp(text_of(k), key) != 0) continue;
    const hash2_word object = runtime::hash_get_obj2(table, i);
    runtime::hash_uncat2(table, k, object);
    free_key(runtime::hash2_ptr<char>(k));
    return;
  }
}

// Removes `command` (or every command when null) from one id's table; true when the table
// became empty.
bool unset_in(hash2_table* commands, const char* command) {
  if (command != nullptr) {
    if (runtime::hash_get2(commands, word_of(command), kNoCommand) != kNoCommand)
      remove_key(commands, command, kNoCommand);
  } else {
    for (;;) {
      const size_t slots = runtime::hash_inq_hashsize2(commands);
      size_t i = 0;
      while (i < slots && runtime::hash_get_key2(commands, i) == kNoCommand) ++i;
      if (i == slots) break;
      remove_key(commands, text_of(runtime::hash_get_key2(commands, i)), kNoCommand);
    }
  }
  return runtime::hash_inq_entries2(commands) == 0;
}

void unset_id(const char* id, const char* command) {
  hash2_table* commands = command_table(id);
  if (commands == nullptr || !unset_in(commands, command)) return;
  remove_key(severity_table, id, 0);
  runtime::hash_clear2(commands);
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
  if (severity_table == nullptr) return -1;
  id = key(id);
  command = key(command);
  int32_t s = lookup(id, command);
  if (s < 0) s = lookup(id, "?");
  if (s < 0) s = lookup("?", command);
  if (s < 0) s = lookup("?", "?");
  return s;
}

int32_t error_unset_severity(const char* id, const char* command) {
  if (severity_table == nullptr) return 0;
  if (id != nullptr) {
    unset_id(id, command);
    return 0;
  }
  // Every id: collect the names first, since removing entries renumbers the slots.
  std::vector<std::string> ids;
  const size_t slots = runtime::hash_inq_hashsize2(severity_table);
  for (size_t i = 0; i < slots; ++i) {
    const hash2_word k = runtime::hash_get_key2(severity_table, i);
    if (k != 0) ids.emplace_back(text_of(k));
  }
  for (const auto& i : ids) unset_id(i.c_str(), command);
  return 0;
}

int32_t error_set_severity(const char* id, const char* command, int32_t severity) {
  if (severity_table == nullptr) severity_table = new_table(0);
  error_unset_severity(id, command);
  if (severity < 0) return 0;
  const char* i = key(id);
  const char* c = key(command);
  hash2_table* commands = command_table(i);
  if (commands == nullptr) {
    commands = new_table(kNoCommand);
    runtime::hash_cat2(severity_table, word_of(copy_key(i)), runtime::hash2_word_of(commands));
  }
  runtime::hash_cat2(commands, word_of(copy_key(c)), static_cast<hash2_word>(severity));
  return 0;
}

int32_t error_list_severity(const char* id, const char* command) {
  if (severity_table == nullptr) return 0;
  const size_t slots = runtime::hash_inq_hashsize2(severity_table);
  for (size_t i = 0; i < slots; ++i) {
    const hash2_word k = runtime::hash_get_key2(severity_table, i);
    if (k == 0 || (id != nullptr && std::strcmp(text_of(k), id) != 0)) continue;
    hash2_table* commands = runtime::hash2_ptr<hash2_table>(runtime::hash_get_obj2(severity_table, i));
    const size_t n = runtime::hash_inq_hashsize2(commands);
    for (size_t j = 0; j < n; ++j) {
      const hash2_word c = runtime::hash_get_key2(commands, j);
      if (c == kNoCommand || (command != nullptr && std::strcmp(text_of(c), command) != 0))
        continue;
      std::fprintf(speaking, "setsvrt %s:%s %d ;\n", text_of(k), text_of(c),
                   static_cast<int32_t>(runtime::hash_get_obj2(commands, j)));
    }
  }
  return 0;
}

void error_clear_severities() { error_unset_severity(nullptr, nullptr); }

}  // namespace velquor::kernel
