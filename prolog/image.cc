// Memory images: image_save (the builtin) and image_load (the seam of the top level and the
// translator driver). The file layout and its checks live in image_file.cc and image_check.cc;
// this file ties them to the engine's registers.
#include "prolog/image.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/clause_store.h"
#include "prolog/image_check.h"
#include "prolog/image_file.h"
#include "prolog/memory.h"
#include "prolog/output_files.h"

namespace velquor::prolog {
namespace {

ImagePlace current_place() {
  ImagePlace p;
  p.areas = {mem, TRAIL_STK_BTM, MEM_SIZE, ATOM_AREA_SIZE};
  p.mem_offset = mem_arena_offset();
  p.goal_stk_btm = GOAL_STK_BTM;
  p.glbal_stk_btm = GLBAL_STK_BTM;
  p.max_builtins = kMaxBuiltinDeclarations;
  return p;
}

// A refused image leaves an empty directory and atom table behind, never half an image.
void forget_image() {
  for (std::uint32_t i = 0; i < kDirectoryWords; ++i) mem[TRAIL_STK_BTM + i] = 0;
  for (std::uint32_t i = 0; i < kAtomBuckets; ++i) mem[MEM_SIZE + i] = 0;
  db_append_posit = TRAIL_STK_BTM + kDirectoryWords;
  max_bltin_pred_id = 0;
  atom_append_posit = MEM_SIZE + kAtomBuckets;
  atoms_reset();
  clause_index_invalidate();
  memory_changed();
}

std::string real_directory(const std::string& path) {
  char buf[PATH_MAX];
  return realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

// Whether `path` would land inside the install tree (the root named by VELQUOR). Images of the
// install tree are made by the build; a program run by a user never writes there.
bool inside_install_tree(const std::string& path) {
  const char* env = std::getenv("VELQUOR");
  const std::string root = real_directory(env && *env ? env : "/usr/local/velquor");
  if (root.empty()) return false;
  const std::size_t slash = path.rfind('/');
  const std::string dir = real_directory(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash));
  if (dir.empty()) return false;
  return dir == root || dir.compare(0, root.size() + 1, root + "/") == 0;
}

// Writes the image to a new file beside `path` and renames it into place, so that a reader
// never sees half an image and a failed save leaves the old one alone.
bool save_image(const std::string& path) {
  ReplacingFile file(path);
  if (file.get() == nullptr) {
    std::printf("?image_save: can't open %s.\n", path.c_str());
    return false;
  }
  const ImagePlace place = current_place();
  const ImageHeader header{mem_arena_offset(), db_append_posit, atom_append_posit,
                           max_bltin_pred_id};
  const bool ok =
      image_write(file.get(), place.areas, header, image_atom_records(place, atom_append_posit));
  if (!ok || !file.commit()) {
    std::printf("?image_save: can't write %s.\n", path.c_str());
    ++lost_write_count;
    return false;
  }
  return true;
}

// An image older than the builtin declarations of the install tree was made for another
// numbering of the builtins: its calls would reach the wrong slots.
bool stale(std::FILE* fp) {
  const char* env = std::getenv("VELQUOR");
  std::string declarations = env && *env ? env : "/usr/local/velquor";
  declarations += "/com/prg_blt.pl";
  struct stat image, source;
  if (fstat(fileno(fp), &image) != 0 || !S_ISREG(image.st_mode) ||
      stat(declarations.c_str(), &source) != 0)
    return false;
  // Whole seconds: copies made by an install keep the seconds of a time stamp only.
  return source.st_mtim.tv_sec > image.st_mtim.tv_sec;
}

}  // namespace

int image_load(std::FILE* fp) {
  if (stale(fp)) {
    forget_image();
    return -1;
  }
  const ImagePlace place = current_place();
  ImageHeader header;
  std::string why;
  if (image_read(fp, place.areas, header) != ImageStatus::ok ||
      !image_check(place, header, &why)) {
    forget_image();
    return -1;
  }
  db_append_posit = header.db_append_posit;
  max_bltin_pred_id = header.max_bltin_pred_id;
  atom_append_posit = header.atom_append_posit;
  atoms_reindex();
  clause_index_invalidate();
  memory_changed();
  std::fwrite(kImageTrailer.data(), 1, kImageTrailer.size(), stdout);
  return 0;
}

int blt_image_save() {
  goal_arg_link();
  if (!arg_is_atom()) arg_mismatch("image_save");
  const std::string path = atom_name(goal_arg);
  if (inside_install_tree(path)) {
    std::printf("?image_save: can't open %s.\n", path.c_str());
    return 1;
  }
  return save_image(path) ? 0 : 1;
}

}  // namespace velquor::prolog
