#include "prolog/atoms.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "prolog/machine.h"
#include "prolog/memory.h"
#include "runtime/arena.h"
#include "runtime/common_alloc.h"

namespace velquor::prolog {

namespace {

// Per-bucket ordered index over the trees in the word array: lookups and insertions cost
// O(log n) however the keys arrive, while the trees themselves (which dumps and images show)
// keep their shape. The index is rebuilt from the trees when it was declared stale (an image
// load) or when the atom area grew other than through atom_value.
using BucketIndex = std::map<std::string_view, std::uint32_t, std::less<>>;
BucketIndex g_index[kAtomBuckets];
std::uint32_t g_indexed_upto = 0;
bool g_index_stale = false;

// The same entries by hash of name and arity, for the lookups of names already known (nearly
// all of them): no key string is built and no tree of keys is searched.
struct HashSlot {
  std::uint32_t hash;
  std::uint32_t handle;  // 0: empty
  const char* key;
  std::uint32_t name_length;
  std::uint32_t arity;
};
std::vector<HashSlot> g_hash(1024);
std::size_t g_hash_size = 0;

std::uint32_t name_hash(const char* name, std::size_t length, std::uint32_t arity) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < length; ++i) h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
  return (h ^ arity) * 0x9E3779B1u;
}

std::size_t hash_start(std::uint32_t hash) { return (hash >> 7) & (g_hash.size() - 1); }

// Puts the entry in the first free slot from its start.
void place(const HashSlot& slot) {
  std::size_t i = hash_start(slot.hash);
  while (g_hash[i].handle != 0) i = (i + 1) & (g_hash.size() - 1);
  g_hash[i] = slot;
}

void hash_put(const HashSlot& slot) {
  if (2 * (g_hash_size + 1) > g_hash.size()) {
    std::vector<HashSlot> old(g_hash.size() * 2);
    old.swap(g_hash);
    for (const HashSlot& s : old)
      if (s.handle != 0) place(s);
  }
  place(slot);
  ++g_hash_size;
}

// The arity as a key writes it, in plain decimal, in `digits`.
std::string_view arity_text(std::uint32_t arity, char (&digits)[16]) {
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, arity);
  return std::string_view(digits, static_cast<std::size_t>(end - digits));
}

// A key's entry by its own text; the name ends at the key's last mark. Only a key written as a
// lookup writes it (the arity in plain decimal) can be found.
void hash_key(const char* key, std::uint32_t handle) {
  const char* mark = arity_mark(key);
  if (mark == nullptr) return;
  const std::uint32_t arity = fetch_name_args(key);
  char digits[16];
  if (std::string_view(mark + 1) != arity_text(arity, digits)) return;
  const auto length = static_cast<std::uint32_t>(mark - key);
  hash_put(HashSlot{name_hash(key, length, arity), handle, key, length, arity});
}

std::uint32_t hash_find(std::uint32_t hash, const char* name, std::size_t length,
                        std::uint32_t arity) {
  for (std::size_t i = hash_start(hash);; i = (i + 1) & (g_hash.size() - 1)) {
    const HashSlot& s = g_hash[i];
    if (s.handle == 0) return 0;
    if (s.hash == hash && s.arity == arity && s.name_length == length &&
        std::memcmp(s.key, name, length) == 0)
      return s.handle;
  }
}

void hash_clear() {
  if (g_hash_size == 0) return;
  std::fill(g_hash.begin(), g_hash.end(), HashSlot{});
  g_hash_size = 0;
}

std::unordered_map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> g_builtin_globals;

void index_tree(BucketIndex& index, std::uint32_t handle) {
  // Iterative walk: a degenerate tree may be deep.
  std::uint32_t stack_fill = 0;
  static std::uint32_t* stack = nullptr;
  static std::uint32_t stack_cap = 0;
  auto push = [&](std::uint32_t h) {
    if (stack_fill == stack_cap) {
      stack_cap = stack_cap ? stack_cap * 2 : 256;
      stack = static_cast<std::uint32_t*>(std::realloc(stack, stack_cap * 4));
    }
    stack[stack_fill++] = h;
  };
  if (handle != 0) push(handle);
  while (stack_fill != 0) {
    std::uint32_t h = stack[--stack_fill];
    if (!runtime::arena_handle_valid(h)) continue;
    AtomRecord* r = atom_record(h);
    index.emplace(std::string_view(atom_key(h)), h);
    if (r->left != 0) push(r->left);
    if (r->right != 0) push(r->right);
  }
}

void ensure_index() {
  if (!g_index_stale && g_indexed_upto == atom_append_posit) return;
  for (auto& b : g_index) b.clear();
  for (std::uint32_t b = 0; b < kAtomBuckets; ++b) index_tree(g_index[b], mem[MEM_SIZE + b] & kValueMask);
  // The first record of a key in a tree walk is the one the ordered index keeps.
  hash_clear();
  for (const BucketIndex& b : g_index)
    for (const auto& [key, handle] : b) hash_key(key.data(), handle);
  g_indexed_upto = atom_append_posit;
  g_index_stale = false;
}

void forget_index() {
  for (auto& b : g_index) b.clear();
  hash_clear();
  g_builtin_globals.clear();
}

void make_key(const char* name, std::size_t length, std::uint32_t arity, std::string& key) {
  key.assign(name, length);
  key.push_back(kArityMark);
  char digits[16];
  key.append(arity_text(arity, digits));
}

}  // namespace

std::uint32_t atom_bucket(const char* key) {
  std::int32_t sum = 0;
  for (const char* p = key; *p != 0; ++p) sum += static_cast<std::int8_t>(*p);
  return static_cast<std::uint32_t>(sum) & (kAtomBuckets - 1);
}

void* atom_area_alloc(std::uint32_t bytes) {
  const std::uint32_t next = atom_append_posit + (bytes + 16 + 3) / 4;
  if (next > MEM_SIZE + ATOM_AREA_SIZE) return nullptr;
  void* aligned = runtime::velquor_ptr16B_real_to_aligned(mem + atom_append_posit);
  atom_append_posit = next;
  return aligned;
}

AtomRecord* atom_record(std::uint32_t handle) {
  return static_cast<AtomRecord*>(runtime::arena_pointer(handle & kValueMask));
}

const char* atom_key(std::uint32_t handle) {
  return static_cast<const char*>(runtime::arena_pointer(atom_record(handle)->name));
}

// A quoted name may hold the mark byte itself; the arity's digits never do, so the last mark
// of a key is the one that ends its name.
const char* arity_mark(const char* key) { return std::strrchr(key, kArityMark); }

std::string atom_name(std::uint32_t handle) {
  const char* key = atom_key(handle);
  const char* mark = arity_mark(key);
  return mark ? std::string(key, mark) : std::string(key);
}

std::uint32_t atom_arity(std::uint32_t handle) { return fetch_name_args(atom_key(handle)); }

std::string functor_text(std::uint32_t handle) {
  return atom_name(handle) + "/" + std::to_string(atom_arity(handle));
}

void fetch_name_string(const char* key, char* buffer) {
  const char* mark = arity_mark(key);
  const std::size_t n = mark ? static_cast<std::size_t>(mark - key) : std::strlen(key);
  std::memcpy(buffer, key, n);
  buffer[n] = 0;
}

std::uint32_t fetch_name_args(const char* key) {
  const char* mark = arity_mark(key);
  std::uint32_t n = 0;
  if (mark == nullptr) return 0;
  for (const char* p = mark + 1; *p >= '0' && *p <= '9'; ++p) n = n * 10 + static_cast<std::uint32_t>(*p - '0');
  return n;
}

std::uint32_t atom_find(const char* name, std::uint32_t arity) {
  ensure_index();
  const std::size_t length = std::strlen(name);
  return hash_find(name_hash(name, length, arity), name, length, arity);
}

std::uint32_t atom_value(const char* name, std::uint32_t arity) {
  return atom_value(std::string_view(name), arity);
}

std::uint32_t atom_value(std::string_view name, std::uint32_t arity) {
  // The name ends at a NUL, as a C string would.
  if (const void* nul = std::memchr(name.data(), 0, name.size()))
    name = name.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - name.data()));
  ensure_index();
  const std::uint32_t hash = name_hash(name.data(), name.size(), arity);
  if (const std::uint32_t known = hash_find(hash, name.data(), name.size(), arity)) return known;
  // One buffer for every new key: most are longer than a string holds without the heap.
  static std::string key;
  make_key(name.data(), name.size(), arity, key);
  const std::uint32_t bucket = atom_bucket(key.c_str());
  BucketIndex& index = g_index[bucket];
  auto it = index.lower_bound(std::string_view(key));
  if (it != index.end() && it->first == key) return it->second;

  // The tree parent of a new key is its in-order predecessor when that has no right child,
  // else its successor (which then has no left child).
  std::uint32_t parent = 0;
  bool as_right = false;
  if (it != index.begin()) {
    auto pred = std::prev(it);
    if (atom_record(pred->second)->right == 0) {
      parent = pred->second;
      as_right = true;
    }
  }
  if (parent == 0 && it != index.end()) parent = it->second;

  char* text = static_cast<char*>(atom_area_alloc(static_cast<std::uint32_t>(key.size() + 1)));
  if (text == nullptr) {
    std::fputs("prolog: crash in malloc_string. no space.\n", stdout);
    report_area_full(MemoryArea::kAtoms);
    aim_abort();
  }
  std::memcpy(text, key.c_str(), key.size() + 1);
  auto* rec = static_cast<AtomRecord*>(atom_area_alloc(sizeof(AtomRecord)));
  if (rec == nullptr) {
    std::fputs("prolog: crash in malloc_atom. no space.\n", stdout);
    report_area_full(MemoryArea::kAtoms);
    aim_abort();
  }
  *rec = AtomRecord{PTR_TO_PRGWORD(text), 0, 0, 0, 0};
  const std::uint32_t handle = PTR_TO_PRGWORD(rec);
  if (parent == 0) {
    mem[MEM_SIZE + bucket] = handle;
  } else if (as_right) {
    atom_record(parent)->right = handle;
  } else {
    atom_record(parent)->left = handle;
  }
  index.emplace_hint(it, std::string_view(text), handle);
  hash_put(HashSlot{hash, handle, text, static_cast<std::uint32_t>(name.size()), arity});
  g_indexed_upto = atom_append_posit;
  return handle;
}

std::uint32_t atom_builtin_slot(std::uint32_t handle) {
  std::uint32_t v = atom_record(handle)->value;
  return tag_of(v) == 0 ? v : 0;
}

void atom_set_builtin_slot(std::uint32_t handle, std::uint32_t slot) {
  atom_record(handle)->value = slot;
}

bool atom_global_get(std::uint32_t handle, std::uint32_t* value, std::uint32_t* base) {
  AtomRecord* r = atom_record(handle);
  if (r->value != 0 && tag_of(r->value) != 0) {
    *value = r->value;
    *base = r->base;
    return true;
  }
  if (r->value == 0) return false;
  auto it = g_builtin_globals.find(handle & kValueMask);
  if (it == g_builtin_globals.end()) return false;
  *value = it->second.first;
  *base = it->second.second;
  return true;
}

void atom_global_set(std::uint32_t handle, std::uint32_t value, std::uint32_t base) {
  AtomRecord* r = atom_record(handle);
  if (r->value != 0 && tag_of(r->value) == 0) {
    g_builtin_globals[handle & kValueMask] = {value, base};
    return;
  }
  r->value = value;
  r->base = base;
}

void atoms_reset() {
  forget_index();
  g_indexed_upto = mem ? atom_append_posit : 0;
  g_index_stale = false;
}

void atoms_reindex() {
  forget_index();
  g_index_stale = true;
}

}  // namespace velquor::prolog
