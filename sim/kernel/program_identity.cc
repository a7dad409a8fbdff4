/*
 * Holds which program the kernel is running as, kairo2 until set_program_identity picks another,
 * and builds translator image names from it. The names are built on first request and again after
 * the identity changes.
 */
#include "sim/kernel/program_identity.h"

#include <array>
#include <string>

#include "prolog/memory.h"

namespace velquor::kernel {

const ProgramIdentity kKairo2Identity{"kairo2",     "KAIRO2",     "KAIRO2> ",
                                      "doc/kairo2", "lib/kairo2", "com/kai2_",
                                      model::ModelRelease::R1_2};

namespace {

const ProgramIdentity* current = &kKairo2Identity;

// Image names are handed out as C strings to the engine: they are made once per identity.
std::array<std::string, prolog::kModelCount> image_names;
const ProgramIdentity* image_names_of = nullptr;

// The 8 model shares the letter of M, so both use one image file; null means no image.
const char* model_letters(int model) {
  switch (model) {
    case prolog::kModelM:
    case prolog::kModel8:
      return "m";
    case prolog::kModelL:
      return "l";
    case prolog::kModelN:
      return "n";
    case prolog::kModelS:
      return "s";
    case prolog::kModelSS:
      return "ss";
    case prolog::kModelSSS:
      return "sss";
    case prolog::kModelLL:
      return "ll";
    case prolog::kModelLLL:
      return "lll";
    default:
      return nullptr;
  }
}

}  // namespace

// Keeps the address, not a copy, so the record must outlive its use.
void set_program_identity(const ProgramIdentity& identity) { current = &identity; }

const ProgramIdentity& program_identity() { return *current; }

const char* image_file_path(int model) {
  const char* letters = model_letters(model);
  if (letters == nullptr) return "";
  // A rebuild reassigns the strings, so pointers returned under the earlier identity must not be
  // used afterwards.
  if (image_names_of != current) {
    // Needs letters for each model number below kModelCount.
    for (int m = 0; m < prolog::kModelCount; ++m)
      image_names[m] = std::string(current->image_prefix) + model_letters(m) + ".img";
    image_names_of = current;
  }
  return image_names[model].c_str();
}

}  // namespace velquor::kernel
