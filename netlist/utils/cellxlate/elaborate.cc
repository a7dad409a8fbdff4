#include "netlist/utils/cellxlate/elaborate.h"

#include <string>
#include <unordered_map>

namespace velquor::cellxlate {
namespace {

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
  CellBuilder(const Cell& cell, Elaboration& e)
      : cell_(cell), e_(e), module_(std::make_unique<Module>(cell.name, nullptr)), ext_(cell.ext) {}

  std::unique_ptr<Module> build() {
    for (const Name& n : cell_.ext)
      for (const std::string& s : n.strings) inst_make_port(s, module_.get());
    for (const Decl& d : cell_.decls) {
      switch (d.kind) {
        case DeclKind::kTypes: types(d); break;
        case DeclKind::kNet: nets(d); break;
        default: ports(d); break;
      }
    }
    return std::move(module_);
  }

 private:
  void signals(const Name& name, std::vector<Port*>& out) {
    for (const std::string& s : name.strings) {
      Port* p = inst_make_port(s, module_.get());
      p->type = PortType::kInternal;
      out.push_back(p);
    }
  }

  void pair(const std::vector<Port*>& a, const std::vector<Port*>& b,
            const std::vector<Port*>& c) {
    const std::vector<Port*>* lists[] = {&a, &b, &c};
    pair_lists(module_.get(), lists, 3);
  }

  void ports(const Decl& d) {
    Declared how = declared(d.kind);
    static const std::vector<Port*> kNone;
    for (const PortItem& item : d.ports) {
      std::vector<Port*> declared_ports;
      for (const std::string& s : ext_.strings_of(item.name)) {
        bool made = false;
        Port* p = inst_make_port(s, module_.get(), &made);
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
      std::vector<std::string>& pins = type_pins_[t.type];
      pins.clear();
      for (const Name& n : t.pins) pins.insert(pins.end(), n.strings.begin(), n.strings.end());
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
      // Each instance's ports are paired with its own connection names.
      for (const InstanceItem& item : decl.instances) {
        std::vector<Port*> connections;
        for (const Name& n : item.connections) signals(n, connections);
        std::vector<Port*> pins;
        for (const std::string& s : item.name.strings) {
          Module* inst = inst_make_mod(s, module_.get());
          inst->type = decl.type;
          inst->component = true;
          for (const std::string& pin : type->second) pins.push_back(inst_make_port(pin, inst));
        }
        if (item.has_connections) pair(connections, pins, kNone);
      }
    }
  }

  void pin_ports(const std::vector<PinRef>& refs, std::vector<Port*>& out) {
    for (const PinRef& ref : refs) {
      if (ref.of_cell) {
        for (const std::string& s : ref.name.strings)
          out.push_back(inst_make_port(s, module_.get()));
        continue;
      }
      for (const std::string& inst_name : ref.instance.strings) {
        Module* inst = inst_find_mod(inst_name, module_.get());
        if (!inst) {
          std::fprintf(e_.err, "(%s)Unknown Component '%s'\n", cell_.name.c_str(),
                       inst_name.c_str());
          ++e_.sorrel_error;
          continue;
        }
        for (const std::string& s : ref.name.strings) out.push_back(inst_make_port(s, inst));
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
  std::unique_ptr<Module> module_;
  ExtIndex ext_;
  std::unordered_map<std::string, std::vector<std::string>> type_pins_;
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

void print_path(const Module* module, const Port* p, std::FILE* out) {
  if (p->owner != module) {
    std::fputs(p->owner->name.c_str(), out);
    std::fputc('.', out);
  }
  std::fputs(p->name.c_str(), out);
}

}  // namespace

std::vector<std::unique_ptr<Module>> hsl_make(const std::vector<Cell>& cells, Elaboration& e) {
  std::vector<std::unique_ptr<Module>> modules;
  for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell)
    modules.push_back(CellBuilder(*cell, e).build());
  return modules;
}

void print_nld(Module* module, std::FILE* out) {
  std::fprintf(out, "(def-module\t%s\n", module->name.c_str());
  std::size_t slots = runtime::hash_inq_hashsize2(module->table);
  for (std::size_t i = 0; i < slots; ++i) {
    runtime::hash2_word w = runtime::hash_get_obj2(module->table, i);
    if (!w) continue;
    Named* n = runtime::hash2_ptr<Named>(w);
    if (n->kind != Named::Kind::kPort) continue;
    Port* p = static_cast<Port*>(n);
    if (p->type == PortType::kInternal) continue;
    std::fprintf(out, "\t(def-pin\t%s%s", p->name.c_str(), type_word(p->type));
    if (p->flags & kTristate) std::fputs("\tnote tristate", out);
    if (p->flags & kClock) std::fputs("\tnote clock", out);
    if (p->flags & kStatic) std::fputs("\tnote static", out);
    std::fputs(")\n", out);
  }
  // Component types in the order they first occur; instances in declaration order.
  std::vector<std::pair<const std::string*, std::vector<const Module*>>> groups;
  std::unordered_map<std::string, std::size_t> group_of;
  for (const auto& inst : module->instances) {
    if (!inst->component) continue;
    auto [it, fresh] = group_of.try_emplace(inst->type, groups.size());
    if (fresh) groups.push_back({&inst->type, {}});
    groups[it->second].second.push_back(inst.get());
  }
  for (const auto& [type, insts] : groups) {
    std::fprintf(out, "\t(def-comp\t%s", type->c_str());
    for (const Module* m : insts) std::fprintf(out, "\t%s", m->name.c_str());
    std::fputs(")\n", out);
  }
  for (auto it = module->nets.rbegin(); it != module->nets.rend(); ++it) {
    const Net& net = **it;
    if (net.merged()) continue;
    int members = 0;
    for (const Port* p = net.head; p && members < 2; p = p->next_member)
      if (p->type != PortType::kInternal || p->owner != module) ++members;
    if (members < 2) continue;
    std::fputs("\t(def-net", out);
    for (const Port* p = net.head; p; p = p->next_member) {
      if (p->type == PortType::kInternal && p->owner == module) continue;
      std::fputc('\t', out);
      print_path(module, p, out);
    }
    std::fputs(")\n", out);
  }
  std::fputs(")\n", out);
}

}  // namespace velquor::cellxlate
