/*
 * Keeps a tree of named objects and prints their paths. A directory holds its first eight children
 * on a list linked through next_sibling, newest first; the ninth, or a call to named_table, moves
 * them to a hash table, and named_get searches whichever is in use. Delimiters, view point and
 * search path live in the context dictionary under the objects in keys(). named_init fills in
 * those that are missing, and style() caches what named_print needs until thread_generation
 * changes.
 */
#include "netlist/utils/objlib/named.h"

#include <cstring>
#include <vector>

namespace velquor::objlib {
namespace {

constexpr std::uint32_t kListedChildren = 8;

struct Settings {
  Object* path_delimitor = key_make();
  Object* leaf_delimitor = key_make();
  Object* current_word = key_make();
  Object* up_word = key_make();
  Object* search_path = key_make();
  Object* viewpoint = key_make();
};

Settings& keys() {
  static Settings s;
  return s;
}

// What path printing reads, kept until the context changes.
struct PathStyle {
  // Starts at all ones while the context counts from 0, so the first style() call loads the
  // settings.
  std::uint64_t generation = ~std::uint64_t{0};
  std::uint32_t path = '/';
  std::uint32_t leaf = '.';
  Named* viewpoint = nullptr;
};

// Uses up the caller's temporary count on o, after the code has been read from it.
std::uint32_t code_of(Object* o, std::uint32_t otherwise) {
  Character* c = as_char(o);
  std::uint32_t code = c ? c->code : otherwise;
  obj_release(o);
  return code;
}

const PathStyle& style() {
  static PathStyle s;
  if (s.generation != thread_generation()) {
    named_init();
    s.path = code_of(thread_getenv(keys().path_delimitor), '/');
    s.leaf = code_of(thread_getenv(keys().leaf_delimitor), '.');
    Object* point = thread_getenv(keys().viewpoint);
    s.viewpoint = point && point->type() != kCons ? static_cast<Named*>(point) : nullptr;
    // The cached pointer holds no count of its own. The dictionary's reference keeps the object
    // until the setting changes, and that also changes the generation.
    obj_release(point);
    // Read last, because named_init may have stored defaults and so moved the generation on.
    s.generation = thread_generation();
  }
  return s;
}

// Encodes one code as UTF-8: 0x2F stays one byte, 0xE9 becomes C3 A9.
void append_code(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

bool table_cat(HashTable* t, Named* child) {
  return hash_cat(t, hash_word(child->name->text()), hash_word(child)) != 0;
}

// thread_setenv hands back the old value with a temporary count, which is dropped here.
void set(Object* key, Object* value) { obj_release(thread_setenv(key, value)); }

void set_default(Object* key, Object* value) {
  Object* have = thread_getenv(key);
  if (have)
    obj_release(have);
  else
    set(key, value);
}

std::size_t root_size(const Object*) { return sizeof(Directory); }

}  // namespace

void named_clear(Named* n) {
  n->name = nullptr;
  n->parent = nullptr;
  n->next_sibling = nullptr;
}

void directory_clear(Directory* d) {
  named_clear(d);
  d->table = nullptr;
  d->recent = nullptr;
  d->children = 0;
}

void named_release(Named* n) {
  obj_unref(n->name);
  named_clear(n);
}

void directory_release(Directory* d) {
  if (HashTable* t = d->table) {
    // A child's purge never touches this table, so the walk by slot stays valid.
    const std::size_t slots = hash_inq_hashsize(t);
    for (std::size_t i = 0; i < slots; ++i) obj_unref(hash_ptr<Named>(hash_get_obj(t, i)));
    hash_clear(t);
  }
  for (Named* c = d->recent; c;) {
    // Read before the unref, which may free c.
    Named* next = c->next_sibling;
    obj_unref(c);
    c = next;
  }
  d->table = nullptr;
  d->recent = nullptr;
  d->children = 0;
  named_release(d);
}

Directory* Top_of_the_World() {
  static Directory* root = [] {
    obj_size_cat(kRootDirectory, root_size);
    auto* d = obj_new<Directory>(kRootDirectory);
    if (!d) return d;
    directory_clear(d);
    obj_immortal(d);
    d->name = String_Null();
    return d;
  }();
  return root;
}

HashTable* named_table(Directory* d) {
  if (d->table) return d->table;
  HashTable* t = hash_init(hash_string, hash_strcmp, 0);
  if (!t) return nullptr;
  Named* listed[kListedChildren];
  std::uint32_t n = 0;
  for (Named* c = d->recent; c; c = c->next_sibling) listed[n++] = c;
  // The list runs newest first, so taking it from the back enters the oldest child first: c, b, a
  // on the list go in as a, b, c. The array cannot overflow, since named_cat lists a child only
  // while there are fewer than eight.
  while (n > 0) {
    Named* c = listed[--n];
    c->next_sibling = nullptr;
    if (!table_cat(t, c)) {
      // Cannot happen below the first chained table; keep what is there reachable.
      hash_clear(t);
      return nullptr;
    }
  }
  d->recent = nullptr;
  d->table = t;
  return t;
}

// On success the parent holds a reference to object and object holds one to name; the link to the
// parent is not counted. Without a parent the object is only named. If storing fails, name and
// parent are reset and no reference is taken.
Named* named_cat(Named* object, String* name, Directory* parent) {
  if (!name) return nullptr;
  object->name = name;
  object->parent = parent;
  if (parent) {
    bool stored;
    if (!parent->table && parent->children < kListedChildren) {
      object->next_sibling = parent->recent;
      parent->recent = object;
      stored = true;
    } else {
      HashTable* t = named_table(parent);
      stored = t && table_cat(t, object);
    }
    if (!stored) {
      object->name = nullptr;
      object->parent = nullptr;
      return nullptr;
    }
    ++parent->children;
    obj_ref(object);
  }
  obj_ref(name);
  return object;
}

Named* named_get(Directory* parent, const char* name, Named* after) {
  if (parent->table) {
    auto w = hash_get(parent->table, hash_word(name), hash_word(after));
    return hash_ptr<Named>(w);
  }
  Named* c = parent->recent;
  // Resuming behind after lets repeated calls visit children of the same name; an after that is
  // not on the list gives null.
  if (after) {
    while (c && c != after) c = c->next_sibling;
    if (c) c = c->next_sibling;
  }
  for (; c; c = c->next_sibling)
    if (std::strcmp(c->name->text(), name) == 0) return c;
  return nullptr;
}

void named_init() {
  // Makes a nested call return at once. It is cleared at the end, so a later call can restore
  // settings that were removed; when none is missing, the generation does not move.
  static bool running = false;
  if (running) return;
  running = true;
  Settings& k = keys();
  Directory* root = Top_of_the_World();
  set_default(k.path_delimitor, char_make('/'));
  set_default(k.leaf_delimitor, char_make('.'));
  set_default(k.current_word, char_make('.'));
  Object* up = thread_getenv(k.up_word);
  if (up) {
    obj_release(up);
  } else {
    String* dots = string_make("..");
    set(k.up_word, dots);
    // The dictionary took its own reference, so the maker's count is given back.
    obj_release(dots);
  }
  Object* search = thread_getenv(k.search_path);
  if (search) {
    obj_release(search);
  } else {
    Cons* list = cons_make(root, nullptr);
    set(k.search_path, list);
    obj_release(list);
  }
  set_default(k.viewpoint, root);
  running = false;
}

void named_set_path_delimitor(Character* c) { set(keys().path_delimitor, c); }
void named_set_leaf_delimitor(Character* c) { set(keys().leaf_delimitor, c); }
void named_set_current_word(Object* word) { set(keys().current_word, word); }
void named_set_up_word(Object* word) { set(keys().up_word, word); }
void named_set_search_path(Object* list) { set(keys().search_path, list); }
void named_set_viewpoint(Named* point) { set(keys().viewpoint, point); }

// Appends the path from below the view point down to object. The delimiter before a part depends
// on that part: with the defaults, directories a and b and a leaf x give a/b.x. A null object or
// the view point itself appends nothing.
Named* named_print(Named* object, std::string& buffer) {
  const PathStyle& s = style();
  if (!object || object == s.viewpoint) return object;
  // The ancestors up to (not including) the view point or the root, innermost first.
  Named* chain[64];
  std::vector<Named*> more;
  std::size_t n = 0;
  for (Named* o = object; o && o != s.viewpoint; o = o->parent) {
    if (n < 64)
      chain[n++] = o;
    else
      more.push_back(o);
  }
  // more holds the ancestors beyond the innermost 64, so it is printed first, from its back.
  for (std::size_t i = more.size(); i-- > 0;) {
    Named* o = more[i];
    if (i + 1 != more.size()) append_code(buffer, is_directory(o) ? s.path : s.leaf);
    if (o->name) buffer.append(o->name->text(), o->name->length);
  }
  for (std::size_t i = n; i-- > 0;) {
    Named* o = chain[i];
    // The first part printed gets no delimiter; that is chain's last entry only when more is
    // empty.
    if (i + 1 != n || !more.empty()) append_code(buffer, is_directory(o) ? s.path : s.leaf);
    if (o->name) buffer.append(o->name->text(), o->name->length);
  }
  return object;
}

}  // namespace velquor::objlib
