/*
 * Runs HSL text through the parser and the elaboration and compares the NLD text, the reports and
 * the error value with what is expected. translate() takes the whole path in one call, and
 * lines_with() picks the lines to compare. The expected def-net lines depend on order, so they
 * also pin down how nets merge and in which order members are written. The last test instead
 * watches the object library's memory count and string counts across a repeated run.
 */
#include "netlist/utils/cellxlate/elaborate.h"

#include <gtest/gtest.h>

#include <string>

#include "netlist/utils/cellxlate/hsl_parser.h"
#include "netlist/utils/objlib/memory.h"
#include "tests/support/temp_files.h"

namespace velquor::cellxlate {
namespace {

struct Written {
  std::string nld;     // every module, in the order hsl_make returns them
  std::string errors;  // reports of the elaboration
  int sorrel_error = 0;
};

Written translate(const std::string& hsl) {
  hsl_init();
  EXPECT_EQ(parse_hsl(hsl, stderr), kParsed);
  test_support::TempStream err, out;
  Elaboration e;
  e.err = err;
  objlib::Object* modules = hsl_make(e);
  for_each(modules, [&](objlib::Object* r) { print_nld(module_of(r), out); });
  // The text is printed before this release, because a module takes its ports, instances and nets
  // with it.
  objlib::obj_release(modules);
  return Written{out.text(), err.text(), e.sorrel_error};
}

// The lines of an NLD text that start with the given word.
std::string lines_with(const std::string& nld, const std::string& word) {
  std::string out;
  std::size_t pos = 0;
  while (pos < nld.size()) {
    std::size_t end = nld.find('\n', pos);
    std::string line = nld.substr(pos, end - pos + 1);
    // The leading tab keeps a def-module line out, as that one starts without a tab.
    if (line.starts_with("\t(" + word)) out += line;
    pos = end + 1;
  }
  return out;
}

TEST(Elaborate, PairingRestartsShorterListsAndMergesNets) {
  // One signal, one and two ports: two steps, all four ports on one net, written once.
  Written w = translate(
      "name: c; ext: A;\n"
      "types: t(a #inputs, y #outputs); t: u1, u2, u3; end-types;\n"
      "net-section; X = from( u1.y ) to( u2.a, u3.a ); end-section; end;");
  // The members were joined in the order X, u1.y, u2.a, u3.a and come out last first; X is a
  // signal inside the cell and is not written.
  EXPECT_EQ(lines_with(w.nld, "def-net"), "\t(def-net\tu3.a\tu2.a\tu1.y)\n");
  // Lists of two and three elements short all five ports.
  w = translate(
      "name: c; ext: A, B, C, D, E;\n"
      "net-section; = (.A, .B) to( .C, .D, .E ); end-section; end;");
  // The steps pair A-C, B-D, A-E and B-C. The fourth links {A, C, E} with {B, D}, so the last two,
  // A-D and B-E, find their ports already together.
  EXPECT_EQ(lines_with(w.nld, "def-net"), "\t(def-net\tE\tC\tA\tD\tB)\n");
}

// A later declaration replaces the type but keeps earlier flags: K is an input and then a clock,
// which leaves it no type, while L is a clock and then an input and shows both.
TEST(Elaborate, DeclarationsSetTypesAndAccumulateFlags) {
  Written w = translate(
      "name: c; ext: a<0:3>, K, L, V;\n"
      "bus: .a; inputs: .K; clock: .K; clock: .L; inputs: .L; powers: .V, .VSS;\n"
      "end;");
  EXPECT_EQ(w.sorrel_error, 0);
  std::string pins = lines_with(w.nld, "def-pin");
  for (const char* line : {"\t(def-pin\ta[0]\ttype bidirect\tnote tristate)\n",
                           "\t(def-pin\ta[3]\ttype bidirect\tnote tristate)\n",
                           "\t(def-pin\tK\tnote clock)\n",
                           "\t(def-pin\tL\ttype input\tnote clock)\n",
                           "\t(def-pin\tV\tnote static)\n",
                           "\t(def-pin\tVSS\ttype global\tnote static)\n"})
    EXPECT_NE(pins.find(line), std::string::npos) << line << "in\n" << pins;
  // Four bits of a, with K, L and V, make seven; VSS is missing from ext and still gets the eighth
  // pin.
  EXPECT_EQ(std::count(pins.begin(), pins.end(), '\n'), 8);
}

TEST(Elaborate, InstancesPairWithTheirOwnConnectionNames) {
  Written w = translate(
      "name: c; ext: A, B, Y, Z;\n"
      "types: nand--2(in1, in2 #inputs, nout #outputs); nand--2: u1(a, b, y), u2(c, d, z);\n"
      "  nand--2: v<0:1>(k);\n"
      "end-types;\n"
      "net-section; a = (.A); d = (.B); y = (.Y); end-section; end;");
  EXPECT_EQ(lines_with(w.nld, "def-comp"), "\t(def-comp\tnand--2\tu1\tu2\tv[0]\tv[1])\n");
  // u1 and u2 give one name per pin, so u1.in1 meets a and, through it, A. v gives one name for
  // six pins, so k starts again at each step and shorts them all. The nets of b, c and z reach one
  // pin each and get no line.
  EXPECT_EQ(lines_with(w.nld, "def-net"),
            "\t(def-net\tY\tu1.nout)\n"
            "\t(def-net\tB\tu2.in2)\n"
            "\t(def-net\tA\tu1.in1)\n"
            "\t(def-net\tv[1].nout\tv[1].in2\tv[1].in1\tv[0].nout\tv[0].in2\tv[0].in1)\n");
}

TEST(Elaborate, UnknownComponentsAreReportedAndLeftOut) {
  Written w = translate(
      "name: c; ext: A;\n"
      "types: t(a #inputs); t: u1; x: u2; end-types;\n"
      "net-section; = (.A) to( u1.a, u9.a ); end-section; end;");
  EXPECT_EQ(w.errors, "(c)Unknown Component Type 'x'\n(c)Unknown Component 'u9'\n");
  EXPECT_EQ(w.sorrel_error, 2);
  // The unknown pin does not cost the statement its other pins: u1.a and A are still joined.
  EXPECT_EQ(lines_with(w.nld, "def-net"), "\t(def-net\tu1.a\tA)\n");
}

TEST(Elaborate, ModulesComeInReverseOrderOfTheCells) {
  Written w = translate("name: a; ext: X; end; name: b; ext: X; end; name: c; ext: X; end;");
  EXPECT_EQ(w.nld.find("(def-module\tc"), 0u);
  EXPECT_LT(w.nld.find("(def-module\tb"), w.nld.find("(def-module\ta"));
}

TEST(Elaborate, ReleasingTheModulesReleasesEveryObject) {
  // 300 instances share each pin name, far past what the header's count byte holds.
  const std::string hsl =
      "name: c; ext: A, Y;\n"
      "types: t(zq_in #inputs, zq_out #outputs); t: u<0:299>; end-types;\n"
      "net-section; = (.A) to( u<0:299>.zq_in ); = from( u<0:299>.zq_out ) to( .Y );\n"
      "end-section; end;";
  translate(hsl);  // the first run grows the shared tables once
  const std::size_t used = objlib::mem_inq_used();
  Written w = translate(hsl);
  EXPECT_NE(lines_with(w.nld, "def-comp").find("\tu[299])"), std::string::npos);
  EXPECT_EQ(objlib::mem_inq_used(), used);
  for (const char* name : {"zq_in", "zq_out", "u[299]"}) {
    // Equal names are one shared string, so the counts read here would show a holder left behind
    // by the translation. The single temporary count is the test's own and is given back below.
    objlib::String* s = objlib::string_make(name);
    EXPECT_EQ(s->refs, 0) << name;  // no holder is left
    EXPECT_EQ(s->temps, 1) << name;
    objlib::obj_release(s);
  }
}

}  // namespace
}  // namespace velquor::cellxlate
