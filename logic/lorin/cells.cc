/*
 * Matches the gates of a mapped network to library cells and derives area, transistor count and
 * delay from the cell table. Matching starts at a root gate and looks one level into its fan-in,
 * because AND and OR gates are parts of the complex cell they feed. The cost functions all go
 * through this_gate_is, and a gate without a cell ends the program. The delay adds up cell delays
 * along the slowest path, with each cell slowed by the loads it drives.
 */
#include "logic/lorin/cells.h"

#include <algorithm>
#include <functional>
#include <unordered_map>

#include "logic/lorin/fatal.h"
#include "logic/lorin/iog.h"

namespace velquor::lorin {
namespace {

// The position in this table is the Cell number, so rows must stay in the order of the enum. Entry
// 0 stands for no cell and costs nothing.
const CellData kCells[kCellCount] = {
    {"---     ", 0, 0, 0, 0, 0},
    {"INV1    ", 928, 2, 420, 471, 514},     {"INV2    ", 928, 2, 300, 198, 1009},
    {"INV4    ", 1392, 2, 270, 108, 1897},   {"XOR     ", 2320, 10, 1940, 523, 1442},
    {"XNR     ", 2320, 10, 1550, 487, 1502}, {"NAND2   ", 1392, 4, 640, 410, 777},
    {"NAND3   ", 1856, 6, 890, 439, 1000},   {"NAND4   ", 2320, 8, 1270, 362, 1050},
    {"NAND5   ", 3000, 10, 1270, 362, 1050}, {"NAND6   ", 3600, 12, 1270, 362, 1050},
    {"NAND7   ", 4200, 14, 1270, 362, 1050}, {"NAND8   ", 4800, 16, 1270, 362, 1050},
    {"NOR2    ", 1392, 4, 700, 364, 968},    {"NOR3    ", 1856, 6, 1300, 504, 856},
    {"NOR4    ", 2320, 8, 1940, 592, 887},   {"NOR5    ", 3000, 10, 1940, 592, 887},
    {"NOR6    ", 3600, 12, 1940, 592, 887},  {"NOR7    ", 4200, 14, 1940, 592, 887},
    {"NOR8    ", 4800, 16, 1940, 592, 887},  {"AOI21   ", 1856, 6, 750, 364, 1110},
    {"AOI22   ", 2320, 8, 940, 364, 1019},   {"AOI31   ", 2320, 8, 1150, 406, 1059},
    {"AOI32   ", 2784, 10, 1290, 381, 1060}, {"AOI33   ", 3248, 12, 1470, 391, 1120},
    {"AOI211  ", 2320, 8, 1290, 483, 1090},  {"AOI221  ", 2784, 10, 1480, 458, 1110},
    {"AOI222  ", 3712, 12, 1770, 469, 1039}, {"OAI21   ", 1856, 6, 870, 394, 1019},
    {"OAI22   ", 2320, 8, 1100, 406, 1039},  {"OAI31   ", 2320, 8, 1270, 471, 1090},
    {"OAI32   ", 2784, 10, 1390, 446, 1140}, {"OAI33   ", 3248, 12, 1580, 431, 1170},
    {"OAI211  ", 2320, 8, 1300, 417, 1131},  {"OAI221  ", 2784, 10, 1580, 417, 1080},
    {"OAI222  ", 3248, 12, 1770, 375, 1191},
};

// An AND or OR is an inner term of the NOR or NAND it feeds, as in AOI21 = NOR(AND(a, b), c).
bool is_member(const Gate* g) { return g->type == kAnd || g->type == kOr; }

[[noreturn]] void unknown(Gate* g, const char* message) {
  print_gate(g, "11");
  for (Link& l : g->fanin) print_gate(l.gate, "11");
  report_error(message);
}

}  // namespace

// Numbers outside the table give entry 0 rather than an error.
const CellData& cell_data(int cell) { return kCells[cell >= 0 && cell < kCellCount ? cell : 0]; }

// A NOT is always matched to INV1. Complex shapes are told apart by the sizes of their members
// alone, so a NOR root is expected to have AND members and a NAND root OR members.
int this_gate_is(Gate* g) {
  if (g->type == kXor) return kXorCell;
  if (g->type == kXnr) return kXnrCell;
  const int n = static_cast<int>(g->fanin.size());
  if (n > 8 || is_member(g)) return kNoCell;
  if (g->type == kNot) return kInv1;
  if (g->type != kNand && g->type != kNor) return kNoCell;
  const bool nand = g->type == kNand;
  // Members are not looked at from four inputs up: a four-input NAND is 6 + 4 - 2 = 8, NAND4.
  if (n >= 4) return (nand ? kNand2 : kNor2) + n - 2;
  if (n >= 2) {
    int terms[3] = {0, 0, 0};
    for (int i = 0; i < n; ++i) {
      const Gate* h = g->fanin[static_cast<size_t>(i)].gate;
      terms[i] = is_member(h) ? static_cast<int>(h->fanin.size()) : 0;
    }
    if (terms[0] == 0 && terms[1] == 0 && terms[2] == 0) return (nand ? kNand2 : kNor2) + n - 2;
    // Sorting makes the input order irrelevant: a NOR with member sizes 0, 2, 2 becomes 2, 2, 0,
    // shape 6, and 20 + 6 is AOI221.
    std::sort(terms, terms + n, std::greater<int>());
    int shape = -1;  // offset within the eight shapes
    if (n == 2) {
      if (terms[0] == 2 && terms[1] == 0) shape = 0;       // 21
      else if (terms[0] == 2 && terms[1] == 2) shape = 1;  // 22
      else if (terms[0] == 3 && terms[1] == 0) shape = 2;  // 31
      else if (terms[0] == 3 && terms[1] == 2) shape = 3;  // 32
      else if (terms[0] == 3 && terms[1] == 3) shape = 4;  // 33
    } else {
      if (terms[0] == 2 && terms[1] == 0) shape = 5;                         // 211
      else if (terms[0] == 2 && terms[1] == 2 && terms[2] == 0) shape = 6;   // 221
      else if (terms[0] == 2 && terms[1] == 2 && terms[2] == 2) shape = 7;   // 222
    }
    if (shape >= 0) return (nand ? kOai21 : kAoi21) + shape;
  }
  // One-input NANDs and NORs end up here, as do shapes outside the library, such as a two-input
  // root with a four-input member.
  unknown(g, "Unknow gate type <cal_time>");
}

long gate_area(Gate* g) {
  const int c = this_gate_is(g);
  if (c == kNoCell) unknown(g, "UNknown gate in <gate area>");
  return kCells[c].area;
}

long gate_transistors(Gate* g) {
  const int c = this_gate_is(g);
  if (c == kNoCell) unknown(g, "UNknown gate in <gate transistors>");
  return kCells[c].transistors;
}

namespace {

long cell_value(Gate* g, long CellData::*field, const char* message) {
  const int c = this_gate_is(g);
  if (c == kNoCell) unknown(g, message);
  return kCells[c].*field;
}

}  // namespace

int64_t mapped_delay() {
  // Arrival times live in a map: the gate words are 32 bits and large loads overflow them.
  std::unordered_map<const Gate*, int64_t> time;
  // Recurses towards the inputs and stores each result, so shared logic is computed once. The
  // network must be free of cycles.
  std::function<int64_t(Gate*)> arrival = [&](Gate* g) -> int64_t {
    if (g->is_input()) return 0;
    auto it = time.find(g);
    // Zero can mean "not computed" because every cell that this_gate_is can match has a positive
    // gate delay.
    if (it != time.end() && it->second != 0) return it->second;
    int64_t input = 0;
    for (Link& l : g->fanin) {
      Gate* h = l.gate;
      // A member adds no delay of its own; its inputs count as inputs of the root's cell.
      if (is_member(h)) {
        for (Link& m : h->fanin) input = std::max(input, arrival(m.gate));
      } else {
        input = std::max(input, arrival(h));
      }
    }
    int64_t load = 0;
    for (Link& out : g->fanout) {
      Gate* d = out.gate;
      // The load is that of the whole cell, so a member is replaced by the root it feeds.
      if (is_member(d) && !d->fanout.empty()) d = d->fanout[0].gate;
      load += cell_value(d, &CellData::input_load, "UNknown gate in <gate Iload>");
    }
    // An INV1 fed by a network input and driving one NAND2 arrives at 0 + 1000 * 420 + 471 * 777 =
    // 785967. A gate without fan-out has load 0 and adds its gate delay only.
    const int64_t t = input + 1000 * cell_value(g, &CellData::gate_delay, "UNknown gate in <gate Gdelay>") +
                      cell_value(g, &CellData::load_delay, "UNknown gate in <gate Ldelay>") * load;
    time[g] = t;
    for (Link& l : g->fanin)
      if (is_member(l.gate)) time[l.gate] = t;
    return t;
  };
  int64_t worst = 0;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    // Members have no cell, so asking for their arrival here would end the program; they take the
    // time of their root instead.
    if (is_member(g)) continue;
    worst = std::max(worst, arrival(g));
  }
  for (int i = 0; i < GL.nactive; ++i) worst = std::max(worst, time[active(i)]);
  return worst;
}

}  // namespace velquor::lorin
