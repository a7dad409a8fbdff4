// The enclosure and script words: enci, encid, encia, dise, eachn, eachnr, eachnre, eachnrn.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "netlist/cellfit/commands.h"
#include "netlist/cellfit/enclosure.h"
#include "netlist/cellfit/shell.h"
#include "runtime/replacing_file.h"

namespace velquor::cellfit {
namespace {

using namespace netlist;

void cmd_enci(CommandContext& c) {
  auto w = line_words(c);
  if (w.empty()) return (void)std::fprintf(c.m.err, " ?? command syntax error (no argument)\n");
  // atoi gives 0 for text without a leading number, so 0 itself is refused with the same message.
  // A negative number passes, and "12x" counts as 12.
  int n = std::atoi(w[0].c_str());
  if (n == 0)
    return (void)std::fprintf(c.m.err, " ?? command syntax error (the first argument is not a number)\n");
  enci(c.m, c.current, n, w.size() > 1 ? w[1] : std::string());
}

void cmd_encid(CommandContext& c) {
  auto w = line_words(c);
  if (w.empty()) return (void)std::fprintf(c.m.err, " ?? command syntax error (no argument)\n");
  int n = std::atoi(w[0].c_str());
  if (n == 0)
    return (void)std::fprintf(c.m.err, " ?? command syntax error (the first argument is not a number)\n");
  if (w.size() < 2) return (void)std::fprintf(c.m.err, "?? command syntax error (no second argument)\n");
  // The second word must be exactly one of these single characters, so its first character below
  // is the whole word.
  if (w[1] != "%" && w[1] != "/" && w[1] != "\\")
    return (void)std::fprintf(c.m.err, " ?? command syntax error (invalid argument)\n");
  encid(c.m, c.current, n, w[1][0]);
}

void cmd_encia(CommandContext& c) {
  auto w = line_words(c);
  if (w.empty()) return (void)std::fprintf(c.m.err, " ?? command syntax error (no argument)\n");
  int n = std::atoi(w[0].c_str());
  if (n < 0) return (void)std::fprintf(c.m.err, " ?? command syntax error (the argument is not a number)\n");
  encia(c.m, c.current, n, w.size() > 1 && w[1] == "random");
}

void cmd_dise(CommandContext& c) {
  auto w = line_words(c);
  // -1 stands for a missing argument, so a negative number typed by the user has to be refused.
  // The test for an empty line below keeps the default from being refused with it.
  int n = w.empty() ? -1 : std::atoi(w[0].c_str());
  if (n < 0 && !w.empty())
    return (void)std::fprintf(c.m.err, " ?? command syntax error (the argument is not a number)\n");
  dise(c.m, c.current, n);
}

// The string and file name of a script word; false at once at the end of the input.
bool read_script_words(std::FILE* in, std::vector<std::string>* lines, std::string* file) {
  // Splits a script word into its lines and an optional file name. A comma ends a line and '@'
  // takes the next character literally: "ls,fr@,q" in quotes followed by out.txt gives the lines
  // ls and fr,q and the file out.txt. Without quotes the string ends at the first blank.
  int ch = std::fgetc(in);
  if (ch == EOF) return false;
  while (ch == ' ' || ch == '\t') ch = std::fgetc(in);
  bool quoted = ch == '"';
  if (quoted) ch = std::fgetc(in);
  std::string line;
  // Counts plain characters over all lines together and is not reset at a comma. Past 2047 they
  // are read but dropped; characters after '@' are kept without being counted.
  std::size_t length = 0;
  while (ch != EOF) {
    if (ch == '\n') break;  // an unclosed string ends with its line
    if (ch == '"') {
      ch = std::fgetc(in);
      break;
    }
    if (!quoted && (ch == ' ' || ch == '\t')) break;
    if (ch == ',') {
      lines->push_back(line);
      line.clear();
    } else if (ch == '@') {
      ch = std::fgetc(in);
      // '@' at the end of a line joins the next one: neither it nor the newline is kept, and
      // reading goes on inside the same string.
      if (ch == '\n' || ch == EOF) {  // continued on the next input line
        if (ch == EOF) break;
        ch = std::fgetc(in);
        continue;
      }
      line += static_cast<char>(ch);
    } else if (++length <= 2047) {
      line += static_cast<char>(ch);
    }
    ch = std::fgetc(in);
  }
  // Pushed even when empty, so the result has at least one line, and an empty string still gives
  // one blank line for each module.
  lines->push_back(line);
  while (ch == ' ' || ch == '\t') ch = std::fgetc(in);
  while (ch != EOF && ch != '\n' && ch != ' ' && ch != '\t') {
    // The same escape lets a file name contain a blank; before a newline it just ends the name.
    if (ch == '@') {
      ch = std::fgetc(in);
      if (ch == EOF || ch == '\n') break;
    }
    *file += static_cast<char>(ch);
    ch = std::fgetc(in);
  }
  while (ch != EOF && ch != '\n') ch = std::fgetc(in);
  return true;
}

// kChildren stays at the direct children, and the others descend. kEnclosedOnly still walks
// through modules of any mark but writes the lines only at mark 2, whereas kNotEnclosed does not
// enter a module whose mark is not 1, nor anything below it.
enum class Each { kChildren, kRecursive, kEnclosedOnly, kNotEnclosed };

// Writes the commands for one module, indented one blank per level. Each "move name" is matched by
// a "move ..", so the script ends in the module where it began. The moves are written even when
// the lines are left out, because the moves of the children are relative to this module.
void write_block(std::FILE* out, const Module* x, const std::vector<std::string>& lines, Each kind,
                 int depth) {
  std::string pad(depth, ' ');
  std::fprintf(out, "%smove %s\n", pad.c_str(), x->name->name.c_str());
  if (kind != Each::kEnclosedOnly || x->mark == 2) {
    // The string's lines, and the newline that ends the last.
    for (const std::string& l : lines) std::fprintf(out, "%s%s\n", pad.c_str(), l.c_str());
  }
  if (kind != Each::kChildren)
    for (const Module* c : x->children) {
      // Leaving out a frozen or non-NLD child leaves out its whole subtree.
      if (c->kind != kNldModule || c->freeze) continue;
      if (kind == Each::kNotEnclosed && c->mark != 1) continue;
      write_block(out, c, lines, kind, depth + 1);
    }
  std::fprintf(out, "%smove ..\n", pad.c_str());
}

void each(CommandContext& c, Each kind) {
  std::vector<std::string> lines;
  std::string file;
  // The whole line is consumed here, so the refusals below can return without skipping anything.
  if (!read_script_words(c.in, &lines, &file)) {
    std::fprintf(c.m.err, " ?? read error\n");
    return;
  }
  if (c.current->freeze) {
    std::fprintf(c.m.err, " ?? cannot use this command for frozen module.\n");
    return;
  }
  std::unique_ptr<runtime::ReplacingFile> target;
  std::FILE* out = c.m.out;
  if (!file.empty()) {
    // The target owns the stream that out borrows, so out is not closed here and must not be used
    // after the target is gone.
    target = std::make_unique<runtime::ReplacingFile>(file);
    if (!target->get()) {
      std::fprintf(c.m.err, " ?? file(%s) open failed.\n", file.c_str());
      return;
    }
    out = target->get();
  }
  for (const Module* x : c.current->children) {
    if (x->kind != kNldModule || x->freeze) continue;
    if (kind == Each::kNotEnclosed && x->mark != 1) continue;
    write_block(out, x, lines, kind, 0);
  }
  // The commit has to come after the last block is written. Without a file name the text has gone
  // to the normal output and there is nothing to commit.
  if (target) {
    if (!target->commit()) {
      std::fprintf(c.m.err, " ?? file(%s) open failed.\n", file.c_str());
      return;
    }
    std::fprintf(c.m.err, "    write script file(%s)\n", file.c_str());
  }
}

}  // namespace

void register_enclosure_commands(CommandTable& table) {
  table.add("enci", cmd_enci);
  table.add("encid", cmd_encid);
  table.add("encia", cmd_encia);
  table.add("dise", cmd_dise);
  table.add("eachn", [](CommandContext& c) { each(c, Each::kChildren); });
  table.add("eachnr", [](CommandContext& c) { each(c, Each::kRecursive); });
  table.add("eachnre", [](CommandContext& c) { each(c, Each::kEnclosedOnly); });
  table.add("eachnrn", [](CommandContext& c) { each(c, Each::kNotEnclosed); });
}

}  // namespace velquor::cellfit
