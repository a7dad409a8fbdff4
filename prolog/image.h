// Memory images: the directory, clause database, atom hash table and atom area saved as they
// lie in the word array.
#pragma once

#include <cstdio>

namespace velquor::prolog {

// Loads an image into the allocated memory of the current model: 0 on success, -1 when the
// image does not fit (the caller reports it).
int image_load(std::FILE* fp);

}  // namespace velquor::prolog
