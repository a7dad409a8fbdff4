// The hierarchy commands: make, encc, encs, disc, diss, flat, out, in, ina and inv.
#include <cstdio>
#include <string>
#include <vector>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/hierarchy.h"
#include "netlist/cellfit/listings.h"
#include "netlist/cellfit/rm.h"
#include "netlist/cellfit/shell.h"
#include "netlist/cellfit/startup.h"

namespace velquor::cellfit {
namespace {

using namespace netlist;

// The refusals shared by the hierarchy commands; the words of the line are read first.
bool refused(CommandContext& c, const std::vector<std::string>& words, std::size_t needed) {
  // Only the first reason that applies is printed: a frozen module, then a PCD module, then too
  // few words.
  const char* why = nullptr;
  if (c.current->freeze) why = "\tcannot use this command for frozen module\n";
  else if (c.current->kind == kPcdModule) why = "\tcannot use this command for PCD module\n";
  else if (words.size() < needed) why = "\tcommand syntax error\n";
  if (why) std::fputs(why, c.m.err);
  return why != nullptr;
}

Module* child_named(CommandContext& c, const std::string& name) {
  Atom a = c.m.atoms.find(name);
  return a ? c.current->search_child(a) : nullptr;
}

template <class F>
void each_module(Module* mod, F f) {
  // The module itself comes before its children, so the walk reports from the top down.
  f(mod);
  for (Module* ch : mod->children) each_module(ch, f);
}

// Adds an empty module under the current one from a class name and an instance name, in that
// order. The class name must be new in the whole design, the instance name only among the children
// of the current module.
void make(CommandContext& c) {
  auto w = line_words(c);
  if (refused(c, w, 2)) return;
  Atom cls = c.m.atom(w[0]);
  Atom name = c.m.atom(w[1]);
  bool clash = false;
  each_module(c.m.top_module, [&](Module* mod) {
    // The walk goes on after a clash, so every module that already has the class is reported
    // before the command gives up.
    if (mod->class_name != cls) return;
    std::fprintf(c.m.err, "\tmodule(%s) has same class_name(%s)\n",
                 instance_name_text(c.m, mod).c_str(), cls->name.c_str());
    clash = true;
  });
  if (clash) return;
  if (c.current->search_child(name)) {
    std::fprintf(c.m.err, "\tsame submod_name(%s) is already exist\n", name->name.c_str());
    return;
  }
  // The module is created only after both checks, so a refused make leaves none behind.
  Module* mod = c.m.new_module();
  mod->kind = kNldModule;
  // The enclosure words test this field: eachnrn follows only modules with mark 1, and frznn
  // passes over those with mark 2.
  mod->mark = 1;
  mod->class_name = cls;
  mod->name = name;
  mod->parent = c.current;
  c.current->push_child_front(mod);
}

// The rm pass the shell runs after enclosing, with the pin types derived again.
void after_enclosing(CommandContext& c) {
  cmd_remove(c.m);
  scalc(c.m, c.m.top_module);
}

// The first word names the target child and the others what goes into it, as instance names or,
// with by_class, as class names. "encs t a b" puts a and b into t, while "encc t A" puts in every
// child of class A except t.
void enclose(CommandContext& c, bool by_class) {
  auto w = line_words(c);
  if (refused(c, w, 1)) return;
  Module* t = child_named(c, w[0]);
  if (!t) {
    std::fprintf(c.m.err, "\tsubmod (name is %s) is not found\n", w[0].c_str());
  } else if (t->freeze) {
    std::fprintf(c.m.err, "\tsubmod (name is %s) is frozen. so cannot enclose other module\n",
                 w[0].c_str());
  } else if (t->kind == kPcdModule) {
    std::fprintf(c.m.err, "\tsubmod (name is %s) is PCD module. so cannot enclose other module\n",
                 w[0].c_str());
  } else {
    // The target never encloses itself: the tree would become a cycle.
    auto skip_target = [&](const std::string& word) {
      std::fprintf(c.m.err, "\tsubmod (name is %s) is the target. so skip this.\n", word.c_str());
    };
    for (std::size_t i = 1; i < w.size() && !OPT_quit; ++i) {
      if (!by_class) {
        Module* x = child_named(c, w[i]);
        if (!x) std::fprintf(c.m.err, "\tsubmod (name is %s) is not found. so skip this.\n", w[i].c_str());
        else if (x == t) skip_target(w[i]);
        else enclose_one(c.m, t, x);
        continue;
      }
      Atom cls = c.m.atoms.find(w[i]);
      // Set for the target as well. A class whose only member is the target therefore gets the
      // message about the target and not the one that the class was not found.
      bool any = false;
      // Each round looks through the children from the start and encloses one module, so no
      // iterator over the list is held while enclose_one changes the tree. It ends when only the
      // target is left in the class, on a quit, or when enclose_one fails.
      for (;;) {
        Module* x = nullptr;
        for (Module* ch : c.current->children) {
          if (ch->class_name != cls) continue;
          any = true;
          if (ch == t) continue;
          x = ch;
          break;
        }
        if (!x || OPT_quit || !enclose_one(c.m, t, x)) break;
      }
      if (!any) std::fprintf(c.m.err, "\t??class(%s) not found\n", w[i].c_str());
      else if (t->class_name == cls) skip_target(t->name->name);
    }
  }
  // Reached also when the target was refused or only some of the modules went in.
  after_enclosing(c);
}

bool refuse_disclose(CommandContext& c, const Module* x) {
  const char* name = x->name->name.c_str();
  if (x->freeze) {
    std::fprintf(c.m.err, "\tsubmod (name is %s) is frozen. so cannot disclose. skip this.\n", name);
    return true;
  }
  if (x->kind == kPcdModule) {
    std::fprintf(c.m.err, "\tsubmod (name is %s) is PCD module. so cannot disclose. skip this.\n", name);
    return true;
  }
  return false;
}

// Takes every word of the line as a child or a class to disclose. A refusal skips just that
// module, and the rest of the line is still worked through.
void disclose(CommandContext& c, bool by_class) {
  auto w = line_words(c);
  if (refused(c, w, 1)) return;
  for (const std::string& word : w) {
    if (OPT_quit) break;
    if (!by_class) {
      Module* x = child_named(c, word);
      if (!x) std::fprintf(c.m.err, "\tsubmod (name is %s) is not found. so skip this.\n", word.c_str());
      else if (!refuse_disclose(c, x)) disclose_one(c.m, x);
      continue;
    }
    Atom cls = c.m.atoms.find(word);
    // The matches are gathered before the first is disclosed, because disclosing may change the
    // list of children being walked. A child of the class that appears only during the loop is not
    // in this vector and is left as it is.
    std::vector<Module*> of_class;
    for (Module* ch : c.current->children)
      if (ch->class_name == cls) of_class.push_back(ch);
    if (of_class.empty()) std::fprintf(c.m.err, "\t??class(%s) not found\n", word.c_str());
    for (Module* x : of_class) {
      if (OPT_quit) break;
      if (!refuse_disclose(c, x)) disclose_one(c.m, x);
    }
  }
}

void flat(CommandContext& c) {
  auto w = line_words(c);
  // No words are needed, so any that follow are read and ignored.
  if (refused(c, w, 0)) return;
  flatten(c.m, c.current);
}

void out(CommandContext& c) {
  auto w = Shell::arguments(c.in, 1);
  if (w.empty()) {
    std::fprintf(c.m.err, "\tcommand syntax error\n");
    return;
  }
  direct_out(c.m, c.current, w[0]);
}

void in(CommandContext& c, bool by_area) {
  auto w = Shell::arguments(c.in, 1);
  if (w.empty()) {
    std::fprintf(c.m.err, "\tcommand syntax error\n");
    return;
  }
  // The file is named after the class of the current module, not its instance: "in lib" inside a
  // module of class ALU reads lib/ALU.nld.
  std::string path = w[0] + "/" + c.current->class_name->name + ".nld";
  // Opened only to see whether it can be read, so that a missing file is reported before direct_in
  // touches the module. The stream is closed again because direct_in gets the directory, not the
  // stream.
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    std::fprintf(c.m.err, "\tignored (can't open %s)\n", path.c_str());
    return;
  }
  std::fclose(f);
  direct_in(c.m, c.current, w[0], c.shell.directories(), by_area);
}

void inv(CommandContext& c) {
  auto w = Shell::arguments(c.in, 1);
  if (c.current->parent) {
    std::fprintf(c.m.err, "??error inv command is available for only top module external pins\n");
    return;
  }
  if (w.empty() || w[0].empty()) {
    std::fprintf(c.m.out, "\tcommand syntax error\n");
    return;
  }
  inverse(c.m, w[0]);
}

}  // namespace

// The last letter of the paired words picks the lookup: encc and disc take class names, encs and
// diss instance names.
void register_edit_commands(CommandTable& table) {
  table.add("make", make);
  table.add("encc", [](CommandContext& c) { enclose(c, true); });
  table.add("encs", [](CommandContext& c) { enclose(c, false); });
  table.add("disc", [](CommandContext& c) { disclose(c, true); });
  table.add("diss", [](CommandContext& c) { disclose(c, false); });
  table.add("flat", flat);
  table.add("out", out);
  table.add("in", [](CommandContext& c) { in(c, false); });
  table.add("ina", [](CommandContext& c) { in(c, true); });
  table.add("inv", inv);
}

}  // namespace velquor::cellfit
