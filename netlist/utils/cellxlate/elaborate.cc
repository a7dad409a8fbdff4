#include "netlist/utils/cellxlate/elaborate.h"

#include <string>
#include <string_view>
#include <unordered_map>

namespace velquor::cellxlate {
namespace {

namespace ol = velquor::objlib;

// The owner's port of that name, made when missing; the name becomes a shared string only then.
Port* make_port(const std::string& name, Module* owner, bool* made = nullptr) {
  if (made) *made = false;
  if (Port* p = inst_find_port(name.c_str(), owner)) return p;
  ol::String* s = ol::string_make(name);
  Port* p = inst_make_port(s, owner, made);
  ol::obj_release(s);
  return p;
}

Module* make_mod(const std::string& name, Module* parent) {
  if (Module* m = inst_find_mod(name.c_str(), parent)) return m;
  ol::String* s = ol::string_make(name);
  Module* m = inst_make_mod(s, parent);
  ol::obj_release(s);
  return m;
}

// Where a single port name finds its ext entry: the entry equal to it, or a range entry whose
// first string is the name followed by "[" (so ".a" stands for all bits of "a<3:0>"). The
// earlier entry wins when both kinds match.
class ExtIndex {
 public:
  explicit ExtIndex(const std::vector<Name>& ext) : ext_(ext) {
    for (std::size_t i = 0; i < ext.size(); ++i) {
      const std::vector<std::string>& s = ext[i].strings;
      if (ext[i].is_list()) {
        std::size_t bracket = s.front().find('[');
        if (bracket != std::string::npos) ranges_.try_emplace(s.front().substr(0, bracket), i);
      } else {
        singles_.try_emplace(s.front(), i);
      }
    }
  }

  // The strings a port item declares.
  const std::vector<std::string>& strings_of(const Name& name) const {
    if (name.is_list()) return name.strings;
    auto single = singles_.find(name.strings.front());
    auto range = ranges_.find(name.strings.front());
    std::size_t best = ext_.size();
    if (single != singles_.end()) best = single->second;
    if (range != ranges_.end() && range->second < best) best = range->second;
    // A name that is no ext entry declares itself.
    return best < ext_.size() ? ext_[best].strings : name.strings;
  }

 private:
  const std::vector<Name>& ext_;
  std::unordered_map<std::string, std::size_t> singles_;
  std::unordered_map<std::string, std::size_t> ranges_;
};

struct Declared {
  PortType type;
  std::uint16_t flags;
  PortType when_made;  // the type of a port the declaration had to make
};

Declared declared(DeclKind kind) {
  switch (kind) {
    case DeclKind::kInput: return {PortType::kInput, 0, PortType::kInternal};
    case DeclKind::kOutput: return {PortType::kOutput, 0, PortType::kInternal};
    case DeclKind::kBus: return {PortType::kBidirect, kTristate, PortType::kInternal};
    case DeclKind::kPower: return {PortType::kNone, kStatic, PortType::kGlobal};
    case DeclKind::kClock: return {PortType::kNone, kClock, PortType::kGlobal};
    default: return {PortType::kNone, 0, PortType::kGlobal};
  }
}

class CellBuilder {
 public:
  CellBuilder(const Cell& cell, Elaboration& e) : cell_(cell), e_(e), ext_(cell.ext) {
    ol::String* name = ol::string_make(cell.name);
    module_ = inst_make_cell(name);
    ol::obj_release(name);
  }

  Module* build() {
    for (const Name& n : cell_.ext)
      for (const std::string& s : n.strings) make_port(s, module_);
    for (const Decl& d : cell_.decls) {
      switch (d.kind) {
        case DeclKind::kTypes: types(d); break;
        case DeclKind::kNet: nets(d); break;
        default: ports(d); break;
      }
    }
    return module_;
  }

 private:
  void signals(const Name& name, std::vector<Port*>& out) {
    for (const std::string& s : name.strings) {
      Port* p = make_port(s, module_);
      p->type = PortType::kInternal;
      out.push_back(p);
    }
  }

  void pair(const std::vector<Port*>& a, const std::vector<Port*>& b,
            const std::vector<Port*>& c) {
    const std::vector<Port*>* lists[] = {&a, &b, &c};
    pair_lists(module_, lists, 3);
  }

  void ports(const Decl& d) {
    Declared how = declared(d.kind);
    static const std::vector<Port*> kNone;
    for (const PortItem& item : d.ports) {
      std::vector<Port*> declared_ports;
      for (const std::string& s : ext_.strings_of(item.name)) {
        bool made = false;
        Port* p = make_port(s, module_, &made);
        inst_set_porttype(p, made ? how.when_made : how.type, how.flags);
        declared_ports.push_back(p);
      }
      if (!item.has_alias) continue;
      std::vector<Port*> alias;
      signals(item.alias, alias);
      pair(alias, declared_ports, kNone);
    }
  }

  void types(const Decl& d) {
    for (const TypeDef& t : d.types) {
      std::vector<ol::String*>& pins = type_pins_[t.type];
      for (ol::String* pin : pins) ol::obj_release(pin);
      pins.clear();
      for (const Name& n : t.pins)
        for (const std::string& pin : n.strings) pins.push_back(ol::string_make(pin));
    }
    static const std::vector<Port*> kNone;
    for (const InstanceDecl& decl : d.instance_decls) {
      auto type = type_pins_.find(decl.type);
      if (type == type_pins_.end()) {
        std::fprintf(e_.err, "(%s)Unknown Component Type '%s'\n", cell_.name.c_str(),
                     decl.type.c_str());
        ++e_.sorrel_error;
        continue;
      }
      ol::String* type_name = ol::string_make(decl.type);
      // Each instance's ports are paired with its own connection names.
      for (const InstanceItem& item : decl.instances) {
        std::vector<Port*> connections;
        for (const Name& n : item.connections) signals(n, connections);
        std::vector<Port*> pins;
        for (const std::string& s : item.name.strings) {
          Module* inst = make_mod(s, module_);
          if (inst->type_name != type_name) {
            ol::obj_ref(type_name);
            ol::obj_unref(inst->type_name);
            inst->type_name = type_name;
          }
          inst->flags |= kComponentInstance;
          for (ol::String* pin : type->second) pins.push_back(inst_make_port(pin, inst));
        }
        if (item.has_connections) pair(connections, pins, kNone);
      }
      ol::obj_release(type_name);
    }
  }

  void pin_ports(const std::vector<PinRef>& refs, std::vector<Port*>& out) {
    for (const PinRef& ref : refs) {
      if (ref.of_cell) {
        for (const std::string& s : ref.name.strings)
          out.push_back(make_port(s, module_));
        continue;
      }
      for (const std::string& inst_name : ref.instance.strings) {
        Module* inst = inst_find_mod(inst_name.c_str(), module_);
        if (!inst) {
          std::fprintf(e_.err, "(%s)Unknown Component '%s'\n", cell_.name.c_str(),
                       inst_name.c_str());
          ++e_.sorrel_error;
          continue;
        }
        for (const std::string& s : ref.name.strings) out.push_back(make_port(s, inst));
      }
    }
  }

  void nets(const Decl& d) {
    for (const Statement& st : d.statements) {
      std::vector<Port*> left, first, second;
      for (const Name& n : st.left) signals(n, left);
      pin_ports(st.first, first);
      pin_ports(st.second, second);
      pair(left, first, second);
    }
  }

  const Cell& cell_;
  Elaboration& e_;
  Module* module_ = nullptr;
  ExtIndex ext_;
  // Pin names of each component type, held until the cell is built.
  struct TypePins : std::unordered_map<std::string, std::vector<ol::String*>> {
    ~TypePins() {
      for (auto& [type, pins] : *this)
        for (ol::String* pin : pins) ol::obj_release(pin);
    }
  } type_pins_;
};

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

std::vector<Module*> hsl_make(const std::vector<Cell>& cells, Elaboration& e) {
  std::vector<Module*> modules;
  for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell)
    modules.push_back(CellBuilder(*cell, e).build());
  return modules;
}

void print_nld(Module* module, std::FILE* out) {
  ol::named_set_path_delimitor(ol::char_make('/'));
  ol::named_set_leaf_delimitor(ol::char_make('.'));
  ol::named_set_viewpoint(module);
  std::fprintf(out, "(def-module\t%s\n", module->name->text());
  ol::HashTable* table = ol::named_table(module);
  std::size_t slots = ol::hash_inq_hashsize(table);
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
}

}  // namespace velquor::cellxlate
