/*
 * Prints message lines behind a status header and keeps a two-level table of severity overrides.
 * error_vprint looks up the override, records the status, then either marks the message suppressed
 * or has emit print header and text; error_print_cont follows that mark. The mark, the overrides
 * and the shell callbacks live in one static MessageState that has no lock. Callbacks are
 * consulted at each use, with a default where one is null.
 */
#include "runtime/messages.h"

#include <cstring>
#include <utility>
#include <vector>

#include "runtime/hash2.h"
#include "runtime/safe_text.h"
#include "runtime/strings.h"

namespace velquor::runtime {
namespace {

// Marks an absent override in the command tables, where 0 cannot serve because it is the severity
// OK.
constexpr hash2_word kNoSeverity = hash2_noentry_minus1;

struct MessageState {
  message_shell shell;
  std::int32_t status = 0;  // the last status when the shell keeps none
  bool suppressed = false;
  // id -> (command -> severity); keys are copies owned here. Made on first use, never freed.
  hash2_table* overrides = nullptr;
};

MessageState& state() {
  // Constructed on the first call, so code running during static initialization can already print.
  static MessageState s;
  return s;
}

std::int32_t message_severity() {
  const auto& sh = state().shell;
  return sh.message_severity != nullptr ? sh.message_severity() : 1;
}
std::int32_t last_status() {
  const auto& sh = state().shell;
  return sh.last_status != nullptr ? sh.last_status() : state().status;
}
void set_last_status(std::int32_t s) {
  auto& st = state();
  if (st.shell.set_last_status != nullptr)
    st.shell.set_last_status(s);
  else
    st.status = s;
}
const char* command_name() {
  const auto& sh = state().shell;
  const char* c = sh.command != nullptr ? sh.command() : nullptr;
  return c != nullptr ? c : "startup";
}
std::FILE* claim() {
  const auto& sh = state().shell;
  std::FILE* f = sh.claim_stream != nullptr ? sh.claim_stream() : nullptr;
  return f != nullptr ? f : stderr;
}
std::FILE* speak() {
  const auto& sh = state().shell;
  std::FILE* f = sh.speak_stream != nullptr ? sh.speak_stream() : nullptr;
  return f != nullptr ? f : stdout;
}

hash2_word word(const char* s) { return hash2_word_of(s); }
const char* text(hash2_word w) { return hash2_ptr<const char>(w); }

// Null when the id has no overrides: the outer table's no-entry value is 0, which no stored table
// pointer equals.
hash2_table* command_table(const char* id) {
  hash2_table* t = state().overrides;
  if (t == nullptr) return nullptr;
  return hash2_ptr<hash2_table>(hash_get2(t, word(id), 0));
}

// Entries (key, object) of a table in slot order; taken before removing anything, since a
// removal moves entries between slots.
std::vector<std::pair<hash2_word, hash2_word>> entries_of(const hash2_table* t) {
  std::vector<std::pair<hash2_word, hash2_word>> out;
  const hash2_word none = hash_inq_noentry2(t);
  for (std::size_t s = 0; s < hash_inq_hashsize2(t); ++s)
    if (hash_get_key2(t, s) != none) out.emplace_back(hash_get_key2(t, s), hash_get_obj2(t, s));
  return out;
}

// Removes from one id's command table the entry for command (the first in slot order), or
// every entry when command is null; drops the id when its table becomes empty.
void unset_in(hash2_word id_key, hash2_table* commands, const char* command) {
  for (const auto& [key, obj] : entries_of(commands)) {
    if (command != nullptr && std::strcmp(text(key), command) != 0) continue;
    hash_uncat2(commands, key, obj);
    // Freed after the removal, as the table holds this pointer as its key until then.
    str_free(const_cast<char*>(text(key)));
    if (command != nullptr) break;
  }
  // An id with no commands left is dropped whole, so its key copy and inner table do not linger.
  if (hash_inq_entries2(commands) == 0) {
    hash_uncat2(state().overrides, id_key, hash2_word_of(commands));
    hash_clear2(commands);
    str_free(const_cast<char*>(text(id_key)));
  }
}

int emit(const char* id, const char* format, std::va_list args) {
  // Cleared by forced prints too, so a continuation after them appears.
  state().suppressed = false;
  error_print_header(id);
  return std::vfprintf(claim(), format, args);
}

}  // namespace

void message_shell_set(const message_shell& shell) { state().shell = shell; }

std::size_t format_message_header(char* buffer, std::size_t size, std::int32_t status,
                                  const char* id, const char* command, std::int32_t sequence,
                                  const std::uint32_t* time) {
  if (buffer == nullptr || size == 0) return 0;
  SafeText h(buffer, size);
  put_message_header(h, status, id, command, sequence, time);
  return h.size();
}

void put_message_header(SafeText& h, std::int32_t status, const char* id, const char* command,
                        std::int32_t sequence, const std::uint32_t* time) {
  const std::int32_t s = status;
  h.put(s == 0 ? "OK" : s < 100 ? "Info" : s < 200 ? "Warn" : s < 300 ? "Error" : "Fatal");
  h.put("(").put(static_cast<std::int64_t>(s)).put("):").put(id).put(":").put(command);
  h.put("(").put(static_cast<std::int64_t>(sequence)).put("):");
  if (time != nullptr)
    h.put(static_cast<std::int64_t>(*time)).put(": ");
  else
    h.put("Genesis: ");
}

void error_print_header(const char* id) {
  const auto& sh = state().shell;
  std::uint32_t time = 0;
  const bool timed = sh.sim_time != nullptr && sh.sim_time(&time);
  char header[1024];
  // The level shown comes from the last status, not from this message's severity: after a status
  // of 200, error_print with severity -1 is headed Error(200).
  format_message_header(header, sizeof header, last_status(), id, command_name(),
                        sh.command_seq != nullptr ? sh.command_seq() : 0,
                        timed ? &time : nullptr);
  // fputs takes the header as plain text, so a % in the id prints as itself.
  std::fputs(header, claim());
}

int error_vprint(const char* id, int severity, const char* format, std::va_list args) {
  const int o = error_get_severity(id, command_name());
  int e;
  // With no override, -150 is judged as 150 and the status stays. With an override of 0, a
  // severity of 250 becomes 0 and is suppressed at the default threshold of 1.
  if (severity >= 0) {
    e = o >= 0 ? o : severity;
    // Stored before the threshold test, so a suppressed message still sets the status, and before
    // emit, whose header reads it.
    set_last_status(e);
  } else {
    e = o >= 0 ? o : -severity;
  }
  if (e < message_severity()) {
    state().suppressed = true;
    return e;
  }
  emit(id, format, args);
  return e;
}

int error_print(const char* id, int severity, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int e = error_vprint(id, severity, format, args);
  va_end(args);
  return e;
}

int error_print_nc(const char* id, int severity, const char* format, ...) {
  // The severity is compared with its sign, so a negative one is suppressed at the default
  // threshold.
  if (severity < message_severity()) {
    state().suppressed = true;
    return severity;
  }
  std::va_list args;
  va_start(args, format);
  emit(id, format, args);
  va_end(args);
  return severity;
}

int error_print_force(const char* id, int severity, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  emit(id, format, args);
  va_end(args);
  return severity;
}

void error_print_cont(const char* format, ...) {
  if (state().suppressed) return;
  std::va_list args;
  va_start(args, format);
  std::vfprintf(claim(), format, args);
  va_end(args);
}

int error_get_severity(const char* id, const char* command) {
  if (state().overrides == nullptr) return -1;
  if (id == nullptr) id = "?";
  if (command == nullptr) command = "?";
  // The id outranks the command: with E1:? at 100 and ?:run at 200, E1 under run gets 100.
  const std::pair<const char*, const char*> tries[] = {{id, command}, {id, "?"}, {"?", command}, {"?", "?"}};
  for (const auto& [i, c] : tries) {
    hash2_table* commands = command_table(i);
    if (commands == nullptr) continue;
    const hash2_word sev = hash_get2(commands, word(c), kNoSeverity);
    // An id table lacking this command does not end the search; the next pair is tried.
    if (sev != kNoSeverity) return static_cast<int>(sev);
  }
  return -1;
}

// Null matches every id or command here, while "?" removes just the entry stored under "?".
int error_unset_severity(const char* id, const char* command) {
  hash2_table* t = state().overrides;
  if (t == nullptr) return 0;
  if (id != nullptr) {
    // The stored id key is needed to free it: find it by walking the table.
    for (const auto& [key, obj] : entries_of(t))
      if (std::strcmp(text(key), id) == 0) {
        unset_in(key, hash2_ptr<hash2_table>(obj), command);
        break;
      }
    return 0;
  }
  // The copied list keeps the loop valid while unset_in drops ids from the table.
  for (const auto& [key, obj] : entries_of(t)) unset_in(key, hash2_ptr<hash2_table>(obj), command);
  return 0;
}

int error_set_severity(const char* id, const char* command, int severity) {
  auto& st = state();
  if (st.overrides == nullptr) st.overrides = hash_init2(hash_string2, hash_strcmp2, 0);
  if (st.overrides == nullptr) return 0;
  // Old entries go first, so the new one has no duplicate. A null id clears the command under
  // every id: (null, "run", 200) leaves ?:run as the sole entry for run.
  error_unset_severity(id, command);
  // A negative severity therefore just removes.
  if (severity < 0) return 0;
  if (id == nullptr) id = "?";
  if (command == nullptr) command = "?";
  hash2_table* commands = command_table(id);
  if (commands == nullptr) {
    char* id_key = str_cpy(id);
    commands = hash_init2(hash_string2, hash_strcmp2, kNoSeverity);
    // The inner table is linked in only when both it and the key copy exist. On failure both are
    // released and no override is stored, though the result is still 0.
    if (id_key == nullptr || commands == nullptr ||
        hash_cat2(st.overrides, word(id_key), hash2_word_of(commands)) == 0) {
      str_free(id_key);
      if (commands != nullptr) hash_clear2(commands);
      return 0;
    }
  }
  // A severity of 0 is a valid object, so success is told by the entry count.
  char* command_key = str_cpy(command);
  const std::size_t before = hash_inq_entries2(commands);
  if (command_key != nullptr) {
    hash_cat2(commands, word(command_key), static_cast<hash2_word>(severity));
    // No entry took the copy, so it is freed here.
    if (hash_inq_entries2(commands) == before) str_free(command_key);
  }
  return 0;
}

int error_list_severity(const char* id, const char* command) {
  const hash2_table* t = state().overrides;
  if (t == nullptr) return 0;
  std::FILE* out = speak();
  for (const auto& [id_key, obj] : entries_of(t)) {
    // Filters compare literally: null lists everything, "?" just the entries stored under "?".
    if (id != nullptr && std::strcmp(text(id_key), id) != 0) continue;
    for (const auto& [command_key, sev] : entries_of(hash2_ptr<hash2_table>(obj))) {
      if (command != nullptr && std::strcmp(text(command_key), command) != 0) continue;
      std::fprintf(out, "setsvrt %s:%s %d ;\n", text(id_key), text(command_key), static_cast<int>(sev));
    }
  }
  return 0;
}

}  // namespace velquor::runtime
