/*
 * Keeps commands that are to run at given simulation times and runs them when their time comes.
 * Entries sit in slots ordered by time, and the sch_ commands add, remove and move them.
 * do_schedule drops the slots that lie in the past, takes out the one for the current time and
 * passes its entries to cmd_eval in order. All changes go to one shared list, and each must be
 * followed by sync so that the shell's Schedules word matches it.
 */
#include "sim/kernel/schedules.h"

#include <algorithm>
#include <cstdio>

#include "sim/kernel/commands.h"
#include "sim/kernel/input_levels.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/random_stimuli.h"
#include "sim/kernel/shell_state.h"
#include "sim/model/literals.h"

namespace velquor::kernel {

namespace {

// The first slot is the next one due, and entries within a slot run in their stored order. A slot
// that loses its last entry is erased, so an empty list means that nothing is scheduled.
ScheduleList List;
// The entry running now, if any (fwd asks, so that a scheduled fwd returns at once).
const ScheduleEntry* Running = nullptr;

// The shell's Schedules word is null while nothing is scheduled.
void sync() { Schedules = List.slots.empty() ? nullptr : &List; }

// Later than the last time there is, a time stays at the last time.
uint32_t later(uint32_t now, uint32_t n) {
  // Compared by subtraction so that the test itself cannot wrap. With now 4294967290 and n 10 only
  // 5 steps are left, so the result is 4294967295.
  return n > UINT32_MAX - now ? UINT32_MAX : now + n;
}

// An integer time, relative to the current time after a plus sign; false when the word is
// no integer.
bool read_time(const std::string& word, uint32_t& time) {
  // At time 100, "+5" gives 105 and "5" gives 5. Whether the time is still ahead is left to the
  // caller.
  const bool relative = !word.empty() && word[0] == '+';
  const uint32_t* n = model::get_int(word.c_str() + (relative ? 1 : 0));
  if (n == nullptr) return false;
  time = relative ? later(Environment.time, *n) : *n;
  return true;
}

int illegal_integer(const std::string& word) {
  return error_print("U03", 200, "'%s' is illegal integer specification.\n", word.c_str());
}

// The time of sch_add from t[1...]; `pos` moves past the words read. 0 or a message status.
int time_spec(const Tokens& t, size_t& pos, uint32_t& time) {
  // The forms are tried in order: '%' with a distribution, '+' with a delay, a plain integer, and
  // last the name of a generator. A generator whose name reads as an integer is therefore never
  // reached.
  const std::string& w = t[pos++];
  const uint32_t now = Environment.time;
  if (w.size() >= 2 && w[0] == '%') {
    Distribution type;
    if (!rand_type(w.substr(1), type))
      return error_print("U31", 200,
                         "Distribution type must be one of Uniform/Exponential/Norminal.\n");
    // Setup comes before the draw, which uses the parameters just read, and moves `pos` on to the
    // tag.
    if (int status = rand_setup(nullptr, type, t, pos); status != 0) return status;
    int32_t drawn;
    if (int status = rand_gen(nullptr, drawn); status != 0) return status;
    time = static_cast<uint32_t>(drawn);
    return 0;
  }
  if (!w.empty() && w[0] == '+') {
    if (!read_time(w, time)) return illegal_integer(w);
    return 0;
  }
  if (const uint32_t* n = model::get_int(w.c_str()); n != nullptr) {
    // A plain time must lie after the current one; "+0" takes the branch above and is accepted.
    if (*n <= now)
      return error_print("U02", 200, "'%d' is illegal time specification.\n",
                         static_cast<int>(*n));
    time = *n;
    return 0;
  }
  // The draw is a delay from now. At time 100, a draw of 30 gives 130, -30 gives 70 and -130 gives
  // 0, because the step back is capped at now. Negating in 64 bits keeps the smallest int32 value
  // from overflowing.
  int32_t drawn;
  if (int status = rand_gen(w.c_str(), drawn); status != 0) return status;
  // A negative delay lies in the past: the entry is dropped at the next step.
  time = drawn >= 0 ? later(now, static_cast<uint32_t>(drawn))
                    : now - std::min(now, static_cast<uint32_t>(-static_cast<int64_t>(drawn)));
  return 0;
}

// Writes the entry as a command that can be entered again, with the tag and each word put through
// put_string and the time as an absolute number.
void print_entry(const char* word, uint32_t time, const ScheduleEntry& e) {
  std::fprintf(speaking, "%s %u ", word, time);
  put_string(speaking, e.tag);
  std::fputc('\t', speaking);
  for (const std::string& w : e.words) {
    put_string(speaking, w);
    std::fputc(' ', speaking);
  }
  std::fputs(";\n", speaking);
}

void list_all() {
  for (const auto& [time, entries] : List.slots)
    for (const ScheduleEntry& e : entries) print_entry("sch_add", time, e);
}

std::vector<ScheduleEntry>::iterator find_tag(std::vector<ScheduleEntry>& slot,
                                               const std::string& tag) {
  return std::find_if(slot.begin(), slot.end(),
                      [&](const ScheduleEntry& e) { return e.tag == tag; });
}

int no_environment() { return error_print("I00", 200, "No simulation environment.\n"); }

}  // namespace

// A negative t empties the list; otherwise the slots before t go and slot t stays. With slots at
// 3, 5 and 8, sch_clr(5) removes only 3.
void sch_clr(int64_t t) {
  if (t < 0) {
    List.slots.clear();
  } else {
    List.slots.erase(List.slots.begin(), List.slots.lower_bound(static_cast<uint32_t>(
                                             std::min<int64_t>(t, UINT32_MAX))));
  }
  sync();
}

int do_schedule() {
  if (List.slots.empty()) return 0;
  // Slots left behind by a jump in time are dropped without running.
  if (List.slots.begin()->first < Environment.time) sch_clr(Environment.time);
  if (List.slots.empty() || List.slots.begin()->first != Environment.time) return 0;
  // The slot leaves the list before its entries run: they may schedule, move or remove.
  std::vector<ScheduleEntry> due = std::move(List.slots.begin()->second);
  // An entry added for this same time by a running command goes into a new slot, so the loop below
  // does not run it.
  List.slots.erase(List.slots.begin());
  sync();
  int status = 0;
  // A failing entry does not stop the ones after it; the highest status is returned.
  for (ScheduleEntry& e : due) {
    if (e.words.empty()) continue;
    Tokens line{"eval"};
    line.insert(line.end(), e.words.begin(), e.words.end());
    // Command and Running are restored after each entry, because the caller's command is still in
    // progress and an entry may itself lead back here. Running can point at `e` because `due` is
    // local and changes to the list do not touch it.
    const std::string command = Command;
    Command = "eval";
    const ScheduleEntry* outer = Running;
    Running = &e;
    status = std::max(status, cmd_eval(line));
    Running = outer;
    Command = command;
  }
  return status;
}

bool schedule_running() { return Running != nullptr; }

int cmd_schedule(Tokens& t) {
  if (TOP_module == nullptr) return no_environment();
  if (t.size() < 2) {
    list_all();
    return 0;
  }
  for (size_t i = 1; i < t.size(); ++i) {
    const uint32_t* n = model::get_int(t[i].c_str());
    // Time 0 is refused like a word that is no integer, while a time with nothing scheduled is
    // passed over silently.
    if (n == nullptr || *n == 0) return illegal_integer(t[i]);
    const auto slot = List.slots.find(*n);
    if (slot == List.slots.end()) continue;
    for (const ScheduleEntry& e : slot->second) print_entry("sch_add", *n, e);
  }
  return 0;
}

int cmd_sch_add(Tokens& t) {
  if (TOP_module == nullptr) return no_environment();
  if (t.size() < 2) {
    list_all();
    return 0;
  }
  size_t pos = 1;
  uint32_t time = 0;
  if (int status = time_spec(t, pos, time); status != 0) return status;
  if (pos >= t.size())
    return error_print("U00", 200, "Usage: %s <time-spec> <tag> <script> <argument>...\n",
                       Command.c_str());
  // The words after the tag are copied as the command. With a tag alone the entry is stored
  // without words, and do_schedule skips it.
  ScheduleEntry entry{t[pos], Tokens(t.begin() + static_cast<std::ptrdiff_t>(pos) + 1, t.end())};
  auto slot = List.slots.find(time);
  if (slot != List.slots.end()) {
    for (const ScheduleEntry& e : slot->second) {
      // A tag already used at this time is reported, but the entry is still added unless the
      // status passes 199. The check comes before the insertion, so a refusal changes nothing.
      if (e.tag != entry.tag) continue;
      const int status = error_print("D01", 100, "'%s' is already cataloged on %d.\n",
                                     entry.tag.c_str(), static_cast<int>(time));
      if (status > 199) return status;
    }
  }
  List.slots[time].push_back(std::move(entry));
  sync();
  return 0;
}

int cmd_sch_rmv(Tokens& t) {
  if (t.size() < 3) return error_print("U00", 200, "Usage: %s <time-spec> <tag>\n", Command.c_str());
  uint32_t time;
  if (!read_time(t[1], time)) return illegal_integer(t[1]);
  auto slot = List.slots.find(time);
  if (slot != List.slots.end()) {
    // If a tag occurs more than once in the slot, only the first entry is removed.
    auto e = find_tag(slot->second, t[2]);
    if (e != slot->second.end()) {
      slot->second.erase(e);
      if (slot->second.empty()) List.slots.erase(slot);
      sync();
      return 0;
    }
  }
  return error_print("D00", 1, "'%s' is not cataloged on %d.\n", t[2].c_str(),
                     static_cast<int>(time));
}

int cmd_sch_mv(Tokens& t) {
  if (t.size() < 4)
    return error_print("U00", 200, "Usage: %s <old-time> <tag> <new-time> [<new-tag>]\n",
                       Command.c_str());
  uint32_t from, to;
  if (!read_time(t[1], from)) return illegal_integer(t[1]);
  if (!read_time(t[3], to)) return illegal_integer(t[3]);
  if (to <= Environment.time)
    return error_print("U02", 200, "'%d' is illegal time specification.\n", static_cast<int>(to));
  const std::string& tag = t[2];
  auto old_slot = List.slots.find(from);
  std::vector<ScheduleEntry>::iterator e;
  // The tag is searched only if the slot exists, so `e` is set whenever the code goes on.
  if (old_slot == List.slots.end() || (e = find_tag(old_slot->second, tag)) == old_slot->second.end())
    return error_print("D00", 200, "'%s' is not cataloged on %d.\n", tag.c_str(),
                       static_cast<int>(from));
  int status = 0;
  // Within one slot the entry would find itself as its own duplicate, so the check is skipped.
  if (to != from) {
    auto new_slot = List.slots.find(to);
    if (new_slot != List.slots.end() && find_tag(new_slot->second, tag) != new_slot->second.end()) {
      status = error_print("D01", 100, "'%s' is already cataloged on %d.\n", tag.c_str(),
                           static_cast<int>(to));
      if (status > 199) return status;
    }
  }
  // The entry is moved out before the erase, and the target slot is looked up only afterwards,
  // because with equal times the erase may have removed that very slot.
  ScheduleEntry moved = std::move(*e);
  old_slot->second.erase(e);
  if (old_slot->second.empty()) List.slots.erase(old_slot);
  std::vector<ScheduleEntry>& slot = List.slots[to];
  auto at = slot.begin();
  // The extra word names the entry to insert after; it does not rename the moved one. With a and b
  // in the slot, "a" gives a, moved, b. An unknown tag puts the entry at the end, and no word puts
  // it first.
  if (t.size() > 4) {
    at = find_tag(slot, t[4]);
    if (at != slot.end()) ++at;
  }
  slot.insert(at, std::move(moved));
  sync();
  return status;
}

void schedules_init() {
  set_command_handler("schedule", cmd_schedule);
  set_command_handler("sch_add", cmd_sch_add);
  set_command_handler("sch_rmv", cmd_sch_rmv);
  set_command_handler("sch_mv", cmd_sch_mv);
}

}  // namespace velquor::kernel
