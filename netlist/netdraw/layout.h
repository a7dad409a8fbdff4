// The layout of one module: columns and pages, page nets and terminals, rows, routing and
// coordinates. Each step works on the module's page list.
#pragma once

#include "netlist/netdraw/state.h"

namespace velquor::netdraw {

// Grid sizes from the paper and the pitch.
void calc_pitch(State& st);
void dump_calc(State& st);

// Moves over-tall instances onto pages of their own (pushed on *pages); always 0.
int calc_table(State& st, PageCell** pages, ModCell* module);
// The module's logical page: one column per level; null without instances.
PageCell* logcal_page(State& st, ModCell* module);
// Splits, packs and cuts the columns into pages; the number of pages.
int page_cut(State& st, PageCell** pages, ModCell* module);

// Page nets, terminals, dummy pins, rows and channel nets; always 0.
int module_map(State& st, PageCell* pages, ModCell* module);
// Fixes the row of every member of a page.
int page_location(State& st, PageCell* page);
// Routes the channel nets of every page; always 0.
int net_map(State& st, PageCell* pages);
// x positions, centring and conversion to points; always 0.
int convert_value(State& st, PageCell* pages);

// Numbers pages and columns and sums column heights; the number of pages.
int number_pages(PageCell* pages);
ClusterCell* last_column(PageCell* page);

}  // namespace velquor::netdraw
