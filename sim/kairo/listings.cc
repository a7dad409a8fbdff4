// describe and tree: facilities with their operations, and one level of an instance tree.
#include <map>

#include "sim/kairo/commands.h"
#include "sim/kairo/values.h"
#include "sim/model/operations.h"
#include "sim/model/value_print.h"

namespace velquor::kairo {

namespace {

using model::OPERATION;

// Nesting depth for print_level, two spaces a step. describe and dmptree set it to 0 before they
// print, and dmp_real raises it only while it prints members. print_opr ignores it and indents by
// its own argument.
int Level = 0;

void print_level() {
  for (int i = 0; i < Level; ++i) std::fputs("  ", speaking);
}

const char* name_of(const FACILITY* f) { return f != nullptr && f->name != nullptr ? f->name : "<nil>"; }

// The first op_facilities(code) operands are read as facilities and the later ones as operations,
// so the index is checked against that number and against nops before the entry is read. An index
// outside gives null, which name_of prints as <nil>.
FACILITY* fac_operand(const OPERATION* op, int i) {
  return i < op->nops && i < model::op_facilities(op->code) ? op->ops[i].facility : nullptr;
}

void print_opr(const OPERATION* op, int indent);

// Prints the operands from index `from` on as operations, two columns deeper than their parent.
// Callers pass the number of operands to skip: the facilities, or those already shown in the
// heading. A null operand still gets its own line, so the positions of the others stay readable.
void subs(const OPERATION* op, int indent, int from) {
  for (int i = from; i < op->nops; ++i) {
    const OPERATION* s = op->ops[i].operation;
    if (s != nullptr) {
      print_opr(s, indent + 2);
    } else {
      std::fprintf(speaking, "%*s<nil>\n", indent + 2, "");
    }
  }
}

// Operations that need no layout of their own: print_opr writes the name, then the operation
// operands. It looks here first, so a code added here no longer reaches the cases of its switches.
const std::map<std::uint16_t, const char*>& op_names() {
  static const std::map<std::uint16_t, const char*> kNames = {
      {0xD101, "NOT"}, {0xD102, "COMP"}, {0xD103, "COMP2"}, {0xD104, "ALL_ONE"},
      {0xD105, "ONE_EXIST"}, {0xD106, "PARITY"}, {0xD107, "DECODE"}, {0xD108, "ENCODE"},
      {0xD109, "MSB"}, {0xD10A, "ALL_ZERO"}, {0xD10B, "ZERO_EXIST"}, {0xD201, "AND"},
      {0xD202, "OR"}, {0xD203, "XOR"}, {0xD204, "ADD"}, {0xD205, "SUBTRACT"},
      {0xD206, "SHIFT_ARITHMETIC"}, {0xD207, "SHIFT_RIGHT"}, {0xD208, "ROTATE_RIGHT"},
      {0xD209, "SHIFT_LEFT"}, {0xD20A, "ROTATE_LEFT"}, {0xD20B, "CONCAT"}, {0xD20C, "EQUAL"},
      {0xD20D, "NOT_EQUAL"}, {0xD20E, "NAND"}, {0xD20F, "NOR"}, {0xD210, "GREATER_THAN"},
      {0xD211, "GREATER_OR_EQUAL"}, {0xD212, "LITTLER_THAN"}, {0xD213, "LITTLER_OR_EQUAL"},
      {0xD214, "AND_LOGICAL"}, {0xD215, "OR_LOGICAL"}, {0xD216, "XOR_LOGICAL"},
      {0xD217, "NAND_LOGICAL"}, {0xD218, "NOR_LOGICAL"}};
  return kNames;
}

// A missing operand, or one that carries no value, gives empty text, so the brackets of
// SIGN_EXPAND and SUBSTRING can print with nothing in them.
std::string decimal_of(const OPERATION* op) {
  return op != nullptr && op->value != nullptr ? kairo::print_bits_decimal(op->value) : "";
}

// Prints one operation and, through subs, the operations below it. The code is tried in three
// steps: the name table, the exact codes, then the codes with some bits masked out. op is
// dereferenced at once, so callers check for null first.
void print_opr(const OPERATION* op, int indent) {
  std::fprintf(speaking, "%*s", indent, "");
  const std::uint16_t c = op->code;
  const int nf = model::op_facilities(c);
  auto named = [&](const char* head, int i, const char* none = "<nil>") {
    const FACILITY* f = fac_operand(op, i);
    std::fprintf(speaking, "%s%s\n", head, f != nullptr ? name_of(f) : none);
  };
  auto it = op_names().find(c);
  if (it != op_names().end()) {
    std::fprintf(speaking, "%s\n", it->second);
    subs(op, indent, nf);
    return;
  }
  switch (c) {
    case 0xD000: std::fputs("<nil>\n", speaking); return;
    case 0xD001: std::fprintf(speaking, "%s\n", op->value != nullptr ? model::print_bits_hex(op->value).c_str() : ""); return;
    case 0xD121: case 0xD123: named("", 0); return;
    // Operand 0 is shown inside the brackets, so the operands below start at 1. SUBSTRING shows
    // two that way and starts at 2.
    case 0xD219:
      std::fprintf(speaking, "SIGN_EXPAND<%s>\n", decimal_of(op->nops > 0 ? op->ops[0].operation : nullptr).c_str());
      subs(op, indent, 1);
      return;
    case 0xD222: std::fprintf(speaking, "DRIVE\t%s\n", name_of(fac_operand(op, 0))); subs(op, indent, nf); return;
    case 0xD224: case 0xD326: case 0xD828:
      std::fprintf(speaking, "WRITE\t%s\n", name_of(fac_operand(op, 0)));
      subs(op, indent, nf);
      return;
    case 0xD225: case 0xD627: named("", 0); subs(op, indent, nf); return;
    case 0xD241: named("TERMINATE ", 0, "<any>"); return;
    case 0xD248: named("TRANSFER to ", 1); return;
    case 0xD249: named("RETURN from ", 1); return;
    case 0xD31A:
      std::fprintf(speaking, "SUBSTRING<%s:%s>\n", decimal_of(op->nops > 0 ? op->ops[0].operation : nullptr).c_str(),
                   decimal_of(op->nops > 1 ? op->ops[1].operation : nullptr).c_str());
      subs(op, indent, 2);
      return;
    case 0xD48A: {
      const FACILITY* entry = fac_operand(op, 1);
      const FACILITY* seg = fac_operand(op, 2);
      // A call that names no entry state shows the one its segment would give: default_state if
      // set, else init_state. describe_real makes the same choice for FIRST STATE.
      if (entry == nullptr && seg != nullptr) entry = seg->default_state != nullptr ? seg->default_state : seg->init_state;
      std::fprintf(speaking, "CALL to %s with %s\n", name_of(entry), name_of(fac_operand(op, 3)));
      return;
    }
    default: break;
  }
  // The mask drops bits 8 to 11, so codes that differ only there share a case: 0xD142 and 0xD242
  // both become 0xD042.
  switch (c & 0xF0FF) {
    case 0xD042: named("GENERATE ", 0); subs(op, indent, nf); return;
    case 0xD043:
    case 0xD047:
      std::fprintf(speaking, "LEAVE %s for %s\n", fac_operand(op, 0) != nullptr ? name_of(fac_operand(op, 0)) : "<any>",
                   name_of(fac_operand(op, 1)));
      subs(op, indent, nf);
      return;
    case 0xD044:
      // Operand 0 is named only when it is present and differs from the invoked facility;
      // otherwise the shorter INVOKE form is used.
      if (fac_operand(op, 0) != nullptr && fac_operand(op, 0) != fac_operand(op, 1))
        std::fprintf(speaking, "%s invoking %s\n", name_of(fac_operand(op, 0)), name_of(fac_operand(op, 1)));
      else
        std::fprintf(speaking, "INVOKE %s\n", name_of(fac_operand(op, 1)));
      subs(op, indent, nf);
      return;
    case 0xD046: named("INVOKE ", 1); subs(op, indent, nf); return;
    default: break;
  }
  std::fputs("unknown\n", speaking);
  subs(op, indent, nf);
}

void describe_real(const FACILITY* f) {
  const std::uint16_t c = f->type;
  print_level();
  if (model::code_is_facility(c)) std::fprintf(speaking, "NAME       : %s\n", f->name != nullptr ? f->name : "");
  else std::fprintf(speaking, "NAME       : %d\n", f->seq_num);
  print_level();
  std::fprintf(speaking, "TYPE       : %s\n", model::print_type(c));
  print_level();
  if (!model::code_is_facility(c) && f->code != nullptr) print_opr(f->code, 12);
  // Holds when the top three bits are 100 and bit 5 is set: 0x8020 passes, while 0xA020 keeps bit
  // 13 and fails.
  if ((c & 0xE020) == 0x8020) {
    print_level();
    std::fprintf(speaking, "WIDTH      : %d\n", f->width);
  }
  if (model::code_is_memory(c)) {
    print_level();
    std::fprintf(speaking, "LENGTH     : %ld\n", static_cast<long>(f->length));
  }
  if ((model::code_is_instr_terminal(c) || model::code_is_task(c)) && f->args != nullptr && f->args->count > 0) {
    print_level();
    std::fprintf(speaking, "ARGUMENTS : %s\n", name_of(f->args->args[0]));
    for (std::uint32_t i = 1; i < f->args->count; ++i) {
      print_level();
      std::fprintf(speaking, "            %s\n", name_of(f->args->args[i]));
    }
  }
  // At most one of these lines is printed. A stage without init_state, or a segment without either
  // state, falls through to init_val.
  if (c == model::kCodeStage && f->init_state != nullptr) {
    print_level();
    std::fprintf(speaking, "INIT_VAL   : %s\n", name_of(f->init_state));
  } else if (c == model::kCodeSegment && (f->default_state != nullptr || f->init_state != nullptr)) {
    print_level();
    std::fprintf(speaking, "FIRST STATE: %s\n", name_of(f->default_state != nullptr ? f->default_state : f->init_state));
  } else if (f->init_val != nullptr) {
    print_level();
    std::fprintf(speaking, "INIT_VAL   : %s\n", model::print_bits_hex(f->init_val).c_str());
  }
}

// Describes f, then its direct members one level deeper. describe_real does not follow members, so
// the listing stops there.
void dmp_real(const FACILITY* f) {
  print_level();
  describe_real(f);
  ++Level;
  for (const FACILITY* m = f->members; m != nullptr; m = m->next) describe_real(m);
  --Level;
}

}  // namespace

// Without arguments the current position is described. An unknown name is reported and the loop
// goes on with the next one.
int describe(Tokens& t) {
  if (Environment.position == nullptr) return 0;
  Level = 0;
  if (t.size() < 2) {
    describe_real(Environment.position);
    return 0;
  }
  for (std::size_t i = 1; i < t.size(); ++i) {
    FACILITY* f = lookup(t[i]);
    if (f == nullptr) std::fprintf(claiming, "Error :(describe)'%s' is unknown.\n", t[i].c_str());
    else describe_real(f);
    // A blank line separates the entries and is left out after the last.
    if (i + 1 < t.size()) std::fputs("\n", speaking);
  }
  return 0;
}

int dmptree(Tokens& t) {
  if (Environment.position == nullptr) return 0;
  Level = 0;
  if (t.size() < 2) {
    dmp_real(Environment.position);
    return 0;
  }
  for (std::size_t i = 1; i < t.size(); ++i) {
    FACILITY* f = lookup(t[i]);
    if (f == nullptr) std::fprintf(claiming, "Error :(tree)'%s' is unknown.\n", t[i].c_str());
    else dmp_real(f);
  }
  return 0;
}

}  // namespace velquor::kairo
