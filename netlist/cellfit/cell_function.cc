#include "netlist/cellfit/cell_function.h"

#include <string>
#include <unordered_set>

#include "netlist/cellfit/cell_groups.h"
#include "netlist/cellfit/remove.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

bool frozen_parent(const Module* mod) { return mod->parent && mod->parent->freeze; }

// Family by operator and the polarities of output and operands (rows: pp, pn, np, nn).
int family(const Model& m, Atom op, char out, char in) {
  int row = (out == 'n' ? 2 : 0) + (in == 'n' ? 1 : 0);
  static const int kNone[] = {kBuffer, kInverter, kInverter, kBuffer};
  static const int kAndRow[] = {kAnd, kNor, kNand, kOr};
  static const int kOrRow[] = {kOr, kNand, kNor, kAnd};
  if (op == m.ninv_v) return kNone[row];
  if (op == m.and_v) return kAndRow[row];
  if (op == m.or_v) return kOrRow[row];
  if (op == m.eor_v) return out == 'p' ? kXor : kXnor;
  return kNotGate;
}

}  // namespace

int function_chk(const Model& m, const FunctionList& list, const Pin** output, int* fanin) {
  if (list.size() != 1) return kNotGate;
  const ClassFunction& f = *list.front();
  if (f.shape != 1) return kNotGate;
  if (f.op != m.ninv_v && f.op != m.and_v && f.op != m.or_v && f.op != m.eor_v) return kNotGate;
  *output = f.output;
  const std::string& sig = f.signature->name;
  if (sig.size() < 2 || (sig[1] != 'p' && sig[1] != 'n')) return kNotGate;
  for (std::size_t i = 2; i < sig.size(); ++i)
    if (sig[i] != sig[1]) return kNotGate;
  *fanin = static_cast<int>(sig.size()) - 1;
  if (f.op == m.ninv_v && *fanin != 1) return kNotGate;
  return family(m, f.op, sig[0], sig[1]);
}

int gate_chk(const Model& m, const Module* mod, Pin** output) {
  if (mod->kind != kPcdModule || frozen_parent(mod) || !mod->cls) return kNotGate;
  const Pin* out = nullptr;
  int fanin = 0;
  int code = function_chk(m, mod->cls->functions, &out, &fanin);
  if (code) *output = mod->search_pin(out->name);
  return code;
}

int inv_chk(const Model& m, const Module* mod, Pin** output) {
  if (mod->kind != kPcdModule || frozen_parent(mod) || !mod->cls) return 0;
  const FunctionList& list = mod->cls->functions;
  if (list.size() != 1) return 0;
  const ClassFunction& f = *list.front();
  if (f.shape != 1 || f.op != m.ninv_v) return 0;
  *output = mod->search_pin(f.output->name);
  const std::string& sig = f.signature->name;
  if (sig.size() < 2) return 0;
  std::string two = sig.substr(0, 2);
  if (two == "pp" || two == "nn") return 1;
  if (two == "pn" || two == "np") return 2;
  return 0;
}

bool constant_cell(const Model& m, const Class* cls, int kind) {
  if (!cls || cls->functions.size() != 1) return false;
  const ClassFunction& f = *cls->functions.front();
  return f.shape == 1 && f.op == m.true_v && f.signature == (kind == kConstantHigh ? m.p_v : m.n_v);
}

int const_chk_rm(Model& m, Net* net, int kind) {
  for (Dot* d = net->dots; d; d = d->next) {
    Module* owner = d->pin->owner_module();
    if (owner && owner->kind == kPcdModule && !frozen_parent(owner) &&
        constant_cell(m, owner->cls, kind)) {
      remove_module(m, owner);
      return 1;
    }
  }
  return 0;
}

Class* find_gate_class(const Model& m, int code, int n) {
  for (const CellGroup* g : class_class_root()) {
    Class* c = g->members.front();
    const Pin* out = nullptr;
    int fanin = 0;
    if (function_chk(m, c->functions, &out, &fanin) == code && fanin == n) return c;
  }
  return nullptr;
}

namespace {

Class* gate_or_inverter(const Model& m, int code, int n) {
  for (const CellGroup* g : class_class_root()) {
    Class* c = g->members.front();
    const Pin* out = nullptr;
    int fanin = 0;
    int got = function_chk(m, c->functions, &out, &fanin);
    if (fanin == n && (got == code || (n == 1 && got == kInverter))) return c;
  }
  return nullptr;
}

}  // namespace

Class* get_nand(const Model& m, int n) { return gate_or_inverter(m, kNand, n); }
Class* get_nor(const Model& m, int n) { return gate_or_inverter(m, kNor, n); }

}  // namespace velquor::cellfit
