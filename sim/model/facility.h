// The design model's records: FACILITY (classes, instances, terminals, registers, memories,
// stages, states, tasks and the statement records) and OPERATION (behaviour trees), their
// 16-bit type codes, flags and attributes, and how a record is linked under its parent.
//
// Records come from the block allocator, so a record's arena handle (address >> 4) names it
// to the translator. Every role that the original record layout packed into one slot has its
// own typed member here; the figures users see (resource byte counts) come from the code by
// formula, never from the size of these structs.
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/hash_table.h"
#include "sim/model/design_view.h"
#include "sim/model/value.h"

namespace velquor::model {

struct OPERATION;
struct MemSegment;
struct ABLT;
// The simulation kernel's per-step records of a facility (write lists, waits, events).
struct SimRecord;

// ---- type codes

inline constexpr std::uint16_t kCodeSubmodule = 0x9286;
inline constexpr std::uint16_t kCodeTask = 0x8F79;
inline constexpr std::uint16_t kCodeTaskSaved = 0x8FB9;  // a task in records and files
inline constexpr std::uint16_t kCodeRegister = 0x89B1;
inline constexpr std::uint16_t kCodeRom = 0x8AB1;
inline constexpr std::uint16_t kCodeRam = 0x8BB1;
inline constexpr std::uint16_t kCodeConstant = 0x88F0;
inline constexpr std::uint16_t kCodeElseClause = 0xAB6D;
inline constexpr std::uint16_t kCodeSimple = 0xB8E0;
inline constexpr std::uint16_t kCodeSwitch = 0xB276;
inline constexpr std::uint16_t kCodeAlt = 0xA376;
inline constexpr std::uint16_t kCodeAny = 0xA476;

inline constexpr std::uint16_t kOpConstant = 0xD001;

inline bool code_is_statement(std::uint16_t c) { return (c & 0xE000) == 0xA000; }
inline bool code_is_class(std::uint16_t c) { return c == kCodeModule || c == kCodeCircuitClass; }
inline bool code_width_bearing(std::uint16_t c) { return (c & 0xC020) == 0x8020; }
inline bool code_valued(std::uint16_t c) { return (c & 0xE010) == 0x8010; }
// Which optional field groups a record has: 0 all, 1 up to the arguments, 2 up to the
// statement list, 3 base fields only.
inline int code_groups(std::uint16_t c) { return (c >> 6) & 3; }
inline bool code_numbered_children(std::uint16_t c) { return (c & 0xC004) == 0x8004; }
inline bool code_first_list(std::uint16_t c) { return (c & 0xC006) == 0x8006; }
inline bool code_is_clause(std::uint16_t c) { return (c & 0xE00F) == 0xA00D; }
inline bool code_has_counters(std::uint16_t c) {
  return c == kCodeSwitch || c == kCodeAlt || c == kCodeAny;
}
inline bool code_external(std::uint16_t c) { return (c & 0x0300) != 0; }

// Operation codes: N operands, F of them facilities, K the number within N.
inline int op_count(std::uint16_t c) { return (c >> 8) & 0xF; }
inline int op_facilities(std::uint16_t c) { return (c >> 5) & 7; }
inline bool op_invocation_family(std::uint16_t c) { return (c & 0xF0F4) == 0xD044; }
inline bool op_task_generating(std::uint16_t c) { return (c & 0xF0FE) == 0xD042; }
inline bool op_invocation(std::uint16_t c) {
  return op_invocation_family(c) || op_task_generating(c);
}
inline bool op_is_operation(std::uint16_t c) { return (c & 0xF000) == 0xD000; }

// The printed name of a type code, "unknown" for codes without one.
const char* print_type(std::uint16_t code);

// ---- flags

inline constexpr std::uint16_t kFlagIsClass = 0x4000;
inline constexpr std::uint16_t kFlagRequested = 0x4000;
inline constexpr std::uint16_t kFlagHeld = 0x2000;
inline constexpr std::uint16_t kFlagKept = 0x1000;
inline constexpr std::uint16_t kFlagMarked = 0x0400;
inline constexpr std::uint16_t kFlagInvokes = 0x0100;

// ---- lists

struct RecordNode {
  RecordNode* next;
  FACILITY* record;
};
// A kept attribute without a field of its own (type, args, map_tbl): its number, the index
// given with it and the word.
struct AttrNode {
  AttrNode* next;
  std::uint32_t number;
  std::uint32_t index;
  std::uint32_t value;
};

struct OperationNode {
  OperationNode* next;
  OPERATION* operation;
};

// An argument array: the count and that many records (null where unset).
struct ArgArray {
  std::uint32_t count;
  FACILITY* args[1];
};
ArgArray* arg_alloc(std::uint32_t n);
// A copy in which every argument that has a twin is replaced by it.
ArgArray* arg_copy(const ArgArray* source);

// ---- the facility record

inline constexpr std::uint32_t kFacilityMagic = 0xFAC1117Eu;

struct FACILITY {
  // What a step reads and writes of a record comes first, so that a terminal or statement
  // mostly costs the step one cache line.
  std::uint16_t type = 0;
  std::uint16_t flags = 0;
  std::uint16_t pending = 0;        // terminals: the pending-writer count
  std::int16_t width = 0;
  std::uint32_t magic = kFacilityMagic;  // tells a record from other arena memory
  std::uint16_t links = 0;
  std::uint16_t save_index = 0;
  VALUE* value = nullptr;           // terminal, register, constant, task, link record
  SimRecord* sim = nullptr;         // made by the simulation kernel on first use
  FACILITY* link = nullptr;         // linked terminals: the shared link record
  ABLT* writes = nullptr;           // activation list: everything written below the record
  OPERATION* code = nullptr;        // statements: root of the behaviour
  FACILITY* next = nullptr;         // next in the parent's member or statement list

  char* name = nullptr;             // facilities: own copy of the name
  FACILITY* parent = nullptr;
  ABLT* own_writes = nullptr;       // statements: writes owned by the statement itself
  FACILITY* stmts1 = nullptr;       // first statement list (codes with bits 2-1 set)
  FACILITY* stmts2 = nullptr;       // second statement list (else/default clauses)
  FACILITY* link_terms[2] = {nullptr, nullptr};  // link record: instance's, submodule's
  RecordNode* invocables = nullptr;  // installed module instances

  // the rest of the value slot, by kind
  MemSegment* memory = nullptr;     // rom, ram
  FACILITY* state = nullptr;        // stage, segment: the current state; state: itself
  FACILITY* instance = nullptr;     // submodule: the installed instance
  runtime::hash_table* names = nullptr;  // module or circuit class or instance

  std::int16_t seq_num = 0;
  std::uint32_t length = 0;
  FACILITY* members = nullptr;      // ascending name order
  FACILITY* members_tail = nullptr;
  FACILITY* stmts1_tail = nullptr;
  FACILITY* stmts2_tail = nullptr;
  ArgArray* args = nullptr;         // task; instruction terminal's argument array
  std::uint16_t counters[2] = {0, 0};
  FACILITY* module = nullptr;       // clause records: the enclosing module after install

  // attributes
  VALUE* init_val = nullptr;
  FACILITY* init_state = nullptr;   // stage, segment
  VALUE* default_val = nullptr;
  FACILITY* default_state = nullptr;
  FACILITY* class_of = nullptr;
  FACILITY* pair = nullptr;
  FACILITY* twin = nullptr;
  RecordNode* instances = nullptr;  // newest first
  OperationNode* xfer_r = nullptr;  // newest first
  OperationNode* xfer_w = nullptr;
  AttrNode* kept = nullptr;         // type, args (newest first) and map_tbl
};

// Attribute keywords, by number.
enum class Attr : int {
  Type = 0, Name, Parent, Width, Length, Code, SeqNum, Args, NofArgs, Argument, IsClass,
  InitVal, Default, Class, Pair, Twin, MapTbl, Instance, XferR, XferW
};
inline constexpr int kAttrCount = 20;
extern const char* const VORN_attr_name[kAttrCount];

// Memory for a facility or operation record (16-aligned, in the arena, never given back).
void* record_alloc(std::size_t bytes);
// A new record with every field cleared (width 1 for width-bearing codes), or null.
FACILITY* fac_init(std::uint16_t code);
// The record of an arena handle, or null when the handle names no live record.
FACILITY* fac_from_handle(std::uint32_t handle);
std::uint32_t fac_handle(const FACILITY* f);
// A NUL-terminated copy from the block allocator.
char* fac_name_copy(std::string_view text);
void fac_set_name(FACILITY* f, std::string_view text);

// Links a record under its parent: members by name, statements by seq_num.
void vorn_set_plink(FACILITY* child, FACILITY* parent);
// The nearest enclosing module or circuit class (the record itself when it is one).
FACILITY* vorn_get_module(FACILITY* f);
FACILITY* vorn_get_invoker(FACILITY* f);
FACILITY* vorn_get_stage(FACILITY* f);
FACILITY* vorn_get_class(FACILITY* f);
// The n-th statement (from 1) of a record, with the else/default list following the first.
FACILITY* statement_at(FACILITY* f, long n);
// The member of `scope`'s module named `name` whose parent is `parent`.
FACILITY* member_named(FACILITY* parent, std::string_view name);

void push_record(RecordNode** list, FACILITY* f);
// Replaces the record `old` of the first node holding it by `now`; false when none holds it.
bool list_change(RecordNode* list, const FACILITY* old, FACILITY* now);
void push_operation(OperationNode** list, OPERATION* op);

// ---- mark set

int mark_set(FACILITY* f);
// The end of a copy: every marked record loses its twin, then the set is cleared.
void mark_clear_twins();
void mark_clr();

}  // namespace velquor::model
