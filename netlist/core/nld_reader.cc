/*
 * Parses the text of one netlist module into an existing Class of the model. A loop in read()
 * sends each parenthesised form to a reader for pins, components or nets, and these share the
 * current token, the model and the target class. Net forms look up names that pin and component
 * forms have entered, so those must come earlier in the text. A nonzero result stops the read at
 * once, and what was built so far stays in the class.
 */
#include <cstdio>

#include "netlist/core/readers.h"
#include "netlist/core/pin_types.h"
#include "netlist/core/reader_base.h"

namespace velquor::netlist {

namespace {

struct NldReader : ReaderBase {
  Class* cls;

  NldReader(Model& model, std::string_view text, Class* c) : ReaderBase(model, text), cls(c) {}

  int read() {
    if (module_head()) return 1;
    // The caller must pass the class the model holds under the name in the text; any other class
    // is refused before it is changed.
    if (m.search_class(m.atom(tok.text())) != cls) {
      return error_about("??error on line %d: '%s' is bad module name\n", tok.text());
    }
    for (;;) {
      int t = next();
      if (t == kTokTooLong) return 1;
      // read_pin, read_comp and read_net consume their own closing parenthesis, so one met here
      // ends the module.
      if (close_paren(t)) return 0;
      if (!open_paren(t)) return syntax();
      t = next();
      if (t == kTokTooLong) return 1;
      int r = 0;
      if (is(t, "def-pin")) r = read_pin();
      else if (is(t, "def-comp")) r = read_comp();
      else if (is(t, "def-net") || is(t, "def-static")) r = read_net();
      else if (close_paren(t)) r = 0;
      else r = skip_form(t);
      if (r) return 1;
    }
  }

  int read_pin() {
    if (next_word()) return 1;
    Pin* p = m.make_class_pin(cls, m.atom(tok.text()));
    for (;;) {
      int t = next();
      if (t == kTokTooLong) return 1;
      if (close_paren(t)) return 0;
      if (is(t, "type")) {
        if (next_word()) return 1;
        const std::string& w = tok.text();
        std::uint16_t type = 0, note = 0;
        const std::optional<PinWord> word = pin_word(w);
        if (!word || !model_pin_type(*word, &type, &note)) return syntax();
        // A word that maps to kUndefined leaves the earlier type in place, and a zero note
        // likewise keeps the earlier note.
        if (type != kUndefined) p->type = p->declared_type = type;
        if (note) p->note = p->declared_note = note;
      } else if (is(t, "note")) {
        if (next_word()) return 1;
        const std::string& w = tok.text();
        const std::optional<NoteWord> note = note_word(w);
        // The words for static and tristate are accepted but store nothing.
        if (note == NoteWord::kClock) p->note = p->declared_note = kNoteClock;
        else if (note != NoteWord::kStatic && note != NoteWord::kTristate) return syntax();
      } else {
        return syntax();
      }
    }
  }

  // The first word names the component class and each later word an instance of it: "nand2 u1 u2"
  // declares u1 and u2, both of nand2. A class not met before is created as a reference.
  int read_comp() {
    Class* comp = nullptr;
    for (;;) {
      int t = next();
      if (t == kTokTooLong) return 1;
      if (close_paren(t)) return 0;
      if (t != kTokWord) return syntax();
      Atom a = m.atom(tok.text());
      if (!comp) comp = m.search_or_make_class(a);
      else m.make_submod(cls, comp->name, a);
    }
  }

  int read_net() {
    Net* net = m.make_net(cls);
    for (;;) {
      int t = next();
      if (t == kTokTooLong) return 1;
      if (close_paren(t)) return 0;
      if (t != kTokWord) return syntax();
      std::size_t dot = tok.first_plain_dot();
      if (dot == std::string::npos) {
        Atom a = m.atom(tok.text());
        Pin* p = m.search_class_pin(cls, a);
        if (!p) {
          return error_about("??error on line %d: class_pin_name(%s) is not defined\n", a->name);
        }
        if (p->dot) {
          // A second dot would leave the first net pointing at a pin that no longer points
          // back; the model allows one connection per pin.
          return error_about("??error on line %d: class_pin_name(%s) is doubly assigned\n",
                             a->name);
        }
        m.pin_dot(net, p);
      } else {
        Atom comp = m.atom(std::string_view(tok.text()).substr(0, dot));
        Submod* s = m.search_class_submod(cls, comp);
        if (!s) {
          return error_about("??error on line %d: '%s' is not defined component\n", comp->name);
        }
        // After the splitting dot the member is taken as written.
        std::string_view raw = tok.raw();
        // The offset in dot counts within tok.text(), so the split is found anew in the raw
        // spelling.
        std::size_t raw_dot = find_plain_dot(raw);
        Pin* p = m.make_submod_pin(s, m.atom(raw.substr(raw_dot + 1)));
        if (!p->dot) m.pin_dot(net, p);
      }
    }
  }

  static std::size_t find_plain_dot(std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
      // Skips the character after '@', so an escaped dot does not split: "a@.b.c" gives 4.
      if (raw[i] == '@') ++i;
      else if (raw[i] == '.') return i;
    }
    return std::string_view::npos;
  }

};

}  // namespace

int read_nld(Model& model, std::string_view text, Class* cls) {
  model.line = 1;
  // About one new name per component line.
  model.atoms.reserve(model.atoms.size() + text.size() / 48);
  NldReader r(model, text, cls);
  int result = r.read();
  // Runs after a failed read too, so that components declared before the error also reach the
  // sorted list.
  model.settle(cls);
  return result;
}

}  // namespace velquor::netlist
