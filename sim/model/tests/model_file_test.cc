/*
 * Checks the translated-model file against bytes laid out by hand: a fixture goes into a temporary
 * file, is loaded, found by class name, saved again and compared byte for byte. Loaded classes and
 * those made through the translator are both found by find_class, so the tests use distinct class
 * names and remove what they have listed. A refusal is judged by the status, the text on stderr
 * and the name staying unlisted. The last test takes a two-level design through saving, removal,
 * loading and installation.
 */
#include "sim/model/model_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "sim/model/classes.h"
#include "sim/model/install.h"
#include "sim/model/operations.h"
#include "sim/model/tests/design_testing.h"

namespace velquor::model {
namespace {

using Bytes = std::vector<unsigned char>;

// The counter as a translated-model file, written by hand from the record list.
Bytes counter_file(const std::string& name = "counter") {
  // Names end in a zero byte and numbers are 16 bits, high byte first, on any host. Records are
  // numbered from 0 in file order: the class is 0, q is 1, r is 2 and the par-statement is 3. The
  // record starting with 11 takes no number, so both statements name 3 as their parent.
  Bytes b;
  auto text = [&](const std::string& s) {
    b.insert(b.end(), s.begin(), s.end());
    b.push_back(0);
  };
  auto u16s = [&](std::initializer_list<unsigned> ws) {
    for (unsigned w : ws) b.push_back(static_cast<unsigned char>(w >> 8)), b.push_back(w & 0xFF);
  };
  text("translated vorn file release 1.1");
  // The two 0xFFFF differ in role: the first is the value of field 2 and means no parent, the
  // second ends the field list.
  u16s({0x9005}), text(name), u16s({2, 0xFFFF, 0xFFFF});
  u16s({0x82B1}), text("q"), u16s({2, 0, 3, 8, 0xFFFF});
  u16s({0x89B1}), text("r"), u16s({2, 0, 3, 8, 0xFFFF});
  u16s({11, 2, 8, 0, 0});
  u16s({0xA0B6, 1, 2, 0, 0xFFFF});
  // Operands that name a facility are record numbers, so the 2 after 0xD224 is r, and the 1 after
  // 0xD222 in the next statement is q.
  u16s({0xB8E0, 1, 2, 3, 5, 0xD224, 2, 0xD204, 0xD123, 2, 0xD001, 8, 0, 1, 0xFFFF});
  u16s({0xB8E0, 2, 2, 3, 5, 0xD222, 1, 0xD123, 2, 0xFFFF});
  u16s({0});
  return b;
}

std::FILE* open_bytes(const Bytes& b) {
  std::FILE* f = std::tmpfile();
  std::fwrite(b.data(), 1, b.size(), f);
  // The loader must start at the first byte, and C requires a repositioning between writing and
  // reading the same stream.
  std::rewind(f);
  return f;
}

// One class is saved under release 1.1, which is what the fixture's header says; without that
// choice the byte comparisons would already differ there.
Bytes saved(std::initializer_list<FACILITY*> classes) {
  std::FILE* f = std::tmpfile();
  model_write_header(f, classes.size() == 1 ? ModelRelease::R1_1 : ModelRelease::R1_2);
  for (FACILITY* cls : classes) model_write_class(f, cls);
  // The position after the last write is the file size, so it has to be taken before the rewind.
  Bytes b(static_cast<std::size_t>(std::ftell(f)));
  std::rewind(f);
  EXPECT_EQ(std::fread(b.data(), 1, b.size(), f), b.size());
  std::fclose(f);
  return b;
}

// Returns the loader's status: the tests expect 0 for a full load, 100 for a class that is already
// listed and 200 for a refused file. The stream is closed here in each case.
int load(const Bytes& b) {
  std::FILE* f = open_bytes(b);
  const int status = model_load(f, "t.vsv");
  std::fclose(f);
  return status;
}

TEST(ModelFile, CounterFixtureLoadsAndSavesByteForByte) {
  const Bytes file = counter_file("mf_counter");
  ASSERT_EQ(load(file), 0);
  FACILITY* c = find_class("mf_counter");
  ASSERT_NE(c, nullptr);
  FACILITY* r = member_named(c, "r");
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->init_val, nullptr);
  // The first statement writes r, so the loader must have tied r to that transfer's operation, not
  // just have read the record.
  EXPECT_EQ(r->xfer_w->operation->code, 0xD224);
  EXPECT_EQ(saved({c}), file);
  fac_remove(c);
}

// Equality here needs the same record order and numbering from a class that never came from a
// file.
TEST(ModelFile, RecordsMadeFromTheTranslatorSaveAsTheFixture) {
  FACILITY* c = testing::make_counter("mf_made");
  EXPECT_EQ(saved({c}), counter_file("mf_made"));
  fac_remove(c);
}

TEST(ModelFile, LoadingTwiceKeepsTheFirstCopy) {
  const Bytes file = counter_file("mf_twice");
  ASSERT_EQ(load(file), 0);
  FACILITY* first = find_class("mf_twice");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load(file), 100);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("'mf_twice' is already loaded."),
            std::string::npos);
  // The same pointer shows that the second load neither replaced nor rebuilt the listed class.
  EXPECT_EQ(find_class("mf_twice"), first);
  fac_remove(first);
}

// Each damage kind once: the load is refused and nothing is listed.
TEST(ModelFile, DamagedFilesAreRefused) {
  const Bytes good = counter_file("mf_damaged");
  // Offsets into the fixture: the header is 33 bytes, the class record 2 + 11 + 6.
  const std::size_t cls = 33, q = cls + 19, r = q + 14, init = r + 14, par = init + 10,
                    s1 = par + 10;
  // Offsets count from a record's code. For q, 2 bytes of code and 2 of name put the first field
  // number at q + 4, its value at q + 6 and the width 8 at q + 10. In the first statement, s1 + 10
  // is the operator 0xD224 and s1 + 12 its operand 2. The replacement indices 7 and 9 lie beyond
  // the last record, 5.
  struct Case {
    const char* what;
    std::size_t at;
    std::vector<unsigned char> bytes;  // replaces bytes at `at`; empty: cut the file there
    const char* message;
  } cases[] = {
      {"header", 30, {'9'}, "X21"},
      {"truncated", s1 + 7, {}, "X21"},
      {"first record not a class", cls, {0x89, 0xB1}, "X21"},
      {"unknown field", q + 4, {0x00, 0x09}, "X22"},
      {"parent index ahead", q + 6, {0x00, 0x07}, "X22"},
      {"width zero", q + 10, {0x00, 0x00}, "X22"},
      {"width over 32767", q + 10, {0x80, 0x00}, "X22"},
      {"unknown record number", init, {0x00, 0x0E}, "X22"},
      {"attribute of an unread record", init + 2, {0x00, 0x09}, "X22"},
      {"operation without operator", s1 + 10, {0xD0, 0x45}, "X22"},
      {"no-operation code", s1 + 10, {0xD0, 0x00}, "X22"},
      {"facility operand ahead", s1 + 12, {0x00, 0x09}, "X22"},
      {"unknown type code", par, {0xA1, 0x11}, "X22"},
  };
  for (const Case& c : cases) {
    Bytes b = good;
    // Cutting at s1 + 7 leaves half of a 16-bit number, so the file ends inside a number, not
    // between records.
    if (c.bytes.empty()) b.resize(c.at);
    else std::copy(c.bytes.begin(), c.bytes.end(), b.begin() + static_cast<long>(c.at));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(load(b), 200) << c.what;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
    // Most damage sits behind a valid class record, so a loader that lists the class early has to
    // take it back.
    EXPECT_EQ(find_class("mf_damaged"), nullptr) << c.what;
  }
}

TEST(ModelFile, NamesOf62CharactersRoundTripAndLongerAreRefused) {
  const std::string name62(62, 'n');
  const Bytes file = counter_file(name62);
  ASSERT_EQ(load(file), 0);
  FACILITY* c = find_class(name62);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(model_name_too_long(c), nullptr);
  EXPECT_EQ(saved({c}), file);
  fac_remove(c);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(load(counter_file(name62 + "x")), 200);
  ::testing::internal::GetCapturedStderr();
  // The translator accepts 63 characters although the loader does not, so a class in memory can
  // have a name the file cannot carry; model_name_too_long then returns non-null.
  FACILITY* longer = testing::make_counter(name62 + "x");
  EXPECT_NE(model_name_too_long(longer), nullptr);
  fac_remove(longer);
}

// A save index takes 16 bits: a class of more records than that can number is refused
// instead of written with indices that wrap around (and load as another design).
TEST(ModelFile, ClassesWithMoreRecordsThanTheFileCanNumberAreRefused) {
  // 32766 registers make 2 * 32766 + 2 = 65534 records. One register more makes 65536, whose last
  // index would be 0xFFFF, the value that means no parent in the fixture.
  for (const auto& [name, registers, fits] :
       {std::tuple{"fits", 32766, true}, std::tuple{"too_big", 32767, false}}) {
    // Each register brings its statement; the module and its par-statement make two more.
    FACILITY* c = testing::make_chain(name, registers);
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(model_write_header(f, ModelRelease::R1_1));
    EXPECT_EQ(model_write_class(f, c), fits) << name;
    std::fclose(f);
    fac_remove(c);
  }
}

// Two levels: outer holds the submodule u, made from a declaration of inner's terminals that the
// translator then drops; inner is saved in the same file.
FACILITY* make_hierarchy(const char* outer, const char* inner) {
  using testing::atom;
  using testing::E;
  using testing::pack;
  using testing::run;
  // Makes a named member of width 8 under the given parent and returns its handle.
  auto member = [](std::uint32_t code, const char* name, std::uint32_t parent) {
    return run({0, pack(code, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent,
                pack(3, 0, 8), E});
  };
  const std::uint32_t in = run({0, pack(0x9005, 0, 0), pack(1, 0, 0), atom(inner), E});
  const std::uint32_t x = member(0x81B1, "x", in), y = member(0x82B1, "y", in);
  const std::uint32_t p = run({0, pack(0xA0B6, 0, 0), pack(6, 0, 1), pack(2, 0, 0), in, E});
  run({0, pack(0xB8E0, 0, 0), pack(6, 0, 1), pack(2, 0, 0), p, pack(5, 0, 0), 0xD2220000, y,
       0xD1210000, x, E});
  // A second class record with inner's name, holding terminals but no statements; it serves as the
  // class that u is made from.
  const std::uint32_t face = run({0, pack(0x9005, 0, 0), pack(1, 0, 0), atom(inner), E});
  member(0x81B1, "x", face), member(0x82B1, "y", face);
  const std::uint32_t m = run({0, pack(0x9005, 0, 0), pack(1, 0, 0), atom(outer), E});
  const std::uint32_t i = member(0x81B1, "i", m);
  run({0, pack(0x9286, 0, 0), pack(1, 0, 0), atom("u"), pack(2, 0, 0), m, pack(13, 0, 0), face, E});
  // The declaration goes only after u has been made from it. The lookup of u.x comes later still,
  // so u must have terminals that outlive the declaration.
  run({2, face});
  const std::uint32_t ux = run({1, m, atom("u.x")});
  const std::uint32_t q = run({0, pack(0xA0B6, 0, 0), pack(6, 0, 1), pack(2, 0, 0), m, E});
  run({0, pack(0xB8E0, 0, 0), pack(6, 0, 1), pack(2, 0, 0), q, pack(5, 0, 0), 0xD2220000, ux,
       0xD1210000, i, E});
  return fac_from_handle(m);
}

TEST(ModelFile, SubmoduleClassesSaveByNameAndInstallAfterLoading) {
  FACILITY* outer = make_hierarchy("mh_outer", "mh_inner");
  FACILITY* inner = find_class("mh_inner");
  ASSERT_NE(inner, nullptr);
  const Bytes file = saved({outer, inner});
  // The class of u is named in the file: a class record "mh_inner" without a parent.
  const std::string text(file.begin(), file.end());
  // The length 17 is explicit because the bytes contain zeros, where a plain literal would end: 2
  // for the code, 8 + 1 for the name, 2 for the field number and 4 for the two 0xFFFF.
  EXPECT_NE(text.find(std::string("\x90\x05mh_inner\0\0\x02\xFF\xFF\xFF\xFF", 17)),
            std::string::npos);
  // Both classes must be gone before the load, which would otherwise find the names already
  // listed.
  fac_remove(outer);
  fac_remove(inner);

  ASSERT_EQ(load(file), 0);
  FACILITY* outer2 = find_class("mh_outer");
  FACILITY* inner2 = find_class("mh_inner");
  ASSERT_NE(outer2, nullptr);
  ASSERT_NE(inner2, nullptr);
  EXPECT_NE(outer2, outer);
  EXPECT_EQ(saved({outer2, inner2}), file);  // byte for byte

  FACILITY* u = member_named(outer2, "u");
  ASSERT_NE(u, nullptr);
  ASSERT_NE(u->class_of, nullptr);
  EXPECT_STREQ(u->class_of->name, "mh_inner");
  EXPECT_EQ(u->class_of->parent, nullptr);

  // Install the top and its submodule with the class the file names.
  FACILITY* top = nullptr;
  // The slot points at a local variable, so it is set back to null before this function ends.
  set_top_slot(&top);
  FACILITY* copy = nullptr;
  ASSERT_EQ(install_class(outer2, nullptr, &copy), 0);
  FACILITY* target = member_named(copy, "u");
  ASSERT_NE(target, nullptr);
  const FACILITY* declared = vorn_get_class(target);
  ASSERT_NE(declared, nullptr);
  // The name is what leads from u's class to the listed class, and it has to lead to the loaded
  // inner2.
  FACILITY* cls = find_class(declared->name);
  EXPECT_EQ(cls, inner2);
  FACILITY* instance = nullptr;
  EXPECT_EQ(install_class(cls, target, &instance), 0);  // every terminal links
  ASSERT_NE(instance, nullptr);
  FACILITY* x = member_named(instance, "x");
  ASSERT_NE(x, nullptr);
  EXPECT_NE(x->link, nullptr);
  set_top_slot(nullptr);
  fac_remove(outer2);
  fac_remove(inner2);
}

}  // namespace
}  // namespace velquor::model
