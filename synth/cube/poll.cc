/*
 * Keeps a sticky abandon flag: once the hook answers true, poll_point returns true without calling
 * it again until clear_abandon resets the flag.
 */
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {
PollHook g_hook = nullptr;
bool g_abandon = false;
}  // namespace

PollHook set_poll_hook(PollHook hook) {
  PollHook old = g_hook;
  g_hook = hook;
  return old;
}

bool poll_point() {
  if (!g_abandon && g_hook != nullptr && g_hook()) g_abandon = true;
  return g_abandon;
}

bool abandoned() { return g_abandon; }
void clear_abandon() { g_abandon = false; }

}  // namespace velquor::cube
