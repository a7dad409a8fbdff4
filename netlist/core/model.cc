/*
 * Holds the netlist's names, classes and instance modules, and hands out and takes back their
 * records. Names are interned, so equal text gives the same Atom and the lookups here compare
 * pointers. Classes are filled by the make_ methods while files are read; the instance records
 * made later draw on the same free lists of pins, dots and nets that released class records go to.
 * Submods gather unsorted until settle links them, so a walk of a class's submods needs settle
 * first. Each list with an index beside it must change together with that index.
 */
#include "netlist/core/model.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>

#include "runtime/huge_pages.h"

namespace velquor::netlist {

// The chunk is aligned to its own size, so `bytes` has to be a power of two that aligned_alloc
// accepts; a refusal becomes bad_alloc.
void* pool_chunk_alloc(std::size_t bytes) {
  void* p = std::aligned_alloc(bytes, bytes);
  if (!p) throw std::bad_alloc();
  runtime::advise_huge_pages(p, bytes);
  return p;
}

void pool_chunk_free(void* chunk) { std::free(chunk); }

namespace {
std::uint32_t name_hash(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
  for (unsigned char ch : s) h = (h ^ ch) * 0x100000001b3ull;
  // The table picks slots by the low bits, so the high half is folded into them before it is cut
  // off.
  return static_cast<std::uint32_t>(h ^ (h >> 32));
}
}  // namespace

// Linear probing: returns the slot holding `s`, or the empty slot where it belongs. The mask needs
// a power-of-two table that is not empty, and the loop ends for an absent name only because the
// load limit keeps some slots free.
std::size_t AtomTable::slot_of(std::string_view s, std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Atom a = slots_[i];
    if (!a || (a->hash == hash && a->name == s)) return i;
  }
}

// Only the pointers move to the new slots; the records stay put and their stored hashes spare a
// second hashing. `capacity` must be a power of two.
void AtomTable::grow(std::size_t capacity) {
  std::vector<Atom> old(capacity, nullptr);
  old.swap(slots_);
  for (Atom a : old)
    if (a) slots_[slot_of(a->name, a->hash)] = a;
}

void AtomTable::reserve(std::size_t n) {
  // Doubles until n names fill at most three quarters: for n = 1000, 4000 > 3072 rejects 1024
  // slots and 4000 <= 6144 accepts 2048. A table already that large is left alone.
  std::size_t want = 1024;
  while (n * 4 > want * 3) want *= 2;
  if (want > slots_.size()) grow(want);
}

Atom AtomTable::value(std::string_view s) {
  // Growing comes before the lookup because it would make the slot number found below stale. A
  // table of 1024 slots takes 768 names; the next call doubles it, even if its name is already
  // there.
  if ((atoms_.size() + 1) * 4 > slots_.size() * 3) grow(slots_.empty() ? 1024 : slots_.size() * 2);
  const std::uint32_t hash = name_hash(s);
  const std::size_t i = slot_of(s, hash);
  if (slots_[i]) return slots_[i];
  // The number is the count of atoms before this one, so numbering starts at 0. The slots keep
  // addresses of these records, so atoms_ must be a container that does not move its elements when
  // it grows.
  atoms_.push_back(AtomRec{std::string(s), static_cast<std::uint32_t>(atoms_.size()), hash});
  slots_[i] = &atoms_.back();
  return slots_[i];
}

Atom AtomTable::find(std::string_view s) const {
  if (slots_.empty()) return nullptr;
  // An absent name ends at an empty slot, whose null is the answer; nothing is added.
  return slots_[slot_of(s, name_hash(s))];
}

namespace {
// Inserts `r` before the first record whose name sorts after its own (strcmp order). The
// ordered index finds its neighbours, so the list keeps its order without being walked.
template <class T>
void insert_sorted(T*& head, std::map<std::string_view, T*>& order, T* r) {
  // The name must not be in `order` yet: emplace would keep the old entry and `r` would be linked
  // wrongly. With a and c present, b gets c as its next and a's next becomes b.
  auto [it, inserted] = order.emplace(std::string_view(r->name->name), r);
  (void)inserted;
  auto after = std::next(it);
  r->next = after == order.end() ? nullptr : after->second;
  if (it == order.begin()) head = r;
  else std::prev(it)->second->next = r;
}

// Pins, children: a short list is cheaper to scan than to index.
constexpr std::size_t kIndexFrom = 12;
}  // namespace

void Module::index_pins() {
  // The old index goes first, so a list that has shrunk below kIndexFrom falls back to the scan in
  // search_pin.
  pin_index_.reset();
  if (pins.size() < kIndexFrom) return;
  pin_index_ = std::make_unique<AtomMap<Pin>>();
  pin_index_->reserve(pins.size());
  for (Pin* p : pins) pin_index_->insert(p->name, p);
}

void Module::index_children() {
  child_index_.reset();
  if (children.size() < kIndexFrom) return;
  child_index_ = std::make_unique<AtomMap<Module>>();
  child_index_->reserve(children.size());
  for (Module* c : children) child_index_->insert(c->name, c);
}

// Without an index a short list needs nothing. From 12 pins on the index is built from `pins`
// itself, so the list must already hold the change.
void Module::reindex_pin(Atom n, Pin* p) {
  if (pin_index_) pin_index_->set(n, p);
  else if (pins.size() >= kIndexFrom) index_pins();
}

void Module::reindex_child(Atom n, Module* c) {
  if (child_index_) child_index_->set(n, c);
  else if (children.size() >= kIndexFrom) index_children();
}

Pin* Module::search_pin(Atom n) const {
  if (pin_index_) return pin_index_->get(n);
  for (Pin* p : pins)
    if (p->name == n) return p;
  return nullptr;
}

Module* Module::search_child(Atom n) const {
  if (child_index_) return child_index_->get(n);
  for (Module* c : children)
    if (c->name == n) return c;
  return nullptr;
}

namespace {

// Takes `x` out of a list indexed by name and points the index at the next entry of that name
// in list order, if any.
template <class T>
void erase_named(std::vector<T*>& list, T* x, AtomMap<T>* index) {
  auto it = std::find(list.begin(), list.end(), x);
  if (it == list.end()) return;
  list.erase(it);
  // When the index names another entry of this name, that entry is still the right answer and
  // stays. Otherwise the scan below, run after the erase so that it cannot meet `x` again, finds
  // the successor or leaves null.
  if (!index || index->get(x->name) != x) return;
  T* next = nullptr;
  for (T* e : list)
    if (e->name == x->name) {
      next = e;
      break;
    }
  index->set(x->name, next);
}

}  // namespace

void Module::push_child_front(Module* c) {
  children.insert(children.begin(), c);
  // The new child is now the first of its name, so it replaces any earlier one in the index, as a
  // scan from the front would find it.
  if (child_index_) child_index_->set(c->name, c);
  else if (children.size() >= kIndexFrom) index_children();
}

void Module::push_children_front(const std::vector<Module*>& cs) {
  // Gives the same order as pushing one at a time, but shifts the list once: {a, b} put before {c}
  // gives b, a, c. Of two equal names in `cs` the later stands in front, and the later set in the
  // index agrees.
  children.insert(children.begin(), cs.rbegin(), cs.rend());
  if (child_index_)
    for (Module* c : cs) child_index_->set(c->name, c);
  else if (children.size() >= kIndexFrom)
    index_children();
}

void Module::erase_child(Module* c) { erase_named(children, c, child_index_.get()); }

void Module::push_pin_front(Pin* p) {
  pins.insert(pins.begin(), p);
  if (pin_index_) pin_index_->set(p->name, p);
  else if (pins.size() >= kIndexFrom) index_pins();
}

void Module::erase_pin(Pin* p) { erase_named(pins, p, pin_index_.get()); }

Model::Model() {
  ninv_v = atom("");
  and_v = atom("and");
  or_v = atom("or");
  eor_v = atom("eor");
  true_v = atom("true");
  p_v = atom("p");
  n_v = atom("n");
}

Model::~Model() = default;

Class* Model::search_class(Atom name) const {
  auto it = class_index_.find(name);
  return it == class_index_.end() ? nullptr : it->second;
}

namespace {
Class* new_class(std::vector<std::unique_ptr<Class>>& store, Atom name) {
  store.push_back(std::make_unique<Class>());
  Class* c = store.back().get();
  // free_class empties the store at this position and leaves the gap, so the positions of the
  // other classes stay true.
  c->slot = store.size() - 1;
  c->name = name;
  c->cell_name = name;
  return c;
}
}  // namespace

Class* Model::search_or_make_class(Atom name) {
  if (Class* c = search_class(name)) return c;
  Class* c = new_class(classes_, name);
  class_index_.emplace(name, c);
  // Before the first class whose name sorts after this one (the list is not sorted as a whole:
  // library cells go to its head).
  if (class_leaders_stale_) rebuild_class_leaders();
  // A leader is a class whose name sorts after all names before it in the list. The first class
  // that sorts after a new name is therefore always a leader, and the map finds it without a walk.
  auto after = class_leaders_.upper_bound(name->name);
  Class* at = after == class_leaders_.end() ? nullptr : after->second;
  // With no such class the new one goes to the end; the old tail is read here before the next line
  // replaces it.
  Class* prev = at ? at->prev : class_tail_;
  if (!at) class_tail_ = c;
  c->next = at;
  c->prev = prev;
  if (at) at->prev = c;
  if (prev) prev->next = c;
  else class_root = c;
  // Every class before it sorts before it.
  class_leaders_.emplace(name->name, c);
  referenced_.emplace(name->name, c);
  return c;
}

// Does not look for an existing class: the index would keep the old entry for a repeated name, so
// the caller has to search first. The class is not entered in referenced_.
Class* Model::make_class_at_head(Atom name) {
  Class* c = new_class(classes_, name);
  class_index_.emplace(name, c);
  c->next = class_root;
  if (class_root) class_root->prev = c;
  else class_tail_ = c;
  class_root = c;
  // The classes it sorts after are leaders no more.
  for (auto it = referenced_.begin(); it != referenced_.end() && it->first < name->name;) {
    // A waiting class that sorts before the new head now stands behind it, so name order no longer
    // gives list order. With m waiting and z put at the head, a later p goes before z: the list is
    // p, z, m, though m sorts before p. From then on first_referenced_class walks the list.
    if (it->second->state == kStateReferenced) {
      referenced_exact_ = false;
      break;
    }
    it = referenced_.erase(it);
  }
  if (!class_leaders_stale_) {
    class_leaders_.erase(class_leaders_.begin(), class_leaders_.upper_bound(name->name));
    class_leaders_.emplace(name->name, c);
  }
  return c;
}

// One pass that keeps the greatest name so far: a list b, a, d, c has the leaders b and d.
void Model::rebuild_class_leaders() {
  class_leaders_.clear();
  const Class* last = nullptr;
  for (Class* c = class_root; c; c = c->next) {
    if (!last || std::strcmp(c->name->name.c_str(), last->name->name.c_str()) > 0) {
      class_leaders_.emplace(c->name->name, c);
      last = c;
    }
  }
  class_leaders_stale_ = false;
}

// Returns the same class again until its state changes, so a caller that loops on this must set
// the state each time, as read_design does also for a class without a file.
Class* Model::first_referenced_class() {
  if (!referenced_exact_) {
    Class* c = class_root;
    while (c && c->state != kStateReferenced) c = c->next;
    return c;
  }
  // A class leaves state kStateReferenced for good once it is read.
  while (!referenced_.empty() && referenced_.begin()->second->state != kStateReferenced)
    referenced_.erase(referenced_.begin());
  return referenced_.empty() ? nullptr : referenced_.begin()->second;
}

Pin* Model::alloc_pin() {
  if (!free_pins_.empty()) {
    Pin* p = free_pins_.back();
    free_pins_.pop_back();
    *p = Pin{};
    return p;
  }
  return pins_.make();
}

// The record keeps its contents until it is handed out again. Nothing may still point to it by
// then, and freeing it twice would give one record to two owners.
void Model::free_pin(Pin* p) { free_pins_.push_back(p); }
void Model::free_dot(Dot* d) { free_dots_.push_back(d); }

Pin* Model::make_class_pin(Class* c, Atom name) {
  if (Pin* p = c->pin_index.get(name)) {
    // A repeated name gives back the same pin, and counts as an error only if that pin is already
    // on a net.
    if (p->dot) {
      std::fprintf(err, "??error on line %d: class_pin_name(%s) is doubly assigned\n", line,
                   name->name.c_str());
      ++error;
    }
    return p;
  }
  Pin* p = alloc_pin();
  p->name = name;
  p->owner.cls = c;
  p->kind = kClassPin;
  insert_sorted(c->pins, c->pin_order, p);
  c->pin_index.insert(name, p);
  return p;
}

Pin* Model::find_class_pin(const Class* c, Atom name) const {
  return c->pin_index.get(name);
}

Pin* Model::search_class_pin(Class* c, Atom name) {
  // Use of an unused pin is counted as an error, yet the pin is still returned; null means the
  // class has no such pin.
  Pin* p = find_class_pin(c, name);
  if (p && p->type == kUnused) {
    std::fprintf(err, "??error UNUSED class pin(%s.%s) is used\n", c->name->name.c_str(),
                 name->name.c_str());
    ++error;
  }
  return p;
}

Submod* Model::make_submod(Class* c, Atom component_class, Atom name) {
  // On a repeated name the first submod is returned with the component class it already had, and
  // `component_class` is ignored.
  if (Submod* s = c->submod_index.get(name)) {
    std::fprintf(err, "??error on line %d: submod_name(%s) is doubly assigned\n", line,
                 name->name.c_str());
    ++error;
    return s;
  }
  Submod* s = submods_.make();
  s->name = name;
  s->owner = c;
  s->class_name = component_class;
  // search_class_submod finds the submod at once through the index, but the list c->submods lacks
  // it until settle runs.
  c->submods_pending.push_back(s);
  c->submod_index.insert(name, s);
  return s;
}

// Sorts the waiting submods together with those already linked and rebuilds the list. Does nothing
// when none wait, so repeated calls are cheap and all[0] below exists.
void Model::settle(Class* c) {
  if (c->submods_pending.empty()) return;
  // Each name's first eight bytes, read as one big-endian number, order two names as strcmp
  // does unless they are equal; the sort then seldom leaves its array for the names.
  struct Keyed {
    std::uint64_t prefix;
    Submod* submod;
  };
  std::vector<Keyed> all;
  all.reserve(c->submods_pending.size());
  auto add = [&all](Submod* s) {
    const std::string& n = s->name->name;
    std::uint64_t prefix = 0;
    // Short names are filled up with zero bytes, so "ab" gives 0x6162000000000000 and sorts before
    // "abc" with 0x6162630000000000.
    for (std::size_t i = 0; i < 8; ++i)
      prefix = prefix << 8 | (i < n.size() ? static_cast<unsigned char>(n[i]) : 0u);
    all.push_back({prefix, s});
  };
  for (Submod* s = c->submods; s; s = s->next) add(s);
  for (Submod* s : c->submods_pending) add(s);
  c->submods_pending.clear();
  std::sort(all.begin(), all.end(), [](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    // Equal prefixes: both names are the same up to a shorter end, or both run past it.
    const std::string& x = a.submod->name->name;
    const std::string& y = b.submod->name->name;
    // Skipping eight bytes is valid only for names at least that long; at exactly eight the
    // comparison starts on the terminating zero.
    if (x.size() < 8 || y.size() < 8) return x.size() < y.size();
    return std::strcmp(x.c_str() + 8, y.c_str() + 8) < 0;
  });
  for (std::size_t i = 0; i < all.size(); ++i)
    all[i].submod->next = i + 1 < all.size() ? all[i + 1].submod : nullptr;
  c->submods = all[0].submod;
}

Submod* Model::search_class_submod(Class* c, Atom name) const {
  return c->submod_index.get(name);
}

Pin* Model::make_submod_pin(Submod* s, Atom name) {
  constexpr std::size_t kIndexFrom = 16;
  Pin* found = nullptr;
  if (s->pin_index) {
    found = s->pin_index->get(name);
  } else {
    for (Pin* p = s->pins; p && !found; p = p->next)
      if (p->name == name) found = p;
  }
  if (found) {
    std::fprintf(err, "??error on line %d: submod_pin_name(%s) is double asigned\n", line,
                 name->name.c_str());
    ++error;
    return found;
  }
  Pin* p = alloc_pin();
  p->name = name;
  p->owner.submod = s;
  p->kind = kSubmodPin;
  p->next = s->pins;
  s->pins = p;
  // The sixteenth pin builds the index from the list, which already holds it; later pins are added
  // one by one.
  if (++s->pin_count == kIndexFrom) {
    s->pin_index = std::make_unique<AtomMap<Pin>>();
    for (Pin* q = s->pins; q; q = q->next) s->pin_index->insert(q->name, q);
  } else if (s->pin_index) {
    s->pin_index->insert(name, p);
  }
  return p;
}

Net* Model::make_net(Class* c) {
  Net* n;
  if (!free_nets_.empty()) {
    n = free_nets_.back();
    free_nets_.pop_back();
    *n = Net{};
  } else {
    n = nets_.make();
  }
  n->owner = c;
  // A net without a class is left unlinked; new_instance_net puts it on the model's own list.
  if (c) {
    n->next = c->nets;
    c->nets = n;
  }
  return n;
}

Dot* Model::new_dot() {
  if (!free_dots_.empty()) {
    Dot* d = free_dots_.back();
    free_dots_.pop_back();
    *d = Dot{};
    return d;
  }
  return dots_.make();
}

// A pin refers back to one dot only. A second call for the same pin would leave its earlier dot on
// the other net, which is why link_member merges nets when an instance pin already has one.
Dot* Model::pin_dot(Net* net, Pin* pin) {
  Dot* d = new_dot();
  d->net = net;
  d->pin = pin;
  d->next = net->dots;
  net->dots = d;
  pin->dot = d;
  return d;
}

Variable* Model::search_variable(Atom name) const {
  auto it = variable_index_.find(name);
  return it == variable_index_.end() ? nullptr : it->second;
}

Variable* Model::search_or_make_variable(Atom name) {
  if (Variable* v = search_variable(name)) return v;
  Variable* v = variables_.make();
  v->name = name;
  v->next = variable_root;
  variable_root = v;
  variable_index_.emplace(name, v);
  return v;
}

void Model::free_class(Class* c) {
  // Submods still waiting would be missed by the walk below, and their pins would not come back.
  settle(c);
  if (c->prev) c->prev->next = c->next;
  else class_root = c->next;
  if (c->next) c->next->prev = c->prev;
  else class_tail_ = c->prev;
  class_index_.erase(c->name);
  // Removing a leader can make classes behind it leaders, so the map is rebuilt at the next
  // insertion instead of after each removal.
  class_leaders_stale_ = true;
  referenced_.erase(c->name->name);
  // Every dot on the class's nets belongs to one of its own pins or submod pins, so the nets
  // are emptied whole rather than dot by dot.
  for (Net* n = c->nets; n;) {
    Net* next = n->next;
    for (Dot* d = n->dots; d;) {
      Dot* dn = d->next;
      // The pins are written to here, so the nets have to be emptied before the pins go to the
      // free list.
      d->pin->dot = nullptr;
      free_dot(d);
      d = dn;
    }
    n->dots = nullptr;
    free_nets_.push_back(n);
    n = next;
  }
  for (Pin* p = c->pins; p;) {
    Pin* next = p->next;
    free_pin(p);
    p = next;
  }
  for (Submod* s = c->submods; s; s = s->next) {
    for (Pin* p = s->pins; p;) {
      Pin* next = p->next;
      free_pin(p);
      p = next;
    }
    // Only the pins and the index are given up; the submod record itself is not handed back for
    // reuse.
    s->pin_index.reset();
  }
  // Destroys the class, so it has to come after every use of `c`.
  classes_[c->slot].reset();
}

std::size_t Model::class_count() const {
  std::size_t n = 0;
  for (Class* c = class_root; c; c = c->next) ++n;
  return n;
}

Module* Model::new_module() {
  if (!free_modules_.empty()) {
    Module* m = free_modules_.back();
    free_modules_.pop_back();
    *m = Module{};
    return m;
  }
  return modules_.make();
}

// The pins and children are not freed with the module, and the pointers to them are lost here, so
// the caller has to deal with them first.
void Model::free_module(Module* m) {
  *m = Module{};  // drops its lists and indexes now
  free_modules_.push_back(m);
}

// The net connection is not taken over from the class pin; link_member makes it later.
Pin* Model::new_mod_pin(Module* m, const Pin* from) {
  Pin* p = alloc_pin();
  p->name = from->name;
  p->owner.module = m;
  p->kind = kModPin;
  p->type = from->type;
  p->note = from->note;
  p->declared_type = from->declared_type;
  p->declared_note = from->declared_note;
  p->number = from->number;
  p->max_load = from->max_load;
  p->min_load = from->min_load;
  p->drive = from->drive;
  p->mark = 0;
  p->polarity = 2;
  p->load = from->load;
  // Valid only as long as the class pin lives; build_module clears it for modules whose class is
  // removed after the build.
  p->link = const_cast<Pin*>(from);
  return p;
}

Net* Model::new_instance_net() {
  Net* n = make_net(nullptr);
  // Numbers rise with each net and new nets go to the head, so the list runs from the highest
  // number down.
  n->seq = ++net_seq_;
  n->next = net_root;
  if (net_root) net_root->prev = n;
  net_root = n;
  return n;
}

// The back links let link_member drop a merged net from the middle of the list without a walk.
void Model::unlink_instance_net(Net* n) {
  if (n->prev) n->prev->next = n->next;
  else net_root = n->next;
  if (n->next) n->next->prev = n->prev;
  n->next = n->prev = nullptr;
}

// An instance net must be unlinked first: reuse resets its next and prev, which would break the
// list it still stood in.
void Model::free_net(Net* n) { free_nets_.push_back(n); }

void error_exit(Model& model) {
  // Output is flushed before the message so that the two streams keep their order when they go to
  // one place.
  std::fflush(model.out);
  std::fprintf(model.err, "\n    Fatal error. %s ABORTED\n\n", model.program.c_str());
  std::fflush(model.err);
  std::exit(1);
}

// A module counts as its own ancestor at depth 0. For b in a in the top module, the top is at
// depth 2. A failed search also gives depth 0, so only the return value tells the two apart.
int child_parent(const Module* m, const Module* ancestor, int* depth) {
  int d = 0;
  for (const Module* at = m; at; at = at->parent, ++d) {
    if (at == ancestor) {
      *depth = d;
      return 1;
    }
  }
  *depth = 0;
  return 0;
}

std::string instance_name_text(const Model& model, const Module* m) {
  // The root is the delimiter alone. Below it the root's name is left out: u2 in u1 in the top
  // module gives "/u1/u2" with "/" as delimiter.
  if (!m->parent) return std::string(1, model.path_delimitor);
  std::vector<const Module*> chain;
  for (const Module* at = m; at->parent; at = at->parent) chain.push_back(at);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += model.path_delimitor;
    path += (*it)->name->name;
  }
  return path;
}

Atom instance_name(Model& model, const Module* m) {
  return model.atom(instance_name_text(model, m));
}

void print_module_name(Model& model, const Module* m) {
  // The root prints an empty path, so only its class name in parentheses appears, where
  // instance_name_text would give the delimiter.
  std::string path = m->parent ? instance_name_text(model, m) : std::string();
  // The exchange runs over the finished text, so a delimiter character inside an instance name
  // becomes "/" too.
  if (model.path_delimitor != '/')
    for (char& ch : path)
      if (ch == model.path_delimitor) ch = '/';
  std::fprintf(model.out, "%s(%s)", path.c_str(), m->class_name->name.c_str());
}

}  // namespace velquor::netlist

namespace velquor::netlist {

bool model_pin_type(PinWord word, std::uint16_t* type, std::uint16_t* note) {
  *note = 0;
  switch (word) {
    case PinWord::kInput: *type = kInput; return true;
    case PinWord::kInputConnected: *type = kInputConnected; return true;
    case PinWord::kOutput: *type = kOutput; return true;
    case PinWord::kOutputConnected: *type = kOutputConnected; return true;
    // Bidirect is no type of its own: it is a tristate with a note, the same pair that
    // derive_pin_types sets.
    case PinWord::kBidirect: *type = kTristate, *note = kNoteBidirect; return true;
    case PinWord::kBidirectConnected: *type = kTristateConnected, *note = kNoteBidirect; return true;
    case PinWord::kTristate: *type = kTristate; return true;
    case PinWord::kTristateConnected: *type = kTristateConnected; return true;
    case PinWord::kUnused: *type = kUnused; return true;
    case PinWord::kUnusedConnected: *type = kUnusedConnected; return true;
    case PinWord::kGlobal: *type = kGlobal; return true;
    case PinWord::kUndefined: *type = kUndefined; return true;
    // This word alone gives no type: the result is false, `*type` is left as it was and `*note` is
    // 0.
    case PinWord::kConnected: return false;
  }
  return false;
}

}  // namespace velquor::netlist
