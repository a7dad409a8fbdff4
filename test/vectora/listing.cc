// The circuit listing: the installed circuit written back as NLD text, with the line wrapping
// the net listings of warnings share.
#include <cstring>

#include "test/vectora/circuit.h"

namespace velquor::vectora {

namespace {

constexpr int kListWidth = 76;

// line_len counts the item text and indent the leading columns, so code that starts a new entry
// must reset line_len to 0 before its first list_item.
struct Lister {
  Session& s;
  std::FILE* f;
  int indent = 0;
  int line_len = 0;

  void list_indent(int levels) {
    for (int i = 0; i < levels; ++i) std::fputs("    ", f);
    indent = 4 * levels;
  }

  // Breaks the line before an item that would pass kListWidth. At level 1 indent is 4, so a
  // 10-character item, its two blanks included, still fits at line_len 62 (4 + 62 + 10 = 76) and
  // wraps at 63.
  void list_item(const Token* t) {
    const std::string buf = "  " + display_name(t);
    if (indent + line_len + static_cast<int>(buf.size()) > kListWidth) {
      std::fputs("\n  ", f);
      list_indent(indent / 4);
      line_len = 2;
    }
    std::fputs(buf.c_str(), f);
    line_len += static_cast<int>(buf.size());
  }

  void list_net(int level, const Token* net) {
    // A net with fewer than two members connects nothing and is left out; list_root applies the
    // same test to pins.
    if (net->members.size() < 2) return;
    line_len = 0;
    list_indent(level);
    std::fputs("(def-net ", f);
    for (const Token* m : net->members) list_item(m);
    std::fputs(")\n", f);
  }
};

}  // namespace

// An index below 0 means no index. Pin a[0] of instance u1[3] gives "u1[3].a[0]"; a module pin has
// no owner part.
std::string display_name(const Token* t) {
  std::string name;
  if (is_instance_pin(t->kind) && t->owner) {
    name = *t->owner->name;
    if (t->owner->index >= 0) name += "[" + std::to_string(t->owner->index) + "]";
    name += ".";
  }
  name += t->name ? *t->name : std::string();
  if (t->index >= 0) name += "[" + std::to_string(t->index) + "]";
  return name;
}

void list_a_net(Session& s, int level, const Token* net) {
  Lister{s, s.listfp}.list_net(level, net);
}

void list_root(Session& s) {
  Lister l{s, s.listfp};
  for (const Token* module : s.root_modcls->members) {
    if (module->kind != kModule) continue;
    say(l.f, "\n(def-module    %s\n", module->name->c_str());
    for (const Token* pin : module->members) {
      if (pin->kind != kModulePin || !pin->net || pin->net->members.size() < 2) continue;
      l.line_len = 0;
      l.list_indent(1);
      std::fputs("(def-pin ", l.f);
      l.list_item(pin);
      if (pin->type) say(l.f, "  type %s", pin->type->name->c_str());
      std::fputs(")\n", l.f);
    }
    for (const Token* cell : module->members) {
      if (!is_cell_type(cell->kind)) continue;
      l.line_len = 0;
      // The opening text waits for the first instance, so a cell without instances prints nothing.
      bool any = false;
      for (const Token* inst : cell->instances) {
        if (!any) {
          l.list_indent(1);
          say(l.f, "(def-comp  %s", cell->name->c_str());
          any = true;
        }
        l.list_item(inst);
      }
      if (any) std::fputs(")\n", l.f);
    }
    for (const Token* net : module->members) {
      if (net->kind == kNet) l.list_net(1, net);
    }
    std::fputs(")\n\n", l.f);
  }
  // A listing file is closed; a stream that speak or claim still use stays open.
  if (s.listfp != stdout && s.listfp != s.speakfp && s.listfp != s.claimfp) std::fclose(s.listfp);
  // Later listings go to the speak stream again, never to the file just closed.
  s.listfp = s.speakfp;
}

void claim_a_net(Session& s, const Token* net) {
  // Columns are stored from 0 and shown from 1.
  say(s.claimfp, "%s(%d,%d): ", net->file ? net->file->c_str() : "", net->line, net->column + 1);
  Lister{s, s.claimfp}.list_net(0, net);
  std::fflush(s.claimfp);
}

void claim_symbol(Session& s, const Token* t) {
  say(s.claimfp, "%s", display_name(t).c_str());
}

}  // namespace velquor::vectora
