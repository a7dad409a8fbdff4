/*
 * Holds the numbered message templates and the usage text, and turns them into output. msg_text
 * finds a template by its number, format fills in the arguments, and main_msg writes the finished
 * line to the error stream of the State. alloc_error goes to stderr by itself and so needs no
 * State. Templates are picked at run time, so it is up to the caller to pass arguments that match
 * the conversions in the text.
 */
#include "netlist/netdraw/messages.h"

#include <cstdarg>
#include <cstdio>

namespace velquor::netdraw {
namespace {

// Keeps only a pointer to the text, so the text must live as long as the table; string literals
// do.
struct Slot {
  int n;
  const char* text;
};

// The numbers have gaps (13 is followed by 15), so n is not the array index. The order and types
// of the conversions bind the callers: 62 takes a string, an int and two more strings. Changing
// them means changing the calls that use that number.
constexpr Slot kSlots[] = {
    {1, "Schematics generation : from netlist to PostScript."},
    {2, "Read netlist."},
    {3, "      Reading [%s]."},
    {4, "      Reading [%s]."},
    {5, "Composing drawing data..."},
    {6, "module << %s >> ."},
    {7, "      ...Split into %d page(s)."},
    {8, "      ...Component located."},
    {9, "      ...Nets routed."},
    {10, "      ...PostScript data made."},
    {11, "      ...Circuit diagram : %d page(s)."},
    {12, "      ...External pin list : %d page(s)."},
    {13, "      ...Internal port list : %d page(s)."},
    {15, "finished."},
    {16, "failed."},
    {32, "[ PARAMETER ] ( Error ) '%s' : Unknown option"},
    {33, "[ PARAMETER ] ( Error ) '%s' : Invalid paper size. Use '-s [ A4 | B4 | "
         "\"9999.9x9999.9\"]'."},
    {34, "[ PARAMETER ] ( Error ) '%s' : Invalid flag. Use '-a [ y | n ]'."},
    {36, "[ PARAMETER ] ( Error ) '%s' : Invalid pitch. 0.1 - 4.0 available (default 2.0)."},
    {37, "[ PARAMETER ] ( Warning ) Comment string too long. (Max 120 characters)."},
    {38, "[ PARAMETER ] ( Warning ) Revision string too long. (Max 12 charcaters)."},
    {48, "[ %s ] ( Error ) line= %d : invalid use of '('."},
    {49, "[ %s ] ( Error ) line= %d : missing ')'."},
    {50, "[ %s ] ( Error ) line= %d : missing module name."},
    {51, "[ %s ] ( Error ) line= %d : missing pin name."},
    {52, "[ %s ] ( Error ) line= %d : missing class name."},
    {53, "[ %s ] ( Error ) line= %d : missing instance name."},
    {54, "[ %s ] ( Warning ) line= %d : missing symbol name."},
    {55, "[ %s ] ( Warning ) line= %d : '%s' : illegal symbol name."},
    {56, "[ %s ] ( Error ) line= %d : '%s' : illegal pin type."},
    {57, "[ %s ] ( Error ) line= %d : '%s' : duplicated class name"},
    {58, "[ %s ] ( Error ) line= %d : '%s' : duplicated instance name."},
    {59, "[ %s ] ( Error ) line= %d : '%s' : undefined instance name."},
    {60, "[ %s ] ( Error ) line= %d : '%s' : undefined pin name."},
    {61, "[ %s ] ( Error ) line= %d : '%s' : duplicate pin name."},
    {62, "[ %s ] ( Error ) line= %d : '%s.%s' : duplicate connection pin name."},
    {63, "[ %s ] ( Warning ) line= %d : '%s' : undefined pin name."},
    {64, "[ %s ] ( Warning ) line= %d : '%s' : symbol file not found."},
    {65, "[ %s ] ( Warning ) line= %d : missing symbol file."},
    {66, "[ %s ] ( Warning ) line= %d : missing pitch size."},
    {67, "[ %s ] ( Warning ) line= %d : missing origin size."},
    {68, "[ %s ] ( Warning ) line= %d : missing bound size."},
    // The symbol file's own checks (the file must be inside the netlist's directory and hold
    // Encapsulated PostScript; its bound must give the symbol a size).
    {69, "[ %s ] ( Warning ) line= %d : '%s' : symbol file refused (%s)."},
    {70, "[ %s ] ( Warning ) pitch undefined."},
    {71, "[ %s ] ( Warning ) origin undefined."},
    {72, "[ %s ] ( Warning ) bound undefined."},
    {73, "[ %s ] ( Error ) '%s' : undefined pin type."},
    {74, "[ %s ] ( Warning ) '%s' : undefined pin location."},
    {75, "[ %s ] ( Warning ) '%s' : undefined pin name in \"def-symbol\"."},
    {76, "[ %s ] ( Warning ) '%s' : missing pin location."},
    {77, "[ %s ] ( Warning ) symbol has no size (bound equals origin, or no rows)."},
    {78, "[ %s ] ( Error ) line= %d : syntax error."},
    {79, "[ %s ] '%s' : Error."},
    {80, "[ DRAW ] ( Error ) '%s' : inconsistency in \"def-symbol\"."},
    {84, "[ DRAW ] ( Error ) '%s' : undefined component."},
    {85, "[ DRAW ] ( Error ) '%s' : undefined pin name in (%s)."},
    {97, "[ DRAW ] page width overflow."},
    {99, "[ DRAW ] Couldn't make circuit diagram."},
    {112, "( Error ) Couldn't open %s file '%s'."},
    {113, "( Error ) No such directory '%s'."},
    {114, "( Error ) Couldn't find %s."},
    {115, "( Warning ) Couldn't open file '%s', using '%s' instead."},
    {127, "( abort ) lack of memory at %s making."},
};

// One entry per output line, without a newline, because main_msg adds it.
const char* const kUsage[] = {
    "usage:",
    "        netdraw [<options>] <top_module_name> <nld_or_pcd_dir> ...",
    "<options>:",
    "  -c \"<comment>\"",
    "     Write <comment> into each page (default: <blank>).",
    "  -r \"<revision>\"",
    "     Write <revision> into each page (default: <blank>).",
    "  -p <value>",
    "     Specify drawing pitch (<value>: 0.1 - 4.0 (mm),  default: 2.0).",
    "  -s {A[0-5] | B[0-5] | \"<height>x<width>\"}",
    "     Specify paper size (<height>: 148.0-9999.9(mm), <width>: 210.0-9999.9(mm),",
    "     default: A4, that is \"210.0x297.0\").",
    "  -a {Y | N}",
    "    'Y' generates all schematics for all sub-modules (default: N).",
    "  -t {Y | N}",
    "    'Y' generates reference listings for external terminals (default: N).",
    "  -o <file_name>",
    "     Specify output file (default: <stdout>).",
    "example:",
    "  netdraw -c \"Test\" -r \"Rev.1\" -p 1.2 -o test.ps test nld_parts.dir pcd_parts.dir",
};

}  // namespace

// Searches from the start, so the first entry with the number would win over a duplicate. A number
// that is not in the table, such as 14, gives null; format accepts that, the printf functions do
// not.
const char* msg_text(int n) {
  for (const Slot& s : kSlots)
    if (s.n == n) return s.text;
  return nullptr;
}

// Formats in two passes, one to measure and one to write, so the length of the result has no fixed
// limit. A null template gives an empty string.
std::string format(const char* fmt, ...) {
  if (!fmt) return {};
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  // The first pass uses up ap, so the second needs a copy made beforehand; each list gets its own
  // va_end.
  va_copy(ap2, ap);
  const int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  // A negative n reports a formatting error and yields an empty string, the same as an empty
  // result.
  std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  // The size includes the terminating null: "page 3" has n = 6 and needs 7, otherwise its last
  // character would be cut off.
  if (n > 0) std::vsnprintf(out.data(), out.size() + 1, fmt, ap2);
  va_end(ap2);
  return out;
}

// Writes the text as it is, not as a format, so a percent sign in a file name stays intact.
void main_msg(const State& st, const std::string& text) {
  std::fputs(text.c_str(), st.err);
  std::fputc('\n', st.err);
}

// Prints directly from the template, since format would have to allocate a string when memory has
// just run out. Entry 127 must stay in the table with its single %s.
void alloc_error(const char* record) {
  std::fprintf(stderr, msg_text(127), record);
  std::fputc('\n', stderr);
}

void usage(const State& st) {
  for (const char* line : kUsage) main_msg(st, line);
}

}  // namespace velquor::netdraw
