/*
 * Flattens a Prolog term into an array of 32-bit words and, as a separate step, checks that such
 * an array has an accepted shape. RecordFlattener resolves tagged words of the engine's word array
 * to values, pushing one word for an integer, atom or pack and walking lists element by element.
 * Checker moves a single cursor over the finished words, and a nested operation consumes its own
 * operands before control returns. Both stop at the first fault. The flattener appends at the
 * record's count without clearing it, so the caller zeroes the count first and discards the words
 * after a fault.
 */
#include "prolog/design_record_words.h"

namespace velquor::prolog {

namespace {

constexpr std::uint32_t kValue = 0x0FFFFFFFu;
// Bit 31 is masked out, so a word has the same tag whether or not that bit is set.
constexpr std::uint32_t tag(std::uint32_t w) { return (w >> 28) & 7u; }

// Code-word tags.
constexpr std::uint32_t kCodeLVal = 1, kCodeGVal = 3, kCodeInt = 4, kCodeAtom = 5,
                        kCodeStruct = 6, kCodeTokenEnd = 7;
// Cell tags.
constexpr std::uint32_t kCellStrLink = 1, kCellVrLink = 3, kCellInt = 4, kCellAtom = 5;

// A chain of nested lists deeper than the record can hold words is refused before the walk
// runs the C stack out.
constexpr int kMaxNesting = static_cast<int>(kRecordCapacity);

constexpr std::uint32_t kAcceptedTypes[] = {
    0x80B1, 0x81B1, 0x82B1, 0x83B1, 0x843D, 0x853D, 0x863D, 0x89B1, 0x8BB1, 0x8C55, 0x8D55, 0x8E96,
    0x8FB9, 0x9005, 0x9186, 0x9286, 0x9305, 0xA0B6, 0xA376, 0xA476, 0xAB6D, 0xB8E0, 0xB96D};

// Recursive descent over a borrowed array. The cursor i_ only grows and never passes n_, and an
// operation takes at least its own word, so the record's length bounds the nesting.
class Checker {
 public:
  Checker(const std::uint32_t* w, std::uint32_t n, const std::function<bool(std::uint32_t)>& ok)
      : w_(w), n_(n), ok_(ok) {}

  // The whole first word is the opcode. Success does not require the cursor to reach n_: words
  // after a complete record are ignored, such as the one a flattened list adds for the atom that
  // ends it.
  RecordFault run() {
    std::uint32_t opcode;
    if (!take(opcode)) return RecordFault::kOpcode;
    switch (opcode) {
      case 0: return make();
      case 1: {
        RecordFault f = handle(RecordFault::kOpcode);
        return f != RecordFault::kNone ? f : handle(RecordFault::kOpcode);
      }
      case 2: return handle(RecordFault::kOpcode);
      case 4: return set_attribute();
      default: return RecordFault::kOpcode;
    }
  }

 private:
  bool take(std::uint32_t& word) {
    if (i_ >= n_) return false;
    word = w_[i_++];
    return true;
  }
  // A record that ends early is refused where its next word was expected.
  RecordFault raw(RecordFault where, std::uint32_t count = 1) {
    // Since i_ never exceeds n_, this subtraction cannot wrap.
    if (n_ - i_ < count) return where;
    i_ += count;
    return RecordFault::kNone;
  }
  // A missing word gives the caller's fault, a rejected one kHandle. Zero passes without a call,
  // and an empty ok_ accepts any handle.
  RecordFault handle(RecordFault where) {
    std::uint32_t h;
    if (!take(h)) return where;
    if (h != 0 && ok_ && !ok_(h)) return RecordFault::kHandle;
    return RecordFault::kNone;
  }
  RecordFault handles(RecordFault where, std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) {
      RecordFault f = handle(where);
      if (f != RecordFault::kNone) return f;
    }
    return RecordFault::kNone;
  }
  RecordFault operations(std::uint32_t count) {
    for (std::uint32_t k = 0; k < count; ++k) {
      RecordFault f = operation();
      if (f != RecordFault::kNone) return f;
    }
    return RecordFault::kNone;
  }

  // The type code is the high half of its word; the low half is not examined. Items follow, each
  // headed by a word with the item number in its high half, until 0xFFFF ends the record. Running
  // out of words before that is a fault.
  RecordFault make() {
    std::uint32_t type;
    if (!take(type) || !record_type_accepted(type >> 16)) return RecordFault::kCreate;
    for (;;) {
      std::uint32_t item;
      if (!take(item)) return RecordFault::kAttribute;
      std::uint32_t low = item & 0xFFFF;
      RecordFault f = RecordFault::kNone;
      switch (item >> 16) {
        case 0xFFFF: return RecordFault::kNone;
        case 1:   // name
        case 2:   // parent
        case 13:  // class
          f = handle(RecordFault::kAttribute);
          break;
        // These items are complete in their head word, so the cursor stays where it is.
        case 3:   // width
        case 6:   // seq_num
        case 10:  // is_class
          break;
        case 4:   // length
          f = raw(RecordFault::kAttribute);
          break;
        case 5:   // code
          f = operation();
          break;
        case 11:  // init_val
          // Each following word covers 16 units of low, rounded up: 16 takes one word, 17 takes
          // (17 + 15) / 16 = 2, and 0 takes none.
          f = raw(RecordFault::kAttribute, (low + 15) / 16);
          break;
        default:
          return RecordFault::kAttribute;
      }
      if (f != RecordFault::kNone) return f;
    }
  }

  RecordFault set_attribute() {
    RecordFault f = handle(RecordFault::kSetAttribute);
    if (f != RecordFault::kNone) return f;
    std::uint32_t what;
    if (!take(what)) return RecordFault::kSetAttribute;
    switch (what >> 16) {
      // The low half says how many handles follow; zero is accepted with none.
      case 7: return handles(RecordFault::kSetAttribute, what & 0xFFFF);
      case 11: return handle(RecordFault::kSetAttribute);
      default: return RecordFault::kSetAttribute;
    }
  }

  // Operands follow their operation in prefix order. On success the cursor stands just after the
  // last operand, where the caller expects its next word.
  RecordFault operation() {
    std::uint32_t word;
    if (!take(word)) return RecordFault::kCode;
    const std::uint32_t code = word >> 16;
    // Bits 8 to 11 of the code hold an operand count, two of which are the fixed words of the
    // variable-length codes. 0xD342 has count 3, so one nested operation follows its raw word and
    // handle. A count below 2 gives zero here instead of wrapping.
    const std::uint32_t operands = (code >> 8) & 0xF;
    const std::uint32_t rest = operands >= 2 ? operands - 2 : 0;
    RecordFault f;
    // Masking out the count lets one case match these codes at any length; the codes further down
    // are compared whole, count included.
    switch (code & 0xF0FF) {
      case 0xD042:  // task-generate
      case 0xD043:  // task-relay
        if ((f = raw(RecordFault::kCode)) != RecordFault::kNone) return f;
        if ((f = handle(RecordFault::kCode)) != RecordFault::kNone) return f;
        return operations(rest);
      case 0xD044:  // invoke-and-read
        if ((f = handles(RecordFault::kCode, 2)) != RecordFault::kNone) return f;
        return operations(rest);
      default:
        break;
    }
    switch (code) {
      case 0xD001:  // constant
        return raw(RecordFault::kCode, ((word & 0xFFFF) + 15) / 16);
      case 0xD102: case 0xD104: case 0xD105: case 0xD106: case 0xD107: case 0xD108:
        return operation();
      case 0xD121: case 0xD123:
        return handle(RecordFault::kCode);
      case 0xD201: case 0xD202: case 0xD203: case 0xD204: case 0xD207: case 0xD209:
      case 0xD20B: case 0xD20C: case 0xD219:
        return operations(2);
      case 0xD222: case 0xD224: case 0xD225:
        if ((f = handle(RecordFault::kCode)) != RecordFault::kNone) return f;
        return operation();
      case 0xD241:  // task-terminate
        return raw(RecordFault::kCode, 2);
      case 0xD248: case 0xD249:
        return handles(RecordFault::kCode, 2);
      case 0xD31A:
        return operations(3);
      case 0xD326:
        if ((f = handle(RecordFault::kCode)) != RecordFault::kNone) return f;
        return operations(2);
      case 0xD48A:  // segment-call: handle, raw word, handle, handle
        if ((f = handle(RecordFault::kCode)) != RecordFault::kNone) return f;
        if ((f = raw(RecordFault::kCode)) != RecordFault::kNone) return f;
        return handles(RecordFault::kCode, 2);
      default:
        return RecordFault::kCode;
    }
  }

  const std::uint32_t* w_;
  std::uint32_t n_;
  std::uint32_t i_ = 0;
  // Held by reference: the function must outlive the Checker, which check_record ensures by using
  // it within a single expression.
  const std::function<bool(std::uint32_t)>& ok_;
};

}  // namespace

// The strings are literals, so the result stays valid and must not be freed.
const char* record_fault_message(RecordFault fault) {
  switch (fault) {
    case RecordFault::kNone:
    case RecordFault::kStopped:
      return "";
    case RecordFault::kArgOut: return "CRASH in trn_fac_exp: arg_out";
    case RecordFault::kVarOut1: return "CRASH in trn_fac_exp: var_out1";
    case RecordFault::kVarOut2: return "CRASH in trn_fac_exp: var_out2";
    case RecordFault::kStrArgOut1: return "CRASH in trn_fac_exp: str_arg_out1";
    case RecordFault::kStrArgOut2: return "CRASH in trn_fac_exp: str_arg_out2";
    case RecordFault::kStrArgOut3: return "CRASH in trn_fac_exp: str_arg_out3 maybe nof_args > 13";
    case RecordFault::kTooLong: return "CRASH in trn_fac_exp: record longer than 4096 words";
    case RecordFault::kOpcode: return "CRASH in fac_exp_sft. Interface is miss match";
    case RecordFault::kCreate: return "CRASH in fac_exp_sft.create_facility. Interface is miss match";
    case RecordFault::kAttribute: return "CRASH in fac_exp_sft.attribute. Interface is miss match";
    case RecordFault::kSetAttribute:
      return "CRASH in fac_exp_sft.set_attribute. Interface is miss match";
    case RecordFault::kCode: return "CRASH in fac_exp_sft.code. Interface is miss match";
    case RecordFault::kHandle: return "CRASH in fac_exp_sft. handle names no record";
  }
  return "";
}

std::optional<std::uint32_t> pack_word(std::uint32_t a, std::uint32_t n, std::uint32_t b) {
  if (n > 14) return std::nullopt;
  // The count 1 is skipped in the encoding, and 14 becomes 15, the largest value four bits hold.
  // With a = 0xD042, n = 2 and b = 5, g is 3 and the word is 0xD3420005. Nothing is masked, so the
  // fields stay apart only when a has bits 8 to 11 clear and b is below 0x10000.
  std::uint32_t g = n == 0 ? 0 : n + 1;
  return ((a | (g << 8)) << 16) | b;
}

bool record_type_accepted(std::uint32_t code) {
  for (std::uint32_t t : kAcceptedTypes) {
    if (t == code) return true;
  }
  return false;
}

RecordFault check_record(const std::uint32_t* words, std::uint32_t count,
                         const std::function<bool(std::uint32_t)>& handle_ok) {
  return Checker(words, count, handle_ok).run();
}

RecordFault RecordFlattener::push(std::uint32_t word) {
  // Testing before the write puts the 4096th word at index 4095 and refuses the next one with
  // count unchanged.
  if (out_.count >= kRecordCapacity) return RecordFault::kTooLong;
  out_.words[out_.count++] = word;
  return RecordFault::kNone;
}

// Variable links are followed until a cell holds something else. A structure link uses both words
// of its cell: the first gives the structure's position, the second the base for the variables
// inside it.
inline RecordFlattener::Term RecordFlattener::follow_cell(std::uint32_t cell) {
  for (;;) {
    const std::uint32_t w = cx_.mem[cell];
    switch (tag(w)) {
      case kCellVrLink: cell = w & kValue; continue;
      case kCellStrLink: return {Term::kStruct, w & kValue, cx_.mem[cell + 1]};
      case kCellInt: return {Term::kInt, w & kValue, 0};
      case kCellAtom: return {Term::kAtom, w & kValue, 0};
      default: return {Term::kUnbound, 0, 0};
    }
  }
}

// Variables are numbered in two-word cells, so number 3 with base 100 lives at word 106. A
// structure found inline keeps the current base, while one reached through a cell brings its own.
inline RecordFlattener::Term RecordFlattener::resolve(std::uint32_t position, std::uint32_t base) {
  const std::uint32_t w = cx_.mem[position];
  switch (tag(w)) {
    case kCodeInt: return {Term::kInt, w & kValue, 0};
    case kCodeAtom: return {Term::kAtom, w & kValue, 0};
    case kCodeStruct: return {Term::kStruct, position, base};
    case kCodeGVal: return follow_cell(base + 2 * (w & 0xFFFF));
    case kCodeLVal: return follow_cell(cx_.local_base + 2 * (w & 0xFFFF));
    case kCodeTokenEnd: return extend(position, base);
    default: return {Term::kOther, 0, 0};
  }
}

RecordFlattener::Term RecordFlattener::extend(std::uint32_t position, std::uint32_t base) {
  // Reading may leave another token-end mark at this position, so the word is fetched again after
  // each call. Once the loop ends the tag is a different one, and resolve cannot come back here
  // for the same word.
  do {
    if (!cx_.extend_tokens || !cx_.extend_tokens(position)) return {Term::kStopped, 0, 0};
  } while (tag(cx_.mem[position]) == kCodeTokenEnd);
  return resolve(position, base);  // the word now holds the next token
}

bool RecordFlattener::other_functor(std::uint32_t position) const {
  const std::uint32_t functor = cx_.mem[position] & kValue;
  return functor != cx_.dot && functor != cx_.pack;
}

inline std::uint32_t RecordFlattener::next_argument(std::uint32_t position) const {
  // A structure written inline is stepped over by its end word.
  return tag(cx_.mem[position]) == kCodeStruct ? cx_.mem[position + 1] + 1 : position + 1;
}

// An atom is pushed as the handle of its key text, not as its atom handle. Unbound variables and
// unknown tags end as kStrArgOut2.
RecordFault RecordFlattener::element(const Term& t, int depth) {
  switch (t.kind) {
    case Term::kInt: return push(t.value);
    case Term::kAtom: return push(cx_.key_handle(t.value));
    case Term::kStruct: return compound(t.value, t.base, false, depth);
    case Term::kStopped: return RecordFault::kStopped;
    default: return RecordFault::kStrArgOut2;
  }
}

RecordFault RecordFlattener::structure(std::uint32_t position, std::uint32_t base) {
  return compound(position, base, true, 0);
}

// Handles one list or pack. Recursion happens only for elements, with depth counting it; nested
// list heads push nothing on the way down, so the capacity test in push could not stop them. The
// flag top only selects the fault for a foreign functor.
RecordFault RecordFlattener::compound(std::uint32_t position, std::uint32_t base, bool top,
                                      int depth) {
  if (depth > kMaxNesting) return RecordFault::kTooLong;
  for (;;) {
    const std::uint32_t functor = cx_.mem[position] & kValue;
    // A structure is its functor word, the index of its last word, then its arguments.
    const std::uint32_t first = position + 2;
    if (functor == cx_.pack) {
      std::uint32_t v[3];
      std::uint32_t at = first;
      for (std::uint32_t& x : v) {
        Term t = resolve(at, base);
        if (t.kind == Term::kStopped) return RecordFault::kStopped;
        // A foreign structure as a pack argument is told apart from a nested list or pack, which
        // falls through to kStrArgOut2 with the other non-integers.
        if (t.kind == Term::kStruct && other_functor(t.value)) return RecordFault::kStrArgOut1;
        if (t.kind != Term::kInt) return RecordFault::kStrArgOut2;
        x = t.value;
        at = next_argument(at);
      }
      std::optional<std::uint32_t> word = pack_word(v[0], v[1], v[2]);
      if (!word) return RecordFault::kStrArgOut3;
      return push(*word);
    }
    if (functor != cx_.dot) return top ? RecordFault::kVarOut1 : RecordFault::kStrArgOut1;
    // A list: its head, then its tail, walked in place so that long lists need no stack.
    Term head = resolve(first, base);
    if (head.kind == Term::kStopped) return RecordFault::kStopped;
    RecordFault f = element(head, depth + 1);
    if (f != RecordFault::kNone) return f;
    // The step over the head comes after resolving it, because resolving may turn a token-end word
    // into an inline structure, which is longer than one word.
    Term tail = resolve(next_argument(first), base);
    // Whatever ends the list is pushed like an element, including its closing atom. A pack in tail
    // position goes round the loop once more and pushes its word there.
    if (tail.kind != Term::kStruct) return element(tail, depth + 1);
    position = tail.value;
    base = tail.base;
    top = false;
  }
}

}  // namespace velquor::prolog
