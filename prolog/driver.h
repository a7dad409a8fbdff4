// The translator driver: brings the builtins and the translator program into the engine
// memory (from a memory image, or from Prolog source when there is none), hands the host's
// inputs over as global values of atoms, and consults the file whose directives translate.
#pragma once

namespace velquor::prolog {

// Writes one message on the host's claim stream (standard error unless the host sets one).
using ClaimFn = void (*)(const char* text);
void set_trans_claim(ClaimFn claim);

// Runs one translation: 0 when the last directive of com/vorntrns.pl succeeded, -1 otherwise.
// The memory must have been set up with init_mem for `model`; top may be null.
int trans(const char* mode, const char* source, const char* arg, int model, const char* top);

}  // namespace velquor::prolog
