/*
 * Walks a cell's def-special forms word by word as a small state machine: the first word of a form
 * picks its kind, and the words after it are checked against that kind. The class becomes the
 * return value, the symbol name goes into the caller's table, and memory lines go into a replacing
 * file handed over to the caller's list. An error ends the walk at once, and names or files
 * recorded by then stay with the caller.
 */
#include "netlist/fpganet/special_decoder.h"

#include <string>

#include "runtime/safe_name.h"

namespace velquor::fpganet {
namespace {

enum class FormKind { kNone, kClass, kName, kMemdef };

std::optional<XnfClass> class_code(std::string_view word) {
  if (word == "PRIMITIVE") return XnfClass::kPrimitive;
  if (word == "HARD_MACRO") return XnfClass::kHardMacro;
  if (word == "SOFT_MACRO") return XnfClass::kSoftMacro;
  if (word == "MEM_MODULE") return XnfClass::kMemModule;
  if (word == "MACRO_FILE") return XnfClass::kMacroFile;
  return std::nullopt;
}

void cell_error(std::FILE* err, const char* text, std::string_view name) {
  std::fprintf(err, "Error : %s%.*s.pcd\n", text, static_cast<int>(name.size()), name.data());
}

}  // namespace

std::optional<XnfClass> decode_spf(const std::vector<SpecialForm>& specials, std::string_view name,
                                   const std::string& mem_dir, AssocArray<std::string>& xnf_name,
                                   std::vector<std::unique_ptr<runtime::ReplacingFile>>& outputs,
                                   std::FILE* err) {
  XnfClass code = XnfClass::kPrimitive;
  bool command = false;
  std::string base(name);  // the memory file's base name until an xnf-name form is read
  // Borrowed from the entry pushed onto `outputs`, which owns it. It stays null until the first
  // data word of an xnf-memdef form, and later such forms write to the same file.
  std::FILE* mem = nullptr;

  for (const SpecialForm& form : specials) {
    // 1 expects a keyword and 2 the first argument. A class or name form is full at 3, so
    // "xnf-clas PRIMITIVE x" fails at "x".
    int position = 1;
    FormKind kind = FormKind::kNone;
    for (const std::string& word : form) {
      // The three keywords count only as the first word; later words of a form are data.
      if (position == 1 && word == "xnf-clas") {
        kind = FormKind::kClass;
        position = 2;
      } else if (position == 1 && word == "xnf-name") {
        kind = FormKind::kName;
        position = 2;
      } else if (position == 1 && word == "xnf-memdef") {
        kind = FormKind::kMemdef;
        position = 2;
      } else if (kind == FormKind::kClass && position == 2) {
        const std::optional<XnfClass> c = class_code(word);
        if (!c) {
          cell_error(err, "xnf-clas is not defined in ", name);
          return std::nullopt;
        }
        code = *c;
        command = true;
        position = 3;
      } else if (kind == FormKind::kName && position == 2) {
        xnf_name[name] = word;
        // This reaches only a memory file made afterwards; one already open keeps its name.
        base = word;
        command = true;
        position = 3;
      } else if (kind == FormKind::kMemdef && position >= 2) {
        if (mem == nullptr) {
          // Beside the XNF file, not wherever the run was started.
          const std::string file = mem_dir + base + ".mem";
          auto pending = runtime::name_is_safe(base) ? std::make_unique<runtime::ReplacingFile>(file)
                                                     : nullptr;
          if (pending == nullptr || pending->get() == nullptr) {
            std::fputs("Error : cannot create mem file\n", err);
            return std::nullopt;
          }
          std::fprintf(err, "fpganet : write memory definition file %s\n", file.c_str());
          mem = pending->get();
          outputs.push_back(std::move(pending));
        }
        // The form "xnf-memdef A B" gives the line "A B ", trailing blank included.
        std::fprintf(mem, "%s ", word.c_str());
        command = true;
        ++position;
      } else {
        cell_error(err, "Illegal def-spec field in ", name);
        return std::nullopt;
      }
    }
    if (mem != nullptr) std::fputc('\n', mem);
  }
  // Only a data word sets `command`, so a cell without forms, or with a bare keyword, ends here.
  // One with just an xnf-name passes as kPrimitive.
  if (!command) {
    cell_error(err, "xnf command is not defined in ", name);
    return std::nullopt;
  }
  return code;
}

}  // namespace velquor::fpganet
