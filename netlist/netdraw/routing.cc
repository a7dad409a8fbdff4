// Grid sizes, the routing of channel nets onto tracks, and the conversion of grid positions to
// PostScript points.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "netlist/netdraw/layout.h"
#include "netlist/netdraw/messages.h"
#include "netlist/netdraw/model.h"

namespace velquor::netdraw {
namespace {

// Turns page sizes into grid units, routes the nets between neighbouring columns, and ends with
// page coordinates in points. calc_pitch must come first, since routing reads the grid height and
// convert_value reads the cell and track widths. net_map then runs a ChannelRouter on each column
// that has a successor and channel nets, leaving a list of ChannelCell tracks on the column.
// convert_value walks those tracks to place columns from left to right, then scales the grid
// positions in place. Rows are read through each dot's pin, so every dot needs a pin with a
// location.
int row_of(const DotCell* d) { return d->pin->locate->row; }

// On equal rows the later dot in the list wins, because both tests accept equality. Both ends stay
// null for a net without dots, so callers that read their rows need at least one dot.
void set_top_bottom(NetCell* n) {
  n->top = n->bottom = nullptr;
  for (DotCell* d = n->dots; d; d = d->chan_next) {
    if (!n->top || row_of(d) >= row_of(n->top)) n->top = d;
    if (!n->bottom || row_of(d) <= row_of(n->bottom)) n->bottom = d;
  }
}

// A net in the left-to-right order of tracks. It holds one neighbour per side, so linked nodes
// form simple chains or rings.
struct Node {
  NetCell* net;
  Node* left = nullptr;
  Node* right = nullptr;
  bool numbered = false;
};

// Routes the channel to the right of one column. Nets, locations and channels are made in
// st_.layout and outlive the router; only the ordering nodes die with it.
class ChannelRouter {
 public:
  ChannelRouter(State& st, PageCell* page, ClusterCell* column)
      : st_(st), page_(page), col_(column) {}
  void run();

 private:
  // A shared row means the horizontal run of one net from the left edge and that of the other from
  // the right edge lie on the same line, so the order of their tracks matters.
  bool share_row(DotCell* a_side, DotCell* b_side) const {
    for (DotCell* a = a_side; a; a = a->side_next)
      for (DotCell* b = b_side; b; b = b->side_next)
        if (row_of(a) == row_of(b)) return true;
    return false;
  }
  bool row_used(int row) const {
    for (NetCell* n = col_->chan_nets; n; n = n->chan_next)
      for (DotCell* d = n->dots; d; d = d->chan_next)
        if (row_of(d) == row) return true;
    return false;
  }
  // Searches both ways from r for the nearest row no net of this channel uses; a tie goes to the
  // lower row. With rows 10 and 11 used and r = 10, the candidates are 12 and 9, and 9 wins.
  // Reaching row 3 or the page limit rules that direction out; if both are ruled out, row 3 is
  // returned.
  int free_row(int r) const {
    const int limit = static_cast<int>(st_.draw.height) * page_->down;
    int u = r;
    while (u < limit && row_used(u)) ++u;
    int d = r;
    while (d > 3 && row_used(d)) --d;
    const bool down_end = d <= 3, up_end = u >= limit;
    if (down_end && up_end) return 3;
    if (down_end) return u;
    if (up_end) return d;
    return u - r < r - d ? u : d;
  }
  Node* jog(Node* a, NetCell* b);
  // Dots in this column or before it go to sources, later ones to sinks. Tail pointers keep the
  // order of the dots list, and clearing side_next first makes each list end at its last dot.
  void split_sides(NetCell* n) {
    n->sources = n->sinks = nullptr;
    DotCell** src = &n->sources;
    DotCell** snk = &n->sinks;
    for (DotCell* d = n->dots; d; d = d->chan_next) {
      d->side_next = nullptr;
      if (d->pin->locate->column <= col_->number) {
        *src = d;
        src = &d->side_next;
      } else {
        *snk = d;
        snk = &d->side_next;
      }
    }
  }

  State& st_;
  PageCell* page_;
  ClusterCell* col_;
  // Held by pointer so that Node addresses survive growth of the vector; jog adds nodes while
  // links to the old ones are in use.
  std::vector<std::unique_ptr<Node>> nodes_;
};

// Splits net a where a connection c of its right side meets a left-side connection of b: c
// moves to a new net joined to a by a pair of dummy pins on a free row. The new net's node, or
// null when the two nets meet on no such row.
Node* ChannelRouter::jog(Node* a, NetCell* b) {
  NetCell* an = a->net;
  DotCell* c = nullptr;
  for (DotCell* s = an->sinks; s && !c; s = s->side_next)
    for (DotCell* t = b->sources; t; t = t->side_next)
      if (row_of(s) == row_of(t)) {
        c = s;
        break;
      }
  if (!c) return nullptr;
  // c has to leave both the net's dots and its sinks before its links are reset below; otherwise
  // the rest of either list would be lost.
  for (DotCell** at = &an->dots; *at; at = &(*at)->chan_next)
    if (*at == c) {
      *at = c->chan_next;
      break;
    }
  for (DotCell** at = &an->sinks; *at; at = &(*at)->side_next)
    if (*at == c) {
      *at = c->side_next;
      break;
    }
  const int row = free_row(row_of(c));
  // Both dummy pins share this one location, so the two halves meet at the same point.
  // convert_value relies on the sharing when it places the pair.
  LocateCell* shared = st_.layout.make<LocateCell>();
  shared->kind = kLocPin;
  shared->height = shared->width = 1;
  shared->row = row;
  shared->column = col_->number;
  shared->page = page_->number;
  auto dummy = [&](NetCell* net) {
    PinCell* p = make_pin_cell(st_.layout, nullptr, "_DM_PIN_", kPinJog);
    p->locate = shared;
    p->line_kind = c->line_kind;
    DotCell* d = make_pin_dot(st_.layout, p, 3);
    d->net = net;
    d->chan_next = net->dots;
    net->dots = d;
    return d;
  };
  shared->pin = nullptr;
  NetCell* split = st_.layout.make<NetCell>();
  split->locate = st_.layout.make<LocateCell>();
  c->chan_next = nullptr;
  split->dots = c;
  // The new net enters from the left through its dummy and leaves right through c, while the old
  // net gets a dummy on its right side in place of c.
  DotCell* left = dummy(split);
  left->side_next = nullptr;
  split->sources = left;
  c->side_next = nullptr;
  split->sinks = c;
  DotCell* right = dummy(an);
  right->side_next = an->sinks;
  an->sinks = right;
  // Both nets now have different dots, so their row spans must be recomputed before tracks are
  // assigned.
  set_top_bottom(an);
  set_top_bottom(split);
  // Being on the column's list makes the new row count as used in later free_row searches.
  split->chan_next = col_->chan_nets;
  col_->chan_nets = split;
  nodes_.push_back(std::make_unique<Node>());
  nodes_.back()->net = split;
  return nodes_.back().get();
}

void ChannelRouter::run() {
  std::vector<NetCell*> nets;
  for (NetCell* n = col_->chan_nets; n; n = n->chan_next) nets.push_back(n);
  ChannelCell* first = st_.layout.make<ChannelCell>();
  col_->channels = first;
  std::vector<NetCell*> rest;
  for (NetCell* n : nets) {
    split_sides(n);
    n->done = 0;
    n->index = 0;
    set_top_bottom(n);
    // A net whose dots share one row needs no vertical run. It goes straight into the first
    // channel and takes no part in the ordering.
    if (row_of(n->top) == row_of(n->bottom)) {
      n->done = 1;
      n->next = first->nets;
      first->nets = n;
    } else {
      n->index = row_of(n->top) - row_of(n->bottom);
      rest.push_back(n);
    }
  }
  // Here index is the row span, so shorter nets come first in the pairing and, among equal track
  // numbers, in the placing too.
  std::stable_sort(rest.begin(), rest.end(),
                   [](NetCell* a, NetCell* b) { return a->index < b->index; });
  std::vector<Node*> order;
  for (NetCell* n : rest) {
    // From here index is a track number; a net that gains no neighbour keeps 1.
    n->index = 1;
    nodes_.push_back(std::make_unique<Node>());
    nodes_.back()->net = n;
    order.push_back(nodes_.back().get());
  }
  for (std::size_t i = 0; i < order.size(); ++i)
    for (std::size_t j = i + 1; j < order.size(); ++j) {
      Node* a = order[i];
      Node* b = order[j];
      // bit1 means a must lie left of b: a comes in from the left on a row where b goes out to the
      // right. bit2 means the reverse. A link is made only while both facing sides are free, so
      // the first pair to claim a side keeps it.
      const bool bit1 = share_row(a->net->sources, b->net->sinks);
      const bool bit2 = share_row(a->net->sinks, b->net->sources);
      if (bit1 && !bit2) {
        if (!b->left && !a->right) {
          b->left = a;
          a->right = b;
        }
      } else if (bit2 && !bit1) {
        if (!a->left && !b->right) {
          a->left = b;
          b->right = a;
        }
      } else if (bit1 && bit2) {
        // Each net must lie left of the other, which no order satisfies. Splitting a gives the
        // order a, b, split, with the conflicting right-hand connection of a now beyond b.
        if (!a->right && !b->left && !b->right) {
          if (Node* split = jog(a, b->net)) {
            a->right = b;
            b->left = a;
            b->right = split;
            split->left = b;
          }
        }
      }
    }
  // Counts down from the size at the start, so nodes added by jog here are not visited by k; they
  // are numbered through the chain they join. The step limits keep each walk finite.
  for (std::size_t k = nodes_.size(); k-- > 0;) {
    Node* node = nodes_[k].get();
    if (node->numbered || (!node->left && !node->right)) continue;
    if (node->left) {
      Node* r = node->right;
      std::size_t steps = 0;
      while (r && r != node && steps++ <= nodes_.size()) r = r->right;
      if (r == node) {
        // A ring of nets that must each lie left of the next: the jog breaks it.
        Node* right = node->right;
        // With A left of B, B left of C and C left of A, visiting C splits A. The chain becomes A,
        // B, C, split, numbered 1, 2, 3, 4. If jog returns null, the ring is still cut and node
        // becomes its right end.
        Node* split = jog(right, node->net);
        right->left = nullptr;
        node->right = split;
        if (split) split->left = node;
      }
    }
    Node* start = node;
    std::size_t steps = 0;
    while (start->left && steps++ <= nodes_.size()) start = start->left;
    int counter = 1;
    steps = 0;
    for (Node* n = start; n && steps++ <= nodes_.size(); n = n->right) {
      n->net->index = std::max(n->net->index, counter);
      n->numbered = true;
      counter = n->net->index + 1;
    }
  }
  std::vector<NetCell*> routed;
  for (auto& n : nodes_) routed.push_back(n->net);
  std::stable_sort(routed.begin(), routed.end(),
                   [](NetCell* a, NetCell* b) { return a->index < b->index; });
  // Closes gaps in the numbering: 1, 1, 3 becomes 1, 1, 2.
  int dense = 0, last = -1;
  for (NetCell* n : routed) {
    if (n->index == 0) continue;
    if (n->index != last) {
      last = n->index;
      ++dense;
    }
    n->index = dense;
  }
  struct Track {
    ChannelCell* cell;
    std::vector<std::pair<int, int>> spans;
  };
  // Both ends count, so spans 3-8 and 8-12 meet at row 8 and cannot share a track.
  auto meets = [](const Track& t, int lo, int hi) {
    for (auto& s : t.spans)
      if (lo <= s.second && s.first <= hi) return true;
    return false;
  };
  std::vector<Track> tracks;
  Track first_track{first, {}};
  for (NetCell* n = first->nets; n; n = n->next)
    first_track.spans.push_back({row_of(n->bottom), row_of(n->top)});
  tracks.push_back(first_track);
  auto append_track = [&]() {
    ChannelCell* c = st_.layout.make<ChannelCell>();
    tracks.back().cell->next = c;
    tracks.push_back({c, {}});
  };
  auto put = [&](Track& t, NetCell* n) {
    n->next = t.cell->nets;
    t.cell->nets = n;
    t.spans.push_back({row_of(n->bottom), row_of(n->top)});
    n->done = 1;
  };
  append_track();
  // Only the last track is tried, so a net never lands left of one with a lower number. Two nets
  // linked by a shared row also have meeting spans, which forces the right-hand one onto a later
  // track.
  for (NetCell* n : routed) {
    if (n->index == 0 || n->done) continue;
    const int lo = row_of(n->bottom), hi = row_of(n->top);
    if (meets(tracks.back(), lo, hi)) append_track();
    put(tracks.back(), n);
  }
  for (NetCell* n : routed) {
    if (n->done) continue;
    const int lo = row_of(n->bottom), hi = row_of(n->top);
    bool placed = false;
    for (Track& t : tracks)
      if (!meets(t, lo, hi)) {
        put(t, n);
        placed = true;
        break;
      }
    if (!placed) {
      append_track();
      put(tracks.back(), n);
    }
  }
}

}  // namespace

// Sizes are in grid units, and the integer fields drop fractions. For paper 284 high and 400 wide
// at pitch 2, height is 2500 / 20 = 125 and width 3800 / 20 = 190; passage_line is 37, ext_pin_max
// 62, draw_height 88 and draw_width 170.
void calc_pitch(State& st) {
  DrawData& d = st.draw;
  d.height = (d.paper_height * 10 - 340) / (d.pitch * 10);
  d.width = (d.paper_width * 10 - 200) / (d.pitch * 10);
  d.cell_width = 10;
  d.track_width = 1.0;
  d.draw_width = static_cast<int>(d.width) - 2 * d.cell_width;
  d.passage_line = static_cast<int>(d.height * 0.3);
  d.ext_pin_max = static_cast<int>(d.height * 0.5);
  d.draw_height = static_cast<int>(d.height) - d.passage_line;
}

// Prints the values calc_pitch stored, so it belongs after that call and needs st.dump_fp open.
void dump_calc(State& st) {
  std::FILE* f = st.dump_fp;
  const char* rule = "(DRAW DUMP) -------------------------------------------------\n";
  std::fputs(rule, f);
  std::fputs("(DRAW DUMP)    DATA CLACULATION  DRAW DATA DUMP LIST.        \n", f);
  std::fputs(rule, f);
  std::fprintf(f, "(DRAW DUMP) * height           : %4.2f\n", st.draw.height);
  std::fprintf(f, "(DRAW DUMP) * width           : %4.2f\n", st.draw.width);
  std::fprintf(f, "(DRAW DUMP) * passage_line    : %4d  \n", st.draw.passage_line);
  std::fprintf(f, "(DRAW DUMP) * ext_pin_max     : %4d  \n", st.draw.ext_pin_max);
  std::fprintf(f, "(DRAW DUMP) * draw_height       : %4d  \n", st.draw.draw_height);
  std::fprintf(f, "(DRAW DUMP) * draw_width      : %4d  \n", st.draw.draw_width);
  std::fputs(rule, f);
}

// The last column is left out because no column follows it to route towards. Each channel gets a
// fresh router, and the result is always 0.
int net_map(State& st, PageCell* pages) {
  for (PageCell* p = pages; p; p = p->next)
    for (ClusterCell* c = p->clusters; c && c->next; c = c->next)
      if (c->chan_nets) ChannelRouter(st, p, c).run();
  return 0;
}

int convert_value(State& st, PageCell* pages) {
  const DrawData& dd = st.draw;
  // Points per grid unit: 2.834645 is 72 / 25.4, the points in a millimetre.
  const double s = dd.pitch * 2.834645;
  for (PageCell* p = pages; p; p = p->next) {
    int maxrow = -1000000, minrow = 1000000;
    for (ClusterCell* c = p->clusters; c; c = c->next)
      for (NetCell* n = c->chan_nets; n; n = n->chan_next)
        for (DotCell* d = n->dots; d; d = d->chan_next) {
          maxrow = std::max(maxrow, row_of(d));
          minrow = std::min(minrow, row_of(d));
        }
    // Covers a page with no dots, where the starting limits are still in place, and one with a
    // single used row.
    if (maxrow - minrow < 1) {
      maxrow = 1;
      minrow = 0;
    }
    // Puts the middle of the used rows at half the page height. For height 125, one page down and
    // rows 10 to 50, the offset is 32.5, which leaves 42.5 units on either side.
    const double yoff = (dd.height * p->down - (maxrow + minrow)) * 0.5;
    double x = 0;
    for (ClusterCell* c = p->clusters; c; c = c->next) {
      for (LocateCell* l = c->locates; l; l = l->next) {
        l->x = x;
        if (l->kind != kLocModule) continue;
        for (PinCell* q = l->mod->in_pins; q; q = q->next) q->locate->x = x;
        for (PinCell* q = l->mod->out_pins; q; q = q->next) q->locate->x = x + dd.cell_width;
      }
      // Tracks start one track width past the column; the first column adds no cell width. With
      // three channels at x = 0 they sit at 1, 2 and 3, and the next column starts at 4.
      double t = x + (c == p->clusters ? dd.track_width : dd.cell_width + dd.track_width);
      double last = t - dd.track_width;
      for (ChannelCell* ch = c->channels; ch; ch = ch->next) {
        for (NetCell* n = ch->nets; n; n = n->next) n->locate->x = t;
        last = t;
        t += dd.track_width;
      }
      x = last + dd.track_width;
    }
    // Centring needs the full width, so points can only be computed in a second pass; until then
    // the x fields hold grid units.
    const double xoff = (dd.width - (x - dd.cell_width)) * 0.5;
    if (xoff < 0) message(st, 97);
    const double x0 = xoff * s + 25.0;
    const double y0 = yoff * s + 25.0 + 39.0;
    for (ClusterCell* c = p->clusters; c; c = c->next) {
      for (LocateCell* l = c->locates; l; l = l->next) {
        const double gx = l->x;
        l->x = gx * s + x0;
        l->y = l->row * s + y0;
        if (l->kind != kLocModule) continue;
        for (PinCell* list : {l->mod->in_pins, l->mod->out_pins})
          for (PinCell* q = list; q; q = q->next) {
            q->locate->x = q->locate->x * s + x0;
            q->locate->y = q->locate->row * s + y0;
          }
      }
      for (ChannelCell* ch = c->channels; ch; ch = ch->next)
        for (NetCell* n = ch->nets; n; n = n->next) {
          n->locate->x = n->locate->x * s + x0;
          n->locate->y = n->locate->row * s + y0;
          for (DotCell* d = n->dots; d; d = d->chan_next)
            if (d->pin->type == kPinJog && d->pin->locate->y == 0.0) {
              d->pin->locate->x = n->locate->x;
              d->pin->locate->y = d->pin->locate->row * s + y0;
            }
        }
    }
  }
  return 0;
}

}  // namespace velquor::netdraw
