/*
 * Reads a cell's gate family from the single def-function entry of its class: an operator, plus a
 * signature whose first letter is the output's polarity and whose other letters are the operands'.
 * function_chk does the reading, and module_function_chk and gate_chk apply it to a module.
 * gate_chk, inv_chk and const_chk_rm pass over cells of a frozen parent. The library lookups run
 * function_chk on the head of each cell group, so their answer depends on the current order of
 * groups and members.
 */
#include "netlist/cellfit/cell_function.h"

#include <string>

#include "netlist/cellfit/cell_groups.h"
#include "netlist/cellfit/remove.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

// By the output's polarity (p, n), the operands' (all p, all n) and the operator (none, and,
// or, eor).
int family(bool out_inverted, bool ops_inverted, int op_kind) {
  // De Morgan's laws decide the and/or entries: an and with output n and operands n says that
  // not-out is not-a and not-b, so out is a or b, and [1][1][1] is kOrGate.
  static const int table[2][2][4] = {
      {{kBufferGate, kAndGate, kOrGate, kEorGate},
       {kInverterGate, kNorGate, kNandGate, kEorGate}},
      {{kInverterGate, kNandGate, kNorGate, kEnorGate},
       {kBufferGate, kOrGate, kAndGate, kEnorGate}},
  };
  return table[out_inverted][ops_inverted][op_kind];
}

}  // namespace

int function_chk(const Class* cls, const Pin** output, int* fanin) {
  if (!cls || cls->functions.size() != 1) return 0;
  const ClassFunction& f = *cls->functions.front();
  if (f.shape != 1) return 0;
  const std::string& op = f.op->name;
  int op_kind;
  if (op.empty()) op_kind = 0;
  else if (op == "and") op_kind = 1;
  else if (op == "or") op_kind = 2;
  else if (op == "eor") op_kind = 3;
  else return 0;
  const std::string& sig = f.signature->name;
  if (sig.size() < 2 || (sig[1] != 'p' && sig[1] != 'n')) return 0;
  // Mixed operand polarities match no family. The signature pnn with operator and passes: n is 2
  // and family(false, true, 1) gives kNorGate.
  for (std::size_t i = 2; i < sig.size(); ++i)
    if (sig[i] != sig[1]) return 0;
  int n = static_cast<int>(sig.size()) - 1;
  if (op_kind == 0 && n != 1) return 0;
  if (output) *output = f.output;
  if (fanin) *fanin = n;
  return family(sig[0] == 'n', sig[1] == 'n', op_kind);
}

Pin* mod_pin(const Module* m, const Pin* class_pin) {
  return class_pin ? m->search_pin(class_pin->name) : nullptr;
}

int module_function_chk(const Module* m, Pin** output, int* fanin) {
  if (m->kind != kPcdModule) return 0;
  const Pin* out = nullptr;
  int code = function_chk(m->cls, &out, fanin);
  if (code && output) *output = mod_pin(m, out);
  return code;
}

int gate_chk(const Module* m, Pin** output, int* fanin) {
  if (m->kind != kPcdModule || (m->parent && m->parent->freeze)) return 0;
  return module_function_chk(m, output, fanin);
}

int inv_chk(const Module* m, Pin** output) {
  if (m->kind != kPcdModule || (m->parent && m->parent->freeze)) return 0;
  const ClassFunction* f = single_function(m);
  if (!f || f->shape != 1 || !f->op->name.empty()) return 0;
  // This is set before the signature is examined, so *output means something only when the result
  // is 1 or 2.
  if (output) *output = mod_pin(m, f->output);
  const std::string& sig = f->signature->name;
  if (sig.size() < 2) return 0;
  if (sig[0] == sig[1]) return (sig[0] == 'p' || sig[0] == 'n') ? 1 : 0;
  return ((sig[0] == 'p' && sig[1] == 'n') || (sig[0] == 'n' && sig[1] == 'p')) ? 2 : 0;
}

const ClassFunction* single_function(const Module* m) {
  if (m->kind != kPcdModule || !m->cls || m->cls->functions.size() != 1) return nullptr;
  return m->cls->functions.front().get();
}

bool is_inverter_cell(const Module* m) {
  const ClassFunction* f = single_function(m);
  return f && f->expression->kind == ExprNode::kPin && f->expression->polarity != f->output_polarity;
}

int const_cell_kind(const Class* cls) {
  if (!cls || cls->functions.size() != 1) return 0;
  const ClassFunction& f = *cls->functions.front();
  if (f.shape != 1 || f.op->name != "true") return 0;
  if (f.signature->name == "p") return kConstantHigh;
  if (f.signature->name == "n") return kConstantLow;
  return 0;
}

int const_chk_rm(Model& m, Net* net, int kind) {
  for (Dot* d = net->dots; d; d = d->next) {
    Module* c = d->pin->owner_module();
    if (!c || c->kind != kPcdModule || (c->parent && c->parent->freeze)) continue;
    if (const_cell_kind(c->cls) != kind) continue;
    // The removal can take the dot being walked, and even the net, so the loop must end here; a
    // second constant cell needs another call.
    remove_module(m, c);
    return 1;
  }
  return 0;
}

Class* find_gate_class(int code, int fanin) {
  for (CellGroup* g : class_class_root()) {
    Class* head = g->members.front();
    int n = 0;
    // n stays 0 when the head is no gate, so `code` must be a real family: kNotGate with fan-in 0
    // would match the first unrecognized head.
    if (function_chk(head, nullptr, &n) == code && n == fanin) return head;
  }
  return nullptr;
}

namespace {

Class* get_gate(int code, int n) {
  for (CellGroup* g : class_class_root()) {
    Class* head = g->members.front();
    int k = 0;
    int c = function_chk(head, nullptr, &k);
    // With one input, NAND and NOR both reduce to inversion, and an inverter written without an
    // operator has the code kInverterGate rather than the one asked for.
    if (k == n && (c == code || (n == 1 && c == kInverterGate))) return head;
  }
  return nullptr;
}

}  // namespace

Class* get_nand(int n) { return get_gate(kNandGate, n); }
Class* get_nor(int n) { return get_gate(kNorGate, n); }

Pin* first_pin_of_type(const Module* m, std::uint16_t type) {
  for (Pin* p : m->pins)
    if (p->type == type) return p;
  return nullptr;
}

Pin* last_pin_of_type(const Module* m, std::uint16_t type) {
  Pin* last = nullptr;
  for (Pin* p : m->pins)
    if (p->type == type) last = p;
  return last;
}

}  // namespace velquor::cellfit
