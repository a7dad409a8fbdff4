// The translated-model file: module classes saved in binary (big-endian on every host) and
// loaded back without translating the source again. Records refer to each other by their
// save index, their position in the order the file lists them.
#pragma once

#include <cstdio>
#include <vector>

#include "sim/model/facility.h"

namespace velquor::model {

enum class ModelRelease { R1_1, R1_2 };
const char* model_release_text(ModelRelease r);

// The longest facility name the file holds; the first-generation simulator's reader takes one
// byte more (kKairoModelNameLimit).
inline constexpr std::size_t kModelNameLimit = 62;
inline constexpr std::size_t kKairoModelNameLimit = 63;

// The first name in the class's tree over the limit, or null.
const char* model_name_too_long(FACILITY* cls, std::size_t limit = kModelNameLimit);
// Writes the header; then one section per class.
bool model_write_header(std::FILE* out, ModelRelease release);
// `defaults`: the class's default values are written (a reader of release 1.1 that knows
// none refuses them).
bool model_write_class(std::FILE* out, FACILITY* cls, bool defaults = true);

// Reads a file of exactly one class of `release`, without loading it: the class, or why not.
// A refused attribute number (one the file may not hold) is given in `bad_attribute`.
enum class SingleLoad { Loaded, NotModelFile, Damaged };
SingleLoad model_load_one(std::FILE* in, ModelRelease release, bool defaults, FACILITY** cls,
                          std::uint32_t* bad_attribute, std::size_t name_limit = kModelNameLimit);

// Reads a whole file; prints the file messages (X21, X22, D01) and returns the highest
// severity printed. Each section that reads whole becomes a loaded class, in file order;
// a damaged section is dropped, and the classes loaded before it stay.
int model_load(std::FILE* in, const char* file_name,
               const std::vector<ModelRelease>& accepted = {ModelRelease::R1_1, ModelRelease::R1_2});

}  // namespace velquor::model
