#include "netlist/core/design_loader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "netlist/core/readers.h"
#include "netlist/core/tokenizer.h"
#include "runtime/safe_name.h"

namespace velquor::netlist {
namespace {

bool is_directory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ends_with_pcd(const std::string& name) {
  return name.size() >= 4 && name.compare(name.size() - 4, 4, ".pcd") == 0;
}

// Reads one design file that exists under `path` into `cls`; false when there is none. A name
// that is there but no readable file (a directory, a FIFO, a device, an empty file) is refused
// with its reason and counted as an error.
bool read_module_file(Model& model, const std::string& path, bool pcd, Class* cls,
                      std::string& text) {
  const FileProblem p = read_source_file(path, text);
  if (p == FileProblem::kMissing) return false;
  if (p != FileProblem::kNone) {
    std::fprintf(model.err, "??error %s: %s\n", path.c_str(), describe(p));
    ++model.error;
    cls->state = kStateError;
    return true;
  }
  std::fprintf(model.out, "cellfit: start to read %s\n", path.c_str());
  model.file = path;
  if (pcd) cls->state = read_pcd(model, text, cls) ? kStateError : kStatePcd;
  else cls->state = read_nld(model, text, cls) ? kStateError : kStateNld;
  return true;
}

}  // namespace

void lib_read(Model& model, const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) {
    std::fprintf(model.err, "?? directory(%s) not found\n", dir.c_str());
    ++model.error;
    return;
  }
  // The system lists entries in no fixed order; the order of reading decides the order of the
  // library, so read them sorted by name.
  std::vector<std::string> names;
  while (struct dirent* e = ::readdir(d)) names.emplace_back(e->d_name);
  ::closedir(d);
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& name : names) {
    if (!ends_with_pcd(name)) continue;
    std::string path = dir + "/" + name;
    if (!read_regular_file(path, text)) continue;
    std::fprintf(model.out, "cellfit: start to read %s\n", name.c_str());
    model.file = path;
    Class* c = nullptr;
    int r = read_cell_pcd(model, text, name, &c);
    if (c) c->state = r ? kStateError : kStatePcd;
  }
}

void load_libraries(Model& model, const std::vector<std::string>& dirs) {
  for (const std::string& dir : dirs) {
    std::fprintf(model.out, "** load library from %s **\n", dir.c_str());
    lib_read(model, dir);
  }
}

Class* read_design(Model& model, const std::string& top_name,
                   const std::vector<std::string>& dirs) {
  Atom top_atom = model.atom(top_name);
  if (model.search_class(top_atom)) {
    ++model.error;
    std::fprintf(model.err,
                 "?? cellfit: target nld module(%s) and pcd module have the same name\n",
                 top_name.c_str());
    return nullptr;
  }
  Class* top = model.search_or_make_class(top_atom);
  for (const std::string& dir : dirs) {
    if (!is_directory(dir)) {
      std::fprintf(model.err, "??error directory(%s) not found\n", dir.c_str());
      ++model.error;
    }
  }
  if (model.error) return nullptr;

  std::string text;
  bool found = false;
  if (runtime::name_is_safe(top_name)) {
    for (const std::string& dir : dirs) {
      if (read_module_file(model, dir + "/" + top_name + ".nld", false, top, text)) {
        found = true;
        break;
      }
    }
  }
  if (!found) {
    top->state = kStateNotFound;
    ++model.error;
    std::fprintf(model.err, "cellfit: can't find nld file of top_module: %s\n", top_name.c_str());
  }
  if (model.error) return nullptr;

  // Each file read may add referenced classes anywhere in class_root: the next class read is
  // always the first one of the list still to be read.
  while (Class* c = model.first_referenced_class()) {
    bool read = false;
    const std::string& name = c->name->name;
    for (std::size_t i = 0; i < dirs.size() && !read && runtime::name_is_safe(name); ++i) {
      for (const char* ext : {".pcd", ".nld"}) {
        if (read_module_file(model, dirs[i] + "/" + name + ext, ext[1] == 'p', c, text)) {
          read = true;
          break;
        }
      }
    }
    if (!read) {
      c->state = kStateNotFound;
      ++model.error;
      std::fprintf(model.err, "??error can't find nld nor pcd file of module: %s\n",
                   name.c_str());
    }
  }
  if (model.error) return nullptr;
  pin_consistency_check(model);
  if (model.error) return nullptr;
  return top;
}

void pin_consistency_check(Model& model) {
  for (Class* c = model.class_root; c; c = c->next) {
    model.settle(c);
    for (Submod* s = c->submods; s; s = s->next) {
      Class* sc = model.search_class(s->class_name);
      for (Pin* p = s->pins; p; p = p->next) {
        p->link = sc ? model.find_class_pin(sc, p->name) : nullptr;
        if (!p->link) {
          std::fprintf(model.err,
                       "??error In class(%s) definition, not exist pin(%s) of class(%s) is "
                       "refered as pin of submod(%s).\n",
                       c->name->name.c_str(), p->name->name.c_str(), s->class_name->name.c_str(),
                       s->name->name.c_str());
          ++model.error;
        }
      }
    }
  }
}

}  // namespace velquor::netlist
