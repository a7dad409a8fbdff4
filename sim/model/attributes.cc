/*
 * Reads, writes and clears the fields of a design record by attribute number, with every input
 * packed into 32-bit words: plain numbers travel as they are, records and operations as arena
 * handles. Fields that hold a single record share one slot lookup, while lists, operations and
 * kept words have cases of their own. VALUE pointers do not go through words but through a
 * separate setter and getter. The last part builds one keyword record per attribute under a common
 * module, so that an attribute's name can be turned into its number; the first name lookup builds
 * them if that has not happened yet.
 */
#include "sim/model/attributes.h"

#include <cstring>
#include <string_view>

#include "runtime/arena.h"
#include "runtime/block_alloc.h"
#include "sim/model/classes.h"
#include "sim/model/operations.h"

namespace velquor::model {

FACILITY* MOD_keyword = nullptr;
// Indexed by attribute number, in step with VORN_attr_name; the entries are null until attr_init
// has run.
FACILITY* VORN_attr[kAttrCount] = {};

namespace {

constexpr std::uint16_t kCodeKeywordModule = 0x0001;
constexpr std::uint16_t kCodeKeyword = 0x4001;

bool is_stage_or_segment(const FACILITY* f) {
  return f->type == kCodeStage || f->type == kCodeSegment;
}

// Zero stands for "no record" in words handed out, which is why operation_in refuses it on the way
// back.
std::uint32_t handle_of(const void* p) { return p != nullptr ? runtime::arena_handle(p) : 0; }

// The argument array of a record: an instruction terminal's or a task's.
ArgArray* const* args_slot(const FACILITY* f) { return &f->args; }

// The slot of a one-record attribute; through a const record, a slot that can only be read.
template <typename Record>
auto single_slot(Record* f, Attr a) -> decltype(&f->pair) {
  // The answer depends on the record's type as well as the attribute: InitVal is a record only for
  // stages and segments, Default only for segments. Null tells the caller that this attribute is
  // not held as a single record here.
  switch (a) {
    case Attr::InitVal: return is_stage_or_segment(f) ? &f->init_state : nullptr;
    case Attr::Default: return f->type == kCodeSegment ? &f->default_state : nullptr;
    case Attr::Class: return &f->class_of;
    case Attr::Pair: return &f->pair;
    case Attr::Twin: return &f->twin;
    default: return nullptr;
  }
}

template <typename Node>
Node* nth(Node* n, std::uint32_t index) {
  // Index 0 is the head; a list with index or fewer nodes gives null, which the getters turn into
  // 0.
  for (; n != nullptr && index > 0; --index) n = n->next;
  return n;
}


// These words are stored without being checked or resolved. Type and Args gather one node per set,
// while MapTbl keeps a single node whose value a later set overwrites.
bool kept_attr(Attr a) { return a == Attr::Type || a == Attr::Args || a == Attr::MapTbl; }

bool push_kept(FACILITY* f, Attr a, std::uint32_t index, std::uint32_t word) {
  auto* n = static_cast<AttrNode*>(runtime::mem_alloc(sizeof(AttrNode)));
  if (n == nullptr) return false;
  *n = AttrNode{f->kept, static_cast<std::uint32_t>(a), index, word};
  f->kept = n;
  return true;
}

// Returns the address of the link that points at the node, not the node, so that the caller can
// unlink it the same way at the head and in the middle. With any_value set, word is ignored.
AttrNode** find_kept(FACILITY* f, Attr a, bool any_value, std::uint32_t word) {
  for (AttrNode** at = &f->kept; *at != nullptr; at = &(*at)->next)
    if ((*at)->number == static_cast<std::uint32_t>(a) && (any_value || (*at)->value == word)) return at;
  return nullptr;
}

bool tree_holds(const OPERATION* tree, const OPERATION* op) {
  if (tree == nullptr) return false;
  if (tree == op) return true;
  // The leading operands are facilities and only the rest are operations, so the search must start
  // behind them or it would follow a facility pointer as an operation.
  const int facilities = opr_facility_count(tree->code);
  for (int i = facilities; i < tree->nops; ++i)
    if (tree_holds(tree->ops[i].operation, op)) return true;
  return false;
}

// Operations travel as bare handles: one is taken only when a statement below `scope` holds it.
bool scope_holds(const FACILITY* scope, const OPERATION* op) {
  if (scope == nullptr) return false;
  if (tree_holds(scope->code, op)) return true;
  for (const FACILITY* list : {scope->members, scope->stmts1, scope->stmts2})
    for (const FACILITY* m = list; m != nullptr; m = m->next)
      if (scope_holds(m, op)) return true;
  return false;
}

// A valid handle shows only that it lies in the arena, not that an operation is there. The pointer
// is therefore just compared with operations reachable from the module, or from f itself when it
// has no module, and is not read before a match.
OPERATION* operation_in(FACILITY* f, std::uint32_t handle) {
  if (handle == 0 || !runtime::arena_handle_valid(handle)) return nullptr;
  auto* op = runtime::arena_ptr<OPERATION>(handle);
  FACILITY* scope = vorn_get_module(f);
  return scope_holds(scope != nullptr ? scope : f, op) ? op : nullptr;
}

}  // namespace

// A false return leaves f as it was, since each case checks its input before it stores anything.
// The range check comes first because number is used as an Attr from then on.
bool attr_set(FACILITY* f, int number, std::uint32_t index, std::uint32_t word) {
  if (f == nullptr || number < 0 || number >= kAttrCount) return false;
  const Attr a = static_cast<Attr>(number);
  switch (a) {
    case Attr::Name:
      if (!code_is_facility(f->type) || !runtime::arena_handle_valid(word)) return false;
      fac_set_name(f, name_text(word));
      return true;
    case Attr::Parent: {
      FACILITY* p = fac_from_handle(word);
      // A statement that was its own parent would keep loops that climb the parent chain, such as
      // the one in record_write, from ending.
      if (p == nullptr || p == f) return false;
      vorn_set_plink(f, p);
      return true;
    }
    // Only the low 16 bits are kept, as a signed number: 0xFFFF is stored as -1.
    case Attr::Width: f->width = static_cast<std::int16_t>(word); return true;
    case Attr::Length: f->length = word; return true;
    case Attr::SeqNum: f->seq_num = static_cast<std::int16_t>(word); return true;
    // The number of arguments comes in index; word is not used. This has to precede setting any
    // Argument, which fails without an array or beyond its count.
    case Attr::NofArgs: {
      ArgArray* args = arg_alloc(index);
      if (args == nullptr) return false;
      f->args = args;
      return true;
    }
    case Attr::Argument: {
      FACILITY* r = fac_from_handle(word);
      // A zero word is accepted and empties the argument, while any other word must name a record.
      if (f->args == nullptr || index >= f->args->count || (word != 0 && r == nullptr)) return false;
      f->args->args[index] = r;
      return true;
    }
    case Attr::IsClass: f->flags |= kFlagIsClass; return true;
    case Attr::Instance: {
      FACILITY* r = fac_from_handle(word);
      if (r == nullptr) return false;
      push_record(&f->instances, r);
      return true;
    }
    case Attr::Code: {
      if (!code_is_statement(f->type)) return false;
      OPERATION* op = operation_in(f, word);
      if (op == nullptr) return false;
      f->code = op;
      return true;
    }
    case Attr::XferR:
    case Attr::XferW: {
      OPERATION* op = operation_in(f, word);
      if (op == nullptr) return false;
      push_operation(a == Attr::XferR ? &f->xfer_r : &f->xfer_w, op);
      return true;
    }
    case Attr::Type:
    case Attr::Args:
      return push_kept(f, a, index, word);
    case Attr::MapTbl:
      if (AttrNode** at = find_kept(f, a, true, 0)) {
        (*at)->value = word;
        return true;
      }
      return push_kept(f, a, index, word);
    default: break;
  }
  FACILITY** slot = single_slot(f, a);
  // InitVal or Default on a type that holds it as a VALUE ends here with false; attr_set_value is
  // the way in for those.
  if (slot == nullptr) return false;
  FACILITY* r = fac_from_handle(word);
  if (r == nullptr) return false;
  *slot = r;
  return true;
}

std::uint32_t attr_get(const FACILITY* f, int number, std::uint32_t index) {
  if (f == nullptr || number < 0 || number >= kAttrCount) return 0;
  switch (static_cast<Attr>(number)) {
    case Attr::Name: return handle_of(f->name);
    case Attr::Code: return handle_of(f->code);
    case Attr::Parent: return handle_of(f->parent);
    // Widened through a signed type, so a width of -1 comes back as 0xFFFFFFFF and not as 0xFFFF.
    case Attr::Width: return static_cast<std::uint32_t>(static_cast<std::int32_t>(f->width));
    case Attr::Length: return f->length;
    case Attr::SeqNum: return static_cast<std::uint32_t>(static_cast<std::int32_t>(f->seq_num));
    case Attr::NofArgs: return *args_slot(f) != nullptr ? (*args_slot(f))->count : 0;
    case Attr::Argument: {
      const ArgArray* a = *args_slot(f);
      return a != nullptr && index < a->count ? handle_of(a->args[index]) : 0;
    }
    // Yields the flag bit itself, so callers should test for nonzero rather than compare with 1.
    case Attr::IsClass: return f->flags & kFlagIsClass;
    case Attr::Instance: {
      const RecordNode* n = nth(f->instances, index);
      return n != nullptr ? handle_of(n->record) : 0;
    }
    case Attr::XferR:
    case Attr::XferW: {
      const OperationNode* n = nth(static_cast<Attr>(number) == Attr::XferR ? f->xfer_r : f->xfer_w,
                                   index);
      return n != nullptr ? handle_of(n->operation) : 0;
    }
    // The count steps down only on nodes of this attribute. After Type was set to 5, 7 and 9,
    // index 0 gives 9 and index 2 gives 5; the index stored with each word plays no part.
    case Attr::Type:
    case Attr::Args:
    case Attr::MapTbl: {
      // The index-th word of the attribute, newest first.
      for (const AttrNode* n = f->kept; n != nullptr; n = n->next)
        if (n->number == static_cast<std::uint32_t>(number) && index-- == 0) return n->value;
      return 0;
    }
    default: break;
  }
  FACILITY* const* slot = single_slot(f, static_cast<Attr>(number));
  return slot != nullptr ? handle_of(*slot) : 0;
}

// For lists, word picks the entry to drop and only the first match goes; the list node is freed,
// the record or operation it names is not. For the other attributes word is ignored, except Type
// and Args, where it is the value to remove.
void attr_unset(FACILITY* f, int number, std::uint32_t word) {
  if (f == nullptr || number < 0 || number >= kAttrCount) return;
  const Attr a = static_cast<Attr>(number);
  if (a == Attr::Instance) {
    for (RecordNode** at = &f->instances; *at != nullptr; at = &(*at)->next) {
      if (handle_of((*at)->record) == word) {
        RecordNode* n = *at;
        *at = n->next;
        runtime::mem_free(n, sizeof(RecordNode));
        return;
      }
    }
    return;
  }
  if (a == Attr::XferR || a == Attr::XferW) {
    for (OperationNode** at = a == Attr::XferR ? &f->xfer_r : &f->xfer_w; *at != nullptr;
         at = &(*at)->next) {
      if (handle_of((*at)->operation) == word) {
        OperationNode* n = *at;
        *at = n->next;
        runtime::mem_free(n, sizeof(OperationNode));
        return;
      }
    }
    return;
  }
  if (kept_attr(a)) {
    if (AttrNode** at = find_kept(f, a, a == Attr::MapTbl, word)) {
      AttrNode* n = *at;
      *at = n->next;
      runtime::mem_free(n, sizeof(AttrNode));
    }
    return;
  }
  // On these types the initial value is a VALUE, so single_slot would offer nothing to clear.
  if (a == Attr::InitVal && !is_stage_or_segment(f)) {
    f->init_val = nullptr;
    return;
  }
  if (a == Attr::Default && f->type != kCodeSegment) {
    f->default_val = nullptr;
    f->flags &= static_cast<std::uint16_t>(~kFlagDefaults);
    return;
  }
  // Attributes without a slot, such as Name or Width, fall through to here and are left unchanged.
  if (FACILITY** slot = single_slot(f, a)) *slot = nullptr;
}

// Stores the pointer itself and leaves the previous value alone; attributes other than these two
// are ignored.
void attr_set_value(FACILITY* f, Attr which, VALUE* value) {
  if (which == Attr::InitVal) f->init_val = value;
  else if (which == Attr::Default) f->default_val = value;
}

const VALUE* attr_value(const FACILITY* f, Attr which) {
  if (which == Attr::InitVal) return f->init_val;
  if (which == Attr::Default) return f->default_val;
  return nullptr;
}

void attr_init() {
  // The module doubles as the "already built" mark, so repeated calls do nothing.
  if (MOD_keyword != nullptr) return;
  MOD_keyword = fac_init(kCodeKeywordModule);
  MOD_keyword->links = kAttrCount;
  fac_set_name(MOD_keyword, "keyword_module");
  for (int i = 0; i < kAttrCount; ++i) {
    FACILITY* k = fac_init(kCodeKeyword);
    k->links = 1;
    fac_set_name(k, VORN_attr_name[i]);
    k->parent = MOD_keyword;
    k->state = k;  // a keyword is its own value
    // Descending name order: before the first member whose name compares lower.
    FACILITY** at = &MOD_keyword->members;
    while (*at != nullptr && std::strcmp((*at)->name, k->name) >= 0) at = &(*at)->next;
    // Names that compare equal are stepped over, so a later one lands behind the earlier.
    k->next = *at;
    *at = k;
    runtime::hash_cat(k, k->name, &MOD_keyword->names);
    VORN_attr[i] = k;
  }
}

int attr_number(const char* keyword) {
  if (MOD_keyword == nullptr) attr_init();
  auto* k = static_cast<FACILITY*>(runtime::hash_get(nullptr, keyword, &MOD_keyword->names));
  if (k == nullptr) return -1;
  // The hash yields the keyword record, and its position in VORN_attr is the attribute number.
  // Unknown names give -1, which the range checks in attr_set, attr_get and attr_unset turn away.
  for (int i = 0; i < kAttrCount; ++i)
    if (VORN_attr[i] == k) return i;
  return -1;
}

}  // namespace velquor::model
