// The hierarchical netlist model shared by the NLD and PCD readers, the NLD writer, cellfit and
// the other netlist programs.
//
// Two layers. The definition layer holds one Class per module name met: its pins (sorted by
// name), its component declarations (Submod, sorted by name) and its nets; a PCD class also
// holds its functions, delays and constraints. The instance layer is a tree of Module records
// built from the top class, whose nets are flattened over the whole tree and kept on one list
// (Model::net_root).
//
// Orders are part of the output (listings and written files walk these lists), so every list
// keeps the order its operations define: "newest first" lists take new records at their head,
// sorted lists insert before the first larger name. Name lookups go through hash indexes kept
// beside the lists, so that no lookup walks a list; the lists alone decide the order.
//
// Instances share their class's function, delay and constraint entries and load forms instead
// of copying them (a PCD module points at its class, which lives until the program ends); the
// copies' reverse order is offered by the accessors that need it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "netlist/core/pin_types.h"
#include "runtime/open_map.h"

namespace velquor::netlist {

// An interned name: unique per string, never freed, compared by identity. The creation index
// gives atoms a fixed total order where one is needed.
struct AtomRec {
  std::string name;
  std::uint32_t index;
  std::uint32_t hash = 0;  // of the name, for the table's probes
};
using Atom = const AtomRec*;

class AtomTable {
 public:
  Atom value(std::string_view s);
  // The atom of s when it exists, else null (makes nothing).
  Atom find(std::string_view s) const;
  std::size_t size() const { return atoms_.size(); }
  void reserve(std::size_t n);

 private:
  // Open addressing over the atoms themselves: a design interns millions of names, and a
  // node per name would cost an allocation each.
  std::size_t slot_of(std::string_view s, std::uint32_t hash) const;
  void grow(std::size_t capacity);
  std::deque<AtomRec> atoms_;
  std::vector<Atom> slots_;
};

// Atoms have unique indexes, which mix well.
struct AtomHash {
  std::uint64_t operator()(Atom key) const { return runtime::fibonacci_mix(key->index); }
};

// A map from atoms to records: the indexes of a large design hold millions of entries.
template <class T>
using AtomMap = runtime::OpenMap<Atom, T*, AtomHash>;

inline constexpr double kUnsetHigh = 9.999999e30;  // unset max_load, drive, earliest time
inline constexpr double kUnsetLow = -9.999999e30;  // unset latest time

enum PinType : std::uint16_t {
  kInput = 1,
  kInputConnected = 2,
  kOutput = 3,
  kOutputConnected = 4,
  kTristate = 5,  // also bidirect: the note tells which
  kTristateConnected = 6,
  kUnused = 7,
  kUnusedConnected = 8,
  kGlobal = 9,
  kUndefined = 10,
};

// The model's type and note for a pin-type word (bidirect is a tristate pin with the note
// bidirect); false for a word the model has no type for ("connected").
bool model_pin_type(PinWord word, std::uint16_t* type, std::uint16_t* note);

enum Note : std::uint16_t {
  kNoteClock = 1,
  kNoteBidirect = 2,
  kNoteNone = 3,
  kNoteScanIn = 4,
  kNoteScanOut = 5,
  kNoteScanEnb = 6,
};

enum ClassState : std::uint32_t {
  kStateNld = 1,
  kStatePcd = 2,
  kStateReferenced = 3,
  kStateNotFound = 4,
  kStateError = 5,
};

enum ModuleKind : std::uint16_t { kNldModule = 1, kPcdModule = 2 };

enum PinKind : std::uint16_t { kClassPin = 1, kModPin = 2, kSubmodPin = 3 };

enum TermKind : std::uint32_t { kTermLoad = 1, kTermEvent = 2, kTermVariable = 3, kTermConstant = 4 };

// A group of structurally equal, interchangeable library cells, made when the library is
// classified.
struct CellGroup;
struct Class;
struct Module;
struct Submod;
struct Net;
struct Dot;
struct Variable;

struct Pin;

// Records of one kind, allocated in large chunks: a design holds millions of them, and their
// addresses never move. Chunks are 2 MiB blocks offered to the kernel as huge pages, since
// touching millions of fresh small pages costs more than building the records.
void* pool_chunk_alloc(std::size_t bytes);
void pool_chunk_free(void* chunk);

template <class T>
class Pool {
 public:
  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      std::size_t n = c + 1 == chunks_.size() ? used_ : kPerChunk;
      for (std::size_t i = 0; i < n; ++i) chunks_[c][i].~T();
      pool_chunk_free(chunks_[c]);
    }
  }
  T* make() {
    if (chunks_.empty() || used_ == kPerChunk) {
      chunks_.push_back(static_cast<T*>(pool_chunk_alloc(kChunkBytes)));
      used_ = 0;
    }
    return new (&chunks_.back()[used_++]) T();
  }

 private:
  static constexpr std::size_t kChunkBytes = std::size_t{2} << 20;
  static constexpr std::size_t kPerChunk = kChunkBytes / sizeof(T);
  std::vector<T*> chunks_;
  std::size_t used_ = 0;
};

// One term of a linear form: coefficient times operand.
struct FormTerm {
  TermKind kind;
  double coefficient;
  Pin* pin = nullptr;            // load and event terms
  Variable* variable = nullptr;  // variable terms
  double constant = 0;           // constant terms
  char edge = 0;                 // event terms: '/', '\\' or '%'
};
// A form, in list order (newest term first).
using Form = std::vector<FormTerm>;

struct Pin {
  Atom name;
  // The record the pin belongs to, which its kind tells (a design holds millions of pins).
  union Owner {
    Class* cls;       // class pins
    Module* module;   // mod pins
    Submod* submod;   // submod pins
  } owner = {nullptr};
  PinKind kind;
  std::uint16_t type = kUndefined;
  std::uint16_t note = kNoteNone;
  std::uint16_t declared_type = kUndefined;
  std::uint16_t declared_note = kNoteNone;
  std::uint16_t number = 0;
  std::uint16_t mark = 0;
  std::uint16_t polarity = 2;
  Pin* next = nullptr;  // class pins and submod pins
  Dot* dot = nullptr;
  // The pin's load form. A mod pin shares its class pin's form (its copy would be the reverse
  // order, which changes no value).
  const Form* load = nullptr;
  double max_load = kUnsetHigh;
  double min_load = 0.0;
  double drive = kUnsetHigh;
  Pin* link = nullptr;

  Class* owner_class() const { return kind == kClassPin ? owner.cls : nullptr; }
  Module* owner_module() const { return kind == kModPin ? owner.module : nullptr; }
  Submod* owner_submod() const { return kind == kSubmodPin ? owner.submod : nullptr; }
};

struct Dot {
  Dot* next = nullptr;
  Net* net = nullptr;
  Pin* pin = nullptr;
};

struct Net {
  Net* next = nullptr;
  Net* prev = nullptr;  // instance nets: unlinking from net_root is constant time
  Class* owner = nullptr;
  Dot* dots = nullptr;  // newest first
  double load = 0;
  // Latest then earliest time for '%', '/', '\\'.
  double events[6] = {kUnsetLow, kUnsetHigh, kUnsetLow, kUnsetHigh, kUnsetLow, kUnsetHigh};
  std::uint16_t mark = 0;
  std::uint16_t state = 0;
  // Creation number of an instance net: net_root runs in descending order of it, so a module's
  // nets can be put in net_root order without walking net_root.
  std::uint64_t seq = 0;
};

struct Submod {
  Atom name;
  Class* owner;
  Submod* next = nullptr;
  Pin* pins = nullptr;  // newest first
  Atom class_name;
  // The instance of this component in the module being built from the owner class (the
  // builder links the class's nets to it without looking the child up by name).
  Module* built = nullptr;
  // Built once the component has many pins; a few are found faster by a walk.
  std::unique_ptr<AtomMap<Pin>> pin_index;
  std::size_t pin_count = 0;
};

struct Variable {
  Atom name;
  Variable* next = nullptr;
  std::uint32_t state = 1;  // 1 unset, 2 set
  double value = 0;
};

struct ExprNode {
  enum Kind : std::uint32_t { kOperation = 1, kPin = 2 } kind;
  Atom op = nullptr;          // operation
  Pin* pin = nullptr;         // pin
  std::uint32_t polarity = 2;  // pin: 1 inverted, 2 plain
  std::vector<std::unique_ptr<ExprNode>> operands;  // operation, in written order
};

struct ClassFunction {
  Pin* output;
  std::uint16_t output_polarity;  // 1 inverted, 2 plain
  std::uint16_t shape;            // 1 all operands pins, 2 some operand an operation
  std::unique_ptr<ExprNode> expression;
  Atom op;
  Atom signature;
};

struct ClassDelay {
  char from_edge;
  char to_edge;
  Pin* from_pin;
  Pin* to_pin;
  Form form;
};

struct ClassConstraint {
  Atom name;
  Atom opt_type;
  Form form;
};

struct Class {
  Atom name;
  std::uint32_t state = kStateReferenced;
  Class* next = nullptr;
  Class* prev = nullptr;
  Pin* pins = nullptr;  // sorted by name
  Submod* submods = nullptr;  // sorted by name
  // The same records in strcmp order, for the sorted inserts.
  std::map<std::string_view, Pin*> pin_order;
  // Components declared since the list was last put in order (see Model::settle).
  std::vector<Submod*> submods_pending;
  Net* nets = nullptr;  // newest first
  double power = 0, area = 0, gates = 0;
  Atom cell_name;
  // List order: newest first (index 0 is the head).
  std::vector<std::unique_ptr<ClassFunction>> functions;
  std::vector<std::unique_ptr<ClassDelay>> delays;
  std::vector<std::unique_ptr<ClassConstraint>> constraints;
  CellGroup* group = nullptr;  // group of interchangeable cells, set by classification
  // The pins' load forms; every instance's pins share them.
  std::vector<std::unique_ptr<Form>> load_forms;
  // Lookups by name; the linked lists above keep the order.
  AtomMap<Pin> pin_index;
  AtomMap<Submod> submod_index;
  std::size_t slot = 0;  // its place in the model's class storage
  bool checked_for_install = false;
  bool building = false;  // set while an instance of it is being built (recursion check)
};

struct Module {
  std::uint16_t kind;
  std::uint16_t freeze = 0;
  std::uint16_t mark = 1;
  std::uint16_t work1 = 0, work2 = 0;
  Atom class_name;
  Atom name;
  Module* parent = nullptr;
  std::vector<Pin*> pins;        // list order
  std::vector<Module*> children;  // list order
  double power = 0, area = 0, gates = 0;
  Atom cell_name;
  // A PCD module's class: its functions, delays and constraints are the module's (bound to the
  // module's pins by name). Null for an NLD module, whose class is removed after the build.
  Class* cls = nullptr;
  Atom write_name = nullptr;
  CellGroup* group = nullptr;  // its class's group (library cells only)

  Pin* search_pin(Atom name) const;
  Module* search_child(Atom name) const;
  void index_pins();
  void index_children();
  // Keep the name indexes current after a pin or child was put in, or in place of another of
  // the same name; a null record drops the name.
  void reindex_pin(Atom name, Pin* p);
  void reindex_child(Atom name, Module* c);

  // Edits of the two lists that keep their name indexes in step (a search finds the first of
  // a name in list order, as a walk would). Taking an entry out costs a walk of the list.
  void push_child_front(Module* c);
  // As push_child_front for each of `cs` in turn (the last ends up first), in one move.
  void push_children_front(const std::vector<Module*>& cs);
  void erase_child(Module* c);
  void push_pin_front(Pin* p);
  void erase_pin(Pin* p);

 private:
  std::unique_ptr<AtomMap<Pin>> pin_index_;
  std::unique_ptr<AtomMap<Module>> child_index_;
};

// The process-wide model with its global state.
struct Model {
  Model();
  ~Model();
  Model(const Model&) = delete;
  Model& operator=(const Model&) = delete;

  AtomTable atoms;
  Atom ninv_v, and_v, or_v, eor_v, true_v, p_v, n_v;
  Class* class_root = nullptr;
  Variable* variable_root = nullptr;
  Net* net_root = nullptr;
  Module* top_module = nullptr;
  int error = 0;
  int warning = 0;
  int line = 1;
  std::string file;  // the file being read, for messages
  char path_delimitor = '/';
  std::uint32_t freeze_id_max = 0;
  int verbose_in_remove_flg = 1;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  // The program named by the fatal-stop text.
  std::string program = "cellfit";

  Atom atom(std::string_view s) { return atoms.value(s); }

  // Definition layer.
  Class* search_class(Atom name) const;
  Class* search_or_make_class(Atom name);
  // Makes a class at the head of class_root (library cells as their files are read).
  Class* make_class_at_head(Atom name);
  // The first class of class_root in state kStateReferenced, or null.
  Class* first_referenced_class();
  Pin* make_class_pin(Class* c, Atom name);
  Pin* search_class_pin(Class* c, Atom name);
  Pin* find_class_pin(const Class* c, Atom name) const;
  Submod* make_submod(Class* c, Atom component_class, Atom name);
  Submod* search_class_submod(Class* c, Atom name) const;
  // Puts the components declared by make_submod into the class's sorted list. Sorting them
  // once gives the list that inserting each before the first larger name would give (names
  // are unique), without a walk per insert; readers call it when a file ends, and every walk
  // of the list calls it first.
  void settle(Class* c);
  Pin* make_submod_pin(Submod* s, Atom name);
  Net* make_net(Class* c);
  Dot* pin_dot(Net* net, Pin* pin);
  Variable* search_or_make_variable(Atom name);
  Variable* search_variable(Atom name) const;
  // Removes and frees a class with its pins, submods and nets, whose dots are all the class's
  // own.
  void free_class(Class* c);

  // Instance layer.
  Module* new_module();
  // Frees a module record that nothing refers to any more (its lists are dropped).
  void free_module(Module* m);
  Pin* new_mod_pin(Module* m, const Pin* from);
  Net* new_instance_net();
  Dot* new_dot();
  void unlink_instance_net(Net* n);
  void free_net(Net* n);

  std::size_t class_count() const;

 private:
  std::unordered_map<Atom, Class*> class_index_;
  // The classes of class_root that sort after every class before them, by name. The first
  // class sorting after a name is always one of them, and they run in list order, so the
  // sorted insert finds its place here without walking the list. Rebuilt after a removal.
  std::map<std::string_view, Class*> class_leaders_;
  bool class_leaders_stale_ = false;
  Class* class_tail_ = nullptr;
  // Classes made by search_or_make_class, by name; those still in state kStateReferenced are
  // leaders (nothing but a head insert demotes a leader), so the first of them by name is the
  // first in the list. A head insert that demotes one turns this off: the list is walked then.
  std::map<std::string_view, Class*> referenced_;
  bool referenced_exact_ = true;
  void rebuild_class_leaders();
  std::unordered_map<Atom, Variable*> variable_index_;
  // Record storage: records live until the program ends unless freed to these pools.
  Pool<Pin> pins_;
  Pool<Dot> dots_;
  Pool<Net> nets_;
  Pool<Module> modules_;
  Pool<Submod> submods_;
  Pool<Variable> variables_;
  std::vector<Pin*> free_pins_;
  std::vector<Dot*> free_dots_;
  std::vector<Net*> free_nets_;
  std::vector<Module*> free_modules_;
  std::vector<std::unique_ptr<Class>> classes_;
  std::uint64_t net_seq_ = 0;

  Pin* alloc_pin();
 public:
  void free_pin(Pin* p);
  void free_dot(Dot* d);
};

// Ends the program as a fatal error: "Fatal error. <program> ABORTED" and status 1.
[[noreturn]] void error_exit(Model& model);

// True when `owner` is m or lies below m.
inline bool inside_module(const Module* owner, const Module* m) {
  for (const Module* at = owner; at; at = at->parent)
    if (at == m) return true;
  return false;
}

// 1 when `ancestor` is m or one of its ancestors (depth: the parent steps from m to it).
int child_parent(const Module* m, const Module* ancestor, int* depth);
// The path name of a module: "/" for the top module, else "/u1/u2".
std::string instance_name_text(const Model& model, const Module* m);
Atom instance_name(Model& model, const Module* m);
// Prints /u1/u2(class) (or (class) for the top module) on the model's output.
void print_module_name(Model& model, const Module* m);

// The generic list sort. `compare(a, b)` returns 1 when a goes before b, 2 when after and 0
// when they are equal. The result is ascending; nodes that compare equal come out in the
// reverse of their input order (a merge that takes the right run's node first unless it
// compares after gives the same order as the first-pivot quicksort this sort is defined by,
// without its quadratic time and deep recursion).
template <class T, class Compare>
void sort_list(std::vector<T*>& nodes, Compare compare) {
  std::vector<T*> tmp(nodes.size());
  for (std::size_t width = 1; width < nodes.size(); width *= 2) {
    for (std::size_t lo = 0; lo < nodes.size(); lo += 2 * width) {
      std::size_t mid = std::min(lo + width, nodes.size());
      std::size_t hi = std::min(lo + 2 * width, nodes.size());
      std::size_t i = lo, j = mid, k = lo;
      while (i < mid && j < hi) {
        if (compare(nodes[j], nodes[i]) != 2) tmp[k++] = nodes[j++];
        else tmp[k++] = nodes[i++];
      }
      while (i < mid) tmp[k++] = nodes[i++];
      while (j < hi) tmp[k++] = nodes[j++];
    }
    nodes.swap(tmp);
  }
}

// As sort_list, and drops duplicates: of a set of equal nodes the first in input order stays
// and every later one is handed to remove(node, kept) in input order.
template <class T, class Compare, class Remove>
void sort_list_rm(std::vector<T*>& nodes, Compare compare, Remove remove) {
  std::vector<T*> kept;
  std::vector<T*> sorted = nodes;
  // A stable order by the comparison brings each equal run together in input order.
  std::stable_sort(sorted.begin(), sorted.end(), [&](T* a, T* b) { return compare(a, b) == 1; });
  for (std::size_t i = 0; i < sorted.size();) {
    std::size_t j = i + 1;
    while (j < sorted.size() && compare(sorted[j], sorted[i]) == 0) ++j;
    kept.push_back(sorted[i]);
    for (std::size_t r = i + 1; r < j; ++r) remove(sorted[r], sorted[i]);
    i = j;
  }
  nodes.swap(kept);
}

}  // namespace velquor::netlist
