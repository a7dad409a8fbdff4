#include "netlist/utils/cellxlate/hsl_parser.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace velquor::cellxlate {
namespace {

// Parses text; returns the result and fills the error text.
ParseResult parse(const std::string& text, std::vector<Cell>& cells, std::string& errors) {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* err = open_memstream(&buffer, &size);
  ParseResult r = parse_hsl(text, cells, err);
  std::fclose(err);
  errors.assign(buffer, size);
  std::free(buffer);
  return r;
}

const char* const kCellHead = "name: c;\next: A, B, Y;\n";

struct Case {
  const char* what;
  std::string text;
  ParseResult result;
  const char* error;  // expected error text, for failures
};

TEST(HslParser, AcceptsExactlyTheLanguage) {
  const Case cases[] = {
      {"empty file", "", kParsed, ""},
      {"only a quoted string", "\"x; y\"\n", kParsed, ""},
      {"library of no cells", "ident: lib; cend;", kParsed, ""},
      {"bare cell", std::string(kCellHead) + "end;", kParsed, ""},
      {"upper-case keywords", "NAME: c; EXT: A; INPUTS: .A; END;", kParsed, ""},
      {"skipped header with a quoted semicolon",
       std::string(kCellHead) + "date: 2001/12/03 \"a ; b\" more;\nend;", kParsed, ""},
      {"skipped behaviour section",
       std::string(kCellHead) + "behavior-section; if ; x := y; end; end-section;\nend;",
       kParsed, ""},
      {"all connection forms",
       std::string(kCellHead) +
           "types: t(a #inputs, y #outputs); t: u1, u2(p, q);\nend-types;\n"
           "net-section;\n = .A;\n = (.A);\n = from(u1.a);\n = to(u1.a);\n"
           " = (.A)(u1.a);\n = from(.A)(u1.a);\n = (.A)to(u1.a);\n"
           " s, 3:4 = from(u1.y)to(u2.a, .B);\nend-section;\nend;",
       kParsed, ""},
      {"port alias", std::string(kCellHead) + "outputs: .Y = q<1:0>, .B;\nend;", kParsed, ""},
      {"port without its dot", std::string(kCellHead) + "inputs: A;\nend;", kParseError,
       "line(3) : parse error\n"},
      {"blank inside to(",
       std::string(kCellHead) + "types: t; t: u1; end-types;\nnet-section;\n = to (.A);\n"
                                "end-section;\nend;",
       kParseError, "line(5) : parse error\n"},
      {"statement without =",
       std::string(kCellHead) + "types: t; t: u1; end-types;\nnet-section;\n from( u1.Y );\n"
                                "end-section;\nend;",
       kParseError, "line(5) : parse error\n"},
      {"mixed-case End", std::string(kCellHead) + "End;\n", kParseError,
       "line(3) : parse error\n"},
      {"types section without an instance declaration",
       std::string(kCellHead) + "types: t;\nend-types;\nend;", kParseError,
       "line(4) : parse error\n"},
      {"cell cut off in a skipped header", std::string(kCellHead) + "date: x\n", kParseError,
       "line(4) : parse error\n"},
      {"text after cend", "ident: l; cend; name: c; ext: A; end;", kParseError,
       "line(1) : parse error\n"},
      {"huge range", std::string(kCellHead) + "inputs: .a<0:999999999>;\nend;", kParseError,
       "line(3) : name range too large\n"},
  };
  for (const Case& c : cases) {
    std::vector<Cell> cells;
    std::string errors;
    EXPECT_EQ(parse(c.text, cells, errors), c.result) << c.what;
    EXPECT_EQ(errors, c.error) << c.what;
  }
}

TEST(HslParser, ExpandsNamesInTheWrittenDirection) {
  std::vector<Cell> cells;
  std::string errors;
  ASSERT_EQ(parse("name: c; ext: a<3:0>, b<1:2>, c<5>, d<2:2>, 7, 1:0;\n"
                  "types: t; t: u<0:1,2:3>, v<1,0>, w<1:0,4>; end-types; end;",
                  cells, errors),
            kParsed);
  ASSERT_EQ(cells.size(), 1u);
  const Cell& c = cells[0];
  using S = std::vector<std::string>;
  EXPECT_EQ(c.ext[0].strings, (S{"a[3]", "a[2]", "a[1]", "a[0]"}));
  EXPECT_EQ(c.ext[1].strings, (S{"b[1]", "b[2]"}));
  EXPECT_EQ(c.ext[2].strings, (S{"c[5]"}));
  EXPECT_EQ(c.ext[3].strings, (S{"d[2]"}));
  EXPECT_EQ(c.ext[4].strings, (S{"[7]"}));
  EXPECT_EQ(c.ext[5].strings, (S{"[1]", "[0]"}));
  const InstanceDecl& d = c.decls[0].instance_decls[0];
  EXPECT_EQ(d.instances[0].name.strings, (S{"u[0][2]", "u[0][3]", "u[1][2]", "u[1][3]"}));
  EXPECT_EQ(d.instances[1].name.strings, (S{"v[1][0]"}));
  EXPECT_EQ(d.instances[2].name.strings, (S{"w[1][4]", "w[0][4]"}));
}

}  // namespace
}  // namespace velquor::cellxlate
