/*
 * Prints the network as text in two forms. The drawing walks back from the result gate's fan-ins
 * through AND, OR and extracted OR gates, gives each gate met a level and a row, and prints a
 * character grid with the outputs at the right and the deepest gates at the left. The matrix has a
 * row per gate and a column per pin. Both only read the network, and the levels are longest paths
 * only while it has no cycle.
 */
#include "synth/multilevel/draw.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "synth/multilevel/gate_char.h"

namespace velquor::multilevel {

namespace {

bool placed_kind(std::int32_t k) { return k == kAnd || k == kOr || k == kExtractedOr; }

// Four characters for ids up to 999, as wide as the blank for a null pin, so that the columns line
// up; a longer id pushes the rest of its row to the right. An inverter shows the id of the pin it
// reads, so the inverse of P005 appears as N005.
std::string label(const Pin* p) {
  char buf[32];
  if (p == nullptr) return "    ";
  switch (p->kind) {
    case kInput: std::snprintf(buf, sizeof buf, "P%03d", p->id); break;
    case kNot: {
      const Pin* s = p->parent ? first_source(p->parent) : nullptr;
      std::snprintf(buf, sizeof buf, "N%03d", s ? s->id : p->id);
      break;
    }
    case kAnd: std::snprintf(buf, sizeof buf, "A%03d", p->id); break;
    default: std::snprintf(buf, sizeof buf, "O%03d", p->id); break;
  }
  return buf;
}

struct Placed {
  const Pin* pin;
  int level;
  int row = 0;
};

struct FanCell {
  const Pin* source;
  int level;
  int row;
};

}  // namespace

void print_gate(const Network& n) {
  if (trace_on()) std::printf("++ into print_gate ++\n");
  const Gate* r = n.result_root;
  if (r == nullptr || r->fin_root == nullptr) return;
  // Levels: the longest path from the result, in steps of two (a gate column and its fan-in
  // column). Gates are met first in a depth-first walk from the outputs; levels are then
  // settled in reverse post-order, so that every reader's level is final before its sources'.
  std::vector<const Pin*> order;  // post-order
  std::unordered_map<const Pin*, int> seen;
  for (const Fin* f = r->fin_root; f; f = f->next) {
    if (f->ref == nullptr || !placed_kind(f->ref->kind) || seen.count(f->ref)) continue;
    std::vector<std::pair<const Pin*, const Fin*>> stack{{f->ref, f->ref->parent->fin_root}};
    seen[f->ref] = 0;
    while (!stack.empty()) {
      auto& [p, h] = stack.back();
      if (h == nullptr) {
        order.push_back(p);
        stack.pop_back();
        continue;
      }
      const Pin* s = h->ref;
      // h refers into the stack, so it is advanced before the push_back below, which may move the
      // elements and leave p and h dangling.
      h = h->next;
      if (s && placed_kind(s->kind) && s->parent && !seen.count(s)) {
        seen[s] = 0;
        stack.push_back({s, s->parent->fin_root});
      }
    }
  }
  std::unordered_map<const Pin*, int> level;
  for (const Fin* f = r->fin_root; f; f = f->next)
    if (f->ref && seen.count(f->ref)) level[f->ref] = 1;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    // An output gate starts at level 1 but sinks deeper when another gate reads it: a reader at
    // level 1 moves it to 3. Gate levels therefore stay odd and fan-in columns even.
    const int l = level[*it];
    for (const Fin* h = (*it)->parent->fin_root; h; h = h->next)
      if (h->ref && seen.count(h->ref)) level[h->ref] = std::max(level[h->ref], l + 2);
  }
  std::vector<Placed> gates;
  for (auto it = order.rbegin(); it != order.rend(); ++it) gates.push_back({*it, level[*it]});
  std::stable_sort(gates.begin(), gates.end(), [](const Placed& a, const Placed& b) { return a.level > b.level; });
  int deepest = 0;
  for (const auto& g : gates) deepest = std::max(deepest, g.level);
  const int level_max = deepest + 1;

  std::vector<FanCell> fans;
  std::unordered_map<int, int> next_row;
  int rows = 1;
  for (auto& g : gates) {
    int& row = next_row.try_emplace(g.level, 1).first->second;
    g.row = row;
    int used = 0;
    for (const Fin* h = g.pin->parent->fin_root; h; h = h->next) fans.push_back({h->ref, g.level + 1, row + used++});
    // A gate takes one row per fan-in and at least one, so a gate at row 1 with three fan-ins puts
    // the next gate of its level at row 4. The gate itself stands beside its first fan-in.
    row += std::max(used, 1);
    rows = std::max(rows, row);
  }
  int out_row = 1;
  for (const Fin* f = r->fin_root; f; f = f->next) fans.push_back({f->ref, 0, out_row++});
  rows = std::max(rows, out_row);

  std::unordered_map<long, const Pin*> fan_at, gate_at;
  // The + 2 keeps the lowest level asked for, -1 beside the output column, above zero. Keys stay
  // distinct as long as levels are below 4094.
  auto key = [](int row, int lvl) { return static_cast<long>(row) * 4096L + lvl + 2; };
  for (const auto& c : fans) fan_at.try_emplace(key(c.row, c.level), c.source);
  for (const auto& g : gates) gate_at.try_emplace(key(g.row, g.level), g.pin);
  for (int row = 1; row <= rows; ++row) {
    std::string line;
    // Each step prints fan-in column c and gate column c - 1, the gates that read those fan-ins.
    // The last step, c = 0, prints the outputs and finds no gate.
    for (int c = level_max; c >= 0; c -= 2) {
      auto f = fan_at.find(key(row, c));
      line += f == fan_at.end() ? "    " : label(f->second);
      auto g = gate_at.find(key(row, c - 1));
      line += g == gate_at.end() ? "         " : "<" + label(g->second) + ">   ";
    }
    std::printf("%s\n", line.c_str());
  }
}

void print_str(const Network& n) {
  if (trace_on()) std::printf("++ into print_str ++\n");
  int w = 0;
  char buf[64];
  for (const Gate* g = n.gate_root; g; g = g->next)
    w = std::max(w, std::snprintf(buf, sizeof buf, "%d-%d ", g->kind, g->id));
  std::vector<std::string> headings;
  std::unordered_map<const Pin*, std::size_t> column;
  for (const Pin* p = n.pin_root; p; p = p->next) {
    std::snprintf(buf, sizeof buf, "%d|%d", p->kind, p->id);
    column[p] = headings.size();
    headings.push_back(buf);
  }
  print_vertical_headings(headings, w);
  int fins = 0;
  for (const Gate* g = n.gate_root; g; g = g->next) {
    const int used = std::snprintf(buf, sizeof buf, "%d-%d ", g->kind, g->id);
    std::string line = buf + std::string(static_cast<std::size_t>(std::max(0, w - used)), ' ');
    std::string cells(headings.size(), '0');
    for (const Fin* f = g->fin_root; f; f = f->next) {
      auto it = f->ref ? column.find(f->ref) : column.end();
      if (it != column.end()) cells[it->second] = '1';
    }
    // A pin read twice by one gate marks one cell and counts once. The result gate's row is
    // printed but left out of the total, since its fan-ins are the outputs and not logic.
    if (g->kind != kResult) fins += static_cast<int>(std::count(cells.begin(), cells.end(), '1'));
    std::printf("%s%s\n", line.c_str(), cells.c_str());
  }
  std::printf("fin %d\n", fins);
}

}  // namespace velquor::multilevel
