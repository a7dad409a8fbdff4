// Start-up pieces of kairo that main and the tests call.
#pragma once

namespace velquor::kairo {

// Joins the design model and the translator: dialect, path roots, install observers.
void model_init();
// The whole program: start-up, the command loop over standard input, farewell; returns the
// exit status (1 when the last command failed, else 0).
int run(int argc, char** argv);

}  // namespace velquor::kairo
