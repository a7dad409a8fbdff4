/*
 * Builds and searches the tree of facility records: a record is carved from a run of storage,
 * given its type, name and sequence number, then attached to a parent, which files it in a sorted
 * member or statement list. Attaching a named member also enters it in the name table of the
 * nearest class-coded ancestor, and lookup by name goes through that table. Type, name and
 * sequence number must therefore be final before attachment, since nothing here files a record
 * again. The current run, the insertion hints, the mark list and the dialect are plain globals
 * without locking.
 */
#include "sim/model/facility.h"

#include <cstring>
#include <new>
#include <string>
#include <unordered_map>

#include "runtime/arena.h"
#include "runtime/block_alloc.h"
#include "sim/model/dialect.h"

namespace velquor::model {

namespace {

struct TypeName {
  std::uint16_t code;
  const char* name;
};

// Two codes may share a name, as 0x9186 and 0x9305 do with "circuit", so a printed name can't be
// turned back into a code.
constexpr TypeName kExactNames[] = {
    {0x80B1, "term-internal"}, {0x81B1, "term-input"}, {0x82B1, "term-output"},
    {0x83B1, "term-bidirect"}, {0x843D, "instr-internal"}, {0x853D, "instr-input"},
    {0x863D, "instr-output"}, {0x873D, "instr-bidirect"}, {0x88F0, "constant"},
    {0x89B1, "register"}, {0x8AB1, "rom"}, {0x8BB1, "ram"}, {0x8C55, "stage"},
    {0x8D55, "segment"}, {0x8E96, "state"}, {0x8F79, "task"}, {0x9005, "module"},
    {0x9186, "circuit"}, {0x9286, "submodule"}, {0x9305, "circuit"},
    {0xA0B6, "par-statement"}, {0xA376, "alt-statement"}, {0xA476, "any-statement"},
    {0xAA6D, "case-clause"}, {0xAB6D, "else-clause"}, {0xB16D, "if-statement"},
    {0xB276, "switch-statement"}, {0xB8E0, "simple-statement"}, {0xB96D, "if-clause"},
    {0xD000, "no-arg-or-no-operation"}, {0xD001, "constant"}, {0xD101, "logical-not"},
    {0xD102, "1's-complement"}, {0xD103, "2's-complement"}, {0xD104, "reduce-by-and"},
    {0xD105, "reduce-by-or"}, {0xD106, "reduce-by-xor"}, {0xD107, "decode"},
    {0xD108, "encode"}, {0xD109, "most-significant-bit"}, {0xD10A, "reduce-by-nor"},
    {0xD10B, "reduce-by-nand"}, {0xD121, "read-terminal"}, {0xD123, "read-register"},
    {0xD201, "and-bitwise"}, {0xD202, "or-bitwise"}, {0xD203, "xor-bitwise"}, {0xD204, "add"},
    {0xD205, "subtract"}, {0xD206, "shift-right-arithemetic"}, {0xD207, "shift-right-logical"},
    {0xD208, "shift-right-rotate"}, {0xD209, "shift-left-logical"},
    {0xD20A, "shift-left-rotate"}, {0xD20B, "concatenate"}, {0xD20C, "equal"},
    {0xD20D, "not-equal"}, {0xD20E, "nand-bitwise"}, {0xD20F, "nor-bitwise"},
    {0xD210, "greater-than"}, {0xD211, "greater-or-equal"}, {0xD212, "littler-than"},
    {0xD213, "littler-or-equal"}, {0xD214, "and-logical"}, {0xD215, "or-logical"},
    {0xD216, "xor-logical"}, {0xD217, "nand-logical"}, {0xD218, "nor-logical"},
    {0xD219, "sign-expand"}, {0xD222, "write-terminal"}, {0xD224, "write-register"},
    {0xD225, "read-memory-by-address"}, {0xD241, "task-terminate"},
    {0xD248, "status-transfer"}, {0xD249, "segment-return"}, {0xD31A, "substring"},
    {0xD326, "write-memory-by-address"}, {0xD48A, "segment-call"},
    {0xD627, "read-memory-by-content"}, {0xD828, "write-memory-by-content"}};

// The invocation family, matched with the operand count masked off.
constexpr TypeName kInvocationNames[] = {{0xD042, "task-generate"},
                                         {0xD043, "task-relay"},
                                         {0xD044, "invoke-and-read"},
                                         {0xD046, "invoke-with-generate"},
                                         {0xD047, "invoke-with-relay"}};

// Holds the records marked since the last mark_clr, newest first. There is one list for the whole
// program, so two marking passes can't overlap.
RecordNode* Mark_list = nullptr;

// Facility and operation records are never given back: they are cut from runs of 64 KB, so
// that a big design fills whole chunks of the arena rather than one chunk per few records.
constexpr std::size_t kRecordRun = std::size_t{64} * 1024;
// Both ends start null, so the space left is 0 and the first small request fetches a run.
char* Run_next = nullptr;
char* Run_end = nullptr;

struct StatementList {
  FACILITY** head;
  FACILITY** tail;
};

// Gives the addresses of the head and tail pointers, so the caller can update either in place. A
// parent with a first list keeps else clauses in stmts2 and other statements in stmts1; for other
// parents everything goes to stmts2.
StatementList statement_list_of(FACILITY* parent, std::uint16_t child_code) {
  if (code_first_list(parent->type) && child_code != kCodeElseClause)
    return {&parent->stmts1, &parent->stmts1_tail};
  return {&parent->stmts2, &parent->stmts2_tail};
}

}  // namespace

const char* const VORN_attr_name[kAttrCount] = {
    "type",    "name",     "parent",   "width",   "length",  "code",   "seq_num",
    "args",    "nof_args", "argument", "is_class", "init_val", "default", "class",
    "pair",    "twin",     "map_tbl",  "instance", "xfer_r",  "xfer_w"};

namespace {

const char* hyphened_type(std::uint16_t code) {
  for (const TypeName& t : kExactNames)
    if (t.code == code) return t.name;
  // The mask drops the operand count in bits 8 to 11: 0xD342 & 0xF0FF is 0xD042, which gives
  // "task-generate".
  for (const TypeName& t : kInvocationNames)
    if (t.code == (code & 0xF0FF)) return t.name;
  return "unknown";
}

ModelDialect Dialect;

}  // namespace

void set_model_dialect(const ModelDialect& dialect) { Dialect = dialect; }
const ModelDialect& model_dialect() { return Dialect; }

const char* print_type(std::uint16_t code) {
  const char* name = hyphened_type(code);
  if (!Dialect.blank_type_names) return name;
  // The blank-separated names, made once from the table.
  static std::unordered_map<const char*, std::string> blanked;
  // The key is the address of the literal, not its text, which works because hyphened_type returns
  // only static strings. Entries are never erased and map elements don't move on rehash, so the
  // returned pointer stays valid.
  std::string& b = blanked[name];
  if (b.empty()) {
    b = name;
    for (char& c : b)
      if (c == '-') c = ' ';
  }
  return b.c_str();
}

ArgArray* arg_alloc(std::uint32_t n) {
  // ArgArray already has room for one argument, so n = 3 adds two pointers, and n = 0 must not
  // wrap around in the subtraction.
  const std::size_t bytes = sizeof(ArgArray) + sizeof(FACILITY*) * (n > 0 ? n - 1 : 0);
  auto* a = static_cast<ArgArray*>(runtime::mem_alloc(bytes));
  if (a == nullptr) return nullptr;
  std::memset(a, 0, bytes);
  a->count = n;
  return a;
}

// Copies the list, replacing an argument that has a twin by that twin and keeping the others. It
// has to run while the twins are still set, so before mark_clear_twins.
ArgArray* arg_copy(const ArgArray* source) {
  if (source == nullptr) return nullptr;
  ArgArray* a = arg_alloc(source->count);
  if (a == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < source->count; ++i) {
    FACILITY* s = source->args[i];
    a->args[i] = (s != nullptr && s->twin != nullptr) ? s->twin : s;
  }
  return a;
}

void* record_alloc(std::size_t bytes) {
  // Rounds up to a multiple of 16, so 40 becomes 48 and every record starts at a multiple of 16
  // from the start of its run.
  bytes = (bytes + 15) & ~std::size_t{15};
  // Requests above 8192 bytes bypass the runs. This bounds the tail given up when a run is
  // replaced to less than 8192 bytes.
  if (bytes > kRecordRun / 8) return runtime::mem_alloc(bytes);
  if (static_cast<std::size_t>(Run_end - Run_next) < bytes) {
    char* run = static_cast<char*>(runtime::mem_alloc(kRecordRun));
    // The run pointers change only after success, so a failed fetch leaves the old run usable for
    // smaller records.
    if (run == nullptr) return nullptr;
    Run_next = run;
    Run_end = run + kRecordRun;
  }
  void* p = Run_next;
  Run_next += bytes;
  return p;
}

FACILITY* fac_init(std::uint16_t code) {
  void* block = record_alloc(sizeof(FACILITY));
  if (block == nullptr) return nullptr;
  // Constructed in place in run storage, so the record must not be passed to delete or freed
  // singly.
  auto* f = new (block) FACILITY();
  f->type = code;
  if (code_width_bearing(code)) f->width = 1;
  return f;
}

FACILITY* fac_from_handle(std::uint32_t handle) {
  // Handles come back from the translator: the whole record must lie below the break and
  // carry the record mark.
  if (handle == 0 || !runtime::arena_handle_valid(handle)) return nullptr;
  auto* f = runtime::arena_ptr<FACILITY>(handle);
  const auto* end = reinterpret_cast<const char*>(f) + sizeof(FACILITY);
  // This test comes before the mark is read, because a record that straddles the break would be
  // read beyond it.
  if (end > static_cast<const char*>(runtime::arena_break())) return nullptr;
  return f->magic == kFacilityMagic ? f : nullptr;
}

std::uint32_t fac_handle(const FACILITY* f) { return runtime::arena_handle(f); }

// The view need not be terminated; the copy is one byte longer to hold the terminator. Returns
// null if there is no storage.
char* fac_name_copy(std::string_view text) {
  auto* s = static_cast<char*>(runtime::mem_alloc(text.size() + 1));
  if (s == nullptr) return nullptr;
  std::memcpy(s, text.data(), text.size());
  s[text.size()] = '\0';
  return s;
}

// Changes only the pointer: a member already attached keeps its list position and its name table
// entry from before.
void fac_set_name(FACILITY* f, std::string_view text) { f->name = fac_name_copy(text); }

void push_record(RecordNode** list, FACILITY* f) {
  auto* n = static_cast<RecordNode*>(runtime::mem_alloc(sizeof(RecordNode)));
  if (n == nullptr) return;
  n->record = f;
  n->next = *list;
  *list = n;
}

// Replaces the first match only, so a record listed twice keeps its later entry. Returns false
// when old isn't in the list.
bool list_change(RecordNode* list, const FACILITY* old, FACILITY* now) {
  for (RecordNode* n = list; n != nullptr; n = n->next) {
    if (n->record == old) {
      n->record = now;
      return true;
    }
  }
  return false;
}

void push_operation(OperationNode** list, OPERATION* op) {
  auto* n = static_cast<OperationNode*>(runtime::mem_alloc(sizeof(OperationNode)));
  if (n == nullptr) return;
  n->operation = op;
  n->next = *list;
  *list = n;
}

namespace {

// Treats a missing name as empty, so strcmp gets a valid string and unnamed members sort first.
const char* member_name(const FACILITY* f) { return f->name != nullptr ? f->name : ""; }

// Members that arrive out of name order, as several interleaved runs of names, would make
// every insertion walk the sorted member list from its head. The last members placed out of
// order under one parent are remembered: the walk starts after the greatest of them whose
// name does not exceed the new one, which is where a walk from the head would pass anyway.
// Records are never freed nor unlinked from their parent, so a remembered member stays valid.
struct MemberHints {
  static constexpr int kCount = 4;
  FACILITY* parent = nullptr;
  FACILITY* at[kCount] = {};
  int used = 0;    // slot the last walk started from, or -1
  int next = 0;    // round-robin slot for a walk from the head
};
MemberHints Hints;

FACILITY** member_search_start(FACILITY* parent, const char* name) {
  // The hints serve one parent at a time, and moving to another parent discards them.
  if (Hints.parent != parent) {
    Hints = MemberHints{};
    Hints.parent = parent;
  }
  Hints.used = -1;
  FACILITY* best = nullptr;
  for (int k = 0; k < MemberHints::kCount; ++k) {
    FACILITY* h = Hints.at[k];
    if (h == nullptr || h->parent != parent || std::strcmp(member_name(h), name) > 0) continue;
    // Keeps the greatest usable hint: with hints "b", "m" and "t", a new "p" starts its walk after
    // "m".
    if (best == nullptr || std::strcmp(member_name(best), member_name(h)) < 0) {
      best = h;
      Hints.used = k;
    }
  }
  // Returns the address of a link rather than a member, so the caller splices in the same way at
  // the head and in the middle.
  return best != nullptr ? &best->next : &parent->members;
}

// The member just placed replaces the hint its walk started from (it is that run's newest).
void member_hint_taken(FACILITY* child) {
  // Relies on the slot left by member_search_start, so it must follow that call for the same
  // insertion. After a walk from the head, the slots are replaced in turn: 0, 1, 2, 3, then 0
  // again.
  int k = Hints.used;
  if (k < 0) {
    k = Hints.next;
    Hints.next = (Hints.next + 1) % MemberHints::kCount;
  }
  Hints.at[k] = child;
}

}  // namespace

// Attaches a child according to its type: facilities go to the member list by name, anything else
// to a statement list by seq_num. A class-coded facility enters no list and no name table; it only
// gets its parent and the link counts. A null parent leaves the child untouched.
void vorn_set_plink(FACILITY* child, FACILITY* parent) {
  if (parent == nullptr) return;
  const std::uint16_t code = child->type;
  if (code_is_facility(code)) {
    if (!code_is_class(code)) {
      FACILITY* module = vorn_get_module(parent);
      if (module != nullptr && child->name != nullptr)
        runtime::hash_cat(child, child->name, &module->names);
      const char* name = child->name != nullptr ? child->name : "";
      // Members mostly arrive in name order: the tail is tried first.
      FACILITY* tail = parent->members_tail;
      // Accepting equality keeps members of the same name in order of arrival.
      if (tail == nullptr || std::strcmp(tail->name ? tail->name : "", name) <= 0) {
        child->next = nullptr;
        if (tail != nullptr) tail->next = child; else parent->members = child;
        parent->members_tail = child;
      } else {
        // Reached only when the tail's name is greater than the new one, so the walk stops at the
        // tail at the latest and members_tail stays correct. With "a" and "m" present, "c" goes in
        // before "m".
        FACILITY** at = member_search_start(parent, name);
        while (*at != nullptr && std::strcmp((*at)->name ? (*at)->name : "", name) <= 0)
          at = &(*at)->next;
        child->next = *at;
        *at = child;
        member_hint_taken(child);
      }
    }
  } else {
    const StatementList list = statement_list_of(parent, code);
    FACILITY* tail = *list.tail;
    // Statements mostly arrive in seq_num order: the tail is tried first.
    if (tail == nullptr || tail->seq_num < child->seq_num) {
      child->next = nullptr;
      if (tail != nullptr) tail->next = child; else *list.head = child;
      *list.tail = child;
    } else {
      // The tail's number is not below the new one here, so the child lands before it and the tail
      // pointer stands. On a tie the newcomer goes first: a second 20 added to 10, 20 precedes the
      // earlier 20.
      FACILITY** at = list.head;
      while (*at != nullptr && (*at)->seq_num < child->seq_num) at = &(*at)->next;
      child->next = *at;
      *at = child;
    }
  }
  child->parent = parent;
  ++child->links;
  ++parent->links;
}

FACILITY* vorn_get_module(FACILITY* f) {
  while (f != nullptr && !code_is_class(f->type)) f = f->parent;
  return f;
}

// Climbs from f itself to the first record coded 0x9000 to 0x9FFF, stage, or 0x8400 to 0x87FF; the
// last range covers the instr codes, as 0x873D & 0xFC00 is 0x8400.
FACILITY* vorn_get_invoker(FACILITY* f) {
  for (; f != nullptr; f = f->parent) {
    const std::uint16_t c = f->type;
    if ((c & 0xF000) == 0x9000 || c == kCodeStage || (c & 0xFC00) == 0x8400) return f;
  }
  return nullptr;
}

FACILITY* vorn_get_stage(FACILITY* f) {
  for (; f != nullptr; f = f->parent) {
    if (f->type == kCodeStage) return f;
    // A class-coded record ends the climb, so a stage lying outside it is not reported.
    if (code_is_class(f->type)) return nullptr;
  }
  return nullptr;
}

FACILITY* vorn_get_class(FACILITY* f) {
  if (f == nullptr) return nullptr;
  if (code_is_class(f->type)) return f->class_of;
  if (f->type != kCodeSubmodule || f->parent == nullptr) return nullptr;
  // A submodule's class is found through its parent's class: the member there with the same type
  // and name, and without kFlagIsClass, supplies class_of. An unnamed submodule matches nothing.
  FACILITY* pc = f->parent->class_of;
  if (pc == nullptr) return nullptr;
  for (FACILITY* m = pc->members; m != nullptr; m = m->next)
    if (m->type == f->type && !(m->flags & kFlagIsClass) && m->name && f->name &&
        std::strcmp(m->name, f->name) == 0)
      return m->class_of;
  return nullptr;
}

FACILITY* statement_at(FACILITY* f, long n) {
  if (n < 1) return nullptr;
  FACILITY* s = code_first_list(f->type) ? f->stmts1 : f->stmts2;
  long i = 1;
  for (; s != nullptr && i < n; ++i) s = s->next;
  if (s != nullptr) return s;
  // Positions count from 1, and the one just past the list stands for stmts2 in codes with
  // counters. With three statements, n = 4 ends the loop at i = 4 and gives stmts2, while n = 5
  // also stops at i = 4 and gives null.
  if (code_has_counters(f->type) && i == n) return f->stmts2;
  return nullptr;
}

FACILITY* member_named(FACILITY* parent, std::string_view name) {
  FACILITY* module = vorn_get_module(parent);
  if (module == nullptr || module->names == nullptr) return nullptr;
  std::string key(name);
  void* after = nullptr;
  for (;;) {
    // The table is shared by all parents under one class-coded ancestor, so the same name can
    // occur several times. Each search resumes after the previous hit until the parent matches.
    auto* f = static_cast<FACILITY*>(runtime::hash_get(after, key.c_str(), &module->names));
    if (f == nullptr) return nullptr;
    if (f->parent == parent) return f;
    after = f;
  }
}

int mark_set(FACILITY* f) {
  // Testing the flag first keeps a record from entering the mark list twice.
  if (f->flags & kFlagMarked) return 0;
  f->flags |= kFlagMarked;
  push_record(&Mark_list, f);
  return 0;
}

void mark_clear_twins() {
  // Must come before mark_clr, which frees the list. Twins of unmarked records are not reset.
  for (RecordNode* n = Mark_list; n != nullptr; n = n->next) n->record->twin = nullptr;
  mark_clr();
}

void mark_clr() {
  while (Mark_list != nullptr) {
    RecordNode* n = Mark_list;
    // The head moves on before the node is freed, because next can't be read afterwards. The
    // record itself survives; only its list node goes.
    Mark_list = n->next;
    n->record->flags &= static_cast<std::uint16_t>(~kFlagMarked);
    runtime::mem_free(n, sizeof(RecordNode));
  }
}

}  // namespace velquor::model
