// The character and token level of the vorn source reader: nested comments, "%i" includes,
// "%d" macros, identifiers, symbols, decimal and based numbers, line, column and position.
//
// The lexer knows nothing of the engine's word array: it hands back one token at a time, and
// vorn_token_area writes tokens as list cells into a span of words. The builtins glue the two
// to the engine memory.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velquor::prolog {

// Character classes; a class is named by a character code.
inline constexpr std::uint8_t kVornEnd = 0;       // NUL, DEL, end of file
inline constexpr std::uint8_t kVornBlank = 32;    // codes 1 to 32
inline constexpr std::uint8_t kVornBinary = 48;   // 0 1
inline constexpr std::uint8_t kVornOctal = 50;    // 2-7
inline constexpr std::uint8_t kVornDecimal = 57;  // 8 9
inline constexpr std::uint8_t kVornHex = 65;      // A-F a-f
inline constexpr std::uint8_t kVornLetter = 71;   // G-Z g-z _
inline constexpr std::uint8_t kVornSymbol = 126;  // other printable characters

// Class of a character code, -1 (end of file) included. Bytes above 127 read as symbols, so a
// stray byte reaches the translator as a token it can report.
std::uint8_t vorn_class(int c);

inline constexpr int kVornIncludeLevels = 20;
inline constexpr std::size_t kVornPushBackLimit = 300;
inline constexpr int kVornMacroNestLimit = 64;
// Work bounds: the nesting limits alone let a macro that names itself twice, or a file that
// includes itself several times, multiply the work at every level.
inline constexpr std::uint32_t kVornExpansionLimit = 1u << 20;  // characters per macro use
inline constexpr std::uint32_t kVornIncludeLimit = 4096;        // include lines per source
inline constexpr int kVornConstWords = 16;  // 16-bit words of a based number: 256 bits

struct VornToken {
  enum class Kind { kName, kNumber, kConst, kEnd };
  Kind kind = Kind::kEnd;
  std::string text;          // kName: identifier or symbol
  std::uint32_t value = 0;   // kNumber: below 2^28
  std::uint32_t bits = 0;    // kConst: bit count, 1 to 256
  std::array<std::uint16_t, kVornConstWords> chunks{};  // kConst: lowest 16 bits first

  std::uint32_t chunk_count() const { return (bits + 15) / 16; }
};

// kAbort: a crash message was printed; the caller stops the engine.
enum class VornStatus { kOk, kAbort };

class VornLexer {
 public:
  // Messages go to `messages` (the engine writes its messages on standard output).
  explicit VornLexer(std::FILE* messages = stdout);
  ~VornLexer();
  VornLexer(const VornLexer&) = delete;
  VornLexer& operator=(const VornLexer&) = delete;

  // Opens the source; false when a source is open already (it stays as it is) or the file
  // cannot be read. Prints "==REF== name" on success. Macros are kept.
  bool open(const std::string& name);
  // Closes the source and every included file.
  void close();
  bool is_open() const { return open_; }

  // Reads one token; kEnd at the end of the source (and again on every later call).
  VornStatus next(VornToken& token);
  // Drops n characters, pushed-back ones first.
  VornStatus skip(std::uint32_t n);

  // Characters taken from the source file, less those of them waiting to be read again.
  std::uint32_t position() const { return position_ - pushed_file_chars_; }
  int line() const { return line_; }
  int column() const { return column_; }
  int include_depth() const { return depth_; }
  const std::string& name() const { return name_; }

  void reset_macros() { macros_.clear(); }
  std::size_t macro_count() const { return macros_.size(); }
  // Forgets everything that belonged to one engine memory: macros and include directories.
  void forget_memory();

  // Directory of "%i <name>" includes, without the trailing slash. The default is
  // vorn_lib.dir of the install tree.
  void set_library_dir(std::function<std::string()> dir) { library_dir_ = std::move(dir); }

 private:
  struct Char {
    int c;                // -1 at end of file
    bool from_file;       // read from the source file itself: counts in the position
    std::uint8_t nest;    // macro expansion level it came from, 0 for file text
  };
  struct Level {
    std::FILE* stream = nullptr;
    std::string dir;  // with its trailing "/"
  };

  Char raw_read();
  VornStatus push_back(const Char& ch);
  // raw_read with comments removed.
  Char read();
  VornStatus read_skipping_blanks(Char& ch);
  VornStatus drop_line(const Char& last);
  VornStatus skip_line_message(const char* first_line);

  VornStatus include();
  VornStatus define_macro();
  VornStatus read_identifier(const Char& first, std::string& text, std::uint8_t& nest);
  VornStatus read_symbol(const Char& first, VornToken& token);
  VornStatus read_decimal(const Char& first, VornToken& token);
  VornStatus read_based(int base_letter, VornToken& token);
  bool end_of_include();
  VornStatus expand_macro(const std::string& name, const std::string& body, std::uint8_t nest);
  void close_streams();

  std::FILE* messages_;
  bool open_ = false;
  std::string name_;
  std::vector<Level> levels_;  // [0] is the source; the last one is being read
  int depth_ = 0;
  int line_ = 1;
  int column_ = 0;
  std::uint32_t position_ = 0;
  std::vector<Char> pushed_;
  std::uint32_t pushed_file_chars_ = 0;
  std::unordered_map<std::string, std::string> macros_;  // newest definition of each name
  // The expansion of the macro named last in the file's own text.
  std::string expansion_root_;
  std::uint32_t expansion_chars_ = 0;
  std::vector<std::string> expansion_nest_reported_;  // macros that met the nesting limit
  std::uint32_t include_lines_ = 0;  // since the source was opened
  std::function<std::string()> library_dir_;
};

// The vorn include library: vorn_lib.dir in the data directory of the install tree.
std::string vorn_library_dir();

// Handles of the atoms the token list is built from.
struct VornListAtoms {
  std::uint32_t dot = 0;    // "."/2
  std::uint32_t konst = 0;  // "const"/0
  std::uint32_t nil = 0;    // "[]"/0
};

inline constexpr std::uint32_t kVornEndWord = 0x70000000u;

// Writes tokens as list cells into words [begin, end) of a word array: per element the "."
// functor word, the structure's end word, the element; then the end word that asks for more.
class VornTokenArea {
 public:
  using Intern = std::function<std::uint32_t(std::string_view)>;  // atom handle of a name/0

  VornTokenArea(std::uint32_t* words, std::uint32_t begin, std::uint32_t end,
                const VornListAtoms& atoms, Intern intern, std::FILE* messages = stdout)
      : words_(words), begin_(begin), end_(end), atoms_(atoms), intern_(std::move(intern)),
        messages_(messages) {}

  // Appends one token at `append` and moves `append` onto the new end word; the end of the
  // source closes the list with "[]" and moves one word on.
  VornStatus append(const VornToken& token, std::uint32_t& append);
  bool contains(std::uint32_t index) const { return index >= begin_ && index < end_; }
  std::uint32_t begin() const { return begin_; }
  std::uint32_t end() const { return end_; }

 private:
  std::uint32_t* words_;
  std::uint32_t begin_, end_;
  VornListAtoms atoms_;
  Intern intern_;
  std::FILE* messages_;
};

}  // namespace velquor::prolog
