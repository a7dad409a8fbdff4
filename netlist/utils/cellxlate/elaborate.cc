/*
 * Builds modules of ports, instances and nets from the parsed cells and prints a module as
 * def-module text. Parsing has to come first, since hsl_make fetches the parse result; it then
 * runs one CellBuilder per cell and returns the modules in a list of CellRecords. An unknown
 * component type or instance is reported and counted in the Elaboration, but building goes on, so
 * the module still comes out. The builder's lookup tables hold views into the parse tree, which is
 * given up only after the last cell is built. print_nld works on a finished module and sets
 * objlib's naming context for the time of printing.
 */
#include "netlist/utils/cellxlate/elaborate.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace velquor::cellxlate {
namespace {

namespace ol = velquor::objlib;

// Where a single port name finds its ext entry: the entry equal to it, or a range entry whose
// first string is the name followed by "[" (so ".a" stands for all bits of "a<3:0>"). The
// earlier entry wins when both kinds match.
class ExtIndex {
 public:
  // The map keys are views into the strings of the ext list, so the index must not outlive it.
  // try_emplace keeps the first of equal names, and a range is filed under the part before its
  // bracket: "a[3]" gives "a".
  explicit ExtIndex(ol::Object* ext) {
    std::size_t i = 0;
    for_each(ext, [&](ol::Object* name) {
      if (is_range(name)) {
        std::string_view first = static_cast<ol::String*>(car(name))->view();
        std::size_t bracket = first.find('[');
        if (bracket != std::string_view::npos)
          ranges_.try_emplace(first.substr(0, bracket), Entry{i, name});
      } else {
        singles_.try_emplace(static_cast<ol::String*>(name)->view(), Entry{i, name});
      }
      ++i;
    });
  }

  // The name whose strings a port item declares.
  ol::Object* strings_of(ol::Object* name) const {
    if (is_range(name)) return name;
    std::string_view text = static_cast<ol::String*>(name)->view();
    auto single = singles_.find(text);
    auto range = ranges_.find(text);
    const Entry* best = nullptr;
    if (single != singles_.end()) best = &single->second;
    if (range != ranges_.end() && (!best || range->second.index < best->index))
      best = &range->second;
    // A name that is no ext entry declares itself.
    return best ? best->name : name;
  }

 private:
  struct Entry {
    // Position in the ext list, counted over both maps, so that a single and a range entry can be
    // compared for which came first.
    std::size_t index;
    ol::Object* name;
  };
  std::unordered_map<std::string_view, Entry> singles_;
  std::unordered_map<std::string_view, Entry> ranges_;
};

struct Declared {
  PortType type;
  std::uint16_t flags;
  PortType when_made;  // the type of a port the declaration had to make
};

// Markers are compared by identity. An input, output or bus name that had no port yet becomes
// internal, which print_nld leaves out of the pins, while under the other markers it becomes a
// global pin.
Declared declared(const ol::Object* marker) {
  const HslMarkers& m = hsl_markers();
  if (marker == m.Dcl_Input) return {PortType::kInput, 0, PortType::kInternal};
  if (marker == m.Dcl_Output) return {PortType::kOutput, 0, PortType::kInternal};
  if (marker == m.Dcl_Bus) return {PortType::kBidirect, kTristate, PortType::kInternal};
  if (marker == m.Dcl_Power) return {PortType::kNone, kStatic, PortType::kGlobal};
  if (marker == m.Dcl_Clock) return {PortType::kNone, kClock, PortType::kGlobal};
  return {PortType::kNone, 0, PortType::kGlobal};
}

ol::String* text_of(ol::Object* o) { return static_cast<ol::String*>(o); }

class CellBuilder {
 public:
  // A cell is a list of its name, its ext list and then the declarations. index_ is built from
  // ext_, so ext_ must stay declared before it.
  CellBuilder(ol::Object* cell, Elaboration& e)
      : name_(text_of(car(cell))), ext_(car(cdr(cell))), decls_(cdr(cdr(cell))), e_(e),
        index_(ext_) {
    module_ = inst_make_cell(name_);
  }

  Module* build() {
    // The ext ports are made before the declarations are read. That is how ports() can tell a port
    // of the interface from one it had to make itself.
    for_each(ext_, [&](ol::Object* name) {
      for_each_string(name, [&](ol::String* s) { inst_make_port(s, module_); });
    });
    const HslMarkers& m = hsl_markers();
    // Declarations take effect in order: a net can refer only to instances from a types section
    // that came before it.
    for_each(decls_, [&](ol::Object* decl) {
      if (car(decl) == m.Dcl_Types)
        types(cdr(decl));
      else if (car(decl) == m.Dcl_Net)
        nets(cdr(decl));
      else
        ports(car(decl), cdr(decl));
    });
    return module_;
  }

 private:
  void signals(ol::Object* name, std::vector<Port*>& out) {
    for_each_string(name, [&](ol::String* s) {
      Port* p = inst_make_port(s, module_);
      // The type is set on ports that already existed as well as on new ones.
      p->type = PortType::kInternal;
      out.push_back(p);
    });
  }

  void pair(const std::vector<Port*>& a, const std::vector<Port*>& b,
            const std::vector<Port*>& c) {
    const std::vector<Port*>* lists[] = {&a, &b, &c};
    pair_lists(module_, lists, 3);
  }

  void ports(const ol::Object* marker, ol::Object* items) {
    Declared how = declared(marker);
    static const std::vector<Port*> kNone;
    for_each(items, [&](ol::Object* item) {
      std::vector<Port*> declared_ports;
      // One item may declare several ports: a bare "a" stands for all strings of the range entry
      // it matches.
      for_each_string(index_.strings_of(car(item)), [&](ol::String* s) {
        bool made = false;
        Port* p = inst_make_port(s, module_, &made);
        inst_set_porttype(p, made ? how.when_made : how.type, how.flags);
        declared_ports.push_back(p);
      });
      // The rest of an item is an optional second name, whose signals are paired with the ports
      // just declared.
      if (!cdr(item)) return;
      std::vector<Port*> alias;
      signals(cdr(item), alias);
      pair(alias, declared_ports, kNone);
    });
  }

  void types(ol::Object* section) {
    for_each(car(section), [&](ol::Object* def) {
      std::vector<ol::String*>& pins = type_pins_[text_of(car(def))->view()];
      // A type defined again replaces its earlier pin list. The map lasts for the whole cell, so
      // later types sections can still use types from earlier ones.
      pins.clear();
      for_each(cdr(def), [&](ol::Object* name) {
        for_each_string(name, [&](ol::String* s) { pins.push_back(s); });
      });
    });
    static const std::vector<Port*> kNone;
    for_each(cdr(section), [&](ol::Object* decl) {
      ol::String* type_name = text_of(car(decl));
      auto type = type_pins_.find(type_name->view());
      if (type == type_pins_.end()) {
        std::fprintf(e_.err, "(%s)Unknown Component Type '%s'\n", name_->text(),
                     type_name->text());
        ++e_.sorrel_error;
        // Skipping the declaration means its instances are never made here, so nets that name them
        // can be reported as unknown components too.
        return;
      }
      // Each instance's ports are paired with its own connection names.
      for_each(cdr(decl), [&](ol::Object* item) {
        std::vector<Port*> connections;
        for_each(cdr(item), [&](ol::Object* name) { signals(name, connections); });
        std::vector<Port*> pins;
        for_each_string(car(item), [&](ol::String* s) {
          Module* inst = inst_make_mod(s, module_);
          if (inst->type_name != type_name) {
            // The instance takes its own reference to the name, which lets the name outlive the
            // parse tree. The new reference is taken before the old one is dropped.
            ol::obj_ref(type_name);
            ol::obj_unref(inst->type_name);
            inst->type_name = type_name;
          }
          inst->flags |= kComponentInstance;
          // Pins of all instances in the item go into one list, instance by instance: two
          // instances of a three-pin type give six entries, to be paired with the connections as a
          // whole.
          for (ol::String* pin : type->second) pins.push_back(inst_make_port(pin, inst));
        });
        if (cdr(item)) pair(connections, pins, kNone);
      });
    });
  }

  void pin_ports(ol::Object* refs, std::vector<Port*>& out) {
    for_each(refs, [&](ol::Object* ref) {
      // A reference without an instance part names a port of the cell itself.
      if (!car(ref)) {
        for_each_string(cdr(ref), [&](ol::String* s) { out.push_back(inst_make_port(s, module_)); });
        return;
      }
      for_each_string(car(ref), [&](ol::String* inst_name) {
        // This lookup does not create anything, unlike inst_make_mod in types(), so an undeclared
        // instance shows up as null and only that instance is skipped.
        Module* inst = inst_find_mod(inst_name->text(), module_);
        if (!inst) {
          std::fprintf(e_.err, "(%s)Unknown Component '%s'\n", name_->text(), inst_name->text());
          ++e_.sorrel_error;
          return;
        }
        for_each_string(cdr(ref), [&](ol::String* s) { out.push_back(inst_make_port(s, inst)); });
      });
    });
  }

  void nets(ol::Object* statements) {
    for_each(statements, [&](ol::Object* st) {
      std::vector<Port*> left, first, second;
      // A statement holds the signal names, then the first group of pin references, and the second
      // group as the remaining tail.
      for_each(car(st), [&](ol::Object* name) { signals(name, left); });
      pin_ports(car(cdr(st)), first);
      pin_ports(cdr(cdr(st)), second);
      pair(left, first, second);
    });
  }

  ol::String* name_;
  ol::Object* ext_;
  ol::Object* decls_;
  Elaboration& e_;
  ExtIndex index_;
  Module* module_ = nullptr;
  // Pin names of each component type; the strings belong to the parse tree.
  std::unordered_map<std::string_view, std::vector<ol::String*>> type_pins_;
};

std::size_t cell_record_size(const ol::Object*) { return sizeof(CellRecord); }

void cell_record_purge(ol::Object* o) {
  // The module pointer is read before the record is freed, and the record's reference to it is
  // dropped last.
  Module* m = static_cast<CellRecord*>(o)->module;
  ol::obj_free(o);
  ol::obj_unref(m);
}

// A new record holding the module, which the caller hands over with its temporary count.
CellRecord* cell_record(Module* m) {
  // The size and purge functions are registered once, on the first call, ahead of the first record
  // of this category.
  static const bool registered = [] {
    ol::obj_size_cat(kCellRecord, cell_record_size);
    ol::obj_purge_cat(kCellRecord, cell_record_purge);
    return true;
  }();
  (void)registered;
  auto* r = ol::obj_new<CellRecord>(kCellRecord);
  if (r) {
    r->module = m;
    // The record takes its own reference before the temporary one is released below. Without a
    // record the release still happens, so the module is not leaked.
    ol::obj_ref(m);
  }
  ol::obj_release(m);
  return r;
}

const char* type_word(PortType t) {
  switch (t) {
    case PortType::kInput: return "\ttype input";
    case PortType::kOutput: return "\ttype output";
    case PortType::kBidirect: return "\ttype bidirect";
    case PortType::kGlobal: return "\ttype global";
    default: return "";
  }
}

}  // namespace

ol::Object* hsl_make(Elaboration& e) {
  ol::Object* result = hsl_result();
  std::vector<ol::Object*> cells;
  for_each(result, [&](ol::Object* cell) { cells.push_back(cell); });
  // Built last cell first, so that the reports of unknown components come in that order too.
  ol::Object* modules = nullptr;
  ol::Cons* last = nullptr;
  for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
    CellRecord* r = cell_record(CellBuilder(*cell, e).build());
    ol::Cons* c = ol::cons_make(r, nullptr);
    ol::obj_release(r);
    if (!last) {
      modules = c;
    } else {
      // Linking by hand bypasses cons_make, so the reference the previous cell now holds is taken
      // here and the temporary one given back. The first cons keeps its temporary count for the
      // caller.
      last->cdr = c;
      ol::obj_ref(c);
      ol::obj_release(c);
    }
    last = c;
  }
  ol::obj_release(result);
  // The modules hold the names they use; the tree can go.
  hsl_end(nullptr);
  return modules;
}

void print_nld(Module* module, std::FILE* out) {
  ol::named_set_path_delimitor(ol::char_make('/'));
  ol::named_set_leaf_delimitor(ol::char_make('.'));
  ol::named_set_viewpoint(module);
  std::fprintf(out, "(def-module\t%s\n", module->name->text());
  ol::HashTable* table = ol::named_table(module);
  std::size_t slots = ol::hash_inq_hashsize(table);
  // Pins come out in the order of the hash slots, not in that of their declaration.
  for (std::size_t i = 0; i < slots; ++i) {
    auto* n = ol::hash_ptr<ol::Named>(ol::hash_get_obj(table, i));
    if (!n || n->type() != kPortOrNet) continue;
    Port* p = static_cast<Port*>(n);
    if (p->type == PortType::kInternal) continue;
    std::fprintf(out, "\t(def-pin\t%s%s", p->name->text(), type_word(p->type));
    if (p->flags & kTristate) std::fputs("\tnote tristate", out);
    if (p->flags & kClock) std::fputs("\tnote clock", out);
    if (p->flags & kStatic) std::fputs("\tnote static", out);
    std::fputs(")\n", out);
  }
  // Component types in the order they first occur; instances in declaration order.
  std::vector<const Module*> declared;
  for (const Module* inst = module->instances; inst; inst = inst->next_instance)
    declared.push_back(inst);
  std::vector<std::pair<const ol::String*, std::vector<const Module*>>> groups;
  std::unordered_map<std::string_view, std::size_t> group_of;
  for (auto it = declared.rbegin(); it != declared.rend(); ++it) {
    const Module* inst = *it;
    if (!inst->component()) continue;
    // A new type gets the next group index, a known one returns its own. Instances u1, u2 and u3
    // of types X, Y and X give one line for X with u1 and u3, then one for Y with u2.
    auto [at, fresh] = group_of.try_emplace(inst->type_name->view(), groups.size());
    if (fresh) groups.push_back({inst->type_name, {}});
    groups[at->second].second.push_back(inst);
  }
  for (const auto& [type, insts] : groups) {
    std::fprintf(out, "\t(def-comp\t%s", type->text());
    for (const Module* m : insts) std::fprintf(out, "\t%s", m->name->text());
    std::fputs(")\n", out);
  }
  std::string line;
  for (const Net* net = module->nets; net; net = net->next) {
    if (net->merged()) continue;
    int members = 0;
    // A net is written only if two members can be printed, and counting stops there. The test must
    // stay the exact opposite of the skip in the printing loop: internal ports of the module
    // itself do not count, but pins of its instances do.
    for (const Port* p = net->head; p && members < 2; p = p->next_member)
      if (p->type != PortType::kInternal || p->owner() != module) ++members;
    if (members < 2) continue;
    line = "\t(def-net";
    for (Port* p = net->head; p; p = p->next_member) {
      if (p->type == PortType::kInternal && p->owner() == module) continue;
      line += '\t';
      ol::named_print(p, line);
    }
    line += ")\n";
    std::fputs(line.c_str(), out);
  }
  std::fputs(")\n", out);
  // The context would otherwise hold the module past its release.
  ol::named_set_viewpoint(ol::Top_of_the_World());
}

}  // namespace velquor::cellxlate
