#include "netlist/cellfit/writer_driver.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <tuple>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "netlist/cellfit/bdnet_writer.h"
#include "netlist/cellfit/edif_writer.h"
#include "netlist/cellfit/level_nets.h"
#include "netlist/core/nld_writer.h"
#include "runtime/replacing_file.h"
#include "runtime/safe_name.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

enum RecordKind { kLibraryCell = 1, kModuleClass = 2, kFrozenClass = 3 };

struct DerivedClass {
  Atom name = nullptr;
  int kind = kModuleClass;
  std::vector<Module*> instances;
};

// A record's contents as one sequence of atom indexes: its kind, sorted pins, sorted children
// and sorted nets, each list closed by a marker. Records compare equal exactly when these do.
using Contents = std::vector<std::uint32_t>;
constexpr std::uint32_t kEndOfList = 0xffffffffu;

struct ContentsHash {
  std::size_t operator()(const Contents& c) const {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint32_t v : c) h = (h ^ v) * 1099511628211ull;
    return static_cast<std::size_t>(h);
  }
};

std::uint32_t id(Atom a) { return a ? a->index + 1 : 0; }

Contents contents_of(const Module* m, int kind) {
  Contents key;
  key.push_back(static_cast<std::uint32_t>(kind));
  std::vector<std::uint32_t> pins;
  for (const Pin* p : m->pins) pins.push_back(id(p->name));
  std::sort(pins.begin(), pins.end());
  key.insert(key.end(), pins.begin(), pins.end());
  key.push_back(kEndOfList);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> children;
  for (const Module* c : m->children) children.emplace_back(id(c->write_name), id(c->name));
  std::sort(children.begin(), children.end());
  for (auto& [cls, name] : children) {
    key.push_back(cls);
    key.push_back(name);
  }
  key.push_back(kEndOfList);
  // Members of a net at this level: {child instance or none, pin}.
  std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> nets;
  for (const Net* n : level_nets(m)) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> members;
    for (const Dot* d = n->dots; d; d = d->next) {
      const Module* owner = d->pin->owner_module();
      if (owner == m) members.emplace_back(0, id(d->pin->name));
      else if (owner && owner->parent == m) members.emplace_back(id(owner->name), id(d->pin->name));
    }
    if (members.size() < 2) continue;
    std::sort(members.begin(), members.end());
    nets.push_back(std::move(members));
  }
  std::sort(nets.begin(), nets.end());
  for (auto& members : nets) {
    for (auto& [child, pin] : members) {
      key.push_back(child);
      key.push_back(pin);
    }
    key.push_back(kEndOfList - 1);
  }
  key.push_back(kEndOfList);
  return key;
}

// The modules of the next level: those whose children are all named, found by descending into
// every child that is not.
void collect_level(Module* m, std::vector<Module*>& out) {
  bool ready = true;
  for (Module* c : m->children)
    if (!c->write_name) {
      ready = false;
      collect_level(c, out);
    }
  if (ready) out.push_back(m);
}

void clear_write_names(Module* m) {
  m->write_name = nullptr;
  for (Module* c : m->children)
    if (c->kind != kPcdModule) clear_write_names(c);
}

void name_library_cells(Module* m, bool use_cell_name, std::vector<Module*>& cells) {
  if (m->kind == kPcdModule) {
    m->write_name = use_cell_name && m->cell_name ? m->cell_name : m->class_name;
    cells.push_back(m);
    return;
  }
  for (Module* c : m->children) name_library_cells(c, use_cell_name, cells);
}

// The records in the order in which they are written.
class Derivation {
 public:
  Derivation(Model& model, bool use_cell_name) : m_(model) {
    Module* top = m_.top_module;
    clear_write_names(top);
    std::vector<Module*> cells;
    name_library_cells(top, use_cell_name, cells);
    std::unordered_map<Atom, DerivedClass*> by_name;
    for (Module* c : cells) {
      DerivedClass*& r = by_name[c->write_name];
      if (!r) {
        records_.push_back(std::make_unique<DerivedClass>());
        r = records_.back().get();
        r->name = c->write_name;
        r->kind = kLibraryCell;
        libraries_.push_back(r);
        taken_.insert(r->name);
      }
      r->instances.push_back(c);
    }
    std::sort(libraries_.begin(), libraries_.end(), [](const DerivedClass* a, const DerivedClass* b) {
      return a->name->name < b->name->name;
    });
    for (int level = 1; !top->write_name; ++level) derive_level(level);
  }

  // Library cells first (by name), then the levels in naming order, the top last.
  std::vector<DerivedClass*> leaves_first() const {
    std::vector<DerivedClass*> order(libraries_.rbegin(), libraries_.rend());
    order.insert(order.end(), modules_.begin(), modules_.end());
    return order;
  }
  std::vector<DerivedClass*> top_first() const {
    std::vector<DerivedClass*> order = leaves_first();
    std::reverse(order.begin(), order.end());
    return order;
  }

 private:
  void derive_level(int level) {
    std::vector<Module*> collected;
    collect_level(m_.top_module, collected);
    std::fprintf(m_.out, "** check level %d **\n", level);
    // Only modules of one kind with as many pins and children can be equal: the contents of
    // the others (the top module's above all) are never compared.
    std::map<std::tuple<int, std::size_t, std::size_t>, int> shapes;
    auto shape = [](const Module* mod) {
      return std::make_tuple(mod->freeze ? kFrozenClass : kModuleClass, mod->pins.size(),
                             mod->children.size());
    };
    for (const Module* mod : collected) ++shapes[shape(mod)];
    std::unordered_map<Contents, DerivedClass*, ContentsHash> equal;
    std::vector<DerivedClass*> level_records;
    for (Module* mod : collected) {
      int kind = mod->freeze ? kFrozenClass : kModuleClass;
      DerivedClass* alone = nullptr;
      DerivedClass*& r = shapes[shape(mod)] > 1 ? equal[contents_of(mod, kind)] : alone;
      if (!r) {
        records_.push_back(std::make_unique<DerivedClass>());
        r = records_.back().get();
        r->kind = kind;
        level_records.push_back(r);
      }
      r->instances.push_back(mod);
    }
    for (DerivedClass* r : level_records) {
      r->name = name_for(r->instances.front());
      for (Module* mod : r->instances) mod->write_name = r->name;
      modules_.push_back(r);
    }
  }

  Atom name_for(const Module* first) {
    Atom name = first->class_name;
    if (!first->freeze && first != m_.top_module) {
      std::string base = m_.top_module->class_name->name + "_" + first->class_name->name;
      name = m_.atom(base);
      for (int k = 1; taken_.count(name); ++k) name = m_.atom(base + "_m" + std::to_string(k));
    }
    taken_.insert(name);
    return name;
  }

  Model& m_;
  std::vector<std::unique_ptr<DerivedClass>> records_;
  std::vector<DerivedClass*> libraries_;  // sorted by name
  std::vector<DerivedClass*> modules_;    // in naming order
  std::unordered_set<Atom> taken_;
};

[[noreturn]] void illegal_net(Model& m, std::unique_ptr<runtime::ReplacingFile>& file) {
  file.reset();  // the half-written file goes; the old one stays
  report_illegal_net(m);
  error_exit(m);
}


void write_nld_files(Model& m, const std::vector<DerivedClass*>& order, const std::string& dir,
                     bool keep_org_types) {
  for (const DerivedClass* r : order) {
    if (r->kind != kModuleClass) continue;
    auto file = open_output(m, r->name->name, dir + "/" + r->name->name + ".nld");
    if (!file) continue;
    if (nld_writem(m, r->instances.front(), file->get(), keep_org_types) == WriteResult::kIllegalNet)
      illegal_net(m, file);
    if (commit_output(m, *file)) std::fprintf(m.err, "%s written\n", file->path().c_str());
  }
}

}  // namespace

std::unique_ptr<runtime::ReplacingFile> open_output(Model& m, const std::string& name,
                                                    const std::string& path) {
  std::unique_ptr<runtime::ReplacingFile> file;
  // A name read from a file must not lead the file out of the directory.
  if (name.empty() || runtime::name_is_safe(name))
    file = std::make_unique<runtime::ReplacingFile>(path);
  if (file && file->get()) return file;
  std::fprintf(m.err, "??error can not open %s\n", path.c_str());
  ++m.error;
  return nullptr;
}

bool commit_output(Model& m, runtime::ReplacingFile& file) {
  if (file.commit()) return true;
  std::fprintf(m.err, "??error can not write %s\n", file.path().c_str());
  ++m.error;
  return false;
}

int set_new_class(Model& m, int kind, const std::string& path, bool use_cell_name, bool reverse,
                  bool keep_org_types) {
  Derivation derived(m, use_cell_name);
  std::vector<DerivedClass*> order = reverse ? derived.leaves_first() : derived.top_first();
  if (kind == kNldFiles) {
    write_nld_files(m, order, path, keep_org_types);
    return kind;
  }
  if (kind != kBdnetFile && kind != kEdifFile) return kind;
  auto file = open_output(m, std::string(), path);
  if (!file) return 0;
  std::FILE* f = file->get();
  std::vector<Atom> cells;
  for (const DerivedClass* r : order) cells.push_back(r->name);
  EdifWriter edif(m, f, cells);
  if (kind == kEdifFile) edif.edif_writeh();
  for (const DerivedClass* r : order) {
    const Module* first = r->instances.front();
    if (kind == kBdnetFile) {
      if (r->kind == kModuleClass) bdnet_writem(m, first, f);
      continue;
    }
    if (edif.edif_writem(first) == WriteResult::kIllegalNet) illegal_net(m, file);
    static const char* const kWritten[] = {"", "pcd module %s written\n", "nld module %s written\n",
                                           "frz module %s written\n"};
    std::fprintf(m.err, kWritten[r->kind], r->name->name.c_str());
  }
  if (kind == kEdifFile) edif.edif_writet(m.top_module);
  if (commit_output(m, *file)) std::fprintf(m.err, "%s written\n", path.c_str());
  return kind;
}

// ---------------------------------------------------------------------------------------------
// cnn

namespace {

bool needs_legal_form(const std::string& s) { return s.find_first_of("-[]") != std::string::npos; }

std::string legal_form(std::string s) {
  for (char& ch : s)
    if (ch == '-' || ch == '[' || ch == ']') ch = '_';
  return s;
}

// The legal form of `name`, or its first "_%d" form that `taken` does not hold.
Atom free_legal_name(Model& m, Atom name, const std::unordered_set<Atom>& taken) {
  std::string legal = legal_form(name->name);
  Atom a = m.atom(legal);
  for (int k = 1; taken.count(a); ++k) a = m.atom(legal + "_" + std::to_string(k));
  return a;
}

void children_first(Module* m, std::vector<Module*>& out) {
  for (Module* c : m->children) children_first(c, out);
  out.push_back(m);
}

// Gives the pins or the children of `mod` (items, each with a name) legal names; true when any
// changed. A frozen module refuses each change with the message for `what`. The names set is
// made only for a module that needs it.
template <class T>
bool legalize_names(Model& m, const Module* mod, const std::vector<T*>& items, const char* what) {
  if (std::none_of(items.begin(), items.end(),
                   [](const T* x) { return needs_legal_form(x->name->name); }))
    return false;
  bool renamed = false;
  std::unordered_set<Atom> names;
  for (const T* x : items) names.insert(x->name);
  for (T* x : items) {
    if (!needs_legal_form(x->name->name)) continue;
    Atom to = free_legal_name(m, x->name, names);
    if (mod->freeze) {
      std::fprintf(m.out, "??error cannot change %s of frozen instance(%s) %s to %s\n", what,
                   instance_name_text(m, mod).c_str(), x->name->name.c_str(), to->name.c_str());
      ++m.error;
      continue;
    }
    names.insert(to);
    x->name = to;
    renamed = true;
  }
  return renamed;
}

}  // namespace

void cnn(Model& m) {
  std::vector<Module*> modules;
  children_first(m.top_module, modules);
  // Groups by class name, in the order first met.
  std::vector<Atom> classes;
  std::unordered_map<Atom, std::vector<Module*>> groups;
  for (Module* mod : modules) {
    auto& g = groups[mod->class_name];
    if (g.empty()) classes.push_back(mod->class_name);
    g.push_back(mod);
  }
  // A name that is legal already stays, so no renamed class may take it.
  std::unordered_set<Atom> taken;
  for (Atom c : classes)
    if (!needs_legal_form(c->name)) taken.insert(c);
  for (Atom c : classes) {
    if (!needs_legal_form(c->name)) continue;
    Atom to = free_legal_name(m, c, taken);
    taken.insert(to);
    for (Module* mod : groups[c]) {
      if (mod->kind == kPcdModule) continue;
      if (mod->freeze) {
        std::fprintf(m.out, "??error cannot change class_name of frozen instance(%s) %s to %s\n",
                     instance_name_text(m, mod).c_str(), c->name.c_str(), to->name.c_str());
        ++m.error;
        continue;
      }
      mod->class_name = to;
    }
  }
  for (Module* mod : modules) {
    // Library cells keep their pin names.
    if (mod->kind != kPcdModule && legalize_names(m, mod, mod->pins, "pin_name")) mod->index_pins();
    if (legalize_names(m, mod, mod->children, "submod_name")) mod->index_children();
  }
}

}  // namespace velquor::cellfit
