/*
 * Rewrites the gate network in place: it inserts missing AND and OR levels, drops implied terms,
 * merges equal sums, flattens ORs that read ORs, renumbers and sorts. The implication and merging
 * passes work on a character vector per AND gate, with one output column per sum first and the
 * literal columns after them. They share one column order, result sources and then extracted ORs,
 * so the vectors must match the network as it stands when a pass starts. The merging pass frees
 * them at its end.
 */
#include "synth/multilevel/tidy.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "synth/multilevel/gate_char.h"

namespace velquor::multilevel {

namespace {

void enter(const char* name) {
  if (trace_on()) std::printf("++ into %s ++\n", name);
}

// Number of characters of the output section of the main vectors.
std::size_t output_columns(const Network& n) {
  std::size_t k = 0;
  if (n.result_root)
    for (const Fin* f = n.result_root->fin_root; f; f = f->next) {
      // A result fed by something other than an AND or OR gets no column, while a gate that feeds
      // two results gets two.
      const Gate* s = f->ref ? f->ref->parent : nullptr;
      if (s && (s->kind == kAnd || s->kind == kOr)) ++k;
    }
  return k + static_cast<std::size_t>(n.m_or_length);
}

// The gates of each output column: result sources (AND or OR), then the extracted ORs.
std::vector<Gate*> column_gates(const Network& n) {
  // The order has to match the vectors, since callers index this list by column. Results fed by an
  // OR, an input and an AND, plus one extracted OR, give columns 0, 1 and 2 for the OR, the AND
  // and the extracted OR.
  std::vector<Gate*> out;
  if (n.result_root)
    for (const Fin* f = n.result_root->fin_root; f; f = f->next) {
      Gate* s = f->ref ? f->ref->parent : nullptr;
      if (s && (s->kind == kAnd || s->kind == kOr)) out.push_back(s);
    }
  for (Gate* g = n.or_root; g; g = g->same_next)
    if (g->kind == kExtractedOr) out.push_back(g);
  return out;
}

// Which AND gates imply which: b implies a when b's literal section holds every literal of a's.
// Candidates come from an index of (column, character) to the gates holding it, in list order,
// so that each a meets its b's in the same order as a walk over all pairs.
class Implications {
 public:
  // Keeps a reference to ands, so the caller's list must outlive this object. Only columns from
  // `from` on are indexed, so the passes may change output columns during a walk without making
  // the index stale.
  Implications(const std::vector<Gate*>& ands, std::size_t from) : ands_(ands), from_(from) {
    literals_.resize(ands.size());
    for (std::size_t k = 0; k < ands.size(); ++k) {
      const std::string& v = ands[k]->gate_char;
      for (std::size_t c = from; c < v.size(); ++c)
        if (v[c] != '-') {
          literals_[k].push_back(c);
          index_[key(c, v[c])].push_back(k);
        }
    }
  }
  // Calls fn(b) for every b other than a that implies a, in list order.
  template <typename Fn>
  void implying(std::size_t a, Fn fn) const {
    const std::string& va = ands_[a]->gate_char;
    // A term without literals is true everywhere, so every other gate implies it.
    if (literals_[a].empty()) {
      for (std::size_t b = 0; b < ands_.size(); ++b)
        if (b != a) fn(b);
      return;
    }
    // A gate that implies a appears in the list of each of a's literals, so scanning the shortest
    // list misses none. With lists of 9, 2 and 5 gates, only 2 are compared in full.
    const std::vector<std::size_t>* rarest = nullptr;
    for (std::size_t c : literals_[a]) {
      // The lookup cannot fail: a itself was entered under each of its literals, so every list
      // also holds at least one gate.
      const auto& list = index_.at(key(c, va[c]));
      if (rarest == nullptr || list.size() < rarest->size()) rarest = &list;
    }
    for (std::size_t b : *rarest) {
      if (b == a) continue;
      const std::string& vb = ands_[b]->gate_char;
      bool all = true;
      // Reads b at a's columns, which relies on the vectors having equal length.
      for (std::size_t c : literals_[a])
        if (vb[c] != va[c]) {
          all = false;
          break;
        }
      if (all) fn(b);
    }
  }

 private:
  // The column sits above the low byte that holds the character: column 3 with 'P' (80) gives 3 *
  // 256 + 80 = 848. The cast to unsigned char keeps a negative char from overwriting the column
  // bits.
  static std::uint64_t key(std::size_t c, char ch) { return (static_cast<std::uint64_t>(c) << 8) | static_cast<unsigned char>(ch); }
  const std::vector<Gate*>& ands_;
  std::size_t from_;
  std::vector<std::vector<std::size_t>> literals_;
  std::map<std::uint64_t, std::vector<std::size_t>> index_;
};

// Gates with an empty vector have no columns to compare and are left out.
std::vector<Gate*> ands_with_vectors(const Network& n) {
  std::vector<Gate*> out;
  for (Gate* g = n.and_root; g; g = g->same_next)
    if (!g->gate_char.empty()) out.push_back(g);
  return out;
}

}  // namespace

void insert_and(Network& n) {
  enter("insert_and");
  for (Pin* p = n.pin_root; p; p = p->next) {
    if (p->kind != kInput && p->kind != kNot) continue;
    // Looks for a reader that needs the change before making a gate, so that no AND is created
    // without one.
    Fin* first = nullptr;
    for (Fin* f = p->ref_root; f; f = f->ref_next)
      if (f->parent && (f->parent->kind == kOr || f->parent->kind == kResult)) {
        first = f;
        break;
      }
    if (first == nullptr) continue;
    Gate* a = make_numbered_gate(n, kAnd);
    if (trace_on()) std::printf("insert and gate %d-%d\n", a->kind, a->id);
    connect(n, a, p);
    for (Fin* f = first; f;) {
      // Saved first, because move_reader takes f out of this pin's reader list. The new AND's own
      // input also reads the pin, but its parent is an AND, so it stays.
      Fin* next = f->ref_next;
      if (f->parent && (f->parent->kind == kOr || f->parent->kind == kResult)) move_reader(f, a->fout);
      f = next;
    }
  }
}

void insert_or(Network& n) {
  enter("insert_or");
  if (n.result_root == nullptr) return;
  for (Fin* f = n.result_root->fin_root; f; f = f->next) {
    if (f->ref == nullptr || f->ref->kind != kAnd) continue;
    Gate* o = make_numbered_gate(n, kOr);
    if (trace_on()) std::printf("insert or gate %d-%d\n", o->kind, o->id);
    // Must come before move_reader: afterwards f->ref is the OR's own output, and the OR would
    // read itself.
    connect(n, o, f->ref);
    move_reader(f, o->fout);
  }
}

// If b implies a, adding b to a sum that holds a changes nothing: x + xy = x. New 'o' marks need
// not be passed on, since a gate that implies b also implies a and is reached from a directly.
void imply_check(Network& n) {
  enter("imply_check");
  const std::vector<Gate*> ands = ands_with_vectors(n);
  const std::size_t outs = output_columns(n);
  Implications imp(ands, outs);
  for (std::size_t a = 0; a < ands.size(); ++a)
    imp.implying(a, [&](std::size_t b) {
      std::string& va = ands[a]->gate_char;
      std::string& vb = ands[b]->gate_char;
      for (std::size_t p = 0; p < outs; ++p)
        if ((va[p] == 'O' || va[p] == 'A') && vb[p] == '.') vb[p] = 'o';
    });
}

void imply_reduction(Network& n) {
  enter("imply_reductuon");
  const std::vector<Gate*> ands = ands_with_vectors(n);
  const std::vector<Gate*> columns = column_gates(n);
  const std::size_t outs = columns.size();
  Implications imp(ands, outs);
  for (std::size_t a = 0; a < ands.size(); ++a)
    imp.implying(a, [&](std::size_t b) {
      std::string& va = ands[a]->gate_char;
      std::string& vb = ands[b]->gate_char;
      for (std::size_t p = 0; p < outs; ++p) {
        // Two gates with the same literals imply each other. The first one visited turns the
        // other's 'O' into '.', and this test then fails on the other's turn, so one of them stays
        // in the sum.
        if (va[p] != 'O' || vb[p] != 'O') continue;
        Gate* o = columns[p];
        if (trace_on())
          std::printf("gate %d-%d : gate 2-%d implies gate 2-%d\n", o->kind, o->id, ands[a]->id, ands[b]->id);
        vb[p] = '.';
        for (Fin* f = ands[b]->fout->ref_root; f; f = f->ref_next)
          if (f->parent == o) {
            disconnect(n, f);
            // Leaving at once matters, as f has just been disconnected and its links can no longer
            // be followed.
            break;
          }
      }
    });
  // Removes AND gates whose last reader was dropped above. Each restart from the head follows a
  // removal, so the walk ends.
  for (Gate* g = n.and_root; g;) {
    Gate* next = g->same_next;
    if (g->fout && g->fout->ref_root == nullptr) {
      // A recursive removal may take the next gate of the list with it.
      remove_gate_recursive(n, g);
      g = n.and_root;
      continue;
    }
    g = next;
  }
}

void or_reduction(Network& n) {
  enter("or_reduction");
  struct Entry {
    Gate* gate;
    std::size_t column;
  };
  std::vector<Entry> list;
  // Counts columns as column_gates does. An AND that feeds a result directly takes up a column
  // too, although it is not an entry.
  std::size_t column = 0;
  if (n.result_root)
    for (const Fin* f = n.result_root->fin_root; f; f = f->next) {
      Gate* s = f->ref ? f->ref->parent : nullptr;
      if (s && (s->kind == kAnd || s->kind == kOr)) {
        if (s->kind == kOr) list.push_back({s, column});
        ++column;
      }
    }
  for (Gate* g = n.or_root; g; g = g->same_next)
    if (g->kind == kExtractedOr) list.push_back({g, column++});
  // Of two equal gates the earlier entry is kept, so after the reversal an extracted OR wins over
  // an OR that feeds a result.
  std::reverse(list.begin(), list.end());
  const std::vector<Gate*> ands = ands_with_vectors(n);
  // Sorted and without duplicates, so that comparing two of these lists compares sets.
  auto non_and_sources = [](const Gate* g) {
    std::vector<const Pin*> out;
    for (const Fin* f = g->fin_root; f; f = f->next)
      if (f->ref && f->ref->kind != kAnd) out.push_back(f->ref);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  // Per column the AND gates holding 'O' there, and per AND gate its columns holding anything
  // but '.'. Two entries are equal when every gate of either one's 'O' list holds anything but
  // '.' in the other's column; so an entry whose list is not empty can only equal the entries
  // of the columns of one of its gates, and the gate with the fewest such columns names them.
  std::size_t columns = 0;
  for (const Entry& e : list) columns = std::max(columns, e.column + 1);
  std::vector<std::vector<std::size_t>> o_at(columns);
  std::vector<std::vector<std::size_t>> marked(ands.size());
  for (std::size_t a = 0; a < ands.size(); ++a)
    for (std::size_t c = 0; c < columns && c < ands[a]->gate_char.size(); ++c) {
      const char ch = ands[a]->gate_char[c];
      if (ch == 'O') o_at[c].push_back(a);
      if (ch != '.') marked[a].push_back(c);
    }
  // The value list.size() means that the column has no OR entry.
  std::vector<std::size_t> entry_at(columns, list.size());
  for (std::size_t k = 0; k < list.size(); ++k) entry_at[list[k].column] = k;
  // An 'o' counts as a match. If column 1 has 'O' at gates 0 and 1, and column 2 has 'O' at gate 0
  // and 'o' at gate 1, they are equal; a '.' at gate 1 would make them differ. Two columns without
  // any 'O' are equal.
  auto equal_columns = [&](std::size_t c1, std::size_t c2) {
    for (std::size_t a : o_at[c1])
      if (ands[a]->gate_char[c2] == '.') return false;
    for (std::size_t a : o_at[c2])
      if (ands[a]->gate_char[c1] == '.') return false;
    return true;
  };
  std::vector<bool> gone(list.size(), false);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (gone[i]) continue;
    std::vector<std::size_t> later;
    const std::vector<std::size_t>& own = o_at[list[i].column];
    // With no gate of its own to narrow the search, the entry is tried against every later one.
    if (own.empty()) {
      for (std::size_t j = i + 1; j < list.size(); ++j) later.push_back(j);
    } else {
      std::size_t fewest = own.front();
      for (std::size_t a : own)
        if (marked[a].size() < marked[fewest].size()) fewest = a;
      for (std::size_t c : marked[fewest])
        if (entry_at[c] < list.size() && entry_at[c] > i) later.push_back(entry_at[c]);
      // Columns run opposite to the reversed entries, so sorting restores the order of a plain
      // walk over later entries.
      std::sort(later.begin(), later.end());
    }
    for (std::size_t j : later) {
      // A gate that feeds two results has two entries; merging it with itself would release a gate
      // still in use.
      if (gone[j] || list[j].gate == list[i].gate) continue;
      const bool equal = equal_columns(list[i].column, list[j].column);
      // Sources other than AND gates have no column: two gates that differ in them are not
      // the same sum, and merging them would change both.
      if (!equal || non_and_sources(list[i].gate) != non_and_sources(list[j].gate)) continue;
      Gate* keep = list[i].gate;
      Gate* dup = list[j].gate;
      while (Fin* r = dup->fout->ref_root) move_reader(r, keep->fout);
      // Equal columns may rest on 'o' marks, so dup can have AND sources that keep lacks; these
      // are connected, and shared ones are not doubled.
      for (Fin* f = dup->fin_root; f; f = f->next) {
        bool has = false;
        for (const Fin* k = keep->fin_root; k && !has; k = k->next) has = k->ref == f->ref;
        if (!has && f->ref) connect(n, keep, f->ref);
      }
      while (dup->fin_root) disconnect(n, dup->fin_root);
      unlink_pin(n.pin_root, dup->fout);
      n.pins.release(dup->fout);
      dup->fout = nullptr;
      unlink_gate(n.gate_root, dup);
      unlink_same(n.or_root, dup);
      if (trace_on()) std::printf("gate %d-%d removed\n", dup->kind, dup->id);
      // A gate may own several columns, and all its entries are struck out so that the released
      // gate is not touched again.
      for (std::size_t k = 0; k < list.size(); ++k)
        if (list[k].gate == dup) gone[k] = true;
      n.gates.release(dup);
    }
  }
  gate_char_free(n.and_root);
}

void exp_or_or(Network& n) {
  enter("exp_or_or");
  for (Gate* o = n.or_root; o; o = o->same_next) {
    for (Fin* f = o->fin_root; f;) {
      // Saved before disconnect takes f out of the list.
      Fin* next = f->next;
      if (f->ref && f->ref->kind == kOr && f->ref->parent) {
        Gate* s = f->ref->parent;
        disconnect(n, f);
        // Pushed at the head: this walk does not visit them.
        std::vector<Pin*> sources;
        for (const Fin* h = s->fin_root; h; h = h->next) sources.push_back(h->ref);
        for (Pin* src : sources)
          if (src) connect(n, o, src);
        if (trace_on()) std::printf("remove or or fin\n");
      }
      f = next;
    }
  }
  for (Gate* o = n.or_root; o;) {
    Gate* next = o->same_next;
    // Flattening takes readers away from inner ORs; one with none left is unlinked from each list
    // before it is released.
    if (o->fout && o->fout->ref_root == nullptr) {
      unlink_pin(n.pin_root, o->fout);
      n.pins.release(o->fout);
      o->fout = nullptr;
      while (o->fin_root) disconnect(n, o->fin_root);
      unlink_gate(n.gate_root, o);
      unlink_same(n.or_root, o);
      if (trace_on()) std::printf("gate %d-%d removed\n", o->kind, o->id);
      n.gates.release(o);
    }
    o = next;
  }
}

// Gates with exactly one input go to remove_buffer, and the rest get consecutive ids from 1,
// copied to their output pins. If the second of three ANDs has one input, the others become 1 and
// 2 and and_id_max is 2.
void post_process(Network& n) {
  enter("post_process");
  std::int32_t k = 1;
  for (Gate* g = n.and_root; g;) {
    Gate* next = g->same_next;
    if (g->fin_root && g->fin_root->next == nullptr) {
      remove_buffer(n, g);
    } else {
      g->id = k;
      g->fout->id = k;
      ++k;
    }
    g = next;
  }
  n.and_id_max = static_cast<std::uint32_t>(k - 1);
  k = 1;
  for (Gate* g = n.or_root; g;) {
    Gate* next = g->same_next;
    if (g->fin_root && g->fin_root->next == nullptr) {
      remove_buffer(n, g);
    } else {
      g->id = k;
      // Extracted ORs become plain ORs here, so both sorts share one numbering and later code
      // cannot tell them apart.
      g->kind = kOr;
      g->fout->id = k;
      g->fout->kind = kOr;
      ++k;
    }
    g = next;
  }
  n.or_id_max = static_cast<std::uint32_t>(k - 1);
  if (trace_on()) std::printf("\ngate id renumbered\n\n");
}

namespace {

template <typename T>
void sort_by_kind_and_id(T*& root) {
  std::vector<T*> items;
  for (T* x = root; x; x = x->next) items.push_back(x);
  // Descending by kind, then by id; the stable sort leaves full ties in their old order.
  std::stable_sort(items.begin(), items.end(), [](const T* a, const T* b) {
    if (a->kind != b->kind) return a->kind > b->kind;
    return a->id > b->id;
  });
  root = nullptr;
  // Pushes at the head from the last item to the first, so the first sorted item ends up as root.
  // An empty list leaves root null.
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    (*it)->previous = nullptr;
    (*it)->next = root;
    if (root) root->previous = *it;
    root = *it;
  }
}

}  // namespace

// Sorts by the current ids, so renumbering has to come before it.
void gate_sort(Network& n) {
  enter("gate_sort");
  sort_by_kind_and_id(n.gate_root);
  sort_by_kind_and_id(n.pin_root);
}

}  // namespace velquor::multilevel
