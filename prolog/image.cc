#include "prolog/image.h"

#include "prolog/builtins.h"

namespace velquor::prolog {

int image_load(std::FILE*) { return -1; }

int blt_image_save() { return 1; }

}  // namespace velquor::prolog
