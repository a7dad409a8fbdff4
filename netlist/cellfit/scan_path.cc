#include "netlist/cellfit/scan_path.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "netlist/cellfit/writer_driver.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

bool cell_pin_with_note(const Pin* p, std::uint16_t note) {
  const Module* owner = p->owner_module();
  return owner && owner->kind == kPcdModule && p->note == note;
}

// The first scan-in pin of a library cell on the net, in dot order.
const Pin* scan_in_on(const Net* n) {
  for (const Dot* d = n->dots; d; d = d->next)
    if (cell_pin_with_note(d->pin, kNoteScanIn)) return d->pin;
  return nullptr;
}

struct Chain {
  const Pin* scan_in = nullptr;  // the top-module pin where it starts; null for no chain
  std::vector<const Module*> registers;
  const Pin* scan_out = nullptr;  // where it ends; null for a broken chain
};

Chain trace_chain(const Module* top) {
  Chain chain;
  const Module* cell = nullptr;
  for (const Pin* p : top->pins) {
    if (!p->dot) continue;
    if (const Pin* first = scan_in_on(p->dot->net)) {
      chain.scan_in = p;
      cell = first->owner_module();
      break;
    }
  }
  std::unordered_set<const Module*> met;
  while (cell) {
    if (!met.insert(cell).second) return chain;  // back to a register already written
    chain.registers.push_back(cell);
    const Pin* out = nullptr;
    for (const Pin* p : cell->pins)
      if (p->note == kNoteScanOut) {
        out = p;
        break;
      }
    if (!out || !out->dot) return chain;
    const Module* next = nullptr;
    for (const Dot* d = out->dot->net->dots; d && !next; d = d->next) {
      if (cell_pin_with_note(d->pin, kNoteScanIn)) {
        next = d->pin->owner_module();
      } else if (d->pin->owner_module() == top) {
        chain.scan_out = d->pin;
        return chain;
      }
    }
    cell = next;
  }
  return chain;
}

}  // namespace

void scan_path(Model& m) {
  const Module* top = m.top_module;
  std::string path = top->class_name->name + ".tsc";
  Chain chain = trace_chain(top);
  if (chain.scan_in && !chain.scan_out) {
    // A file without the end of its chain would mislead the scan test merger: keep the old one.
    std::fprintf(m.err, "Detect ilegal scan path.\n");
    ++m.error;
    return;
  }
  auto file = open_output(m, top->class_name->name, path);
  if (!file) return;
  std::FILE* f = file->get();
  std::fprintf(f, "(def-module %s\n", top->class_name->name.c_str());
  if (chain.scan_in) {
    std::fprintf(f, "\t%s\t;external scan in pin\n", chain.scan_in->name->name.c_str());
    // Registers go by their path below the top module (u1/r2), so that registers of one name
    // in different submodules stay apart; a register of the top module keeps its bare name.
    for (const Module* r : chain.registers)
      std::fprintf(f, "\t%s\t;scan register\n", instance_name_text(m, r).c_str() + 1);
    std::fprintf(f, "\t%s\t;external scan out pin\n", chain.scan_out->name->name.c_str());
  }
  std::fputs(")\n", f);
  commit_output(m, *file);
}

}  // namespace velquor::cellfit
