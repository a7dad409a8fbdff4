/*
 * Tests VornLexer from single characters up to the list of token cells written into a word area.
 * Most tests write a source file, open it and compare the tokens from next(), flattened to one
 * string by tokens(), together with the messages sent to a captured stream. Pushed-back characters
 * and macro text are read before further file characters, which matters for position() and skip().
 * Nesting, expansion and includes each stop at a fixed bound. A source must be closed before
 * another is opened.
 */
#include "prolog/vorn_lexer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_files.h"

namespace velquor::prolog {
namespace {

namespace fs = std::filesystem;

using test_support::TempDir;

// A const shows its bit width and then its 16-bit chunks, lowest first: 0x12345 is 20 bits, 0x2345
// = 9029 and 1.
std::string describe(const VornToken& t) {
  switch (t.kind) {
    case VornToken::Kind::kName: return t.text;
    case VornToken::Kind::kNumber: return "#" + std::to_string(t.value);
    case VornToken::Kind::kConst: {
      std::string s = "const " + std::to_string(t.bits);
      for (std::uint32_t i = 0; i < t.chunk_count(); ++i) s += " " + std::to_string(t.chunks[i]);
      return s;
    }
    case VornToken::Kind::kEnd: return "[]";
  }
  return "?";
}

// All tokens up to the end of the source, or up to an abort (marked "ABORT").
std::string tokens(VornLexer& lexer, int limit = 10000) {
  std::string out;
  VornToken t;
  // The limit ends the loop even if the end token never comes; the text then lacks the closing [].
  for (int i = 0; i < limit; ++i) {
    if (lexer.next(t) == VornStatus::kAbort) return out + "ABORT";
    out += describe(t);
    if (t.kind == VornToken::Kind::kEnd) break;
    out += " ";
  }
  return out;
}

struct LexCase {
  const char* source;
  const char* tokens;
  const char* messages;
};

class VornLexerTest : public ::testing::Test {
 protected:
  std::string run(const std::string& source, std::string* messages = nullptr) {
    std::string path = dir_.write("src.v", source);
    test_support::TempStream capture;
    VornLexer lexer(capture.get());
    EXPECT_TRUE(lexer.open(path));
    std::string out = tokens(lexer);
    if (messages != nullptr) {
      std::string all = capture.text();
      *messages = all.substr(all.find('\n') + 1);  // after the "==REF==" line
    }
    return out;
  }
  TempDir dir_;
};

// Based digits run on across prefixes: 0b101x1F has 3 + 8 = 11 bits and the value 5 * 256 + 31 =
// 1311, while 0b1x drops an x without digits. Leading zeros count in the width, so 0B0001 has 4
// bits.
TEST_F(VornLexerTest, TokensOfSmallSources) {
  // A macro body is expanded when used, not when defined, so in "%d A B C" the later definition of
  // B still gives 7. A body may start on a later line, a second definition replaces the first, and
  // only whole names match, so Mz is left alone. Byte 0x7f ends the source.
  const LexCase cases[] = {
      {"a /* one /* nested */ still */ b", "a b []", ""},
      {"a/**/b", "ab []", ""},
      {"a /* never closed", "a []", ""},
      {"a **/ b", "a * * / b []", ""},
      {"0x1F", "const 8 31 []", ""},
      {"0b101x1F", "const 11 1311 []", ""},
      {"0x12345", "const 20 9029 1 []", ""},
      {"0xg", "#0 g []", ""},
      {"007 0 08", "#7 #0 #8 []", ""},
      {"0o17 0B0001 0x00", "const 6 15 const 4 1 const 8 0 []", ""},
      {"0b1x", "const 1 1 []", ""},
      {"268435455", "#268435455 []", ""},
      {"a:=b a:b x<<=y", "a := b a : b x << = y []", ""},
      {"/& /@ /| := << == >> || / : < = > |", "/& /@ /| := << == >> || / : < = > | []", ""},
      {"f(x,y);[a]{b}+-*&^~!?.@#$'\"`\\", "f ( x , y ) ; [ a ] { b } + - * & ^ ~ ! ? . @ # $ ' \" ` \\ []",
       ""},
      {"_x9 Abc_1 deadBEEF", "_x9 Abc_1 deadBEEF []", ""},
      {"a\nb\tc\rd", "a b c d []", ""},
      {"%d W 16\nW", "#16 []", ""},
      {"%d A B C\n%d B 7\nA", "#7 C []", ""},
      {"%d W\n\n   5 + 1\nW", "#5 + #1 []", ""},
      {"%d W 1\n%d W 2\nW", "#2 []", ""},
      {"%d M xy\nMz M", "Mz xy []", ""},
      {"%x junk here\nb", "b []",
       "?get_token: %x is not available.\n            skip this lne .\n"},
      // A "%" that ends its line drops nothing of the next one.
      {"%\nb", "b []", "?get_token: % is not available.\n            skip this lne .\n"},
      {"a %", "a []", "?get_token: % is not available.\n            skip this lne .\n"},
      {"%d 9 body\nb", "b []",
       "?get_token: macro name should start a letter character.\n            skip this line.\n"},
      {"a\x7f" "b", "a []", ""},
      {"\xc3\xa9", "\xc3 \xa9 []", ""},
  };
  for (const LexCase& c : cases) {
    std::string messages;
    EXPECT_EQ(run(c.source, &messages), c.tokens) << "source: " << c.source;
    EXPECT_EQ(messages, c.messages) << "source: " << c.source;
  }
}

TEST_F(VornLexerTest, NulInTheMiddleEndsTheSource) {
  std::string source("a\0b", 3);
  EXPECT_EQ(run(source), "a []");
}

TEST_F(VornLexerTest, DecimalOfTwoToThe28IsRefused) {
  std::string messages;
  // A number shares its word with four bits of tag and flag, as the token area test shows, so 2^28
  // - 1 is the largest that fits.
  EXPECT_EQ(run("1 268435456 2", &messages), "#1 ABORT");
  EXPECT_EQ(messages,
            "?get_token: decimal number 268435456 is too large (the largest is 268435455).\n");
  // Twenty nines do not fit in 64 bits either, so a value that wrapped around must not slip under
  // the limit.
  EXPECT_EQ(run("99999999999999999999", &messages), "ABORT");
}

TEST_F(VornLexerTest, BasedNumbersHoldAtMost256Bits) {
  // 64 hex digits are 256 bits, or 16 full chunks of 65535; the 65th digit is one too many.
  std::string max = "0x" + std::string(64, 'f');
  std::string out = run(max);
  EXPECT_EQ(out.substr(0, 10), "const 256 ");
  EXPECT_EQ(out, "const 256" + [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += " 65535";
    return s;
  }() + " []");
  std::string messages;
  EXPECT_EQ(run(max + "f", &messages), "ABORT");
  EXPECT_EQ(messages, "?get_token: crash in const_set. const buffer overflow.\n");
  // Leading zeros count in the bit width too.
  EXPECT_EQ(run("0b" + std::string(257, '0'), &messages), "ABORT");
}

TEST_F(VornLexerTest, SelfReferentialMacroStopsWithAMessage) {
  std::string messages;
  EXPECT_EQ(run("%d A A\nA x", &messages), "x []");
  EXPECT_EQ(messages,
            "?get_token: macro A nests more than 64 levels.\n            skip this macro.\n");
  // Expanding through another macro is caught the same way, tokens and all.
  std::string out = run("%d A B A\n%d B b\nA;", &messages);
  // Each level of A yields B one level deeper. With A at levels 1 to 63, B still expands at levels
  // 2 to 64 and gives 63 b. From A at level 64, both B and the next A would be level 65, so both
  // are reported, B first.
  EXPECT_EQ(out, [] {
    std::string s;
    for (int i = 0; i < 63; ++i) s += "b ";
    return s + "; []";
  }());
  EXPECT_EQ(messages,
            "?get_token: macro B nests more than 64 levels.\n            skip this macro.\n"
            "?get_token: macro A nests more than 64 levels.\n            skip this macro.\n");
}

TEST_F(VornLexerTest, BranchingMacroStopsAtTheExpansionBound) {
  // Each A names itself twice: without a bound on the whole expansion, 2^64 steps.
  std::string messages;
  // The bound is 2^20 = 1048576 characters. The nesting message comes once per use, although many
  // branches reach level 64.
  EXPECT_EQ(run("%d A A A\nA ; A", &messages), "; []");
  const std::string once =
      "?get_token: macro A nests more than 64 levels.\n            skip this macro.\n"
      "?get_token: macro A expands to more than 1048576 characters.\n"
      "            skip the rest of this macro.\n";
  // Each use gets its own bound and its own messages; the file's text after a use stays.
  EXPECT_EQ(messages, once + once);
}

TEST_F(VornLexerTest, LongMacroBodyOverflowsThePushBack) {
  std::string messages;
  // 299 characters fit the push-back buffer and 301 do not. Only the first four characters are
  // compared, so nothing is said about the length kept in the token.
  EXPECT_EQ(run("%d A " + std::string(299, 'q') + "\nA", &messages).substr(0, 4), "qqqq");
  EXPECT_EQ(run("%d A " + std::string(301, 'q') + "\nA", &messages), "ABORT");
  EXPECT_EQ(messages, "?get_token: crash in ungetch. unget buffer overflow.\n");
}

TEST_F(VornLexerTest, PositionCountsOnlyFileCharacters) {
  test_support::TempStream capture;
  VornLexer lexer(capture.get());
  ASSERT_TRUE(lexer.open(dir_.write("p.v", "ab c\nd")));
  VornToken t;
  ASSERT_EQ(lexer.next(t), VornStatus::kOk);
  EXPECT_EQ(t.text, "ab");
  EXPECT_EQ(lexer.position(), 2u);  // the blank was read and pushed back
  EXPECT_EQ(lexer.line(), 1);
  // The column is not set back with the pushed-back blank: three characters were read, so it is 3
  // while the position is 2.
  EXPECT_EQ(lexer.column(), 3);
  ASSERT_EQ(lexer.next(t), VornStatus::kOk);
  ASSERT_EQ(lexer.next(t), VornStatus::kOk);
  EXPECT_EQ(t.text, "d");
  EXPECT_EQ(lexer.line(), 2);
  EXPECT_EQ(lexer.column(), 2);  // the end of file moved it too
  EXPECT_EQ(lexer.position(), 6u);

  // Macro text waiting to be read is not part of the position.
  VornLexer macro(capture.get());
  ASSERT_TRUE(macro.open(dir_.write("m.v", "%d M a b\nM\n")));
  ASSERT_EQ(macro.next(t), VornStatus::kOk);
  EXPECT_EQ(t.text, "a");
  // The definition line has 9 characters and the M that uses it is the tenth. The newline read
  // after M was pushed back, so it does not count.
  EXPECT_EQ(macro.position(), 10u);
}

TEST_F(VornLexerTest, SkipDropsPushedBackCharactersFirst) {
  test_support::TempStream capture;
  VornLexer lexer(capture.get());
  ASSERT_TRUE(lexer.open(dir_.write("s.v", "ab cdef gh")));
  VornToken t;
  ASSERT_EQ(lexer.next(t), VornStatus::kOk);
  // The blank that ended ab is waiting in the push-back, so it is the first of the three
  // characters dropped.
  ASSERT_EQ(lexer.skip(3), VornStatus::kOk);  // " cd"
  EXPECT_EQ(lexer.position(), 5u);
  EXPECT_EQ(tokens(lexer), "ef gh []");
  ASSERT_EQ(lexer.skip(100), VornStatus::kOk);
  // Reads at the end of file count as well: 10 characters, one end read by tokens() and 100
  // skipped make 111.
  EXPECT_EQ(lexer.position(), 111u);
}

TEST_F(VornLexerTest, OpenFailsWhenOpenOrUnreadable) {
  test_support::TempStream capture;
  VornLexer lexer(capture.get());
  EXPECT_FALSE(lexer.open((dir_.path() / "missing.v").string()));
  EXPECT_FALSE(lexer.open(dir_.path().string()));
  EXPECT_EQ(capture.text(), "");
  std::string first = dir_.write("one.v", "one");
  std::string second = dir_.write("two.v", "two");
  ASSERT_TRUE(lexer.open(first));
  // The refused open leaves the first source, its name and its reading position alone.
  EXPECT_FALSE(lexer.open(second));
  EXPECT_EQ(lexer.name(), first);
  EXPECT_EQ(tokens(lexer), "one []");
  EXPECT_EQ(capture.text(), "==REF== " + first + "\n");
  lexer.close();
  EXPECT_TRUE(lexer.open(second));
}

TEST_F(VornLexerTest, MacrosOutliveTheSourceUntilForgotten) {
  test_support::TempStream capture;
  VornLexer lexer(capture.get());
  ASSERT_TRUE(lexer.open(dir_.write("d.v", "%d W 4\n")));
  EXPECT_EQ(tokens(lexer), "[]");
  lexer.close();
  ASSERT_TRUE(lexer.open(dir_.write("u.v", "W")));
  EXPECT_EQ(tokens(lexer), "#4 []");
  lexer.close();
  // close() keeps the definitions for the next source, as the #4 above shows. reset_macros() drops
  // them, and forget_memory() below drops them and closes the source too.
  lexer.reset_macros();
  ASSERT_TRUE(lexer.open(dir_.write("u.v", "W")));
  EXPECT_EQ(tokens(lexer), "W []");
  EXPECT_EQ(lexer.macro_count(), 0u);
  lexer.close();

  ASSERT_TRUE(lexer.open(dir_.write("d.v", "%d W 4\n")));
  EXPECT_EQ(tokens(lexer), "[]");
  lexer.forget_memory();  // the engine memory went away
  EXPECT_FALSE(lexer.is_open());
  EXPECT_EQ(lexer.macro_count(), 0u);
}

class VornIncludeTest : public VornLexerTest {
 protected:
  VornIncludeTest() { lib_ = (dir_.path() / "root" / "vorn_lib.dir").string(); }
  std::string lib_;
};

TEST_F(VornIncludeTest, RelativeLibraryAndAbsoluteIncludes) {
  dir_.write("root/vorn_lib.dir/lib.vorn", "libtok\n");
  std::string abs = dir_.write("elsewhere/abs.v", "abstok");
  // b.v is looked up beside a.v, the file that includes it, not beside main.v.
  dir_.write("src/sub/a.v", "atok %i \"b.v\"\nafter_b\n");
  dir_.write("src/sub/b.v", "btok");
  std::string main = dir_.write(
      "src/main.v", "first\n%i \"sub/a.v\" trailing words\n%i <lib.vorn>\n%i \"" + abs +
                        "\"\n%i \"nope.v\"\nlast");
  test_support::TempStream capture;
  VornLexer lexer(capture.get());
  lexer.set_library_dir([this] { return lib_; });
  ASSERT_TRUE(lexer.open(main));
  EXPECT_EQ(tokens(lexer), "first atok btok after_b libtok abstok last []");
  std::string src = (dir_.path() / "src").string();
  std::string a = src + "/sub/a.v", b = src + "/sub/b.v", lib = lib_ + "/lib.vorn";
  EXPECT_EQ(capture.text(), "==REF== " + main + "\n" +                                   //
                                "==REF== " + a + "\n** include " + a + ". **\n" +            //
                                "==REF== " + b + "\n** include " + b + ". **\n" +            //
                                "==REF== " + lib + "\n** include " + lib + ". **\n" +        //
                                "==REF== " + abs + "\n** include " + abs + ". **\n" +        //
                                "?get_token: can't open " + src + "/nope.v.\n" +             //
                                "            skip this line.\n");
  // Line and column follow the source file only.
  EXPECT_EQ(lexer.line(), 6);
  EXPECT_EQ(lexer.include_depth(), 0);
}

TEST_F(VornIncludeTest, TwentyLevelsNestAndTheTwentyFirstIsSkipped) {
  // f0 is the source and f1 to f20 are the twenty nested files. f21 is written too, so its absence
  // from the messages means it was refused for depth, not for want of a file. The u tokens come in
  // reverse order, as each include returns to the file around it.
  for (int i = 0; i <= 21; ++i) {
    std::string next = i < 21 ? "%i \"f" + std::to_string(i + 1) + ".v\"\n" : "";
    dir_.write("chain/f" + std::to_string(i) + ".v", "t" + std::to_string(i) + "\n" + next +
                                                         "u" + std::to_string(i) + "\n");
  }
  test_support::TempStream capture;
  VornLexer lexer(capture.get());
  ASSERT_TRUE(lexer.open((dir_.path() / "chain/f0.v").string()));
  std::string expected;
  for (int i = 0; i <= 20; ++i) expected += "t" + std::to_string(i) + " ";
  for (int i = 20; i >= 0; --i) expected += "u" + std::to_string(i) + " ";
  EXPECT_EQ(tokens(lexer), expected + "[]");
  std::string text = capture.text();
  EXPECT_NE(text.find("?get_token: include cannot nest more than 20 levels.\n"
                      "            skip this line.\n"),
            std::string::npos);
  EXPECT_EQ(text.find("f21.v"), std::string::npos);
}

TEST_F(VornIncludeTest, SelfIncludingFileStopsAtTheIncludeBound) {
  // Three includes of itself per file: 3^20 files without a bound on the include lines.
  std::string main = dir_.write("self/s.v", "%i \"s.v\"\n%i \"s.v\"\n%i \"s.v\"\nt\n");
  test_support::TempStream capture;
  VornLexer lexer(capture.get());
  ASSERT_TRUE(lexer.open(main));
  // The source and at most 4096 includes give one t each, so 4097 tokens at most; the raised limit
  // is not what ends the loop.
  const std::string toks = tokens(lexer, 1 << 20);
  EXPECT_EQ(toks.substr(toks.size() - 5), " t []");
  const std::string text = capture.text();
  const std::string bound = "?get_token: more than 4096 includes in one source.\n"
                            "            skip this line and every later include.\n";
  const std::size_t at = text.find(bound);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(text.find(bound, at + 1), std::string::npos);
  EXPECT_EQ(lexer.include_depth(), 0);
  // Opening the source again starts a new count.
  lexer.close();
  ASSERT_TRUE(lexer.open(dir_.write("self/one.v", "%i \"two.v\"\n")));
  // Written after open() and still found, since an include line is acted on only when tokens are
  // asked for.
  dir_.write("self/two.v", "two\n");
  EXPECT_EQ(tokens(lexer), "two []");
}

// Sets VELQUOR for one test and puts the old value back.
class ScopedRoot {
 public:
  explicit ScopedRoot(const std::string& root) {
    const char* old = std::getenv("VELQUOR");
    // Copied at once, because setenv may invalidate the pointer that getenv returned. had_ keeps
    // an unset variable apart from one set to an empty value.
    if (old != nullptr) old_ = old;
    had_ = old != nullptr;
    setenv("VELQUOR", root.c_str(), 1);
  }
  ~ScopedRoot() {
    if (had_) {
      setenv("VELQUOR", old_.c_str(), 1);
    } else {
      unsetenv("VELQUOR");
    }
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST_F(VornIncludeTest, LibraryDirectoryComesFromTheInstallTree) {
  ScopedRoot root("/opt/velq/");
  EXPECT_EQ(vorn_library_dir(), "/opt/velq/vorn_lib.dir");
  // Cutting lib_ at its last slash gives the root above vorn_lib.dir. The two objects are
  // destroyed in reverse order, so each puts back the value it found.
  ScopedRoot tree(lib_.substr(0, lib_.rfind('/')));
  dir_.write("root/vorn_lib.dir/x.v", "x");
  std::string main = dir_.write("m.v", "%i <x.v>\n");
  test_support::TempStream capture;
  VornLexer lexer(capture.get());
  ASSERT_TRUE(lexer.open(main));
  EXPECT_EQ(tokens(lexer), "x []");
}

TEST(VornTokenAreaTest, WritesCellsAndClosesTheList) {
  // The filler shows whether a word past the area was touched. The area runs from word 10 up to,
  // but not including, word 30.
  std::vector<std::uint32_t> words(64, 0xDEADBEEF);
  std::map<std::string, std::uint32_t> atoms;
  VornListAtoms handles{0x100, 0x200, 0x300};
  test_support::TempStream capture;
  VornTokenArea area(words.data(), 10, 30, handles, [&](std::string_view s) {
    auto [it, fresh] = atoms.emplace(std::string(s), 0x1000 + atoms.size());
    return it->second;
  }, capture.get());
  std::uint32_t append = 10;
  VornToken name;
  name.kind = VornToken::Kind::kName;
  name.text = "ab";
  ASSERT_EQ(area.append(name, append), VornStatus::kOk);
  EXPECT_EQ(append, 13u);
  // A cell is three words: the list functor, the position 13 of its tail, and the element with bit
  // 31 set. The end word at 13 closes the list for now and is overwritten by the next cell, so
  // append stays on it.
  EXPECT_EQ(words[10], 0x60000100u);
  EXPECT_EQ(words[11], 13u);
  EXPECT_EQ(words[12], 0xD0001000u);
  EXPECT_EQ(words[13], kVornEndWord);

  VornToken konst;
  konst.kind = VornToken::Kind::kConst;
  konst.bits = 20;
  konst.chunks[0] = 9029;
  konst.chunks[1] = 1;
  ASSERT_EQ(area.append(konst, append), VornStatus::kOk);
  EXPECT_EQ(append, 25u);
  // A const becomes four elements, the const atom, its width 20 and its two chunks, at three words
  // each: 13 + 12 = 25.
  EXPECT_EQ(words[15], 0xD0000200u);
  EXPECT_EQ(words[18], 0xC0000014u);
  EXPECT_EQ(words[21], 0xC0000000u | 9029);
  EXPECT_EQ(words[24], 0xC0000001u);
  EXPECT_EQ(words[25], kVornEndWord);

  // Two more cells need seven words; five are left.
  VornToken number;
  number.kind = VornToken::Kind::kNumber;
  number.value = 5;
  ASSERT_EQ(area.append(number, append), VornStatus::kOk);
  EXPECT_EQ(append, 28u);
  // Another cell would take words 28 to 30 and an end word at 31. The refusal leaves the end word
  // at 28, so the list stays closed.
  ASSERT_EQ(area.append(number, append), VornStatus::kAbort);
  EXPECT_EQ(capture.text(), "prolog: crash in assert_vorn_token. no space.\n");
  EXPECT_EQ(words[28], kVornEndWord);
  VornToken end;
  // The closing token takes a single word, so it fits at 28 and again at 29. At 30 it is refused
  // and the filler stays.
  ASSERT_EQ(area.append(end, append), VornStatus::kOk);
  EXPECT_EQ(words[28], 0x50000300u);
  EXPECT_EQ(append, 29u);
  ASSERT_EQ(area.append(end, append), VornStatus::kOk);
  ASSERT_EQ(area.append(end, append), VornStatus::kAbort);
  EXPECT_EQ(words[30], 0xDEADBEEFu);
}

}  // namespace
}  // namespace velquor::prolog
