/*
 * Answers the questions of names, printing and expressions straight from a record's fields,
 * through one shared view object that model_view hands out. Questions about the next step get the
 * record's present contents, since nothing here computes a later state.
 */
#include "sim/model/design.h"

#include "sim/model/classes.h"
#include "sim/model/memory.h"

namespace velquor::model {

std::vector<const FACILITY*> ModelView::link_terminals(const FACILITY* f) const {
  std::vector<const FACILITY*> out;
  for (const FACILITY* t : f->link_terms)
    if (t != nullptr) out.push_back(t);
  return out;
}

const VALUE* ModelView::mem_read(const FACILITY* f, std::uint32_t address) const {
  return model::mem_read(f, address);
}

const FACILITY* ModelView::lookup(std::string_view path) const { return vorn_get(path, nullptr); }

ExprValue ModelView::next(const FACILITY* f) {
  ExprValue r;
  if (code_is_state_kind(f->type)) r.record = f->state;
  else r.value = f->value;
  return r;
}

// The caller frees the result, so the shared memory word is copied.
VALUE* ModelView::mem_next(const FACILITY* f, std::uint32_t address) {
  const VALUE* v = model::mem_read(f, address);
  return v != nullptr ? value_cpy(v, nullptr) : nullptr;
}

ModelView& model_view() {
  static ModelView view;
  return view;
}

}  // namespace velquor::model
