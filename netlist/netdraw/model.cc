/*
 * Makes and finds the records a drawing is built from, and binds each instance to its class once
 * loading is done. Binding is chk_tbl's work and takes two passes over the module list. The first
 * copies the class pins into the instances and moves the net dots onto them; the second adds bus
 * pins, sets sizes and pin rows, and splits each net into sources and sinks. The passes cannot be
 * merged, because a class must still show its plain bit pins while instances copy them.
 */
#include "netlist/netdraw/model.h"

#include "netlist/netdraw/bus.h"
#include "netlist/netdraw/messages.h"

namespace velquor::netdraw {
namespace {

// The index is the SymbolKind value, so this list and the enum must keep the same order; an entry
// moved on one side alone would give symbols the wrong kind.
constexpr const char* kSymbolNames[kBuiltinKinds] = {
    "DEF",        "AND",        "OR",         "INVERTER",  "NAND",   "NOR",    "REGISTER",
    "SELECTOR",   "BUS",        "DM_BUS",     "DM_MOD",    "EXOR",   "NEXOR",  "BUFFER",
    "BUS_DRIVE",  "TRI_STATE",  "TRI_STATE1", "TRI_STATE2", "TRI_STATE3", "AOI21", "AOI211",
    "AOI22",      "AOI221",     "AOI222",     "AOI31",     "AOI32",  "AOI33",  "OAI21",
    "OAI211",     "OAI22",      "OAI221",     "OAI222",    "OAI31",  "OAI32",  "OAI33",
};

PinCell* find_in(PinCell* list, const std::string& name) {
  if (name.empty()) return nullptr;
  for (PinCell* p = list; p; p = p->next)
    if (p->name == name) return p;
  return nullptr;
}

// Gives the pins of a box symbol their rows: the longer list fills rows L + 1 down to 2, the
// other is centred beside it.
void block_rows(PinCell* in, PinCell* out) {
  // With 5 inputs and 2 outputs the inputs take rows 6 down to 2, and the outputs start at 5 + 2 -
  // 1 - 1 = 5 and take rows 5 and 4. An odd difference in length cannot be centred exactly and
  // leaves the shorter list half a row towards the larger numbers.
  const int n_in = get_pin_cnt(in), n_out = get_pin_cnt(out);
  PinCell* longer = n_in < n_out ? out : in;
  PinCell* shorter = n_in < n_out ? in : out;
  const int l = n_in < n_out ? n_out : n_in;
  const int s = n_in < n_out ? n_in : n_out;
  int row = l + 1;
  for (PinCell* p = longer; p; p = p->next) p->locate->row = row--;
  row = l + 2 - (l - s) / 2 - 1;
  for (PinCell* p = shorter; p; p = p->next) p->locate->row = row--;
}

// Inputs of the AOI/OAI kinds whose rows skip every multiple of `skip`.
void skip_rows(PinCell* in, int skip) {
  const int n_in = get_pin_cnt(in);
  // k counts positions with the gaps included. Three inputs with skip 3 stand at k = 1, 2 and 4,
  // hence in rows 5, 4 and 2, and row 3 stays free for the output.
  int k = 0;
  for (PinCell* p = in; p; p = p->next) {
    ++k;
    if (k % skip == 0) ++k;
    p->locate->row = n_in + 3 - k;
  }
}

// Rows run from n_in + 1 down to 2 without a gap: 5, 4, 3, 2 for four inputs.
void straight_rows(PinCell* in) {
  const int n_in = get_pin_cnt(in);
  int k = 0;
  for (PinCell* p = in; p; p = p->next) p->locate->row = n_in + 2 - ++k;
}

int chk_sub_module(State& st, ModCell* module) {
  for (ModCell* inst = module->insts; inst; inst = inst->next) {
    ModCell* cls = search_class(st, inst->class_name);
    if (!cls) {
      message(st, 84, inst->class_name.c_str());
      return -1;
    }
    // All unknown pins of one instance are reported before the module is given up.
    bool bad = false;
    for (PinCell* p = inst->conn_pins; p; p = p->next)
      if (!search_pin_cell(cls, p->name)) {
        message(st, 85, p->name.c_str(), cls->class_name.c_str());
        bad = true;
      }
    if (bad) return -1;
    // The class pins go behind any pins the instance already has, in class order. Each instance
    // needs records of its own, since its pins get their own dots and positions.
    PinCell** in_tail = &inst->in_pins;
    while (*in_tail) in_tail = &(*in_tail)->next;
    for (PinCell* c = cls->in_pins; c; c = c->next) {
      PinCell* p = make_pin_cell(st.design, inst, c->name, c->type);
      p->locate->row = c->locate->row;
      p->line_kind = c->line_kind;
      *in_tail = p;
      in_tail = &p->next;
    }
    PinCell** out_tail = &inst->out_pins;
    while (*out_tail) out_tail = &(*out_tail)->next;
    for (PinCell* c = cls->out_pins; c; c = c->next) {
      PinCell* p = make_pin_cell(st.design, inst, c->name, c->type);
      p->locate->row = c->locate->row;
      p->line_kind = c->line_kind;
      *out_tail = p;
      out_tail = &p->next;
    }
    inst->symbol = cls->symbol;
    if (cls->sym) inst->sym = cls->sym;
  }
  int result = 0;
  // Dots of kind 1 are moved to the instance's own pin of the same name and take over its line
  // kind. A miss is only noted here and the walk goes on, so one run reports them all.
  for (NetCell* n = module->nets; n; n = n->next)
    for (DotCell* d = n->dots; d; d = d->next) {
      if (d->kind != 1) continue;
      ModCell* inst = d->pin->owner;
      PinCell* real = search_pin_cell(inst, d->pin->name);
      if (!real) {
        message(st, 85, d->pin->name.c_str(), inst->inst_name.c_str());
        result = -1;
        continue;
      }
      real->inst_dot = d;
      d->pin = real;
      d->line_kind = real->line_kind;
    }
  return result;
}

// The rest of binding, once every module of the list has its instances' pins: bus pins, sizes
// and pin rows. (A module that is also a class gets its bus pins only after every instance of
// it took over its bit pins.)
int finish_sub_module(State& st, ModCell* module) {
  make_bus_pin(st, module);
  for (ModCell* inst = module->insts; inst; inst = inst->next) {
    // The first pass has moved the dots to the real pins, so the connection pins can go;
    // search_pin_list finds nothing from here on. The size is taken after make_bus_pin because it
    // depends on the pin counts.
    inst->conn_pins = nullptr;
    set_mod_size(inst);
    if (chk_symbol(st, inst)) return -1;
  }
  return 0;
}

}  // namespace

int get_symbol_num(const std::string& name) {
  for (int k = 0; k < kBuiltinKinds; ++k)
    if (name == kSymbolNames[k]) return k;
  return -1;
}

// A kind outside the table, such as the -1 from get_symbol_num, gives an empty string and not
// null.
const char* get_symbol(int kind) {
  return kind >= 0 && kind < kBuiltinKinds ? kSymbolNames[kind] : "";
}

// The module and its locate record point at each other and both come from the design store.
// Linking the module into a list is left to the caller.
ModCell* make_mod_cell(State& st, ModCell* parent, const std::string& class_name,
                       const std::string& inst_name, int def_flag) {
  ModCell* m = st.design.make<ModCell>();
  m->parent = parent;
  m->class_name = class_name;
  m->inst_name = inst_name;
  m->def_flag = def_flag;
  m->locate = st.design.make<LocateCell>();
  m->locate->kind = kLocModule;
  m->locate->mod = m;
  return m;
}

// The store decides how long the pin lives: one made in st.layout goes when draw_modules clears
// that store after a module. The owner may be null, as it is for terminals and dummy pins.
PinCell* make_pin_cell(Store& store, ModCell* owner, const std::string& name, int type) {
  PinCell* p = store.make<PinCell>();
  p->owner = owner;
  p->name = name;
  p->type = type;
  p->locate = store.make<LocateCell>();
  p->locate->kind = kLocPin;
  p->locate->pin = p;
  p->locate->height = 1;
  p->locate->width = 1;
  return p;
}

// A name equal to one in the list goes behind it. Names compare by bytes, so A10 stands before A2,
// and a type that is neither input nor output adds nothing.
void make_pin_list(State& st, ModCell* module, const std::string& name, int type) {
  PinCell** list;
  if (is_input_type(type)) list = &module->in_pins;
  else if (is_output_type(type)) list = &module->out_pins;
  else return;
  PinCell* p = make_pin_cell(st.design, module, name, type);
  while (*list && (*list)->name <= name) list = &(*list)->next;
  p->next = *list;
  *list = p;
}

DotCell* make_pin_dot(Store& store, PinCell* pin, int kind) {
  DotCell* d = store.make<DotCell>();
  d->kind = kind;
  d->pin = pin;
  d->line_kind = pin->line_kind;
  // A pin remembers one dot of each kind, the latest made.
  if (kind == 1) pin->inst_dot = d;
  else if (kind == 2) pin->module_dot = d;
  else if (kind == 3) pin->page_dot = d;
  return d;
}

ModCell* search_class(const State& st, const std::string& name) {
  if (name.empty()) return nullptr;
  for (ModCell* m = st.mod_cell_root; m; m = m->next)
    if (m->class_name == name) return m;
  return nullptr;
}

ModCell* search_instance(const ModCell* module, const std::string& name) {
  if (name.empty()) return nullptr;
  const auto it = module->inst_by_name.find(name);
  return it == module->inst_by_name.end() ? nullptr : it->second;
}

// The ordered index mirrors the linked list, so the entry before the new one in the index is also
// its predecessor in the list and no walk is needed. With (AND, u1) and (OR, u2) present, (NAND,
// u3) is linked behind u1.
void insert_instance(ModCell* module, ModCell* inst) {
  auto [it, fresh] = module->inst_order.emplace(std::make_pair(inst->class_name, inst->inst_name), inst);
  (void)fresh;
  module->inst_by_name.emplace(inst->inst_name, inst);
  if (it == module->inst_order.begin()) {
    inst->next = module->insts;
    module->insts = inst;
  } else {
    ModCell* prev = std::prev(it)->second;
    inst->next = prev->next;
    prev->next = inst;
  }
}

// Inputs are searched first, so an input wins over an output of the same name.
PinCell* search_pin_cell(const ModCell* module, const std::string& name) {
  if (PinCell* p = find_in(module->in_pins, name)) return p;
  return find_in(module->out_pins, name);
}

PinCell* search_pin_list(const ModCell* instance, const std::string& name) {
  return find_in(instance->conn_pins, name);
}

int get_pin_cnt(const PinCell* list) {
  int n = 0;
  for (; list; list = list->next) ++n;
  return n;
}

// A shorter name is the smaller one, which puts A9 before A10 where a plain byte comparison would
// not.
int new_strcmp(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : a.compare(b) > 0 ? 1 : 0;
}

PinCell* sort_pin_cell(PinCell* list, int mode) {
  if (mode == 65)
    return sort_list(list, &PinCell::next,
                     [](PinCell* a, PinCell* b) { return new_strcmp(a->name, b->name) > 0; });
  return sort_list(list, &PinCell::next, [](PinCell* a, PinCell* b) { return a->order < b->order; });
}

void set_mod_size(ModCell* module) {
  LocateCell* loc = module->locate;
  if (module->sym) {
    loc->height = module->sym->rows + 2;
    loc->width = module->sym->columns;
  } else {
    int n_in = get_pin_cnt(module->in_pins);
    const int n_out = get_pin_cnt(module->out_pins);
    switch (module->symbol) {
      case kAnd: case kOr: case kNand: case kNor: case kExor: case kNexor:
        // An even number of inputs leaves a free middle row, as chk_symbol lays it out: four
        // inputs count as five, which gives a height of 7.
        if (n_in % 2 == 0) ++n_in;
        break;
      case kAoi21: case kAoi22: case kAoi221: case kOai21: case kOai22: case kOai221:
        // These kinds have one gap row among their inputs. They are the ones with a skip in
        // chk_symbol's table, and the two places must agree.
        ++n_in;
        break;
      default: break;
    }
    loc->height = (n_in > n_out ? n_in : n_out) + 2;
    loc->width = 10;
  }
  // Each call resets the position, so a size must not be taken again once the module has been
  // placed.
  loc->column = 4095;
  loc->row = 1;
}

int chk_symbol(const State& st, ModCell* module) {
  const int kind = module->symbol;
  if (kind >= kBuiltinKinds) return 0;
  PinCell* in = module->in_pins;
  PinCell* out = module->out_pins;
  const int n_in = get_pin_cnt(in), n_out = get_pin_cnt(out);
  auto fail = [&] {
    message(st, 80, module->class_name.c_str());
    return -1;
  };
  switch (kind) {
    case kDef:
      // The order is descending because block_rows hands out the largest row first: A10 gets a
      // larger row than A9. The sorted heads must be stored back, since sorting can change the
      // first pin.
      module->in_pins = in = sort_pin_cell(in, 65);
      module->out_pins = out = sort_pin_cell(out, 65);
      block_rows(in, out);
      return 0;
    case kAnd: case kOr: case kNand: case kNor: case kExor: case kNexor: {
      if (n_out != 1) return fail();
      // Four inputs give m = 5 and free_row = 4: the inputs take rows 6, 5, 3 and 2 and the output
      // gets row 4. Three inputs need no gap and take rows 4, 3 and 2, with the output in row 3.
      const int m = n_in % 2 ? n_in : n_in + 1;
      const int free_row = n_in % 2 ? -1 : (m + 3) / 2;
      int row = m + 1;
      for (PinCell* p = in; p; p = p->next) {
        if (row == free_row) --row;
        p->locate->row = row--;
      }
      out->locate->row = (m + 3) / 2;
      return 0;
    }
    case kInverter: case kDmMod: case kBuffer:
      if (n_in != 1 || n_out != 1) return fail();
      in->locate->row = 2;
      out->locate->row = 2;
      return 0;
    case kTriState: case kTriState1: case kTriState2: case kTriState3:
      if (n_in != 2 || n_out != 1) return fail();
      // The list order decides which input is which: the first goes to row 2, the second shares
      // row 4 with the output.
      in->locate->row = 2;
      in->next->locate->row = 4;
      out->locate->row = 4;
      return 0;
    case kRegister: case kSelector: case kBus: case kDmBus: case kBusDrive:
      // Unlike kDef, these kinds keep their pins in the order of the list.
      block_rows(in, out);
      return 0;
    default: break;
  }
  struct Aoi {
    int kind, n_in, skip, out_row;  // skip 0: straight rows
  };
  // Where a skip is given, out_row is the row that skip_rows leaves empty: for kAoi22 that is 4 +
  // 3 - 3 = 4, with the inputs in rows 6, 5, 3 and 2.
  static constexpr Aoi kAois[] = {
      {kAoi21, 3, 3, 3},   {kOai21, 3, 3, 3},   {kAoi22, 4, 3, 4},   {kOai22, 4, 3, 4},
      {kAoi221, 5, 5, 3},  {kOai221, 5, 5, 3},  {kAoi211, 4, 0, 3},  {kAoi31, 4, 0, 3},
      {kOai211, 4, 0, 3},  {kOai31, 4, 0, 3},   {kAoi32, 5, 0, 4},   {kOai32, 5, 0, 4},
      {kAoi222, 6, 0, 4},  {kAoi33, 6, 0, 4},   {kOai222, 6, 0, 4},  {kOai33, 6, 0, 4},
  };
  for (const Aoi& a : kAois)
    if (a.kind == kind) {
      if (n_in != a.n_in || n_out != 1) return fail();
      if (a.skip) skip_rows(in, a.skip);
      else straight_rows(in);
      out->locate->row = a.out_row;
      return 0;
    }
  return 0;
}

// The second pass starts only if the first succeeded for each module it visited. Without -a Y just
// the head of the list is bound, so the top module must already stand there; its classes are still
// found, because search_class walks the whole list.
int chk_tbl(State& st) {
  int result = 0;
  for (ModCell* m = st.mod_cell_root; m; m = m->next) {
    if (chk_sub_module(st, m)) result = -1;
    if (!st.draw.all) break;
  }
  if (result) return result;
  for (ModCell* m = st.mod_cell_root; m; m = m->next) {
    if (finish_sub_module(st, m)) result = -1;
    make_net_side(m);
    if (!st.draw.all) break;
  }
  return result;
}

// Seen from inside the module, its own input pins drive a net, as do the outputs of its instances;
// the other pins are sinks. Both lists are rebuilt from empty, and pushing at the head leaves them
// in reverse dot order.
void make_net_side(ModCell* module) {
  for (NetCell* n = module->nets; n; n = n->next) {
    n->sources = n->sinks = nullptr;
    for (DotCell* d = n->dots; d; d = d->next) {
      PinCell* p = d->pin;
      const bool source = (p->owner == module && is_input_type(p->type)) ||
                          (p->owner != module && p->type > 31);
      DotCell*& side = source ? n->sources : n->sinks;
      d->side_next = side;
      side = d;
    }
  }
}

}  // namespace velquor::netdraw
