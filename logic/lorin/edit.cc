/*
 * Edits the gate network in place: it links and unlinks gates, frees them, and simplifies what the
 * edits leave behind. GL.gates holds the active gates in its first nactive places and the spare
 * ones after them, and freeing a gate moves it across that border. Connection edits report the
 * gates they touch to the open change logs; walk_in_list_order takes its log after each step to
 * decide which gates need another look. During such a walk the list itself stays unchanged, and a
 * batch reorders it once at the end.
 */
#include "logic/lorin/edit.h"

#include <algorithm>
#include <queue>
#include <unordered_map>
#include <unordered_set>

#include "logic/lorin/fatal.h"

namespace velquor::lorin {
namespace {

// Holds the addresses of the logs' own vectors. A closing log removes itself by address, so logs
// need not close in the reverse order of opening.
std::vector<std::vector<Gate*>*> open_logs;
// Gates freed while a RetireBatch is open, in the order of freeing.
int batch_depth = 0;
std::vector<Gate*> batch;
// The output records of each gate while an OutputIndex is open.
std::unordered_map<const Gate*, std::vector<OutRec*>>* output_index = nullptr;

}  // namespace

// Only the outermost instance builds and later deletes the index; a nested one finds it present
// and does nothing.
OutputIndex::OutputIndex() {
  if (output_index != nullptr) return;
  owner_ = true;
  output_index = new std::unordered_map<const Gate*, std::vector<OutRec*>>();
  for (OutRec* r : GL.o)
    if (r->gate != nullptr) (*output_index)[r->gate].push_back(r);
}

OutputIndex::~OutputIndex() {
  if (!owner_) return;
  delete output_index;
  output_index = nullptr;
}

bool move_outputs(Gate* from, Gate* to, const std::function<void(OutRec*)>& each) {
  std::vector<OutRec*> moved;
  if (output_index != nullptr) {
    auto it = output_index->find(from);
    if (it != output_index->end()) {
      // The record's own gate decides, not the index entry, so an entry that no longer matches is
      // passed over.
      for (OutRec* r : it->second)
        if (r->gate == from) moved.push_back(r);
      output_index->erase(it);
    }
  } else {
    for (OutRec* r : GL.o)
      if (r->gate == from) moved.push_back(r);
  }
  for (OutRec* r : moved) {
    r->gate = to;
    if (each) each(r);
  }
  if (output_index != nullptr && !moved.empty()) {
    // Files the moved records under their new gate, so that a move from A to B followed by one
    // from B to C still finds them.
    std::vector<OutRec*>& at = (*output_index)[to];
    at.insert(at.end(), moved.begin(), moved.end());
  }
  return !moved.empty();
}

ChangeLog::ChangeLog() { open_logs.push_back(&gates_); }

ChangeLog::~ChangeLog() {
  open_logs.erase(std::find(open_logs.begin(), open_logs.end(), &gates_));
}

std::vector<Gate*> ChangeLog::take() {
  std::vector<Gate*> out;
  out.swap(gates_);
  // Sorting by address serves only to drop duplicates; the result is not in network order, and the
  // walk restores that through the keys.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

void note_change(Gate* g) {
  for (std::vector<Gate*>* log : open_logs) log->push_back(g);
}

void note_type_change(Gate* g) {
  if (open_logs.empty()) return;
  note_change(g);
  for (Link& l : g->fanin) note_change(l.gate);
}

RetireBatch::RetireBatch() { ++batch_depth; }

RetireBatch::~RetireBatch() {
  if (--batch_depth > 0 || batch.empty()) return;
  // The list that moving each gate behind the first free gate, one after the other, leaves:
  // the first free gate (the first one freed when there was none), then the freed gates
  // newest first, then the free gates that were there before.
  std::vector<Gate*> list;
  list.reserve(GL.gates.size());
  // Freed gates are recognized by type alone, so a gate retired inside a batch must be marked
  // kFree before the batch closes.
  for (int i = 0; i < GL.nactive; ++i)
    if (GL.gates[static_cast<size_t>(i)]->type != kFree) list.push_back(GL.gates[static_cast<size_t>(i)]);
  const int nactive = static_cast<int>(list.size());
  auto old_free = GL.gates.begin() + GL.nactive;
  size_t newest = batch.size();
  if (old_free != GL.gates.end()) {
    list.push_back(*old_free++);
  } else {
    list.push_back(batch.front());
    batch.erase(batch.begin());
    newest = batch.size();
  }
  // With active A, x, B, y, spares F1, F2, and x freed before y, the list becomes A, B, F1, y, x,
  // F2. Without spares it becomes A, B, x, y.
  for (size_t k = newest; k-- > 0;) list.push_back(batch[k]);
  list.insert(list.end(), old_free, GL.gates.end());
  GL.gates = std::move(list);
  GL.nactive = nactive;
  batch.clear();
}

namespace {

int walk_depth = 0;
uint64_t walk_serial = 0;

// The gates a walk holds in one of its heaps, each once: a mark on the gate for the outermost
// walk (a set of a whole network's gates costs much more than the marks), a set for a walk run
// by a step of another one, which must leave the outer walk's marks alone.
class Held {
 public:
  // Each holder takes a fresh serial, so marks left by earlier walks never match and need no
  // clearing. Marks are used at depth 1 only, which requires walk_depth to be raised before a
  // holder is constructed.
  explicit Held(uint64_t Gate::*mark) : mark_(mark), marks_(walk_depth == 1), serial_(++walk_serial) {}
  bool insert(Gate* g) {
    if (!marks_) return set_.insert(g).second;
    if (g->*mark_ == serial_) return false;
    g->*mark_ = serial_;
    return true;
  }
  void erase(Gate* g) {
    if (marks_)
      g->*mark_ = 0;
    else
      set_.erase(g);
  }

 private:
  uint64_t Gate::*mark_;
  bool marks_;
  uint64_t serial_;
  std::unordered_set<Gate*> set_;
};

}  // namespace

void walk_in_list_order(const std::vector<Gate*>& seeds,
                        const std::function<WalkStep(Gate*)>& step) {
  RetireBatch batch_of_walk;
  struct Depth {
    Depth() { ++walk_depth; }
    ~Depth() { --walk_depth; }
  } depth;
  // `now` holds the gates still to look at in the current walk, `later` those that a change
  // behind the walk's position may have made interesting for the next walk.
  using Item = std::pair<uint64_t, Gate*>;
  using Heap = std::priority_queue<Item, std::vector<Item>, std::greater<Item>>;
  // Min-heaps on the gate's key, which stands for its place in the list: the top is the earliest
  // gate still waiting.
  Heap now, later;
  Held in_now(&Gate::walk_now), in_later(&Gate::walk_later);
  auto live = [](const Gate* g) { return g->type != kFree && !g->is_input(); };
  auto push = [&](Heap& heap, Held& in, Gate* g) {
    if (live(g) && in.insert(g)) heap.push({g->key, g});
  };
  ChangeLog log;
  for (Gate* g : seeds) push(now, in_now, g);
  while (!now.empty()) {
    const auto [key, g] = now.top();
    now.pop();
    in_now.erase(g);
    // A gate may have been freed or given another key while it waited; its old entry is then
    // dropped.
    if (!live(g) || g->key != key) continue;
    const WalkStep r = step(g);
    const std::vector<Gate*> changed = log.take();
    if (r == WalkStep::kRestart) {
      // A new walk starts at the head, so the postponed gates join the current heap along with the
      // ones just changed. Entries already waiting there stay.
      for (; !later.empty(); later.pop()) {
        in_later.erase(later.top().second);
        push(now, in_now, later.top().second);
      }
      for (Gate* c : changed) push(now, in_now, c);
    } else if (r == WalkStep::kLocal) {
      for (Gate* c : changed) {
        // After a local change at key 40, a changed gate with key 70 is still ahead in this walk,
        // while those with keys 10 and 40 wait for the next one. If no restart follows there is no
        // next walk, and they are dropped.
        if (c->key > key) push(now, in_now, c);
        else push(later, in_later, c);
      }
    }
  }
}

namespace {

// Moves the active gate `g` directly behind the first free gate.
void retire(Gate* g) {
  if (batch_depth > 0) {
    batch.push_back(g);
    return;
  }
  const int p = gate_index(g);
  if (p < 0 || p >= GL.nactive) return;
  GL.gates.erase(GL.gates.begin() + p);
  --GL.nactive;
  if (GL.nactive >= static_cast<int>(GL.gates.size())) {
    // No spare gate left to stand behind: the freed gate becomes the first spare one.
    GL.gates.push_back(g);
    return;
  }
  // nactive has already been lowered, so it indexes the first spare gate, and the freed one goes
  // in just behind it.
  GL.gates.insert(GL.gates.begin() + GL.nactive + 1, g);
}

std::vector<Link>::iterator find_link(std::vector<Link>& list, const Gate* g) {
  return std::find_if(list.begin(), list.end(), [g](const Link& l) { return l.gate == g; });
}

bool sweep_gate(Gate* g) {
  if (g->fanin.empty()) {
    free_gate(g);
    return true;
  }
  if (g->fanout.empty() && g->posi != kExtPos) {
    free_gate(g);
    return true;
  }
  if (g->fanin.size() == 1 && (g->type == kNand || g->type == kNor)) g->type = kNot;
  return false;
}

// Starts over after each removal, because freeing shifts the positions and can leave neighbours
// without fan-in or fan-out. It must not run inside a RetireBatch: a freed gate would keep its
// place there, look removable again and keep the loop going.
void sweep() {
  for (bool removed = true; removed;) {
    removed = false;
    for (int i = 0; i < GL.nactive; ++i)
      if (sweep_gate(active(i))) {
        removed = true;
        break;
      }
  }
}

void bypass_gate(Gate* g) {
  Gate* f = g->fanin[0].gate;
  std::vector<Gate*> users;
  for (Link& l : g->fanout) users.push_back(l.gate);
  // The polarities of the two connections combine (all plain outside prefactoring).
  const int32_t in_flag = g->fanin[0].flag;
  for (Gate* s : users) {
    const bool added = !has_fanin_from(s, f);
    // This pointer is good only until connect_2gate inserts into the same fan-in list, so the
    // function and the polarity are taken out beforehand.
    Link* old = &*find_link(s->fanin, g);
    FuncPtr spf = std::move(old->spf);
    // Equal flags give a plain link: two inversions cancel, as do two plain links. One inverted
    // and one plain link give an inverted one.
    const int32_t flag = old->flag == in_flag ? 1 : 0;
    connect_2gate(f, s);
    if (added) {
      Link* l = &*find_link(s->fanin, f);
      l->spf = std::move(spf);
      l->flag = flag;
    }
  }
  // Outputs read the gate through a polarity of their own, which is combined in the same way. The
  // records must move before g is freed, since free_gate does not touch them.
  if (g->posi == kExtPos) {
    move_outputs(g, f, [in_flag](OutRec* r) { r->flag = r->flag == in_flag ? 1 : 0; });
    f->posi = kExtPos;
    g->posi = kInt;
    note_change(f);
  }
  free_gate(g);
}

// Turns AND or OR followed by its only user, a NOT, into one NAND or NOR: NOT(AND(a, b)) becomes
// NAND(a, b). The inverter is the gate kept, so its fan-outs and output records stay valid;
// freeing g removes its link into n.
void fold_not(Gate* g) {
  Gate* n = g->fanout[0].gate;
  std::vector<Gate*> sources;
  for (Link& l : g->fanin) sources.push_back(l.gate);
  for (Gate* x : sources) {
    const bool added = !has_fanin_from(n, x);
    connect_2gate(x, n);
    auto it = find_link(g->fanin, x);
    FuncPtr spf = std::move(it->spf);
    if (added) find_link(n->fanin, x)->spf = std::move(spf);
  }
  n->type = g->type == kAnd ? kNand : kNor;
  note_type_change(n);
  free_gate(g);
}

}  // namespace

bool has_fanin_from(const Gate* dst, const Gate* src) {
  for (const Link& l : dst->fanin)
    if (l.gate == src) return true;
  return false;
}

Link* fanin_link(Gate* dst, const Gate* src) {
  for (Link& l : dst->fanin)
    if (l.gate == src) return &l;
  return nullptr;
}

void connect_with(Gate* src, Gate* dst, int32_t flag) {
  // Without this check front() would be some unrelated link when the connection already exists,
  // and its polarity would be overwritten.
  if (has_fanin_from(dst, src)) return;
  connect_2gate(src, dst);
  dst->fanin.front().flag = flag;
}

void connect_2gate(Gate* src, Gate* dst) {
  if (has_fanin_from(dst, src)) return;
  note_change(src);
  note_change(dst);
  Link in;
  in.gate = src;
  dst->fanin.insert(dst->fanin.begin(), std::move(in));
  // Input gates keep no fan-out list, so their users can be found only by searching the fan-ins of
  // other gates.
  if (!src->is_input()) {
    Link out;
    out.gate = dst;
    src->fanout.insert(src->fanout.begin(), std::move(out));
  }
}

void connect_append(Gate* src, Gate* dst) {
  if (has_fanin_from(dst, src)) return;
  note_change(src);
  note_change(dst);
  Link in;
  in.gate = src;
  dst->fanin.push_back(std::move(in));
  if (!src->is_input()) {
    Link out;
    out.gate = dst;
    src->fanout.push_back(std::move(out));
  }
}

// A missing link on either side is tolerated, but both gates are noted as changed in any case.
void unlink_2gate(Gate* src, Gate* dst) {
  note_change(src);
  note_change(dst);
  if (!src->is_input()) {
    auto it = find_link(src->fanout, dst);
    if (it != src->fanout.end()) src->fanout.erase(it);
  }
  auto it = find_link(dst->fanin, src);
  if (it != dst->fanin.end()) dst->fanin.erase(it);
}

void disconnect_2gate(Gate* src, Gate* dst) {
  unlink_2gate(src, dst);
  sweep();
}

void clean_gate(Gate* g) {
  for (Link& l : g->fanin) l.spf.reset();
  g->outf.reset();
  g->spf.reset();
}

void free_gate(Gate* g) {
  // Has to come before the unlinking, while the fan-in list still tells which gates feed g.
  note_type_change(g);
  g->type = kFree;
  clean_gate(g);
  while (!g->fanin.empty()) unlink_2gate(g->fanin.front().gate, g);
  while (!g->fanout.empty()) unlink_2gate(g, g->fanout.front().gate);
  retire(g);
}

void drop_output(Gate* g) {
  for (size_t i = 0; i < GL.o.size(); ++i)
    if (GL.o[i]->gate == g) {
      GL.o.erase(GL.o.begin() + static_cast<long>(i));
      return;
    }
  report_error("GL.o does not point to output gate <delete_gate>");
}

void delete_gate(Gate* g) {
  if (g->is_input()) return;
  if (g->type == kFree) report_error("UNDEFINED <delete_gate>");
  if (g->posi == kExtPos) drop_output(g);
  free_gate(g);
  sweep();
}

// Runs no sweep, so neighbours may be left without fan-ins or fan-outs until a later clean-up.
// Output records naming g must be redirected by the caller.
void new_delete_gate(Gate* g) {
  clean_gate(g);
  while (!g->fanin.empty()) new_disconnect_2gate(g->fanin.front().gate, g);
  while (!g->fanout.empty()) new_disconnect_2gate(g, g->fanout.front().gate);
  retire(g);
  note_change(g);
  g->type = kFree;
}

// Removing one gate can leave its fan-in gates without users, so a dangling chain disappears from
// its end backwards, one gate for each scan.
void delete_dangling() {
  for (bool found = true; found;) {
    found = false;
    for (int i = 0; i < GL.nactive; ++i) {
      Gate* g = active(i);
      if (g->fanout.empty() && g->posi != kExtPos) {
        new_delete_gate(g);
        found = true;
        break;
      }
    }
  }
}

namespace {

// The removal test comes first, so the later cases can rely on a fan-in being present. Turning a
// one-input NAND or NOR into a NOT frees nothing and lets the walk go on; the cases that free a
// gate restart it.
WalkStep clean_step(Gate* g) {
  if (g->fanin.empty() || (g->fanout.empty() && g->posi != kExtPos)) {
    free_gate(g);
    return WalkStep::kRestart;
  }
  if (g->fanin.size() == 1) {
    if (g->type == kAnd || g->type == kOr) {
      bypass_gate(g);
      return WalkStep::kRestart;
    }
    if (g->type == kNot) return WalkStep::kNone;
    g->type = kNot;
    note_type_change(g);
    return WalkStep::kLocal;
  }
  // Folding would lose the uninverted value, so the gate may neither be an output nor have a
  // second user.
  if ((g->type == kAnd || g->type == kOr) && g->posi != kExtPos && g->fanout.size() == 1 &&
      g->fanout[0].gate->type == kNot) {
    fold_not(g);
    return WalkStep::kRestart;
  }
  return WalkStep::kNone;
}

}  // namespace

void clean_network() {
  clean_network_near(std::vector<Gate*>(GL.gates.begin(), GL.gates.begin() + GL.nactive));
}

void clean_network_near(const std::vector<Gate*>& changed) {
  walk_in_list_order(changed, clean_step);
}

// b must not read a itself, or it would become its own fan-in. Afterwards a is still active but
// has no users, and a later clean-up has to remove it.
void tran_1stO_2_2ndO(Gate* a, Gate* b) {
  std::vector<Gate*> users;
  // Copied because disconnecting erases entries from a's fan-out list.
  for (Link& l : a->fanout) users.push_back(l.gate);
  for (Gate* s : users) connect_2gate(b, s);
  for (Gate* s : users) new_disconnect_2gate(a, s);
  if (a->posi == kExtPos) {
    // Records are changed directly here, which an open OutputIndex would not notice, so none may
    // be open.
    for (OutRec* r : GL.o)
      if (r->gate == a) r->gate = b;
    a->posi = kInt;
    b->posi = kExtPos;
    note_change(a);
    note_change(b);
  }
}

}  // namespace velquor::lorin

namespace velquor::lorin {

// Depth-first search along the fan-ins that overwrites work3 on every active gate. If a reads b
// and b reads a, a is still 1 when it is reached from b, and that is the cycle.
void check_acyclic(const char* message) {
  // 0 unvisited, 1 on the current path, 2 done; an explicit stack keeps long chains safe.
  for (int i = 0; i < GL.nactive; ++i) active(i)->work3 = 0;
  for (int i = 0; i < GL.nactive; ++i) {
    Gate* root = active(i);
    if (root->work3 != 0) continue;
    std::vector<std::pair<Gate*, size_t>> stack{{root, 0}};
    root->work3 = 1;
    while (!stack.empty()) {
      // These names refer into the stack, and push_back may move its storage; next is therefore
      // advanced before the push, and neither name is used after it.
      auto& [g, next] = stack.back();
      if (next < g->fanin.size()) {
        Gate* h = g->fanin[next++].gate;
        if (h->is_input()) continue;
        if (h->work3 == 1) report_error(message);
        if (h->work3 == 0) {
          h->work3 = 1;
          stack.push_back({h, 0});
        }
      } else {
        g->work3 = 2;
        stack.pop_back();
      }
    }
  }
}

}  // namespace velquor::lorin

namespace velquor::lorin {

void remove_read_buffers() {
  // Each removal can leave a user of the buffer with a single input: the first buffer in list
  // order goes first, every time.
  walk_in_list_order(std::vector<Gate*>(GL.gates.begin(), GL.gates.begin() + GL.nactive),
                     [](Gate* g) {
                       if ((g->type != kAnd && g->type != kOr) || g->fanin.size() != 1)
                         return WalkStep::kNone;
                       Gate* src = g->fanin[0].gate;
                       // The outputs and users are handed to the source before the deletion,
                       // because new_delete_gate cuts the links of g and leaves the records alone.
                       if (g->posi == kExtPos) {
                         src->posi = kExtPos;
                         g->posi = kInt;
                         for (OutRec* o : GL.o)
                           if (o->gate == g) o->gate = src;
                       }
                       std::vector<Gate*> users;
                       for (Link& l : g->fanout) users.push_back(l.gate);
                       for (Gate* s : users) connect_2gate(src, s);
                       new_delete_gate(g);
                       return WalkStep::kRestart;
                     });
}

}  // namespace velquor::lorin
