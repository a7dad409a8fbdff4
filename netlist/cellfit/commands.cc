/*
 * Fills a command table by calling the groups in turn, and keeps one shared table for callers that
 * bring none.
 */
#include "netlist/cellfit/commands.h"

namespace velquor::cellfit {

void register_commands(CommandTable& table) {
  // When two groups register the same word, the one called later wins, because add overwrites the
  // entry.
  register_session_commands(table);
  register_variable_commands(table);
  register_listing_commands(table);
  register_library_commands(table);
  register_timing_commands(table);
  register_freeze_commands(table);
  register_constraint_commands(table);
  register_path_commands(table);
  register_optimize_commands(table);
  register_writer_commands(table);
  register_cell_function_commands(table);
  register_cleanup_commands(table);
  register_edit_commands(table);
  register_pad_commands(table);
  register_enclosure_commands(table);
}

const CommandTable& standard_commands() {
  static const CommandTable table = [] {
    CommandTable t;
    register_commands(t);
    return t;
  }();
  return table;
}

}  // namespace velquor::cellfit
