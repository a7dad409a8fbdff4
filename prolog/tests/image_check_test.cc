/*
 * Checks that a saved memory image loads when sound and is refused when damaged, using a
 * hand-built memory instead of the engine. A Memory is one word vector holding a clause directory,
 * clauses, atom buckets and atom records. program() fills it, save() turns it into file bytes, and
 * load() reads bytes into another Memory and runs image_check on it; the tests alter words or
 * bytes around these steps. At another offset handles must move while word positions stay.
 */
#include "prolog/image_check.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/temp_files.h"

namespace velquor::prolog {
namespace {

// A memory laid out like the engine's, small, with atoms and clauses made by hand.
class Memory {
 public:
  static constexpr std::uint32_t kTrail = 64;
  static constexpr std::uint32_t kMemSize = kTrail + 4096 + 1024;
  static constexpr std::uint32_t kAtomArea = 4096;

  explicit Memory(std::uint32_t offset) : offset_(offset), w(kMemSize + kAtomArea) {}

  // A handle is a byte address in units of 16, so it is exact only for words on a 16-byte
  // boundary. With offset_ 0x40000, word 4 lies at 0x40010 and gets handle 0x4001, which index()
  // turns back into 4.
  std::uint32_t handle(std::uint32_t index) const { return (offset_ + 4 * index) / 16; }
  std::uint32_t index(std::uint32_t handle) const { return (handle * 16 - offset_) / 4; }

  ImagePlace place() {
    ImagePlace p;
    p.areas = {w.data(), kTrail, kMemSize, kAtomArea};
    p.mem_offset = offset_;
    p.goal_stk_btm = 0;
    p.glbal_stk_btm = 32;
    return p;
  }
  ImageHeader header() const { return {offset_, db, atoms, builtins}; }

  // The record of name/arity, made when absent, in the tree of its bucket.
  std::uint32_t atom(const std::string& name, std::uint32_t arity) {
    const std::string key = name + '\x1F' + std::to_string(arity);
    std::int32_t sum = 0;
    for (char c : key) sum += static_cast<std::int8_t>(c);
    // The sum of the signed key bytes, masked with 1023, picks a bucket word at the start of the
    // atom area. link points at the word that names the next record, so a missing atom is hung in
    // place by one store. It stays valid across carve() because w never grows.
    std::uint32_t* link = &w[kMemSize + (static_cast<std::uint32_t>(sum) & 1023)];
    while (*link != 0) {
      const std::uint32_t r = index(*link);
      const int c = std::strcmp(key.c_str(), reinterpret_cast<const char*>(&w[index(w[r])]));
      if (c == 0) return *link;
      // Word 3 of a record leads to smaller keys and word 4 to larger ones; word 0 names the text.
      link = &w[r + (c < 0 ? 3 : 4)];
    }
    const std::uint32_t text = carve(static_cast<std::uint32_t>(key.size() + 1));
    std::memcpy(&w[text], key.c_str(), key.size() + 1);
    const std::uint32_t rec = carve(20);
    w[rec] = handle(text);
    *link = handle(rec);
    return handle(rec);
  }

  struct Term {
    enum Kind { atom, integer, local, global, anon, structure } kind;
    std::uint32_t value = 0;
    std::vector<Term> args;
  };
  Term A(const std::string& n) { return {Term::atom, atom(n, 0), {}}; }
  static Term I(std::uint32_t v) { return {Term::integer, v, {}}; }
  static Term L(std::uint32_t n) { return {Term::local, n, {}}; }
  static Term G(std::uint32_t n) { return {Term::global, n, {}}; }
  static Term U() { return {Term::anon, 0, {}}; }
  Term S(const std::string& n, std::vector<Term> args) {
    const auto a = static_cast<std::uint32_t>(args.size());
    return {Term::structure, atom(n, a), std::move(args)};
  }

  // Appends a clause and links it into its chain.
  std::uint32_t clause(const std::string& name, std::vector<Term> head, std::vector<Term> body,
                       std::uint32_t globals, std::uint32_t locals, std::uint32_t flags = 0) {
    const std::uint32_t f = atom(name, static_cast<std::uint32_t>(head.size()));
    const std::uint32_t p = db;
    // The head word has the atom handle in its low 28 bits, flags above it, and bit 30 when there
    // is a body. The next word is left for the chain link, and the third packs globals over
    // locals.
    w[p] = f | flags | (body.empty() ? 0 : 0x40000000u);
    w[p + 2] = globals << 16 | locals;
    db = p + 3;
    run(head);
    run(body);
    // The directory slot comes from the record's word index, not its handle, so it is the same at
    // every offset. Bit 31 of a head word says that the word after it holds the position of a next
    // clause; the walk stops at the first head without it.
    std::uint32_t* link = &w[kTrail + (index(f) & 4095)];
    if (*link == 0) {
      *link = 0x80000000u | p;
    } else {
      std::uint32_t q = *link & 0x0FFFFFFF;
      while (w[q] >> 31) q = w[q + 1];
      w[q] |= 0x80000000u;
      w[q + 1] = p;
    }
    return p;
  }

  std::uint32_t offset_;
  std::vector<std::uint32_t> w;
  std::uint32_t db = kTrail + 4096;
  std::uint32_t atoms = kMemSize + 1024;
  std::uint32_t builtins = 0;

 private:
  std::uint32_t carve(std::uint32_t bytes) {
    // Rounds up to a boundary strictly past the end, so even an aligned end skips 16 bytes. From
    // atoms = 6208 at offset 0x40000 a 20-byte record starts at word 6212, and atoms becomes 6208
    // + 39 / 4 = 6217, just after its five words.
    const std::uint32_t aligned = ((offset_ + 4 * atoms + 16) & ~15u);
    atoms += (bytes + 16 + 3) / 4;
    return (aligned - offset_) / 4;
  }
  void run(const std::vector<Term>& terms) {
    for (std::size_t i = 0; i < terms.size(); ++i) element(terms[i], i + 1 < terms.size());
  }
  void element(const Term& t, bool more) {
    const std::uint32_t m = more ? 0x80000000u : 0;
    // Indexed by Term::Kind, so the order must match that enum.
    static constexpr std::uint32_t tags[] = {5, 4, 1, 3, 0, 6};
    const std::uint32_t p = db++;
    w[p] = m | tags[t.kind] << 28 | t.value;
    if (t.kind != Term::structure) return;
    ++db;  // end word
    run(t.args);
    // Set after the arguments because only then is the end known: it is the position of the
    // structure's last word, nested structures included.
    w[p + 1] = db - 1;
  }
};

// A small program: builtin declarations, facts and rules with structures, lists and variables,
// and global values of each kind.
Memory program(std::uint32_t offset) {
  Memory m(offset);
  m.clause("!", {}, {}, 0, 0, 0x30000000u);
  m.w[m.index(m.atom("!", 0)) + 1] = 1;
  m.clause("display", {Memory::U()}, {}, 0, 0, 0x10000000u);
  m.w[m.index(m.atom("display", 1)) + 1] = 2;
  m.builtins = 2;
  m.clause("colour", {m.A("red")}, {}, 0, 0);
  m.clause("colour", {m.A("green")}, {}, 0, 0);
  m.clause("pair", {Memory::L(0), m.S("f", {Memory::G(0), Memory::I(7)})},
           {m.S("display", {Memory::L(0)}), m.A("!"),
            m.S("colour", {m.S(".", {Memory::G(0), m.A("[]")})})},
           1, 1);
  m.clause("nest", {m.S("a", {m.S("b", {m.S("c", {Memory::I(1), Memory::I(2)})}), Memory::U()})},
           {}, 0, 0);
  // A clause has three words before its arguments, so + 3 is the position of g(x) itself, which
  // the global value of term points to below.
  const std::uint32_t list_at = m.clause("data", {m.S("g", {m.A("x")})}, {}, 0, 0) + 3;
  m.w[m.index(m.atom("count", 0)) + 1] = 0x40000000u | 42;
  m.w[m.index(m.atom("which", 0)) + 1] = 0x50000000u | m.atom("green", 0);
  m.w[m.index(m.atom("term", 0)) + 1] = 0x10000000u | list_at;
  m.w[m.index(m.atom("term", 0)) + 2] = 16;
  return m;
}

std::string save(Memory& m) {
  ImagePlace p = m.place();
  test_support::TempStream fp;
  EXPECT_TRUE(image_write(fp, p.areas, m.header(), image_atom_records(p, m.atoms)));
  return fp.text();
}

// Reads and checks an image into a fresh memory at `offset`.
bool load(const std::string& bytes, Memory& into, std::string* why = nullptr) {
  ImageHeader h;
  const ImageStatus st = image_read(test_support::TempStream(bytes), into.place().areas, h);
  if (st != ImageStatus::ok) {
    if (why) *why = "read";
    return false;
  }
  // With the header's append positions, atom() goes on after the loaded records instead of over
  // them.
  into.db = h.db_append_posit;
  into.atoms = h.atom_append_posit;
  return image_check(into.place(), h, why);
}

// File offset of word `index` of the saved memory.
std::size_t at(const Memory& m, std::uint32_t index) {
  // The file holds 16 header bytes, the words from kTrail up to db, then those from kMemSize on.
  // The free words between are not stored, so an index there has no offset.
  if (index < Memory::kMemSize) return 16 + 4 * (index - Memory::kTrail);
  return 16 + 4 * (m.db - Memory::kTrail) + 4 * (index - Memory::kMemSize);
}
void put(std::string& b, std::size_t off, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[off + k] = static_cast<char>(v >> (24 - 8 * k));
}
std::uint32_t get(const std::string& b, std::size_t off) {
  std::uint32_t v = 0;
  for (int k = 0; k < 4; ++k) v = v << 8 | static_cast<unsigned char>(b[off + k]);
  return v;
}

constexpr std::uint32_t kOffset = 0x40000;

TEST(ImageCheck, RoundTripAtTheSamePlaceRestoresEveryWord) {
  Memory m = program(kOffset);
  const std::string bytes = save(m);
  Memory loaded(kOffset);
  std::string why;
  ASSERT_TRUE(load(bytes, loaded, &why)) << why;
  EXPECT_EQ(loaded.w, m.w);
}

TEST(ImageCheck, NamesAreStoredAsBytesAndRecordsAsWords) {
  Memory m = program(kOffset);
  const std::string bytes = save(m);
  // The literal is split because \x takes every hex digit that follows, so \x1F1 would be read as
  // one escape.
  EXPECT_NE(bytes.find(std::string("colour\x1F" "1", 8)), std::string::npos);
  const std::uint32_t rec = m.index(m.atom("count", 0));
  EXPECT_EQ(get(bytes, at(m, rec + 1)), 0x40000000u | 42);
}

TEST(ImageCheck, LoadingElsewhereMovesEveryHandle) {
  Memory m = program(kOffset);
  const std::string bytes = save(m);
  Memory moved(kOffset + 0x12340);
  std::string why;
  ASSERT_TRUE(load(bytes, moved, &why)) << why;
  const std::uint32_t shift = 0x12340 / 16;
  // Every tree still leads to the same keys, and the lookup finds the moved records.
  const std::uint32_t before = m.atoms;
  // A failed lookup would make a new atom, which is why the append position is compared as well.
  EXPECT_EQ(moved.atom("colour", 1), m.atom("colour", 1) + shift);
  EXPECT_EQ(moved.atom("green", 0), m.atom("green", 0) + shift);
  EXPECT_EQ(moved.atoms, before) << "an atom went missing after the move";
  // Clause heads and code words carry the moved handles; positions stay.
  for (std::uint32_t i = Memory::kTrail; i < m.db; ++i) {
    const std::uint32_t a = m.w[i], b = moved.w[i];
    const std::uint32_t tag = (a >> 28) & 7;
    if (a != b) {
      EXPECT_EQ(b, a + shift) << "word " << i << " tag " << tag;
    }
  }
  // A global value that is an atom names the moved atom.
  const std::uint32_t which = moved.index(moved.atom("which", 0));
  EXPECT_EQ(moved.w[which + 1], 0x50000000u | moved.atom("green", 0));
}

TEST(ImageCheck, CraftedImagesAreRefused) {
  Memory m = program(kOffset);
  const std::string good = save(m);
  const std::uint32_t dir_pair = Memory::kTrail + (m.index(m.atom("pair", 2)) & 4095);
  const std::uint32_t pair_at = m.w[dir_pair] & 0x0FFFFFFF;
  const std::uint32_t colour_dir = Memory::kTrail + (m.index(m.atom("colour", 1)) & 4095);
  const std::uint32_t colour1 = m.w[colour_dir] & 0x0FFFFFFF;
  const std::uint32_t red = m.index(m.atom("red", 0));
  const std::uint32_t term = m.index(m.atom("term", 0));
  const std::uint32_t display = m.index(m.atom("display", 1));
  struct Case {
    const char* what;
    std::uint32_t word;  // word index (header words: 0..3 as offsets below)
    std::uint32_t value;
    bool header = false;
  };
  // Each case replaces one word of a sound image. The links near 2^32 matter because a position
  // plus a small offset wraps: 0xFFFFFFFE + 2 is 0 in 32 bits. In pair, words 3 to 7 are L(0), f,
  // its end word, G(0) and 7, so the true end is pair_at + 7; an end of pair_at + 6 cuts off the
  // argument that bit 31 of G(0) promises.
  const Case cases[] = {
      {"directory entry before the database", dir_pair, 0x80000000u | Memory::kTrail},
      {"directory entry without its flag", dir_pair, pair_at},
      {"directory entry past the database", dir_pair, 0x80000000u | m.db},
      {"chain running backwards", colour1 + 1, colour1},
      {"chain link at the top of the word range", colour1 + 1, 0xFFFFFFFFu},
      {"chain link just below 2^32", colour1 + 1, 0xFFFFFFFEu},
      {"local variable beyond the block", pair_at + 3, 0x80000000u | 1u << 28 | 5},
      {"global variable beyond the block", pair_at + 2, 0x00000001u},
      {"tag that code never holds", pair_at + 3, 0x80000000u | 2u << 28},
      {"structure end word out of range", pair_at + 5, 0x0FFFFFFF},
      {"structure end word inside", pair_at + 5, pair_at + 6},
      {"clause head naming a name string", pair_at, m.w[pair_at] - 1},
      {"clause head in another chain", colour1, m.w[pair_at]},
      {"hash bucket outside the atom area", Memory::kMemSize + 3, 0x0FFFFFFF},
      {"atom tree looping", red + 3, m.atom("red", 0)},
      {"atom name outside the area", red, 5},
      {"builtin slot beyond the table", display + 1, 116},
      {"global value naming no atom", red + 1, 0x50000000u | 1},
      {"structure value outside the database", term + 1, 0x10000000u | (m.db + 4)},
      {"structure value with a wild base", term + 2, 0x0FFFFFFF},
      {"address not aligned", 0, kOffset + 4, true},
      {"more builtins than slots", 3, 116, true},
  };
  for (const Case& c : cases) {
    std::string bytes = good;
    put(bytes, c.header ? 4 * c.word : at(m, c.word), c.value);
    Memory into(kOffset);
    std::string why;
    EXPECT_FALSE(load(bytes, into, &why)) << c.what;
    // The test asks only for a refusal; setting SHOW_WHY prints the reason given for each case.
    if (std::getenv("SHOW_WHY")) std::printf("%-40s %s\n", c.what, why.c_str());
  }
}

TEST(ImageCheck, KeyWithoutArityOrInTheWrongBucketIsRefused) {
  Memory m = program(kOffset);
  const std::uint32_t name = m.index(m.w[m.index(m.atom("red", 0))]);
  // The key bytes of red/0 sum to 394 and those of der/1 to 395, so the last key is well formed
  // but belongs in the next bucket. The other three lack the separator, the arity or a digit.
  for (const char* key : {"red", "red\x1F", "red\x1Fx", "der\x1F" "1"}) {
    Memory bad = m;
    // Clearing both words of the old key leaves a terminating zero after the new one, which strlen
    // does not count.
    std::memset(&bad.w[name], 0, 8);
    std::memcpy(&bad.w[name], key, std::strlen(key));
    Memory into(kOffset);
    EXPECT_FALSE(load(save(bad), into)) << key;
  }
}

TEST(ImageCheck, RandomDamageNeverCrashesTheLoader) {
  Memory m = program(kOffset);
  const std::string good = save(m);
  std::mt19937 rng(7);
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    const int flips = 1 + static_cast<int>(rng() % 4);
    // The header and the trailer are spared, so the flips land in the stored words and names.
    for (int k = 0; k < flips; ++k)
      bytes[16 + rng() % (bytes.size() - 16 - kImageTrailer.size())] ^=
          static_cast<char>(1u << (rng() % 8));
    Memory into(kOffset + 16 * (rng() % 3));
    if (!load(bytes, into)) ++refused;
  }
  // Some rounds may still load, since a flip can change a plain integer or undo an earlier flip.
  // The main result is that all 3000 rounds finish.
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace velquor::prolog
