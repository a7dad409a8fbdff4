// The netlist changes of the timing optimization: a cell put in place of another member of its
// group, parallel copies of a cell, a level of buffers behind an overloaded driver, a delay
// buffer behind a driver, and the hierarchy boundary pins of a net whose loads moved.
//
// Every change keeps the instance tree and the flattened nets consistent, never rewires the
// inside of a frozen module, and names new modules and pins so that a name is never taken twice
// under one parent. Pins of removed cells stay readable (ownerless, unconnected) on the garbage
// list until remove_garbage_pin: a pass of the optimization still holds them in its failures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "netlist/cellfit/delay.h"
#include "netlist/cellfit/remove.h"

namespace velquor::cellfit {

using netlist::Dot;

// Capacity of an output class pin: its maximum load less the value of its own load form.
double pin_capacity(Model& m, const Pin* class_pin);
// The class pin of `cls` with the pin number, or null (numbers are given by classification).
Pin* corresponding_class_pin(const Class* cls, std::uint16_t number);
// The pin of `mod` with the pin number, or null.
Pin* corresponding_mod_pin(const Module* mod, std::uint16_t number);
// The class pin of a mod pin of a library cell (the pin itself for any other pin).
const Pin* class_pin_of(const Pin* p);

// A load group of a net: one dot of an unfrozen cell, or the run of dots of modules that share
// one freeze number (a frozen module cannot be rewired inside, so its loads move together).
struct LoadGroup {
  std::vector<Dot*> dots;
  double load = 0;
};
// The load groups of a net in dot order, leaving out the dot `skip` and, when `frozen` is not 0,
// the dots of modules with that freeze number. Boundary pins of unfrozen submodules are no
// loads: they stay on the net, so that the loads left there keep their way out of the module.
std::vector<LoadGroup> load_groups(Model& m, Net* net, const Dot* skip, std::uint16_t frozen);

// Reorders the dots of a net so that dots of one freeze number stand together.
void dot_sort(Net* net);
// The pin of the highest module through which the pin's net passes.
Pin* net_top_pin(Pin* p);
// Rebuilds the boundary pins of unfrozen submodules on the pin's net, each named
// "<base>-<suffix>" (or with "-<n>" added when the module has a pin of that name).
void reshape_nld_pin(Model& m, Pin* p, const std::string& base, const std::string& suffix);

// Puts an instance of `cls` in place of the cell of `p`; false (with the mismatch message) when
// a connected pin has no counterpart, and the netlist is then unchanged.
bool replace_cell(Model& m, Pin* p, Class* cls);
// As replace_cell for the cell of an arc; the arc becomes the new cell's arc of the same edges
// and pin numbers.
bool replace_cell(Model& m, ModArc& arc, Class* cls);
// How many drivers of `capacity` the loads on the driver's net need (above `limit` when no
// packing within it is possible).
int copies_needed(Model& m, Pin* driver, double capacity, double load, int limit);
// Puts k parallel instances of `cls` in place of the driver's cell.
void make_parallel(Model& m, Pin* driver, Class* cls, int k);
// Inserts level i of buffers behind the driver; returns the driver's new driven load (0 when
// the library has no buffer group).
double insert_buffers(Model& m, Pin* driver, double load, int level, bool clock);
// Inserts delay buffer i of `cls` behind the driver; returns the buffer's arc with both edges
// equal to `edge` (its module is null when the class has none).
ModArc insert_delay_buffer(Model& m, Pin* driver, int index, Class* cls, char edge);

}  // namespace velquor::cellfit
