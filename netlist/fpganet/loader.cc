/*
 * Builds the in-memory design from text files: the top module is parsed first, then each component
 * class it names is looked up along the search directories, and last the net members are turned
 * into tables from pin to net number. Modules land in deques inside the design, and the class
 * table points into them, so the deques must outlive that table and must not be erased from.
 * Brackets are converted in pin names and net members alike, so that the two spellings still match
 * when the tables are read.
 */
#include "netlist/fpganet/loader.h"

#include <cstdio>

#include "netlist/fpganet/nld_reader.h"
#include "netlist/fpganet/pcd_reader.h"
#include "netlist/fpganet/special_decoder.h"
#include "runtime/safe_name.h"

namespace velquor::fpganet {
namespace {

// The last module named `name` among those from `first` on (the modules just read), or null.
template <class Module>
Module* defining_module(std::deque<Module>& modules, std::size_t first, const std::string& name) {
  // Counts down with the index one past the element, so the unsigned counter never drops below
  // zero: with first 3 and size 5 it tests elements 4 and 3, then stops.
  for (std::size_t i = modules.size(); i > first; --i) {
    if (modules[i - 1].name == name) return &modules[i - 1];
  }
  return nullptr;
}

template <class Module>
void convert_pin_names(Module& module) {
  for (auto& pin : module.pins) convert_name(pin.name);
}

// Looks for the class in one directory: its cell file first, then its module file. True when
// the directory defines it.
bool find_class(const std::string& dir, const std::string& class_name, const std::string& mem_dir,
                Design& d, std::vector<std::unique_ptr<runtime::ReplacingFile>>& outputs,
                Messages& msg) {
  // An empty directory becomes ".", so class ADD4 is looked for as ./ADD4 and not as /ADD4 in the
  // root.
  const std::string base = (dir.empty() ? std::string(".") : dir) + "/" + class_name;

  const std::string pcd_path = base + ".pcd";
  if (std::optional<std::string> text = read_file(pcd_path)) {
    // Remembers where this file's cells begin, so a cell of the same name read earlier from
    // another file cannot be taken for this one.
    const std::size_t first = d.pcd_cells.size();
    if (parse_pcdx(*text, d.pcd_cells, msg.stream()) < 0) {
      // A cell file that does not parse ends the run; only an unreadable file, or one without the
      // class, lets the search go on to the .nld file.
      msg.error("pcd/nld file " + pcd_path + " parse faild");
    }
    if (PcdModule* cell = defining_module(d.pcd_cells, first, class_name)) {
      convert_pin_names(*cell);
      // Exactly one of the two pointers is set, which tells a cell from a module. The address
      // stays valid while later files are read, because appending to a deque does not move its
      // elements.
      d.class_def[class_name] = ClassDef{nullptr, cell};
      const std::optional<XnfClass> code =
          decode_spf(cell->specials, class_name, mem_dir, d.xnf_name, outputs, msg.stream());
      if (!code) Messages::stop(1);
      d.xnf_class[class_name] = *code;
      return true;
    }
  }

  const std::string nld_path = base + ".nld";
  if (std::optional<std::string> text = read_file(nld_path)) {
    const std::size_t first = d.sub_modules.size();
    if (parse_nldx(*text, d.sub_modules, d.counters, msg.stream()) < 0) {
      msg.error("pcd/nld file " + nld_path + " parse faild");
    }
    if (NldModule* module = defining_module(d.sub_modules, first, class_name)) {
      convert_pin_names(*module);
      d.class_def[class_name] = ClassDef{module, nullptr};
      return true;
    }
  }
  return false;
}

}  // namespace

std::vector<std::string> search_directories(const std::vector<std::string>& words,
                                            const char* lca_pcd_path) {
  std::vector<std::string> dirs(words.begin() + (words.empty() ? 0 : 1), words.end());
  if (lca_pcd_path != nullptr) {
    const std::string_view path = lca_pcd_path;
    std::size_t start = 0;
    for (;;) {
      // With "a::b" the parts are "a", "" and "b"; a variable that is set but empty still gives
      // one empty part.
      const std::size_t colon = path.find(':', start);
      dirs.emplace_back(path.substr(start, colon == std::string_view::npos ? colon : colon - start));
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
  }
  return dirs;
}

std::optional<std::string> read_file(const std::string& path) {
  std::FILE* fp = std::fopen(path.c_str(), "r");
  if (fp == nullptr) return std::nullopt;
  std::string text;
  char buf[1 << 16];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, fp)) > 0) text.append(buf, n);
  // fread returns 0 both at the end of the file and on an error, so the error flag decides between
  // them, and it has to be read before fclose.
  const bool failed = std::ferror(fp) != 0;
  std::fclose(fp);
  if (failed) return std::nullopt;
  return text;
}

void convert_name(std::string& name) {
  for (char& c : name) {
    if (c == '[') c = '<';
    else if (c == ']') c = '>';
  }
}

std::string directory_of(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash + 1);
}

void load_design(const std::string& top_file, const std::vector<std::string>& search_dirs,
                 const std::string& mem_dir, Design& d,
                 std::vector<std::unique_ptr<runtime::ReplacingFile>>& outputs, Messages& msg) {
  d.top_file = top_file;
  const std::optional<std::string> text = read_file(top_file);
  // error() does not return, so the text is present in the lines below.
  if (!text) msg.error("cannot open " + top_file);
  if (parse_nldx(*text, d.top_modules, d.counters, msg.stream()) < 0) {
    msg.error("nld file " + top_file + " parse faild");
  }
  if (d.top_modules.empty()) msg.error("nld file " + top_file + " holds no module");
  // The first module in the file is the top one; other modules in the same file are parsed but not
  // used as the top.
  d.top = &d.top_modules.front();

  for (const NldComp& comp : d.top->comps) d.class_set[comp.class_name] = 1;
  convert_pin_names(*d.top);

  // The first directory that defines a class wins, so each class is read and decoded once.
  for (const std::string& class_name : d.class_set.keys()) {
    bool found = false;
    // The class name becomes part of a file path, so a name that name_is_safe refuses is not
    // searched for at all and ends in the error below.
    if (runtime::name_is_safe(class_name)) {
      for (const std::string& dir : search_dirs) {
        if (find_class(dir, class_name, mem_dir, d, outputs, msg)) {
          found = true;
          break;
        }
      }
    }
    if (!found) msg.error("nld/pcd module " + class_name + " is not found in serch path");
  }

  // Counts bare members as well, so the figure reserved is an upper bound on the dotted entries.
  std::size_t dotted = 0;
  for (const NldNet& net : d.top->nets) dotted += net.members.size();
  d.net_of.reserve(dotted);
  for (NldNet& net : d.top->nets) {
    // Numbers are one above the index, so the net with index 0 is stored as 1.
    const int number = net.index + 1;
    for (NldMember& member : net.members) {
      if (member.dotted) {
        // Only the pin part is converted here: "u1.q[3]" is stored under u1 and q<3>, while the
        // instance name keeps its spelling. A bare "d[0]" is converted whole, to d<0>.
        convert_name(member.pin);
        d.net_of(member.name, member.pin).net = number;
      } else {
        convert_name(member.name);
        d.pin_net[member.name] = number;
      }
    }
  }
}

}  // namespace velquor::fpganet
