// Hierarchical names of design records and the printed value of a facility.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sim/model/design_view.h"

namespace velquor::model {

// The path of a record: "/" after module and circuit levels, "." after others; facilities are
// named, statements numbered. One static buffer that the next call overwrites.
const std::string& make_pname(const DesignView& d, const FACILITY* record);
// As make_pname, but null gives "", a record without a parent "/", and a link record is named
// after its first terminal.
const std::string& print_vorn(const DesignView& d, const FACILITY* record);
// As print_vorn, but a link record gives all its terminals joined by ":".
const std::string& print_vorn2(const DesignView& d, const FACILITY* record);

// The text of a facility's current value in a base (B, O, D, X in either case; others print
// hexadecimal where a value is printed); nothing for records without a printable value, for a
// memory word that cannot be read, and for undriven or unsettled terminals asked in a base that
// is not one of B, D, O, X.
std::optional<std::string> print_value(const DesignView& d, const FACILITY* f,
                                       std::uint32_t address, char base);

}  // namespace velquor::model
