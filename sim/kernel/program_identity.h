// Who the running shell is: the names, folders and file releases that differ between the
// simulators built on this kernel. Each program's main sets its record once at start-up,
// before anything is printed; the kernel reads it wherever it names itself.
#pragma once

#include "sim/model/model_file.h"

namespace velquor::kernel {

struct ProgramIdentity {
  const char* name;           // the program's name in messages ("kairo2")
  const char* banner;         // the banner and the `which` answer ("KAIRO2")
  const char* prompt;         // the top-level prompt ("KAIRO2> ")
  const char* help_folder;    // help files, relative to the data directory ("doc/kairo2")
  const char* script_folder;  // scripts, relative to the data directory ("lib/kairo2")
  const char* image_prefix;   // translator images, library-relative ("com/kai2_")
  // The newest translated-model release written and read; older ones are read too.
  model::ModelRelease model_release;
};

extern const ProgramIdentity kKairo2Identity;

// Until a main sets another one, the kernel is kairo2.
void set_program_identity(const ProgramIdentity& identity);
const ProgramIdentity& program_identity();

// Library-relative name of the current program's translator image of a memory model ("" for
// none): the image prefix and the model's letters, as in "com/kai2_n.img".
const char* image_file_path(int model);

}  // namespace velquor::kernel
