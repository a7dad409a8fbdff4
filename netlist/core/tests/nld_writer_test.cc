/*
 * Checks the writer that turns an installed instance tree back into NLD text. Each design is given
 * as text, read into a fresh model, installed and written to a temporary stream, and the result is
 * compared with exact text or read into a second model and written again. The cases cover a flat
 * module, a hierarchy whose nets are merged across levels, pin types derived from connections, and
 * a global pin driven by a cell.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "netlist/core/nld_writer.h"
#include "netlist/core/tests/support.h"

namespace velquor::netlist {
namespace {

using testing::CapturedModel;

// With keep set the pins are written with their declared types, otherwise with the types derived
// from their connections.
std::string write(Model& m, const Module* mod, bool keep) {
  test_support::TempStream f;
  EXPECT_EQ(nld_writem(m, mod, f, keep), WriteResult::kWritten);
  return f.text();
}

// Reads the two library cells first, then the modules. The first entry is installed as the top of
// the design, so the list must not be empty and the top module has to lead it.
Module* load(CapturedModel& cm, const std::vector<std::pair<std::string, std::string>>& nlds) {
  EXPECT_EQ(cm.cell("inv-", testing::kInvPcd), 0);
  EXPECT_EQ(cm.cell("nand--2", testing::kNand2Pcd), 0);
  for (auto& [name, text] : nlds) EXPECT_EQ(cm.nld(name, text), 0) << name;
  return install(cm.m, cm.m.search_class(cm.m.atom(nlds.front().first)));
}

TEST(NldWriter, FlatModuleInTheSpecifiedLayout) {
  CapturedModel cm;
  Module* top = load(cm, {{"top",
                           "(def-module top\n"
                           "  (def-pin a type input) (def-pin b type input) (def-pin y type output)\n"
                           "  (def-comp nand--2 u1) (def-comp inv- u2)\n"
                           "  (def-net a u1.in1) (def-net b u1.in2) (def-net u1.nout u2.in)"
                           " (def-net u2.nout y))"}});
  // Pins and components are written in reverse name order: y, b, a and then u2, u1. The nets here
  // follow the order of the source.
  EXPECT_EQ(write(cm.m, top, false),
            "(def-module\ttop\n"
            "\t(def-pin\ty\ttype\toutput)\n"
            "\t(def-pin\tb\ttype\tinput)\n"
            "\t(def-pin\ta\ttype\tinput)\n"
            "\n"
            "\t(def-comp\tinv-\tu2)\n"
            "\t(def-comp\tnand--2\tu1)\n"
            "\n"
            "\t(def-net\ta\tu1.in1)\n"
            "\t(def-net\tb\tu1.in2)\n"
            "\t(def-net\tu1.nout\tu2.in)\n"
            "\t(def-net\tu2.nout\ty)\n"
            ")\n");
  EXPECT_EQ(cm.err(), "");
  // The written text reads back into a design that writes the same text.
  CapturedModel again;
  // The second model shares nothing with the first, so the written text alone has to carry the
  // whole design.
  std::string text = write(cm.m, top, false);
  Module* top2 = load(again, {{"top", text}});
  EXPECT_EQ(write(again.m, top2, false), text);
}

TEST(NldWriter, HierarchyFlattenedNetsAndDerivedTypes) {
  CapturedModel cm;
  Module* top = load(
      cm, {{"top",
            "(def-module top (def-pin a type input) (def-pin y type output)\n"
            " (def-pin z type output) (def-pin g type global) (def-pin spare type input)\n"
            " (def-comp sub s1 s2) (def-comp inv- u3)\n"
            " (def-net a s1.i) (def-net s1.o s2.i) (def-net s2.o u3.in)"
            " (def-net u3.nout y z))"},
           {"sub",
            "(def-module sub (def-pin i type input) (def-pin o type output)\n"
            " (def-pin f type input) (def-pin t type output) (def-comp inv- v)\n"
            " (def-net i v.in) (def-net v.nout o) (def-net f t))"}});
  Model& m = cm.m;
  // Inner nets are merged into the parent's: a, s1/v, s2/v, y/z and the two feed-throughs.
  int nets = 0;
  // The top has four nets and the two copies of sub have three each, ten in all. Four inner nets
  // join a parent net: i and o of s1, and i and o of s2. That leaves six, two of them the f to t
  // links that nothing outside touches.
  for (Net* n = m.net_root; n; n = n->next) ++nets;
  EXPECT_EQ(nets, 6);
  // Children are held in the order they are written, u3, s2, s1, so s1 has index 2.
  Module* s1 = top->children[2];
  EXPECT_EQ(s1->name->name, "s1");
  // Pin t meets just f inside sub and no net outside, so its derived type is unused-connected,
  // while the declared output is kept beside it.
  EXPECT_EQ(s1->search_pin(m.atom("t"))->type, kUnusedConnected);
  EXPECT_EQ(s1->search_pin(m.atom("t"))->declared_type, kOutput);
  // A top pin that appears in no net becomes unused.
  EXPECT_EQ(top->search_pin(m.atom("spare"))->type, kUnused);
  // Both y and z hang on the net of u3.nout, so each becomes output-connected and each brings a
  // warning.
  EXPECT_EQ(top->search_pin(m.atom("y"))->type, kOutputConnected);
  // The pins g and spare are in no net and so get a def-pin line but no def-net line.
  EXPECT_EQ(write(m, top, false),
            "(def-module\ttop\n"
            "\t(def-pin\tz\ttype\toutput-connected)\n"
            "\t(def-pin\ty\ttype\toutput-connected)\n"
            "\t(def-pin\tspare\ttype\tunused)\n"
            "\t(def-pin\tg\ttype\tglobal)\n"
            "\t(def-pin\ta\ttype\tinput)\n"
            "\n"
            "\t(def-comp\tinv-\tu3)\n"
            "\t(def-comp\tsub\ts2)\n"
            "\t(def-comp\tsub\ts1)\n"
            "\n"
            "\t(def-net\ta\ts1.i)\n"
            "\t(def-net\ts1.o\ts2.i)\n"
            "\t(def-net\ts2.o\tu3.in)\n"
            "\t(def-net\tu3.nout\ty\tz)\n"
            ")\n");
  EXPECT_EQ(cm.err(),
            "??warning pin(z) is connected to other pin\n"
            "??warning pin(y) is connected to other pin\n");
  // The declared types of the top module under the keep flag.
  std::string kept = write(m, top, true);
  EXPECT_NE(kept.find("(def-pin\tz\ttype\toutput)\n"), std::string::npos);
  EXPECT_NE(kept.find("(def-pin\tspare\ttype\tinput)\n"), std::string::npos);
  // A submodule: its feed-through pins are written -connected; its nets come in net_root order
  // (the parent's nets, made after the submodule's, first) and name only its own and its
  // children's pins.
  cm.err();
  // The head names the class, not the instance s1. The flat net of a also holds top's pin a, which
  // is left out here, so v.in and i remain.
  EXPECT_EQ(write(m, s1, false),
            "(def-module\tsub\n"
            "\t(def-pin\tt\ttype\tunused-connected)\n"
            "\t(def-pin\to\ttype\toutput)\n"
            "\t(def-pin\ti\ttype\tinput)\n"
            "\t(def-pin\tf\ttype\tunused-connected)\n"
            "\n"
            "\t(def-comp\tinv-\tv)\n"
            "\n"
            "\t(def-net\tv.in\ti)\n"
            "\t(def-net\to\tv.nout)\n"
            "\t(def-net\tf\tt)\n"
            ")\n");
  // An instance of a library cell writes no text, yet the result is still kWritten.
  EXPECT_EQ(write(m, s1->children[0], false), "");
}

// The nets of a module text as sets of members: a submodule's nets are flat nets of the whole
// design, so their order and member order follow the parent's.
std::set<std::set<std::string>> net_sets(const std::string& text) {
  std::set<std::set<std::string>> nets;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Keeps the lines that start with a def-net form; pins, components and the head are skipped.
    if (line.rfind("\t(def-net", 0) != 0) continue;
    // Ten characters go from the front, the nine of the form's opening and a tab, and the closing
    // parenthesis goes from the end. A line for f and t has 14 characters and leaves the three in
    // between.
    std::istringstream words(line.substr(10, line.size() - 11));
    std::set<std::string> members;
    for (std::string w; words >> w;) members.insert(w);
    // Equal nets would fall together in a set, so a caller that cares about their number has to
    // check the size as well.
    nets.insert(members);
  }
  return nets;
}

TEST(NldWriter, HierarchyRoundTrip) {
  // Every module written and read back as a new design: the top module writes the same text,
  // the submodules the same pins, components and nets.
  const std::vector<std::pair<std::string, std::string>> design = {
      {"top",
       "(def-module top (def-pin a type input) (def-pin b type input) (def-pin y type output)\n"
       " (def-comp sub s1 s2) (def-comp nand--2 u1)\n"
       " (def-net a s1.i u1.in1) (def-net b u1.in2) (def-net u1.nout s2.i)"
       " (def-net s1.o s2.f) (def-net s2.o y))"},
      {"sub",
       "(def-module sub (def-pin i type input) (def-pin f type input) (def-pin o type output)\n"
       " (def-comp nand--2 n) (def-comp inv- v)\n"
       " (def-net i n.in1) (def-net f n.in2) (def-net n.nout v.in) (def-net v.nout o))"}};
  CapturedModel first;
  Module* top = load(first, design);
  // The text of s1 stands for the class sub in the second design.
  std::vector<std::pair<std::string, std::string>> written = {
      {"top", write(first.m, top, false)}, {"sub", write(first.m, top->search_child(first.m.atom("s1")), false)}};
  CapturedModel second;
  Module* top2 = load(second, written);
  EXPECT_EQ(write(second.m, top2, false), written[0].second);
  // In top, s2.f is on a net while s1.f is not, yet both instances must write the same pins and
  // components.
  for (const char* inst : {"s1", "s2"}) {
    std::string again = write(second.m, top2->search_child(second.m.atom(inst)), false);
    // Everything before the first net is compared as exact text, since pin and component order
    // does not depend on the parent.
    EXPECT_EQ(again.substr(0, again.find("\t(def-net")),
              written[1].second.substr(0, written[1].second.find("\t(def-net")));
    EXPECT_EQ(net_sets(again), net_sets(written[1].second));
    // The four nets are i to n.in1, f to n.in2, n.nout to v.in and v.nout to o. The count also
    // rules out two empty sets passing as equal.
    EXPECT_EQ(net_sets(again).size(), 4u);
  }
}

TEST(NldWriter, GlobalDrivenByACellIsAnError) {
  CapturedModel cm;
  EXPECT_EQ(cm.cell("inv-", testing::kInvPcd), 0);
  // The file itself reads whole and returns 0, although the cell output u1.nout shares a net with
  // the global pin.
  EXPECT_EQ(cm.nld("top", "(def-module top (def-pin g type global) (def-comp inv- u1)"
                          " (def-net g u1.nout))"),
            0);
  Module* top = build(cm.m, cm.m.search_class(cm.m.atom("top")), cm.m.ninv_v);
  EXPECT_EQ(cm.err(),
            "??error output or tristate pin is connected to global pin(g) in class(top)\n");
  // The error does not stop the build: a module comes back and its pin keeps the type global.
  EXPECT_EQ(top->pins[0]->type, kGlobal);
}

}  // namespace
}  // namespace velquor::netlist
