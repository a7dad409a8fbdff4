/*
 * Saves classes in a binary form made mostly of 16-bit words and rebuilds them from it. A section
 * holds one class: the facility records, the argument arrays, then attributes mixed with statement
 * records, closed by a zero word. Records refer to each other by save index, which is their
 * position in the section, so writer and reader must number them in exactly the same order, and a
 * change to one side needs the matching change in the other. The loading functions check the
 * release header before reading any section.
 */
#include "sim/model/model_file.h"

#include <cstring>
#include <string>
#include <unordered_map>

#include "runtime/binary_field.h"
#include "runtime/messages.h"
#include "sim/model/classes.h"
#include "sim/model/operations.h"

namespace velquor::model {

namespace {

// Stands for no record where an index is expected, closes the field list of a record, and marks an
// empty operand slot.
constexpr std::uint16_t kNone = 0xFFFF;
constexpr int kMaxOperationDepth = 4096;

// Parent, width, length, code and the class flag appear inside a record; the others stand between
// records, each followed by the save index of the record it applies to.
enum Field : std::uint16_t {
  kFieldArgs = 7, kFieldParent = 2, kFieldWidth = 3, kFieldLength = 4, kFieldCode = 5,
  kFieldIsClass = 10, kFieldInitVal = 11, kFieldDefault = 12, kFieldClass = 13
};

// ---- writer

class Writer {
 public:
  Writer(std::FILE* out, bool defaults) : out_(out), defaults_(defaults) {}

  bool section(FACILITY* cls) {
    next_ = 0;
    // Collected by pass1 and written after it, because arguments may name facilities that had no
    // index when their owner was written.
    std::vector<FACILITY*> invoked;
    pass1(cls, invoked);
    for (auto it = invoked.rbegin(); it != invoked.rend(); ++it) {
      const ArgArray* a = (*it)->args;
      u16(kFieldArgs), u16((*it)->save_index), u16(static_cast<std::uint16_t>(a->count));
      for (std::uint32_t i = a->count; i-- > 0;) u16(index_of(a->args[i]));
    }
    pass2(cls);
    u16(0);
    // Indices hold for one section only. A class saved earlier must look unknown in the next
    // section, so that class_attribute writes a record naming it.
    saved_.clear();
    return ok_;
  }

 private:
  void u16(std::uint16_t v) {
    if (runtime::save_uint16T(out_, v) != 0) ok_ = false;
  }
  void u32(std::uint32_t v) {
    if (runtime::save_uint32T(out_, v) != 0) ok_ = false;
  }
  void text(const char* s) {
    if (std::fwrite(s, 1, std::strlen(s) + 1, out_) != std::strlen(s) + 1) ok_ = false;
  }
  // The next save index; past the last one the format can name (0xFFFF means none), the
  // section cannot be written and the save fails rather than write indices that wrap.
  std::uint16_t next_index() {
    if (next_ == kNone) {
      ok_ = false;
      return kNone;
    }
    return next_++;
  }
  // Lookups go through saved_ and not save_index, since the field may still hold a number from an
  // earlier section.
  void number(FACILITY* f) {
    f->save_index = next_index();
    saved_[f] = f->save_index;
  }
  std::uint16_t index_of(const FACILITY* f) const {
    auto it = saved_.find(f);
    return it != saved_.end() ? it->second : kNone;
  }
  void value(const VALUE* v) {
    u16(static_cast<std::uint16_t>(v->width));
    for (int i = 0; i < v->nwords(); ++i) u16(plane_x(v->words()[i])), u16(plane_d(v->words()[i]));
  }

  // Writes a facility before its members, so a parent always has its index when a child names it.
  // The root's parent is not in the section and comes out as none.
  void pass1(FACILITY* f, std::vector<FACILITY*>& invoked) {
    number(f);
    // Tasks go out under a code of their own, which Reader::record turns back.
    u16(f->type == kCodeTask ? kCodeTaskSaved : f->type);
    text(f->name != nullptr ? f->name : "");
    u16(kFieldParent), u16(index_of(f->parent));
    if (code_width_bearing(f->type)) u16(kFieldWidth), u16(static_cast<std::uint16_t>(f->width));
    if (code_is_memory(f->type)) u16(kFieldLength), u32(f->length);
    if (f->flags & kFlagIsClass) u16(kFieldIsClass);
    u16(kNone);
    if ((code_is_instr_terminal(f->type) || f->type == kCodeTask) && f->args != nullptr)
      invoked.push_back(f);
    if (!code_width_bearing(f->type))
      for (FACILITY* m = f->members; m != nullptr; m = m->next) pass1(m, invoked);
  }

  // Facilities already have records from pass1 and get only attributes here. Statements get their
  // records now, with numbers continuing from pass1, so their operations can name any facility of
  // the class by index.
  void pass2(FACILITY* f) {
    const std::uint16_t c = f->type;
    if (code_is_facility(c)) {
      if (c == kCodeStage || c == kCodeSegment) {
        if (f->init_state != nullptr)
          u16(kFieldInitVal), u16(f->save_index), u16(index_of(f->init_state));
      } else if (f->init_val != nullptr) {
        u16(kFieldInitVal), u16(f->save_index), value(f->init_val);
      }
      // A reader opened without defaults rejects this field, so both sides must agree on the
      // setting.
      if (f->default_val != nullptr && defaults_) u16(kFieldDefault), u16(f->save_index), value(f->default_val);
      if (f->class_of != nullptr) class_attribute(f);
      if (!code_width_bearing(c))
        for (FACILITY* m = f->members; m != nullptr; m = m->next) pass2(m);
    } else {
      number(f);
      u16(c), u16(static_cast<std::uint16_t>(f->seq_num));
      u16(kFieldParent), u16(index_of(f->parent));
      if (f->code != nullptr) u16(kFieldCode), operation(f->code);
      u16(kNone);
    }
    if (code_groups(c) == 3) return;
    if (code_first_list(c))
      for (FACILITY* s = f->stmts1; s != nullptr; s = s->next) pass2(s);
    if (code_groups(c) <= 1)
      for (FACILITY* s = f->stmts2; s != nullptr; s = s->next) pass2(s);
  }

  // A submodule's class lies outside this section (another class of the file, one already
  // loaded, or the declaration the translator made): a record naming it stands in for it, so
  // that install finds the class by name when the file is read back.
  void class_attribute(FACILITY* f) {
    FACILITY* c = f->class_of;
    // The record written below enters the class in saved_, so a second submodule of the same class
    // finds the index and writes no further record.
    if (index_of(c) == kNone) {
      if (!code_is_class(c->type) || c->name == nullptr) return;
      saved_[c] = next_index();
      u16(c->type);
      text(c->name);
      u16(kFieldParent), u16(kNone);
      u16(kNone);
    }
    u16(kFieldClass), u16(f->save_index), u16(index_of(c));
  }

  void operation(const OPERATION* op) {
    u16(op->code);
    if (op->code == kOpConstant) {
      value(op->value);
      return;
    }
    // Facility operands come first, as indices; the remaining slots are written as nested trees,
    // or as none when empty.
    const int nf = std::min<int>(op_facilities(op->code), op->nops);
    for (int i = 0; i < nf; ++i) u16(index_of(op->ops[i].facility));
    for (int i = nf; i < op->nops; ++i) {
      if (op->ops[i].operation != nullptr) operation(op->ops[i].operation);
      else u16(kNone);
    }
  }

  std::FILE* out_;
  bool defaults_;
  std::uint16_t next_ = 0;
  bool ok_ = true;
  std::unordered_map<const FACILITY*, std::uint16_t> saved_;
};

// ---- reader

// Why a section could not be read.
struct Damage {
  bool truncated = false;   // cut short, or no class where one starts: not a saved file
  bool in_record = false;   // inside a record: reported as illegal, then as not a saved file
  std::uint32_t value = 0;  // the offending number
};

// Mirrors Writer: map_ turns a save index into the record read at that position. Every index must
// point backwards, to something already read, so any other is refused.
class Reader {
 public:
  Reader(std::FILE* in, bool defaults = true, std::size_t name_limit = kModelNameLimit)
      : in_(in), defaults_(defaults), name_limit_(name_limit) {}

  // One section: the class, null at a clean end of file; throws nothing, reports via `damage`.
  enum class Result { End, Class, Damaged };
  Result section(FACILITY** cls, Damage* damage) {
    map_.clear();
    damage_ = {};
    std::uint16_t code;
    // Only here is a failed read a normal end of file; anywhere later it marks the section as cut
    // short.
    if (runtime::load_uint16T(in_, &code) != 0) return Result::End;
    if (!code_is_class(code)) {
      damage_.truncated = true;  // no class starts here: not a saved file
      return fail(damage);
    }
    if (!record(code)) return fail(damage);
    *cls = map_[0];
    if ((*cls)->parent != nullptr) return fail(damage);
    for (;;) {
      std::uint16_t w;
      if (!u16(&w)) return fail(damage);
      if (w == 0) return Result::Class;
      // Top bits 10 announce another record; small numbers such as 13 are attributes, followed by
      // the index of their target.
      if ((w & 0xC000) == 0x8000) {
        if (!record(w)) return fail(damage);
        continue;
      }
      std::uint16_t at;
      if (!u16(&at)) return fail(damage);
      FACILITY* f = at < map_.size() ? map_[at] : nullptr;
      if (f == nullptr || !attribute(w, f)) return fail(damage);
    }
  }

 private:
  Result fail(Damage* damage) {
    *damage = damage_;
    return Result::Damaged;
  }
  bool u16(std::uint16_t* v) {
    if (runtime::load_uint16T(in_, v) == 0) return true;
    damage_.truncated = true;
    return false;
  }
  bool illegal(std::uint32_t v, bool in_record) {
    damage_.value = v;
    damage_.in_record = in_record;
    return false;
  }
  // A save index read so far, or 0xFFFF for none (when allowed).
  bool index(FACILITY** f, bool none_ok) {
    std::uint16_t i;
    if (!u16(&i)) return false;
    if (i == kNone && none_ok) return *f = nullptr, true;
    if (i >= map_.size()) return illegal(i, true);
    *f = map_[i];
    return true;
  }
  bool value(VALUE** out) {
    std::uint16_t width;
    if (!u16(&width)) return false;
    if (width < 1 || width > kValueMaxWidth) return illegal(width, true);
    VALUE* v = value_alloc(width);
    v->share = 0;
    for (int i = 0; i < v->nwords(); ++i) {
      std::uint16_t x, d;
      if (!u16(&x) || !u16(&d)) {
        value_free(v);
        return false;
      }
      // Clears bits beyond the width: at width 20 only 4 of the second word's 16 positions are in
      // use.
      v->words()[i] = make_word(x, d) & value_word_mask(width, i);
    }
    *out = v;
    return true;
  }

  bool attribute(std::uint16_t number, FACILITY* f) {
    switch (number) {
      case kFieldInitVal:
        // The same field number carries a state index for a stage or segment and a VALUE for
        // everything else, as in Writer::pass2.
        if (f->type == kCodeStage || f->type == kCodeSegment) {
          FACILITY* s;
          if (!index(&s, false)) return false;
          f->init_state = s;
          return true;
        }
        return value(&f->init_val);
      case kFieldDefault:
        if (!defaults_) return illegal(number, false);
        return value(&f->default_val);
      case kFieldClass: {
        FACILITY* c;
        if (!index(&c, false)) return false;
        if (!code_is_class(c->type)) return illegal(c->type, false);
        f->class_of = c;
        push_record(&c->instances, f);
        return true;
      }
      case kFieldArgs: {
        if (!code_is_instr_terminal(f->type) && f->type != kCodeTask) return illegal(number, false);
        std::uint16_t n;
        if (!u16(&n)) return false;
        ArgArray* a = arg_alloc(n);
        if (a == nullptr) return false;
        // None is allowed here, as the writer emits it for an argument that is null or outside the
        // section.
        for (std::uint32_t i = n; i-- > 0;)
          if (!index(&a->args[i], true)) return false;
        f->args = a;
        return true;
      }
      default: return illegal(number, false);
    }
  }

  bool record(std::uint16_t code) {
    if (code == kCodeTaskSaved) code = kCodeTask;
    // print_type serves as the test for a known code; without it fac_init would be given arbitrary
    // numbers from the file.
    if (std::strcmp(print_type(code), "unknown") == 0) return illegal(code, true);
    FACILITY* f = fac_init(code);
    if (f == nullptr) return false;
    // Entered before its fields are read, matching the writer, which numbers a record before
    // writing it. Being in the map already, it could name itself as parent, hence the p == f test
    // below.
    map_.push_back(f);
    if (code_is_facility(code)) {
      std::string name;
      for (;;) {
        const int c = std::fgetc(in_);
        if (c == EOF) return damage_.truncated = true, false;
        if (c == 0) break;
        // A name of exactly name_limit_ characters passes; one more is refused.
        if (name.size() == name_limit_) return illegal(code, true);
        name.push_back(static_cast<char>(c));
      }
      fac_set_name(f, name);
    } else {
      std::uint16_t seq;
      if (!u16(&seq)) return false;
      f->seq_num = static_cast<std::int16_t>(seq);
    }
    for (;;) {
      std::uint16_t field;
      if (!u16(&field)) return false;
      if (field == kNone) return true;
      switch (field) {
        case kFieldParent: {
          FACILITY* p;
          if (!index(&p, true)) return false;
          if (p == nullptr) break;
          // The first record is the class and has no parent. For the others the parent must be an
          // earlier record, which rules out cycles, and of a type that can hold this child.
          if (map_.size() == 1 || p == f || !accepts_child(p, code)) return illegal(field, true);
          vorn_set_plink(f, p);
          break;
        }
        case kFieldWidth: {
          std::uint16_t w;
          if (!u16(&w)) return false;
          if (!code_width_bearing(code) || w < 1 || w > kValueMaxWidth) return illegal(w, true);
          f->width = static_cast<std::int16_t>(w);
          break;
        }
        case kFieldLength:
          if (!code_is_memory(code)) return illegal(field, true);
          if (runtime::load_uint32T(in_, &f->length) != 0) return damage_.truncated = true, false;
          break;
        case kFieldCode: {
          if (!code_is_statement(code) || f->code != nullptr) return illegal(field, true);
          std::uint16_t root;
          if (!u16(&root)) return false;
          f->code = operation(root, nullptr, f, 0);
          if (f->code == nullptr) return false;
          break;
        }
        case kFieldIsClass: f->flags |= kFlagIsClass; break;
        default: return illegal(field, true);
      }
    }
  }

  // A facility can go under a facility that bears no width, a statement under anything with a
  // statement list.
  static bool accepts_child(const FACILITY* p, std::uint16_t child) {
    if (code_is_facility(child)) return code_is_facility(p->type) && !code_width_bearing(p->type);
    return code_groups(p->type) != 3;
  }

  // One operation tree, null when damaged.
  OPERATION* operation(std::uint16_t code, OPERATION* parent, FACILITY* owner, int depth) {
    // The root has depth 0, so nesting is refused beyond depth 4096.
    if (depth > kMaxOperationDepth || !opr_code_known(code) || code == 0xD000) {
      illegal(code, true);
      return nullptr;
    }
    if (code == kOpConstant) {
      VALUE* v;
      if (!value(&v)) return nullptr;
      OPERATION* op = opr_alloc(code, 0, parent, owner);
      op->width = v->width;
      op->value = v;
      return op;
    }
    const int nf = op_facilities(code);
    FACILITY* heads[2] = {nullptr, nullptr};
    int slots = op_count(code);
    int read = 0;
    // The two facility operands are read before allocating because a count of 15 means that the
    // number of slots depends on the second of them.
    if (op_invocation(code)) {
      if (!index(&heads[0], true) || !index(&heads[1], true)) return nullptr;
      read = 2;
      if (slots == 15) slots = opr_slot_count(code, heads[1]);
    }
    if (nf > slots) {
      illegal(code, true);
      return nullptr;
    }
    OPERATION* op = opr_alloc(code, slots, parent, owner);
    if (op == nullptr) return nullptr;
    for (int i = 0; i < read; ++i) {
      op->ops[i].facility = heads[i];
      if (heads[i]) opr_set_xfer(heads[i], i, op);
    }
    for (int i = read; i < nf; ++i) {
      if (!index(&op->ops[i].facility, true)) return nullptr;
      if (op->ops[i].facility) opr_set_xfer(op->ops[i].facility, i, op);
    }
    for (int i = nf; i < slots; ++i) {
      std::uint16_t sub;
      if (!u16(&sub)) return nullptr;
      if (sub == kNone) continue;
      if ((code & 0xF0E0) == 0xD040) opr_set_xfer_arg(heads[1], i - nf, op);
      op->ops[i].operation = operation(sub, op, owner, depth + 1);
      if (op->ops[i].operation == nullptr) return nullptr;
    }
    return op;
  }

  std::FILE* in_;
  bool defaults_;
  std::size_t name_limit_;
  std::vector<FACILITY*> map_;
  Damage damage_;
};

}  // namespace

// Both texts are 32 characters long, and model_load depends on it: it reads 33 bytes, text and
// terminator, in one piece.
const char* model_release_text(ModelRelease r) {
  return r == ModelRelease::R1_1 ? "translated vorn file release 1.1"
                                 : "translated vorn file release 1.2";
}

// Applies the same rule as Reader::record, so a name of exactly limit characters is accepted.
// Returns the first longer name found, or null.
const char* model_name_too_long(FACILITY* f, std::size_t limit) {
  if (f->name != nullptr && std::strlen(f->name) > limit) return f->name;
  // The class of a submodule is saved by its name.
  const FACILITY* c = f->class_of;
  if (c != nullptr && c->name != nullptr && std::strlen(c->name) > limit) return c->name;
  if (!code_width_bearing(f->type))
    for (FACILITY* m = f->members; m != nullptr; m = m->next)
      if (const char* n = model_name_too_long(m, limit)) return n;
  return nullptr;
}

bool model_write_header(std::FILE* out, ModelRelease release) {
  const char* h = model_release_text(release);
  return std::fwrite(h, 1, std::strlen(h) + 1, out) == std::strlen(h) + 1;
}

// Writes one section without a header. Sections may follow one another, as the end of the file is
// the only mark after the last.
bool model_write_class(std::FILE* out, FACILITY* cls, bool defaults) {
  return Writer(out, defaults).section(cls);
}

SingleLoad model_load_one(std::FILE* in, ModelRelease release, bool defaults, FACILITY** cls,
                          std::uint32_t* bad_attribute, std::size_t name_limit) {
  *cls = nullptr;
  *bad_attribute = 0;
  const char* h = model_release_text(release);
  const std::size_t n = std::strlen(h);
  std::string header;
  int c;
  while (header.size() < n && (c = std::fgetc(in)) != EOF && c != 0) header.push_back(static_cast<char>(c));
  if (header.size() == n) std::fgetc(in);
  if (header != h) return SingleLoad::NotModelFile;
  Reader reader(in, defaults, name_limit);
  Damage damage;
  switch (reader.section(cls, &damage)) {
    case Reader::Result::Class:
      // One class a file: anything after its end is damage.
      if (std::fgetc(in) == EOF) return SingleLoad::Loaded;
      *cls = nullptr;
      return SingleLoad::Damaged;
    case Reader::Result::Damaged:
      // Left at 0 when the file is cut short or the bad number lies inside a record.
      if (!damage.truncated && !damage.in_record) *bad_attribute = damage.value;
      return SingleLoad::Damaged;
    case Reader::Result::End: break;
  }
  return SingleLoad::Damaged;
}

int model_load(std::FILE* in, const char* file_name, const std::vector<ModelRelease>& accepted) {
  char header[33];
  bool known = std::fread(header, 1, sizeof header, in) == sizeof header && header[32] == '\0';
  if (known) {
    known = false;
    for (ModelRelease r : accepted)
      if (std::memcmp(header, model_release_text(r), 32) == 0) known = true;
  }
  if (!known) return runtime::error_print("X21", 200, "'%s' is not a saved vorn file.\n", file_name);
  Reader reader(in);
  int status = 0;
  for (;;) {
    FACILITY* cls = nullptr;
    Damage damage;
    switch (reader.section(&cls, &damage)) {
      case Reader::Result::End: return status;
      case Reader::Result::Damaged:
        // A file cut short gets only the X21 message. A bad number gives X22, and if it stood
        // inside a record X21 follows.
        if (!damage.truncated) {
          status = runtime::error_print("X22", 200, "'%x' is illegal file format.\n", damage.value);
          if (!damage.in_record) return status;
        }
        // Classes from earlier sections have been appended already and stay loaded.
        return std::max(status, runtime::error_print("X21", 200,
                                                     "'%s' is not a saved vorn file.\n", file_name));
      case Reader::Result::Class:
        // The loaded class is kept, the new one is not appended, and reading goes on with the next
        // section.
        if (find_class(cls->name != nullptr ? cls->name : "") != nullptr) {
          status = std::max(status, runtime::error_print("D01", 100, "'%s' is already loaded.\n",
                                                         cls->name));
        } else {
          append_class(cls);
        }
        break;
    }
  }
}

}  // namespace velquor::model
