/*
 * Keeps one function pointer for each host slot and sends the four builtins through them;
 * set_host_builtin changes a pointer, and a null one makes its builtin return 0, which means
 * success.
 */
#include "prolog/builtins_host.h"

#include "prolog/builtins.h"

namespace velquor::prolog {

namespace {

BuiltinFn g_intmini = nullptr, g_intmini1 = nullptr, g_intmini2 = nullptr, g_multi_level = nullptr;

int call_or_succeed(BuiltinFn fn) { return fn ? fn() : 0; }

}  // namespace

void set_host_builtin(int slot, BuiltinFn fn) {
  switch (slot) {
    case kSlotIntmini: g_intmini = fn; break;
    case kSlotIntmini1: g_intmini1 = fn; break;
    case kSlotIntmini2: g_intmini2 = fn; break;
    case kSlotMultiLevel: g_multi_level = fn; break;
    // An unknown slot number is ignored and leaves all four pointers unchanged.
    default: break;
  }
}

int blt_intmini() { return call_or_succeed(g_intmini); }
int blt_intmini1() { return call_or_succeed(g_intmini1); }
int blt_intmini2() { return call_or_succeed(g_intmini2); }
int blt_multi_level() { return call_or_succeed(g_multi_level); }

}  // namespace velquor::prolog
