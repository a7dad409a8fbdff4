/*
 * Resets, grows and indexes the one global network, and makes pin names and gate numbers for it.
 * Gate and output records are owned by stores in GL, and the other lists only point into them. The
 * gate list is split at nactive: making a gate active moves that boundary and gives the gate a
 * rising key, which gate_index needs for its binary search.
 */
#include "logic/lorin/network.h"

#include <algorithm>
#include <cstdlib>

#include "logic/lorin/fatal.h"

namespace velquor::lorin {

Globals GL;
volatile int interrupt_flag = 0;

// last_key is not reset; that does no harm, as only the relative order of the keys counts.
void initialize() {
  GL.in_pla1 = 0;
  GL.ninputs = 0;
  GL.gates.clear();
  GL.nactive = 0;
  GL.igates.clear();
  GL.gate_store.clear();
  GL.o.clear();
  GL.givenf.clear();
  GL.out_store.clear();
  for (int32_t& v : GL.order) v = 0;
  GL.out = stdout;
  GL.mapped = 0;
  GL.const_gate = 0;
  GL.func_state = 0;
  GL.inames.clear();
  GL.onames.clear();
  GL.module.clear();
}

Gate* new_input_gate(int var) {
  GL.gate_store.push_back(std::make_unique<Gate>());
  Gate* g = GL.gate_store.back().get();
  g->type = kExt;
  g->id = var;
  g->outf = std::make_unique<Func>();
  // Equal bits in both words make a literal, and 0 with 1 means absent. For var 2 the on cube has
  // l0 = 4 and is positive there, the off cube has a 0 in both words.
  g->outf->on.push_back(Cube{bit(var), kAllOnes, 0});
  g->outf->off.push_back(Cube{0, kAllOnes & ~bit(var), 0});
  return g;
}

namespace {

void add_free_gates(bool numbered) {
  const int base = static_cast<int>(GL.gates.size());
  for (int i = 0; i < kGateBatch; ++i) {
    GL.gate_store.push_back(std::make_unique<Gate>());
    Gate* g = GL.gate_store.back().get();
    g->type = kFree;
    g->id = numbered ? base + i : 0;
    GL.gates.push_back(g);
  }
}

bool key_order(const Gate* a, const Gate* b) { return a->key < b->key; }

}  // namespace

// Old gate records are only dropped from the list; gate_store keeps them alive until initialize.
void create_gate_list(bool numbered) {
  GL.gates.clear();
  GL.nactive = 0;
  add_free_gates(numbered);
}

Gate* activate_free_gate(int32_t type) {
  // A network that needs more than the first batch gets another one rather than failing.
  if (GL.nactive >= static_cast<int>(GL.gates.size())) add_free_gates(true);
  // No gate is moved: the one at index nactive is the first free one, and raising the count makes
  // it the last active one.
  Gate* g = GL.gates[static_cast<size_t>(GL.nactive++)];
  g->type = type;
  g->key = ++GL.last_key;
  return g;
}

int gate_index(const Gate* g) {
  // Active gates are found by their key; free ones by a walk over the free part.
  const auto begin = GL.gates.begin(), end = begin + GL.nactive;
  const auto at = std::lower_bound(begin, end, g, key_order);
  // The identity test is needed because a free gate may still carry an old key. A gate in neither
  // part, such as an input gate, gives -1.
  if (at != end && *at == g) return static_cast<int>(at - begin);
  for (size_t i = static_cast<size_t>(GL.nactive); i < GL.gates.size(); ++i)
    if (GL.gates[i] == g) return static_cast<int>(i);
  return -1;
}

namespace {

void warn_numeric(const std::string& name) {
  if (std::atoi(name.c_str()) != 0)
    std::fprintf(stderr,
                 "[Warning!] Pin name \"%s\" may cause problems in "
                 "\"out_blif\" and \"unmap\" commands.\n",
                 name.c_str());
}

std::string generated(int k, bool output) { return (output ? "F" : "X") + std::to_string(k); }

}  // namespace

// A first word at column 0 is skipped as the keyword. With count 3, ".ilb a b" gives a, b and X3;
// names beyond count are ignored.
std::vector<std::string> create_expin_list(const std::string& line, int count, bool output) {
  std::vector<std::string> names;
  size_t p = 0;
  if (!line.empty() && line[0] != ' ')
    while (p < line.size() && line[p] != ' ' && line[p] != '\n') ++p;
  while (static_cast<int>(names.size()) < count) {
    while (p < line.size() && line[p] == ' ') ++p;
    if (p >= line.size() || line[p] == '\n') break;
    const size_t start = p;
    while (p < line.size() && line[p] != ' ' && line[p] != '\n') ++p;
    names.push_back(line.substr(start, p - start));
    warn_numeric(names.back());
  }
  while (static_cast<int>(names.size()) < count)
    names.push_back(generated(static_cast<int>(names.size()) + 1, output));
  return names;
}

std::vector<std::string> create_expin_num(int count, bool output) {
  std::vector<std::string> names;
  for (int k = 1; k <= count; ++k) names.push_back(generated(k, output));
  std::fprintf(stderr, output ? "[Warning!] output pin names are created\n"
                              : "[Warning!] input pin names are created\n");
  return names;
}

void renum_id() {
  int32_t number = GL.ninputs + 1;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* g = active(i);
    if (g->type == kAnd || g->type == kOr) continue;
    // AND and OR gates take the number of the gate they feed; with several users the last one
    // visited decides.
    for (Link& l : g->fanin)
      if (l.gate->type == kAnd || l.gate->type == kOr) l.gate->id = number;
    g->id = number++;
  }
}

OutRec* new_output_record() {
  GL.out_store.push_back(std::make_unique<OutRec>());
  OutRec* r = GL.out_store.back().get();
  GL.o.push_back(r);
  // Both lists share the record, so a new driver set through o is also seen through givenf.
  GL.givenf.push_back(GivenRec{r});
  return r;
}

std::string module_from_file(const std::string& file) {
  return file.substr(0, file.find('.'));
}

}  // namespace velquor::lorin
