/*
 * Checks the HSL parser from two sides: which texts it accepts, with the exact error text for
 * those it refuses, and what tree it builds. The first test runs a table of texts through parse();
 * the other two walk the value of hsl_result() with car and cdr. A cell is a list of its name, its
 * ext names and then its declarations, which are headed by markers from hsl_markers(). The tree
 * tests release the whole list at the end, after the last look at its parts.
 */
#include "netlist/utils/cellxlate/hsl_parser.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/temp_files.h"

namespace velquor::cellxlate {
namespace {

namespace ol = velquor::objlib;

// Parses text; returns the result and fills the error text.
ParseResult parse(const std::string& text, std::string& errors) {
  hsl_init();
  hsl_end(nullptr);
  // A fresh stream for each call keeps the reports of one text apart from those of the next.
  test_support::TempStream err;
  ParseResult r = parse_hsl(text, err);
  errors = err.text();
  return r;
}

const char* const kCellHead = "name: c;\next: A, B, Y;\n";

struct Case {
  const char* what;
  std::string text;
  ParseResult result;
  const char* error;  // expected error text, for failures
};

// Keywords pass in lower or upper case but not as "End", and "to(" must be written without a
// blank. A quoted semicolon does not end a skipped header, and the "end;" inside a
// behavior-section does not end the cell.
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
    std::string errors;
    EXPECT_EQ(parse(c.text, errors), c.result) << c.what;
    // For accepted texts the expected error is empty, so a stray report fails the case too.
    EXPECT_EQ(errors, c.error) << c.what;
  }
}

// The strings of a name value, and the nth element of a list.
std::vector<std::string> strings(ol::Object* name) {
  // Takes a single string as well as a range, so callers need not know which one a name became.
  std::vector<std::string> out;
  for_each_string(name, [&](ol::String* s) { out.emplace_back(s->view()); });
  return out;
}

// Counts from zero and needs a list of more than n elements.
ol::Object* nth(ol::Object* list, int n) {
  while (n-- > 0) list = cdr(list);
  return car(list);
}

// Ranges run from the first number to the second, up or down. With several indices the last one
// runs fastest: u<0:1,2:3> gives [0][2], [0][3], [1][2], [1][3]. A number without a name becomes a
// bare index, as 7 gives [7].
TEST(HslParser, ExpandsNamesInTheWrittenDirection) {
  std::string errors;
  ASSERT_EQ(parse("name: c; ext: a<3:0>, b<1:2>, c<5>, d<2:2>, 7, 1:0;\n"
                  "types: t; t: u<0:1,2:3>, v<1,0>, w<1:0,4>; end-types; end;",
                  errors),
            kParsed);
  ol::Object* cells = hsl_result();
  ASSERT_NE(cells, nullptr);
  ASSERT_EQ(cdr(cells), nullptr);
  ol::Object* cell = car(cells);
  EXPECT_EQ(ol::as_string(car(cell))->view(), "c");
  ol::Object* ext = car(cdr(cell));
  using S = std::vector<std::string>;
  EXPECT_EQ(strings(nth(ext, 0)), (S{"a[3]", "a[2]", "a[1]", "a[0]"}));
  EXPECT_EQ(strings(nth(ext, 1)), (S{"b[1]", "b[2]"}));
  EXPECT_EQ(strings(nth(ext, 2)), (S{"c[5]"}));
  // A single index makes a plain string and not a range of one.
  EXPECT_FALSE(is_range(nth(ext, 2)));
  EXPECT_EQ(strings(nth(ext, 3)), (S{"d[2]"}));
  EXPECT_EQ(strings(nth(ext, 4)), (S{"[7]"}));
  EXPECT_EQ(strings(nth(ext, 5)), (S{"[1]", "[0]"}));
  // The two cdr calls step over the cell's name and its ext list, which leaves the declarations.
  ol::Object* types = nth(cdr(cdr(cell)), 0);
  EXPECT_EQ(car(types), hsl_markers().Dcl_Types);
  // Behind the marker and the component types come the instance declarations; the outer cdr steps
  // over the head of the first one to its instances.
  ol::Object* instances = cdr(nth(cdr(cdr(types)), 0));
  EXPECT_EQ(strings(car(nth(instances, 0))), (S{"u[0][2]", "u[0][3]", "u[1][2]", "u[1][3]"}));
  EXPECT_EQ(strings(car(nth(instances, 1))), (S{"v[1][0]"}));
  EXPECT_EQ(strings(car(nth(instances, 2))), (S{"w[1][4]", "w[0][4]"}));
  // Equal names are one shared string.
  EXPECT_EQ(car(nth(instances, 0)), car(nth(instances, 0)));
  EXPECT_EQ(car(car(cdr(nth(cdr(cdr(types)), 0)))), car(car(cdr(nth(cdr(cdr(types)), 0)))));
  ol::obj_release(cells);
}

TEST(HslParser, BuildsTheTreeOfADeclarationAndAStatement) {
  std::string errors;
  ASSERT_EQ(parse("name: c; ext: A, B;\n"
                  "inputs: .A = s, .B;\n"
                  "types: t(a #inputs, y #outputs); t: u1(k); end-types;\n"
                  "net-section; x = from(u1.y) to(.B); = (.A); end-section; end;",
                  errors),
            kParsed)
      << errors;
  ol::Object* cells = hsl_result();
  ol::Object* decls = cdr(cdr(car(cells)));
  const HslMarkers& m = hsl_markers();
  ol::Object* inputs = nth(decls, 0);
  EXPECT_EQ(car(inputs), m.Dcl_Input);
  // A declared port is a pair of its name and its alias, and the alias is null when none is
  // written.
  ol::Object* first_port = nth(cdr(inputs), 0);
  EXPECT_EQ(ol::as_string(car(first_port))->view(), "A");
  EXPECT_EQ(ol::as_string(cdr(first_port))->view(), "s");
  EXPECT_EQ(cdr(nth(cdr(inputs), 1)), nullptr);  // no alias
  // Declarations stay in the order of the text: inputs is 0, types is 1 and net-section is 2.
  ol::Object* net = nth(decls, 2);
  EXPECT_EQ(car(net), m.Dcl_Net);
  // A statement is (left names . (first pins . second pins)): the two pin lists form a pair, not a
  // list. A pin is (instance . port).
  ol::Object* st = nth(cdr(net), 0);
  EXPECT_EQ(strings(car(car(st))), (std::vector<std::string>{"x"}));
  ol::Object* first_pin = car(car(cdr(st)));
  EXPECT_EQ(ol::as_string(car(first_pin))->view(), "u1");
  EXPECT_EQ(ol::as_string(cdr(first_pin))->view(), "y");
  // cdr(cdr(st)) is itself the second pin list, so one car is enough to reach the pin .B.
  ol::Object* second_pin = car(cdr(cdr(st)));
  EXPECT_EQ(car(second_pin), nullptr);  // a pin of the cell itself
  ol::Object* bare = nth(cdr(net), 1);
  EXPECT_EQ(car(bare), nullptr);         // no left names
  EXPECT_EQ(cdr(cdr(bare)), nullptr);    // one pin list
  ol::obj_release(cells);
}

}  // namespace
}  // namespace velquor::cellxlate
