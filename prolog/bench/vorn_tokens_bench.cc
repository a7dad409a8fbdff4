// Tokenizing a generated vorn source of 100,000 lines into list cells, as the translator's
// token stream does (the area is reused when it fills, as vorn_set_append_posit lets the
// translator do). A design of that size must read in well under a second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "prolog/vorn_lexer.h"

namespace {

using namespace velquor::prolog;

// Returns exactly the number of lines asked for: the two in the header, then lines - 2 taken in
// turn from five forms. Three of the forms carry i in a name, so the count of distinct atoms grows
// with the source.
std::string generate(int lines) {
  std::string text = "%d WIDTH 16\n/* generated /* nested */ design */\n";
  for (int i = 0; i < lines - 2; ++i) {
    switch (i % 5) {
      case 0: text += "module m" + std::to_string(i) + " ( input a, output [WIDTH] q );\n"; break;
      case 1: text += "  r" + std::to_string(i) + " := a & 0x1F | b << 3 ; /* step */\n"; break;
      case 2: text += "  if ( s == 0b1011 ) t := 12345 + c_" + std::to_string(i) + " ;\n"; break;
      case 3: text += "  mem [ 0o17 ] := { x , y , 0xDEADBEEF } ;\n"; break;
      default: text += "end ;\n"; break;
    }
  }
  return text;
}

void BM_TokenizeGeneratedSource(benchmark::State& state) {
  const int lines = static_cast<int>(state.range(0));
  std::string path = (std::filesystem::temp_directory_path() /
                      ("vorn-bench-" + std::to_string(getpid()) + ".v")).string();
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the lexer opens it.
  std::ofstream(path) << generate(lines);
  std::FILE* sink = std::fopen("/dev/null", "w");
  std::vector<std::uint32_t> words(1u << 20);
  std::unordered_map<std::string, std::uint32_t> atoms;
  VornListAtoms list{1, 2, 3};
  VornTokenArea area(words.data(), 0, static_cast<std::uint32_t>(words.size()), list,
                     [&](std::string_view name) {
                       // The size is read before the insertion, so the first name gets 16 and the
                       // next new one 17, clear of the list atoms 1 to 3. A repeated name keeps
                       // its handle, and later iterations find every name already present.
                       auto it = atoms.try_emplace(std::string(name), atoms.size() + 16).first;
                       return it->second;
                     },
                     sink);
  std::size_t tokens = 0;
  for (auto _ : state) {
    VornLexer lexer(sink);
    lexer.open(path);
    std::uint32_t append = 0;
    VornToken token;
    do {
      if (lexer.next(token) != VornStatus::kOk) state.SkipWithError("lexer stopped");
      // Starts again at word 0 when fewer than 64 words remain; the cells overwritten there are
      // not read again.
      if (words.size() - append < 64) append = 0;
      if (area.append(token, append) != VornStatus::kOk) state.SkipWithError("area full");
      ++tokens;
    } while (token.kind != VornToken::Kind::kEnd);
  }
  // The count covers all iterations and includes each end token; kIsRate divides it by the elapsed
  // time.
  state.counters["tokens/s"] = benchmark::Counter(static_cast<double>(tokens), benchmark::Counter::kIsRate);
  std::fclose(sink);
  std::filesystem::remove(path);
}
BENCHMARK(BM_TokenizeGeneratedSource)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
