// Vertical placement: the row of every instance, terminal and dummy pin of a page, found by
// sweeps over the columns that pull each member toward what it connects to.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "netlist/netdraw/layout.h"

namespace velquor::netdraw {
namespace {

// The sweeps share state through each LocateCell: row is where a member stands, key the row it is
// tried at, and placed whether it counts as an obstacle. A key is only a proposal until it is
// copied to row, and row 0 stands for no row. order_members borrows key for column numbers, so
// targets or spread must follow before the key of a terminal or dummy pin is read as a row.
class Placer {
 public:
  Placer(State& st, PageCell* page) : page_(page) {
    // The draw height comes from calc_pitch, which must have run before. The product is cut to
    // whole rows: 88.0 with down = 2 gives 176.
    h_ = static_cast<int>(st.draw.height * page->down);
    for (ClusterCell* c = page->clusters; c; c = c->next) cols_.push_back(c);
  }
  void run();

 private:
  static bool is_inst(const LocateCell* l) { return l->kind == kLocModule; }

  // a tried at a->key against b at b->row.
  bool collides(const LocateCell* a, const LocateCell* b) const {
    // Rows below 2 and extents that reach h_ count as taken whatever b is. The searches rely on
    // this: ending at 1 or at h_ is how they learn that a side has no free row.
    if (a->key < 2 || a->key + a->height >= h_) return true;
    if (!is_inst(a) && !is_inst(b)) return a->key == b->row;
    // Both ends are inclusive, so an instance keeps some clearance. With b an instance at row 10
    // of height 5, a member of height 1 collides at keys 9 to 15 and fits at 8 or 16.
    return a->key <= b->row + b->height && b->row <= a->key + a->height;
  }
  bool collides_placed(ClusterCell* c, const LocateCell* o, bool instances_only) const {
    for (LocateCell* m = c->locates; m; m = m->next) {
      if (m == o || !m->placed) continue;
      if (instances_only && !is_inst(m)) continue;
      if (collides(o, m)) return true;
    }
    return false;
  }
  // Pins hold absolute rows, so they must shift by the same distance as their instance or they
  // would come apart from it.
  static void move_instance(LocateCell* m, int d) {
    m->row += d;
    for (PinCell* list : {m->mod->in_pins, m->mod->out_pins})
      for (PinCell* p = list; p; p = p->next) p->locate->row += d;
  }
  // Columns count from 1 while cols_ counts from 0. A column outside the page gives null, which
  // callers have to check.
  ClusterCell* column_of(const LocateCell* l) const {
    const int c = l->column;
    return c >= 1 && c <= static_cast<int>(cols_.size()) ? cols_[c - 1] : nullptr;
  }

  // Searches up and down from o->key for a row where o collides with nothing placed.
  void search(ClusterCell* c, LocateCell* o, int height, bool instances_only, int* up,
              int* down) {
    // The search steps o->key itself, because collides reads it, and puts it back at the end.
    const int start = o->key;
    while (o->key + height <= h_ && collides_placed(c, o, instances_only)) ++o->key;
    if (o->key + height > h_) o->key = h_;
    *up = o->key;
    o->key = start;
    while (o->key > 1 && collides_placed(c, o, instances_only)) --o->key;
    if (o->key < 1) o->key = 1;
    *down = o->key;
    o->key = start;
  }

  void nearest_free_row(ClusterCell* c, LocateCell* o) {
    // A key below 1 is no wish, and the member is left untouched.
    if (o->key < 1) return;
    const int start = o->key;
    int u, d;
    search(c, o, 1, false, &u, &d);
    int r;
    // The nearer free row wins and a tie goes to the smaller one: beside an instance at row 10 of
    // height 5, key 12 finds 16 and 8, both four away, and takes 8. With neither side free the
    // member goes to row 1.
    if (d == 1 && u == h_) r = 1;
    else if (d == 1) r = u;
    else if (u == h_) r = d;
    else r = std::abs(u - start) < std::abs(start - d) ? u : d;
    o->key = r;
    o->row = r;
    o->placed = 1;
  }

  bool place_instance_near(ClusterCell* c, LocateCell* m, bool instances_only) {
    const int start = o_key(m);
    int u, d;
    search(c, m, m->height, instances_only, &u, &d);
    int r;
    // With no room on either side the instance stays where it was, and the false result makes the
    // caller try something else.
    if (d == 1) {
      if (u + m->height >= h_) {
        m->key = start;
        return false;
      }
      r = u;
    } else {
      r = (u + m->height >= h_ || std::abs(start - d) <= std::abs(u - start)) ? d : u;
    }
    m->key = r;
    move_instance(m, r - m->row);
    m->placed = 1;
    return true;
  }
  static int o_key(const LocateCell* l) { return l->key; }

  bool fits_at_key(ClusterCell* c, LocateCell* m) const {
    if (m->key < 1) return false;
    // Only placed members with a real row are obstacles; those still waiting have to work around
    // this one later.
    for (LocateCell* o = c->locates; o; o = o->next)
      if (o != m && o->placed && o->row != 0 && collides(m, o)) return false;
    return true;
  }

  void place_by_candidates(ClusterCell* c, bool inputs);
  void place_others(ClusterCell* c);
  void place_remaining(ClusterCell* c);
  void place_unplaced(ClusterCell* c);
  void respread(ClusterCell* c);
  void spread(std::vector<LocateCell*>& list, bool instances);
  void clear_marks();
  void order_members(ClusterCell* c, bool greatest);
  void targets(ClusterCell* c, bool from_left);
  void forward_sweep();
  void backward_sweep();
  int net_target_row(NetCell* n);
  int common_free_row(NetCell* n, int t);
  void place_net_pins(bool final_pass);

  PageCell* page_;
  int h_;
  std::vector<ClusterCell*> cols_;
};

void Placer::spread(std::vector<LocateCell*>& list, bool instances) {
  int sum = 0;
  for (LocateCell* l : list) sum += l->height;
  // Equal gaps go before, between and after the members: three of height 10 in 88 rows leave 58,
  // so the gap is 14 and the rows are 14, 38 and 62. When the heights exceed h_, the gap is held
  // at 0.
  int gap = (h_ - sum) / (static_cast<int>(list.size()) + 1);
  if (gap < 0) gap = 0;
  int row = gap;
  for (LocateCell* l : list) {
    if (instances) {
      move_instance(l, row - l->row);
      l->spread_row = row;
      l->placed = 1;
    } else {
      l->row = row;
    }
    l->key = row;
    row += l->height + gap;
  }
}

// Rows survive the clearing. The column a sweep starts from is not placed anew, and its rows are
// what the next column aligns to.
void Placer::clear_marks() {
  for (ClusterCell* c : cols_)
    for (LocateCell* l = c->locates; l; l = l->next) {
      l->key = 0;
      l->placed = 0;
      if (!is_inst(l)) continue;
      for (PinCell* list : {l->mod->in_pins, l->mod->out_pins})
        for (PinCell* p = list; p; p = p->next) {
          p->locate->key = 0;
          p->locate->placed = 0;
        }
    }
}

// Sorts a column's members tallest first, then by the greatest (forward) or smallest
// (backward) column their nets reach; instances then take their row as key.
void Placer::order_members(ClusterCell* c, bool greatest) {
  c->locates = sort_list(c->locates, &LocateCell::next,
                         [](LocateCell* a, LocateCell* b) { return a->height > b->height; });
  auto reach = [&](NetCell* n, int* v) {
    if (!n) return;
    for (DotCell* d = n->dots; d; d = d->page_next) {
      const int col = d->pin->locate->column;
      *v = greatest ? std::max(*v, col) : std::min(*v, col);
    }
  };
  for (LocateCell* l = c->locates; l; l = l->next) {
    // The start value decides where members without a net go: first in the forward order, last in
    // the backward one.
    int v = greatest ? 0 : 65535;
    if (is_inst(l)) {
      for (PinCell* p = l->mod->out_pins; p; p = p->next)
        if (p->page_dot) reach(p->page_dot->net, &v);
    } else if (l->pin->page_dot) {
      reach(l->pin->page_dot->net, &v);
    }
    l->key = v;
  }
  c->locates = sort_list(c->locates, &LocateCell::next,
                         [](LocateCell* a, LocateCell* b) { return a->key < b->key; });
  // This replaces the column number left from sorting, so that a search for an instance without a
  // better key starts at its present row.
  for (LocateCell* l = c->locates; l; l = l->next)
    if (is_inst(l)) l->key = l->row;
}

// A wish is the average row of the net's pins in the neighbouring column, which the sweep has just
// settled. Instances get one per input pin when looking left and per output pin when looking
// right. The division drops the fraction, so rows 10 and 15 give 12; 0 means no wish.
void Placer::targets(ClusterCell* c, bool from_left) {
  const int neighbour = c->number + (from_left ? -1 : 1);
  auto wanted = [&](const PinCell* p) {
    if (p->locate->column != neighbour || p->locate->row <= 0) return false;
    return from_left ? p->type > 31 : (p->type != 32 && p->type != 38);
  };
  auto average = [&](NetCell* n, bool dummy_alone) {
    if (!n) return 0;
    int sum = 0, count = 0;
    for (DotCell* d = n->dots; d; d = d->page_next) {
      if (!wanted(d->pin)) continue;
      // For a terminal or dummy pin, the first bus dummy met decides alone, in place of the
      // average.
      if (dummy_alone && d->pin->type == kPinBusDummy) return d->pin->locate->row;
      sum += d->pin->locate->row;
      ++count;
    }
    return count ? sum / count : 0;
  };
  for (LocateCell* l = c->locates; l; l = l->next) {
    if (is_inst(l)) {
      for (PinCell* p = from_left ? l->mod->in_pins : l->mod->out_pins; p; p = p->next)
        p->locate->key = p->page_dot ? average(p->page_dot->net, false) : 0;
    } else {
      l->key = l->pin->page_dot ? average(l->pin->page_dot->net, true) : 0;
    }
  }
}

void Placer::place_by_candidates(ClusterCell* c, bool inputs) {
  struct Entry {
    int cost, candidate;
  };
  for (LocateCell* m = c->locates; m; m = m->next) {
    if (!is_inst(m)) continue;
    PinCell* pins = inputs ? m->mod->in_pins : m->mod->out_pins;
    std::vector<Entry> table;
    for (PinCell* p = pins; p; p = p->next) {
      // This is the instance row that brings the pin level with its wish: an instance at row 20
      // whose pin at 24 wants 30 would go to 26.
      const int candidate = p->locate->key + (m->row - p->locate->row);
      if (candidate <= 0) continue;
      int cost = 0;
      const int shift = p->locate->key - p->locate->row;
      // Each other pin with a wish costs 1 plus the distance by which it would miss. After a shift
      // of 6, a second pin at 26 that wants 33 lands on 32 and adds 2.
      for (PinCell* q = pins; q; q = q->next)
        if (q != p && q->locate->row > 0 && q->locate->key > 0)
          cost += 1 + std::abs(q->locate->key - (q->locate->row + shift));
      table.push_back({cost, candidate});
    }
    std::stable_sort(table.begin(), table.end(),
                     [](const Entry& a, const Entry& b) { return a.cost < b.cost; });
    for (const Entry& e : table) {
      // Cost 0 means that no other pin has a wish to weigh, so the averaging below handles the
      // instance.
      if (e.cost == 0) continue;
      const int saved = m->key;
      m->key = e.candidate;
      if (fits_at_key(c, m)) {
        move_instance(m, m->key - m->row);
        m->placed = 1;
        break;
      }
      m->key = saved;
    }
    if (m->placed) continue;
    int sum = 0, count = 0;
    for (PinCell* p = pins; p; p = p->next)
      if (p->locate->key) {
        sum += p->locate->key;
        ++count;
      }
    if (!count) continue;
    // The middle of the instance goes to the average wish: 30 and 34 with height 6 give 32 - 3 =
    // 29. If that does not fit, key keeps the value and place_remaining searches outward from it.
    m->key = sum / count - m->height / 2;
    if (fits_at_key(c, m)) {
      move_instance(m, m->key - m->row);
      m->placed = 1;
    }
  }
}

void Placer::place_others(ClusterCell* c) {
  for (LocateCell* o = c->locates; o; o = o->next) {
    if (is_inst(o) || o->placed) continue;
    bool hit = false;
    for (LocateCell* m = c->locates; m && !hit; m = m->next)
      if (m != o && m->placed && m->row > 0 && collides(o, m)) hit = true;
    // For key 0 nearest_free_row does nothing, so a member without a wish ends on row 0, which
    // targets and fits_at_key pass over.
    if (hit) nearest_free_row(c, o);
    o->row = o->key;
    o->placed = 1;
  }
}

// When the column is too full, all its instances, even placed ones, are laid out again in key
// order without regard to other members. place_unplaced then has to place those again.
void Placer::respread(ClusterCell* c) {
  for (LocateCell* l = c->locates; l; l = l->next)
    if (is_inst(l) && !l->placed) l->key = l->row;
  c->locates = sort_list(c->locates, &LocateCell::next,
                         [](LocateCell* a, LocateCell* b) { return a->key < b->key; });
  std::vector<LocateCell*> inst;
  for (LocateCell* l = c->locates; l; l = l->next)
    if (is_inst(l)) inst.push_back(l);
  spread(inst, true);
}

void Placer::place_remaining(ClusterCell* c) {
  bool failed = false;
  for (LocateCell* m = c->locates; m; m = m->next)
    if (is_inst(m) && !m->placed && !place_instance_near(c, m, false)) failed = true;
  if (!failed) return;
  // Terminals and dummy pins give way here, and the instances that found no room are tried against
  // placed instances only.
  for (LocateCell* o = c->locates; o; o = o->next)
    if (!is_inst(o)) o->placed = 0;
  for (LocateCell* m = c->locates; m; m = m->next)
    if (is_inst(m) && !m->placed && !place_instance_near(c, m, true)) {
      respread(c);
      return;
    }
}

// Instances the candidates left unplaced go to free rows, and the other members after them.
void Placer::place_unplaced(ClusterCell* c) {
  bool unplaced = false;
  for (LocateCell* l = c->locates; l; l = l->next)
    if (is_inst(l) && !l->placed) unplaced = true;
  if (!unplaced) return;
  place_remaining(c);
  for (LocateCell* o = c->locates; o; o = o->next)
    if (!is_inst(o)) o->placed = 0;
  place_others(c);
}

void Placer::forward_sweep() {
  for (std::size_t i = 1; i < cols_.size(); ++i) {
    ClusterCell* c = cols_[i];
    order_members(c, true);
    targets(c, true);
    place_others(c);
    place_by_candidates(c, true);
    place_unplaced(c);
  }
}

void Placer::backward_sweep() {
  // The last column is the reference and is not placed here. Decrementing inside the test lets the
  // unsigned index reach 0 without wrapping in the body.
  for (std::size_t i = cols_.size() - 1; i-- > 0;) {
    ClusterCell* c = cols_[i];
    order_members(c, false);
    targets(c, false);
    place_by_candidates(c, false);
    place_unplaced(c);
    place_others(c);
  }
}

// Picks the row the net's unowned pins should share and, as a side effect place_net_pins depends
// on, sorts the dots by column. The owned pin of type 24 or less in the greatest column decides
// unless its row is 0; then the other owned pin in the smallest column does. Without a row in 1 to
// h_ the middle is used: 43 for h_ = 88.
int Placer::net_target_row(NetCell* n) {
  DotCell* in = nullptr;
  DotCell* out = nullptr;
  int owned_in = 0, owned_out = 0;
  for (DotCell* d = n->dots; d; d = d->page_next) {
    PinCell* p = d->pin;
    if (!p->owner) continue;
    if (p->type <= 24) {
      ++owned_in;
      if (!in || p->locate->column > in->pin->locate->column) in = d;
    } else {
      ++owned_out;
      if (!out || p->locate->column < out->pin->locate->column) out = d;
    }
  }
  int row = -1;
  if (in && in->pin->locate->row != 0) row = in->pin->locate->row;
  else if (out) row = out->pin->locate->row;
  const int t = row >= 1 && row <= h_ ? row : (h_ - 1) / 2;
  const bool ascending = owned_in <= owned_out;
  n->dots = sort_list(n->dots, &DotCell::page_next, [ascending](DotCell* a, DotCell* b) {
    return ascending ? a->pin->locate->column < b->pin->locate->column
                     : a->pin->locate->column > b->pin->locate->column;
  });
  return t;
}

// A row where every unowned connection of the net fits, or -1.
int Placer::common_free_row(NetCell* n, int t) {
  LocateCell probe;
  probe.height = 1;
  auto blocked = [&](int row) {
    probe.key = row;
    for (DotCell* d = n->dots; d; d = d->page_next) {
      if (d->pin->owner) continue;
      ClusterCell* c = column_of(d->pin->locate);
      if (!c) continue;
      // Unlike in the column searches, members block the row here whether or not they are marked
      // placed.
      for (LocateCell* m = c->locates; m; m = m->next)
        if (m != d->pin->locate && collides(&probe, m)) return true;
    }
    return false;
  };
  int u = t;
  while (u + 1 <= h_ && blocked(u)) ++u;
  if (u + 1 > h_) u = h_;
  int d = t;
  while (d > 1 && blocked(d)) --d;
  if (d < 1) d = 1;
  if (d == 1 && u == h_) return -1;
  if (d == 1) return u;
  if (u == h_) return d;
  return std::abs(u - t) < std::abs(t - d) ? u : d;
}

// A common row lets all unowned pins of a net lie level. Failing that, they are settled one by one
// along the sorted dots, each aiming at the row the previous one got.
void Placer::place_net_pins(bool final_pass) {
  if (final_pass)
    for (ClusterCell* c : cols_)
      for (LocateCell* l = c->locates; l; l = l->next)
        if (!is_inst(l)) l->placed = 0;
  for (NetCell* n = page_->nets; n; n = n->next) {
    const int t = net_target_row(n);
    const int common = common_free_row(n, t);
    if (common >= 0) {
      for (DotCell* d = n->dots; d; d = d->page_next)
        if (!d->pin->owner) {
          d->pin->locate->row = common;
          d->pin->locate->key = common;
          d->pin->locate->placed = 1;
        }
      continue;
    }
    int target = t;
    for (DotCell* d = n->dots; d; d = d->page_next) {
      if (d->pin->owner) continue;
      LocateCell* o = d->pin->locate;
      ClusterCell* c = column_of(o);
      o->key = target;
      o->placed = 0;
      LocateCell* hit = nullptr;
      if (c)
        for (LocateCell* m = c->locates; m && !hit; m = m->next)
          if (m != o && collides(o, m)) hit = m;
      if (hit && c) {
        // The connection holds its row while the member in the way moves off it.
        o->row = o->key;
        o->placed = 1;
        // In the final pass the pin itself steps aside, since no later sweep would realign the
        // nets of a member pushed away now.
        if (final_pass) {
          o->placed = 0;
          nearest_free_row(c, o);
        } else if (!is_inst(hit)) {
          hit->placed = 0;
          hit->key = hit->row;
          nearest_free_row(c, hit);
          o->row = o->key;
        } else {
          hit->placed = 0;
          hit->key = hit->row;
          // An instance with nowhere to go keeps its place, and the pin moves instead.
          if (!place_instance_near(c, hit, false)) {
            hit->placed = 1;
            o->placed = 0;
            nearest_free_row(c, o);
          } else {
            o->row = o->key;
          }
        }
      } else {
        o->row = o->key;
      }
      o->placed = 1;
      target = o->row;
    }
  }
}

void Placer::run() {
  // The page needs at least one column. The last column's terminals and dummy pins are spread
  // evenly first, because the first backward sweep needs rows there to align to.
  ClusterCell* right = cols_.back();
  order_members(right, false);
  std::vector<LocateCell*> others;
  for (LocateCell* l = right->locates; l; l = l->next)
    if (!is_inst(l)) others.push_back(l);
  spread(others, false);
  clear_marks();
  backward_sweep();
  place_net_pins(false);
  for (int i = 0; i < 2; ++i) {
    clear_marks();
    forward_sweep();
    place_net_pins(false);
    clear_marks();
    backward_sweep();
    place_net_pins(false);
  }
  place_net_pins(true);
  for (ClusterCell* c : {cols_.front(), cols_.back()}) {
    for (LocateCell* l = c->locates; l; l = l->next)
      if (!is_inst(l)) l->placed = 0;
    place_others(c);
  }
}

}  // namespace

int page_location(State& st, PageCell* page) {
  Placer placer(st, page);
  placer.run();
  return 0;
}

}  // namespace velquor::netdraw
