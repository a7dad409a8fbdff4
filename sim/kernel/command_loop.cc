#include "sim/kernel/command_loop.h"

#include <algorithm>
#include <cstdint>

#include "sim/kernel/children.h"
#include "sim/kernel/commands.h"
#include "sim/kernel/condition.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/output_streams.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/tokenizer.h"

namespace velquor::kernel {

namespace {

void echo_command(const Tokens& t) {
  for (const auto& w : t) {
    std::fputc(' ', claiming);
    put_string(claiming, w);
  }
  std::fputc('\n', claiming);
}

// Runs one command line as the loop would when running: a command word under its message
// name, any other word as the script of that name under "listen".
int32_t run_line(Tokens& t) {
  const CommandEntry* e = find_command(t[0]);
  if (e == nullptr) {
    Command = "listen";
    return listen_script(t, 0, false);
  }
  Command = e->name;
  if (e->handler == cmd_if_handler) return cmd_if(t, 1);
  return e->handler(t);
}

bool control(int32_t s) {
  return s == kStatusReplaced || s == kStatusLeave || s == kStatusEnd || s == kStatusAbort;
}

}  // namespace

int32_t do_cmd(int run) {
  int32_t status = 0;
  if (Interrupt_flag) {
    status = error_print("X10", 200, "Interrupted. Status=%d.\n", 0);
    Interrupt_flag = 0;
    if (status >= Environment.abort_severity) {
      Environment.last_status = status;
      return kStatusAbort;
    }
  }
  Tokens t;
  for (;;) {
    if (run) ++Cmd_seqnum;
    // Input that cannot be read ends the level as a failure, not as a plain end of input.
    if (const int32_t unread = read_command(t); unread > status) status = unread;
    if (!t.empty()) {
      if (Environment.verbose) echo_command(t);
      const CommandEntry* e = find_command(t[0]);
      if (e == nullptr) {
        if (run) {
          Command = "listen";
          status = listen_script(t, 0, false);
        }
      } else {
        Command = e->name;
        if (e->handler == cmd_else) {
          if (If_nest > 0) {
            Environment.last_status = status;
            return kStatusElse;
          }
          status = error_print("U92", 200, "Unexpected else encounterd.\n");
        } else if (e->handler == cmd_endif) {
          if (If_nest != 0) {
            Environment.last_status = status;
            return kStatusEndif;
          }
          status = error_print("U93", 200, "Unexpected endif encounterd.\n");
        } else if (e->handler == cmd_if_handler) {
          status = cmd_if(t, run);
        } else if (run) {
          status = e->handler(t);
        }
      }
      if (run) {
        flush_pipe_streams();
        check_broken_pipe();
        ux_reap_abandoned();
      }
    }
    if (control(status)) {
      Last_stat = Environment.last_status;
      return status;
    }
    if (Interrupt_flag) {
      const int32_t s = error_print("X10", 200, "Interrupted. Status=%d.\n", status);
      status = std::max(status, s);
      Interrupt_flag = 0;
    }
    Last_stat = status;
    if (status >= Environment.abort_severity && level_aborts()) {
      Environment.last_status = status;
      return kStatusAbort;
    }
    if (LISTEN_state == ListenState::EndOfInput) {
      clear_level_eof();
      Environment.last_status = status;
      return kStatusEnd;
    }
  }
}

int32_t cmd_if(Tokens& t, int run) {
  size_t pos = 1;
  const CondKind kind = read_condition(t, pos, run != 0);
  int cond = 0;
  int32_t err = 0;
  if (kind == CondKind::Unreadable) {
    // Where a condition that does not parse ends is told by its parentheses: a parenthesized
    // condition ends at the matching ")", any other at its first word. Words after it make
    // the one-line form, which then runs nothing; only a line that ends there opens a block.
    pos = 1;
    int depth = 0;
    do {
      if (pos >= t.size()) break;
      if (t[pos] == "(") ++depth;
      else if (t[pos] == ")") --depth;
      ++pos;
    } while (depth > 0);
  }
  if (run) {
    switch (kind) {
      case CondKind::Unreadable:
        err = error_print("U05", 200, "Illegal Expression.\n");
        cond = -1;
        break;
      case CondKind::NotPredicate:
        err = error_print("U06", 200, "Not a predicate.\n");
        cond = -1;
        break;
      case CondKind::Unknown:
        err = error_print("E21", 200, "Non-determinable Condition.\n");
        cond = -1;
        break;
      case CondKind::True: cond = 1; break;
      case CondKind::False:
      case CondKind::Pseudo: cond = 0; break;
    }
  }
  if (pos >= t.size()) {
    if (nesting_full()) return nesting_overflow("If");
    NestedLoop loop;
    const bool negative = If_nest < 0;
    If_nest = (negative ? -If_nest : If_nest) + 1;
    int32_t r = do_cmd(cond == 1 ? run : 0);
    if (r == kStatusElse) {
      If_nest = -If_nest;
      r = do_cmd(cond == 0 ? run : 0);
      If_nest = -If_nest;
    }
    const int32_t magnitude = (If_nest < 0 ? -If_nest : If_nest) - 1;
    If_nest = negative ? -magnitude : magnitude;
    Command = "if";
    if (r == kStatusReplaced || r == kStatusLeave || r == kStatusAbort) return r;
    if (r == kStatusEnd) {
      const int32_t s =
          error_print("U93", 200, "Unexpected End of script encountered(endif required).\n");
      // A script cut off inside an if block has failed: at the abort severity its level ends
      // as broken, so that the failure is not lost to the status of a plain end of script.
      if (s >= Environment.abort_severity && level_aborts()) {
        Environment.last_status = s;
        return kStatusAbort;
      }
      return kStatusEnd;
    }
    if (err > Environment.last_status) Environment.last_status = err;
    return err;
  }
  if (cond != 1) return err;
  Tokens line(t.begin() + static_cast<std::ptrdiff_t>(pos), t.end());
  return run_line(line);
}

int cmd_else(Tokens&) { return 0; }
int cmd_endif(Tokens&) { return 0; }
int cmd_if_handler(Tokens& t) { return cmd_if(t, 1); }

int cmd_leave(Tokens& t) {
  if (t.size() >= 2) {
    int64_t status;
    // A status is never negative: "-1" is no integer here, nor a number that would turn
    // negative as a status.
    if (get_signed_int(t[1], status) && status >= 0 && status <= INT32_MAX) {
      Environment.last_status = static_cast<int32_t>(status);
    } else {
      const int32_t before = Environment.last_status;
      const int32_t s = error_print("U03", 200, "'%s' is Illegal integer.\n", t[1].c_str());
      Environment.last_status = std::max(before, s);
    }
  }
  return kStatusLeave;
}

}  // namespace velquor::kernel
