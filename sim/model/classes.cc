/*
 * Keeps the list of loaded classes, walks paths to records and carries out encoded records given
 * as arrays of words. fac_exp switches on the first word and passes the work to vorn_make,
 * vorn_get, fac_remove or the attribute setters. vorn_make starts a record with fac_init, applies
 * its items in order and puts a finished class at the front of the list, where find_class meets it
 * first. Path roots come from an installed function, so set_path_roots must run before a path can
 * be resolved from the top, the mark or the current position.
 */
#include "sim/model/classes.h"

#include <cstring>
#include <string>

#include "runtime/arena.h"
#include "runtime/block_alloc.h"
#include "sim/model/attributes.h"
#include "sim/model/operations.h"

namespace velquor::model {

RecordNode* VORN_objects = nullptr;

namespace {

PathRoots no_roots() { return {}; }
// Never null, because set_path_roots puts no_roots in place of a null argument; the callers can
// therefore call it untested.
PathRoots (*Roots)() = no_roots;

constexpr std::uint32_t kEndItem = 0xFFFF;


bool all_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// One name or number step below `at`.
FACILITY* step(FACILITY* at, std::string_view part) {
  // Digits count as a statement number only when the record's type numbers its children; elsewhere
  // "12" is looked up as a member name. The loop builds 12 as 1, then 1 * 10 + 2.
  if (all_digits(part) && code_numbered_children(at->type)) {
    long n = 0;
    for (char c : part) n = n * 10 + (c - '0');
    return statement_at(at, n);
  }
  return member_named(at, part);
}

// Puts the installed instance in place of the submodule record that holds it, so the next path
// step searches the instance's members.
FACILITY* installed(FACILITY* f) {
  if (f != nullptr && f->type == kCodeSubmodule && f->instance != nullptr) return f->instance;
  return f;
}

}  // namespace

// The text of a name word: a key text ending at its 0x1F byte, or a NUL-ended text.
std::string_view name_text(std::uint32_t handle) {
  if (handle == 0 || !runtime::arena_handle_valid(handle)) return {};
  const char* s = runtime::arena_ptr<const char>(handle);
  std::size_t n = 0;
  while (s[n] != 0x1F && s[n] != '\0') ++n;
  return {s, n};
}

FACILITY* find_class(std::string_view name) {
  for (RecordNode* n = VORN_objects; n != nullptr; n = n->next)
    if (n->record->name != nullptr && name == n->record->name) return n->record;
  return nullptr;
}

void push_class(FACILITY* c) { push_record(&VORN_objects, c); }

void append_class(FACILITY* c) {
  RecordNode** at = &VORN_objects;
  while (*at != nullptr) at = &(*at)->next;
  push_record(at, c);
}

void fac_remove(FACILITY* f) {
  if (f == nullptr || !code_is_class(f->type)) return;
  for (RecordNode** at = &VORN_objects; *at != nullptr; at = &(*at)->next) {
    if ((*at)->record == f) {
      RecordNode* n = *at;
      *at = n->next;
      runtime::mem_free(n, sizeof(RecordNode));
      return;
    }
  }
}

void set_path_roots(PathRoots (*roots)()) { Roots = roots != nullptr ? roots : no_roots; }
PathRoots path_roots() { return Roots(); }

// Walks the components from left to right. A leading '/' starts at the top module and '~' at the
// mark, but a scope or current position must exist even then. Repeated slashes are skipped, and an
// empty path gives the starting record.
FACILITY* vorn_get(std::string_view path, FACILITY* scope) {
  const PathRoots roots = Roots();
  if (scope == nullptr) scope = roots.position;
  if (scope == nullptr) return nullptr;
  FACILITY* at = scope;
  std::size_t i = 0;
  if (!path.empty() && path[0] == '/') {
    at = roots.top;
    if (at == nullptr) return nullptr;
  } else if (!path.empty() && path[0] == '~') {
    at = roots.mark;
    ++i;
    if (at == nullptr) return nullptr;
  }
  for (;;) {
    while (i < path.size() && path[i] == '/') ++i;
    if (i >= path.size()) return at;
    std::size_t j = path.find('/', i);
    std::string_view part = path.substr(i, j == std::string_view::npos ? path.size() - i : j - i);
    i = j == std::string_view::npos ? path.size() : j;
    if (part == "..") {
      if (at->parent != nullptr) {
        at = at->parent;
        // Passes over the submodule record above an installed instance, the reverse of
        // installed(), so ".." reaches the record around it.
        if (at->type == kCodeSubmodule && at->parent != nullptr) at = at->parent;
      }
      continue;
    }
    if (part == ".") continue;
    const std::size_t dot = part.find('.');
    if (dot != std::string_view::npos) {
      if (i < path.size()) return nullptr;  // dots only in the last component
      at = step(at, part.substr(0, dot));
      std::string_view rest = part.substr(dot + 1);
      // For "a.b.c", a is already taken; rest is "b.c" with d = 1, then "c" without a dot, which
      // ends the loop. Only the final record goes through installed().
      while (at != nullptr) {
        const std::size_t d = rest.find('.');
        at = step(at, rest.substr(0, d));
        if (d == std::string_view::npos) break;
        rest = rest.substr(d + 1);
      }
      return installed(at);
    }
    at = step(at, part);
    if (at == nullptr) return nullptr;
    at = installed(at);
  }
}

// The upper half of the first word is the type code. Each item carries its attribute in bits 16 to
// 23 and a number in its low half; longer data follows in further words.
FACILITY* vorn_make(const std::uint32_t* w, std::uint32_t count) {
  const std::uint32_t* end = w + count;
  if (w >= end) return nullptr;
  std::uint16_t code = static_cast<std::uint16_t>(*w++ >> 16);
  if (code == kCodeTaskSaved) code = kCodeTask;
  FACILITY* f = fac_init(code);
  if (f == nullptr) return nullptr;
  while (w < end) {
    const std::uint32_t item = *w++;
    const std::uint32_t attr = (item >> 16) & 0xFF;
    if ((item >> 16) == kEndItem) break;
    const std::uint32_t low = item & 0xFFFF;
    switch (static_cast<Attr>(attr)) {
      case Attr::Name:
        if (w < end) fac_set_name(f, name_text(*w++));
        break;
      case Attr::Parent:
        if (w < end) vorn_set_plink(f, fac_from_handle(*w++));
        break;
      case Attr::Width:
        if (low > kValueMaxWidth) return nullptr;  // would read as a negative width
        f->width = static_cast<std::int16_t>(low);
        break;
      case Attr::SeqNum: f->seq_num = static_cast<std::int16_t>(low); break;
      case Attr::Length:
        if (w < end) f->length = *w++;
        break;
      case Attr::IsClass: f->flags |= kFlagIsClass; break;
      case Attr::Code: {
        bool ok = true;
        f->code = opr_make(&w, end, nullptr, f, &ok);
        if (!ok) return nullptr;
        break;
      }
      case Attr::InitVal: {
        const int width = static_cast<int>(low);
        if (width < 1 || width > kValueMaxWidth) return nullptr;
        VALUE* v = value_alloc(width);
        for (int k = 0; k < value_nwords(width) && w < end; ++k)
          v->words()[k] = *w++ & value_word_mask(width, k);
        f->init_val = v;
        break;
      }
      case Attr::Class:
        if (w < end) {
          FACILITY* c = fac_from_handle(*w++);
          if (c != nullptr) vorn_instanciate(c, f);
        }
        break;
      default: return nullptr;  // the record checker lets no other item through
    }
  }
  // Reached only when no item caused a failure return, so a half-made class never enters the list.
  if (code_is_class(code)) push_class(f);
  return f;
}

std::uint32_t fac_exp(const std::uint32_t* record, std::uint32_t count) {
  if (count == 0) return 0;
  switch (record[0]) {
    case 0: {
      FACILITY* f = vorn_make(record + 1, count - 1);
      return f != nullptr ? fac_handle(f) : 0;
    }
    case 1: {
      if (count < 3) return 0;
      FACILITY* scope = fac_from_handle(record[1]);
      std::string name(name_text(record[2]));
      return fac_handle(vorn_get(name, scope));
    }
    case 2:
      if (count >= 2) fac_remove(fac_from_handle(record[1]));
      return 0;
    case 4: {
      if (count < 3) return 0;
      FACILITY* f = fac_from_handle(record[1]);
      if (f == nullptr) return 0;
      const int attr = static_cast<int>((record[2] >> 16) & 0xFF);
      const std::uint32_t n = record[2] & 0xFFFF;
      if (attr == static_cast<int>(Attr::Args)) {
        // The array of n arguments must exist before its elements are set, and the record must
        // hold n words after its three leading ones.
        if (count < 3 + n || !attr_set(f, static_cast<int>(Attr::NofArgs), n, 0)) return 0;
        for (std::uint32_t i = n; i-- > 0;)
          attr_set(f, static_cast<int>(Attr::Argument), i, record[3 + i]);
      } else if (attr == static_cast<int>(Attr::InitVal) && n != 0) {
        // A non-zero low half is the width of a value that follows word by word; with zero, the
        // single word goes to attr_set instead.
        const int width = static_cast<int>(n);
        if (width > kValueMaxWidth || count < 3 + static_cast<std::uint32_t>(value_nwords(width)))
          return 0;
        VALUE* v = value_alloc(width);
        for (int k = 0; k < value_nwords(width); ++k)
          v->words()[k] = record[3 + k] & value_word_mask(width, k);
        attr_set_value(f, Attr::InitVal, v);
      } else if (attr == static_cast<int>(Attr::Code)) {
        // The words after the attribute are the operation, as in a make record.
        if (!code_is_statement(f->type)) return 0;
        const std::uint32_t* w = record + 3;
        bool ok = true;
        OPERATION* op = opr_make(&w, record + count, nullptr, f, &ok);
        // The old operation stays when the new one cannot be read.
        if (ok && op != nullptr) f->code = op;
      } else if (count >= 4) {
        attr_set(f, attr, n, record[3]);
      }
      return 0;
    }
    default: return 0;
  }
}

}  // namespace velquor::model
