#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "netlist/cellfit/net_edit.h"
#include "netlist/core/tests/support.h"

namespace velquor::cellfit {
namespace {

using netlist::testing::CapturedModel;

struct Tree {
  CapturedModel cm;
  Module* mod(Module* parent, const std::string& name) {
    Module* c = cm.m.new_module();
    c->kind = netlist::kNldModule;
    c->name = c->class_name = cm.m.atom(name);
    c->parent = parent;
    if (parent) parent->children.push_back(c);
    return c;
  }
  static std::string names(const Module* parent) {
    std::string s;
    for (const Module* c : parent->children) s += c->name->name + " ";
    return s;
  }
};

// Held-back edits give the list (and name lookups) that the same edits made one by one give.
TEST(ChildEdits, SameListAsEditsOneByOne) {
  Tree t;
  Module* direct = t.mod(nullptr, "direct");
  Module* held = t.mod(nullptr, "held");
  std::vector<Module*> a, b;
  for (int i = 0; i < 40; ++i) {  // enough children for the list to be indexed by name
    a.push_back(t.mod(direct, "c" + std::to_string(i)));
    b.push_back(t.mod(held, "c" + std::to_string(i)));
  }
  direct->index_children();
  held->index_children();
  Module* na = t.mod(nullptr, "n1");
  Module* nb = t.mod(nullptr, "n1");
  {
    ChildEdits kids(held);
    // c3 out, a new head, c7 out and back at the end, c0 out.
    direct->erase_child(a[3]);
    kids.erase(b[3]);
    na->parent = direct;
    direct->push_child_front(na);
    nb->parent = held;
    kids.push_front(nb);
    direct->erase_child(a[7]);
    direct->children.push_back(a[7]);
    direct->index_children();
    kids.erase(b[7]);
    kids.push_back(b[7]);
    direct->erase_child(a[0]);
    kids.erase(b[0]);
    EXPECT_TRUE(kids.has(t.cm.m.atom("c7")));
    EXPECT_FALSE(kids.has(t.cm.m.atom("c3")));
    EXPECT_EQ(kids.free_name3(t.cm.m, "c1", "x"), t.cm.m.atom("c1_x"));
  }
  EXPECT_EQ(Tree::names(held), Tree::names(direct));
  EXPECT_EQ(held->search_child(t.cm.m.atom("n1")), nb);
  EXPECT_EQ(held->search_child(t.cm.m.atom("c3")), nullptr);
}

// Free names count on from the last one given, and a name freed below that is given again.
TEST(ChildEdits, FreeNamesAfterRemovals) {
  Tree t;
  Model& m = t.cm.m;
  Module* top = t.mod(nullptr, "top");
  t.mod(top, "pf");
  Module* one = t.mod(top, "pf_1");
  ChildEdits kids(top);
  auto place = [&] {
    Module* c = t.mod(nullptr, kids.free_name(m, "pf")->name);
    c->parent = top;
    kids.push_front(c);
    return c;
  };
  EXPECT_EQ(place()->name, m.atom("pf_2"));
  Module* three = place();
  EXPECT_EQ(three->name, m.atom("pf_3"));
  kids.erase(one);
  EXPECT_EQ(place()->name, m.atom("pf_1"));
  kids.erase(three);
  EXPECT_EQ(place()->name, m.atom("pf_3"));
  EXPECT_EQ(place()->name, m.atom("pf_4"));
  kids.apply();
  EXPECT_EQ(Tree::names(top), "pf_4 pf_3 pf_1 pf_2 pf ");
}

}  // namespace
}  // namespace velquor::cellfit
