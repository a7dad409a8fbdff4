/*
 * Walks the atom trees and clause chains that lie in the word array, both to list the atom records
 * for a save and to verify a freshly loaded image. The check goes from the header to the trees,
 * then to the atom values, the directory and the structure values. The tree walk puts the records
 * into host order and notes their arities, and the later passes accept a handle only where such a
 * note exists. The clause walk marks the database words it uses, which the structure pass
 * consults. Handles are rewritten in place as they are verified, so a failure leaves the memory
 * partly converted.
 */
#include "prolog/image_check.h"

#include <bit>
#include <cstring>

namespace velquor::prolog {
namespace {

constexpr std::uint32_t kValue = 0x0FFFFFFFu;
constexpr std::uint32_t kRecordWords = 5;
// Means that no record starts in a granule. Arity 0 could not serve, being that of a plain atom,
// and check_key refuses arities long before this value.
constexpr std::uint32_t kNoRecord = 0xFFFFFFFFu;
// Bounds the arity before the next digit is added: 1048576 * 10 + 9 still fits 32 bits, so the
// parse in check_key cannot wrap.
constexpr std::uint32_t kMaxArity = 1u << 20;

// Record fields, in the order the atom area stores them.
enum : std::uint32_t { kName = 0, kValueWord = 1, kBase = 2, kLeft = 3, kRight = 4 };

// Bits 28 to 30. Bit 31 is left out, since in a code word it says that another element follows:
// 0xE0000005 has tag 6 and value 5.
std::uint32_t tag(std::uint32_t w) { return (w >> 28) & 7u; }

// Good for one run: the passes swap bytes and add the shift in place, so a second run over the
// same memory would convert it twice.
class Checker {
 public:
  Checker(const ImagePlace& p, const ImageHeader& h)
      : p_(p),
        h_(h),
        mem_(p.areas.mem),
        trail_(p.areas.trail_stk_btm),
        msize_(p.areas.mem_size),
        atoms_(p.areas.mem_size + 1024),
        atom_end_(h.atom_append_posit),
        db_(p.areas.trail_stk_btm + 4096),
        db_end_(h.db_append_posit) {}

  bool run(std::string* why) {
    const bool ok = check_header() && check_trees() && check_atom_values() &&
                    check_directory() && check_structure_values();
    if (!ok && why) *why = why_;
    return ok;
  }

 private:
  bool fail(const char* what) {
    why_ = what;
    return false;
  }

  // Relies on image_read having bounded both append positions, which keeps the subtractions below
  // from wrapping.
  bool check_header() {
    if (h_.base % 16 != 0 || p_.mem_offset % 16 != 0) return fail("memory address not aligned");
    if (h_.max_bltin_pred_id > p_.max_builtins) return fail("too many builtins");
    // Handles count units of 16 bytes, so both bases are divided by 16. The shift is signed
    // because the memory may now lie lower than at the save.
    shift_ = static_cast<std::int64_t>(p_.mem_offset / 16) - static_cast<std::int64_t>(h_.base / 16);
    // A granule is four words and a record five, so a record reaches into the next granule. The
    // spare entries keep g + 1 in range for a record at the very end.
    const std::uint32_t granules = (atom_end_ - msize_) / 4 + 2;
    arity_.assign(granules, kNoRecord);
    taken_.assign(granules, 0);
    seen_.assign((db_end_ - trail_) / 64 + 1, 0);
    return true;
  }

  // The saved handle moved to the current memory, and the word index it names; false when it
  // does not name a place in the atom area.
  bool place(std::uint32_t saved, std::uint32_t& handle, std::uint32_t& index) const {
    // With a saved base of 0x1000 and the memory now at 0x3000 the shift is 0x200: handle 0x500
    // becomes 0x700, and 0x7000 - 0x3000 is byte 0x4000, word 4096. The word index is the same as
    // at the save; the handle alone changes.
    if (saved == 0 || saved > kValue) return false;
    const std::int64_t h = static_cast<std::int64_t>(saved) + shift_;
    if (h <= 0 || h > kValue) return false;
    const std::int64_t byte = h * 16 - static_cast<std::int64_t>(p_.mem_offset);
    if (byte < 0) return false;
    const std::int64_t i = byte / 4;
    if (i < atoms_ || i >= atom_end_) return false;
    handle = static_cast<std::uint32_t>(h);
    index = static_cast<std::uint32_t>(i);
    return true;
  }

  std::uint32_t granule(std::uint32_t index) const { return (index - msize_) / 4; }

  // The moved handle of a word naming an atom record, or 0.
  std::uint32_t record(std::uint32_t saved, std::uint32_t* index = nullptr) const {
    std::uint32_t h, i;
    // The arity table is complete once check_trees has ended; before that, a handle into a bucket
    // not yet walked would be refused here.
    if (!place(saved, h, i) || arity_[granule(i)] == kNoRecord) return 0;
    if (index) *index = i;
    return h;
  }

  bool check_trees() {
    // Pointers to the links are stacked rather than handles, so that a link can be overwritten
    // with its moved handle when it is visited. An explicit stack also keeps a tree that is one
    // long list from exhausting the call stack.
    std::vector<std::uint32_t*> stack;  // the word that names the next record to visit
    for (std::uint32_t b = 0; b < 1024; ++b) {
      std::uint32_t& root = mem_[msize_ + b];
      if (root == 0) continue;
      stack.push_back(&root);
      while (!stack.empty()) {
        std::uint32_t* link = stack.back();
        stack.pop_back();
        std::uint32_t h, i;
        if (!place(*link, h, i) || i + kRecordWords > atom_end_) return fail("bad atom link");
        const std::uint32_t g = granule(i);
        // Refuses cycles, shared subtrees and overlapping records alike. It must come before the
        // swap below, which on a second visit would turn the words back.
        if (taken_[g] || taken_[g + 1]) return fail("atom record reached twice");
        taken_[g] = taken_[g + 1] = 1;
        *link = h;
        std::uint32_t* r = mem_ + i;
        if constexpr (std::endian::native == std::endian::little)
          for (std::uint32_t k = 0; k < kRecordWords; ++k) r[k] = __builtin_bswap32(r[k]);
        std::uint32_t nh, ni;
        if (!place(r[kName], nh, ni)) return fail("bad atom name");
        std::uint32_t arity;
        if (!check_key(ni, b, arity)) return fail("bad atom key");
        r[kName] = nh;
        arity_[g] = arity;
        const std::uint32_t v = r[kValueWord];
        // A value word of 0 means no value. Tags 5 and 1 are only queued: the atom named may lie
        // in a bucket not walked yet, and structures have to wait for the marks of the clause
        // walk.
        if (v != 0) {
          if (v >> 31) return fail("bad atom value");
          switch (tag(v)) {
            case 0:
              if (v > h_.max_bltin_pred_id) return fail("bad builtin slot");
              break;
            case 4: break;
            case 5: atom_values_.push_back(i); break;
            case 1: structure_values_.push_back(i); break;
            default: return fail("bad atom value");
          }
        }
        if (r[kLeft] != 0) stack.push_back(&r[kLeft]);
        if (r[kRight] != 0) stack.push_back(&r[kRight]);
      }
    }
    return true;
  }

  // The key at word `index`: a name, 0x1F and the arity in decimal, ending before the atom
  // area does, and hashing to its bucket.
  bool check_key(std::uint32_t index, std::uint32_t bucket, std::uint32_t& arity) const {
    const char* key = reinterpret_cast<const char*>(mem_ + index);
    const char* end = reinterpret_cast<const char*>(mem_ + atom_end_);
    const void* nul = std::memchr(key, 0, static_cast<std::size_t>(end - key));
    if (!nul) return false;
    const char* stop = static_cast<const char*>(nul);
    // The last mark ends the name: a quoted name may hold the byte too.
    const char* mark = static_cast<const char*>(memrchr(key, 0x1F, static_cast<std::size_t>(stop - key)));
    // Refuses a key without the mark and one without digits after it.
    if (!mark || mark + 1 == stop) return false;
    arity = 0;
    for (const char* c = mark + 1; c < stop; ++c) {
      if (*c < '0' || *c > '9') return false;
      arity = arity * 10 + static_cast<std::uint32_t>(*c - '0');
      if (arity > kMaxArity) return false;
    }
    // Bytes count as signed, and the mark and digits are part of the sum: name a with arity 0
    // gives 97 + 31 + 48 = 176, hence bucket 176. A byte 0xE9 adds -23, so an unsigned sum would
    // lead to another bucket.
    std::int32_t sum = 0;
    for (const char* c = key; c < stop; ++c) sum += static_cast<std::int8_t>(*c);
    return (static_cast<std::uint32_t>(sum) & 1023u) == bucket;
  }

  bool check_atom_values() {
    for (std::uint32_t i : atom_values_) {
      std::uint32_t& v = mem_[i + kValueWord];
      const std::uint32_t h = record(v & kValue);
      if (h == 0) return fail("atom value names no atom");
      v = (v & ~kValue) | h;
    }
    return true;
  }

  // Claims one database word in a bitmap; false when it was claimed before. Word trail_ + 4100 is
  // bit 4 of seen_[64].
  bool mark(std::uint32_t index) {
    const std::uint32_t k = index - trail_;
    const std::uint64_t bit = std::uint64_t{1} << (k % 64);
    if (seen_[k / 64] & bit) return false;
    seen_[k / 64] |= bit;
    return true;
  }
  bool marked(std::uint32_t index) const {
    const std::uint32_t k = index - trail_;
    return (seen_[k / 64] >> (k % 64)) & 1;
  }

  bool check_directory() {
    for (std::uint32_t e = 0; e < 4096; ++e) {
      const std::uint32_t entry = mem_[trail_ + e];
      if (entry == 0) continue;
      // A used slot has bit 31 set, clear tag bits and the word index of its first clause. Word
      // indices do not depend on where the memory lies, so unlike handles they are not moved.
      if ((entry & 0x70000000u) != 0 || (entry >> 31) == 0) return fail("bad directory entry");
      std::uint32_t p = entry & kValue;
      std::uint32_t after = db_;  // a chain only moves forward, so it cannot loop
      for (;;) {
        // In 64 bits: a link near 2^32 would wrap past the end test.
        if (p < after || std::uint64_t{p} + 3 > db_end_) return fail("bad clause position");
        std::uint32_t& head = mem_[p];
        std::uint32_t index;
        const std::uint32_t h = record(head & kValue, &index);
        if (h == 0) return fail("clause head names no atom");
        // The engine takes the chain from the low 12 bits of the functor's word index, so a clause
        // in another chain would not be found. A record at word 10240 belongs to entry 2048.
        if ((index & 4095u) != e) return fail("clause in the wrong chain");
        head = (head & ~kValue) | h;
        if ((head >> 28) & 1) {  // a builtin declaration
          // A call of the builtin takes its slot from the atom's value word, so a declaration
          // needs a slot number in range there.
          const std::uint32_t slot = mem_[index + kValueWord];
          if (slot == 0 || slot > h_.max_bltin_pred_id) return fail("bad builtin slot");
        }
        // The forward rule orders the clauses of one chain; the marks catch clauses of different
        // chains that claim the same words.
        if (!mark(p) || !mark(p + 1) || !mark(p + 2)) return fail("clauses overlap");
        const std::uint32_t counts = mem_[p + 2];
        const std::uint32_t globals = counts >> 16, locals = counts & 0xFFFFu;
        std::uint32_t end = p + 3;
        const std::uint32_t arity = arity_[granule(index)];
        // Arity 0 has no argument run and must skip the call, because walk_run takes a count of 0
        // as any number. The body wants just that: its goals run on until one without bit 31.
        if (arity != 0 && !walk_run(end, arity, globals, locals, false)) return false;
        if ((head >> 30) & 1 && !walk_run(end, 0, globals, locals, false)) return false;
        if ((head >> 31) == 0) break;
        after = end;
        p = mem_[p + 1];
      }
    }
    return true;
  }

  // Walks a run of code words from `pos` (left just past it): `count` elements (0: any), or one
  // element when `single`. Moves every atom handle and checks every variable number, end word
  // and tag.
  bool walk_run(std::uint32_t& pos, std::uint32_t count, std::uint32_t globals,
                std::uint32_t locals, bool single) {
    stack_.clear();
    std::uint32_t seen = 0;
    for (;;) {
      if (pos >= db_end_) return fail("code runs past the database");
      if (!mark(pos)) return fail("clauses overlap");
      std::uint32_t& w = mem_[pos];
      bool more = (w >> 31) != 0;
      const std::uint32_t v = w & kValue;
      switch (tag(w)) {
        case 0:
          if (v != 0) return fail("bad anonymous variable");
          break;
        case 1:
          if ((v >> 16) != 0 || v >= locals) return fail("bad local variable");
          break;
        case 3:
          if ((v >> 16) != 0 || v >= globals) return fail("bad global variable");
          break;
        case 4:
          break;
        case 5: {
          const std::uint32_t h = record(v);
          if (h == 0) return fail("atom word names no atom");
          w = (w & ~kValue) | h;
          break;
        }
        case 6: {
          std::uint32_t index;
          const std::uint32_t h = record(v, &index);
          if (h == 0) return fail("structure names no atom");
          const std::uint32_t arity = arity_[granule(index)];
          if (arity == 0) return fail("structure without arguments");
          w = (w & ~kValue) | h;
          // The word after the functor holds the index of the structure's last word, and the
          // arguments start behind it. The structure's own continuation bit is kept on the stack
          // until they are done.
          if (pos + 1 >= db_end_ || !mark(pos + 1)) return fail("bad structure");
          const std::uint32_t end_word = mem_[pos + 1];
          if (end_word < pos + 2 || end_word >= db_end_) return fail("bad structure end");
          stack_.push_back({arity, 0, end_word, more});
          pos += 2;
          continue;
        }
        default:
          return fail("bad code word");
      }
      ++pos;
      // An element is complete; close the structures it completes.
      for (;;) {
        // Nested structures can close together. For f(g(a)) at word 100, f takes 100 and 101, g
        // takes 102 and 103, both end words hold 104, and a lies at 104. After a, pos is 105: g
        // closes, its saved bit replaces more, and f closes by the same test.
        if (stack_.empty()) {
          ++seen;
          // One element is the whole run here, whatever its continuation bit says.
          if (single) return true;
          if (count != 0 && seen > count) return fail("wrong number of arguments");
          if (more) break;
          if (count != 0 && seen != count) return fail("wrong number of arguments");
          return true;
        }
        auto& s = stack_.back();
        if (++s.seen > s.arity) return fail("wrong number of arguments");
        if (more) break;
        if (s.seen != s.arity || pos - 1 != s.end_word) return fail("bad structure end");
        more = s.more;
        stack_.pop_back();
      }
    }
  }

  bool check_structure_values() {
    for (std::uint32_t i : structure_values_) {
      const std::uint32_t at = mem_[i + kValueWord] & kValue;
      const std::uint32_t base = mem_[i + kBase];
      if (at < db_ || at >= db_end_ || tag(mem_[at]) != 6)
        return fail("structure value outside the database");
      if (base < p_.goal_stk_btm || base > p_.glbal_stk_btm) return fail("bad structure base");
      // Walking a marked term again would fail in mark and would shift its handles twice. This
      // also covers two atoms whose values name the same structure: the first walk marks it.
      if (marked(at)) continue;  // part of a clause, already checked
      std::uint32_t pos = at;
      // No clause supplies variable counts here, so 0x10000 admits each number that fits 16 bits.
      if (!walk_run(pos, 1, 0x10000, 0x10000, true)) return false;
    }
    return true;
  }

  const ImagePlace& p_;
  const ImageHeader& h_;
  std::uint32_t* mem_;
  const std::uint32_t trail_, msize_, atoms_, atom_end_, db_, db_end_;
  std::int64_t shift_ = 0;
  std::vector<std::uint32_t> arity_;      // per granule of the atom area: a record's arity
  std::vector<unsigned char> taken_;      // granules covered by records
  std::vector<std::uint64_t> seen_;       // words of the database that belong to some clause
  std::vector<std::uint32_t> atom_values_, structure_values_;
  struct OpenStructure {
    std::uint32_t arity, seen, end_word;
    bool more;
  };
  std::vector<OpenStructure> stack_;
  const char* why_ = "";
};

}  // namespace

// Works on the live memory, so handles are used without a shift. A link that leaves the atom area
// or names a record already listed is skipped, not reported, so the walk ends even on a cycle. The
// result follows the order of the walk, not of the word indices.
std::vector<std::uint32_t> image_atom_records(const ImagePlace& p, std::uint32_t atom_append) {
  std::vector<std::uint32_t> out;
  const std::uint32_t atoms = p.areas.mem_size + 1024;
  std::vector<unsigned char> taken((atom_append - p.areas.mem_size) / 4 + 2, 0);
  std::vector<std::uint32_t> stack;
  auto index_of = [&](std::uint32_t handle, std::uint32_t& i) {
    // In signed 64 bits a handle below the memory comes out negative instead of wrapping to a
    // large index.
    const std::int64_t byte = static_cast<std::int64_t>(handle & kValue) * 16 - p.mem_offset;
    if (byte < 0 || byte / 4 < atoms || byte / 4 + kRecordWords > atom_append) return false;
    i = static_cast<std::uint32_t>(byte / 4);
    return true;
  };
  for (std::uint32_t b = 0; b < 1024; ++b) {
    if (p.areas.mem[p.areas.mem_size + b] != 0) stack.push_back(p.areas.mem[p.areas.mem_size + b]);
    while (!stack.empty()) {
      const std::uint32_t h = stack.back();
      stack.pop_back();
      std::uint32_t i;
      if (!index_of(h, i)) continue;
      const std::uint32_t g = (i - p.areas.mem_size) / 4;
      if (taken[g]) continue;
      taken[g] = 1;
      out.push_back(i);
      if (p.areas.mem[i + kLeft]) stack.push_back(p.areas.mem[i + kLeft]);
      if (p.areas.mem[i + kRight]) stack.push_back(p.areas.mem[i + kRight]);
    }
  }
  return out;
}

bool image_check(const ImagePlace& place, const ImageHeader& header, std::string* why) {
  return Checker(place, header).run(why);
}

}  // namespace velquor::prolog
