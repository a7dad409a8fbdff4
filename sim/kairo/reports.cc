// Requests, reports, print formats and the schedule.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <map>

#include "sim/kairo/commands.h"
#include "sim/kairo/driver.h"
#include "sim/kairo/values.h"
#include "sim/kernel/sim_kernel.h"
#include "sim/model/activation.h"

namespace velquor::kairo {

namespace {

// One conversion of a compiled format, bound to its facility (or the time).
struct Item {
  char letter = 'x';
  // Zero prints the text at its natural length; a positive width pads or cuts it to exactly that
  // many characters.
  int width = 0;
  // Used only for memories; bind() keeps it within the memory's length and sets it to 0 for other
  // facilities.
  long address = 0;
  // Stays null for a time conversion and when bind() refuses the name; the latter then prints as
  // blanks of the item's width.
  FACILITY* facility = nullptr;
};

// A literal character, or a conversion with its flags and print characters.
struct Piece {
  bool conversion = false;
  char ch = 0;
  // Bits 0x08 and 0x04 select the drive direction to show. With both set, or both cleared, the
  // value prints whoever drives it.
  std::uint8_t flags = 0x8C;
  char chars[4] = {};
  bool own_chars = false;
  // Index into Format::items, not a pointer, because that vector still grows while the format is
  // compiled. -1 means no facility token was left, and the piece prints nothing.
  int item = -1;
};

// A format compiled once and printed many times. Names are resolved by compile() alone, so the
// items keep raw facility pointers and later printing does no lookup.
struct Format {
  std::vector<Piece> pieces;
  std::vector<Item> items;
};

// Keys need not be unique: switching and removal act on every report with the key, while a move
// takes the first one. The order in Reports is the print order.
struct Report {
  bool on = true;
  std::string key;
  Format format;
};

// The command holds the script text first and then its positional arguments, the layout
// eval_tokens() expects.
struct Entry {
  std::string key;
  Tokens command;
};

// Holds the targets that ablt_target() gives, not the terminals as named, and req_add() sets
// kFlagRequested on each one it puts in.
std::vector<FACILITY*> Requests;  // newest first
std::vector<Report> Reports;
// Keyed by absolute time, so the first node is the next one due. Entries of one time run in vector
// order, and a time whose last entry is taken out loses its node too.
std::map<std::int32_t, std::vector<Entry>> Schedule;

bool is_data_terminal(const FACILITY* f) {
  return model::code_is_terminal_family(f->type) && !model::code_is_instr_terminal(f->type);
}

// Resolves a token such as "name" or "name@address" into the item. Address faults are reported and
// repaired, so the item still prints; an unknown or valueless facility leaves the item unbound.
void bind(Item& item, const std::string& token) {
  std::string name = token;
  const std::size_t at = token.find('@');
  bool has_address = false;
  if (at != std::string::npos) {
    name = token.substr(0, at);
    has_address = true;
    const std::uint32_t* a = get_int(token.substr(at + 1));
    // A malformed or too large address becomes -1, which the range checks below turn into a
    // message and address 0, but only if the facility is a memory.
    item.address = a == nullptr || *a > 0x7FFFFFFFu ? -1 : static_cast<long>(*a);
  }
  FACILITY* f = lookup(name);
  if (f == nullptr) {
    std::fprintf(claiming, "Error :(format)'%s' is unknown facility\n", name.c_str());
    return;
  }
  if (!model::code_valued(f->type)) {
    std::fprintf(claiming, "Error :(format)'%s' is illegal facility for print or report.\n", name.c_str());
    return;
  }
  if (!model::code_is_memory(f->type)) {
    if (has_address) std::fprintf(claiming, "Error :(format)'%s' is not memory\n", name.c_str());
    item.address = 0;
  } else if (item.address < 0) {
    std::fprintf(claiming, "Error :(format)'%s' contains illegal address. Assumed 0.\n", name.c_str());
    item.address = 0;
  } else if (item.address >= static_cast<long>(f->length)) {
    // The address falls back to the last valid one: for length 16, address 20 becomes 15.
    item.address = static_cast<long>(f->length) - 1;
    std::fprintf(claiming, "Error :(format)'%s' contains illegal address. Assumed %d.\n", name.c_str(),
                 static_cast<int>(item.address));
  }
  // Set last, so that both early returns leave it null and item_text() yields an empty text.
  item.facility = f;
}

// Compiles a format with the facility tokens from `next` on.
Format compile(const std::string& text, Tokens& t, std::size_t next) {
  Format fmt;
  std::size_t i = 0;
  auto literal = [&](char c) {
    Piece p;
    p.ch = c;
    fmt.pieces.push_back(p);
  };
  while (i < text.size()) {
    const char c = text[i++];
    if (c == '\\') {
      // A lone backslash at the end of the format is dropped.
      if (i >= text.size()) break;
      const char d = text[i++];
      // Any other escaped character stands for itself. This is how a percent sign is printed,
      // since in "%%" the second one would be taken as a conversion letter.
      literal(d == 'n' ? '\n' : d == 't' ? '\t' : d);
      continue;
    }
    if (c != '%') {
      literal(c);
      continue;
    }
    Piece p;
    p.conversion = true;
    std::memcpy(p.chars, UZ01, 4);
    int width = 0, digits = 0;
    // Width digits, print characters and direction marks may come in any order; the first other
    // character ends the loop and is the conversion letter.
    while (i < text.size()) {
      const char d = text[i];
      if (d >= '0' && d <= '9') {
        // Only the first seven digits count, which keeps the width at 9999999 or less and the int
        // from overflowing; further digits are skipped.
        if (digits++ < 7) width = width * 10 + (d - '0');
        ++i;
      } else if (d == '[') {
        p.flags |= 0x02;
        p.own_chars = true;
        ++i;
        int k = 0;
        while (i < text.size() && text[i] != ']') {
          // Each character fills its own place and all later ones, so the last one given repeats:
          // "[ab]" yields a, b, b, b. Characters after the fourth are ignored.
          if (k < 4) for (int j = k; j < 4; ++j) p.chars[j] = text[i];
          ++k;
          ++i;
        }
        // Steps over the closing bracket; without one, the rest of the format was consumed as
        // print characters.
        if (i < text.size()) ++i;
      } else if (d == '<') {
        // Leaves only 0x08 of the direction pair, which shows values driven from outside the
        // module; '>' leaves 0x04 for those driven from inside.
        p.flags &= static_cast<std::uint8_t>(~0x04);
        ++i;
      } else if (d == '>') {
        p.flags &= static_cast<std::uint8_t>(~0x08);
        ++i;
      } else {
        break;
      }
    }
    // An unknown letter is consumed as well and prints as 'x', as does a conversion that the end
    // of the format cuts off.
    char letter = 'x';
    if (i < text.size()) {
      const char l = text[i++];
      if (std::strchr("BDOXbdox", l) != nullptr) letter = l;
      else if (l == 'S' || l == 's') letter = 's';
      else if (l == 'T' || l == 't') letter = 't';
    }
    Item item;
    item.letter = letter;
    item.width = width;
    // The time needs no facility, so it must not use up a token: in "%t %x" the first facility
    // belongs to the %x.
    if (letter == 't') {
      p.item = static_cast<int>(fmt.items.size());
      fmt.items.push_back(item);
    } else if (next < t.size()) {
      // The item is added even if bind() refused the token, so the following conversions keep
      // their own facilities.
      bind(item, t[next++]);
      p.item = static_cast<int>(fmt.items.size());
      fmt.items.push_back(item);
    }
    fmt.pieces.push_back(p);
  }
  return fmt;
}

// The first write of this step that was not refused, or null.
const model::WriteRecord* first_write(FACILITY* f, long address) {
  model::SimRecord& rec = kernel::sim_record(f);
  if (model::code_is_memory(f->type)) {
    for (std::size_t i = 0; i < rec.naddresses; ++i) {
      if (rec.addresses[i].address != static_cast<std::uint32_t>(address)) continue;
      for (const auto& w : rec.addresses[i].writes)
        if (!(w.status & kernel::kRejected)) return &w;
    }
    return nullptr;
  }
  for (const auto& w : rec.writes)
    if (!(w.status & kernel::kRejected)) return &w;
  return nullptr;
}

// Whether the facility's value comes from outside (or from inside) its module this step.
bool driven_from_outside(FACILITY* f, long address) {
  // Writes are looked up on the terminal's target, but the module compared below is that of the
  // facility as named.
  FACILITY* t = model::code_is_terminal_family(f->type) ? model::ablt_target(f) : f;
  if (const model::WriteRecord* w = first_write(t, address)) {
    // A write without a source counts as coming from outside.
    return w->source == nullptr ||
           model::vorn_get_module(w->source->owner) != model::vorn_get_module(f);
  }
  // With no accepted write in this step, the type code decides for these four types; for the
  // others it is whether kFSet is on at the target.
  switch (f->type) {
    case 0x843D: case 0x853D: return true;
    case 0x863D: case 0x873D: return false;
    default: return (t->flags & kernel::kFSet) != 0;
  }
}

std::string item_text(const Item& item, const Piece& p) {
  if (item.letter == 't') return TOP_module == nullptr ? "Genesis" : std::to_string(Environment.time);
  FACILITY* f = item.facility;
  if (f == nullptr) return "";
  // Without characters of its own, a conversion reads UZ01 at print time and not the copy made by
  // compile().
  const char* chars = p.own_chars ? p.chars : UZ01;
  char z_chars[4];
  const int dir = p.flags & 0x0C;
  if (dir == 0x08 || dir == 0x04) {
    const bool outside = driven_from_outside(f, item.address);
    if ((dir == 0x08 && !outside) || (dir == 0x04 && outside)) {
      // A value driven from the wrong side is still formatted, but with the second print character
      // in all four places, so the text keeps its usual shape.
      for (char& c : z_chars) c = chars[1];
      chars = z_chars;
    }
  }
  // For a terminal, 's' prints who drives it instead of its value: YOURSELF when kFSet is on, else
  // the owner of the first recorded write's source. For other facilities it falls through to a
  // plain 'x' value.
  if (item.letter == 's' && model::code_is_terminal_family(f->type)) {
    FACILITY* t = model::ablt_target(f);
    if (t->flags & kernel::kFSet) return "YOURSELF";
    if ((t->flags & 0x0041) != 0x0041) return "";
    const model::SimRecord& rec = kernel::sim_record(t);
    if (rec.writes.empty() || rec.writes.front().source == nullptr) return "UNKNOWN";
    return print_vorn(rec.writes.front().source->owner);
  }
  const char letter = item.letter == 's' ? 'x' : item.letter;
  // A facility without a printable value yields an empty text, which do_report() still pads to the
  // width.
  return print_value(f, static_cast<std::uint32_t>(item.address), letter, chars).value_or("");
}

// Settles pending activity first so that the printed values are up to date. No newline is added at
// the end; the format must contain its own.
void do_report(const Format& fmt) {
  settle_if_needed();
  for (const Piece& p : fmt.pieces) {
    if (!p.conversion) {
      std::fputc(p.ch, speaking);
      continue;
    }
    if (p.item < 0) continue;
    const Item& item = fmt.items[static_cast<std::size_t>(p.item)];
    std::string s = item_text(item, p);
    // resize() cuts as well as pads: at width 4, "12345" prints as "1234" and "7" as "7" with
    // three blanks after it.
    if (item.width > 0) s.resize(static_cast<std::size_t>(item.width), ' ');
    std::fputs(s.c_str(), speaking);
  }
}

// Shared by request and report. It returns 1 after showing the switch, which tells the caller to
// add its own listing and then return 0; otherwise 0 for success or -1 after the usage message.
int switch_command(Tokens& t, int& word, const char* show, const char* usage, bool with_do) {
  if (t.size() < 2) {
    std::fprintf(speaking, show, word ? "ON" : "OFF");
    return 1;
  }
  if (t[1] == "on") word = 1;
  else if (t[1] == "off") word = 0;
  else if (with_do && t[1] == "do") {
    // Prints the reports that are on and leaves the switch word as it was.
    for (const Report& r : Reports)
      if (r.on) do_report(r.format);
  } else {
    std::fputs(usage, claiming);
    return -1;
  }
  return 0;
}

// Takes any number of keys; one that matches no report is passed over silently.
void switch_reports(Tokens& t, bool on) {
  for (std::size_t i = 1; i < t.size(); ++i)
    for (Report& r : Reports)
      if (r.key == t[i]) r.on = on;
}

// A schedule time: n, or +n from now; false when the text is none.
bool schedule_time(const std::string& text, std::int64_t* time) {
  const bool plus = !text.empty() && text[0] == '+';
  const std::uint32_t* n = get_int(plus ? text.substr(1) : text);
  // The limit applies to the number itself, and the sum is formed in 64 bits and checked again, so
  // a result that passes fits the schedule's 32-bit key. At time 10, "+5" gives 15.
  if (n == nullptr || *n > 0x7FFFFFFFu) return false;
  *time = plus ? std::int64_t{Environment.time} + *n : std::int64_t{*n};
  return *time <= 0x7FFFFFFF;
}

// Returns -1 so that a handler can report and fail in one statement; random_time() passes the same
// value on as its failure mark.
int sch_error(const char* text) {
  std::fputs(text, claiming);
  return -1;
}

// Both ends are included: 3 and 7 give a remainder of 0 to 4 and thus 3 to 7. It needs max >= min,
// which random_time() ensures by swapping.
long rnd_uniform(long min, long max) { return min + random() % (max - min + 1); }

long rnd_exponential(long min, long max, double mean) {
  for (;;) {
    // The added 1 and 2 keep u strictly between 0 and 1, so the logarithm is finite. With mean 10,
    // u = 0.5 gives 6.93, rounded to 7.
    const double u = (static_cast<double>(random()) + 1.0) / (static_cast<double>(RAND_MAX) + 2.0);
    const long v = std::lround(-mean * std::log(u));
    // Values outside the interval are drawn again, not clamped, so they do not pile up at its
    // ends.
    if (v >= min && v <= max) return v;
  }
}

long rnd_normal(long min, long max, double mean, double variance) {
  for (;;) {
    const double u1 = (static_cast<double>(random()) + 1.0) / (static_cast<double>(RAND_MAX) + 2.0);
    const double u2 = static_cast<double>(random()) / static_cast<double>(RAND_MAX);
    // Box-Muller transform: two uniform numbers give one standard normal value. u1 must not be 0
    // because of its logarithm; u2 may be.
    const double z = std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * M_PI * u2);
    // The argument is the variance, not the deviation: with mean 100 and variance 25, z = 1.2
    // gives 106.
    const long v = std::lround(mean + z * std::sqrt(variance));
    if (v >= min && v <= max) return v;
  }
}

bool real_of(const std::string& s, double* v) {
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  // The whole text must be a number, so "1.5x" and an empty text fail.
  return !s.empty() && end != nullptr && *end == '\0';
}

// The time of sch_add from the tokens at `i`, which it moves past; -1 after a message.
std::int64_t random_time(Tokens& t, std::size_t& i) {
  // The letter after '%' picks the distribution, in either case. The caller has checked that the
  // token has at least two characters.
  const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(t[i][1])));
  ++i;
  if (i >= t.size()) return sch_error("Error :(sch_add)Minimum interval must be specified on random generation.\n");
  const std::uint32_t* a = get_int(t[i]);
  if (a == nullptr) return sch_error("Error: (sch_add)Specified minimum interval is in illegal formula.\n");
  long min = static_cast<long>(*a);
  if (++i >= t.size()) return sch_error("Error :(sch_add)Maximum interval must be specified on random generation.\n");
  const std::uint32_t* b = get_int(t[i]);
  if (b == nullptr) return sch_error("Error: (sch_add)Specified maximum interval is in illegal formula.\n");
  long max = static_cast<long>(*b);
  ++i;
  // Bounds given in the wrong order are accepted, and the generators rely on min <= max.
  if (max < min) std::swap(min, max);
  if (kind == 'U') return Environment.time + rnd_uniform(min, max);
  // Checked only after both bounds were parsed, so a bad bound is reported before an unknown
  // distribution.
  if (kind != 'E' && kind != 'N') return sch_error("Error: (sch_add)Unknown distribution type.\n");
  if (i >= t.size())
    return sch_error(kind == 'E' ? "Error :(sch_add)Mean interval must be specified on exponential distribution.\n"
                                 : "Error :(sch_add)Mean interval must be specified on normal distribution.\n");
  double mean;
  if (!real_of(t[i++], &mean)) return sch_error("Error: (sch_add)Specified mean interval is in illegal formula.\n");
  if (kind == 'E') return Environment.time + rnd_exponential(min, max, mean);
  if (i >= t.size()) return sch_error("Error :(sch_add)Square variance must be specified on normal distribution.\n");
  double variance;
  if (!real_of(t[i++], &variance)) return sch_error("Error: (sch_add)Specified square variance is in illegal formula.\n");
  return Environment.time + rnd_normal(min, max, mean, variance);
}

// Unlinks the first entry with the key at a time; false when there is none.
bool take_entry(std::int32_t time, const std::string& key, Entry* out) {
  auto node = Schedule.find(time);
  if (node == Schedule.end()) return false;
  auto& entries = node->second;
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->key != key) continue;
    *out = std::move(*it);
    entries.erase(it);
    // Dropping the empty node keeps schedule_due() from seeing a time that has nothing to run.
    if (entries.empty()) Schedule.erase(node);
    return true;
  }
  return false;
}

}  // namespace

void do_reports() {
  for (const Report& r : Reports)
    if (r.on) do_report(r.format);
}

// Compares the earliest time only. This relies on sch_add() and sch_mv() accepting future times
// alone: a time already passed would stay in front and hold back the later ones.
bool schedule_due() { return !Schedule.empty() && Schedule.begin()->first == Environment.time; }

// Needs a non-empty schedule, which schedule_due() establishes.
int do_schedule() {
  // The entries leave the schedule before any of them runs, since their commands may themselves
  // add, move or remove entries and would otherwise change the vector being walked.
  std::vector<Entry> entries = std::move(Schedule.begin()->second);
  Schedule.erase(Schedule.begin());
  for (Entry& e : entries) {
    const void* base = eval_tokens(std::move(e.command));
    // An entry refused for nesting depth is skipped. On quit the remaining entries of this time
    // are dropped, as they were already unlinked.
    if (base != nullptr && do_cmd(base) == kQuit) return kQuit;
  }
  return 0;
}

// Swaps the pointer in place, so the request keeps its position in the list.
void request_relink(FACILITY* old, FACILITY* link) {
  for (FACILITY*& f : Requests)
    if (f == old) {
      f = link;
      break;
    }
}

int request(Tokens& t) {
  const int s = switch_command(t, Environment.request, "<request switch %s>\n",
                               "Error: (request)Usage 'request [on|off]'\n", false);
  if (s == 1) {
    for (const FACILITY* f : Requests) std::fprintf(speaking, "%s\n", print_vorn(f).c_str());
    return 0;
  }
  return s;
}

// A bad name is reported and skipped; the other names are still added and the command succeeds.
int req_add(Tokens& t) {
  for (std::size_t i = 1; i < t.size(); ++i) {
    FACILITY* f = lookup(t[i]);
    if (f == nullptr) {
      std::fprintf(claiming, "Error: (req_add)%s is unknown facility.\n", t[i].c_str());
      continue;
    }
    if (!is_data_terminal(f)) {
      std::fprintf(claiming, "Error: (req_add)%s is not a data terminal.\n", t[i].c_str());
      continue;
    }
    FACILITY* target = model::ablt_target(f);
    target->flags |= model::kFlagRequested;
    Requests.insert(Requests.begin(), target);
  }
  return 0;
}

int req_rmv(Tokens& t) {
  for (std::size_t i = 1; i < t.size(); ++i) {
    FACILITY* f = lookup(t[i]);
    if (f == nullptr || !is_data_terminal(f)) continue;
    // Resolved as in req_add(), so the flag and the list entry are found through the same target.
    FACILITY* target = model::ablt_target(f);
    target->flags &= static_cast<std::uint16_t>(~model::kFlagRequested);
    auto it = std::find(Requests.begin(), Requests.end(), target);
    if (it != Requests.end()) Requests.erase(it);
  }
  return 0;
}

int report(Tokens& t) {
  const int s = switch_command(t, Environment.report, "<report switch %s>\n",
                               "Error: (report)Usage 'report [on|off|do]'\n", true);
  if (s == 1) {
    for (const Report& r : Reports) std::fprintf(speaking, "%-32s%s\n", r.key.c_str(), r.on ? "ON" : "OFF");
    return 0;
  }
  return s;
}

int rpt_on(Tokens& t) {
  switch_reports(t, true);
  return 0;
}

int rpt_off(Tokens& t) {
  switch_reports(t, false);
  return 0;
}

int add_rpt(Tokens& t) {
  if (t.size() < 3) {
    std::fputs("Error: (rpt_add)Usage 'rpt_add <key> <format> {<facilities>}*'\n", claiming);
    return -1;
  }
  Report r;
  r.key = t[1];
  // Facility tokens start after the key and the format. Errors in them are reported by bind(), but
  // the report is still added.
  r.format = compile(t[2], t, 3);
  Reports.push_back(std::move(r));
  return 0;
}

int rm_rpt(Tokens& t) {
  if (t.size() < 2) return 0;
  std::erase_if(Reports, [&](const Report& r) { return r.key == t[1]; });
  return 0;
}

// With one key the report goes to the front, with two right behind the second: from A B C, "rpt_mv
// A B" gives B A C. If the second key is not found, it goes to the end.
int mv_rpt(Tokens& t) {
  if (t.size() < 2) {
    std::fputs("Error:(rpt_mv) Usage 'rpt_mv <key> [<key>]' \n", claiming);
    return -1;
  }
  auto it = std::find_if(Reports.begin(), Reports.end(), [&](const Report& r) { return r.key == t[1]; });
  if (it == Reports.end()) return 0;
  Report r = std::move(*it);
  Reports.erase(it);
  if (t.size() < 3) {
    Reports.insert(Reports.begin(), std::move(r));
    return 0;
  }
  // Searched only after the erase, which would have invalidated the iterator.
  auto at = std::find_if(Reports.begin(), Reports.end(), [&](const Report& x) { return x.key == t[2]; });
  Reports.insert(at == Reports.end() ? at : at + 1, std::move(r));
  return 0;
}

int print(Tokens& t) {
  if (t.size() < 2) {
    std::fputs("Error:(print) Usage 'print <format> {<facilities>}' \n", claiming);
    return -1;
  }
  do_report(compile(t[1], t, 2));
  return 0;
}

int schedule(Tokens&) {
  for (const auto& [time, entries] : Schedule) {
    std::fprintf(speaking, "<Schedule on %d>\n", time);
    for (const Entry& e : entries) {
      std::fprintf(speaking, "\t%s\t", e.key.c_str());
      for (const std::string& s : e.command) std::fprintf(speaking, "'%s'", s.c_str());
      std::fputs("\n", speaking);
    }
  }
  return 0;
}

int sch_add(Tokens& t) {
  if (TOP_module == nullptr) return sch_error("Error :(sch_add)No simulation environment.\n");
  if (t.size() < 2) return sch_error("Error :(sch_add)Usage 'sch_add time key script arguments'\n");
  std::size_t i = 1;
  std::int64_t time;
  if (t[1].size() >= 2 && t[1][0] == '%') {
    time = random_time(t, i);
    // random_time() has already printed its message.
    if (time < 0) return -1;
  } else {
    if (!schedule_time(t[1], &time)) return sch_error("Error: (sch_add)Specified time is in illegal formula.\n");
    ++i;
  }
  // Also refuses a random interval of 0, since the commands of the current time may already have
  // been taken out.
  if (time <= Environment.time) return sch_error("Error: (sch_add)Specified time is not future.\n");
  // Both a key and at least the script text must follow the time, wherever random_time() left the
  // index.
  if (i + 1 >= t.size()) return sch_error("Error :(sch_add)Usage 'sch_add time key script arguments'\n");
  Entry e;
  // Tokens are moved out only here, after the last check that can fail.
  e.key = std::move(t[i]);
  e.command.assign(std::make_move_iterator(t.begin() + static_cast<long>(i) + 1), std::make_move_iterator(t.end()));
  Schedule[static_cast<std::int32_t>(time)].push_back(std::move(e));
  return 0;
}

int sch_rmv(Tokens& t) {
  std::int64_t time;
  if (t.size() < 2 || !schedule_time(t[1], &time))
    return sch_error("Error: (sch_rmv)Specified time is in illegal formula.\n");
  if (t.size() < 3) return 0;
  Entry e;
  // The result is ignored: removing an entry that does not exist is no error.
  take_entry(static_cast<std::int32_t>(time), t[2], &e);
  return 0;
}

// Checks both times before unlinking anything, so a refused move leaves the entry where it was.
int sch_mv(Tokens& t) {
  std::int64_t time, to;
  if (t.size() < 2 || !schedule_time(t[1], &time))
    return sch_error("Error: (sch_mv)Specified time is in illegal formula.\n");
  if (t.size() < 4) return sch_error("Error :(sch_mv)Usage 'sch_mv <time> <key> <time> [<key>]'\n");
  if (!schedule_time(t[3], &to)) return sch_error("Error: (sch_mv)Specified time is in illegal formula.\n");
  if (to <= Environment.time) return sch_error("Error: (sch_mv)Specified time is not future.\n");
  Entry e;
  if (!take_entry(static_cast<std::int32_t>(time), t[2], &e)) return 0;
  // Must come after take_entry(), which may erase the node of this very time when an entry is
  // moved within it; a reference taken earlier would dangle.
  auto& entries = Schedule[static_cast<std::int32_t>(to)];
  if (t.size() < 5) {
    entries.insert(entries.begin(), std::move(e));
    return 0;
  }
  auto at = std::find_if(entries.begin(), entries.end(), [&](const Entry& x) { return x.key == t[4]; });
  entries.insert(at == entries.end() ? at : at + 1, std::move(e));
  return 0;
}

}  // namespace velquor::kairo
