// The constraint commands: lcta, lcts and lctf list and check the constraints below the current
// module; max, min, maxp and minp attach constraints to the top module's pins, reset removes
// them, setp sets external events and loads on the pins whose names match a pattern.
#include <regex.h>

#include <cstdio>
#include <string>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/constraints.h"
#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/shell.h"
#include "netlist/cellfit/startup.h"
#include "netlist/cellfit/timing_words.h"
#include "netlist/core/tokenizer.h"

namespace velquor::cellfit {
namespace {

using namespace netlist;

// Drops the rest of the line after the message, so a caller only has to return.
void syntax(CommandContext& c) {
  std::fprintf(c.m.out, "??error command syntax error\n");
  Shell::skip_lf(c.in);
}

// On success the rest of the line stays unread, because callers take further tokens from it. On
// failure the line is dropped here and the caller must not skip it again.
bool number(CommandContext& c, const std::string& text, double* value) {
  bool ok = false;
  *value = chk_atof(text, &ok);
  if (ok && !text.empty()) return true;
  std::fprintf(c.m.out, "??error %s is not recognized\n", text.c_str());
  Shell::skip_lf(c.in);
  return false;
}

// The external constraint of a type with a term of that kind and sign on the pin and edge.
ModConstraint* find_external(Atom type, TermKind kind, bool negative, const Pin* p, char edge) {
  // The edge is compared only for event terms: load terms are stored with edge 0, while callers
  // may pass '~' for them. The result points at the element in the shared list itself, so it must
  // not be kept across an insertion or removal.
  for (ModConstraint& c : external_constraints()) {
    if (c.opt_type != type) continue;
    for (const FormTerm& t : c.form)
      if (t.kind == kind && t.pin == p && (kind == kTermLoad || t.edge == edge) &&
          (negative ? t.coefficient < 0 : t.coefficient > 0))
        return &c;
  }
  return nullptr;
}

// Sets or updates one constraint. With value 5, max builds the terms +1 * 5 and -1 * event, and
// min builds -1 * 5 and +1 * event. Giving the command again for the same pin and mark changes the
// constant and the name instead of adding a second constraint.
void set_constraint(CommandContext& c, Pin* p, char mark, double value, const std::string& name,
                    bool is_max) {
  bool load = mark == '~';
  Atom type = c.m.atom(load ? "max" : is_max ? "setup" : "hold");
  TermKind kind = load ? kTermLoad : kTermEvent;
  // The sign searched for must match the one given to the pin's term below, negative for max and
  // positive for min. Otherwise a repeated command would not find its earlier constraint.
  ModConstraint* k = find_external(type, kind, is_max, p, mark);
  if (!k) {
    auto& list = external_constraints();
    // The new entry goes to the front with an empty form. Its address is taken only after the
    // insertion, and the empty form marks it as new further down, since a constraint that was
    // found has at least the matching term.
    list.insert(list.begin(), ModConstraint{c.m.atom("none"), type, {}});
    k = &list.front();
  }
  k->name = c.m.atom(name);
  if (k->form.empty()) {
    FormTerm constant{kTermConstant, is_max ? 1.0 : -1.0};
    constant.constant = value;
    FormTerm term{kind, is_max ? -1.0 : 1.0};
    term.pin = p;
    term.edge = load ? 0 : mark;
    k->form = {constant, term};
  } else {
    // An existing form may hold other terms, which are kept. Only the first constant with the sign
    // this kind of constraint uses gets the new value.
    for (FormTerm& t : k->form)
      if (t.kind == kTermConstant && (is_max ? t.coefficient > 0 : t.coefficient < 0)) {
        t.constant = value;
        break;
      }
  }
  // The pin keeps its own copy of the load limit, which reset has to clear together with the
  // constraint.
  if (load) p->max_load = value;
}

Pin* top_pin(CommandContext& c, const std::string& name) {
  Atom a = c.m.atoms.find(name);
  return a ? c.m.top_module->search_pin(a) : nullptr;
}

// The mark and the named top pin (every top pin without a name); false after the message.
bool top_pins(CommandContext& c, bool load, std::string* sel, std::vector<Pin*>* pins) {
  *sel = token(c);
  // The first character is the mark and the rest the pin name, so "~clk" means the load mark on
  // pin clk and "~" alone means the load mark on every top pin. The load mark is accepted only
  // where the caller allows it.
  if (sel->empty() || !(edge_index((*sel)[0]) >= 0 || (load && (*sel)[0] == '~'))) {
    syntax(c);
    return false;
  }
  *pins = c.m.top_module->pins;
  if (sel->size() == 1) return true;
  Pin* p = top_pin(c, sel->substr(1));
  if (!p) {
    std::fprintf(c.m.out, "??error ext_pin(%s) is not found\n", sel->c_str() + 1);
    Shell::skip_lf(c.in);
    return false;
  }
  *pins = {p};
  return true;
}

// Passing is_max as the load flag makes '~' a syntax error for min. The pins and the value are
// checked before the first constraint is touched, so a bad line changes nothing.
void max_min(CommandContext& c, bool is_max) {
  std::string sel;
  std::vector<Pin*> pins;
  if (!top_pins(c, is_max, &sel, &pins)) return;
  double value;
  if (!number(c, token(c), &value)) return;
  std::string name = token(c);
  for (Pin* p : pins) set_constraint(c, p, sel[0], value, name, is_max);
  Shell::skip_lf(c.in);
}

// A bidirectional pin counts as an output here and as an input below, so it passes both filters.
bool declared_output(const Pin* p) { return p->declared_type == kOutput || p->declared_note == kNoteBidirect; }
bool declared_input(const Pin* p) { return p->declared_type == kInput || p->declared_note == kNoteBidirect; }

// Compiles "^pattern$" (any name without a pattern); false with the message on an error.
bool compile(CommandContext& c, const std::string& pattern, regex_t* re) {
  // The anchors make the pattern cover the whole name: "a.*" becomes "^a.*$" and does not match
  // "ba". Flags of 0 select POSIX basic syntax, where groups are written \( and \). After a
  // failure there is nothing for the caller to free; after a success the caller owns the compiled
  // expression.
  std::string text = "^" + (pattern.empty() ? std::string(".*") : pattern) + "$";
  int rc = regcomp(re, text.c_str(), 0);
  if (rc == 0) return true;
  char buf[256];
  regerror(rc, re, buf, sizeof buf);
  std::fprintf(c.m.out, "??error regular expression is not correct: %s\n", buf);
  Shell::skip_lf(c.in);
  return false;
}

void by_pattern(CommandContext& c, bool is_max) {
  if (c.current != c.m.top_module) {
    std::fprintf(c.m.out, "??error %s command is available at only top module\n", is_max ? "maxp" : "minp");
    Shell::skip_lf(c.in);
    return;
  }
  std::string sel = token(c);
  if (sel.empty() || !(edge_index(sel[0]) >= 0 || (is_max && sel[0] == '~'))) return syntax(c);
  regex_t re;
  if (!compile(c, sel.substr(1), &re)) return;
  double value;
  // From here on the compiled pattern exists, so this early exit has to free it too; number has
  // already dropped the line.
  if (!number(c, token(c), &value)) return regfree(&re);
  std::string name = token(c);
  for (Pin* p : c.m.top_module->pins) {
    if (regexec(&re, p->name->name.c_str(), 0, nullptr, 0) != 0) continue;
    // A load limit goes on pins declared as inputs and an edge constraint on pins declared as
    // outputs. Names that match but have the other direction are passed over without a message.
    if (sel[0] == '~' ? !declared_input(p) : !declared_output(p)) continue;
    set_constraint(c, p, sel[0], value, name, is_max);
    std::fprintf(c.m.out, "\t%s constraint is set to %c%s\n", is_max ? "max" : "min", sel[0],
                 p->name->name.c_str());
  }
  regfree(&re);
  Shell::skip_lf(c.in);
}

// Finds the entry by its address, not by its content, so an equal constraint elsewhere in the list
// survives. It leaves the loop right after the erase, which invalidates the iterator.
void remove_external(ModConstraint* k) {
  auto& list = external_constraints();
  for (auto it = list.begin(); it != list.end(); ++it)
    if (&*it == k) {
      list.erase(it);
      return;
    }
}

void cmd_reset(CommandContext& c) {
  std::string sel;
  std::vector<Pin*> pins;
  if (!top_pins(c, true, &sel, &pins)) return;
  for (Pin* p : pins) {
    if (sel[0] == '~') {
      // The load limit on the pin is cleared only when its constraint is found, so both go
      // together.
      if (ModConstraint* k = find_external(c.m.atom("max"), kTermLoad, true, p, 0)) {
        p->max_load = kUnsetHigh;
        remove_external(k);
      }
      continue;
    }
    // An edge mark removes both the setup and the hold constraint of the pin, with the signs
    // set_constraint gives them. The second lookup runs after the first removal, so it does not
    // use a pointer that the erase has made stale.
    if (ModConstraint* k = find_external(c.m.atom("setup"), kTermEvent, true, p, sel[0])) remove_external(k);
    if (ModConstraint* k = find_external(c.m.atom("hold"), kTermEvent, false, p, sel[0])) remove_external(k);
  }
  Shell::skip_lf(c.in);
}

void cmd_setp(CommandContext& c) {
  if (c.current != c.m.top_module) {
    std::fprintf(c.m.out, "??error setp command is available at only top module\n");
    Shell::skip_lf(c.in);
    return;
  }
  std::string sel = token(c);
  if (sel.empty() || !(edge_index(sel[0]) >= 0 || sel[0] == '~')) return syntax(c);
  regex_t re;
  if (!compile(c, sel.substr(1), &re)) return;
  double value;
  if (!number(c, token(c), &value)) return regfree(&re);
  for (Pin* p : c.m.top_module->pins) {
    if (OPT_quit) break;
    if (!p->dot || regexec(&re, p->name->name.c_str(), 0, nullptr, 0) != 0) continue;
    // The directions are the reverse of those in by_pattern: loads are set on outputs and events
    // on inputs.
    if (sel[0] == '~' ? !declared_output(p) : !declared_input(p)) continue;
    set_pin_event(c, p, sel[0], value);
  }
  regfree(&re);
  Shell::skip_lf(c.in);
}

}  // namespace

void register_constraint_commands(CommandTable& table) {
  table.add("lctf", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    constraint_check(c.m, c.current, 1, nullptr);
  });
  table.add("lcts", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    constraint_check(c.m, c.current, 2, nullptr);
  });
  table.add("lcta", [](CommandContext& c) {
    Shell::skip_lf(c.in);
    constraint_check(c.m, c.current, 3, nullptr);
  });
  table.add("max", [](CommandContext& c) { max_min(c, true); });
  table.add("min", [](CommandContext& c) { max_min(c, false); });
  table.add("maxp", [](CommandContext& c) { by_pattern(c, true); });
  table.add("minp", [](CommandContext& c) { by_pattern(c, false); });
  table.add("reset", cmd_reset);
  table.add("setp", cmd_setp);
}

}  // namespace velquor::cellfit
