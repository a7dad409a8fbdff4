/*
 * Checks the netlist model's shared name table, its ordered lists of classes, pins and components,
 * the two list sorts and the tree of installed instances. Most tests drive a captured model and
 * compare the resulting list order or the text it printed with an expected value. The order tests
 * hold the model against a slow reference that is easy to trust: a sorted vector, a plain list
 * walk or a textbook quicksort. Random input comes from fixed seeds, so a failing run can be
 * repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "netlist/core/tests/support.h"

namespace velquor::netlist {
namespace {

using testing::CapturedModel;

// Atoms are compared by pointer, so equal strings have to give the same one. The index grows with
// creation; asking for "and" after n1 still gives a smaller index, which shows that the model had
// made that atom already.
TEST(Atoms, OneAtomPerStringInCreationOrder) {
  Model m;
  Atom a = m.atom("n1");
  EXPECT_EQ(a, m.atom(std::string("n") + "1"));
  EXPECT_NE(a, m.atom("1n"));  // same byte sum, another atom
  EXPECT_EQ(m.ninv_v, m.atom(""));
  EXPECT_LT(m.ninv_v->index, m.and_v->index);
  EXPECT_LT(m.atom("and")->index, a->index);
}

// Collects pin names in list order without sorting them, so a comparison also checks the order.
std::vector<std::string> names(const Class* c) {
  std::vector<std::string> v;
  for (const Pin* p = c->pins; p; p = p->next) v.push_back(p->name->name);
  return v;
}

TEST(Classes, SortedInsertsAndDuplicateReports) {
  CapturedModel cm;
  Model& m = cm.m;
  // Library cells go to the head, other classes before the first larger name.
  m.make_class_at_head(m.atom("zz-"));
  // With zz- already at the head, b goes before it, a before b, and zzz to the end because '-'
  // sorts below 'z'.
  m.search_or_make_class(m.atom("b"));
  m.search_or_make_class(m.atom("a"));
  m.search_or_make_class(m.atom("zzz"));
  std::vector<std::string> order;
  for (Class* c = m.class_root; c; c = c->next) order.push_back(c->name->name);
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "zz-", "zzz"}));
  // Asking again for a known name returns the existing class, still waiting to be read.
  EXPECT_EQ(m.search_or_make_class(m.atom("b"))->state, kStateReferenced);

  Class* c = m.search_class(m.atom("b"));
  // The pins are made out of order on purpose; the list must come out alphabetical.
  for (const char* n : {"m", "c", "x", "a", "d"}) m.make_class_pin(c, m.atom(n));
  EXPECT_EQ(names(c), (std::vector<std::string>{"a", "c", "d", "m", "x"}));
  // An unconnected pin is simply returned again; a connected one is reported.
  EXPECT_EQ(m.make_class_pin(c, m.atom("c")), m.find_class_pin(c, m.atom("c")));
  EXPECT_EQ(cm.err(), "");
  m.line = 7;
  // Joining the pin to a net is what turns a repeated make_class_pin from a harmless lookup into
  // an error.
  m.pin_dot(m.make_net(c), m.find_class_pin(c, m.atom("c")));
  m.make_class_pin(c, m.atom("c"));
  EXPECT_EQ(cm.err(), "??error on line 7: class_pin_name(c) is doubly assigned\n");

  m.find_class_pin(c, m.atom("x"))->type = kUnused;
  // Searching for an unused pin still returns it but counts an error, the second after the double
  // assignment of c.
  EXPECT_NE(m.search_class_pin(c, m.atom("x")), nullptr);
  EXPECT_EQ(m.error, 2);

  Submod* s = m.make_submod(c, m.atom("inv-"), m.atom("u2"));
  m.make_submod(c, m.atom("inv-"), m.atom("u1"));
  m.make_submod(c, m.atom("inv-"), m.atom("u3"));
  // Components are added in the order u2, u1, u3 and their list is checked once settle has put it
  // in order.
  m.settle(c);
  std::vector<std::string> subs;
  for (Submod* at = c->submods; at; at = at->next) subs.push_back(at->name->name);
  EXPECT_EQ(subs, (std::vector<std::string>{"u1", "u2", "u3"}));
  // A repeated component name gives back the first component, even though another class is asked
  // for, and is reported.
  EXPECT_EQ(m.make_submod(c, m.atom("nand--2"), m.atom("u2")), s);
  m.make_submod_pin(s, m.atom("in"));
  m.make_submod_pin(s, m.atom("in"));
  EXPECT_NE(cm.err().find("submod_name(u2) is doubly assigned"), std::string::npos);
  EXPECT_NE(cm.err().find("submod_pin_name(in) is double asigned"), std::string::npos);
}

// Components come out in strcmp order whatever their names' lengths, also where names share
// their first eight bytes or end inside them, and across two settles of one class.
TEST(Classes, ComponentsSettleInStrcmpOrder) {
  std::mt19937 rng(11);
  const std::string alphabet = "aZ_09~";
  CapturedModel cm;
  Model& m = cm.m;
  Class* c = m.search_or_make_class(m.atom("top"));
  std::vector<std::string> names;
  for (int batch = 0; batch < 2; ++batch) {
    for (int i = 0; i < 400; ++i) {
      std::string name = "u";
      // The target length is drawn once, from 1 to 13, so names fall on both sides of eight
      // characters.
      for (std::size_t len = 1 + rng() % 13; name.size() < len;)
        name += alphabet[rng() % alphabet.size()];
      // A repeated name would be reported and add no component, so it is left out of the expected
      // names too.
      if (m.search_class_submod(c, m.atom(name))) continue;
      m.make_submod(c, m.atom("inv-"), m.atom(name));
      names.push_back(name);
    }
    m.settle(c);
    // The second round expects the names of both batches, so settle must merge new components into
    // a list already in order.
    std::vector<std::string> expect = names;
    std::sort(expect.begin(), expect.end(), [](const std::string& a, const std::string& b) {
      return std::strcmp(a.c_str(), b.c_str()) < 0;
    });
    std::vector<std::string> order;
    for (Submod* at = c->submods; at; at = at->next) order.push_back(at->name->name);
    EXPECT_EQ(order, expect) << "batch " << batch;
  }
}

// Nodes are compared by key alone; equal keys are told apart by their addresses in the result.
struct Node {
  int key;
  int id;
};

// The first-pivot quicksort the list sort is defined by, as a reference.
std::vector<Node*> quicksort(std::vector<Node*> in, int (*cmp)(Node*, Node*)) {
  if (in.size() <= 1) return in;
  // Anything for which cmp does not answer 2 goes before the pivot, ties included. Three equal
  // nodes a, b, c thus come out as c, b, a when a tie answers 0.
  Node* pivot = in[0];
  std::vector<Node*> before, after;
  for (std::size_t i = 1; i < in.size(); ++i)
    (cmp(in[i], pivot) == 2 ? after : before).push_back(in[i]);
  std::vector<Node*> out = quicksort(before, cmp);
  out.push_back(pivot);
  for (Node* n : quicksort(after, cmp)) out.push_back(n);
  return out;
}

// Answers 1 when a comes first, 2 when it comes after and 0 on a tie.
int cmp_ties_equal(Node* a, Node* b) { return a->key < b->key ? 1 : a->key > b->key ? 2 : 0; }
// A tie answers 2 here, so equal nodes land behind the pivot and keep their order.
int cmp_ties_after(Node* a, Node* b) { return a->key < b->key ? 1 : 2; }

// The class list and its "first class still to read" agree with the plain list walks they
// replace, over a random mix of head inserts, sorted inserts, reads and removals.
TEST(Classes, IndexedOrderMatchesTheListWalk) {
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    CapturedModel cm;
    Model& m = cm.m;
    std::vector<std::string> expect;  // names in list order
    std::vector<std::string> made;
    for (int step = 0; step < 300; ++step) {
      std::string name = "c" + std::to_string(rng() % 400);
      Atom a = m.atom(name);
      const unsigned op = rng() % 10;
      // A draw of 0 for a class that exists falls through to the next branch, which then just
      // looks it up.
      if (op == 0 && !m.search_class(a)) {
        m.make_class_at_head(a)->state = kStatePcd;
        expect.insert(expect.begin(), name);
      } else if (op <= 6) {
        // Head inserts can leave the list unsorted, so the expected place is the first larger name
        // found by a walk from the front; a binary search could land elsewhere.
        if (!m.search_class(a)) {
          auto at = std::find_if(expect.begin(), expect.end(),
                                 [&](const std::string& n) { return n > name; });
          expect.insert(at, name);
          made.push_back(name);
        }
        m.search_or_make_class(a);
      } else if (op <= 8) {
        Class* first = nullptr;
        for (Class* c = m.class_root; c; c = c->next)
          if (c->state == kStateReferenced) { first = c; break; }
        ASSERT_EQ(m.first_referenced_class(), first);
        // Marking the class as read forces the next lookup to move on to a later one.
        if (first) first->state = kStateNld;
      } else if (!made.empty()) {
        std::string gone = made[rng() % made.size()];
        // The list of made names keeps those already freed, so the class may be gone.
        if (Class* c = m.search_class(m.atom(gone))) {
          m.free_class(c);
          expect.erase(std::find(expect.begin(), expect.end(), gone));
        }
      }
      std::vector<std::string> order;
      for (Class* c = m.class_root; c; c = c->next) order.push_back(c->name->name);
      ASSERT_EQ(order, expect) << "round " << round << " step " << step;
    }
  }
}

TEST(Sort, SameOrderAsTheFirstPivotQuicksort) {
  std::srand(5);
  for (auto cmp : {cmp_ties_equal, cmp_ties_after}) {
    for (int round = 0; round < 300; ++round) {
      // Up to 39 nodes share five keys, which makes ties frequent; empty and single-node lists
      // occur as well.
      std::vector<Node> store(std::rand() % 40);
      std::vector<Node*> list;
      for (std::size_t i = 0; i < store.size(); ++i) {
        store[i] = Node{std::rand() % 5, static_cast<int>(i)};
        list.push_back(&store[i]);
      }
      std::vector<Node*> want = quicksort(list, cmp);
      sort_list(list, cmp);
      ASSERT_EQ(list, want);
    }
  }
}

TEST(Sort, EqualNodesReversedAndDroppedBySortRm) {
  Node a{1, 0}, b{1, 1}, c{1, 2};
  std::vector<Node*> list{&a, &b, &c};
  sort_list(list, cmp_ties_equal);
  EXPECT_EQ(list, (std::vector<Node*>{&c, &b, &a}));
  list = {&a, &b, &c};
  std::vector<std::pair<Node*, Node*>> removed;
  // Nodes that compare equal are removed, not reordered: the first one stays, and the callback
  // receives each dropped node with the one kept.
  sort_list_rm(list, cmp_ties_equal, [&](Node* n, Node* kept) { removed.push_back({n, kept}); });
  EXPECT_EQ(list, (std::vector<Node*>{&a}));
  EXPECT_EQ(removed, (std::vector<std::pair<Node*, Node*>>{{&b, &a}, {&c, &a}}));
  std::vector<Node*> empty;
  sort_list(empty, cmp_ties_equal);
  EXPECT_TRUE(empty.empty());
}

TEST(Instances, PathNamesAndAncestry) {
  CapturedModel cm;
  ASSERT_EQ(cm.cell("inv-", testing::kInvPcd), 0);
  ASSERT_EQ(cm.nld("sub", "(def-module sub (def-pin a type input) (def-comp inv- u2)"
                          " (def-net a u2.in))"), 0);
  ASSERT_EQ(cm.nld("top", "(def-module top (def-pin a type input) (def-comp sub u1)"
                          " (def-net a u1.a))"), 0);
  // The tree is top, then u1 of class sub, then u2 of class inv-.
  Module* top = install(cm.m, cm.m.search_class(cm.m.atom("top")));
  Module* u1 = top->children[0];
  Module* u2 = u1->children[0];
  EXPECT_EQ(instance_name(cm.m, top)->name, "/");
  EXPECT_EQ(instance_name(cm.m, u1)->name, "/u1");
  EXPECT_EQ(instance_name(cm.m, u2)->name, "/u1/u2");
  print_module_name(cm.m, u2);
  print_module_name(cm.m, top);
  // The path is followed by the class in parentheses; the top instance prints just its class,
  // without the "/" that instance_name gives.
  EXPECT_EQ(cm.out(), "/u1/u2(inv-)(top)");
  int depth = -1;
  // The answer is 1 when the first module lies at or below the second, and depth is the number of
  // levels between them: 2 from u2 up to top, 0 for a module and itself.
  EXPECT_EQ(child_parent(u2, top, &depth), 1);
  EXPECT_EQ(depth, 2);
  EXPECT_EQ(child_parent(u2, u2, &depth), 1);
  EXPECT_EQ(depth, 0);
  EXPECT_EQ(child_parent(top, u1, &depth), 0);
  EXPECT_EQ(child_parent(nullptr, top, &depth), 0);
}

}  // namespace
}  // namespace velquor::netlist
