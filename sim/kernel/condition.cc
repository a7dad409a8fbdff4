#include "sim/kernel/condition.h"

#include "sim/kernel/expr_host.h"
#include "sim/model/expr.h"

namespace velquor::kernel {

CondKind read_condition(const Tokens& t, size_t& pos, bool run) {
  model::ExprHost& host = shell_expr_host(!run);
  model::ExprTree tree = model::expr_read(host, t, pos);
  if (tree == nullptr) return CondKind::Unreadable;
  if (tree->kind != model::kExprValue || tree->width != 1) return CondKind::NotPredicate;
  if (!run) return CondKind::False;
  model::expr_eval(host, tree.get());
  if (tree->value == nullptr || tree->value->width != 1) return CondKind::Unknown;
  // One bit: the unknown plane in the high half of the word, the data plane in the low half.
  const uint32_t w = tree->value->words()[0];
  const bool x = (w >> 16) & 1;
  const bool d = w & 1;
  if (!x) return d ? CondKind::True : CondKind::False;
  return d ? CondKind::Pseudo : CondKind::Unknown;
}

}  // namespace velquor::kernel
