// The numbered attributes of a record (the keywords of VORN_attr_name) over the record's typed
// members, and the keyword module that names them. Records, names and operation trees travel
// as arena handles, numbers as numbers; the value attributes of non-state records (init_val,
// default) are VALUEs and have their own calls.
#pragma once

#include <cstdint>

#include "sim/model/facility.h"

namespace velquor::model {

// Sets attribute `number`: name (a handle of a text ending at its 0x1F byte or NUL), parent
// (links the record), width, length, seq_num, nof_args (a new argument array of `index`
// elements), argument `index`, is_class; init_val of a stage or segment, default of a
// segment, class, pair and twin take a record; instance, xfer_r and xfer_w add a record or an
// operation at the front of their list; code replaces a statement's operation tree; type and
// args keep every word given (with its index), map_tbl one word. An operation is taken only
// when a statement of the record's module holds it. Returns false for a number that has no
// slot here or a word that names nothing it could hold; the record is then unchanged.
bool attr_set(FACILITY* f, int number, std::uint32_t index, std::uint32_t word);

// The attribute's word: the number, or the handle of the record, name or operation; for a
// list attribute the entry `index` (0 the newest). 0 when absent.
std::uint32_t attr_get(const FACILITY* f, int number, std::uint32_t index);

// Removes a single attribute (init_val, default, class, pair, twin), or the first list entry
// (instance, xfer_r, xfer_w) whose word equals `word`. Nothing when absent.
void attr_unset(FACILITY* f, int number, std::uint32_t word);

// The VALUE attributes: init_val of registers and constants, default of terminals.
void attr_set_value(FACILITY* f, Attr which, VALUE* value);
const VALUE* attr_value(const FACILITY* f, Attr which);

// The keyword module: a module-like record "keyword_module" whose members are the twenty
// keyword records (code 0x4001, each its own value), listed in descending name order and
// entered in the module's name table. Built once, at start-up.
void attr_init();
extern FACILITY* MOD_keyword;
extern FACILITY* VORN_attr[kAttrCount];
// The number of a keyword, -1 when it names no attribute.
int attr_number(const char* keyword);

}  // namespace velquor::model
