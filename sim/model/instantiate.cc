// Instantiation from a class (make item 13): the facility pass, the argument arrays, then
// the statement pass; source records point to their copies through `twin` meanwhile.
#include <vector>

#include "sim/model/classes.h"
#include "sim/model/operations.h"

namespace velquor::model {

namespace {

// Terminals and tasks queued by pass1. Their argument arrays wait until pass1 is done, because an
// array may name a facility whose twin is not set yet.
struct ArgPair {
  FACILITY* source;
  FACILITY* copy;
};

FACILITY* new_copy(const FACILITY* s) {
  FACILITY* t = fac_init(s->type);
  if (t != nullptr && s->name != nullptr) fac_set_name(t, s->name);
  return t;
}

// Copies s and its members, depth first, into t, which the caller has already created. Setting
// twin on the way gives later steps their route from source to copy.
void pass1(FACILITY* s, FACILITY* t, FACILITY* parent, std::vector<ArgPair>& pairs) {
  if (t->parent == nullptr && parent != nullptr) vorn_set_plink(t, parent);
  t->flags = s->flags & static_cast<std::uint16_t>(~kFlagIsClass);
  if (code_is_facility(s->type)) {
    mark_set(s);
    s->twin = t;
  }
  if (code_is_instr_terminal(s->type) || s->type == kCodeTask) pairs.push_back({s, t});
  if (code_width_bearing(s->type)) {
    t->width = s->width;
  } else if (s->type != kCodeTask) {
    for (FACILITY* m = s->members; m != nullptr; m = m->next) {
      FACILITY* c = new_copy(m);
      if (c != nullptr) pass1(m, c, t, pairs);
    }
  }
  if (code_is_memory(s->type)) t->length = s->length;
  // Only the pointer is copied, so source and copy hold the same VALUE.
  if (s->init_val) t->init_val = s->init_val;
  if (s->init_state) t->init_state = s->init_state;
  if (s->default_val) t->default_val = s->default_val;
}

void copy_statements(FACILITY* s, FACILITY* t);

void pass2(FACILITY* s, FACILITY* t, FACILITY* parent) {
  // copy_statements passes null for t: pass1 makes no statement records, so they are created here.
  // Members arrive with the copy pass1 made.
  if (t == nullptr) {
    t = fac_init(s->type);
    if (t == nullptr) return;
    t->seq_num = s->seq_num;
    vorn_set_plink(t, parent);
  }
  t->flags = s->flags & static_cast<std::uint16_t>(~kFlagIsClass);
  if (code_is_statement(s->type) && s->code != nullptr) t->code = opr_copy(s->code, nullptr, t, false);
  if (!code_width_bearing(s->type)) {
    FACILITY* tm = t->members;
    // The lists are paired by position, so the copies must stand in the same order as their
    // sources.
    for (FACILITY* sm = s->members; sm != nullptr && tm != nullptr; sm = sm->next, tm = tm->next)
      pass2(sm, tm, t);
  }
  copy_statements(s, t);
}

void copy_statements(FACILITY* s, FACILITY* t) {
  if (code_groups(s->type) == 3) return;
  if (code_first_list(s->type))
    for (FACILITY* st = s->stmts1; st != nullptr; st = st->next) pass2(st, nullptr, t);
  if (code_groups(s->type) <= 1)
    for (FACILITY* st = s->stmts2; st != nullptr; st = st->next) pass2(st, nullptr, t);
}

}  // namespace

void vorn_instanciate(FACILITY* c, FACILITY* r) {
  r->class_of = c;
  push_record(&c->instances, r);
  std::vector<ArgPair> pairs;
  pass1(c, r, r->parent, pairs);
  for (const ArgPair& p : pairs) p.copy->args = arg_copy(p.source->args);
  // Needs every twin from pass1, so that copied operations can lead to the copies; the twins are
  // cleared only afterwards.
  pass2(c, r, r->parent);
  c->flags |= kFlagIsClass;
  mark_clear_twins();
}

}  // namespace velquor::model
