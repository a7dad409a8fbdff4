/*
 * Parses the text of a PCD cell into a Class record and checks its delays and constraints. The
 * entry points check the module name, then body() hands each form to its reader, which fills the
 * pins, nets, functions, delays and constraints of cls. Pins are looked up by name during reading,
 * so a def-pin must come before the forms that use it. When the body has no error, finish() runs
 * delay_check and constraint_check, which turn the flat term lists built by read_form into pin
 * drives and load bounds.
 */
#include <cstdio>
#include <cstdlib>

#include "netlist/core/readers.h"
#include "netlist/core/pin_types.h"
#include "netlist/core/reader_base.h"

namespace velquor::netlist {

namespace {

[[noreturn]] void default_zero_exit(Model& model) {
  std::fprintf(model.out, "\t??error coefficient in a form must be nonzero.");
  std::fflush(model.out);
  std::fflush(model.err);
  std::exit(255);
}

}  // namespace

// delay_check calls this when a load coefficient is zero, just before dividing by it. The pointer
// can be set to another handler; the default one ends the process with status 255.
void (*pcd_zero_coefficient_exit)(Model& model) = default_zero_exit;

namespace {

// read_form passes on the results of syntax() and nesting_error() as they are, and its callers
// test them against these values, so kFormError has to match what those return. kFormClose means
// that a closing parenthesis stood where a form could start.
enum FormResult { kFormRead = 0, kFormError = 1, kFormClose = 2 };

struct PcdReader : ReaderBase {
  Class* cls = nullptr;

  PcdReader(Model& model, std::string_view text, Class* c = nullptr)
      : ReaderBase(model, text), cls(c) {}

  Pin* find_pin(const std::string& name) {
    Pin* p = m.search_class_pin(cls, m.atom(name));
    if (!p) {
      error_about("??error on line %d: pin(%s) is not found\n", name);
    }
    return p;
  }

  int body() {
    for (;;) {
      int t = next();
      if (t == kTokTooLong) return 1;
      if (close_paren(t)) return 0;
      if (open_paren(t)) {
        t = next();
        if (t == kTokTooLong) return 1;
        int r;
        // Empty parentheses are accepted and a form with an unknown head is skipped, while an
        // unknown bare word is a syntax error.
        if (is(t, "def-pin")) r = read_pin();
        else if (is(t, "def-connection")) r = read_connection();
        else if (is(t, "def-function")) r = read_function();
        else if (is(t, "def-delay")) r = read_delay();
        else if (is(t, "def-constraint")) r = read_constraint();
        else if (close_paren(t)) r = 0;
        else r = skip_form(t);
        if (r) return 1;
      } else if (is(t, "power") || is(t, "area") || is(t, "gates")) {
        double* field = tok.text() == "power" ? &cls->power
                        : tok.text() == "area" ? &cls->area
                                               : &cls->gates;
        t = next();
        if (t == kTokTooLong) return 1;
        bool ok = false;
        double v = t == kTokWord ? chk_atof(tok.text(), &ok) : 0;
        if (!ok) return syntax();
        *field = v;
      } else if (is(t, "cell_name")) {
        if (next_word()) return 1;
        cls->cell_name = m.atom(tok.text());
      } else {
        return syntax();
      }
    }
  }

  int read_pin() {
    if (next_word()) return 1;
    Pin* p = m.make_class_pin(cls, m.atom(tok.text()));
    for (;;) {
      int t = next();
      if (t == kTokTooLong) return 1;
      if (close_paren(t)) break;
      if (is(t, "type")) {
        if (next_word()) return 1;
        const std::string& w = tok.text();
        const std::optional<PinWord> word = pin_word(w);
        std::uint16_t type = 0, note = 0;
        if (!word || !pcd_pin_word(*word) || !model_pin_type(*word, &type, &note)) return syntax();
        p->type = type;
        // A type that brings no note of its own must not wipe out a note read earlier in the same
        // form.
        if (note) p->note = note;
      } else if (is(t, "note")) {
        if (next_word()) return 1;
        const std::string& w = tok.text();
        const std::optional<NoteWord> note = note_word(w);
        if (note == NoteWord::kClock) p->note = kNoteClock;
        else if (note == NoteWord::kScanIn) p->note = kNoteScanIn;
        else if (note == NoteWord::kScanOut) p->note = kNoteScanOut;
        else if (note == NoteWord::kScanEnb) p->note = kNoteScanEnb;
        else return syntax();
      } else if (is(t, "load")) {
        auto form = std::make_unique<Form>();
        int r = read_form(*form, 1.0);
        if (r == kFormError) return 1;
        if (r == kFormClose) return syntax();
        cls->load_forms.push_back(std::move(form));
        // The form lives on the heap behind a unique_ptr, so this pointer stays good when
        // load_forms grows.
        p->load = cls->load_forms.back().get();
      } else {
        return syntax();
      }
    }
    if (p->type == kUndefined) {
      return error_about("??error on line %d pin(%s) has no type\n", p->name->name);
    }
    return 0;
  }

  int read_connection() {
    Net* net = m.make_net(cls);
    for (;;) {
      int t = next();
      if (t == kTokTooLong) return 1;
      if (t != kTokWord) return close_paren(t) ? 0 : syntax();
      Pin* p = find_pin(tok.text());
      if (!p) return 1;
      // A pin holds one dot and so sits on one net; naming it twice, in this form or in another,
      // is an error.
      if (p->dot) {
        return error_about("??error on line %d: class_pin_name(%s) is doubly assigned\n",
                           p->name->name);
      }
      m.pin_dot(net, p);
    }
  }

  int read_function() {
    int t = next();
    if (t == kTokTooLong) return 1;
    std::uint16_t polarity = 2;
    if (t == kTokCaret) {
      polarity = 1;
      t = next();
      if (t == kTokTooLong) return 1;
    }
    if (t != kTokWord) return syntax();
    Pin* out = find_pin(tok.text());
    if (!out) return 1;
    auto f = std::make_unique<ClassFunction>();
    f->output = out;
    f->output_polarity = polarity;
    t = next();
    if (t == kTokTooLong) return 1;
    if (close_paren(t)) return syntax();
    if (read_expr(t, f->expression)) return 1;
    t = next();
    if (t == kTokTooLong) return 1;
    if (!close_paren(t)) return syntax();
    // The signature has one letter for the output and one for each top-level operand: n for a pin
    // with a caret, p for a pin without, f for a nested operation. A caret output whose operation
    // takes a caret pin and a nested operation gives "nnf" and shape 2; without nesting the shape
    // is 1. A bare pin is recorded as the operation ninv_v with one operand.
    std::string sig(1, polarity == 1 ? 'n' : 'p');
    ExprNode& e = *f->expression;
    if (e.kind == ExprNode::kPin) {
      f->op = m.ninv_v;
      f->shape = 1;
      sig += e.polarity == 1 ? 'n' : 'p';
    } else {
      f->op = e.op;
      f->shape = 1;
      for (auto& o : e.operands) {
        if (o->kind == ExprNode::kOperation) {
          sig += 'f';
          f->shape = 2;
        } else {
          sig += o->polarity == 1 ? 'n' : 'p';
        }
      }
    }
    f->signature = m.atom(sig);
    // The newest function goes to the front, and that is the one delay_check looks at.
    cls->functions.insert(cls->functions.begin(), std::move(f));
    return 0;
  }

  // Reads one expression whose first token `t` has been read.
  int read_expr(int t, std::unique_ptr<ExprNode>& out) {
    out = std::make_unique<ExprNode>();
    if (t == kTokCaret || t == kTokWord) {
      if (t == kTokCaret) {
        if (next_word()) return 1;
        out->polarity = 1;
      }
      out->kind = ExprNode::kPin;
      out->pin = find_pin(tok.text());
      return out->pin ? 0 : 1;
    }
    if (!open_paren(t)) return syntax();
    Deeper deeper(depth);
    if (too_deep()) return nesting_error();
    if (next_word()) return 1;
    out->kind = ExprNode::kOperation;
    out->op = m.atom(tok.text());
    for (;;) {
      t = next();
      if (t == kTokTooLong) return 1;
      if (close_paren(t)) return 0;
      std::unique_ptr<ExprNode> operand;
      if (read_expr(t, operand)) return 1;
      out->operands.push_back(std::move(operand));
    }
  }

  int read_edge_pin(char* edge, Pin** pin) {
    int t = next();
    if (t == kTokTooLong) return 1;
    if (t != kTokEdge) return syntax();
    *edge = tok.text()[0];
    if (next_word()) return 1;
    *pin = find_pin(tok.text());
    return *pin ? 0 : 1;
  }

  int read_delay() {
    auto d = std::make_unique<ClassDelay>();
    if (read_edge_pin(&d->from_edge, &d->from_pin)) return 1;
    if (read_edge_pin(&d->to_edge, &d->to_pin)) return 1;
    // rec is taken before the move. The record keeps its address inside the list, so its form can
    // be filled after it has been linked in.
    ClassDelay* rec = d.get();
    cls->delays.insert(cls->delays.begin(), std::move(d));
    int r = read_form(rec->form, 1.0);
    if (r == kFormError) return 1;
    if (r == kFormClose) return syntax();
    int t = next();
    if (t == kTokTooLong) return 1;
    return close_paren(t) ? 0 : syntax();
  }

  int read_constraint() {
    if (next_word()) return 1;
    auto c = std::make_unique<ClassConstraint>();
    c->name = m.atom(tok.text());
    // "none" stays when the form ends without a type word, and constraint_check tests no shape for
    // it.
    c->opt_type = m.atom("none");
    ClassConstraint* rec = c.get();
    cls->constraints.insert(cls->constraints.begin(), std::move(c));
    int r = read_form(rec->form, 1.0);
    if (r == kFormError) return 1;
    if (r == kFormClose) return syntax();
    int t = next();
    if (t == kTokTooLong) return 1;
    if (close_paren(t)) return 0;
    if (!is(t, "type")) return syntax();
    if (next_word()) return 1;
    rec->opt_type = m.atom(tok.text());
    t = next();
    if (t == kTokTooLong) return 1;
    return close_paren(t) ? 0 : syntax();
  }

  // Terms are put in front, so a form lists them in the reverse of their reading order.
  static void add(Form& form, FormTerm term) { form.insert(form.begin(), term); }

  // Flattens a nested expression into terms by carrying the factor c down to the leaves; nothing
  // is summed here. A minus form reads its first operand with c and the others with -c, and a
  // times form multiplies c by its number. With c at 1, (- 8 (* 2 (+ 3 ?x))) gives coefficient 1
  // for the constant 8, -2 for the constant 3 and -2 for ?x.
  int read_form(Form& form, double c) {
    int t = next();
    if (t == kTokTooLong) return kFormError;
    if (t == kTokTilde || t == kTokEdge) {
      // The first character is saved before next() replaces the token with the pin name.
      char edge = tok.text()[0];
      int w = next();
      if (w == kTokTooLong) return kFormError;
      if (w != kTokWord) return syntax();
      Pin* p = find_pin(tok.text());
      if (!p) return kFormError;
      FormTerm term{t == kTokTilde ? kTermLoad : kTermEvent, c};
      term.pin = p;
      if (t == kTokEdge) term.edge = edge;
      add(form, term);
      return kFormRead;
    }
    if (t == kTokWord) {
      if (tok.text()[0] == '?') {
        FormTerm term{kTermVariable, c};
        term.variable = m.search_or_make_variable(m.atom(tok.text()));
        add(form, term);
        return kFormRead;
      }
      bool ok = false;
      double v = chk_atof(tok.text(), &ok);
      if (!ok) return syntax();
      FormTerm term{kTermConstant, c};
      term.constant = v;
      add(form, term);
      return kFormRead;
    }
    if (close_paren(t)) return kFormClose;
    if (!open_paren(t)) return syntax();
    Deeper deeper(depth);
    if (too_deep()) return nesting_error();
    t = next();
    if (t == kTokTooLong) return kFormError;
    if (is(t, "+")) return read_list(form, c);
    if (is(t, "-")) {
      int r = read_form(form, c);
      if (r == kFormError) return kFormError;
      // An empty operand list is no error: (-) simply adds no terms.
      if (r == kFormClose) return kFormRead;
      return read_list(form, -c);
    }
    if (is(t, "*")) {
      t = next();
      if (t == kTokTooLong) return kFormError;
      bool ok = false;
      double k = t == kTokWord ? chk_atof(tok.text(), &ok) : 0;
      if (!ok) return syntax();
      int r = read_form(form, c * k);
      if (r == kFormError) return kFormError;
      if (r == kFormClose) return kFormRead;
      t = next();
      if (t == kTokTooLong) return kFormError;
      return close_paren(t) ? kFormRead : syntax();
    }
    return syntax();
  }

  int read_list(Form& form, double c) {
    for (;;) {
      int r = read_form(form, c);
      if (r == kFormError) return kFormError;
      // The closing parenthesis that read_form met is the list's own and has been consumed, so it
      // ends the loop as a success.
      if (r == kFormClose) return kFormRead;
    }
  }

  // Sets the drive of every output and three-state pin from the delays that end at it.
  void delay_check() {
    for (Pin* p = cls->pins; p; p = p->next) {
      if (p->type != kOutput && p->type != kTristate) continue;
      bool set = false;
      for (auto& d : cls->delays) {
        if (d->to_pin != p) continue;
        for (const FormTerm& term : d->form) {
          if (term.kind != kTermLoad || term.pin != p) continue;
          if (term.coefficient == 0) pcd_zero_coefficient_exit(m);
          // The drive is the inverse of the coefficient on the pin's own load, and the smallest
          // one wins: coefficients 0.25 and 0.5 give 4 and 2, so 2 stays.
          double drive = 1.0 / term.coefficient;
          set = true;
          if (drive < p->drive) p->drive = drive;
          // One load term per delay is used. Since add() puts terms in front, it is the matching
          // one read last.
          break;
        }
      }
      if (set) continue;
      // A pin without a usable delay ends up with kUnsetHigh in any case; the warning is left out
      // when the function read last is the operation true_v.
      bool constant = !cls->functions.empty() &&
                      cls->functions.front()->expression->kind == ExprNode::kOperation &&
                      cls->functions.front()->op == m.true_v;
      if (!constant) {
        std::fprintf(m.out, "\t??warning output_pin(%s) has no delay info.\n",
                     p->name->name.c_str());
        ++m.warning;
      }
      p->drive = kUnsetHigh;
    }
  }

  // Checks the shapes of the typed constraints and takes max and min loads from them.
  int constraint_check() {
    int errors = 0;
    const char* cell = cls->name->name.c_str();
    for (auto& c : cls->constraints) {
      Form& f = c->form;
      int constants = 0, variables = 0, events = 0, loads = 0;
      for (const FormTerm& t : f) {
        if (t.kind == kTermConstant) ++constants;
        else if (t.kind == kTermVariable) ++variables;
        else if (t.kind == kTermEvent) ++events;
        else ++loads;
      }
      if (constants >= 3) {
        // Three or more constants fold into one term worth their signed sum.
        double sum = 0;
        // Coefficients 1, -1 and 2 on the constants 5, 3 and 4 sum to 5 - 3 + 8 = 10, which is
        // then stored with coefficient 1 in the place of the first constant.
        for (const FormTerm& t : f)
          if (t.kind == kTermConstant) sum += t.coefficient * t.constant;
        Form folded;
        bool first = true;
        for (const FormTerm& t : f) {
          if (t.kind != kTermConstant) {
            folded.push_back(t);
          } else if (first) {
            FormTerm k = t;
            k.coefficient = 1;
            k.constant = sum;
            folded.push_back(k);
            first = false;
          }
        }
        // The term pointers collected below point into f, so they may be taken only after this
        // swap.
        f.swap(folded);
        constants = 1;
      }
      const std::string& type = c->opt_type->name;
      auto mismatch = [&](const char* text) {
        std::fprintf(m.err, text, type.c_str(), cell);
        ++m.error;
        ++errors;
      };
      if (type == "setup" || type == "hold") {
        std::vector<const FormTerm*> ev;
        for (const FormTerm& t : f)
          if (t.kind == kTermEvent) ev.push_back(&t);
        // Exactly two events with coefficients of opposite sign pass: 1 and -1 have the product
        // -1. A zero coefficient fails too.
        if (ev.size() != 2 || !(ev[0]->coefficient * ev[1]->coefficient < 0))
          mismatch("??error opt_type(%s) is miss match for form in %s\n");
      } else if (type == "max" || type == "min") {
        if (constants != 1 || loads != 1 || variables != 0 || events != 0) {
          mismatch("??error opt_type(%s) is miss match for form in %s\n");
          // Past this point there is exactly one constant and one load, so neither k nor load can
          // stay null.
          continue;
        }
        const FormTerm* k = nullptr;
        const FormTerm* load = nullptr;
        for (const FormTerm& t : f) {
          if (t.kind == kTermConstant) k = &t;
          else load = &t;
        }
        double v = k->coefficient * k->constant;
        // A form worth 10 - load sets max_load to 10; one worth load - 2 has the constant -2 and
        // sets min_load to 2. A bound is taken only while the pin still holds kUnsetHigh or 0, so
        // a second max on a pin that already has one is reported as an error.
        if (type == "max" && load->coefficient < 0 && load->pin->max_load == kUnsetHigh)
          load->pin->max_load = v;
        else if (type == "min" && load->coefficient > 0 && load->pin->min_load == 0.0)
          load->pin->min_load = -v;
        else
          mismatch("??error opt_type(%s) is miss match or multiple set for form in %s\n");
      }
    }
    return errors;
  }

  int finish(int body_result) {
    if (body_result) return 1;
    delay_check();
    // Warnings from delay_check do not fail the read; the body and the constraints alone decide
    // the result.
    return constraint_check() ? 1 : 0;
  }
};

}  // namespace

int read_cell_pcd(Model& model, std::string_view text, const std::string& file_name,
                  Class** cls_out) {
  *cls_out = nullptr;
  model.line = 1;
  PcdReader r(model, text);
  if (r.module_head()) return 1;
  const std::string name = r.tok.text();
  // The file name is compared whole, so it must come without a directory: module and2 needs
  // "and2.pcd".
  if (name + ".pcd" != file_name) {
    std::fprintf(model.err, "??error on line %d: '%s' is bad file name\n", model.line,
                 file_name.c_str());
    ++model.error;
    return 1;
  }
  Atom a = model.atom(name);
  Class* c = model.search_class(a);
  if (!c) c = model.make_class_at_head(a);
  *cls_out = c;
  // Only a class that is referenced but not yet read gets filled. One already read from PCD counts
  // as success, with *cls_out set and the body left unread; any other state is an error.
  if (c->state != kStateReferenced) {
    if (c->state == kStatePcd) {
      std::fprintf(model.out, "    skip this (module '%s.pcd' is already installed)\n",
                   name.c_str());
      return 0;
    }
    std::fprintf(model.err, "??error on line %d: module '%s' is already installed as another type\n",
                 model.line, name.c_str());
    ++model.error;
    return 1;
  }
  // The reader was built without a class because the name was unknown until module_head() had run;
  // body() needs it from here on.
  r.cls = c;
  return r.finish(r.body());
}

int read_pcd(Model& model, std::string_view text, Class* cls) {
  model.line = 1;
  PcdReader r(model, text, cls);
  if (r.module_head()) return 1;
  // The caller already holds the class, so the name in the text has to lead search_class to that
  // same record. Its state is not tested here.
  if (model.search_class(model.atom(r.tok.text())) != cls) {
    std::fprintf(model.err, "??error on line %d: '%s' is bad module name\n", model.line,
                 r.tok.text().c_str());
    ++model.error;
    return 1;
  }
  return r.finish(r.body());
}

}  // namespace velquor::netlist
