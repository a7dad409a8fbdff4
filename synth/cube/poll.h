// The seam through which a driver can stop a long cover algorithm.
//
// The algorithms call poll_point() at safe places (between cube operations). A driver's hook
// may print a report there, or answer true to abandon the work: from then on every algorithm
// returns at its next poll point with an unspecified (but well-formed and fully referenced)
// result, until the driver calls clear_abandon(). A signal handler never does more than set a
// flag that such a hook reads.
#pragma once

namespace velquor::cube {

using PollHook = bool (*)();
PollHook set_poll_hook(PollHook hook);

// True when the current work is to be abandoned.
bool poll_point();
bool abandoned();
void clear_abandon();

}  // namespace velquor::cube
