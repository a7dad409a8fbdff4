// The listings of the design model: classes, instances, records, the instance tree, open
// terminals, one record in full, the readers and writers of a facility.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "sim/kernel/messages.h"
#include "sim/kernel/model_commands.h"
#include "sim/kernel/shell_state.h"
#include "sim/model/classes.h"
#include "sim/model/design.h"
#include "sim/model/names.h"
#include "sim/model/operations.h"
#include "sim/model/value_print.h"

namespace velquor::kernel {

namespace {

using model::FACILITY;
using model::OPERATION;

const std::string& vorn(const FACILITY* f) { return model::print_vorn(model::model_view(), f); }
const char* type_of(std::uint16_t code) { return model::print_type(code); }

// Calls f for the statements directly under r, without descending into them. Types with three code
// groups are skipped; otherwise the two lists are tested separately, so a record can have both
// walked, stmts1 first. The next pointer is read after f returns, so f must not unlink the
// statement.
template <typename F>
void each_statement(const FACILITY* r, F f) {
  if (model::code_groups(r->type) == 3) return;
  if (model::code_first_list(r->type))
    for (FACILITY* s = r->stmts1; s != nullptr; s = s->next) f(s);
  if (model::code_groups(r->type) <= 1)
    for (FACILITY* s = r->stmts2; s != nullptr; s = s->next) f(s);
}

// Tells whether the listings may walk r's members: r must be a facility whose type carries no
// width.
bool has_members(const FACILITY* r) {
  return model::code_is_facility(r->type) && !model::code_width_bearing(r->type);
}

FACILITY* lookup(const std::string& path) { return model::vorn_get(path, nullptr); }

// A facility is headed by its name, other records by their sequence number. Members and statements
// follow, indented by two, and a simple statement also shows the type of its operation.
void list_record(const FACILITY* r) {
  if (model::code_is_facility(r->type))
    std::fprintf(speaking, "%-32s(%s)\n", vorn(r).c_str(), type_of(r->type));
  else
    std::fprintf(speaking, "%-32d(%s)\n", r->seq_num, type_of(r->type));
  if (has_members(r))
    for (FACILITY* m = r->members; m != nullptr; m = m->next)
      std::fprintf(speaking, "  %-32s(%s)\n", m->name != nullptr ? m->name : "", type_of(m->type));
  each_statement(r, [](FACILITY* s) {
    std::fprintf(speaking, "  %-32d(%s)", s->seq_num, type_of(s->type));
    if (s->type == model::kCodeSimple && s->code != nullptr)
      std::fprintf(speaking, " : %s\n", type_of(s->code->code));
    else
      std::fputc('\n', speaking);
  });
}

// Prints one path per line, members by name and statements by number. The prefix "." gives lines
// such as "./3"; an empty prefix, used for the top module, gives "/3".
void list_names(const FACILITY* r, const std::string& prefix) {
  if (has_members(r))
    for (FACILITY* m = r->members; m != nullptr; m = m->next)
      std::fprintf(speaking, "%s/%s\n", prefix.c_str(), m->name != nullptr ? m->name : "");
  each_statement(r, [&](FACILITY* s) { std::fprintf(speaking, "%s/%d\n", prefix.c_str(), s->seq_num); });
}

// The handler does no more than set this flag, since little else may be done inside a signal
// handler; tree() checks it at each record.
volatile sig_atomic_t Tree_stopped = 0;
void stop_tree(int) { Tree_stopped = 1; }

// Prints r and then its members, depth first. False means the walk was interrupted, and it passes
// up through each caller so that the whole recursion ends.
bool tree(const FACILITY* r) {
  if (Tree_stopped) return false;
  const std::uint16_t c = r->type;
  std::fprintf(speaking, "%s\t(%s)\t", vorn(r).c_str(), type_of(c));
  // Memories are tested ahead of the other kinds because they alone show a real length: a width of
  // 8 and a length of 256 print as <8> and [256], while the remaining branches print [1].
  if (model::code_is_memory(c))
    std::fprintf(speaking, "<%d>\t[%u]\n", r->width, r->length);
  else if (model::code_width_bearing(c))
    std::fprintf(speaking, "<%d>\t[1]\n", r->width);
  else if (model::code_is_state_kind(c))
    std::fputs("<0>\t[1]\n", speaking);
  else
    std::fputs("<->\t[1]\n", speaking);
  if (has_members(r))
    for (FACILITY* m = r->members; m != nullptr; m = m->next) {
      // A submodule that has an instance is replaced by it, so the walk goes on into the
      // instance's members.
      const FACILITY* shown = m->type == model::kCodeSubmodule && m->instance ? m->instance : m;
      if (!tree(shown)) return false;
    }
  return true;
}

void lot(const FACILITY* r) {
  for (FACILITY* m = r->members; m != nullptr; m = m->next) {
    const std::uint16_t c = m->type;
    // The mask accepts type codes from 0x8000 to 0x87FF; of these, external ones not flagged as
    // linked are printed. The two descents below do not depend on this test, so terminals deeper
    // in the tree are found as well.
    if ((c & 0xF800) == 0x8000 && model::code_external(c) && !(m->flags & model::kFlagLinked))
      std::fprintf(speaking, "%s\t(%s)\n", vorn(m).c_str(), type_of(c));
    if (has_members(m)) lot(m);
    if (c == model::kCodeSubmodule && m->instance != nullptr) lot(m->instance);
  }
}

// Indexed by the operation code minus 0xD101, so the order must follow the codes: the 11 labels
// cover 0xD101 to 0xD10B.
const char* const kUnaryLabels[] = {"NOT", "COMP", "COMP2", "ALL_ONE", "ONE_EXIST", "PARITY",
                                    "DECODE", "ENCODE", "MSB", "ALL_ZERO", "ZERO_EXIST"};
// Indexed by the operation code minus 0xD201; the 24 labels cover 0xD201 to 0xD218. Code 0xD204
// gives index 3, "ADD".
const char* const kBinaryLabels[] = {
    "AND", "OR", "XOR", "ADD", "SUBTRACT", "SHIFT_ARITHMETIC", "SHIFT_RIGHT", "ROTATE_RIGHT",
    "SHIFT_LEFT", "ROTATE_LEFT", "CONCAT", "EQUAL", "NOT_EQUAL", "NAND", "NOR", "GREATER_THAN",
    "GREATER_OR_EQUAL", "LITTLER_THAN", "LITTLER_OR_EQUAL", "AND_LOGICAL", "OR_LOGICAL",
    "XOR_LOGICAL", "NAND_LOGICAL", "NOR_LOGICAL"};

// A missing operation or value prints as "u", so a substring with no upper bound shows as
// SUBSTRING<u:0>.
std::string constant_decimal(const OPERATION* op) {
  return op != nullptr && op->value != nullptr ? model::print_bits_decimal(op->value) : "u";
}
// The result points into a string that print_vorn returns by reference, so a caller that prints
// two names copies the first before asking for the second. An operand that is absent or has no
// facility gives "<any>".
const char* fac_name(const OPERATION* op, int i) {
  return i < op->nops && op->ops[i].facility != nullptr ? vorn(op->ops[i].facility).c_str()
                                                        : "<any>";
}

void print_opr(const OPERATION* op, int indent);

// Prints the operands from index `from` on, two columns deeper than their parent; the earlier ones
// are already named on the parent's line. A slot without an operation still gets a line, so the
// operand positions stay visible.
void subs(const OPERATION* op, int indent, int from) {
  for (int i = from; i < op->nops; ++i) {
    if (op->ops[i].operation != nullptr)
      print_opr(op->ops[i].operation, indent + 2);
    else
      std::fprintf(speaking, "%*s<nil>\n", indent + 2, "");
  }
}

void print_opr(const OPERATION* op, int indent) {
  const std::uint16_t c = op->code;
  // The number of leading operands that are facilities, not nested operations. Limiting it to nops
  // keeps fac_name and subs in step with short operand lists: with two expected and one present,
  // subs starts at 1 and prints nothing.
  const int nf = std::min<int>(model::op_facilities(c), op->nops);
  std::fprintf(speaking, "%*s", indent, "");
  // Drops bits 8 to 11, so that codes differing just there share a branch: 0xD142 and 0xD342 both
  // become 0xD042.
  const std::uint16_t m = c & 0xF0FF;
  if (c == 0xD000) {
    std::fputs("<nil>\n", speaking);
  } else if (c == model::kOpConstant) {
    std::fprintf(speaking, "%s\n", model::print_bits_hex(op->value).c_str());
  } else if (c >= 0xD101 && c <= 0xD10B) {
    std::fprintf(speaking, "%s\n", kUnaryLabels[c - 0xD101]);
    subs(op, indent, nf);
  } else if (c >= 0xD201 && c <= 0xD218) {
    std::fprintf(speaking, "%s\n", kBinaryLabels[c - 0xD201]);
    subs(op, indent, nf);
  } else if (c == 0xD219) {
    std::fprintf(speaking, "SIGN_EXPAND<%s>\n", constant_decimal(op->ops[0].operation).c_str());
    // Starts at 1 because operand 0 is already shown between the angle brackets; SUBSTRING starts
    // at 2 for the same reason.
    subs(op, indent, 1);
  } else if (c == 0xD121 || c == 0xD123) {
    std::fprintf(speaking, "%s\n", fac_name(op, 0));
  } else if (c == 0xD222) {
    std::fprintf(speaking, "DRIVE\t%s\n", fac_name(op, 0));
    subs(op, indent, nf);
  } else if (c == 0xD224 || c == 0xD326 || c == 0xD828) {
    std::fprintf(speaking, "WRITE\t%s\n", fac_name(op, 0));
    subs(op, indent, nf);
  } else if (c == 0xD225 || c == 0xD627) {
    std::fprintf(speaking, "%s\n", fac_name(op, 0));
    subs(op, indent, nf);
  } else if (c == 0xD241) {
    std::fprintf(speaking, "TERMINATE %s\n", fac_name(op, 0));
  } else if (c == 0xD248) {
    std::fprintf(speaking, "TRANSFER to %s\n", fac_name(op, 1));
  } else if (c == 0xD249) {
    std::fprintf(speaking, "RETURN from \n%s\n", fac_name(op, 1));
  } else if (c == 0xD31A) {
    std::fprintf(speaking, "SUBSTRING<%s:%s>\n", constant_decimal(op->ops[0].operation).c_str(),
                 constant_decimal(op->ops[1].operation).c_str());
    subs(op, indent, 2);
  } else if (c == 0xD48A) {
    std::string third = fac_name(op, 2);
    std::fprintf(speaking, "CALL to %s with %s\n", third.c_str(), fac_name(op, 3));
  } else if (m == 0xD042) {
    std::fprintf(speaking, "GENERATE %s\n", fac_name(op, 1));
    subs(op, indent, nf);
  } else if (m == 0xD043 || m == 0xD047) {
    std::string invoker = fac_name(op, 0);
    std::fprintf(speaking, "LEAVE %s for %s\n", invoker.c_str(), fac_name(op, 1));
    subs(op, indent, nf);
  } else if (m == 0xD044) {
    // The invoker is named when it is set and differs from the target; otherwise the shorter form
    // is enough.
    if (op->ops[0].facility != nullptr && op->ops[0].facility != op->ops[1].facility) {
      std::string invoker = fac_name(op, 0);
      std::fprintf(speaking, "%s invoking %s\n", invoker.c_str(), fac_name(op, 1));
    } else {
      std::fprintf(speaking, "INVOKE %s\n", fac_name(op, 1));
    }
    subs(op, indent, nf);
  } else if (m == 0xD046) {
    std::fprintf(speaking, "INVOKE %s\n", fac_name(op, 1));
    subs(op, indent, nf);
  } else {
    std::fputs("unknown\n", speaking);
    subs(op, indent, nf);
  }
}

void describe(const FACILITY* r) {
  const std::uint16_t c = r->type;
  std::fprintf(speaking, "NAME      : %s\n", vorn(r).c_str());
  std::fprintf(speaking, "TYPE      : %s\n", type_of(c));
  // The indent of 12 lines the operation tree up with the values, as labels such as "NAME      : "
  // are 12 characters wide.
  if (model::code_is_statement(c) && r->code != nullptr) print_opr(r->code, 12);
  if (model::code_is_facility(c)) {
    if (model::code_width_bearing(c)) std::fprintf(speaking, "WIDTH     : %d\n", r->width);
    if (model::code_is_memory(c)) std::fprintf(speaking, "LENGTH    : %u\n", r->length);
    if (model::code_is_class(c) && r->class_of != nullptr)
      std::fprintf(speaking, "CLASS     : %s\n", r->class_of->name ? r->class_of->name : "");
    if ((model::code_is_instr_terminal(c) || c == model::kCodeTask) && r->args != nullptr &&
        r->args->count > 0) {
      for (std::uint32_t i = 0; i < r->args->count; ++i) {
        // The label stands on the first argument's line and 12 blanks on the others. An empty
        // argument list prints no label, and a null entry keeps its place as <nil>.
        std::fputs(i == 0 ? "ARGUMENTS : " : "            ", speaking);
        const FACILITY* a = r->args->args[i];
        std::fprintf(speaking, "%s\n", a != nullptr ? vorn(a).c_str() : "<nil>");
      }
    }
    // Stages and segments start in a named state, so they show its name. Other facilities show
    // bits: with a width of 8 the line has %X8% followed by the hex digits.
    if (c == model::kCodeStage || c == model::kCodeSegment) {
      if (r->init_state != nullptr) std::fprintf(speaking, "INIT_VAL  : %s\n", vorn(r->init_state).c_str());
    } else if (r->init_val != nullptr) {
      std::fprintf(speaking, "INIT_VAL  : %%X%d%%%s\n", r->width,
                   model::print_bits_hex(r->init_val).c_str());
    }
    if (r->default_val != nullptr)
      std::fprintf(speaking, "DFLT_VAL  : %%X%d%%%s\n", r->width,
                   model::print_bits_hex(r->default_val).c_str());
  }
}

// One line for each operation, not for each owner: an owner with two operations in the list
// appears twice, and an operation without an owner gives an empty line.
void list_operations(const model::OperationNode* n) {
  for (; n != nullptr; n = n->next)
    std::fprintf(speaking, "%s\n", n->operation->owner ? vorn(n->operation->owner).c_str() : "");
}

}  // namespace

int cmd_lmc(Tokens&) {
  for (model::RecordNode* n = model::VORN_objects; n != nullptr; n = n->next)
    std::fprintf(speaking, "%-32s(%s)\n", n->record->name ? n->record->name : "",
                 type_of(n->record->type));
  return 0;
}

int cmd_li(Tokens& t) {
  auto line = [](const FACILITY* c) {
    std::fprintf(speaking, "%s\t:", c->name ? c->name : "");
    for (model::RecordNode* i = c->instances; i != nullptr; i = i->next)
      std::fprintf(speaking, " %s", vorn(i->record).c_str());
    std::fputc('\n', speaking);
  };
  if (t.size() < 2) {
    // Without arguments, classes that have no instances are left out; a class asked for by name is
    // listed even if it has none.
    for (model::RecordNode* n = model::VORN_objects; n != nullptr; n = n->next)
      if (n->record->instances != nullptr) line(n->record);
    return 0;
  }
  int status = 0;
  for (std::size_t i = 1; i < t.size(); ++i) {
    const FACILITY* c = model::find_class(t[i]);
    if (c == nullptr) status = error_print("D00", 200, "'%s' is unknown module class.\n", t[i].c_str());
    else line(c);
  }
  return status;
}

// Lists the current position without arguments, else each named facility in turn (a blank
// line between them); an unknown name is reported and the others are still listed.
template <typename List>
int list_each(Tokens& t, List list) {
  if (t.size() < 2) {
    if (Environment.position != nullptr) list(Environment.position, std::string("."));
    return 0;
  }
  int status = 0;
  bool first = true;
  for (std::size_t i = 1; i < t.size(); ++i) {
    const FACILITY* r = lookup(t[i]);
    if (r == nullptr) {
      // Keeps the highest status, so a later name that is found does not hide an earlier failure.
      status = std::max(status, error_print("I01", 200, "'%s' is unknown.\n", t[i].c_str()));
      continue;
    }
    if (!first) std::fputc('\n', speaking);
    first = false;
    // The top module gets an empty prefix, because list_names adds a slash itself and its entries
    // should read "/name".
    list(r, r == TOP_module ? std::string() : t[i]);
  }
  return status;
}

int cmd_lc(Tokens& t) {
  return list_each(t, [](const FACILITY* r, const std::string&) { list_record(r); });
}

int cmd_lcn(Tokens& t) {
  return list_each(t, [](const FACILITY* r, const std::string& name) { list_names(r, name); });
}

int cmd_tree(Tokens& t) {
  if (Environment.position == nullptr) return error_print("I00", 200, "Now in Chaos.\n");
  struct sigaction stop {}, old_int {}, old_quit {};
  stop.sa_handler = stop_tree;
  sigemptyset(&stop.sa_mask);
  // Reset before the handlers go in: a stop left from an earlier run would end this one at once,
  // and a reset afterwards could lose a signal that had just arrived.
  Tree_stopped = 0;
  sigaction(SIGINT, &stop, &old_int);
  sigaction(SIGQUIT, &stop, &old_quit);
  int status = 0;
  // Names are looked up before a tree is printed, so messages about unknown ones come ahead of the
  // output and do not interrupt it.
  std::vector<const FACILITY*> roots;
  if (t.size() < 2) roots.push_back(Environment.position);
  for (std::size_t i = 1; i < t.size(); ++i) {
    const FACILITY* r = lookup(t[i]);
    if (r == nullptr)
      status = std::max(status, error_print("I01", 200, "'%s' is unknown facility.\n", t[i].c_str()));
    else
      roots.push_back(r);
  }
  for (const FACILITY* r : roots)
    if (!tree(r)) break;
  // The former handlers come back before the interruption is reported, so they are in force again
  // for whatever follows the walk.
  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);
  if (Tree_stopped) status = std::max(status, error_print("X10", 200, "Stopped by interruption.\n"));
  return status;
}

int cmd_lot(Tokens&) {
  if (Environment.position == nullptr || TOP_module == nullptr)
    return error_print("I00", 200, "Now in Chaos.\n");
  // The walk starts at the top module whatever the current position is; the position is just
  // required to exist.
  lot(TOP_module);
  return 0;
}

int cmd_describe(Tokens& t) {
  if (Environment.position == nullptr) return 0;
  int status = 0;
  bool first = true;
  auto show = [&](const FACILITY* r) {
    if (!first) std::fputc('\n', speaking);
    first = false;
    describe(r);
  };
  if (t.size() < 2) show(Environment.position);
  for (std::size_t i = 1; i < t.size(); ++i) {
    const FACILITY* r = lookup(t[i]);
    if (r == nullptr)
      status = std::max(status, error_print("I01", 200, "'%s' is unknown facility.\n", t[i].c_str()));
    else
      show(r);
  }
  return status;
}

int cmd_xfer(Tokens& t) {
  if (t.size() < 2) return error_print("U00", 200, "Usage: %s <facility>.\n", Command.c_str());
  const FACILITY* f = lookup(t[1]);
  if (f == nullptr) return error_print("I01", 200, "'%s' is unknown facility.\n", t[1].c_str());
  if (!model::code_valued(f->type))
    return error_print("I02", 200, "'%s' is not valued facility.\n", t[1].c_str());
  // A facility without a name stands in for a link, so the lists are taken from its first link
  // terminal.
  if (f->name == nullptr && f->link_terms[0] != nullptr) f = f->link_terms[0];
  const bool reads = t[0] == "rxfer";
  list_operations(reads ? f->xfer_r : f->xfer_w);
  // A linked external facility shares its transfers with its pair, whose list is printed after its
  // own. Both lists use the same direction: readers for rxfer, writers for another command name.
  if (model::code_external(f->type) && (f->flags & model::kFlagLinked) && f->pair != nullptr)
    list_operations(reads ? f->pair->xfer_r : f->pair->xfer_w);
  return 0;
}

int cmd_rename(Tokens& t) {
  if (t.size() < 3) return error_print("U00", 200, "Usage: rename <oldname> <newname>.\n");
  // The new name is checked first, so renaming an existing class to its own name is refused as
  // well.
  if (model::find_class(t[2]) != nullptr)
    return error_print("D01", 200, "'%s' is existing module class.\n", t[2].c_str());
  FACILITY* c = model::find_class(t[1]);
  if (c == nullptr) return error_print("D00", 200, "'%s' is unknown module class.\n", t[1].c_str());
  model::fac_set_name(c, t[2]);
  return 0;
}

}  // namespace velquor::kernel
