// Named objects: objects with a name and a parent, forming a tree under the root directory
// Top_of_the_World. A directory (a type code whose bits 0xF0 are 0x20) has a table of its
// children by name; its children follow it after the path delimiter in path names, while any
// other named object follows its parent after the leaf delimiter.
//
// A parent's table holds a reference to each child; a child's parent link holds none, so that
// a tree is released from its top.
#pragma once

#include <string>

#include "netlist/utils/objlib/context.h"
#include "netlist/utils/objlib/values.h"

namespace velquor::objlib {

struct Named : Object {
  String* name;
  Named* parent;
  Named* next_sibling;  // only while the parent keeps its children without a table
};

struct Directory : Named {
  // A directory of a few children keeps them in a list, newest first, and makes its table when
  // it gets more or when its table is asked for: the table then receives them in the order they
  // came, so its slot order is the same as if it had been made at once.
  HashTable* table;
  Named* recent;
  std::uint32_t children;
};

inline bool is_directory(const Object* o) { return (o->type() & 0xF0) == 0x20; }

// Sets the fields of a freshly allocated object: no name, no parent, no children.
void named_clear(Named* n);
void directory_clear(Directory* d);

// What the purge of a named object releases of its own: its name. A child is purged with its
// directory (or before it is entered in one); it is never taken out of a live directory.
void named_release(Named* n);
// What the purge of a directory releases of its own: every child (each loses the reference the
// directory held), the children table and its name.
void directory_release(Directory* d);

// The root directory, immortal.
Directory* Top_of_the_World();

// Names an unnamed object and enters it in the parent's children (parent may be none). When
// the entry cannot be stored (or there is no name) the object is left unnamed and none is
// returned.
Named* named_cat(Named* object, String* name, Directory* parent);
// The first child of that name after `after` (none: the first one); none when there is no more.
Named* named_get(Directory* parent, const char* name, Named* after = nullptr);
// The children table, made now when the directory kept a list; iterate its slots with
// hash_inq_hashsize and hash_get_obj. Null when memory runs out.
HashTable* named_table(Directory* d);

// The context settings of path names. The defaults, installed by named_init when unset: path
// delimiter "/", leaf delimiter ".", current-path word ".", up-path word "..", search path a list
// of Top_of_the_World, view point Top_of_the_World.
void named_init();
void named_set_path_delimitor(Character* c);
void named_set_leaf_delimitor(Character* c);
void named_set_current_word(Object* word);
void named_set_up_word(Object* word);
void named_set_search_path(Object* list);
void named_set_viewpoint(Named* point);

// Appends the object's path name relative to the view point: the view point prints as nothing;
// any other object as its parent's path (when the parent is neither the view point nor none)
// and a separator (the path delimiter for a directory, the leaf delimiter otherwise), then its
// name. Returns the object.
Named* named_print(Named* object, std::string& buffer);

}  // namespace velquor::objlib
