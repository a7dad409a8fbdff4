/*
 * Saves the state held below one level of the design, loads or compares such a save, and dumps
 * memory words. write_level and StatusReader mirror each other record by record: a code, a name, a
 * payload that may hold a nested list, and a zero code to close each list. Loading and comparing
 * both go through read_status_file, which turns the file into Saved entries and checks them
 * against the design before a member is changed or compared. Listings and compares poll the
 * Stopped flag, which is meaningful while an InterruptGuard is alive.
 */
#include "sim/kernel/status_files.h"

#include "sim/model/value_ops.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "runtime/binary_field.h"
#include "runtime/replacing_file.h"
#include "runtime/strings.h"
#include "sim/kernel/commands.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/monitors.h"
#include "sim/kernel/shell_state.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/model/classes.h"
#include "sim/model/design.h"
#include "sim/model/expr.h"
#include "sim/model/literals.h"
#include "sim/model/memory.h"
#include "sim/model/names.h"
#include "sim/model/value_print.h"

namespace velquor::kernel {

namespace {

using model::FACILITY;
using model::MemSegment;
using model::VALUE;

// The first line of a status file, compared whole and with its newline, so a file with any other
// release text is refused.
constexpr char kHeader[] = "Kairo status release 1.1\n";
// One code stands for all task types in a file, so a task's record still fits after its type has
// changed to another kind of task.
constexpr uint16_t kSavedTask = 0x8F79;

// Called after a load has been applied; null means nobody is to be told.
void (*Loaded_hook)() = nullptr;

// ---- interruption: SIGINT and SIGQUIT only set a flag while a listing or compare runs

volatile sig_atomic_t Stopped = 0;
// Storing to a volatile sig_atomic_t is about all a handler may portably do, so the loops look at
// the flag themselves and print the message later.
void stop_listing(int) { Stopped = 1; }

// Swaps in stop_listing for its lifetime and puts the former handlers back on every way out of the
// scope. Copying is forbidden because each copy would restore the handlers again.
class InterruptGuard {
 public:
  InterruptGuard() {
    struct sigaction stop {};
    stop.sa_handler = stop_listing;
    sigemptyset(&stop.sa_mask);
    // Cleared before the handlers go in: an old interruption does not end the new listing, and one
    // that arrives right after installation is not wiped out.
    Stopped = 0;
    sigaction(SIGINT, &stop, &old_int_);
    sigaction(SIGQUIT, &stop, &old_quit_);
  }
  ~InterruptGuard() {
    sigaction(SIGINT, &old_int_, nullptr);
    sigaction(SIGQUIT, &old_quit_, nullptr);
  }
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

 private:
  struct sigaction old_int_ {}, old_quit_ {};
};

// ---- small helpers

struct ValueFree {
  // Constants are not released, so an OwnedValue may hold either a constant or a value of its own.
  void operator()(VALUE* v) const {
    if (v != nullptr && !model::value_is_constant(v)) model::value_free(v);
  }
};
using OwnedValue = std::unique_ptr<VALUE, ValueFree>;

std::string vorn(const FACILITY* f) { return model::print_vorn(model::model_view(), f); }
std::string binary(const VALUE* v) { return v != nullptr ? model::print_bits_binary(v) : "u"; }

bool is_level(uint16_t c) {
  return c == model::kCodeModule || c == model::kCodeCircuitClass || c == model::kCodeCircuit;
}
bool is_task(uint16_t c) { return model::code_is_task(c); }

// The code a member's record carries in a status file; 0 for members without a record.
uint16_t saved_code(const FACILITY* m) {
  const uint16_t c = m->type;
  if (c == model::kCodeRegister || c == model::kCodeRam || c == model::kCodeStage ||
      c == model::kCodeSegment || c == model::kCodeCircuit)
    return c;
  if (is_task(c)) return kSavedTask;
  if (c == model::kCodeSubmodule) return m->instance != nullptr ? m->instance->type : 0;
  return 0;
}

// The payload's layout depends on the code and records carry no length, so the reader cannot step
// over a code it does not know.
bool known_code(uint16_t c) {
  return c == model::kCodeRegister || c == kSavedTask || c == model::kCodeRam ||
         c == model::kCodeStage || c == model::kCodeSegment || c == model::kCodeCircuit ||
         c == model::kCodeModule || c == model::kCodeCircuitClass;
}

// The level whose states a stage or segment names: the stage itself, a segment's parent.
FACILITY* state_owner(FACILITY* m) { return m->type == model::kCodeStage ? m : m->parent; }

// Gives the empty string for no state or for the member itself, the bare name for a state directly
// under the owner, and otherwise one prefix: a state b inside a part a becomes a.b. find_state
// reads the same forms back.
std::string state_string(FACILITY* m) {
  const FACILITY* s = m->state;
  if (s == nullptr || s == m) return "";
  const char* name = s->name != nullptr ? s->name : "";
  if (s->parent == state_owner(m) || s->parent == nullptr) return name;
  return std::string(s->parent->name != nullptr ? s->parent->name : "") + "." + name;
}

// A direct member of `level` by name. Files list members in member order, so the search
// starts after the previous find and rarely goes further than one step.
FACILITY* find_member(FACILITY* level, const char* name, FACILITY*& hint) {
  // The hint must come from the same level. The first loop runs from behind it to the end and the
  // second from the start up to it, so each member is tried once. A miss leaves the hint where it
  // was.
  FACILITY* start = hint != nullptr ? hint->next : level->members;
  for (FACILITY* m = start; m != nullptr; m = m->next)
    if (m->name != nullptr && std::strcmp(m->name, name) == 0) return hint = m;
  for (FACILITY* m = level->members; m != start; m = m->next)
    if (m->name != nullptr && std::strcmp(m->name, name) == 0) return hint = m;
  return nullptr;
}

// The state a state string names, the owner itself for the empty string; null when none.
FACILITY* find_state(FACILITY* owner, const std::string& text) {
  if (text.empty()) return owner;
  FACILITY* hint = nullptr;
  const size_t dot = text.find('.');
  FACILITY* s = nullptr;
  if (dot == std::string::npos) {
    s = find_member(owner, text.c_str(), hint);
  } else {
    FACILITY* part = find_member(owner, text.substr(0, dot).c_str(), hint);
    FACILITY* inner = nullptr;
    if (part != nullptr) s = find_member(part, text.substr(dot + 1).c_str(), inner);
  }
  // The name may belong to a member that is not a state, which counts as not found.
  return s != nullptr && s->type == model::kCodeState ? s : nullptr;
}

// The text lives in one static string, so a result holds only until the next call. Two names must
// be printed by separate statements, as compare does.
const char* record_name(const FACILITY* f) {
  static std::string text;
  text = f->name != nullptr ? std::string(f->name) : vorn(f);
  return text.c_str();
}

// The module argument of the status commands: an instance, circuit class instance or circuit
// (an installed submodule stands for its instance); null after the message.
FACILITY* level_argument(const std::string& path, int& status) {
  FACILITY* f = model::vorn_get(path, nullptr);
  if (f == nullptr) {
    status = error_print("I01", 200, "'%s' is unknown facility.\n", path.c_str());
    return nullptr;
  }
  // A submodule with nothing installed keeps its own type and is turned away by the level test
  // below.
  if (f->type == model::kCodeSubmodule && f->instance != nullptr) f = f->instance;
  if (!is_level(f->type)) {
    status = error_print("I02", 200, "'%s' is illegal facility.\n", path.c_str());
    return nullptr;
  }
  return f;
}

// ---- the binary writer

bool write_memory(std::FILE* out, const FACILITY* m) {
  // Each segment is written as its word count, its last address and its words. The first address
  // is left out because the reader takes it to be one past the previous last, so the segments must
  // follow one another without gaps. A uniform stretch from 0 to 255 is stored as count 1, last
  // 255 and one value.
  for (const MemSegment* s = m->memory; s != nullptr; s = s->next) {
    if (runtime::save_uint32T(out, s->count) != 0 ||
        runtime::save_uint32T(out, static_cast<uint32_t>(s->last)) != 0)
      return false;
    for (uint32_t i = 0; i < s->count; ++i)
      if (model::value_save(out, s->slots[i]) != 0) return false;
  }
  // A count of zero ends the memory, since no real run has it.
  return runtime::save_uint32T(out, 0) == 0;
}

bool write_level(std::FILE* out, FACILITY* level) {
  for (FACILITY* m = level->members; m != nullptr; m = m->next) {
    const uint16_t code = saved_code(m);
    // A segment without a state leaves no record at all. A stage without one is still written,
    // with an empty state string, because its own members follow in the nested list.
    if (code == 0 || (m->type == model::kCodeSegment && m->state == nullptr)) continue;
    if (runtime::save_uint16T(out, code) != 0 || runtime::save_str(out, m->name) != 0) return false;
    bool ok = true;
    if (code == model::kCodeRegister || code == kSavedTask) {
      ok = model::value_save(out, m->value != nullptr ? m->value : model::VALUE_zero) == 0;
    } else if (code == model::kCodeRam) {
      ok = write_memory(out, m);
    } else if (code == model::kCodeStage) {
      ok = runtime::save_str(out, state_string(m).c_str()) == 0 && write_level(out, m);
    } else if (code == model::kCodeSegment) {
      ok = runtime::save_str(out, state_string(m).c_str()) == 0;
    } else if (code == model::kCodeCircuit) {
      ok = write_level(out, m);
    } else {
      // The record bears the submodule's name, while the list holds the members of the instance
      // behind it.
      ok = write_level(out, m->instance);
    }
    if (!ok) return false;
  }
  return runtime::save_uint16T(out, 0) == 0;
}

// ---- the script writer

void script_level(FACILITY* level) {
  // Writes the level as shell commands that would set the same state again. It goes down through
  // stages, circuits and installed submodules and gives up at the next member once Stopped is set.
  for (FACILITY* m = level->members; m != nullptr && !Stopped; m = m->next) {
    const uint16_t c = m->type;
    if (c == model::kCodeRegister || is_task(c)) {
      std::fprintf(speaking, "set %s\t%%B%s ;\n", vorn(m).c_str(), binary(m->value).c_str());
    } else if (c == model::kCodeStage || c == model::kCodeSegment) {
      const std::string s = state_string(m);
      // An empty state is written as a quoted empty word so that the command keeps its second
      // argument.
      std::fprintf(speaking, "set %s\t%s ;\n", vorn(m).c_str(), s.empty() ? "''" : s.c_str());
      if (c == model::kCodeStage) script_level(m);
    } else if (c == model::kCodeRam) {
      const std::string name = vorn(m);
      for (const MemSegment* s = m->memory; s != nullptr && !Stopped; s = s->next) {
        // A uniform run longer than one address shrinks to a single memclr with its bounds. A run
        // of one address, or one with differing words, becomes a memset with the first address and
        // the words in order.
        if (s->uniform() && s->first != s->last) {
          std::fprintf(speaking, "memclr %s X%x X%x %%B%s ;\n", name.c_str(),
                       static_cast<unsigned>(s->first), static_cast<unsigned>(s->last),
                       binary(s->slots[0]).c_str());
          continue;
        }
        std::fprintf(speaking, "memset %s X%x", name.c_str(), static_cast<unsigned>(s->first));
        for (uint32_t i = 0; i < s->count; ++i)
          std::fprintf(speaking, " %%B%s", binary(s->slots[i]).c_str());
        std::fputs(" ;\n", speaking);
      }
    } else if (c == model::kCodeCircuit) {
      script_level(m);
    } else if (c == model::kCodeSubmodule && m->instance != nullptr) {
      script_level(m->instance);
    }
  }
}

// ---- the reader: one pass that checks the whole file and keeps what it would apply

// A run of saved memory words: one value for a uniform run, else one per address.
struct SavedRun {
  uint32_t first = 0;
  uint32_t last = 0;
  bool uniform = true;
  std::vector<OwnedValue> values;  // resized to the memory's width
};

// Holds one checked record. has_state is tested first, then value, and an entry with neither is
// taken as memory runs, so whoever fills one must keep to that order.
struct Saved {
  FACILITY* member = nullptr;
  OwnedValue value;          // register, task
  bool has_state = false;    // stage, segment
  FACILITY* state = nullptr;  // null: no current state
  std::vector<SavedRun> runs;  // ram
};

// Negative so that it cannot be mistaken for 0 or for the result 1 that payload gives a failed
// member.
constexpr int kFormat = -1;

class StatusReader {
 public:
  explicit StatusReader(std::FILE* in) : in_(in) {}

  // Reads and checks the list of `level` (null: skip it). 0, a message status or kFormat.
  int level(FACILITY* level, FACILITY* top) {
    FACILITY* hint = nullptr;
    for (;;) {
      uint16_t code;
      if (runtime::load_uint16T(in_, &code) != 0) return kFormat;
      if (code == 0) return 0;
      char* raw = runtime::load_str(in_);
      if (raw == nullptr) return kFormat;
      const std::string name(raw);
      runtime::str_free(raw);
      if (!known_code(code)) return kFormat;
      FACILITY* m = level != nullptr ? find_member(level, name.c_str(), hint) : nullptr;
      // With a null level nothing is looked up and no message appears; the records are read only
      // to move past them.
      if (level != nullptr) m = check_member(level, top, m, name, code);
      // The payload is read even when the member was refused, because the next record starts right
      // behind it.
      const int r = payload(level, m, code, top);
      if (r == kFormat) return kFormat;
      if (m != nullptr && r == 0) marked_.insert(m);
      // After a message of 200 or more every nesting level returns 0 and the rest of the file
      // stays unread. A result of 0 therefore does not mean success, and callers have to ask
      // status() as well.
      if (status_ >= 200) return 0;
    }
  }

  int status() const { return status_; }
  std::vector<Saved>& saved() { return saved_; }
  bool marked(const FACILITY* f) const { return marked_.count(f) != 0; }

 private:
  void raise(int s) {
    // Keeps the highest status, so a later and milder message cannot hide an earlier one.
    if (s > status_) status_ = s;
  }

  // The member if its record may be applied, else null after the message.
  FACILITY* check_member(FACILITY* level, FACILITY* top, FACILITY* m, const std::string& name,
                         uint16_t code) {
    if (m == nullptr) {
      if (level == top)
        raise(error_print("I01", 200, "'/%s' is unknown facility.\n", name.c_str()));
      else
        raise(error_print("I01", 200, "'%s/%s' is unknown facility.\n", vorn(level).c_str(),
                          name.c_str()));
      return nullptr;
    }
    if (saved_code(m) != code) {
      // Such a submodule has the saved code 0, which matches no record, so it always ends up here
      // and gets a message of its own.
      if (m->type == model::kCodeSubmodule && m->instance == nullptr)
        raise(error_print("I01", 200, "'%s/%s' is not installed.\n", m->name, name.c_str()));
      else
        raise(error_print("I05", 200, "'%s' is different from saved type.\n", vorn(m).c_str()));
      return nullptr;
    }
    return m;
  }

  // Reads one record's payload; returns 1 when the member failed a check, 0, or kFormat.
  int payload(FACILITY* level, FACILITY* m, uint16_t code, FACILITY* top) {
    switch (code) {
      case model::kCodeRegister:
      case kSavedTask: {
        OwnedValue v(model::value_load(in_));
        if (v == nullptr) return kFormat;
        if (m == nullptr) return 1;
        // A register or task must have exactly the saved width, whereas memory words are resized
        // to fit.
        if (v->width != m->width) {
          raise(error_print("I06", 200, "The bit-size of '%s' is different.\n", vorn(m).c_str()));
          return 1;
        }
        Saved s;
        s.member = m;
        s.value = std::move(v);
        saved_.push_back(std::move(s));
        return 0;
      }
      case model::kCodeRam:
        return memory(m);
      case model::kCodeStage:
      case model::kCodeSegment: {
        char* raw = runtime::load_str(in_);
        if (raw == nullptr) return kFormat;
        const std::string text(raw);
        runtime::str_free(raw);
        int failed = m == nullptr ? 1 : 0;
        if (m != nullptr) {
          FACILITY* owner = code == model::kCodeStage ? m : level;
          FACILITY* s = find_state(owner, text);
          // The empty string makes find_state return the owner, meaning no current state. That is
          // accepted only for a member without an initial state.
          if (s == nullptr || (s == owner && m->init_state != nullptr)) {
            raise(error_print("I04", 200, "'%s' is unknown state of %s.\n", text.c_str(),
                              vorn(owner).c_str()));
            failed = 1;
          } else {
            Saved saved;
            saved.member = m;
            saved.has_state = true;
            // From here on no state is expressed as null, not as the owner.
            saved.state = s == owner ? nullptr : s;
            saved_.push_back(std::move(saved));
          }
        }
        // A segment's record ends with its state string. A stage's goes on with a nested list,
        // which must be read even if the stage failed, then with a null level so that none of it
        // is kept.
        if (code == model::kCodeSegment) return failed;
        const int r = this->level(failed ? nullptr : m, top);
        return r == kFormat ? kFormat : failed;
      }
      case model::kCodeCircuit:
      case model::kCodeModule:
      case model::kCodeCircuitClass: {
        FACILITY* inner = m == nullptr ? nullptr : code == model::kCodeCircuit ? m : m->instance;
        const int r = this->level(inner, top);
        return r == kFormat ? kFormat : (m == nullptr ? 1 : 0);
      }
      default:
        return kFormat;
    }
  }

  int memory(FACILITY* m) {
    Saved saved;
    saved.member = m;
    // 64 bits wide so that a run ending at 0xFFFFFFFF moves it to 0x100000000 and not back to 0;
    // any further run is then refused as a format error.
    uint64_t first = 0;
    bool failed = m == nullptr, too_small = false;
    for (;;) {
      uint32_t count, last;
      if (runtime::load_uint32T(in_, &count) != 0) return kFormat;
      if (count == 0) break;
      if (runtime::load_uint32T(in_, &last) != 0) return kFormat;
      // A run may not end before it starts, and its count must be 1 or the full size. With first 0
      // and last 7, a count of 8 gives one word per address, 1 gives a uniform run, and 3 is a
      // format error.
      if (last < first || (count != 1 && count != last - first + 1)) return kFormat;
      if (!failed && last >= m->length && !too_small) {
        too_small = true;
        raise(error_print("I07", 200, "Address range of '%s' is too small.\n", vorn(m).c_str()));
      }
      SavedRun run;
      run.first = static_cast<uint32_t>(first);
      run.last = last;
      run.uniform = count == 1;
      for (uint64_t i = 0; i < count; ++i) {
        OwnedValue v(model::value_load(in_));
        if (v == nullptr) return kFormat;
        // Words beyond the memory are read but never kept.
        if (failed || too_small || first + i >= m->length) continue;
        VALUE* r = model::value_resize(v.get(), m->width);
        // When value_resize hands back the same object, release passes ownership on, otherwise
        // both holders would free it. When it returns another one, the original is freed with v.
        run.values.emplace_back(r == v.get() ? v.release() : r);
      }
      if (!failed && !too_small) saved.runs.push_back(std::move(run));
      first = static_cast<uint64_t>(last) + 1;
    }
    if (failed) return 1;
    if (too_small) return 1;
    // first is now one past the last address read. Together with the check for too large an
    // address, this means the runs must cover the memory exactly: for length 256 the final run has
    // to end at 255.
    if (first < m->length) {
      raise(error_print("I08", 200, "Address range of '%s' is too large.\n", vorn(m).c_str()));
      return 1;
    }
    saved_.push_back(std::move(saved));
    return 0;
  }

  std::FILE* in_;
  int status_ = 0;
  std::vector<Saved> saved_;
  // Members whose records passed their checks; check_saved reports those that are absent here.
  std::unordered_set<const FACILITY*> marked_;
};

// Every member that holds state and that the file did not give a value is reported.
int check_saved(const StatusReader& reader, FACILITY* level) {
  int status = 0;
  for (FACILITY* m = level->members; m != nullptr; m = m->next) {
    const uint16_t c = m->type;
    // Constants and roms hold no saved state, so the file never has them.
    const bool holds_state = c >= 0x8800 && c <= 0x8FFF && c != model::kCodeState &&
                             c != model::kCodeConstant && c != model::kCodeRom;
    // Follows write_level, which leaves out a segment without a state, so its absence from the
    // file is no error.
    const bool stateless = (c == model::kCodeStage || c == model::kCodeSegment) && m->state == nullptr;
    if (holds_state && !stateless && !reader.marked(m))
      status = std::max(status, error_print("I21", 200, "The value for '%s' is not saved.\n",
                                            vorn(m).c_str()));
    if (c == model::kCodeStage || c == model::kCodeCircuit)
      status = std::max(status, check_saved(reader, m));
    else if (c == model::kCodeSubmodule && m->instance != nullptr)
      status = std::max(status, check_saved(reader, m->instance));
  }
  return status;
}

// Copies the checked runs into the memory, uniform ones with a single mem_clear. In the others
// values is indexed by the distance from the run's start: with first 16, address 19 takes
// values[3].
void apply_memory(FACILITY* m, std::vector<SavedRun>& runs) {
  for (SavedRun& r : runs) {
    if (m->length == 0 || r.first >= m->length) break;
    // Since last is at most length - 1, it stays below 0xFFFFFFFF and the address loop below
    // cannot wrap around.
    const uint32_t last = r.last < m->length ? r.last : m->length - 1;
    if (r.uniform) {
      model::mem_clear(m, r.first, last, r.values[0].get());
      continue;
    }
    model::mem_allocate(m, r.first, last);
    for (uint32_t a = r.first; a <= last; ++a) model::mem_update(m, a, r.values[a - r.first].get());
  }
}

// Through the set path, as a set command would: a task started or stopped here counts in its
// stage, and a register keeps its present bits where the saved value has pseudo bits.
void apply(Saved& s) {
  FACILITY* m = s.member;
  if (s.has_state) {
    vorn_set(m, nullptr, s.state);
  } else if (s.value == nullptr) {
    apply_memory(m, s.runs);
  } else if (is_task(m->type) || (m->value != nullptr && !model::value_is_constant(m->value))) {
    vorn_set(m, s.value.get());
  } else {
    // A register whose value is missing or constant has no storage of its own to write into, so it
    // receives a fresh copy; the saved value stays with the reader.
    m->value = model::value_cpy(s.value.get(), nullptr);
  }
}

// ---- the compare pass

int report_values(const char* name, const VALUE* current, const VALUE* saved) {
  const int status = error_print("X10", 1, "Different status on '%s'.\n", name);
  error_print_cont("\tcurrent=%%B%s", binary(current).c_str());
  error_print_cont(" saved=%%B%s\n", binary(saved).c_str());
  return status;
}

int compare_memory(FACILITY* m, const std::vector<SavedRun>& runs) {
  int status = 0;
  const std::string name = vorn(m);
  // Runs and segments both ascend, so cur only moves forward and the memory is passed once,
  // however the two are divided.
  MemSegment* cur = m->memory;
  for (const SavedRun& r : runs) {
    const uint32_t last = r.last < m->length ? r.last : m->length - 1;
    for (uint32_t a = r.first; a <= last && cur != nullptr;) {
      if (Stopped || status >= 200) return status;
      while (cur != nullptr && static_cast<uint32_t>(cur->last) < a) cur = cur->next;
      if (cur == nullptr) break;
      uint32_t end = a;
      const VALUE* saved = r.values[r.uniform ? 0 : a - r.first].get();
      const VALUE* now = cur->slot(static_cast<int32_t>(a));
      if (r.uniform && cur->uniform()) {
        // Where both sides are uniform, one comparison covers their overlap. A saved run 0 to FF
        // against a segment 0 to 7F is compared once up to 7F and goes on at 80. In all other
        // cases each step covers a single address.
        end = static_cast<uint32_t>(cur->last) < last ? static_cast<uint32_t>(cur->last) : last;
      }
      if (model::value_match(now, saved) == 0) {
        status = std::max(status, error_print("X10", 1, "Different status on '%s' from X%x to X%x.\n",
                                              name.c_str(), a, end));
        error_print_cont("\tcurrent=%%B%s", binary(now).c_str());
        error_print_cont(" saved=%%B%s\n", binary(saved).c_str());
      }
      // Adding 1 to the highest address would wrap to 0 and start the run over.
      if (end == 0xFFFFFFFFu) break;
      a = end + 1;
    }
  }
  return status;
}

int compare(Saved& s, FACILITY* level_of_segment) {
  FACILITY* m = s.member;
  if (s.has_state) {
    FACILITY* owner = m->type == model::kCodeStage ? m : level_of_segment;
    // A null state is replaced by the owner on both sides, so a member with no state equals a
    // saved empty state, and record_name has something to print.
    const FACILITY* now = m->state != nullptr ? m->state : owner;
    const FACILITY* saved = s.state != nullptr ? s.state : owner;
    if (now == saved) return 0;
    const int status = error_print("X10", 1, "Different status on '%s'.\n", vorn(m).c_str());
    error_print_cont("\tcurrent=%s", record_name(now));
    error_print_cont(" saved=%s\n", record_name(saved));
    return status;
  }
  if (s.value != nullptr) {
    // A member without a value is compared as unknown.
    const VALUE* now = m->value != nullptr ? m->value : model::VALUE_unknown;
    if (model::value_match(now, s.value.get()) != 0) return 0;
    return report_values(vorn(m).c_str(), now, s.value.get());
  }
  return compare_memory(m, s.runs);
}

// Steps shared by stload and stcmp: opens, checks the header, reads and checks the file.
// Returns the reader's status (0 when the file may be applied or compared).
int read_status_file(const Tokens& t, FACILITY*& level, std::unique_ptr<StatusReader>& reader) {
  // reader stays null until the header has been accepted, so the commands use a null reader to
  // tell that there is nothing to work on.
  if (t.size() < 3) return error_print("U00", 200, "Usage: %s <module> <file-spec>.\n", Command.c_str());
  if (TOP_module == nullptr) return error_print("I00", 200, "Now in Chaos.\n");
  int status = 0;
  level = level_argument(t[1], status);
  if (level == nullptr) return status;
  // The stream is closed on return although the reader lives on. After that only its stored
  // results may be used; calling level again would read from a closed file.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(t[2].c_str(), "rb"), std::fclose);
  if (in == nullptr) return error_print("X01", 200, "Failed to open %s.\n", t[2].c_str());
  char line[32];
  if (std::fgets(line, sizeof line, in.get()) == nullptr || std::strcmp(line, kHeader) != 0)
    return error_print("X21", 200, "'%s' is not a KAIRO status file.\n", t[2].c_str());
  reader = std::make_unique<StatusReader>(in.get());
  if (reader->level(level, TOP_module) == kFormat)
    return std::max(reader->status(),
                    error_print("X22", 200, "'%s' is illegal format.\n", t[2].c_str()));
  status = reader->status();
  // Skipped after a serious message, because reading then stopped early and members that merely
  // were not reached would be reported as unsaved.
  if (status < 200) status = std::max(status, check_saved(*reader, level));
  return status;
}

}  // namespace

// There is room for one hook: a new one replaces the last, and null removes it.
void set_status_loaded_hook(void (*hook)()) { Loaded_hook = hook; }

int cmd_stsave(Tokens& t) {
  if (t.size() < 2)
    return error_print("U00", 200, "Usage: %s <module> [<file-spec>].\n", Command.c_str());
  if (TOP_module == nullptr) return error_print("I00", 200, "Now in Chaos.\n");
  int status = 0;
  FACILITY* level = level_argument(t[1], status);
  if (level == nullptr) return status;
  // Without a file name the state goes to the shell's output as commands, and only this form can
  // be interrupted.
  if (t.size() < 3) {
    InterruptGuard guard;
    script_level(level);
    if (Stopped) return error_print("X10", 200, "Stopped by interruption.\n");
    return 0;
  }
  // The old file stays whole until the new one is.
  runtime::ReplacingFile out(t[2]);
  if (out.get() == nullptr) return error_print("X01", 200, "Failed to open %s.\n", t[2].c_str());
  const bool ok = std::fputs(kHeader, out.get()) >= 0 && write_level(out.get(), level);
  // commit is not reached after a failed write, so a partly written file does not take the old
  // one's place.
  if (!ok || !out.commit())
    return error_print("X02", 200, "Failed to write file '%s'.\n", t[2].c_str());
  return 0;
}

int cmd_stload(Tokens& t) {
  FACILITY* level = nullptr;
  std::unique_ptr<StatusReader> reader;
  const int status = read_status_file(t, level, reader);
  // A status below 200 does not stop the load; it is returned at the end.
  if (reader == nullptr || status >= 200) return status;
  // A task the file gives an unknown value is refused before anything is applied: a load
  // takes the whole file or nothing of it.
  for (const Saved& s : reader->saved()) {
    if (s.has_state || s.value == nullptr || !is_task(s.member->type)) continue;
    VALUE low;
    // Picks up all bits of the task from width - 1 down to 0, so a single unknown bit is enough to
    // refuse the load. A width of 0 is treated as bit 0 alone.
    model::vorn_pickup(s.value.get(), s.member->width > 0 ? s.member->width - 1 : 0, 0, &low);
    if (model::value_unknown(&low).found)
      return error_print("I04", 200,
                         "Neither tasks nor control-terminals '%s' can be set to unknown.\n",
                         vorn(s.member).c_str());
  }
  // Entries are applied in file order, which puts a stage's state before the members inside the
  // stage.
  for (Saved& s : reader->saved()) apply(s);
  // Announced once, after the last entry, so neither the monitors nor the hook are told of a
  // half-loaded design.
  mon_changed();
  if (Loaded_hook != nullptr) Loaded_hook();
  return status;
}

int cmd_stcmp(Tokens& t) {
  // Set up before the file is read, so an interruption during reading is noticed too and ends the
  // compare before its first member.
  InterruptGuard guard;
  FACILITY* level = nullptr;
  std::unique_ptr<StatusReader> reader;
  int status = read_status_file(t, level, reader);
  if (reader == nullptr || status >= 200) return status;
  for (Saved& s : reader->saved()) {
    if (Stopped || status >= 200) break;
    // The highest status wins, and the loop goes on to further members as long as it stays below
    // 200.
    status = std::max(status, compare(s, s.member->parent));
  }
  if (Stopped) status = std::max(status, error_print("X10", 200, "Stopped by interruption.\n"));
  return status;
}

int cmd_memdmp(Tokens& t) {
  if (t.size() < 2) return error_print("U00", 200, "Usage: %s <mem> [<from> [<to>]]\n", Command.c_str());
  if (TOP_module == nullptr) return error_print("I00", 200, "Now in Chaos.\n");
  FACILITY* m = model::vorn_get(t[1], nullptr);
  if (m == nullptr) return error_print("I01", 200, "'%s' is unknown memory.\n", t[1].c_str());
  if (!model::code_is_memory(m->type))
    return error_print("I02", 200, "'%s' is not a memory.\n", t[1].c_str());
  // For a memory of length 0 the upper bound wraps to 0xFFFFFFFF, but the length test below
  // returns before it is used.
  uint32_t bounds[2] = {0, m->length - 1};
  for (size_t i = 2; i < t.size() && i < 4; ++i) {
    const uint32_t* v = model::get_int(t[i].c_str());
    if (v == nullptr) return error_print("U03", 200, "'%s' is illegal integer.\n", t[i].c_str());
    if (*v >= m->length) return error_print("U01", 200, "%X is out of range of %s.\n", *v, t[1].c_str());
    // One address sets the start only, so the dump then runs to the end of the memory. Two
    // addresses may come in either order, as they are swapped below.
    bounds[i - 2] = *v;
  }
  if (m->length == 0) return 0;
  uint32_t from = bounds[0], to = bounds[1];
  if (from > to) std::swap(from, to);
  InterruptGuard guard;
  for (MemSegment* s = m->memory; s != nullptr && !Stopped; s = s->next) {
    const uint32_t first = static_cast<uint32_t>(s->first), last = static_cast<uint32_t>(s->last);
    if (last < from) continue;
    if (first > to) break;
    // Cuts the segment down to the part asked for: a segment from 10 to 1F with a request for 18
    // to 30 prints 18 to 1F.
    const uint32_t lo = first > from ? first : from, hi = last < to ? last : to;
    if (s->uniform() && lo < hi) {
      std::fprintf(speaking, "X%x-X%x ", lo, hi);
      model::expr_print_bval(s->slots[0], speaking);
      std::fputc('\n', speaking);
      continue;
    }
    // Leaves by comparing with hi after printing, so hi itself is included and the address is
    // never raised past it.
    for (uint32_t a = lo; !Stopped; ++a) {
      std::fprintf(speaking, "X%x-X%x ", a, a);
      model::expr_print_bval(s->slot(static_cast<int32_t>(a)), speaking);
      std::fputc('\n', speaking);
      if (a == hi) break;
    }
  }
  if (Stopped) return error_print("X10", 200, "Stopped by interruption.\n");
  return 0;
}

// Ties the four handlers to the names typed at the shell; until it has run, none of them is
// reachable by name from here.
void status_files_init() {
  set_command_handler("stsave", cmd_stsave);
  set_command_handler("stload", cmd_stload);
  set_command_handler("stcmp", cmd_stcmp);
  set_command_handler("memdmp", cmd_memdmp);
}

}  // namespace velquor::kernel
