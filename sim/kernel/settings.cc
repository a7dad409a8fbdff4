/*
 * Handlers that show or change the shell's settings, nearly all of them fields of the global
 * Environment record, so a change takes effect for whatever reads that record next. Called with no
 * argument, severity, verbose, time, stop and move print the current value after the command name
 * instead of changing it. Arguments are parsed before a setting is stored, so a rejected word
 * leaves the old value in place, and the handler returns what error_print gives. time and stop
 * share get_time; the severity commands and setsvrt share get_severity.
 */
#include "sim/kernel/settings.h"

#include <unistd.h>

#include "sim/model/classes.h"
#include "sim/model/literals.h"
#include "sim/kernel/expr_host.h"
#include "sim/kernel/messages.h"
#include "sim/model/names.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {


namespace {

// Any word other than break and message selects the abort severity, so a new command routed here
// needs its own test.
int32_t* severity_word(const std::string& command) {
  if (command == "break") return &Environment.break_severity;
  if (command == "message") return &Environment.message_severity;
  return &Environment.abort_severity;
}

// Splits "code:command"; an empty part or a missing command is the wildcard (null).
void split_id(const std::string& arg, std::string& code, std::string& command, bool& has_code,
              bool& has_command) {
  // "U01:stop" gives both parts and ":stop" only the command. Without a colon, substr(0, npos)
  // takes the whole word as the code.
  const size_t colon = arg.find(':');
  code = arg.substr(0, colon);
  command = colon == std::string::npos ? std::string() : arg.substr(colon + 1);
  has_code = !code.empty();
  has_command = !command.empty();
}

}  // namespace

// `ok` stays false until a value has been read, so callers must test it before using sign or
// value. A sign standing alone moves the parse to the third word.
TimeArg get_time(const Tokens& t) {
  TimeArg a;
  if (t.size() < 2) return a;
  std::size_t pos = 1;
  const std::string& first = t[1];
  if (first == "-" || first == "+") {
    a.sign = first == "-" ? -1 : 1;
    if (t.size() < 3) return a;
    pos = 2;
  } else if (first[0] == '-' || first[0] == '+') {
    // A sign attached to its number takes a literal only, and later words are not looked at: "+5"
    // is sign 1, value 5. An empty word gets past the test above because first[0] is then the
    // terminating null.
    a.sign = first[0] == '-' ? -1 : 1;
    const uint32_t* v = model::get_int(first.c_str() + 1);
    if (v == nullptr) return a;
    a.value = *v;
    a.ok = true;
    return a;
  }
  // An integer, or an integer expression.
  const uint32_t* v = model::get_int_expr(shell_expr_host(true), t, pos);
  if (v == nullptr) return a;
  a.value = *v;
  a.ok = true;
  return a;
}

// The first letter decides before any number is tried, so "warn" and "w" both give 100. Literals
// above INT32_MAX are refused so that the cast cannot turn one into a negative severity.
int32_t get_severity(const std::string& word) {
  if (word.empty()) return -1;
  switch (word[0]) {
    case 'E': case 'e': return 200;
    case 'F': case 'f': return 300;
    case 'I': case 'i': return 1;
    case 'W': case 'w': return 100;
    default: break;
  }
  const uint32_t* v = model::get_int(word.c_str());
  if (v == nullptr || *v > INT32_MAX) return -1;
  return static_cast<int32_t>(*v);
}

int cmd_severity(Tokens& t) {
  int32_t* word = severity_word(t[0]);
  if (t.size() < 2) {
    std::fprintf(speaking, "%s %d ;\n", Command.c_str(), *word);
    return 0;
  }
  // -1 marks an unreadable word and gets the usage message; a readable number above 300 gets the
  // range message. 300 itself is accepted.
  const int32_t s = get_severity(t[1]);
  if (s < 0) return error_print("U00", 200, "Usage: %s <severity>\n", Command.c_str());
  if (s > 300) return error_print("U01", 200, "Severity must be smaller than or equal to %d.", 300);
  *word = s;
  return 0;
}

int cmd_verbose(Tokens& t) {
  if (t.size() < 2) {
    std::fprintf(speaking, "%s %s ;\n", Command.c_str(), Environment.verbose ? "on" : "off");
    return 0;
  }
  if (t[1] == "on")
    Environment.verbose = 1;
  else if (t[1] == "off")
    Environment.verbose = 0;
  else
    return error_print("U00", 200, "Usage: %s [on|off]\n", Command.c_str());
  return 0;
}

int cmd_status(Tokens&) {
  std::fprintf(speaking, "%d\n", Environment.last_status);
  return 0;
}

int cmd_time(Tokens& t) {
  if (t.size() < 2) {
    if (TOP_module != nullptr)
      std::fprintf(speaking, "%s %u ;\n", Command.c_str(), Environment.time);
    else
      std::fputs("#Genesis\n", speaking);
    return 0;
  }
  if (TOP_module == nullptr) return error_print("I00", 200, "Now in Chaos.\n");
  const TimeArg a = get_time(t);
  if (!a.ok)
    return error_print("U00", 200, "Usage: %s { [+|-]<integer> | [+|-] <expression> }\n",
                       Command.c_str());
  uint32_t& now = Environment.time;
  if (a.sign == 0) {
    now = a.value;
  } else if (a.sign > 0) {
    now += a.value;
  } else {
    // The check comes before the unsigned subtraction, which would wrap. At time 5, "-8" is
    // refused and the cast prints the difference as -3; "-5" is accepted and gives 0.
    if (now < a.value)
      return error_print("U01", 200, "Specified time(%d) is negative.",
                         static_cast<int32_t>(now - a.value));
    now -= a.value;
  }
  // This must follow the change, because the kernel's hook compares the slots with the new
  // Environment.time. Moving from 50 to 70 drops a slot at 60 and keeps one at 70.
  shell_hooks().schedule_clear();
  return 0;
}

int cmd_stop(Tokens& t) {
  if (t.size() < 2) {
    if (Environment.stop_relative)
      std::fprintf(speaking, "%s +%d ;\n", Command.c_str(), Environment.stop_time);
    else
      std::fprintf(speaking, "%s  %d ;\n", Command.c_str(), Environment.stop_time);
    return 0;
  }
  const TimeArg a = get_time(t);
  if (!a.ok)
    return error_print("U00", 200, "Usage: %s { [+]<integer> | [+] <expression> }\n",
                       Command.c_str());
  const uint32_t now = Environment.time;
  if (a.sign < 0)
    return error_print("U02", 200, "Specified time(%d) is past.\n",
                       static_cast<int32_t>(now - a.value));
  // A relative stop is kept as a distance, and cmd_fwd adds it to the time at which each run
  // starts. An absolute stop is kept as the time itself and may equal the current time, but not
  // lie before it.
  if (a.sign > 0) {
    Environment.stop_relative = 1;
    Environment.stop_time = static_cast<int32_t>(a.value);
    return 0;
  }
  if (a.value < now)
    return error_print("U02", 200, "Specified time(%d) is past.\n", static_cast<int32_t>(a.value));
  Environment.stop_relative = 0;
  Environment.stop_time = static_cast<int32_t>(a.value);
  return 0;
}

int cmd_move(Tokens& t) {
  // A reference to the chosen field, so the printing and the assignment below serve both move and
  // marker. Setting the marker also needs a current position.
  model::FACILITY*& record = t[0] == "marker" ? Environment.mark : Environment.position;
  if (t.size() < 2) {
    model::DesignView* design = shell_hooks().design_view();
    if (record != nullptr && design != nullptr)
      std::fprintf(speaking, "%s %s ;\n", Command.c_str(),
                   model::print_vorn(*design, record).c_str());
    else
      std::fputs("#Chaos\n", speaking);
    return 0;
  }
  model::DesignView* design = shell_hooks().design_view();
  if (Environment.position == nullptr || design == nullptr)
    return error_print("I00", 200, "Yet no space dimension.\n");
  // The position is where install writes: the record is looked up as a writable one.
  model::FACILITY* found = model::vorn_get(t[1], nullptr);
  if (found == nullptr) return error_print("I01", 200, "'%s' is unknown node.\n", t[1].c_str());
  record = found;
  return 0;
}

int cmd_sleep(Tokens& t) {
  if (t.size() < 2) return 0;
  const uint32_t* v = model::get_int(t[1].c_str());
  if (v == nullptr) return error_print("U00", 200, "Usage: %s <seconds>\n", Command.c_str());
  // Both streams are flushed so that pending output is seen before the wait, not after it.
  std::fflush(speaking);
  std::fflush(claiming);
  // sleep returns the seconds left when a signal cuts it short. The loop then sleeps the rest,
  // unless Interrupt_flag was set.
  unsigned left = *v;
  while (left > 0 && !Interrupt_flag) left = sleep(left);
  return 0;
}

int cmd_setsvrt(Tokens& t) {
  if (t.size() < 2) return error_list_severity(nullptr, nullptr);
  std::string code, command;
  bool has_code, has_command;
  split_id(t[1], code, command, has_code, has_command);
  // -1 stands for no override, so leaving out the third word has the same effect as "default".
  int32_t severity = -1;
  if (t.size() >= 3 && t[2] != "default") {
    const std::string& w = t[2];
    int64_t negative;
    // A negative integer is caught here because get_severity answers -1 for it, which the range
    // test below would report as an error.
    if (w[0] == '-' && get_signed_int(w, negative)) {
      severity = -1;  // removes the override, as "default" does
    } else {
      severity = get_severity(w);
      if (severity < 0 || severity > 300)
        return error_print("U03", 200, "'%s' is Illegal integer.\n", w.c_str());
    }
  }
  return error_set_severity(has_code ? code.c_str() : nullptr,
                            has_command ? command.c_str() : nullptr, severity);
}

int cmd_getsvrt(Tokens& t) {
  if (t.size() < 2) return error_list_severity(nullptr, nullptr);
  std::string code, command;
  bool has_code, has_command;
  split_id(t[1], code, command, has_code, has_command);
  return error_list_severity(has_code ? code.c_str() : nullptr,
                             has_command ? command.c_str() : nullptr);
}

}  // namespace velquor::kernel
