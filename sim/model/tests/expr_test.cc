/*
 * Tests the expression commands: tokens are read into a tree, the tree is evaluated against a
 * design, and the result is printed in the current base. The table tests send their rows through
 * Expr::check(), which runs cmd_expr() on a TestHost and compares printed text, messages and
 * returned status. Later tests call the reading, printing and evaluating steps separately. The
 * design from view_design() and the global Expr_base outlive a single command, so a test that
 * changes either has to put it back.
 */
#include "sim/model/expr.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "sim/model/tests/view_design.h"
#include "sim/model/tests/value_testing.h"

namespace velquor::model {
namespace {

// Keeps messages in a string and printed text in a memory stream, so that a test can compare both.
// now() is fixed at 3, which is the 11 expected from ( now ).
class TestHost : public ExprHost {
 public:
  // Opened in the body, after buf_ and len_ have taken their initial values, because the stream
  // stores its buffer address and length in them.
  explicit TestHost(DesignView* d) : design_(d) { out_ = open_memstream(&buf_, &len_); }
  ~TestHost() override {
    // Closing comes first: it may still write to the buffer and update buf_, which then belongs to
    // the caller to free.
    std::fclose(out_);
    std::free(buf_);
  }
  // The severity doubles as the status, so a message of severity 200 also sets last_status() to
  // 200. No newline is added; the expected texts carry their own.
  int message(const char* id, int severity, const std::string& text) override {
    messages += std::string(id) + " " + text;
    status_ = severity;
    return severity;
  }
  std::uint32_t now() override { return 3; }
  int last_status() override { return status_; }
  void set_last_status(int s) override { status_ = s; }
  std::FILE* speak() override { return out_; }
  DesignView* design() override { return design_; }

  // Returns what was printed since the last call. The first flush brings buf_ and len_ up to date;
  // the rewind and second flush set the length back to 0, so the next text starts at the front.
  std::string output() {
    std::fflush(out_);
    std::string s(buf_, len_);
    std::rewind(out_);
    std::fflush(out_);
    return s;
  }

  std::string messages;

 private:
  DesignView* design_;
  int status_ = 0;
  std::FILE* out_;
  char* buf_ = nullptr;
  std::size_t len_ = 0;
};

// Splits at white space only, so test lines need blanks around each parenthesis: "( now )" gives
// three tokens, "(now)" would give one.
ExprTokens words(const std::string& line) {
  ExprTokens t;
  std::istringstream in(line);
  for (std::string w; in >> w;) t.push_back(w);
  return t;
}

std::string zeros(int n) { return std::string(n, '0'); }

struct ExprCase {
  const char* line;
  std::string out;      // what expr prints
  std::string message;  // messages printed, "" for none
  int status;
};

class Expr : public ::testing::Test {
 protected:
  // Expr_base is global and CommandsAndBase changes it, so it is set on both sides of each test.
  void SetUp() override { Expr_base = 'B'; }
  void TearDown() override { Expr_base = 'B'; }
  const testing::ViewDesign& d = testing::view_design();
  testing::StepView design{d};
  // Must stay declared after design, whose address it takes.
  TestHost host{&design};

  // Messages are cleared here and output() drains the stream, so a row sees only its own text. The
  // last status is not reset between rows.
  void check(const ExprCase& c) {
    host.messages.clear();
    const int status = cmd_expr(host, words(std::string("expr ") + c.line));
    EXPECT_EQ(host.output(), c.out) << c.line;
    EXPECT_EQ(host.messages, c.message) << c.line;
    EXPECT_EQ(status, c.status) << c.line;
  }
};

// Covers operators on constants. String positions count from 1: c is found at 3 and, from the
// right, at 6 in abcabc, and substr from 04 to 02 of abcde reads backwards as dcb. A failure
// during evaluation, such as div by 0, still prints a value of 32 u bits along with its message
// and status 200.
TEST_F(Expr, ValuesTable) {
  const ExprCase cases[] = {
      {"( add 03 %B1 )", "%B32%" + zeros(29) + "100\n", "", 0},
      {"( concat %B10 %X%4%f )", "%B6%101111\n", "", 0},
      {"3", "%B32%" + zeros(30) + "11\n", "", 0},
      {"( size %X%12%0 )", "%B32%" + zeros(28) + "1100\n", "", 0},
      {"( size ( string abc ) )", "%B32%" + zeros(30) + "11\n", "", 0},
      {"( index ( string abcabc ) ( string c ) )", "%B32%" + zeros(30) + "11\n", "", 0},
      {"( rindex ( string abcabc ) ( string c ) )", "%B32%" + zeros(29) + "110\n", "", 0},
      {"( mul 00 %Bu )", "%B32%" + zeros(32) + "\n", "", 0},
      {"( mul 06 07 )", "%B32%" + zeros(26) + "101010\n", "", 0},
      {"( mod 07 02 )", "%B32%" + zeros(31) + "1\n", "", 0},
      {"( div 07 00 )", "%B32%" + std::string(32, 'u') + "\n", "E13 divider is zero.\n", 200},
      {"( mul 02 %Bu )", "%B32%" + std::string(32, 'u') + "\n",
       "E11 mul requires integer oprerand.\n", 200},
      {"( exp %B1u 04 )", "%B4%111u\n", "", 0},
      {"( merge %B1010 %B1?0 )", "%B4%0110\n", "", 0},
      {"( hasu %Bu1 )", "%B1%1\n", "", 0},
      {"( hasdc %B?1 )", "%B1%1\n", "", 0},
      {"( has0 %B11 )", "%B1%0\n", "", 0},
      {"( has1 %B01 )", "%B1%1\n", "", 0},
      {"( parity %B0111 )", "%B1%1\n", "", 0},
      {"( isint %X%40%0 )", "%B1%0\n", "", 0},
      {"( isint 05 )", "%B1%1\n", "", 0},
      {"( isstr ( string a ) )", "%B1%1\n", "", 0},
      {"( isnull ( null ) )", "%B1%1\n", "", 0},
      {"( null )", "%B1%z\n", "", 0},
      {"( ne ( string a ) ( string b ) )", "%B1%1\n", "", 0},
      {"( match ( string abc ) ( string B ) )", "%B1%1\n", "", 0},
      {"( comp %B10u )", "%B3%01u\n", "", 0},
      {"( lt 03 05 )", "%B1%1\n", "", 0},
      {"( ge 03 05 )", "%B1%0\n", "", 0},
      {"( now )", "%B32%" + zeros(30) + "11\n", "", 0},
      {"( concat ( string ab ) ( string cd ) )", "'abcd'\n", "", 0},
      {"( substr ( string abcde ) 04 02 )", "'dcb'\n", "", 0},
      {"( string it's )", "'it\\'s'\n", "", 0},
  };
  for (const ExprCase& c : cases) check(c);
}

// Covers names from the design. A bare t yields its current state, /t.g.s, and next gives the one
// to follow, /t.s0. m has 8 words, so m@5 reads one while m@9 reports an illegal address and
// prints uuuu. Bit ranges work in either direction: r is 00000101, and substr r 00 02 takes bits
// 0, 1, 2 as 101.
TEST_F(Expr, FacilitiesTable) {
  const ExprCase cases[] = {
      {"r", "%B8%00000101\n", "", 0},
      {"( ref r )", "%B8%00000101\n", "", 0},
      {"( substr r 07 04 )", "%B4%0000\n", "", 0},
      {"( substr r 00 02 )", "%B3%101\n", "", 0},
      {"( cond %B1 a b )", "%B8%00000011\n", "", 0},
      {"( cond %Bu a b )", "%B8%00001111\n", "", 0},
      {"( match %B1? r )", "%B1%0\n", "", 0},
      {"( match %B?1 %B01 )", "%B1%1\n", "", 0},
      {"q", "%B4%zzzz\n", "", 0},
      {"sub.c", "%B8%11110000\n", "", 0},
      {"sub/c", "%B8%11110000\n", "", 0},
      {"/sub/x", "%B4%1u01\n", "", 0},
      {"( ref t.g.s )", "/t.g.s\n", "", 0},
      {"( eq t t.g.s )", "%B1%1\n", "", 0},
      {"( eq t t.s0 )", "%B1%0\n", "", 0},
      {"( width sub/c )", "%B32%" + zeros(28) + "1000\n", "", 0},
      {"sub/x", "%B4%1u01\n", "", 0},
      {"t", "/t.g.s\n", "", 0},
      {"( next t )", "/t.s0\n", "", 0},
      {"( eq t t )", "%B1%1\n", "", 0},
      {"( isstate t )", "%B1%1\n", "", 0},
      {"( cond %B0 t ( next t ) )", "/t.s0\n", "", 0},
      {"( next r )", "%B8%00000101\n", "", 0},
      {"m@5", "%B4%1010\n", "", 0},
      {"m@9", "%B4%uuuu\n", "E12 mref is Illegal address.\n", 200},
      {"( mref m 05 )", "%B4%1010\n", "", 0},
      {"( mnext m 05 )", "%B4%1010\n", "", 0},
      {"( mnext m %Bu )", "%B4%uuuu\n", "E12 mnext is Illegal address.\n", 200},
      {"( mwriting m %B1?1 )", "%B1%1\n", "", 0},
      {"( mwriting m %B11 )", "%B1%0\n", "", 0},
      {"( mwriting m %B1u )", "%B1%u\n", "E12 mwriting is Illegal address.\n", 200},
      {"( tasks t )", "%B32%" + zeros(30) + "10\n", "", 0},
      {"( ntasks t )", "%B32%" + zeros(30) + "11\n", "", 0},
      {"( width m )", "%B32%" + zeros(29) + "100\n", "", 0},
      {"( width t )", "%B32%" + zeros(32) + "\n", "", 0},
      {"( length m )", "%B32%" + zeros(28) + "1000\n", "", 0},
      {"( length r )", "%B32%" + zeros(31) + "1\n", "", 0},
      {"( writing r )", "%B1%1\n", "", 0},
      {"( starting t.k )", "%B1%1\n", "", 0},
      {"( staying t )", "%B1%1\n", "", 0},
      {"( nstaying t )", "%B1%0\n", "", 0},
  };
  for (const ExprCase& c : cases) check(c);
  // At least one row must have made the view refresh itself.
  EXPECT_GT(design.refreshes, 0);
}

// Unlike the evaluation failures above, these rows print no value at all, only a message. The
// wording depends on context: a bare zz is reported as a bad bit string, but after ref it is an
// unknown facility.
TEST_F(Expr, ParseErrorsTable) {
  const ExprCase cases[] = {
      {"( eq %B1? r )", "", "U04 '%B1?' is illegal bit-string spec.\n", 200},
      {"( cond %B10 a b )", "", "U06 Not a predicate.\n", 200},
      {"( substr r %Bu 04 )", "", "E11 substr requires integer oprerand.\n", 200},
      {"( exp r 00 )", "", "E11 expand requires integer oprerand.\n", 200},
      {"( add 01", "", "U11 Unexpected end of expression.\n", 200},
      {"( foo )", "", "U12 'foo' is unknown functor.\n", 200},
      {"( add 01 02 03 )", "", "U13 Too many arguments for add.\n", 200},
      {"( add ( string a ) 01 )", "", "U14 Illegal or Incompatibe operands for add.\n", 200},
      {"( concat ( string a ) 01 )", "", "U14 Illegal or Incompatibe operands for concat.\n", 200},
      {"( cond %B1 t r )", "", "U14 Illegal or Incompatibe operands for cond.\n", 200},
      {"zz", "", "U04 'zz' is illegal bit-string spec.\n", 200},
      {"%", "", "U04 '%' is illegal bit-string spec.\n", 200},
      {"( ref zz )", "", "I01 'zz' is unknwon facility.\n", 200},
      {"( tasks r )", "", "I02 'r' is illegal facility here.\n", 200},
      {"( next a )", "", "I02 'a' is illegal facility here.\n", 200},
      {"m", "", "I02 'm' is illegal facility here.\n", 200},
      {"r@1", "", "I02 'r' is illegal facility here.\n", 200},
      {"m@x", "", "U03 'x' is illegal integer spec.\n", 200},
  };
  for (const ExprCase& c : cases) check(c);
}

// Pins the nesting limit: 1000 levels are accepted and 1001 refused. An even number of complements
// gives back the original bit, hence %B1%1 for the first line.
TEST_F(Expr, DeepNestingIsRefusedNotOverflowed) {
  std::string line;
  for (int i = 0; i < 1000; ++i) line += "( comp ";
  line += "%B1";
  for (int i = 0; i < 1000; ++i) line += " )";
  check({line.c_str(), "%B1%1\n", "", 0});
  line = "( comp " + line + " )";
  check({line.c_str(), "", "U05 Illegal expression.\n", 200});
}

TEST_F(Expr, CommandsAndBase) {
  EXPECT_EQ(cmd_expr(host, words("expr")), 200);
  EXPECT_EQ(host.messages, "U00 Usage: expr <expression>\n");
  host.messages.clear();
  EXPECT_EQ(cmd_expr(host, words("exprn ( add 01 01 )")), 0);
  // exprn prints the same as expr but without the final newline.
  EXPECT_EQ(host.output(), "%B32%" + zeros(30) + "10");

  EXPECT_EQ(expr_base(host, words("setbase x")), 0);
  // A lower-case letter is accepted and stored in upper case.
  EXPECT_EQ(Expr_base, 'X');
  EXPECT_EQ(expr_base(host, words("setbase")), 0);
  EXPECT_EQ(host.output(), "setbase X ;\n");
  EXPECT_EQ(expr_base(host, words("setbase Q")), 200);
  EXPECT_EQ(host.messages, "U00 Usage: setbase { B | O | D | X }\n");
  // A refused letter leaves the base as it was.
  EXPECT_EQ(Expr_base, 'X');
  EXPECT_EQ(cmd_expr(host, words("expr r")), 0);
  EXPECT_EQ(host.output(), "%X8%05\n");
  expr_base(host, words("setbase D"));
  cmd_expr(host, words("expr ( add r 01 )"));
  // r is 5, so the sum is 6, printed in decimal under the base just set.
  EXPECT_EQ(host.output(), "%D32%6\n");

  // The status seen by ( status ) is the one before the command.
  host.set_last_status(100);
  cmd_expr(host, words("expr ( status )"));
  EXPECT_EQ(host.output(), "%D32%100\n");
  EXPECT_EQ(host.last_status(), 100);
}

// Prints trees that were read but not evaluated. Names come out as full paths, and size of a
// constant is already replaced by its result: %B101 has 3 bits, printed as 11. The rindex call
// keeps its form.
TEST_F(Expr, PrintedForm) {
  struct Case {
    const char* line;
    const char* want;
  } cases[] = {
      {"( rindex ( string a ) ( string b ) )", " ( rindex ( string 'a' ) ( string 'b' ) )"},
      {"( add r %B1 )", " ( add ( ref /r ) %B1%1 )"},
      {"( mref m 02 )",
       " ( mref /m %B32%"
       "00000000000000000000000000000010 )"},
      {"( size %B101 )", " %B32%00000000000000000000000000000011"},
  };
  for (const Case& c : cases) {
    const ExprTokens t = words(c.line);
    std::size_t pos = 0;
    ExprTree tree = expr_read(host, t, pos);
    ASSERT_NE(tree, nullptr) << c.line;
    EXPECT_EQ(pos, t.size());
    expr_print(host, tree.get(), host.speak());
    EXPECT_EQ(host.output(), c.want);
  }
}

// Successive calls share pos, each starting where the one before stopped: X10 is hexadecimal 16,
// then the parenthesised sum gives 2.
TEST_F(Expr, IntegerAndBitsFromTokens) {
  ExprTokens t = words("X10 ( add 01 01 ) %B1u");
  std::size_t pos = 0;
  const std::uint32_t* n = get_int_expr(host, t, pos);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(*n, 16u);
  n = get_int_expr(host, t, pos);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(*n, 2u);
  EXPECT_EQ(get_int_expr(host, t, pos), nullptr);  // not fully known
  // Token 6 is %B1u. Setting pos outright avoids relying on where the refused call left it. As
  // bits the same token is accepted, with width 2.
  pos = 6;
  VALUE* v = get_bits_expr(host, t, pos);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->width, 2);
  value_free(v);
}

// A tree is evaluated again and again against changing state.
TEST_F(Expr, ReevaluationSeesNewValues) {
  const ExprTokens t = words("( add r 01 )");
  std::size_t pos = 0;
  ExprTree tree = expr_read(host, t, pos);
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(expr_eval(host, tree.get()), 0);
  EXPECT_EQ(*value_to_int(tree->value), 6u);
  // The design is shared with other tests, so r's value is copied before it is overwritten. The
  // checks that follow are EXPECTs, which do not return early and skip the restore.
  VALUE* was = value_cpy(d.r->value, nullptr);
  testing::to_value(testing::known_bits(41, 8), d.r->value);
  // The same tree, not read again, must now give 41 + 1 = 42 instead of 5 + 1 = 6.
  EXPECT_EQ(expr_eval(host, tree.get()), 0);
  EXPECT_EQ(*value_to_int(tree->value), 42u);
  value_cpy(was, d.r->value);
  value_free(was);
}

}  // namespace
}  // namespace velquor::model
