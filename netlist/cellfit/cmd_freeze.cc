// Freezing submodules: a frozen module and everything below it share one freeze number and are
// left alone by the optimizations; lfrz lists them.
#include <cstdio>
#include <string>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/shell.h"
#include "netlist/cellfit/startup.h"

namespace velquor::cellfit {
namespace {

using namespace netlist;

// Walks the subtree with its own stack instead of recursion and overwrites whatever number is
// there. If a child was frozen as 3 and its parent is then frozen as 7, the child becomes 7 too.
// An id of 0 unfreezes the whole subtree.
void set_freeze(Module* m, std::uint16_t id) {
  std::vector<Module*> todo{m};
  while (!todo.empty()) {
    Module* at = todo.back();
    todo.pop_back();
    at->freeze = id;
    for (Module* ch : at->children) todo.push_back(ch);
  }
}

void report(CommandContext& c, const Module* m, const char* what) {
  std::fprintf(c.m.out, "    sub_module ");
  print_module_name(c.m, m);
  std::fprintf(c.m.out, "%s\n", what);
}

// Freezes with the messages of frzs. Freeze numbers are 16 bits wide: when they run out, the
// module stays as it was rather than take a number that means "not frozen".
void freeze(CommandContext& c, Module* m) {
  // Tested before a number is taken, so freezing a frozen module again uses none up and keeps its
  // number.
  if (m->freeze) return report(c, m, " was already frozen");
  // The last number handed out is 65535. One more would be 65536, which the cast to 16 bits below
  // turns into 0.
  if (c.m.freeze_id_max >= 0xffff) {
    std::fprintf(c.m.out, "    no freeze number left for ");
    print_module_name(c.m, m);
    std::fprintf(c.m.out, "\n");
    return;
  }
  set_freeze(m, static_cast<std::uint16_t>(++c.m.freeze_id_max));
  report(c, m, " frozen");
}

// Clears the whole subtree, including modules below that were frozen on their own before. The
// highest number is not lowered, so numbers are not reused.
void unfreeze(CommandContext& c, Module* m) {
  set_freeze(m, 0);
  report(c, m, " unfrozen");
}

// Skips the rest of the line when it refuses, so a caller can return at once without leaving words
// to be read as commands.
bool refuse_in_frozen(CommandContext& c, const char* what) {
  if (!c.current->freeze) return false;
  std::fprintf(c.m.out, "    you can't %s within frozen module.\n", what);
  Shell::skip_lf(c.in);
  return true;
}

// Calls f for every further token of the line.
template <class F>
void each_token(CommandContext& c, F f) {
  // The quit flag is tested before each read, and the rest of the line is dropped however the loop
  // ends.
  std::string w;
  while (!OPT_quit && Shell::get_token_in_line(c.in, w) >= 0 && !w.empty()) f(w);
  Shell::skip_lf(c.in);
}

Module* child_named(CommandContext& c, const std::string& name) {
  Atom a = c.m.atoms.find(name);
  return a ? c.current->search_child(a) : nullptr;
}

void by_name(CommandContext& c, bool frz) {
  if (refuse_in_frozen(c, "change sub_modules")) return;
  each_token(c, [&](const std::string& w) {
    Module* m = child_named(c, w);
    if (!m) std::fprintf(c.m.out, "    sub_module %s not found\n", w.c_str());
    else if (frz) freeze(c, m);
    else unfreeze(c, m);
  });
}

// Handles all matching children of this level first and descends afterwards; the result tells
// whether the class was met anywhere. On a quit it returns what was found so far, so a class
// already met is not reported as missing.
bool by_class_in(CommandContext& c, Module* at, Atom cls, bool frz) {
  bool found = false;
  for (Module* ch : at->children) {
    if (OPT_quit) return found;
    if (ch->class_name != cls) continue;
    found = true;
    if (frz) freeze(c, ch);
    else unfreeze(c, ch);
  }
  // Frozen modules are not entered. When freezing, a match takes its subtree along, so a nested
  // module of the same class gets no number or message of its own. When unfreezing, matches inside
  // a module that is still frozen stay frozen.
  for (Module* ch : at->children)
    if (!ch->freeze && by_class_in(c, ch, cls, frz)) found = true;
  return found;
}

void by_class(CommandContext& c, bool frz) {
  if (refuse_in_frozen(c, "change classes")) return;
  each_token(c, [&](const std::string& w) {
    Atom a = c.m.atoms.find(w);
    // A name no atom has cannot be a class in use, so it gets the same message as a search without
    // a match.
    if (!a || !by_class_in(c, c.current, a, frz))
      std::fprintf(c.m.out, "    class (%s) not found\n", w.c_str());
  });
}

// Works on the direct NLD children only, although each change reaches the whole subtree through
// set_freeze. PCD children are left alone.
void nld_children(CommandContext& c, bool frz, bool skip_enclosed) {
  if (refuse_in_frozen(c, "change sub_modules")) return;
  Shell::skip_lf(c.in);
  for (Module* ch : c.current->children) {
    if (OPT_quit) return;
    if (ch->kind != kNldModule || (skip_enclosed && ch->mark == 2)) continue;
    if (frz) freeze(c, ch);
    else unfreeze(c, ch);
  }
}

void list_frozen(CommandContext& c, const Module* at) {
  for (const Module* ch : at->children) {
    if (OPT_quit) return;
    // The search goes down only through modules that are not frozen. A frozen one is printed once
    // and not entered, since freezing covers everything below it.
    if (!ch->freeze) {
      list_frozen(c, ch);
      continue;
    }
    std::fprintf(c.m.out, "%s", ch->kind == kNldModule ? "nld  " : "pcd  ");
    print_module_name(c.m, ch);
    std::fprintf(c.m.out, "\n");
  }
}

}  // namespace

void register_freeze_commands(CommandTable& table) {
  table.add("frzs", [](CommandContext& c) { by_name(c, true); });
  table.add("frzc", [](CommandContext& c) { by_class(c, true); });
  table.add("frzn", [](CommandContext& c) { nld_children(c, true, false); });
  table.add("frznn", [](CommandContext& c) { nld_children(c, true, true); });
  // Both words of each pair run the same action.
  for (const char* w : {"unfrzn", "mltn"})
    table.add(w, [](CommandContext& c) { nld_children(c, false, false); });
  for (const char* w : {"unfrzs", "mlts"})
    table.add(w, [](CommandContext& c) { by_name(c, false); });
  for (const char* w : {"unfrzc", "mltc"})
    table.add(w, [](CommandContext& c) { by_class(c, false); });
  table.add("lfrz", [](CommandContext& c) {
    if (refuse_in_frozen(c, "list frozen sub_modules")) return;
    Shell::skip_lf(c.in);
    list_frozen(c, c.current);
  });
}

}  // namespace velquor::cellfit
