// vorn_edit FILE LINE COLUMN: opens the user's editor on a vorn source position.
//
// The engine starts it when the translator opens an editor window. On a terminal it runs
// $EDITOR (vi when unset) with "+LINE" and the file, in place of itself; without a terminal
// there is nobody to edit, and it ends at once.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool is_line_number(const char* s) {
  if (*s == '\0' || std::strlen(s) > 9) return false;
  for (const char* p = s; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// EDITOR may carry options ("emacs -nw"): its words become the first arguments. It is split
// on blanks rather than handed to a shell, so the file name is never read as shell text.
std::vector<std::string> editor_words() {
  std::vector<std::string> words;
  const char* editor = std::getenv("EDITOR");
  std::string text = editor != nullptr ? editor : "";
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::size_t start = i;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  if (words.empty()) words.push_back("vi");
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: vorn_edit <file> <line> <column>\n");
    return 1;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) return 0;
  std::vector<std::string> words = editor_words();
  if (is_line_number(argv[2]) && std::atoi(argv[2]) > 0) words.push_back(std::string("+") + argv[2]);
  // A name that starts like an option or a "+command" is passed as a path, so that the editor
  // reads it as the file to open and nothing else.
  std::string file = argv[1];
  if (!file.empty() && (file[0] == '+' || file[0] == '-')) file = "./" + file;
  words.push_back(file);
  std::vector<char*> args;
  for (std::string& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  execvp(args[0], args.data());
  std::fprintf(stderr, "vorn_edit: cannot start %s: %s\n", args[0], std::strerror(errno));
  return 1;
}
