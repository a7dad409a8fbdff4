#include <gtest/gtest.h>

#include <set>

#include "netlist/cellfit/remove.h"
#include "netlist/core/tests/support.h"

namespace velquor::cellfit {
namespace {

using netlist::testing::CapturedModel;

// Every pin of the tree and its dot point at each other, every dot of a live net points at it,
// and no live net is empty.
void expect_consistent(Model& m) {
  std::set<const Dot*> on_nets;
  for (Net* n = m.net_root; n; n = n->next) {
    EXPECT_NE(n->dots, nullptr);
    for (Dot* d = n->dots; d; d = d->next) {
      EXPECT_EQ(d->net, n);
      EXPECT_EQ(d->pin->dot, d);
      on_nets.insert(d);
    }
  }
  std::vector<Module*> todo{m.top_module};
  while (!todo.empty()) {
    Module* mod = todo.back();
    todo.pop_back();
    for (Pin* p : mod->pins) {
      EXPECT_EQ(p->owner_module(), mod);
      if (p->dot) {
        EXPECT_TRUE(on_nets.count(p->dot));
      }
    }
    for (Module* c : mod->children) {
      EXPECT_EQ(c->parent, mod);
      todo.push_back(c);
    }
  }
}

struct NestedDesign {
  CapturedModel cm;
  Module* top = nullptr;
  NestedDesign() {
    EXPECT_EQ(cm.cell("inv-", netlist::testing::kInvPcd), 0);
    EXPECT_EQ(cm.cell("nand--2", netlist::testing::kNand2Pcd), 0);
    EXPECT_EQ(cm.nld("sub", "(def-module sub (def-pin i type input) (def-pin o type output)"
                            " (def-comp inv- v) (def-net i v.in) (def-net v.nout o))"),
              0);
    EXPECT_EQ(cm.nld("top", "(def-module top (def-pin a type input) (def-pin b type input)"
                            " (def-pin y type output) (def-pin w type output)"
                            " (def-comp nand--2 u1) (def-comp inv- u2) (def-comp sub s1)"
                            " (def-net a u1.in1) (def-net b u1.in2 s1.i)"
                            " (def-net u1.nout u2.in) (def-net u2.nout y) (def-net s1.o w))"),
              0);
    top = netlist::install(cm.m, cm.m.search_class(cm.m.atom("top")));
    cm.m.top_module = top;
  }
  Module* child(const char* name) { return top->search_child(cm.m.atom(name)); }
  Pin* pin(Module* mod, const char* name) { return mod->search_pin(cm.m.atom(name)); }
  int nets() {
    int k = 0;
    for (Net* n = cm.m.net_root; n; n = n->next) ++k;
    return k;
  }
  int dots(Net* n) {
    int k = 0;
    for (Dot* d = n->dots; d; d = d->next) ++k;
    return k;
  }
};

TEST(Removal, DotsAndNets) {
  NestedDesign d;
  Model& m = d.cm.m;
  int nets = d.nets();
  // One of two dots: the net stays with one.
  Pin* in = d.pin(d.child("u2"), "in");
  Net* n = in->dot->net;
  remove_dot(m, in->dot);
  EXPECT_EQ(in->dot, nullptr);
  EXPECT_EQ(d.dots(n), 1);
  EXPECT_EQ(d.nets(), nets);
  // The only dot: the net goes with it.
  Pin* out = d.pin(d.child("u1"), "nout");
  remove_dot(m, out->dot);
  EXPECT_EQ(out->dot, nullptr);
  EXPECT_EQ(d.nets(), nets - 1);
  // A whole net: its pins stay, unconnected.
  Pin* y = d.pin(d.top, "y");
  Pin* u2out = d.pin(d.child("u2"), "nout");
  remove_net(m, y->dot->net);
  EXPECT_EQ(y->dot, nullptr);
  EXPECT_EQ(u2out->dot, nullptr);
  EXPECT_EQ(d.nets(), nets - 2);
  expect_consistent(m);
}

TEST(Removal, PinsAndModules) {
  NestedDesign d;
  Model& m = d.cm.m;
  // A pin without a dot frees only the pin.
  Pin* w = d.pin(d.top, "w");
  remove_net(m, w->dot->net);
  std::size_t pins = d.top->pins.size();
  remove_pin(m, w);
  EXPECT_EQ(d.top->pins.size(), pins - 1);
  EXPECT_EQ(d.top->search_pin(m.atom("w")), nullptr);
  // An NLD module goes with its subtree; the net of b keeps its outside pins.
  Net* b = d.pin(d.top, "b")->dot->net;
  EXPECT_EQ(d.dots(b), 4);  // b, u1.in2, s1.i and v.in inside s1
  remove_module(m, d.child("s1"));
  EXPECT_EQ(d.child("s1"), nullptr);
  EXPECT_EQ(d.top->children.size(), 2u);
  EXPECT_EQ(d.dots(b), 2);
  expect_consistent(m);
  // A module outside the tree has no parent list to leave.
  Module* u2 = d.child("u2");
  d.top->erase_child(u2);
  u2->parent = nullptr;
  remove_module(m, u2);
  expect_consistent(m);
}

TEST(Removal, IsolatedModuleLeavesReadablePins) {
  NestedDesign d;
  Model& m = d.cm.m;
  Module* u1 = d.child("u1");
  Net* a = d.pin(d.top, "a")->dot->net;
  // The output net is taken off net_root by the caller; the input dots stay on live nets.
  Pin* nout = d.pin(u1, "nout");
  Net* out_net = nout->dot->net;
  remove_dot(m, d.pin(d.child("u2"), "in")->dot);
  ASSERT_EQ(d.dots(out_net), 1);
  m.unlink_instance_net(out_net);
  d.top->erase_child(u1);
  u1->parent = nullptr;
  remove_isolated_module(m, u1);
  // The live net of a lost only u1's dot.
  EXPECT_EQ(d.dots(a), 1);
  ASSERT_EQ(garbage_pin_root().size(), 3u);
  for (Pin* p : garbage_pin_root()) {
    EXPECT_EQ(p->owner_module(), nullptr);
    EXPECT_EQ(p->dot, nullptr);
    EXPECT_NE(p->name, nullptr);
  }
  remove_garbage_pin(m);
  EXPECT_TRUE(garbage_pin_root().empty());
  expect_consistent(m);
}

// Cells taken out together leave the model as removing them one by one does: nets left with no
// dot go, the others keep their remaining dots in order.
TEST(Removal, UnlinkedCellsTogether) {
  NestedDesign d;
  Model& m = d.cm.m;
  int nets = d.nets();
  Module* u1 = d.child("u1");
  Module* u2 = d.child("u2");
  Net* b = d.pin(d.top, "b")->dot->net;
  int on_b = d.dots(b);
  d.top->erase_child(u1);
  d.top->erase_child(u2);
  remove_unlinked_cells(m, {u1, u2});
  // u1.nout-u2.in went whole; a, b and y keep their other dots.
  EXPECT_EQ(d.nets(), nets - 1);
  EXPECT_EQ(d.dots(b), on_b - 1);
  EXPECT_EQ(d.pin(d.top, "y")->dot->net->dots->next, nullptr);
  EXPECT_EQ(d.top->children.size(), 1u);
  expect_consistent(m);
}

}  // namespace
}  // namespace velquor::cellfit
