// Where the two simulators built on this model differ in what the model itself does: kairo2
// is the default; kairo sets its record once at start-up.
#pragma once

#include "sim/model/facility.h"

namespace velquor::model {

enum class LinkFailure { NoSocket, Width, Type };

struct ModelDialect {
  // An installed terminal takes its class's default value (else it is unknown until driven).
  bool terminal_defaults = true;
  // Type names with blanks between their words ("term internal") rather than hyphens.
  bool blank_type_names = false;
  // Prints a failed terminal linkage of install and returns its status; null: the coded
  // messages.
  int (*link_failure)(LinkFailure why, const FACILITY* terminal) = nullptr;
};

void set_model_dialect(const ModelDialect& dialect);
const ModelDialect& model_dialect();

}  // namespace velquor::model
