/*
 * Checks the path from raw text to model: the tokenizer first, then the NLD module reader and the
 * PCD cell reader built on it. Tables of small, mostly broken inputs pin down the exact message,
 * its line number and whether reading goes on. Larger inputs then check what the accepted forms
 * leave in the model, and the last test checks that extreme nesting ends with a message.
 */
#include <gtest/gtest.h>

#include "netlist/core/tests/support.h"
#include "netlist/core/tokenizer.h"

namespace velquor::netlist {
namespace {

using testing::CapturedModel;

TEST(Tokenizer, ClassesEscapesCommentsAndLines) {
  int line = 1;
  // An @ takes the special meaning from the next character, so a@(b is one word. A slash is an
  // edge at the start of a word but an ordinary character inside a/b. An @ at the end of a comment
  // line carries the comment on to the next line, a carriage return stays in the word, and a lone
  // @ at the end of the text gives an empty word.
  Tokenizer t("(a@(b /x ^~ a/b ; comment@\ncontinued\n u1@.x u1.x@.y\r )@", line);
  std::vector<std::pair<int, std::string>> got;
  for (int c = t.next(); c != kTokEnd; c = t.next()) got.push_back({c, t.text()});
  EXPECT_EQ(got, (std::vector<std::pair<int, std::string>>{
                     {kTokParen, "("}, {kTokWord, "a(b"}, {kTokEdge, "/"}, {kTokWord, "x"},
                     {kTokCaret, "^"}, {kTokTilde, "~"}, {kTokWord, "a/b"}, {kTokWord, "u1.x"},
                     {kTokWord, "u1.x.y\r"}, {kTokParen, ")"}, {kTokWord, ""}}));
  // Two newlines were passed, both inside the comment, and they count all the same: 1 + 2 = 3.
  EXPECT_EQ(line, 3);
  int l2 = 1;
  Tokenizer t2("u1@.x u1.x@.y", l2);
  t2.next();
  // The one dot is escaped and so does not separate a component from its pin. The plain text of
  // both words shows dots alike, which is why the tokenizer has to remember which were escaped.
  EXPECT_EQ(t2.first_plain_dot(), std::string::npos);
  t2.next();
  // In u1.x@.y the plain dot is at position 2, right after u1; raw still shows the @ that the
  // plain text drops.
  EXPECT_EQ(t2.first_plain_dot(), 2u);
  EXPECT_EQ(t2.raw(), "u1.x@.y");
  int l3 = 1;
  // One character more than the longest word allowed.
  std::string long_word(2048, 'w');
  Tokenizer t3(long_word, l3);
  EXPECT_EQ(t3.next(), kTokTooLong);
}

// One input with the reader's return value and the complete error text expected, empty when there
// should be none.
struct ReaderCase {
  const char* name;
  const char* text;
  int result;
  const char* err;
};

TEST(NldReader, Messages) {
  const ReaderCase cases[] = {
      {"only the head", "(def-module top)", 0, ""},
      {"bad name", "(def-module other)", 1, "??error on line 1: 'other' is bad module name\n"},
      {"head", "(def-modul top)", 1, "??syntax error on line 1\n"},
      {"missing close", "(def-module top\n(def-pin a type input)\n", 1,
       "??syntax error on line 3\n"},
      {"bare word", "(def-module top\n a)", 1, "??syntax error on line 2\n"},
      {"unknown type", "(def-module top (def-pin a type sideways))", 1,
       "??syntax error on line 1\n"},
      {"undeclared pin", "(def-module top\n;note@\n more\n (def-net a))", 1,
       "??error on line 4: class_pin_name(a) is not defined\n"},
      {"undeclared component", "(def-module top (def-pin a type input) (def-net a u9.in))", 1,
       "??error on line 1: 'u9' is not defined component\n"},
      {"component twice", "(def-module top (def-comp inv- u1 u1))", 0,
       "??error on line 1: submod_name(u1) is doubly assigned\n"},
      {"component pin twice",
       "(def-module top (def-pin a type input) (def-pin b type input) (def-comp inv- u1)\n"
       " (def-net a u1.in)\n (def-net b u1.in))",
       0, "??error on line 3: submod_pin_name(in) is double asigned\n"},
      {"pin redeclared after use",
       "(def-module top (def-pin a type input) (def-net a)\n (def-pin a type output))", 0,
       "??error on line 2: class_pin_name(a) is doubly assigned\n"},
      {"pin in two nets", "(def-module top (def-pin a type input) (def-net a)\n (def-net a))", 1,
       "??error on line 2: class_pin_name(a) is doubly assigned\n"},
      {"unused pin used", "(def-module top (def-pin a type unused) (def-net a))", 0,
       "??error UNUSED class pin(top.a) is used\n"},
      {"skipped forms", "(def-module top () (def-symbol (a (b)) c) (def-pin a type input))", 0,
       ""},
      {"eof in a skipped form", "(def-module top (def-symbol (a\n", 1,
       "??syntax error on line 2\n"},
      {"comp with a form", "(def-module top (def-comp inv- (u1)))", 1,
       "??syntax error on line 1\n"},
  };
  for (const ReaderCase& c : cases) {
    // A fresh model for each case keeps names, messages and error counts from leaking into the
    // next.
    CapturedModel cm;
    // No case reports more than one error, so the count is 1 whenever a message is expected.
    int errors_expected = std::string(c.err).empty() ? 0 : 1;
    EXPECT_EQ(cm.nld("top", c.text), c.result) << c.name;
    EXPECT_EQ(cm.err(), c.err) << c.name;
    EXPECT_EQ(cm.m.error, errors_expected) << c.name;
  }
}

TEST(NldReader, WordOverTheLimit) {
  CapturedModel cm;
  std::string text = "(def-module top\n (def-pin " + std::string(2048, 'p') + " type input))";
  EXPECT_EQ(cm.nld("top", text), 1);
  EXPECT_EQ(cm.err(), "??error on line 2: word longer than 2047 characters\n");
  CapturedModel at_limit;
  // A word of exactly 2047 characters is still accepted.
  text = "(def-module top\n (def-pin " + std::string(2047, 'p') + " type input))";
  EXPECT_EQ(at_limit.nld("top", text), 0);
}

TEST(NldReader, MeaningOfTheForms) {
  CapturedModel cm;
  // The bad last member ends the file with 1, but what was read before it stays in the model, and
  // the checks below look at that.
  ASSERT_EQ(cm.nld("top",
                   "(def-module top (def-pin a type input note clock) (def-pin b type bidirect)\n"
                   " (def-pin c note static) (def-pin d type input type output)\n"
                   " (def-comp sub u1 u0) (def-comp lonely) (def-comp)\n"
                   " (def-net a u1.x.y u1@.x) )"),
            1);  // u1@.x is the module pin "u1.x", which is not declared
  Model& m = cm.m;
  Class* top = m.search_class(m.atom("top"));
  Pin* a = m.find_class_pin(top, m.atom("a"));
  EXPECT_EQ(a->type, kInput);
  EXPECT_EQ(a->note, kNoteClock);
  EXPECT_EQ(a->declared_note, kNoteClock);
  Pin* b = m.find_class_pin(top, m.atom("b"));
  // A bidirect pin has no type of its own here: it is stored as tristate with a bidirect note.
  EXPECT_EQ(b->type, kTristate);
  EXPECT_EQ(b->note, kNoteBidirect);
  // A note alone leaves the type undefined.
  EXPECT_EQ(m.find_class_pin(top, m.atom("c"))->type, kUndefined);
  // When a pin form gives two types, the later one wins.
  EXPECT_EQ(m.find_class_pin(top, m.atom("d"))->declared_type, kOutput);
  // A def-comp without instance names still makes the class known, and an empty def-comp is
  // accepted.
  EXPECT_NE(m.search_class(m.atom("lonely")), nullptr);
  Submod* u1 = m.search_class_submod(top, m.atom("u1"));
  ASSERT_NE(u1, nullptr);
  // The word u1.x.y is split at its first plain dot, into component u1 and pin x.y.
  EXPECT_EQ(u1->pins->name->name, "x.y");
  EXPECT_EQ(cm.err(), "??error on line 4: class_pin_name(u1.x) is not defined\n");
  // The net's dots run from the last member read to the first.
  EXPECT_EQ(top->nets->dots->pin->name->name, "x.y");
  // The failed member added nothing to the net, so the first member a directly follows x.y.
  EXPECT_EQ(top->nets->dots->next->pin, a);
}

TEST(PcdReader, Messages) {
  // Several cases turn on small rules. Zero has to be written as 0, so power 0.0 fails. In (-5 1)
  // the sign belongs to the number, which leaves the form without an operator. A setup form needs
  // terms of both signs, and (+ /ck /d) has just one. A max limit may be given once for a pin and
  // may not contain a variable such as ?v.
  const ReaderCase cases[] = {
      {"good", testing::kInvPcd, 0, ""},
      {"no type", "(def-module inv- (def-pin in note clock))", 1,
       "??error on line 1 pin(in) has no type\n"},
      {"pin not found", "(def-module inv- (def-pin in type input)\n (def-function nout ^in))", 1,
       "??error on line 2: pin(nout) is not found\n"},
      {"number rule", "(def-module inv- power 0.0)", 1, "??syntax error on line 1\n"},
      {"attribute without value", "(def-module inv- area)", 1, "??syntax error on line 1\n"},
      {"operator glued to a number",
       "(def-module inv- (def-pin in type input load (-5 1)))", 1, "??syntax error on line 1\n"},
      {"connection twice",
       "(def-module inv- (def-pin a type input) (def-connection a)\n (def-connection a))", 1,
       "??error on line 2: class_pin_name(a) is doubly assigned\n"},
      {"setup of one sign",
       "(def-module inv- (def-pin d type input) (def-pin ck type input note clock)\n"
       " (def-constraint s (+ /ck /d) type setup))",
       1, "??error opt_type(setup) is miss match for form in inv-\n"},
      {"max twice",
       "(def-module inv- (def-pin in type input) (def-pin o type output)\n"
       " (def-function o (true))\n"
       " (def-constraint c1 (- 4 ~o) type max) (def-constraint c2 (- 4 ~o) type max))",
       1, "??error opt_type(max) is miss match or multiple set for form in inv-\n"},
      {"max with a variable",
       "(def-module inv- (def-pin o type output) (def-function o (true))\n"
       " (def-constraint c1 (- 4 ~o ?v) type max))",
       1, "??error opt_type(max) is miss match for form in inv-\n"},
  };
  for (const ReaderCase& c : cases) {
    CapturedModel cm;
    EXPECT_EQ(cm.cell("inv-", c.text), c.result) << c.name;
    EXPECT_EQ(cm.err(), c.err) << c.name;
  }
}

TEST(PcdReader, FileNamesAndSecondCopies) {
  CapturedModel cm;
  Class* c = nullptr;
  // The module name must agree with the file name. On a mismatch no class is made, so the pointer
  // stays null and b is unknown afterwards.
  EXPECT_EQ(read_cell_pcd(cm.m, "(def-module b)", "a.pcd", &c), 1);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(cm.m.search_class(cm.m.atom("b")), nullptr);
  EXPECT_EQ(cm.err(), "??error on line 1: 'a.pcd' is bad file name\n");
  EXPECT_EQ(cm.cell("inv-", testing::kInvPcd), 0);
  // The text is cut short on purpose: a cell already installed is skipped after its name, so the
  // rest is not read and the result is 0 with a notice on the output.
  EXPECT_EQ(cm.cell("inv-", "(def-module inv- this is not read"), 0);
  EXPECT_EQ(cm.out(), "    skip this (module 'inv-.pcd' is already installed)\n");
  // The state is set by hand to stand for a class that did not come from a good cell file; the
  // same name then counts as an error instead of a skip.
  cm.m.search_class(cm.m.atom("inv-"))->state = kStateError;
  EXPECT_EQ(cm.cell("inv-", testing::kInvPcd), 1);
  EXPECT_NE(cm.err().find("module 'inv-' is already installed as another type"),
            std::string::npos);
}

TEST(PcdReader, FunctionsFormsDriveAndLimits) {
  CapturedModel cm;
  // The delays to out have load factors 0.5 and 0.25, whose inverses are 2 and 4, so the drive
  // checked below is 2.
  ASSERT_EQ(cm.cell("c-", "(def-module c-\n"
                          " (def-pin a type input) (def-pin b type input)\n"
                          " (def-pin x type output note scan_out load 2.5)\n"
                          " (def-pin y type output) (def-pin out type output)\n"
                          " (def-function ^out (and a ^b))\n"
                          " (def-function y (or (and a b) a))\n"
                          " (def-function x ^a)\n"
                          " (def-delay %a /out (+ 0.2 (* 0.5 ~out)))\n"
                          " (def-delay /a /out (+ 0.2 (* 0.25 ~out)))\n"
                          " (def-delay /a /x (- 3 ~out /a))\n"
                          " (def-constraint least (- ~a 2) type min)\n"
                          " (def-constraint k (- 10 2 3 ~out) type max)\n"
                          " power 1e-3 area 0 gates 2 cell_name C1)"),
            0);
  Model& m = cm.m;
  Class* c = m.search_class(m.atom("c-"));
  // Functions are held newest first: index 2 is out, 1 is y and 0 is x.
  ASSERT_EQ(c->functions.size(), 3u);
  // The letters describe the output and then each operand: n for an inverted pin, p for a plain
  // one. Thus ^out with a and ^b gives npn.
  EXPECT_EQ(c->functions[2]->signature->name, "npn");
  EXPECT_EQ(c->functions[2]->shape, 1);
  EXPECT_EQ(c->functions[2]->op, m.and_v);
  // An f marks an operand that is itself a form: y is plain, then comes the inner and, then plain
  // a. The nested form also raises the shape to 2.
  EXPECT_EQ(c->functions[1]->signature->name, "pfp");
  EXPECT_EQ(c->functions[1]->shape, 2);
  EXPECT_EQ(c->functions[0]->signature->name, "pn");
  // A function that is a single pin has no operator word, and ninv_v is stored as its operator.
  EXPECT_EQ(c->functions[0]->op, m.ninv_v);
  Pin* x = m.find_class_pin(c, m.atom("x"));
  EXPECT_EQ(x->note, kNoteScanOut);
  ASSERT_EQ(x->load->size(), 1u);
  EXPECT_EQ((*x->load)[0].constant, 2.5);
  // (- 3 ~out /a): newest first, the later terms negated.
  const Form& f = c->delays[0]->form;
  // Delays are newest first too, so index 0 is the third one, from a to x. Its terms run /a, then
  // ~out, then the constant 3.
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].kind, kTermEvent);
  EXPECT_EQ(f[0].edge, '/');
  EXPECT_EQ(f[0].coefficient, -1);
  EXPECT_EQ(f[1].kind, kTermLoad);
  EXPECT_EQ(f[2].constant, 3);
  // Drive: the smallest 1/k over the delays ending at the pin.
  EXPECT_EQ(m.find_class_pin(c, m.atom("out"))->drive, 2);
  // The constraint (- ~a 2) of type min gives pin a the constant 2 as its least load.
  EXPECT_EQ(m.find_class_pin(c, m.atom("a"))->min_load, 2);
  // Three constants fold into their signed sum: 10 - 2 - 3.
  EXPECT_EQ(m.find_class_pin(c, m.atom("out"))->max_load, 5);
  EXPECT_EQ(c->power, 0.001);
  EXPECT_EQ(c->cell_name->name, "C1");
  // x has no delay ending at it with its own load; y has none at all.
  EXPECT_EQ(cm.out(),
            "\t??warning output_pin(x) has no delay info.\n"
            "\t??warning output_pin(y) has no delay info.\n");
  // Both missing delays count as warnings, and the file is still read with result 0.
  EXPECT_EQ(m.warning, 2);
}

TEST(PcdReader, ConstantCellsNeedNoDelay) {
  CapturedModel cm;
  // The output is fixed to true, so no delay is asked for and no warning appears; the drive keeps
  // its unset value.
  ASSERT_EQ(cm.cell("high-", "(def-module high- (def-pin out type output)"
                             " (def-function out (true)))"),
            0);
  EXPECT_EQ(cm.out(), "");
  EXPECT_EQ(cm.m.find_class_pin(cm.m.search_class(cm.m.atom("high-")), cm.m.atom("out"))->drive,
            kUnsetHigh);
}

// Zero is accepted as the bare word 0, while 0.0, -0 and 0e0 are refused. Trailing letters are
// refused as well, but 2.5.1 passes with the value 2.5 of its leading part.
TEST(ChkAtof, NumberRule) {
  struct {
    const char* word;
    bool ok;
    double value;
  } cases[] = {{"0", true, 0}, {"0.0", false, 0}, {"-0", false, 0}, {"0e0", false, 0},
               {"1e-3", true, 0.001}, {"-1.5", true, -1.5}, {"", false, 0}, {"1x", false, 0},
               {"2.5.1", true, 2.5}};
  for (auto& c : cases) {
    // Starts as the opposite of the expected answer, so a chk_atof that forgets to set it is
    // caught.
    bool ok = !c.ok;
    double v = chk_atof(c.word, &ok);
    EXPECT_EQ(ok, c.ok) << c.word;
    EXPECT_EQ(v, c.value) << c.word;
  }
}

TEST(PcdReader, NestingDeeperThanTheReaderFollows) {
  // Deep enough that following it would end on the stack, not with a message.
  const int n = 100000;
  std::string deep_function = "(def-module deep-\n (def-pin in type input)\n (def-pin out type output)\n"
                              " (def-function out ";
  // Each round opens one more form; the matching parentheses are added below, with two more for
  // the function form and the module, so that depth is the one thing wrong with the text.
  for (int i = 0; i < n; ++i) deep_function += "(and ";
  deep_function += "in";
  deep_function += std::string(n, ')') + "))\n";
  std::string deep_delay = "(def-module deep-\n (def-pin in type input)\n (def-pin out type output)\n"
                           " (def-delay /in /out ";
  // Delay expressions are nested in the same way, so the depth limit is checked for functions and
  // for delays.
  for (int i = 0; i < n; ++i) deep_delay += "(+ ";
  deep_delay += "1" + std::string(n, ')') + "))\n";
  for (const std::string& text : {deep_function, deep_delay}) {
    testing::CapturedModel c;
    // The nesting message names the model's current file, which has to be set here because the
    // text is passed in directly.
    c.m.file = "lib/deep-.pcd";
    EXPECT_EQ(c.cell("deep-", text), 1);
    EXPECT_EQ(c.err(), "??error lib/deep-.pcd on line 4: forms nested deeper than 1000\n");
  }
}

}  // namespace
}  // namespace velquor::netlist
