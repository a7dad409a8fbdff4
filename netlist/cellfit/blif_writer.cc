#include "netlist/cellfit/blif_writer.h"

#include <cstdint>
#include <string>
#include <vector>

#include "netlist/cellfit/level_nets.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

enum class PinRole { kUnused, kInput, kOutput, kRefused };

// The role of a module pin, with its refusal case (1 to 10) when it has none.
PinRole pin_role(const Pin* p, const Module* m, int* refusal) {
  NetCensus c = pin_census(p, m);
  *refusal = 0;
  if (p->type == kGlobal) {
    if (c.out || c.tri) *refusal = 1;
    else if (c.in) *refusal = 2;
    return *refusal ? PinRole::kRefused : PinRole::kUnused;
  }
  if (c.out >= 2) *refusal = 3;
  else if (c.out == 1) *refusal = c.tri ? 4 : c.ext >= 2 ? 5 : 0;
  else if (c.tri) *refusal = (c.ext >= 2 ? 6 : 8) + (c.bid || c.in ? 1 : 0);
  else if (c.in && c.ext >= 2) *refusal = 10;
  if (*refusal) return PinRole::kRefused;
  if (c.out == 1) return PinRole::kOutput;
  return c.in ? PinRole::kInput : PinRole::kUnused;
}

// The function a cell is written from: the first entry of its instance's list, which holds the
// class's entries in reverse order.
const ClassFunction* cell_function(const Module* cell) {
  if (!cell->cls || cell->cls->functions.empty()) return nullptr;
  return cell->cls->functions.back().get();
}

// The operands of an operation in the instance's order (the reverse of the written one).
template <class Fn>
void each_operand(const ExprNode* op, Fn fn) {
  for (auto it = op->operands.rbegin(); it != op->operands.rend(); ++it) fn(it->get());
}

struct Ops {
  Atom none, buffer, and_op, or_op, eor_op, true_op;
  explicit Ops(Model& m)
      : none(m.atom("")), buffer(m.atom("buffer")), and_op(m.atom("and")), or_op(m.atom("or")),
        eor_op(m.atom("eor")), true_op(m.atom("true")) {}
};

// Whether every pin of the expression is connected and every operation one that a cover can
// state: at the top a buffer, and, or, eor or true; below it and or or.
bool expression_writable(const Module* cell, const ExprNode* e, const Ops& ops, bool top) {
  if (e->kind == ExprNode::kPin) {
    const Pin* p = cell->search_pin(e->pin->name);
    return p && p->dot;
  }
  bool known = e->op == ops.and_op || e->op == ops.or_op ||
               (top && (e->op == ops.buffer || e->op == ops.eor_op || e->op == ops.true_op));
  if (!known || (e->op == ops.true_op && !e->operands.empty())) return false;
  for (const auto& o : e->operands)
    if (!expression_writable(cell, o.get(), ops, false)) return false;
  return true;
}

bool cell_writable(const Module* cell, const Ops& ops) {
  const ClassFunction* f = cell_function(cell);
  if (!f || !f->expression) return false;
  const Pin* out = cell->search_pin(f->output->name);
  return out && out->dot && expression_writable(cell, f->expression.get(), ops, true);
}

// A cell whose written output drives nothing (logic left behind by synthesis) adds nothing to
// the model's function: it is left out rather than refusing the module.
bool cell_dead(const Module* cell) {
  const ClassFunction* f = cell_function(cell);
  if (!f || !f->expression) return false;
  const Pin* out = cell->search_pin(f->output->name);
  return out && !out->dot;
}

class BlifWriter {
 public:
  // Numbers are kept by the nets' creation numbers, the highest of which heads the net list.
  BlifWriter(Model& model, const Module* m, std::FILE* f)
      : ops_(model), m_(m), f_(f), numbers_(model.net_root ? model.net_root->seq + 1 : 1, 0) {}

  void write() {
    std::vector<const Pin*> inputs, outputs;
    for (const Pin* p : m_->pins) {
      int refusal;
      PinRole role = pin_role(p, m_, &refusal);
      if (role == PinRole::kInput) inputs.push_back(p);
      else if (role == PinRole::kOutput || tied_output(p)) outputs.push_back(p);
    }
    std::fprintf(f_, ".model %s\n", (m_->write_name ? m_->write_name : m_->class_name)->name.c_str());
    std::fputs(".inputs ", f_);
    for (const Pin* p : inputs) std::fprintf(f_, " %s", p->name->name.c_str());
    std::fputs("\n.outputs", f_);
    for (const Pin* p : outputs) std::fprintf(f_, " %s", p->name->name.c_str());
    std::fputs("\n", f_);
    for (const Pin* p : inputs)
      std::fprintf(f_, ".names %s %u\n1 1\n", p->name->name.c_str(), number(p));
    for (const Pin* p : outputs) {
      // An output tied to a supply pin (what rm leaves of a constant output) is a constant.
      Supply supply = p->dot ? net_supply(p->dot->net) : Supply::kNone;
      if (supply == Supply::kVdd) std::fprintf(f_, ".names %s\n1\n", p->name->name.c_str());
      else if (supply == Supply::kGnd) std::fprintf(f_, ".names %s\n", p->name->name.c_str());
      else std::fprintf(f_, ".names %u %s\n1 1\n", number(p), p->name->name.c_str());
    }
    for (const Module* cell : m_->children)
      if (!cell_dead(cell)) write_cell(cell);
    std::fputs(".end\n", f_);
  }

 private:
  // An output pin with no cell driving its net but the module's own supply pin on it.
  static bool tied_output(const Pin* p) {
    return (p->type == kOutput || p->type == kOutputConnected) && p->dot &&
           net_supply(p->dot->net) != Supply::kNone;
  }

  std::uint32_t number(const Pin* p) {
    std::uint64_t seq = p->dot->net->seq;
    if (seq >= numbers_.size()) numbers_.resize(seq + 1, 0);
    std::uint32_t& n = numbers_[seq];
    if (!n) n = ++last_;
    return n;
  }
  std::uint32_t operand_number(const Module* cell, const ExprNode* e) {
    return number(cell->search_pin(e->pin->name));
  }

  // The input columns of an operation: pin numbers and the names of nested operations.
  // Nets are numbered as they are first met, so the cell's output takes its number only where
  // a nested operation's name needs it or at the end of the line.
  template <class Base>
  void write_inputs(const Module* cell, const ExprNode* op, Base base) {
    int k = 0;
    each_operand(op, [&](const ExprNode* o) {
      if (o->kind == ExprNode::kPin) std::fprintf(f_, " %u", operand_number(cell, o));
      else std::fprintf(f_, " %s-%d", base().c_str(), k++);
    });
  }

  // One row of an and (or) cover: the operand values that make it true (false).
  std::string row(const ExprNode* op, bool and_like) {
    std::string r;
    each_operand(op, [&](const ExprNode* o) {
      bool one = o->kind == ExprNode::kOperation || o->polarity == 2;
      r += (one == and_like) ? '1' : '0';
    });
    return r;
  }

  // The rows where an exclusive or of the operands (pins read with their polarity) is 1.
  void parity_rows(const ExprNode* op, const char* out) {
    std::vector<bool> inverted;
    each_operand(op, [&](const ExprNode* o) {
      inverted.push_back(o->kind == ExprNode::kPin && o->polarity == 1);
    });
    std::size_t n = inverted.size();
    for (std::uint64_t bits = 0; bits < (std::uint64_t{1} << n); ++bits) {
      std::string r;
      bool odd = false;
      for (std::size_t i = 0; i < n; ++i) {
        bool b = (bits >> (n - 1 - i)) & 1;
        r += b ? '1' : '0';
        odd ^= b != inverted[i];
      }
      if (odd) std::fprintf(f_, "%s%s", r.c_str(), out);
    }
  }

  void write_nested(const Module* cell, const ExprNode* op, const std::string& name) {
    std::fputs(".names", f_);
    write_inputs(cell, op, [&] { return name; });
    std::fprintf(f_, " %s\n", name.c_str());
    bool and_op = op->op == ops_.and_op;
    std::fprintf(f_, "%s %s\n", row(op, and_op).c_str(), and_op ? "1" : "0");
    write_nested_operands(cell, op, name);
  }

  void write_nested_operands(const Module* cell, const ExprNode* op, const std::string& base) {
    int k = 0;
    each_operand(op, [&](const ExprNode* o) {
      if (o->kind == ExprNode::kOperation) write_nested(cell, o, base + "-" + std::to_string(k++));
    });
  }

  void write_cell(const Module* cell) {
    const ClassFunction* f = cell_function(cell);
    const ExprNode* r = f->expression.get();
    bool plain_out = f->output_polarity == 2;
    const Pin* out_pin = cell->search_pin(f->output->name);
    if (r->kind == ExprNode::kPin) {
      std::uint32_t in = operand_number(cell, r);
      std::fprintf(f_, ".names %u %u\n%c %c\n", in, number(out_pin), r->polarity == 2 ? '1' : '0',
                   plain_out ? '1' : '0');
      return;
    }
    auto base = [&] { return std::to_string(number(out_pin)); };
    std::fputs(".names", f_);
    write_inputs(cell, r, base);
    std::fprintf(f_, " %u\n", number(out_pin));
    if (r->op == ops_.eor_op) {
      parity_rows(r, plain_out ? " 1\n" : " 0\n");
    } else if (r->op == ops_.or_op) {
      std::fprintf(f_, "%s %s\n", row(r, false).c_str(), plain_out ? "0" : "1");
    } else {  // and, buffer, and true (a cover of no inputs)
      std::fprintf(f_, "%s %s\n", row(r, true).c_str(), plain_out ? "1" : "0");
    }
    write_nested_operands(cell, r, base());
  }

  Ops ops_;
  const Module* m_;
  std::FILE* f_;
  std::vector<std::uint32_t> numbers_;  // by creation number; 0 until the net is first met
  std::uint32_t last_ = 0;
};

}  // namespace

bool blif_translatable(Model& model, const Module* m) {
  int refusals = 0;
  for (const Pin* p : m->pins) {
    int refusal;
    if (pin_role(p, m, &refusal) == PinRole::kRefused) {
      std::fprintf(model.err, "%s case %d\n", p->name->name.c_str(), refusal);
      ++refusals;
    }
  }
  Ops ops(model);
  for (const Module* c : m->children) {
    if (c->kind != kPcdModule) {
      ++refusals;
    } else if (!cell_dead(c) && !cell_writable(c, ops)) {
      // A cell without a function BLIF can state (a register, a tristate driver) or with an
      // unconnected pin would leave a signal without a driver.
      std::fprintf(model.err, "cell %s(%s) cannot be written as a cover\n", c->name->name.c_str(),
                   c->class_name->name.c_str());
      ++refusals;
    }
  }
  if (!refusals) return true;
  std::fprintf(model.err, "This module cannot be translated.\n");
  return false;
}

void writem_blif(Model& model, const Module* m, std::FILE* f) {
  if (m->kind == kPcdModule) return;
  BlifWriter(model, m, f).write();
}

}  // namespace velquor::cellfit
