#include <gtest/gtest.h>

#include <string>

#include "netlist/utils/objlib/clock.h"
#include "netlist/utils/objlib/context.h"
#include "netlist/utils/objlib/memory.h"
#include "netlist/utils/objlib/named.h"
#include "netlist/utils/objlib/values.h"

namespace velquor::objlib {
namespace {

// A type of these tests; its purge counts.
constexpr TypeCode kCounted = 0x7F1;

// First: the allocator is started afresh here, as a program does before anything else.
TEST(Memory, BlocksAreReusedBySizeClass) {
  mem_init();
  void* a = mem_alloc(kCounted, 24);
  EXPECT_EQ(mem_inq_used(), 24u);
  mem_free(a, 24);
  void* b = mem_alloc(kCounted, 20);
  EXPECT_EQ(b, a);
  EXPECT_EQ(mem_inq_used(), 24u);
  auto* header = static_cast<Object*>(b);
  EXPECT_EQ(header->type(), kCounted);
  EXPECT_EQ(header->refs, 0);
  EXPECT_EQ(header->temps, 1);
  mem_free(b, 20);

  mem_init();
  char* big = static_cast<char*>(mem_alloc(kCounted, 32));
  mem_free(big, 32);
  EXPECT_EQ(mem_alloc(kCounted, 16), big);        // its first half
  EXPECT_EQ(mem_alloc(kCounted, 16), big + 16);   // the second half, filed under 16
  EXPECT_EQ(mem_alloc(kCounted, 0), nullptr);
  mem_free(big, 0);  // nothing
  EXPECT_EQ(mem_inq_used(), 32u);
  EXPECT_EQ(mem_inq_area(), 0u);
  mem_init();
}

TEST(Strings, TextsBelow128CharactersAreShared) {
  std::string t127(127, 'x');
  String* a = string_make(t127);
  String* b = string_make(t127);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->length, 127u);
  EXPECT_EQ(a->temps, 2);
  std::string t128(128, 'x');
  String* c = string_make(t128);
  String* d = string_make(t128);
  EXPECT_NE(c, d);
  EXPECT_EQ(c->view(), t128);
  for (String* s : {a, b, c, d}) obj_release(s);
  EXPECT_EQ(string_make(""), String_Null());
  EXPECT_EQ(String_Null()->temps, kPermanent);
}

TEST(Strings, APurgedStringLeavesTheInternTable) {
  string_make("");
  std::size_t before = mem_inq_used();
  String* s = string_make("only-here");
  EXPECT_GT(mem_inq_used(), before);
  obj_release(s);
  EXPECT_EQ(mem_inq_used(), before);
  String* again = string_make("only-here");
  EXPECT_EQ(again->view(), "only-here");
  EXPECT_EQ(again->temps, 1);
  obj_release(again);
}

TEST(Strings, CopyAndCompare) {
  String* a = string_make("abc");
  auto* copy = as_string(obj_copy(a));
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, a);
  EXPECT_EQ(obj_compare(a, copy), 0);
  String* longer = string_make("ab");
  EXPECT_GT(obj_compare(a, longer), 0);
  String* other = string_make("abd");
  EXPECT_LT(obj_compare(a, other), 0);
  EXPECT_EQ(obj_copy(String_Null()), String_Null());
  // The copy going away must not take the shared object out of the table.
  obj_release(copy);
  String* same = string_make("abc");
  EXPECT_EQ(same, a);
  for (String* s : {a, longer, other, same}) obj_release(s);
}

TEST(Strings, HashTakesFiveBitsOfChosenCharacters) {
  EXPECT_EQ(hash_string(hash_word("a")), 1u);
  EXPECT_EQ(hash_string(hash_word("ab")), (1u << 5) | 2u);
  // First a, then last g, third c, second-to-last f, middle d and the one after it, e.
  EXPECT_EQ(hash_string(hash_word("abcdefg")),
            (((((1u * 32 + 7) * 32 + 3) * 32 + 6) * 32 + 4) * 32 + 5));
}

TEST(Characters, CodesBelow128AreImmortalAndShared) {
  Character* a = char_make(65);
  EXPECT_EQ(a, char_make(65));
  EXPECT_EQ(a->code, 65u);
  EXPECT_EQ(a->temps, kPermanent);
  obj_release(a);
  EXPECT_EQ(char_make(65), a);
  Character* x = char_make(200);
  Character* y = char_make(200);
  EXPECT_NE(x, y);
  EXPECT_EQ(x->temps, 1);
  EXPECT_EQ(obj_compare(x, y), 0);
  EXPECT_EQ(obj_compare(a, x), 65 - 200);
  obj_release(x);
  obj_release(y);
}

int purged = 0;

Object* counted() {
  static bool registered = [] {
    obj_size_cat(kCounted, [](const Object*) -> std::size_t { return sizeof(Object); });
    obj_purge_cat(kCounted, [](Object* o) {
      ++purged;
      obj_free(o);
    });
    return true;
  }();
  (void)registered;
  return obj_new<Object>(kCounted);
}

TEST(Objects, PurgedWhenBothCountsReachZero) {
  purged = 0;
  Object* o = counted();
  obj_ref(o);      // stored somewhere
  obj_release(o);  // the maker's temporary count
  EXPECT_EQ(purged, 0);
  obj_unref(o);
  EXPECT_EQ(purged, 1);

  Object* forever = counted();
  forever->temps = kPermanent;
  for (int i = 0; i < 1000; ++i) obj_release(forever);
  for (int i = 0; i < 10; ++i) obj_unref(forever);
  EXPECT_EQ(purged, 1);

  // Counts far past the header's byte are kept exactly: the object goes with its last holder.
  Object* busy = counted();
  for (int i = 0; i < 100000; ++i) obj_ref(busy);
  for (int i = 0; i < 1000; ++i) obj_hold(busy);
  EXPECT_NE(busy->refs, kPermanent);
  for (int i = 0; i < 1000; ++i) obj_release(busy);
  for (int i = 0; i < 99999; ++i) obj_unref(busy);
  obj_release(busy);  // the maker's count
  EXPECT_EQ(purged, 1);
  obj_unref(busy);
  EXPECT_EQ(purged, 2);
}

TEST(Objects, OperationsAreRegisteredPerType) {
  EXPECT_EQ(obj_copy_cat(kCounted, nullptr), nullptr);
  Object* o = counted();
  EXPECT_EQ(obj_copy(o), o);  // without a copy: the same object, one more temporary count
  EXPECT_EQ(o->temps, 2);
  EXPECT_EQ(obj_compare(o, o), 0);
  Object* p = counted();
  EXPECT_EQ(obj_compare(o, p), -1);  // no compare registered
  Character* c = char_make(1);
  EXPECT_EQ(obj_compare(o, c), -1);  // different types
  auto copy_op = [](Object* x) { return x; };
  EXPECT_EQ(obj_copy_cat(kCounted, copy_op), nullptr);
  EXPECT_EQ(obj_copy_cat(kCounted | 0x1000, nullptr), +copy_op);  // flags are not the type
  obj_release(o);
  obj_release(o);
  obj_release(p);
}

TEST(Cons, ListsHoldAndReleaseTheirElements) {
  // The intern table and the shared characters are made once, on first use.
  string_make("");
  char_make(0);
  std::size_t before = mem_inq_used();
  String* a = string_make("first-element");
  String* b = string_make("second-element");
  Cons* tail = cons_make(b, nullptr);
  Cons* list = cons_make(a, tail);
  obj_release(a);
  obj_release(b);
  obj_release(tail);
  EXPECT_EQ(a->refs, 1);
  Cons* more = cons_make(char_make(200), nullptr);
  obj_release(more->car);
  EXPECT_EQ(cons_cat(list, more), list);
  obj_release(more);
  EXPECT_EQ(as_cons(as_cons(list->cdr)->cdr), more);

  Object* copy = obj_copy(list);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(obj_compare(list, copy), 0);
  // A cons copies its halves with their own copy: a string becomes a new object.
  EXPECT_NE(as_cons(copy)->car, a);
  EXPECT_EQ(obj_compare(as_cons(copy)->car, a), 0);
  obj_release(copy);
  obj_release(list);
  EXPECT_EQ(mem_inq_used(), before);

  Character* x = char_make(70);
  EXPECT_EQ(cons_cat(nullptr, x), x);
}

TEST(Cons, ALongListIsReleasedWithoutRecursion) {
  char_make(0);
  std::size_t before = mem_inq_used();
  Object* list = nullptr;
  for (int i = 0; i < 1000000; ++i) {
    Cons* c = cons_make(char_make('a'), list);
    obj_release(list);
    list = c;
  }
  obj_release(list);
  EXPECT_EQ(mem_inq_used(), before);
}

TEST(Context, SettingReturnsTheOldValue) {
  Object* key = key_make();
  EXPECT_EQ(thread_getenv(key), nullptr);
  String* v1 = string_make("value-one");
  EXPECT_EQ(thread_setenv(key, v1), nullptr);
  obj_release(v1);
  Object* got = thread_getenv(key);
  EXPECT_EQ(got, v1);
  obj_release(got);
  String* v2 = string_make("value-two");
  Object* old = thread_setenv(key, v2);
  obj_release(v2);
  EXPECT_EQ(old, v1);
  EXPECT_EQ(old->temps, 1);
  EXPECT_EQ(old->refs, 0);
  obj_release(old);
  obj_release(thread_setenv(key, nullptr));
  EXPECT_EQ(thread_getenv(key), nullptr);
}

// Named objects of this test: a directory type (0x121 & 0xF0 is 0x20) and a leaf type.
constexpr TypeCode kBox = 0x121;
constexpr TypeCode kPin = 0x11B;

// A named object of `type`, made empty by `clear` and entered under `parent`.
template <typename T>
T* make_named(TypeCode type, void (*clear)(T*), const char* name, Directory* parent) {
  auto* o = obj_new<T>(type);
  clear(o);
  String* s = string_make(name);
  EXPECT_EQ(named_cat(o, s, parent), o);
  obj_release(s);
  return o;
}

Directory* box(const char* name, Directory* parent) {
  return make_named<Directory>(kBox, directory_clear, name, parent);
}

Named* pin(const char* name, Directory* owner) {
  return make_named<Named>(kPin, named_clear, name, owner);
}

std::string path(Named* n) {
  std::string out;
  EXPECT_EQ(named_print(n, out), n);
  return out;
}

TEST(Named, PathsAreRelativeToTheViewPoint) {
  named_init();
  Directory* cell = box("cell", nullptr);
  Named* a = pin("A", cell);
  Directory* u1 = box("u1", cell);
  Named* u1a = pin("A", u1);
  Directory* u2 = box("u2", u1);
  Named* u2y = pin("Y", u2);

  named_set_viewpoint(cell);
  EXPECT_EQ(path(cell), "");
  EXPECT_EQ(path(a), "A");
  EXPECT_EQ(path(u1a), "u1.A");
  EXPECT_EQ(path(u2), "u1/u2");
  EXPECT_EQ(path(u2y), "u1/u2.Y");

  named_set_path_delimitor(char_make(':'));
  named_set_leaf_delimitor(char_make('#'));
  EXPECT_EQ(path(u2y), "u1:u2#Y");
  named_set_viewpoint(u1);
  EXPECT_EQ(path(u2y), "u2#Y");
  // Outside the view point: up to the top of the tree.
  EXPECT_EQ(path(a), "cell#A");
  named_set_path_delimitor(char_make('/'));
  named_set_leaf_delimitor(char_make('.'));
  named_set_viewpoint(Top_of_the_World());
}

TEST(Named, ChildrenAreFoundByNameBeforeAndAfterTheTable) {
  Directory* top = box("top", nullptr);
  Named* first = pin("n0", top);
  Directory* same_name = box("n0", top);
  EXPECT_EQ(top->table, nullptr);
  std::vector<Named*> made;
  for (int i = 1; i < 40; ++i) made.push_back(pin(("n" + std::to_string(i)).c_str(), top));
  ASSERT_NE(top->table, nullptr);
  EXPECT_EQ(named_get(top, "n17"), made[16]);
  Named* one = named_get(top, "n0");
  Named* other = named_get(top, "n0", one);
  EXPECT_TRUE((one == first && other == same_name) || (one == same_name && other == first));
  EXPECT_EQ(named_get(top, "n0", other), nullptr);
  EXPECT_EQ(named_get(top, "none"), nullptr);

  // Large tables index their string keys by the whole text only under the runtime's compare.
  EXPECT_EQ(runtime::hash_inq_cmp2(top->table), &runtime::hash_strcmp2);

  // A table made late has the slot order of one made at once.
  Directory* late = box("late", nullptr);
  Directory* early = box("early", nullptr);
  ASSERT_NE(named_table(early), nullptr);
  for (const char* n : {"A", "B", "S", "C", "x1"}) {
    pin(n, late);
    pin(n, early);
  }
  HashTable* t = named_table(late);
  ASSERT_EQ(hash_inq_hashsize(t), hash_inq_hashsize(early->table));
  for (std::size_t s = 0; s < hash_inq_hashsize(t); ++s) {
    auto* x = hash_ptr<Named>(hash_get_obj(t, s));
    auto* y = hash_ptr<Named>(hash_get_obj(early->table, s));
    ASSERT_EQ(x == nullptr, y == nullptr);
    if (x) {
      EXPECT_STREQ(x->name->text(), y->name->text());
    }
  }
}

// Released trees of this test: a directory type and a leaf type whose purges release what the
// library's named objects hold.
constexpr TypeCode kTreeBox = 0x125;
constexpr TypeCode kTreePin = 0x11C;

TEST(Named, ADirectoryReleasesItsChildrenWithIt) {
  static int boxes = 0, pins = 0;
  obj_size_cat(kTreeBox, [](const Object*) -> std::size_t { return sizeof(Directory); });
  obj_size_cat(kTreePin, [](const Object*) -> std::size_t { return sizeof(Named); });
  obj_purge_cat(kTreeBox, [](Object* o) {
    ++boxes;
    directory_release(static_cast<Directory*>(o));
    obj_free(o);
  });
  obj_purge_cat(kTreePin, [](Object* o) {
    ++pins;
    named_release(static_cast<Named*>(o));
    obj_free(o);
  });
  auto child = [](auto* o, const std::string& name, Directory* parent) {
    String* s = string_make(name);
    named_cat(o, s, parent);
    obj_release(s);
    if (parent) obj_release(o);  // the parent holds it alone
    return o;
  };
  auto box_of = [&](const std::string& name, Directory* parent) {
    auto* d = obj_new<Directory>(kTreeBox);
    directory_clear(d);
    return child(d, name, parent);
  };
  auto pin_of = [&](const std::string& name, Directory* parent) {
    auto* n = obj_new<Named>(kTreePin);
    named_clear(n);
    return child(n, name, parent);
  };
  // Once to grow the intern table, then measured: a cell with a few children kept in a list and
  // one with enough to need its table.
  for (int round = 0; round < 2; ++round) {
    const std::size_t used = mem_inq_used();
    boxes = pins = 0;
    Directory* cell = box_of("tree-cell", nullptr);
    for (const char* n : {"A", "B"}) pin_of(n, cell);
    Directory* inner = box_of("tree-inner", cell);
    for (int i = 0; i < 40; ++i) pin_of("tree-p" + std::to_string(i), inner);
    obj_release(cell);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(pins, 42);
    if (round == 1) {
      EXPECT_EQ(mem_inq_used(), used);
    }
  }
}

TEST(Clock, ElapsedTimeStartsAtInit) {
  time_init();
  double e = time_get_elapsed();
  EXPECT_GE(e, 0.0);
  EXPECT_LT(e, 60.0);
  EXPECT_GE(time_get_user(), 0.0);
  EXPECT_GE(time_get_system(), 0.0);
}

}  // namespace
}  // namespace velquor::objlib
