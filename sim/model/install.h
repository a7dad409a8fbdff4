// Install: copies a class into a fresh instance tree (the top module "/" or the instance of a
// submodule), gives facilities their values, copies the behaviour and links a submodule's
// terminals with its instance's; and the resource statistics install keeps.
#pragma once

#include <array>
#include <cstdint>

#include "sim/model/facility.h"

namespace velquor::model {

inline constexpr int kResourceCount = 43;
extern std::array<std::uint32_t, kResourceCount> Resources;
extern const char* const Resource_labels[kResourceCount];

void fac_count(std::uint16_t code);
// `slots` is the operation's operand count (its byte figure is 28 + 4 x N).
void opr_count(std::uint16_t code, int slots);

// The installed top module; the simulator owns the pointer and hands its address here.
void set_top_slot(FACILITY** top);
FACILITY* top_module();

// Installs `cls` as the top module (target null) or into the submodule `target`; prints
// linkage messages and returns the highest status printed, else 0. The caller has checked
// the target. `installed` receives the new instance.
int install_class(FACILITY* cls, FACILITY* target, FACILITY** installed = nullptr);

// Called after every install, of the top module and of each submodule, so that the simulator
// marks its state inconsistent and re-establishes it before the next query or step.
void set_install_observer(void (*observer)(FACILITY* instance));

// Linking a submodule's terminal moves its request, set and hold flags to the new link
// record: the simulator's request and hold lists must then hold the link record in place of
// the terminal (with list_change on its lists). Called once per terminal whose flags moved,
// with the flags that moved.
void set_link_observer(void (*observer)(FACILITY* terminal, FACILITY* link, std::uint16_t moved));

}  // namespace velquor::model
