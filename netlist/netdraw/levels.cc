// Columns by signal flow (levels), and the cut of the columns into pages.
#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "netlist/netdraw/layout.h"

namespace velquor::netdraw {
namespace {

int count_members(const ClusterCell* c) {
  int n = 0;
  for (const LocateCell* l = c->locates; l; l = l->next) ++n;
  return n;
}

// Adds at the head, so a column filled by repeated calls lists its members in the reverse order of
// the calls.
void push_locate(ClusterCell* c, LocateCell* l) {
  l->next = c->locates;
  c->locates = l;
}

// The column of a connection's owner; the module's own pins stand in column 4095.
int owner_column(const DotCell* d, const ModCell* module) {
  const ModCell* o = d->pin->owner;
  if (!o || o == module) return 4095;
  return o->locate->column;
}

// Spreads a column that needs more than the drawing height over new columns placed right behind
// it. With draw_height 100 and a need of 250, k is 3; a column of only two members still gets just
// one new column, so that none stays empty. The new columns have no valid number or height until
// number_pages runs.
void split_columns(State& st, PageCell* page) {
  // Spare rows for each member on top of its height and one separating row: a pitch of 2.0 gives
  // 4.
  const int extra = static_cast<int>(8.0 / st.draw.pitch);
  for (ClusterCell* c = page->clusters; c;) {
    int need = 0;
    for (LocateCell* l = c->locates; l; l = l->next) need += l->height + 1 + extra;
    const int k = need / st.draw.draw_height + 1;
    const int members = count_members(c);
    ClusterCell* after = c->next;
    if (k > 1 && members > 1) {
      const int n_new = std::min(k, members) - 1;
      std::vector<ClusterCell*> cols{c};
      ClusterCell* prev = c;
      for (int i = 0; i < n_new; ++i) {
        ClusterCell* nc = st.layout.make<ClusterCell>();
        nc->next = prev->next;
        prev->next = nc;
        prev = nc;
        cols.push_back(nc);
      }
      std::vector<LocateCell*> list;
      for (LocateCell* l = c->locates; l; l = l->next) list.push_back(l);
      // The members are dealt from the vector because push_locate overwrites the next links a walk
      // of the list would need. With three columns, members 0, 3, 6 stay in c, 1 and 4 go to the
      // second, 2 and 5 to the third.
      c->locates = nullptr;
      for (std::size_t i = 0; i < list.size(); ++i) push_locate(cols[i % cols.size()], list[i]);
      // Goes on behind the new columns, so they are not split a second time.
      after = prev->next;
    }
    c = after;
  }
}

// Joins neighbouring columns whose summed height stays below a fifth of the drawing height. It
// reads total_height, hence the numbering first; afterwards the column numbers are out of date and
// the caller must number again.
void pack_columns(State& st, PageCell* pages) {
  number_pages(pages);
  const double limit = 0.2 * st.draw.draw_height;
  for (PageCell* p = pages; p; p = p->next) {
    if (p->down != 1) continue;
    int n = 0;
    for (ClusterCell* c = p->clusters; c; c = c->next) ++n;
    if (n <= 4) continue;
    for (ClusterCell* c = p->clusters; c && c->next;) {
      ClusterCell* r = c->next;
      // c stays in place after a join and keeps collecting. With a limit of 20, heights 5, 6, 7, 4
      // become one column of 18, and the 4 starts the next one because 22 is too much.
      if (c->total_height + r->total_height < limit) {
        LocateCell** tail = &c->locates;
        while (*tail) tail = &(*tail)->next;
        *tail = r->locates;
        c->total_height += r->total_height;
        c->next = r->next;
      } else {
        c = r;
      }
    }
  }
}

// Counts for each of the first hi columns the nets that must cross it, in passing; column k is
// cols[k - 1]. The done mark makes a net count once however many pins it has here, so done must be
// 0 on entry for the nets of these columns.
void count_passing(State& st, PageCell* page, ModCell* module, std::vector<ClusterCell*>& cols,
                   int hi) {
  // Only the columns of the range are read: only they are counted.
  for (int j = 0; j < hi; ++j) cols[j]->passing = 0;
  std::vector<NetCell*> taken;
  const int lo = 1;
  auto in_range = [&](int c) { return c >= lo && c <= hi; };
  for (int j = 0; j < hi; ++j)
    for (LocateCell* l = cols[j]->locates; l; l = l->next) {
      if (l->kind != kLocModule) continue;
      for (PinCell* list : {l->mod->in_pins, l->mod->out_pins})
        for (PinCell* p = list; p; p = p->next) {
          if (!p->inst_dot || !p->inst_dot->net) continue;
          NetCell* net = p->inst_dot->net;
          if (net->done) continue;
          net->done = 1;
          taken.push_back(net);
          // Counts only the pins inside the range. They decide which edge a net runs to when it
          // also has an instance pin outside: more inputs than outputs inside means it comes in
          // from the left, otherwise it leaves to the right.
          int in = 0, out = 0;
          for (DotCell* d = net->dots; d; d = d->next) {
            if (!in_range(owner_column(d, module))) continue;
            if (d->pin->type < 32) ++in;
            else ++out;
          }
          // The columns from..to are the ones the net crosses; from above to means none. An input
          // is reached from its left and an output leaves to its right: an output in column 2 and
          // an input in 4 give 3..3, an input in 3 gives 3..2 and so nothing, while an output in 3
          // feeding back to an input in 2 gives 2..3.
          int from = 65535, to = 0;
          for (DotCell* d = net->dots; d; d = d->next) {
            const int c = owner_column(d, module);
            const bool module_pin = d->pin->owner == module;
            if (in_range(c) && !module_pin) {
              if (d->pin->type < 32) {
                from = std::min(from, c);
                to = std::max(to, c - 1);
              } else {
                from = std::min(from, c + 1);
                to = std::max(to, c);
              }
            } else if ((!module_pin && in > out) || (module_pin && is_input_type(d->pin->type))) {
              from = lo;
            } else {
              to = hi;
            }
          }
          for (int k = std::max(from, 1); k <= std::min(to, hi); ++k) ++cols[k - 1]->passing;
        }
    }
  // Only the nets marked here are unmarked again: the count stays local to the page.
  for (NetCell* n : taken) n->done = 0;
  (void)st;
  (void)page;
}

// Cuts one page where its columns stop fitting; true when a new page was made behind it.
bool cut_page(State& st, PageCell* page, ModCell* module) {
  // The columns taken so far: a page holds few, while the rest of the module waits behind.
  // A column is numbered by its place on this page as it is taken; the columns behind it still
  // carry numbers at least as high as their places, so they count as beyond the range.
  std::vector<ClusterCell*> cols;
  auto take = [&](ClusterCell* c) {
    cols.push_back(c);
    c->number = static_cast<int32_t>(cols.size());
    for (LocateCell* l = c->locates; l; l = l->next) l->column = c->number;
  };
  if (!page->clusters) return false;
  take(page->clusters);
  // Divisor that turns a number of wires into grid width. Pitches below 1.0 count as 1.0, so d is
  // at most 4; a pitch up to 4.0, the limit in the usage text, keeps it at least 1, as the
  // division below needs.
  const int d = static_cast<int>(4.0 / std::max(st.draw.pitch, 1.0));
  // j is the number of columns taken once the next one is added. The first column is accepted
  // without a test, so each page keeps at least one and repeated cutting comes to an end.
  for (std::size_t j = 2; cols.back()->next; ++j) {
    take(cols.back()->next);
    // Recounted for all the columns taken, since one more column can make nets cross earlier ones.
    count_passing(st, page, module, cols, static_cast<int>(j));
    bool cut = false;
    for (std::size_t i = 0; i < j && !cut; ++i)
      if (cols[i]->total_height + cols[i]->passing > st.draw.draw_height) cut = true;
    if (!cut) {
      // Width used by the columns before the newest. With d 2, a column with 6 outputs and 4
      // passing nets adds cell_width + 10 / 2 + 2, that is cell_width + 7.
      int w = st.draw.passage_line / 2;
      for (std::size_t i = 0; i + 1 < j; ++i) {
        int outputs = 0;
        for (LocateCell* l = cols[i]->locates; l; l = l->next)
          if (l->kind == kLocModule)
            for (PinCell* p = l->mod->out_pins; p; p = p->next) ++outputs;
        w += st.draw.cell_width + (outputs + cols[i]->passing) / d + 2;
      }
      if (w > st.draw.draw_width) cut = true;
    }
    if (cut) {
      // The newest column heads the new page and keeps its followers linked behind it; only the
      // link from the column before is broken. The caller goes on with page->next, where numbering
      // restarts at 1.
      PageCell* np = st.layout.make<PageCell>();
      np->clusters = cols[j - 1];
      cols[j - 2]->next = nullptr;
      np->next = page->next;
      page->next = np;
      return true;
    }
  }
  return false;
}

// Levels of a module whose instances drive each other without a loop: each instance stands one
// level behind the latest instance that drives it (those driven only by the module's inputs
// keep 4095). The net passes reach the same levels, pass after pass; a topological order gets
// there at once. False, with nothing changed, when the instances form a loop.
bool levels_without_loops(ModCell* module) {
  // Both maps count connections, not distinct instances: if A drives B over two nets, B has 2 in
  // drivers and stands twice in A's loads, so the decrements below still end at exactly zero.
  std::unordered_map<ModCell*, std::vector<ModCell*>> loads;
  std::unordered_map<ModCell*, int> drivers;
  for (NetCell* n = module->nets; n; n = n->next)
    for (DotCell* s = n->sources; s; s = s->side_next) {
      ModCell* from = s->pin->owner;
      if (!from || from == module) continue;
      for (DotCell* t = n->sinks; t; t = t->side_next) {
        ModCell* to = t->pin->owner;
        if (!to || to == module) continue;
        loads[from].push_back(to);
        ++drivers[to];
      }
    }
  std::vector<ModCell*> ready;
  std::size_t instances = 0;
  for (ModCell* i = module->insts; i; i = i->next) {
    ++instances;
    if (!drivers.count(i)) ready.push_back(i);
  }
  std::vector<ModCell*> order;
  while (!ready.empty()) {
    ModCell* m = ready.back();
    ready.pop_back();
    order.push_back(m);
    auto it = loads.find(m);
    if (it == loads.end()) continue;
    for (ModCell* to : it->second)
      if (--drivers[to] == 0) ready.push_back(to);
  }
  // An instance on a loop, or driven from one, does not reach zero and is missing from the order.
  // With A and B driving each other, ready starts empty and 0 differs from 2. The test comes
  // before the first column is written, so a false return leaves the levels untouched for the net
  // passes.
  if (order.size() != instances) return false;
  // In this order a column is final before it is passed on: starting from 4095, a chain A, B, C
  // gets 4095, 4096, 4097.
  for (ModCell* m : order) {
    auto it = loads.find(m);
    if (it == loads.end()) continue;
    for (ModCell* to : it->second)
      to->locate->column = std::max(to->locate->column, m->locate->column + 1);
  }
  return true;
}

}  // namespace

// Null for a page without columns.
ClusterCell* last_column(PageCell* page) {
  ClusterCell* c = page->clusters;
  while (c && c->next) c = c->next;
  return c;
}

// Derives page numbers, column numbers and column heights afresh from the lists. Run it after a
// change to pages or columns and before those values are read; column numbers restart at 1 on each
// page.
int number_pages(PageCell* pages) {
  int n = 0;
  for (PageCell* p = pages; p; p = p->next) {
    p->number = ++n;
    int k = 0;
    for (ClusterCell* c = p->clusters; c; c = c->next) {
      c->number = ++k;
      c->total_height = 0;
      for (LocateCell* l = c->locates; l; l = l->next) {
        l->page = n;
        l->column = k;
        c->total_height += l->height;
      }
    }
  }
  return n;
}

int calc_table(State& st, PageCell** pages, ModCell* module) {
  if (st.draw.dump) dump_calc(st);
  int running = 1;
  // The link is not advanced when an instance is taken out, because *at then already points to the
  // next one.
  for (ModCell** at = &module->insts; *at;) {
    ModCell* inst = *at;
    LocateCell* loc = inst->locate;
    if (loc->height <= st.draw.draw_height) {
      at = &inst->next;
      continue;
    }
    *at = inst->next;
    inst->next = nullptr;
    loc->page = running++;
    PageCell* p = st.layout.make<PageCell>();
    // At least 2 here, since the height exceeds draw_height: 250 on 100 gives 3. Later steps use
    // down != 1 to leave these pages unsplit and unpacked.
    p->down = loc->height / st.draw.draw_height + 1;
    p->height = loc->height;
    p->clusters = st.layout.make<ClusterCell>();
    loc->next = nullptr;
    p->clusters->locates = loc;
    p->next = *pages;
    *pages = p;
  }
  return 0;
}

// Works in three stages: raise the instances to levels, sort them and turn each distinct level
// into a column, then order the members of the columns by their wiring. Each stage relies on the
// one before.
PageCell* logcal_page(State& st, ModCell* module) {
  if (!module->insts) return nullptr;
  std::vector<NetCell*> nets;
  for (NetCell* n = module->nets; n; n = n->next) {
    n->done = 0;
    n->inter_page = 0;
    n->index = static_cast<int32_t>(nets.size());
    nets.push_back(n);
  }
  // With fewer than two nets no levels are computed, and the instances keep their starting
  // columns.
  const std::size_t count = nets.size();
  if (count >= 2 && !levels_without_loops(module)) {
    // A pass in which no net raised a level leaves every later pass without work too.
    for (std::size_t r = 0; r < count; ++r) {
      bool changed = false;
      for (std::size_t k = 0; k < count; ++k) {
        // Each pass starts one net further on: with three nets the orders are 0 1 2, 1 2 0, 2 0 1.
        // The number of passes is limited to the number of nets because a loop could raise its
        // levels again in each pass.
        NetCell* n = nets[(r + k) % count];
        int m = 0;
        for (DotCell* d = n->sources; d; d = d->side_next) {
          ModCell* o = d->pin->owner;
          if (o && o != module) m = std::max<int>(m, o->locate->column);
        }
        for (DotCell* d = n->sinks; d; d = d->side_next) {
          ModCell* o = d->pin->owner;
          if (o && o != module && o->locate->column <= m) {
            o->locate->column = m + 1;
            changed = true;
          }
        }
      }
      if (!changed) break;
    }
  }
  // An instance without input pins has no driver to place it, so it goes one level before the
  // earliest other connection of its outputs: loads at 4098 and 4100 put it at 4097. If its nets
  // join nothing else, low stays 65535 and it ends up behind the others.
  for (ModCell* i = module->insts; i; i = i->next) {
    if (i->in_pins) continue;
    int low = 65535;
    for (PinCell* p = i->out_pins; p; p = p->next) {
      if (!p->inst_dot || !p->inst_dot->net) continue;
      for (DotCell* d = p->inst_dot->net->dots; d; d = d->next) {
        if (d == p->inst_dot) continue;
        const ModCell* o = d->pin->owner;
        const int c = o ? o->locate->column : 4095;
        low = std::min(low, c);
      }
    }
    i->locate->column = low - 1;
  }
  // The column building below compares an instance only with the one before it, so equal levels
  // must be adjacent.
  module->insts = sort_list(module->insts, &ModCell::next, [](ModCell* a, ModCell* b) {
    return a->locate->column < b->locate->column;
  });
  PageCell* page = st.layout.make<PageCell>();
  ClusterCell* tail = nullptr;
  int level = 0, last = -1;
  for (ModCell* i = module->insts; i; i = i->next) {
    if (i->locate->column != last || !tail) {
      last = i->locate->column;
      ++level;
      ClusterCell* c = st.layout.make<ClusterCell>();
      c->number = level;
      if (tail) tail->next = c;
      else page->clusters = c;
      tail = c;
    }
    // Replaces the level by its dense column number: 4095, 4096, 4099 become 1, 2, 3. That is why
    // last keeps the old value for the comparison.
    i->locate->column = level;
    push_locate(tail, i->locate);
  }
  // Goes left to right: the outputs of a column are numbered in list order, and each number is
  // added to the key of the instances on its net, so loads tend to follow the order of their
  // drivers. A load on outputs 1 and 2 collects 3. A column is sorted after the columns before it
  // have added their share.
  for (ClusterCell* c = page->clusters; c && c->next; c = c->next) {
    int number = 0;
    for (LocateCell* l = c->locates; l; l = l->next)
      for (PinCell* p = l->mod->out_pins; p; p = p->next) {
        p->order = ++number;
        if (!p->inst_dot || !p->inst_dot->net) continue;
        for (DotCell* d = p->inst_dot->net->dots; d; d = d->next)
          if (d->pin->owner) d->pin->owner->locate->key += p->order;
      }
    c->locates = sort_list(c->locates, &LocateCell::next,
                           [](LocateCell* a, LocateCell* b) { return a->key < b->key; });
    int order = 0;
    for (LocateCell* l = c->locates; l; l = l->next) l->order = ++order;
  }
  if (st.draw.dump) {
    for (ClusterCell* c = page->clusters; c; c = c->next) {
      std::fputs("(SIM_LOG ) <<<<<<<<<<<< cluster >>>>>>>>>>>>>>>>\n", st.dump_fp);
      for (LocateCell* l = c->locates; l; l = l->next)
        std::fprintf(st.dump_fp, "(SIM_LOG )\tsub name [%s]\n", l->mod->inst_name.c_str());
    }
  }
  return page;
}

// Splitting comes first and works from member heights alone; packing and cutting need the column
// heights, so the pages are numbered again in between.
int page_cut(State& st, PageCell** pages, ModCell* module) {
  for (PageCell* p = *pages; p; p = p->next)
    for (ClusterCell* c = p->clusters; c; c = c->next)
      for (LocateCell* l = c->locates; l; l = l->next) l->placed = 0;
  for (PageCell* p = *pages; p; p = p->next)
    if (p->down == 1) split_columns(st, p);
  if (st.pack_cell_flg) pack_columns(st, *pages);
  number_pages(*pages);
  // Starts at the first page with down 1. Each successful cut leaves the remaining columns on the
  // page behind, which is cut next; the loop ends at the first page that fits whole.
  PageCell* p = *pages;
  while (p && p->down != 1) p = p->next;
  while (p && cut_page(st, p, module)) p = p->next;
  for (PageCell** at = pages; *at;) {
    if (!(*at)->clusters) *at = (*at)->next;
    else at = &(*at)->next;
  }
  // Cutting numbers only the columns it takes, and dropping empty pages shifts the rest, so pages,
  // columns and heights are settled here.
  const int n = number_pages(*pages);
  if (st.draw.dump) {
    for (PageCell* q = *pages; q; q = q->next) {
      std::fputs("(SIM_CUT ) PAGE ==============================\n", st.dump_fp);
      for (ClusterCell* c = q->clusters; c; c = c->next) {
        std::fputs("(SIM_CUT ) \t Cluster==============================\n", st.dump_fp);
        for (LocateCell* l = c->locates; l; l = l->next)
          std::fprintf(st.dump_fp, "(SIM_CUT ) \t\t locate height [%s](%3d)\n",
                       l->mod->inst_name.c_str(), l->height);
      }
    }
  }
  return n;
}

}  // namespace velquor::netdraw
