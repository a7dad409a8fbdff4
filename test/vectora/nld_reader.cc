// The NLD reader: one or more flat modules whose components are PCD cells, in vectora's subset
// (def-module, def-pin with a type only, def-comp, def-net; lower-case keywords).
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <unordered_map>

#include "test/vectora/circuit.h"
#include "test/vectora/lexer.h"

namespace velquor::vectora {

namespace {

// special_pin_code turns a pin name into one of these codes, and the switch in prs_defpin turns
// the code into flags and session pointers.
enum SpecialPin : int {
  kPinPlain = 515,
  kPinPReset = 526,
  kPinMClock = 527,
  kPinSClock = 528,
  kPinBClock = 529,
  kPinVdd = 576,
  kPinVss = 577,
  kPinScanClock = 672,
  kPinScanEnb = 673,
  kPinScanIn = 674,
  kPinScanOut = 675,
  kPinAddress = 676,
};

struct SpecialRow {
  const char* name;
  SpecialPin code;
};
constexpr SpecialRow kSpecialPinTable[] = {
    {"m_clock", kPinMClock},      {"s_clock", kPinSClock},     {"b_clock", kPinBClock},
    {"p_reset", kPinPReset},      {"scan_clock", kPinScanClock}, {"scan_enb", kPinScanEnb},
    {"scan_in", kPinScanIn},      {"scan_out", kPinScanOut},   {"VSS", kPinVss},
    {"VDD", kPinVdd},             {"", kPinPlain}};

// The table needs an exact match, case included: "VDD" is found, "vdd" ends up plain. Address pins
// are recognised by prefix instead, so "t_adrs_0" gives kPinAddress.
SpecialPin special_pin_code(const std::string& name) {
  for (const SpecialRow& row : kSpecialPinTable) {
    if (name == row.name) return row.code;
  }
  if (name.rfind("t_adrs_", 0) == 0) return kPinAddress;
  return kPinPlain;
}

// A pin without a type does not drive. kInputConnected is not in the list either: such a pin
// drives its net only after fix_connected_types has promoted it to kInputDriving.
bool is_driving_type(const Token* type) {
  if (!type) return false;
  const uint32_t k = type->kind;
  return k == kInputType || k == kGlobalType || k == kClockNote || k == kInputDriving;
}

bool is_observed_type(const Token* type) {
  return type && (type->kind == kOutputType || type->kind == kOutputObserved);
}

// The end token is pushed back so that the caller's next read meets it again and stops.
void past_end(Session& s, Token* t) {
  e_claim(s, t, "input file past end\n");
  ungettok(s, t);
}

// `f` must hold exactly one %s and no other conversion. The result is cut at 1023 characters.
std::string format(const char* f, const char* arg) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, f, arg);
  return buf;
}

// Reads a pin after its key word and leaves the closing ')' to prs_module. Clearing skip_err first
// lets this item report an error of its own even if an earlier item already did.
void prs_defpin(Session& s, Token* module) {
  s.skip_err = false;
  Token* name = lextok(s, 0);
  if (name->kind != kWord) {
    e_claim(s, name, "symbol expected\n");
    return;
  }
  if (s.find(module->scope, name->name, name->index)) {
    // A pin declared twice: the model holds each pin once.
    e_claim(s, name, "symbol expected\n");
    return;
  }
  // The word is stored again as kModulePin in the module's scope, which is how prs_defnet
  // recognises it when a net names it.
  Token probe = *name;
  probe.kind = kModulePin;
  probe.detect[0] = probe.detect[1] = 0;
  Token* pin = s.store(module->scope, probe);
  ++s.total_cnv_pin_count;
  module->members.push_back(pin);
  // The number counts from the module's value base, while num_source runs across the whole
  // session. With value_base 10 and num_source 12 the pin gets number 2, and num_source moves on
  // to 13.
  pin->number = static_cast<int>(s.num_source) - module->value_base;
  ++s.num_source;
  switch (special_pin_code(*pin->name)) {
    case kPinMClock:
      pin->flags |= kFlagClock;
      // An indexed pin such as m_clock[1] gets the clock flag but does not become the session's
      // master pin of that name.
      if (pin->index < 0) s.m_clock = pin;
      break;
    case kPinSClock:
      pin->flags |= kFlagClock;
      s.s_clock = pin;
      break;
    case kPinBClock:
      pin->flags |= kFlagClock;
      s.b_clock = pin;
      break;
    case kPinPReset:
      pin->flags |= kFlagClock;
      s.p_reset = pin;
      break;
    case kPinScanClock:
    case kPinScanEnb:
    case kPinScanIn:
    case kPinScanOut:
      pin->flags |= kFlagScan;
      break;
    case kPinVss:
      pin->flags |= kFlagConstLow;
      break;
    case kPinVdd:
      pin->flags |= kFlagConstHigh;
      break;
    case kPinAddress:
      pin->flags |= kFlagAddress;
      break;
    case kPinPlain:
      break;
  }
  // The type is optional; without one pin->type is not set, and the type tests used for nets treat
  // the pin as neither driving nor observed.
  if (next_key(s, 2) == ')') return;
  Token* key = lextok(s, 2);
  if (key->kind != kTypeKey) {
    e_claim(s, key, "'type' key word missing\n");
    return;
  }
  Token* type = lextok(s, 3);
  // An unknown type name is accepted: it is stored in group 3 as kOtherType, which counts as
  // neither driving nor observed.
  if (type->kind == kWord || !type->in_table) {
    Token probe_type = *type;
    probe_type.kind = kOtherType;
    probe_type.index = -1;
    type = s.store(3, probe_type);
  }
  pin->type = type;
}

// A memory cell of an instance: its own memory number, and its ports with their pins numbered
// from the instance's value base.
void copy_memory(Session& s, Token* inst, Token* master, const Token* at) {
  Token probe;
  probe.kind = kMemCell;
  probe.name = master->name;
  probe.index = static_cast<int>(s.mem_id_source++);
  probe.column = at->column;
  probe.line = at->line;
  probe.file = at->file;
  // The cell and its ports go into the instance's scope, while the pins of a port go into a scope
  // made for that port, so equal pin names on two ports do not clash.
  Token* cellmem = s.store(static_cast<uint32_t>(inst->scope), probe);
  cellmem->master = master;
  cellmem->addr_width = master->addr_width;
  cellmem->data_width = master->data_width;
  inst->pins.push_back(cellmem);
  for (Token* mport : master->members) {
    Token pp = *mport;
    pp.in_table = false;
    // The port starts as a copy of its master, so the lists are emptied first; otherwise it would
    // point at the master's pins as well as its own.
    pp.members.clear();
    pp.pins.clear();
    s.scope_counter += 1;
    pp.scope = s.scope_counter;
    pp.column = at->column;
    pp.line = at->line;
    pp.file = at->file;
    Token* port = s.store(static_cast<uint32_t>(inst->scope), pp);
    port->master = mport;
    // num_source is still the instance's value base here, because prs_defcomp advances it after
    // all pins are copied. A port with value_base 3 in an instance based at 40 gets value 43.
    port->value = static_cast<uint32_t>(mport->value_base) + s.num_source;
    cellmem->members.push_back(port);
    for (Token* mpin : mport->pins) {
      Token pin = *mpin;
      pin.in_table = false;
      Token* copy = s.store(static_cast<uint32_t>(port->scope), pin);
      copy->master = mpin;
      copy->value = static_cast<uint32_t>(mpin->number) + s.num_source;
      port->pins.push_back(copy);
    }
  }
}

// An unknown word is read as a new cell by read_pcd and added to the module. A word already known
// as a cell is reused, so a second def-comp for it just adds instances and the cell stays in the
// member list once.
void prs_defcomp(Session& s, Token* module) {
  s.skip_err = false;
  Token* word = lextok(s, 4);
  Token* cell = nullptr;
  if (word->kind == kWord) {
    cell = read_pcd(s, word);
    if (!cell) return;
    module->members.push_back(cell);
  } else if (is_cell_type(word->kind)) {
    cell = word;
  } else {
    e_claim(s, word, "not symbol\n");
    return;
  }
  while (next_key(s, module->scope) != ')') {
    Token* name = lextok(s, module->scope);
    // A name already taken in the module comes back from the lexer with another kind than kWord,
    // so duplicates stop here too.
    if (name->kind != kWord) {
      e_claim(s, name, "symbol expected\n");
      return;
    }
    Token probe = *name;
    switch (cell->kind) {
      case kRegisterCell: probe.kind = kInstReg; break;
      case kMemoryCell: probe.kind = kInstMem; break;
      case kFreeRegCell: probe.kind = kInstFreeReg; break;
      default: probe.kind = kInstComp; break;
    }
    // A scope of its own lets instances of the same cell hold pins with the same names; prs_defnet
    // looks up the pin after the '.' in this scope.
    s.scope_counter += 1;
    probe.scope = s.scope_counter;
    Token* inst = s.store(module->scope, probe);
    inst->master = cell;
    cell->instances.push_back(inst);
    // The instance owns a block of value_count values from here on. With num_source 40 and
    // value_count 12 it covers 40 to 51, and the next instance starts at 52.
    inst->value_base = static_cast<int>(s.num_source);
    inst->pin_count = cell->pin_count;
    inst->value_count = cell->value_count;
    inst->const_mark = cell->const_mark;
    s.begin_blk(inst);
    for (Token* master : cell->pins) {
      if (master->kind == kMemCell) {
        copy_memory(s, inst, master, name);
        continue;
      }
      Token pp;
      pp.kind = master->kind;
      pp.name = master->name;
      pp.index = master->index;
      pp.column = name->column;
      pp.line = name->line;
      pp.file = name->file;
      Token* pin = s.store(inst->scope, pp);
      inst->pins.push_back(pin);
      pin->master = master;
      pin->number = master->number;
      pin->value_count = master->value_count;
      pin->flags = master->flags;
      pin->flags2 = master->flags2;
      pin->pin_class = master->pin_class;
      pin->const_mark = master->const_mark;
      ++s.total_cnv_pin_count;
      if (pin->kind == kPinBidirect) ++s.total_cnv_pin_count;
      if (master->pin_class == kClassFreeRegOut) {
        // Master value 1 starts at one and 2 at unknown; anything else starts at zero. The newest
        // entry goes to the front of the list.
        const uint32_t init = master->init_value == 1   ? kAllOne
                              : master->init_value == 2 ? kAllUnknown
                                                        : kAllZero;
        s.free_reg_inits.insert(s.free_reg_inits.begin(), {init, pin});
      }
      // These pins take their place in the instance's block at once. Other pins stay without a
      // value here and get one from their net or from number_free_outputs.
      if (pin->kind == kPinTemp || pin->kind == kPinCompanion) {
        pin->value = static_cast<uint32_t>(pin->number) + s.num_source;
      }
      // The first pin of a pair finds no match because its partner has no copy yet. The second one
      // finds the first and sets both links, so the links join the copies and not the masters.
      if (master->partner) {
        for (Token* earlier : inst->pins) {
          if (earlier->master == master->partner) {
            earlier->partner = pin;
            pin->partner = earlier;
          }
        }
      }
    }
    s.num_source += static_cast<uint32_t>(cell->value_count);
    s.end_blk();
  }
}

// Collects module pins and instance pins written as "instance.pin". The net is appended to the
// module before its members are read, so after an error it stays there with the members accepted
// so far.
void prs_defnet(Session& s, Token* module) {
  s.skip_err = false;
  Token* net = s.new_token();
  net->kind = kNet;
  net->name = s.intern("def-net");
  net->column = s.where_column;
  net->line = s.where_line;
  net->file = s.where_file;
  module->members.push_back(net);
  while (next_key(s, module->scope) != ')') {
    Token* word = lextok(s, module->scope);
    if (word->kind == kEndOfInput) break;
    Token* member = nullptr;
    // The copy keeps the first word of the member, so a duplicate report names the instance rather
    // than the pin read after it.
    const Token at = *word;
    if (word->kind == kModulePin) {
      member = word;
    } else if (is_instance(word->kind)) {
      if (chk_char(s, '.')) break;
      Token* pin = lextok(s, word->scope);
      // Internal kinds such as kPinTemp and kPinCompanion live in the same scope but may not be
      // wired by a net.
      const uint32_t k = pin->kind;
      if (k != kPinBidirect && k != kPinTristate && k != kPinIn && k != kPinOut &&
          k != kPinOpenCollector) {
        e_claim(s, pin, format("illegal pin member (%s)\n", tok_name(k)));
        return;
      }
      member = pin;
    } else {
      e_claim(s, word, format("pin or instance not found (%s)\n", tok_name(word->kind)));
      return;
    }
    // A pin belongs to one net at most, since member->net holds a single pointer. Naming it twice
    // in the same net is refused as well.
    if (member->net) {
      e_claim(s, &at, "duplicated net.\n");
      return;
    }
    member->column = s.where_column;
    member->line = s.where_line;
    member->file = s.where_file;
    member->net = net;
    net->members.push_back(member);
  }
}

// Called with '(' and def-module already read; the module's own ')' is left for sml_parser. The
// loop checks the parentheses around each item and ends at the first one missing.
void prs_module(Session& s) {
  Token* name = lextok(s, 0);
  Token probe = *name;
  probe.kind = kModule;
  probe.index = -1;
  s.scope_counter += 2;
  probe.scope = s.scope_counter;
  if (s.find(s.root_modcls->scope, probe.name, -1)) {
    e_claim(s, name, "symbol expected\n");
    return;
  }
  Token* module = s.store(s.root_modcls->scope, probe);
  s.root_modcls->members.push_back(module);
  s.now_mod = module;
  s.begin_blk(module);
  // Taken before the first pin is read, because prs_defpin subtracts it to number the pins.
  module->value_base = static_cast<int>(s.num_source);
  while (next_key(s, 2) != ')') {
    if (chk_char(s, '(')) break;
    Token* key = lextok(s, 2);
    switch (key->kind) {
      case kDefPin: prs_defpin(s, module); break;
      case kDefComp: prs_defcomp(s, module); break;
      case kDefNet: prs_defnet(s, module); break;
      case kEndOfInput:
        past_end(s, key);
        e_claim(s, key, "invalid key word\n");
        break;
      default: e_claim(s, key, "invalid key word\n"); break;
    }
    if (chk_char(s, ')')) break;
  }
  s.end_blk();
}

// Makes sure a net that joins module pins has a driving and an observed pin where a connected one
// can stand in. With pins a and b both kInputConnected and no real input, a becomes kInputDriving.
// When b's turn comes the net already has its input, so b stays as it is. This must run before
// number_values, which sorts pins by these types.
void fix_connected_types(Session& s, Token* module) {
  for (Token* pin : module->members) {
    if (pin->kind != kModulePin || !pin->net) continue;
    bool has_input = false, has_output = false;
    Token* first_in = nullptr;
    Token* first_out = nullptr;
    for (Token* m : pin->net->members) {
      if (m->kind != kModulePin || !m->type) continue;
      const uint32_t k = m->type->kind;
      if (k == kInputType || k == kGlobalType || k == kClockNote || k == kInputDriving) has_input = true;
      if (k == kOutputType || k == kOutputObserved) has_output = true;
      if (k == kInputConnected && !first_in) first_in = m;
      if (k == kOutputConnected && !first_out) first_out = m;
    }
    // The chosen pin gets a type of its own kind under the same name (group 17).
    auto promote = [&](Token* m, uint32_t kind) {
      Token probe = *m->type;
      probe.kind = kind;
      m->type = s.store(17, probe);
    };
    if (!has_input && first_in) promote(first_in, kInputDriving);
    if (!has_output && first_out) promote(first_out, kOutputObserved);
  }
}

// Gives operand pins without a net their place in the instance's own block, so num_source does not
// move: value_base 40 and number 5 give 45. Pins that already have a value, such as those set in
// prs_defcomp, are skipped.
void number_free_outputs(Token* module) {
  for (Token* cell : module->members) {
    if (!is_cell_type(cell->kind)) continue;
    for (Token* inst : cell->instances) {
      for (Token* pin : inst->pins) {
        if ((pin->flags2 & kFlag2Operand) && !pin->net && pin->kind != kPinCompanion &&
            pin->kind != kMemPin && pin->value == 0) {
          pin->value = static_cast<uint32_t>(inst->value_base + pin->number);
        }
      }
    }
  }
}

// Numbers unconnected module pins and nets above all instance blocks; num_netv_top is the first
// such value and num_netv_end lies one past the last.
void number_values(Session& s, Token* module) {
  s.num_netv_top = s.num_source;
  for (Token* m : module->members) {
    if (m->kind == kModulePin && !m->net) {
      m->value = s.num_source++;
    } else if (m->kind == kNet) {
      const uint32_t index = s.num_source++;
      // This first writes the net's value to all members; the code below then overwrites it for
      // drivers that need a value of their own.
      NetRoles roles = lup_outpin_and_vix_set(s, m, true, index);
      auto own = [&](std::vector<Token*>& drivers, bool combine) {
        for (Token* d : drivers) d->value = s.num_source++;
        if (combine && drivers.size() >= 2) ++s.num_source;
      };
      // A lone kPinOut shares the net's value, while a lone tristate or open-collector pin gets
      // its own. With two outputs on net value 100, they get 101 and 102, 103 is reserved for the
      // group, and counting goes on at 104.
      if (m->driver_count == 1) {
        own(roles.tristates, false);
        own(roles.open_collectors, false);
      } else if (m->driver_count >= 2) {
        own(roles.outputs, true);
        own(roles.tristates, true);
        own(roles.open_collectors, true);
      }
    }
  }
  s.num_netv_end = s.num_source;
}

// "file(line,column): near 'text' , " on the claim stream.
void print_position(Session& s, const Token* at) {
  // A token held in a table is shared by all its uses, so its stored position may belong to
  // another place; the session's current position is used for it instead.
  const std::string* file = at->in_table ? s.where_file : at->file;
  const int line = at->in_table ? s.where_line : at->line;
  const int column = at->in_table ? s.where_column : at->column;
  say(s.claimfp, "%s(%d,%d): ", file ? file->c_str() : "", line, column + 1);
  say(s.claimfp, "near '%s' , ", token_text(at).c_str());
}

}  // namespace

// Reports the first error and then stays silent until skip_err is cleared, which the def-pin,
// def-comp and def-net parsers do on entry. parser_err is not cleared with it, so the parse still
// fails. Without a token the position comes from the current source.
void e_claim(Session& s, const Token* at, const std::string& message) {
  if (s.skip_err) return;
  s.parser_err = true;
  s.skip_err = true;
  if (at) {
    print_position(s, at);
  } else if (s.source) {
    const Source::Char& ch = s.source->ring[s.source->ring_head];
    say(s.claimfp, "%s(%d,%d): ", s.source->name->c_str(), ch.line, ch.column + 1);
  }
  // Position and message go to different streams; flushing here keeps them in order when both end
  // up in the same place.
  std::fflush(s.claimfp);
  say(s.out, "%s\n", message.c_str());
  fatal_stop(s);
}

// Returns true on failure and false on a match, so callers write "if (chk_char(...)) break;". A
// wrong token is pushed back for the caller to see, and the message is left out if an error was
// already reported.
bool chk_char(Session& s, char c) {
  Token* t = lextok(s, 0);
  if (t->kind == static_cast<uint32_t>(static_cast<unsigned char>(c))) return false;
  if (!s.skip_err) {
    print_position(s, t);
    std::fflush(s.claimfp);
    say(s.out, "key character '%c' expected.\n\n", c);
    s.failed = true;
  }
  s.parser_err = true;
  s.skip_err = true;
  ungettok(s, t);
  return true;
}

// Skips to the ')' that closes the current level and leaves it unread. For "a (b) c )" the first
// ')' brings depth back from 1 to 0 and the second one stops the loop.
void prs_skip(Session& s) {
  int depth = 0;
  for (;;) {
    Token* t = lextok(s, 0);
    if (t->kind == kEndOfInput) return;
    if (t->kind == '(') ++depth;
    if (t->kind == ')') {
      if (depth == 0) {
        ungettok(s, t);
        return;
      }
      --depth;
    }
  }
}

// Sorts the members by role and refreshes driver_count. Index 0 leaves the values untouched, and
// `report` adds warnings that do not make the parse fail.
NetRoles lup_outpin_and_vix_set(Session& s, Token* net, bool report, uint32_t index) {
  NetRoles r;
  if (index != 0) {
    net->value = index;
    for (Token* m : net->members) m->value = index;
  }
  for (Token* m : net->members) {
    switch (m->kind) {
      case kModulePin:
        if (is_driving_type(m->type)) r.module_drivers.push_back(m);
        else if (is_observed_type(m->type)) ++r.observed;
        break;
      case kPinOut: r.outputs.push_back(m); break;
      case kPinTristate:
      case kPinBidirect: r.tristates.push_back(m); break;
      case kPinOpenCollector: r.open_collectors.push_back(m); break;
      case kPinIn: r.inputs.push_back(m); break;
      default: break;
    }
  }
  if (report) {
    auto warn = [&](const char* text) {
      say(s.claimfp, "%s", text);
      claim_a_net(s, net);
    };
    // Tristate and open-collector pins may share a net, so just plain outputs and driving module
    // pins count: one of each already makes 2 and gives the warning.
    if (r.outputs.size() + r.module_drivers.size() > 1) warn("out-pin conflict in net\n  at ");
    if (r.outputs.empty() && r.module_drivers.empty() && r.tristates.empty()) {
      warn(r.open_collectors.empty() ? "no out-pin in net\n  at "
                                     : "O/C or O/D-pin only in net\n  at ");
    }
    if (r.observed == 0 && r.inputs.empty()) warn("no in-pin in net\n  at ");
  }
  net->driver_count = static_cast<int>(r.outputs.size() + r.tristates.size() +
                                       r.open_collectors.size() + r.module_drivers.size());
  return r;
}

int sml_parser(Session& s) {
  s.skip_err = false;
  s.parser_err = false;
  s.begin_blk(s.root_modcls);
  for (;;) {
    Token* t = lextok(s, 0);
    if (t->kind == kEndOfInput) break;
    if (t->kind != '(') {
      e_claim(s, t, "'(' expected\n");
      continue;
    }
    Token* key = lextok(s, 2);
    if (key->kind != kDefModule) {
      say(s.claimfp, "key word 'def-module' missing.\n");
      s.failed = true;
      break;
    }
    prs_module(s);
    Token* module = s.now_mod;
    chk_char(s, ')');
    // parser_err is cleared once per parse, so an error in one module also keeps the modules after
    // it from being processed. The order matters: types are settled before values are handed out,
    // and both are done before the logic is built.
    if (!s.parser_err && module && !module->members.empty()) {
      fix_connected_types(s, module);
      number_free_outputs(module);
      number_values(s, module);
      ord_root(s, module);
      make_sml_logic(s);
      // The partner links set up in prs_defcomp are dropped once make_sml_logic has run, so later
      // code must not expect them.
      for (Token* m : module->members) {
        if (m->kind == kModulePin) m->partner = nullptr;
        if (!is_cell_type(m->kind)) continue;
        for (Token* inst : m->instances) {
          for (Token* pin : inst->pins) pin->partner = nullptr;
        }
      }
    }
  }
  s.end_blk();
  return s.parser_err ? 1 : 0;
}

// Once push_source has succeeded, each way out pops the source again. The lexer modes are switched
// for NLD text during the parse and restored before the result is tested, so a failed parse does
// not change how commands are read.
bool install_netlist(Session& s, const std::string* name) {
  s.retain_path.clear();
  if (!push_source(s, kSrcData, s.pathname, name)) return false;
  if (s.source->text.empty()) {
    // No module comes out of nothing: said as every netlist program of the suite says it.
    m_claim(s, "file '" + *name + "' is empty\n");
    pop_source(s);
    return false;
  }
  const bool saved_nl = s.ignore_nl, saved_cmd = s.cmd_mode, saved_space = s.ignore_space;
  const bool verbose = s.verbose;
  s.ignore_nl = true;
  s.cmd_mode = false;
  s.ignore_space = true;
  s.verbose = false;
  const int err = sml_parser(s);
  pop_source(s);
  s.ignore_nl = saved_nl;
  s.cmd_mode = saved_cmd;
  s.ignore_space = saved_space;
  s.verbose = verbose;
  if (err != 0 || !s.now_mod) return false;
  create_evaluate_proc(s);
  sim_restart(s);
  s.clock_actions.clear();
  // Clocks that are missing or not on a net get no action. With m_clock and b_clock connected the
  // list is set m_clock, set b_clock, evaluate; the evaluation comes last so that it follows all
  // the clock settings.
  for (Token* clock : {s.m_clock, s.s_clock, s.b_clock}) {
    if (!clock || !clock->net) continue;
    Token* set = s.new_token();
    set->kind = kClockSet;
    set->link = clock;
    s.clock_actions.push_back(set);
  }
  Token* eval = s.new_token();
  eval->kind = kClockEval;
  s.clock_actions.push_back(eval);
  s.def_clock_logic = true;
  set_clk_action(s, &s.clock_actions);
  if (s.attach_sim) s.nld_install = true;
  return true;
}

}  // namespace velquor::vectora
