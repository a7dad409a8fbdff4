/*
 * Creates the runtime's hash2 tables with kTableMemory, which sends their array allocations to
 * mem_alloc as kHashArray blocks and their frees to mem_free.
 */
#include "netlist/utils/objlib/hash.h"

#include "netlist/utils/objlib/memory.h"
#include "netlist/utils/objlib/object.h"

namespace velquor::objlib {
namespace {

void* table_alloc(std::size_t bytes) { return mem_alloc(kHashArray, bytes); }

const runtime::hash2_allocator kTableMemory = {table_alloc, mem_free};

}  // namespace

HashTable* hash_init(HashFn hash, CompareFn compare, HashWord no_entry) {
  return runtime::hash_init2(kTableMemory, hash, compare, no_entry);
}

}  // namespace velquor::objlib
