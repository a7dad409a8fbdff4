// Page nets, the terminals at the page edges, dummy pins where nets pass over columns, and the
// channel nets between neighbouring columns.
#include <cstdio>
#include <map>
#include <vector>

#include "netlist/netdraw/layout.h"
#include "netlist/netdraw/messages.h"
#include "netlist/netdraw/model.h"

namespace velquor::netdraw {
namespace {

// The module's own pins do not count as being on a page, since they are drawn as terminals at its
// edges.
bool on_page(const ModCell* owner, const ModCell* module, int page) {
  return owner && owner != module && owner->locate->page == page;
}

void prepare_nets(State& st, ModCell* module) {
  int counter = 0;
  // at points to the link that leads to the current net, so unlinking needs no predecessor; it
  // moves on only when the net is kept.
  for (NetCell** at = &module->nets; *at;) {
    NetCell* n = *at;
    int count = 0;
    for (DotCell* d = n->dots; d; d = d->next) ++count;
    // A net of one connection has nothing to join; one of none would reach code that needs a
    // connection.
    if (count < 2) {
      *at = n->next;
      continue;
    }
    n->inter_page = 0;
    bool module_pin = false;
    int page = -1;
    bool several = false;
    for (DotCell* d = n->dots; d; d = d->next) {
      ModCell* o = d->pin->owner;
      if (o == module) {
        module_pin = true;
        continue;
      }
      if (page < 0) page = o->locate->page;
      else if (o->locate->page != page) several = true;
    }
    // Only a net between instances on different pages, with no pin of the module itself, is
    // marked. With three or more connections it gets a shared label such as $00001; with two, each
    // end can simply name the other. The count starts again for each module.
    if (!module_pin && several) {
      n->inter_page = 1;
      if (count > 2) n->connector = format("$%05d", ++counter);
    }
    at = &n->next;
  }
  (void)st;
}

// The terminal has no owner and is hung on an edge column. tail is the caller's append position,
// passed by address so that it moves on with each terminal and the dots keep their order.
PinCell* make_terminal(State& st, const std::string& name, int type, ClusterCell* column,
                       int page, NetCell* page_net, DotCell*** tail, int line_kind) {
  PinCell* p = make_pin_cell(st.layout, nullptr, name, type);
  p->line_kind = line_kind;
  p->locate->column = column->number;
  p->locate->page = page;
  p->locate->next = column->locates;
  column->locates = p->locate;
  DotCell* d = make_pin_dot(st.layout, p, 3);
  d->net = page_net;
  **tail = d;
  *tail = &d->page_next;
  return p;
}

void make_page_nets(State& st, PageCell* page, ModCell* module, ClusterCell* left,
                    ClusterCell* right, bool last_page, const std::vector<NetCell*>& candidates) {
  NetCell** nets_tail = &page->nets;
  for (NetCell* n : candidates) {
    bool belongs = false, all_module = true;
    int in = 0, out = 0;
    for (DotCell* d = n->dots; d; d = d->next) {
      if (d->pin->owner != module) all_module = false;
      if (on_page(d->pin->owner, module, page->number)) {
        belongs = true;
        if (d->pin->type < 32) ++in;
        else ++out;
      }
    }
    // A net that joins only pins of the module belongs to no instance's page, so it is drawn once,
    // on the last page.
    if (!belongs && !(all_module && last_page)) continue;
    // Counts only the instance pins on this page. Two inputs driven from another page give in = 2
    // and out = 0, so the relay terminal goes to the left edge; a tie counts as outgoing and goes
    // to the right.
    const bool incoming = in > out;
    NetCell* pn = st.layout.make<NetCell>();
    DotCell** tail = &pn->dots;
    bool has_in = false, has_out = false;
    // The module's pins are handled first because has_in and has_out decide below whether a relay
    // terminal is still needed.
    for (DotCell* d = n->dots; d; d = d->next) {
      if (d->pin->owner != module) continue;
      const bool input = is_input_type(d->pin->type);
      make_terminal(st, d->pin->name, input ? kPinModuleIn : kPinModuleOut, input ? left : right,
                    page->number, pn, &tail, d->line_kind);
      (input ? has_in : has_out) = true;
    }
    for (DotCell* d = n->dots; d; d = d->next) {
      ModCell* o = d->pin->owner;
      if (o == module) continue;
      if (on_page(o, module, page->number)) {
        // A pin connected twice to the same net is joined once.
        if (d->pin->page_dot && d->pin->page_dot->net == pn) continue;
        DotCell* pd = make_pin_dot(st.layout, d->pin, 3);
        pd->net = pn;
        *tail = pd;
        tail = &pd->page_next;
        continue;
      }
      // One terminal at the chosen edge stands for everything off the page, whether it is a pin of
      // the module or a relay made for an earlier dot.
      if ((incoming && has_in) || (!incoming && has_out)) continue;
      // Without a shared label the terminal names the far end and its page: pin Q of instance u3
      // on page 2 reads u3.Q(2).
      const std::string name =
          !n->connector.empty()
              ? n->connector
              : format("%s.%s(%d)", o->inst_name.c_str(), d->pin->name.c_str(), o->locate->page);
      make_terminal(st, name, incoming ? kPinRelayIn : kPinRelayOut, incoming ? left : right,
                    page->number, pn, &tail, d->line_kind);
      (incoming ? has_in : has_out) = true;
    }
    if (!pn->dots) continue;
    *nets_tail = pn;
    nets_tail = &pn->next;
  }
}

// Columns 4 to 6 with edge columns 3 and 7 become 1 to 5. The steps after this rely on it:
// make_dummy_pins uses the number as an index into cols and takes 1 and the last number as the
// edges. Pins of a module are updated along with it, since they hold their own column and page.
void renumber_columns(PageCell* page) {
  int k = 0;
  for (ClusterCell* c = page->clusters; c; c = c->next) {
    c->number = ++k;
    for (LocateCell* l = c->locates; l; l = l->next) {
      l->column = k;
      if (l->kind != kLocModule) continue;
      for (PinCell* list : {l->mod->in_pins, l->mod->out_pins})
        for (PinCell* p = list; p; p = p->next) {
          p->locate->column = k;
          p->locate->page = page->number;
        }
    }
  }
}

void make_dummy_pins(State& st, PageCell* page, std::vector<ClusterCell*>& cols) {
  const int right = static_cast<int>(cols.size());
  for (NetCell* pn = page->nets; pn; pn = pn->next) {
    // lo and hi bound the columns the net must cross. An output leaves its column to the right and
    // an input is reached from the left, so an output in column 2 and an input in column 5 give 3
    // to 4, while neighbours in columns 2 and 3 give hi < lo and need nothing.
    int lo = 65535, hi = 0, bus = 0;
    for (DotCell* d = pn->dots; d; d = d->page_next) {
      const int c = d->pin->locate->column;
      const int t = d->pin->type;
      if (c > hi) hi = t < 32 ? c - 1 : c;
      if (c < lo) lo = t > 31 ? c + 1 : c;
      // The edge columns hold terminals and are not crossed, so the range stops one column short
      // of them.
      if (c == 1) lo = c + 1;
      if (c == right) hi = c - 1;
      if (d->line_kind == 4) bus = 4;
    }
    if (hi < lo) continue;
    // One column is left to cross. An output and an input in that same column do need a way past
    // it, but pins of a single type all standing there do not.
    if (hi == lo) {
      bool same = true;
      const int t0 = pn->dots->pin->type;
      for (DotCell* d = pn->dots; d; d = d->page_next)
        if (d->pin->type != t0 || d->pin->locate->column != hi) same = false;
      if (same) continue;
    }
    for (int c = lo; c <= hi; ++c) {
      ClusterCell* col = cols[c - 1];
      PinCell* p = make_pin_cell(st.layout, nullptr, "_DM_PIN_", kPinBusDummy);
      // One dot of line kind 4 is enough to give all dummy pins of the net that kind.
      p->line_kind = bus ? bus : 1;
      p->locate->column = c;
      p->locate->page = page->number;
      p->locate->next = col->locates;
      col->locates = p->locate;
      // The dummy pin takes up a row of its own in the column.
      ++col->total_height;
      DotCell* d = make_pin_dot(st.layout, p, 3);
      d->net = pn;
      d->page_next = pn->dots;
      pn->dots = d;
    }
  }
}

// The channel net of page net `pn` between columns l and r, pushed on `left`'s list.
void make_channel_net(State& st, NetCell* pn, ClusterCell* left, int l, int r) {
  NetCell* cn = st.layout.make<NetCell>();
  cn->locate = st.layout.make<LocateCell>();
  DotCell** tail = &cn->dots;
  for (DotCell* d = pn->dots; d; d = d->page_next) {
    PinCell* p = d->pin;
    const int c = p->locate->column;
    const int t = p->type;
    DotCell* join = nullptr;
    // A dummy pin borders the channels on both its sides, but a dot has only one chan_next. Each
    // channel therefore gets its own copy, and the copy's net is the channel net, not the page
    // net.
    if (t == kPinBusDummy) {
      if (c == l || c == r) {
        join = st.layout.make<DotCell>();
        *join = *d;
        join->net = cn;
      }
    } else {
      // Outputs join from the left column and inputs from the right one, the sides on which they
      // face this channel; types from 41 up join from either.
      if ((t >= 32 && t <= 39 && c == l) || (t < 32 && c == r) || (t >= 41 && (c == l || c == r)))
        join = d;
      // The mark is set even on pins outside this channel, so that another pin of the net does not
      // start it again. Dummy pins are never marked, which lets them carry the net into the
      // channels further on.
      if (p->owner || t >= 41) p->done = 1;
    }
    if (join) {
      join->chan_next = nullptr;
      *tail = join;
      tail = &join->chan_next;
    }
  }
  if (!cn->dots) return;
  cn->chan_next = left->chan_nets;
  left->chan_nets = cn;
}

void make_channel_nets(State& st, PageCell* page) {
  for (ClusterCell* lc = page->clusters; lc && lc->next; lc = lc->next) {
    ClusterCell* rc = lc->next;
    const bool left_edge = lc == page->clusters;
    const bool right_edge = rc->next == nullptr;
    // The pins facing the channel are collected from both columns first; which of them still
    // starts a channel net is decided one by one below, as earlier ones set done on others.
    std::vector<PinCell*> offered;
    for (LocateCell* m = lc->locates; m; m = m->next) {
      if (m->kind == kLocModule) {
        for (PinCell* p = left_edge ? m->mod->in_pins : m->mod->out_pins; p; p = p->next)
          offered.push_back(p);
      } else {
        offered.push_back(m->pin);
      }
    }
    for (LocateCell* m = rc->locates; m; m = m->next) {
      if (m->kind == kLocModule) {
        for (PinCell* p = right_edge ? m->mod->out_pins : m->mod->in_pins; p; p = p->next)
          offered.push_back(p);
      } else if (m->pin->type >= 41) {
        offered.push_back(m->pin);
      }
    }
    // Pins without a page net, such as unconnected ones, are passed over.
    for (PinCell* p : offered)
      if (!p->done && p->page_dot && p->page_dot->net)
        make_channel_net(st, p->page_dot->net, lc, lc->number, rc->number);
  }
}

}  // namespace

int module_map(State& st, PageCell* pages, ModCell* module) {
  prepare_nets(st, module);
  PageCell* last = pages;
  while (last && last->next) last = last->next;
  // The nets each page touches, in net list order: a page looks at its own nets only.
  std::map<int, std::vector<NetCell*>> by_page;
  for (NetCell* n = module->nets; n; n = n->next) {
    bool owned = false;
    // seen skips runs of dots on one page. Since the nets are taken one after another, comparing
    // with the last entry is enough to list each net once per page.
    int seen = -1;
    for (DotCell* d = n->dots; d; d = d->next) {
      ModCell* o = d->pin->owner;
      if (o == module) continue;
      owned = true;
      const int p = o->locate->page;
      if (p == seen) continue;
      std::vector<NetCell*>& list = by_page[p];
      if (list.empty() || list.back() != n) list.push_back(n);
      seen = p;
    }
    // Nets that touch no instance go to the last page, which is where make_page_nets accepts them.
    if (!owned && last) by_page[last->number].push_back(n);
  }
  for (PageCell* page = pages; page; page = page->next) {
    if (!page->clusters) continue;
    ClusterCell* left = st.layout.make<ClusterCell>();
    ClusterCell* right = st.layout.make<ClusterCell>();
    // These numbers only have to hold until renumber_columns; make_page_nets needs the edge
    // columns before that to hang its terminals on.
    left->number = page->clusters->number - 1;
    left->next = page->clusters;
    page->clusters = left;
    ClusterCell* tail = last_column(page);
    right->number = tail->number + 1;
    tail->next = right;
    // The order is fixed: terminals first, as they widen the span of a net, then the numbering,
    // then the dummy pins that depend on both, and the channel nets last, since they join
    // terminals, pins and dummy pins alike.
    make_page_nets(st, page, module, left, right, page == last, by_page[page->number]);
    renumber_columns(page);
    std::vector<ClusterCell*> cols;
    for (ClusterCell* c = page->clusters; c; c = c->next) cols.push_back(c);
    make_dummy_pins(st, page, cols);
    page_location(st, page);
    make_channel_nets(st, page);
  }
  return 0;
}

}  // namespace velquor::netdraw
