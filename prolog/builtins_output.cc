// Output files, formatted output and the message file: dispf, fdispf, sdispf, cdispf, see,
// seen, seen_all, catf, file_compare and msg_out.
#include <cstdio>
#include <string>
#include <vector>

#include "prolog/atoms.h"
#include "prolog/builtin.h"
#include "prolog/builtins.h"
#include "prolog/format.h"
#include "prolog/memory.h"
#include "prolog/output_files.h"

namespace velquor::prolog {
namespace {

// The name of the atom argument just decoded, or a stop of the engine under `builtin`'s name.
std::string atom_arg(const char* builtin) {
  if (!arg_is_atom()) arg_mismatch(builtin);
  return atom_name(goal_arg);
}

// Reads the format (the current argument) and `count` values after it, and formats them.
std::string formatted(const char* builtin, int count) {
  goal_arg_link();
  const std::string format = expand_escapes(atom_arg(builtin));
  std::vector<FormatValue> values;
  values.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    goal_arg_next();
    if (arg_is_atom())
      values.push_back(FormatValue::of_text(expand_escapes(atom_name(goal_arg))));
    else if (arg_is_int())
      values.push_back(FormatValue::of_number(goal_arg));
    else
      arg_mismatch(builtin);
  }
  return format_values(format, values);
}

void put_text(const std::string& text, std::FILE* fp) {
  std::fwrite(text.data(), 1, text.size(), fp);
}

int dispf(const char* builtin, int count) {
  put_text(formatted(builtin, count), stdout);
  return 0;
}

int fdispf(const char* builtin, int count) {
  std::FILE* fp = output_files().current();
  if (!fp) {
    std::printf("?%s: there are no opened file.\n", builtin);
    return 1;
  }
  put_text(formatted(builtin, count), fp);
  return 0;
}

// The last argument of sdispf and cdispf: an unbound variable that receives the text's atom.
int bind_text(const char* builtin, const std::string& text) {
  goal_arg_next();
  if (!arg_is_unbound()) arg_mismatch(builtin);
  bind_atom(atom_value(text.c_str(), 0));
  return 0;
}

int sdispf(const char* builtin, int count) {
  const std::string text = formatted(builtin, count);
  return bind_text(builtin, text);
}

}  // namespace

int blt_dispf1() { return dispf("dispf1", 0); }
int blt_dispf2() { return dispf("dispf2", 1); }
int blt_dispf3() { return dispf("dispf3", 2); }
int blt_dispf4() { return dispf("dispf4", 3); }
int blt_dispf5() { return dispf("dispf5", 4); }
int blt_dispf6() { return dispf("dispf6", 5); }

int blt_fdispf1() { return fdispf("fdispf1", 0); }
int blt_fdispf2() { return fdispf("fdispf2", 1); }
int blt_fdispf3() { return fdispf("fdispf3", 2); }
int blt_fdispf4() { return fdispf("fdispf4", 3); }
int blt_fdispf5() { return fdispf("fdispf5", 4); }
int blt_fdispf6() { return fdispf("fdispf6", 5); }
int blt_fdispf7() { return fdispf("fdispf7", 6); }
int blt_fdispf8() { return fdispf("fdispf8", 7); }

int blt_sdispf2() { return sdispf("sdispf2", 0); }
int blt_sdispf3() { return sdispf("sdispf3", 1); }
int blt_sdispf4() { return sdispf("sdispf4", 2); }
int blt_sdispf5() { return sdispf("sdispf5", 3); }
int blt_sdispf6() { return sdispf("sdispf6", 4); }

int blt_cdispf2() {
  goal_arg_link();
  const std::string format = expand_escapes(atom_arg("cdispf2"));
  goal_arg_next();
  const std::string mark = expand_escapes(atom_arg("cdispf2"));
  goal_arg_next();
  const std::string with = expand_escapes(atom_arg("cdispf2"));
  const std::string text = mark.empty() ? format : substitute_char(format, mark[0], with);
  return bind_text("cdispf2", text);
}

int blt_see() {
  goal_arg_link();
  return output_files().see(expand_escapes(atom_arg("see"))) ? 0 : 1;
}

int blt_seen() { return output_files().seen() ? 0 : 1; }

int blt_seen_all() {
  output_files().seen_all();
  return 0;
}

int blt_catf() {
  goal_arg_link();
  return catf(atom_arg("catf")) ? 0 : 1;
}

int blt_file_compare() {
  goal_arg_link();
  const std::string a = atom_arg("file_compare");
  goal_arg_next();
  const std::string b = atom_arg("file_compare");
  goal_arg_next();
  if (!arg_is_unbound()) arg_mismatch("file_compare");
  const std::uint32_t reads = file_compare(a, b);
  bind_int(reads);
  return 0;
}

int blt_msg_out() {
  goal_arg_link();
  // The message names dispf1, as the front end has always seen it.
  const std::string text = expand_escapes(atom_arg("dispf1"));
  msg_out(text);
  return 0;
}

}  // namespace velquor::prolog
