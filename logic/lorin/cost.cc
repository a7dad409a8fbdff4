/*
 * Prints statistics of the gate network held in the global GL. The two summaries gather their
 * counts in one pass over the active gates and then work out levels, while the listing levels the
 * gates first and prints them row by row. Except in the unmapped summary, an AND or OR counts as
 * part of a larger cell and not as a gate. Levels and fan-out counts are left in scratch fields of
 * the gates, so a report overwrites what these held before.
 */
#include "logic/lorin/cost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "logic/lorin/cells.h"
#include "logic/lorin/levels.h"
#include "logic/lorin/network.h"
#include "logic/lorin/shell.h"

namespace velquor::lorin {

// A NAND or NOR costs 600 per input and an AND or OR 400 more, so two inputs give 1200 and 1600. A
// type without a case, XOR and XNR among them, adds 0 to the total.
long unmapped_area(int type, int inputs) {
  switch (type) {
    case kAnd:
    case kOr: return 600L * inputs + 400;
    case kNand:
    case kNor: return 600L * inputs;
    case kNot: return 900;
    default: return 0;
  }
}

void report_delay() {
  int gates = 0, connections = 0, max_in = 0, max_out = 0;
  long area = 0, transistors = 0;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    const int in = static_cast<int>(g->fanin.size());
    const bool member = g->type == kAnd || g->type == kOr;
    if (GL.mapped) {
      if (!member) {
        ++gates;
        area += gate_area(g);
        transistors += gate_transistors(g);
      }
      // A member's output link is already counted in the fan-in of the gate it feeds, so the
      // member adds one less than its inputs. NOR(AND(a,b),c) gives 2 + 1 = 3, the number of
      // signals entering the cell. An XOR or XNR counts 2 whatever the length of its fan-in list.
      connections += member ? in - 1 : (g->type == kXor || g->type == kXnr) ? 2 : in;
    } else {
      ++gates;
      connections += in;
      area += unmapped_area(g->type, in);
    }
    max_in = std::max(max_in, in);
    max_out = std::max(max_out, static_cast<int>(g->fanout.size()));
  }
  label_gate_level();
  int level = 0;
  for (int i = 0; i < GL.nactive; ++i) level = std::max(level, static_cast<int>(active(i)->L0));
  std::printf("##cost  #Gates %d,   Area %ld,   Logic Level %d\n", gates, area, level);
  std::printf("##cost  #Max fanin %d,   Max fanout %d,   Connections %d\n", max_in, max_out,
              connections);
  if (GL.mapped) {
    const float delay = static_cast<float>(mapped_delay());
    std::printf("##cost  #Transistors %ld,   Delay %f\n", transistors, delay / 1000000);
  }
  report_time("#cost  ");
}

// The characters of detail are switches read by position, and the histogram of the second one is
// printed before the record totals of the first. The string must not be null, since strlen reads
// it; an empty one gives the summary alone.
void report_cost(const char* label, const char* detail) {
  int gsize = 0, csize = 0, gates = 0, cons = 0, max_in = 0, max_out = 0;
  for (int i = 0; i < GL.nactive; ++i) {
    const Gate* g = active(i);
    const int in = static_cast<int>(g->fanin.size());
    ++gsize;
    csize += in;
    const bool member = g->type == kAnd || g->type == kOr;
    if (!member) ++gates;
    // An XOR or XNR adds 2 on top of its fan-in here, so one with two inputs counts 4, where the
    // mapped branch of report_delay counts 2.
    if (g->type == kXor || g->type == kXnr) cons += 2;
    cons += member ? in - 1 : in;
    max_in = std::max(max_in, in);
    max_out = std::max(max_out, static_cast<int>(g->fanout.size()));
  }
  // Level of a gate: 1 above its highest fan-in; a fan-in that shares the gate's number is part
  // of the same cell and adds no level.
  for (Gate* g : GL.igates) g->L1 = 0;
  // -1 marks a gate whose level is not known yet. Without this reset the recursion would return
  // the levels of an earlier call.
  for (int i = 0; i < GL.nactive; ++i) active(i)->L1 = -1;
  std::function<int(Gate*)> level = [&](Gate* g) -> int {
    if (g->is_input()) return 0;
    if (g->L1 >= 0) return g->L1;
    int top = 0;
    for (Link& l : g->fanin) {
      int v = level(l.gate);
      // For an AND of two inputs feeding a NOR with the same id, the AND gets level 1, the NOR
      // sees 1 - 1 = 0 and gets level 1 as well.
      if (!l.gate->is_input() && l.gate->id == g->id) v -= 1;
      top = std::max(top, v);
    }
    g->L1 = top + 1;
    // Members are moved to the level of the gate that closes the cell. If that gate has a member
    // at 1 and another fan-in at 3, it gets 4 and the member goes from 1 to 4.
    for (Link& l : g->fanin)
      if (!l.gate->is_input() && l.gate->id == g->id) l.gate->L1 = g->L1;
    return g->L1;
  };
  int delay = 0;
  for (int i = 0; i < GL.nactive; ++i) delay = std::max(delay, level(active(i)));
  std::printf("#%s#total %3d gates, %4d cons.,", label, gates, cons);
  std::printf(" %3d Gsize, and %4d Csize\n", gsize, csize);
  std::printf("#%s#max fanin %2d, max fanout %2d, and", label, max_in, max_out);
  std::printf(" network delay %d\n", delay);
  report_time(label);
  const size_t len = std::strlen(detail);
  if (len >= 2 && detail[1] == '1') {
    int rows[7][7] = {};
    for (int i = 0; i < GL.nactive; ++i) {
      const Gate* g = active(i);
      const int in = static_cast<int>(g->fanin.size());
      if (in == 0) continue;
      // Rows 1 to 4 hold the exact fan-in, row 5 holds 5 to 8 inputs and row 6 anything larger.
      // Row 0 stays empty and is not printed.
      int row = in <= 4 ? in : (in <= 8 ? 5 : 6);
      int col;
      // Selects the and- and or- columns: a two-input AND whose one user is a NOR adds to
      // rows[2][4], but to rows[2][2] if it is also an output or has a second user.
      const bool single_user = g->posi != kExtPos && g->fanout.size() == 1 && in <= 3;
      switch (g->type) {
        case kNot: col = 0, row = 1; break;
        case kNand: col = 0; break;
        case kNor: col = 1; break;
        case kAnd: col = single_user && g->fanout[0].gate->type == kNor ? 4 : 2; break;
        case kOr: col = single_user && g->fanout[0].gate->type == kNand ? 5 : 3; break;
        case kXor:
        case kXnr: col = 6, row = 2; break;
        // The continue belongs to the gate loop, so a gate of another type skips the increment
        // below, for which col would have no value.
        default: continue;
      }
      ++rows[row][col];
    }
    std::printf("#   nand  nor and+  or+ and-  or-  xor\n");
    for (int k = 1; k <= 6; ++k) {
      std::printf("#%d: %3d %4d %4d", k, rows[k][0], rows[k][1], rows[k][2]);
      std::printf(" %4d %4d %4d %4d\n", rows[k][3], rows[k][4], rows[k][5], rows[k][6]);
    }
  }
  if (len >= 1 && detail[0] == '1') {
    long cubes = 3L * GL.ninputs, links = 0;
    // One record for the function itself plus one per cube: 2 on-cubes and 3 off-cubes make 6.
    auto func_records = [](const FuncPtr& f) -> long {
      return f ? 1 + static_cast<long>(f->on.size() + f->off.size()) : 0;
    };
    for (int i = 0; i < GL.nactive; ++i) {
      const Gate* g = active(i);
      cubes += func_records(g->outf) + func_records(g->save) + func_records(g->spf);
      for (const Link& l : g->fanin) cubes += func_records(l.spf);
      links += static_cast<long>(g->fanin.size() + g->fanout.size());
    }
    for (const OutRec* r : GL.o) cubes += func_records(r->spf);
    links += 2L * static_cast<long>(GL.o.size());
    std::printf("# %5ld cubes,", cubes);
    std::printf("   %4ld links,", links);
    std::printf("   %d gates\n", static_cast<int>(GL.gates.size()));
  }
}

void sumgraf() {
  // fan-out count: links into other gates' fan-in lists; level in C0, depth in C1
  for (Gate* g : GL.igates) g->work = 0, g->C0 = 0, g->C1 = 0;
  for (int i = 0; i < GL.nactive; ++i) active(i)->work = 0, active(i)->C0 = 0, active(i)->C1 = 0;
  for (int i = 0; i < GL.nactive; ++i)
    for (Link& l : active(i)->fanin) ++l.gate->work;
  // A finished level is at least 1, so C0 == 0 can stand for not computed and each gate is
  // levelled once. An AND or OR fan-in is lowered by one, which puts it in the same row as the
  // gate it feeds.
  std::function<void(Gate*)> level = [&](Gate* g) {
    int top = 0;
    for (Link& l : g->fanin) {
      Gate* h = l.gate;
      if (h->is_input()) continue;
      if (h->C0 == 0) level(h);
      top = std::max(top, h->C0 - ((h->type == kAnd || h->type == kOr) ? 1 : 0));
    }
    g->C0 = top + 1;
  };
  for (int i = 0; i < GL.nactive; ++i)
    if (active(i)->C0 == 0) level(active(i));
  // Pushes depth from a gate towards the inputs: an AND or OR takes the depth of its user, another
  // gate ends up at least one deeper than its user. Shared gates are walked again for each path
  // that reaches them.
  std::function<void(Gate*)> depth = [&](Gate* g) {
    for (Link& l : g->fanin) {
      Gate* h = l.gate;
      if (h->type == kAnd || h->type == kOr) h->C1 = g->C1;
      else if (h->C1 > g->C1) { /* deeper already */ }
      else h->C1 = g->C1 + 1;
      depth(h);
    }
  };
  for (int i = 0; i < GL.nactive; ++i) depth(active(i));
  std::printf("#L #Gate  Gates are sorted by #fanout ( {}:Input  []:Output )\n");
  std::printf("%s%s\n", std::string(30, '-').c_str(), std::string(31, '-').c_str());
  // Scans the items once per fan-out count from the highest down to 0, which keeps gates of equal
  // count in their incoming order. The line breaks after every 10 entries.
  auto row = [](std::vector<std::pair<Gate*, bool>>& items) {
    int shown = 0;
    int top = 0;
    for (auto& it : items) top = std::max(top, it.first->work);
    for (int count = top; count >= 0; --count)
      for (auto& it : items) {
        Gate* g = it.first;
        if (g->work != count) continue;
        if (shown > 0 && shown % 10 == 0) std::printf("\n        |");
        if (g->is_input()) std::printf("{%3d}", g->id);
        else if (g->posi == kExtPos) std::printf("[%3d]", g->id);
        else std::printf(" %3d ", g->id);
        ++shown;
      }
    std::printf("\n");
  };
  std::vector<std::pair<Gate*, bool>> inputs;
  for (Gate* g : GL.igates) inputs.push_back({g, true});
  std::printf(" 0 (%2d) |", GL.ninputs);
  row(inputs);
  int top = 0;
  for (int i = 0; i < GL.nactive; ++i) top = std::max(top, static_cast<int>(active(i)->C0));
  for (int L = 1; L <= top; ++L) {
    std::vector<std::pair<Gate*, bool>> items;
    int counted = 0;
    for (int i = 0; i < GL.nactive; ++i) {
      Gate* g = active(i);
      if (g->C0 != L) continue;
      const bool member = g->type == kAnd || g->type == kOr;
      if (!member) ++counted;
      // A member is listed only when it is an output, and even then it is missing from the number
      // in parentheses, so a row can show more gates than it counts.
      if (member && g->posi != kExtPos) continue;
      items.push_back({g, false});
    }
    std::printf("%2d (%2d) |", L, counted);
    row(items);
  }
}

}  // namespace velquor::lorin
