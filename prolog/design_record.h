// The design-model builtin trn_fac_exp(Term, Result): flattens Term into a design-model
// record, checks its shape and hands it to the host's fac_exp hook.
#pragma once

#include <cstdint>

namespace velquor::prolog {

// The host's design model: executes one checked record of `words` words and returns a handle
// (make: the new record; find: the record found or 0; remove, set attribute: 0). Handle words
// of the record are 28-bit arena handles.
using FacExpHook = std::uint32_t (*)(const std::uint32_t* record, std::uint32_t words);

// Installs the host's hook. Without one, trn_fac_exp succeeds at once and does nothing, as in
// the programs that have no design model.
void set_fac_exp_hook(FacExpHook hook);
FacExpHook fac_exp_hook();

}  // namespace velquor::prolog
