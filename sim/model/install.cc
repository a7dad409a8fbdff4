/*
 * Builds an instance from a class in two passes over the source tree. install_class first has
 * install1 create the member records and leave a twin pointer on each source record, then copies
 * the argument arrays and has install2 fill in values, states, statements and behaviour, with
 * initial states translated through those twins. The twins are cleared once both passes are done,
 * so later steps cannot rely on them. Activation lists follow, then make_link joins a submodule's
 * terminals to the new instance, and the install observer is called last. Resources holds running
 * totals that both passes add to through fac_count.
 */
#include "sim/model/install.h"

#include <cstring>
#include <vector>

#include "runtime/messages.h"
#include "sim/model/activation.h"
#include "sim/model/classes.h"
#include "sim/model/dialect.h"
#include "sim/model/memory.h"
#include "sim/model/operations.h"

namespace velquor::model {

std::array<std::uint32_t, kResourceCount> Resources{};

// Positions must match the numbers returned by facility_resource (2 to 17) and operation_resource
// (20 to 42); entries 0, 1, 18 and 19 are the totals kept by fac_count and opr_count.
const char* const Resource_labels[kResourceCount] = {
    "number of facilities", "bytes of facilities", "constant", "module", "circuit", "submod",
    "termial", "instruct", "register", "memory", "stage", "segment", "state", "task", "block",
    "statement", "condition", "UNKNOWN", "number of operations", "bytes of operations",
    "constant", "decode", "encode", "reduce", "logical", "arithmetic", "shift", "length",
    "relational", "terminal read", "terminal write", "register read", "register write",
    "memory read", "memory write", "stage trans", "return", "call", "task term", "task gen",
    "relay", "misc invoke", "UNKNOWN"};

namespace {

// Address of the simulator's own pointer, null until set_top_slot is called; top_module and
// install_class both test for that.
FACILITY** Top_slot = nullptr;
void no_observer(FACILITY*) {}
// Points at a do-nothing function rather than null, so install_class can call it without a test;
// set_install_observer keeps this true when given null.
void (*Observer)(FACILITY*) = no_observer;
void no_link_observer(FACILITY*, FACILITY*, std::uint16_t) {}
void (*Link_observer)(FACILITY*, FACILITY*, std::uint16_t) = no_link_observer;

int facility_resource(std::uint16_t c) {
  switch (c) {
    case 0x88F0: return 2;
    case 0x9005: return 3;
    case 0x9186: case 0x9305: return 4;
    case 0x9286: return 5;
    case 0x89B1: return 8;
    case 0x8AB1: case 0x8BB1: return 9;
    case 0x8C55: return 10;
    case 0x8D55: return 11;
    case 0x8E96: return 12;
    case 0x8F79: return 13;
    case 0xA0B6: case 0xA376: case 0xA476: case 0xB276: return 14;
    case 0xB8E0: return 15;
    case 0xAA6D: case 0xAB6D: case 0xB16D: case 0xB96D: return 16;
    default: break;
  }
  // The range bounds the high byte and the mask fixes the low one: 0x82B1 counts as a terminal,
  // while the register code 0x89B1 shares the low byte but was taken by the switch.
  if (c >= 0x80B1 && c <= 0x83B1 && (c & 0xFF) == 0xB1) return 6;
  if (c >= 0x843D && c <= 0x873D && (c & 0xFF) == 0x3D) return 7;
  return 17;
}

int operation_resource(std::uint16_t c) {
  switch (c) {
    case 0xD001: return 20;
    case 0xD107: return 21;
    case 0xD108: return 22;
    case 0xD104: case 0xD105: case 0xD106: case 0xD10A: case 0xD10B: return 23;
    case 0xD101: case 0xD102: case 0xD201: case 0xD202: case 0xD203: case 0xD20E: case 0xD20F:
    case 0xD214: case 0xD215: case 0xD216: case 0xD217: case 0xD218: return 24;
    case 0xD103: case 0xD204: case 0xD205: return 25;
    case 0xD206: case 0xD207: case 0xD208: case 0xD209: case 0xD20A: return 26;
    case 0xD109: case 0xD20B: case 0xD219: case 0xD31A: return 27;
    case 0xD20C: case 0xD20D: case 0xD210: case 0xD211: case 0xD212: case 0xD213: return 28;
    case 0xD121: return 29;
    case 0xD222: return 30;
    case 0xD123: return 31;
    case 0xD224: return 32;
    case 0xD225: case 0xD627: return 33;
    case 0xD326: case 0xD828: return 34;
    case 0xD248: return 35;
    case 0xD249: return 36;
    case 0xD48A: return 37;
    case 0xD241: return 38;
    default: break;
  }
  // Masks out the operand count so that one test covers any number of operands: 0xD342 becomes
  // 0xD042 and counts under 39.
  const std::uint16_t m = c & 0xF0FF;
  if (m == 0xD042 || m == 0xD043) return 39;  // relays count with generates
  if (m == 0xD044 || m == 0xD046 || m == 0xD047) return 41;
  return 42;
}

// An instruction terminal or task whose arguments wait until the whole tree has been copied, since
// they may name records that have no twin yet.
struct ArgPair {
  FACILITY* source;
  FACILITY* copy;
};

void push_invocable(FACILITY* parent, FACILITY* t) {
  FACILITY* m = vorn_get_module(parent);
  if (m != nullptr) push_record(&m->invocables, t);
}

// First pass: creates the record for s, links it under parent and recurses into the members,
// skipping nested class definitions. The class at the root is neither named nor linked here;
// install_class does that later. Statements are left to install2.
FACILITY* install1(FACILITY* s, FACILITY* parent, std::vector<ArgPair>& pairs) {
  fac_count(s->type);
  FACILITY* t = fac_init(s->type);
  if (t == nullptr) return nullptr;
  if (!code_is_class(s->type)) {
    if (s->name != nullptr) fac_set_name(t, s->name);
    vorn_set_plink(t, parent);
  }
  // The mark is what lets mark_clear_twins find this source record again and drop its twin, so the
  // two lines belong together.
  mark_set(s);
  s->twin = t;
  const std::uint16_t c = s->type;
  if (c == kCodeSubmodule || c == kCodeCircuit || c == kCodeStage) push_invocable(parent, t);
  if (code_is_instr_terminal(c) || c == kCodeTask) pairs.push_back({s, t});
  if (code_width_bearing(c)) {
    t->width = s->width;
  } else {
    for (FACILITY* m = s->members; m != nullptr; m = m->next)
      if (!(m->flags & kFlagIsClass)) install1(m, t, pairs);
  }
  if (code_is_memory(c)) t->length = s->length;
  return t;
}

// A record outside the copied class has no twin and is returned as it is; null stays null.
FACILITY* twin_of(FACILITY* f) { return f != nullptr && f->twin != nullptr ? f->twin : f; }

// Second pass: fills t from s. Members arrive with the record install1 made; statements arrive
// with t null and are created here, so their behaviour is copied after the members they may refer
// to exist.
void install2(FACILITY* s, FACILITY* t, FACILITY* parent) {
  const std::uint16_t c = s->type;
  if (t == nullptr) {
    fac_count(c);
    t = fac_init(c);
    if (t == nullptr) return;
    // Must precede vorn_set_plink, which places statements by seq_num.
    t->seq_num = s->seq_num;
    vorn_set_plink(t, parent);
  }
  if (code_is_statement(c) && s->code != nullptr) t->code = opr_copy(s->code, nullptr, t, true);
  if (code_valued(c)) {
    if (code_is_memory(c)) {
      t->length = s->length;
      mem_init_contents(t);
    } else if (c == kCodeStage) {
      t->state = twin_of(s->init_state);
      t->init_state = t->state;
    } else if (c == kCodeSegment) {
      if (s->init_state) t->default_state = twin_of(s->init_state);
      // Takes the state the parent was given a moment earlier; this works because a record is
      // filled before its members are visited.
      t->state = t->parent != nullptr ? t->parent->state : nullptr;
      if (t->state) t->init_state = t->state;
    } else if (c == kCodeState) {
      t->state = t;
    } else if ((c & 0x0018) != 0x0018) {
      // Of the codes reaching this test, a register (0x89B1, masked to 0x10) gets a value of its
      // own, while a task (0x8F79, masked to 0x18) falls through to the next branch.
      t->value = value_alloc(t->width);
      t->value->share = 0;
      if (c >= 0x8800) {
        if (s->init_val) {
          // The initial value is shared with the class by pointer, while the current value is a
          // separate copy.
          t->init_val = s->init_val;
          value_cpy(s->init_val, t->value);
        } else {
          value_set_unknown(t->value);
        }
      } else {
        value_set_unknown(t->value);
        if (s->default_val && model_dialect().terminal_defaults) {
          t->default_val = s->default_val;
          t->flags |= kFlagDefaults;
        }
      }
    } else if (c == kCodeTask) {
      // Points at the common VALUE_zero instead of storage of its own, so a task's value must not
      // be changed in place.
      t->value = VALUE_zero;
    }
  }
  if (!code_width_bearing(c)) {
    FACILITY* tm = t->members;
    // Walks both member lists in step. The copy holds no nested classes, so tm stays put when one
    // is skipped in the source.
    for (FACILITY* sm = s->members; sm != nullptr && tm != nullptr; sm = sm->next) {
      if (sm->flags & kFlagIsClass) continue;
      install2(sm, tm, t);
      tm = tm->next;
    }
  }
  // Group 3 records end here without statement lists; group 2 records stop after the first list. A
  // simple statement, 0xB8E0, gives 3.
  if (code_groups(c) == 3) return;
  if (code_first_list(c)) {
    for (FACILITY* st = s->stmts1; st != nullptr; st = st->next) {
      install2(st, nullptr, t);
      if (code_has_counters(c)) ++t->counters[0];
    }
  }
  if (code_groups(c) == 2) return;
  for (FACILITY* st = s->stmts2; st != nullptr; st = st->next) install2(st, nullptr, t);
  if (code_is_clause(c)) t->module = vorn_get_module(t);
}

int link_failure(LinkFailure why, const FACILITY* s) {
  if (model_dialect().link_failure != nullptr) return model_dialect().link_failure(why, s);
  switch (why) {
    case LinkFailure::NoSocket:
      return runtime::error_print("I01", 200, "'%s' is unknown terminal.    Linkage failed.\n", s->name);
    case LinkFailure::Width:
      return runtime::error_print("I06", 200, "'%s' has unmatched bit size. Linkage failed.\n", s->name);
    case LinkFailure::Type:
      break;
  }
  return runtime::error_print("I05", 200, "'%s' has unmatched type.     Linkage failed.\n", s->name);
}

// Pairs the submodule's terminals with the instance's by name, requiring equal width and type, and
// gives each pair one shared link record. A mismatch leaves that terminal unlinked but the loop
// goes on, and the highest status is returned.
int make_link(FACILITY* sub, FACILITY* inst) {
  int status = 0;
  for (FACILITY* s = sub->members; s != nullptr; s = s->next) {
    if (!code_is_terminal_family(s->type)) continue;
    FACILITY* t = member_named(inst, s->name != nullptr ? s->name : "");
    const LinkFailure why = t == nullptr             ? LinkFailure::NoSocket
                            : t->width != s->width ? LinkFailure::Width
                                                   : LinkFailure::Type;
    if (t == nullptr || t->width != s->width || t->type != s->type) {
      status = std::max(status, link_failure(why, s));
      continue;
    }
    FACILITY* l = fac_init(s->type);
    if (l == nullptr) continue;
    l->width = s->width;
    if (s->value != nullptr) {
      l->value = value_cpy(s->value, nullptr);
      // The submodule's default wins over the instance's when both have one.
      FACILITY* d = s->default_val ? s : (t->default_val ? t : nullptr);
      if (d != nullptr && model_dialect().terminal_defaults) {
        l->default_val = d->default_val;
        l->flags |= kFlagDefaults;
      }
    }
    s->pair = t;
    t->pair = s;
    s->link = t->link = l;
    s->flags |= kFlagLinked;
    t->flags |= kFlagLinked;
    l->link_terms[0] = t;
    l->link_terms[1] = s;
    // Reads the instance's writes, so ablt_make must have run on the copy before linking.
    if (code_is_instr_terminal(s->type)) l->writes = ablt_merge(s->writes, t->writes);
    std::uint16_t moved = 0;
    // Moves these flags off the submodule's terminal: with 0x6000 set, both bits are cleared on s,
    // set on l and reported together in one observer call.
    for (std::uint16_t f : {kFlagRequested, kFlagHeld, kFlagKept}) {
      if (s->flags & f) {
        s->flags &= static_cast<std::uint16_t>(~f);
        l->flags |= f;
        moved |= f;
      }
    }
    if (moved != 0) Link_observer(s, l, moved);
  }
  return status;
}

}  // namespace

void fac_count(std::uint16_t code) {
  ++Resources[0];
  // Bytes come from the field groups in the code: group 0 gives 56, a register (0x89B1, group 2)
  // gives 40.
  Resources[1] += 56 - 8 * code_groups(code);
  ++Resources[facility_resource(code)];
}

void opr_count(std::uint16_t code, int slots) {
  if (code == 0xD000) return;
  ++Resources[18];
  // Two operands give 28 + 8 = 36 bytes.
  Resources[19] += 28 + 4 * static_cast<std::uint32_t>(slots);
  ++Resources[operation_resource(code)];
}

void set_top_slot(FACILITY** top) { Top_slot = top; }
FACILITY* top_module() { return Top_slot != nullptr ? *Top_slot : nullptr; }
void set_install_observer(void (*observer)(FACILITY*)) {
  Observer = observer != nullptr ? observer : no_observer;
}
void set_link_observer(void (*observer)(FACILITY*, FACILITY*, std::uint16_t)) {
  Link_observer = observer != nullptr ? observer : no_link_observer;
}

int install_class(FACILITY* cls, FACILITY* target, FACILITY** installed) {
  std::vector<ArgPair> pairs;
  FACILITY* copy = install1(cls, nullptr, pairs);
  if (copy == nullptr) return 0;
  // Runs between the passes, when install1 has set the twins that arg_copy substitutes.
  for (const ArgPair& p : pairs) p.copy->args = arg_copy(p.source->args);
  install2(cls, copy, nullptr);
  cls->flags |= kFlagIsClass;
  copy->class_of = cls;
  push_record(&cls->instances, copy);
  // Has to wait for install2, which still resolves states through twins. Left in place, they would
  // redirect a later install to this instance's records.
  mark_clear_twins();
  // Circuits without behaviour never run.
  for (RecordNode** at = &copy->invocables; *at != nullptr;) {
    if ((*at)->record->type == kCodeCircuit && (*at)->record->stmts1 == nullptr)
      *at = (*at)->next;
    else
      at = &(*at)->next;
  }
  ablt_make(copy);
  int status = 0;
  if (target != nullptr) {
    target->instance = copy;
    copy->parent = target;
    fac_set_name(copy, target->name != nullptr ? target->name : "");
    status = make_link(target, copy);
  } else {
    fac_set_name(copy, "/");
    if (Top_slot != nullptr) *Top_slot = copy;
  }
  if (installed != nullptr) *installed = copy;
  Observer(copy);
  return status;
}

}  // namespace velquor::model
