// Terminal assignments compiled into flat instruction sequences.
//
// Most of a step's work is the walk over the operation trees of simple statements "t := expr":
// every operation asks for its operands' results, clears its flags, counts waits and copies
// values, one recursive call at a time. An assignment whose tree holds only terminal and
// register reads, constants and operators is compiled once, on its first evaluation, into the
// operations of its tree in the order the walk finishes them; running that sequence does what
// the walk does there, without the recursion, the re-classification of every code and the
// calls for short values. Results of 64 bits or fewer whose operands are fully known take the
// inline forms of the commonest operators.
//
// Whatever the sequence does not cover stays with the walk: a terminal still undecided or
// pseudo, a pseudo result, values that are not of one width or are wide. Everything the
// sequence has done by then is what the walk does again the same way (reads of settled values,
// results of pure operators, flags and counts it sets afresh), so handing over costs time
// only. The trace switch, forces and connections are read at every run, so they need no new
// compilation; a new install forgets every sequence.
#include <vector>

#include "sim/kernel/sim_kernel.h"
#include "sim/model/value_ops.h"

namespace velquor::kernel {

namespace {

enum class Kind : std::uint8_t {
  ReadTerminal,  // 0xD121: the value of a settled terminal
  ReadValue,     // 0xD123: the value of a register or constant facility
  Not,
  And,
  Or,
  Xor,
  Add,
  Sub,
  Compute,  // any other operator, through compute
  Assign,   // the root: the terminal write
};

// Half a cache line: a step streams through the sequences.
struct Instr {
  Kind kind;
  OPERATION* op;
  union {
    FACILITY* facility;  // reads: the facility read; the root: the terminal written
    OPERATION* a;        // operators: the first operand
  };
  OPERATION* b;  // operators: the second operand; the root: its source
};

struct Plan {
  OPERATION* root;
  std::uint32_t begin;
  std::uint32_t end;
  bool covered;  // false: the walk evaluates this tree at every step
};

bool Enabled = true;
std::vector<Plan> Plans;
std::vector<Instr> Code;

constexpr std::uint16_t kClearFlags = static_cast<std::uint16_t>(~(kOSuspended | kOPseudo));
constexpr int kInlineWords = model::kValueInlineWords;

using model::op_invocation_family;
using model::op_task_generating;

// Whether the walk ends an operation without facility operands in compute.
bool computed(const OPERATION* o) {
  const std::uint16_t c = o->code;
  if (op_invocation_family(c) || op_task_generating(c) || (c & 0xF0F9) == 0xD041) return false;
  const std::uint16_t k = c & 0xF0FF;
  return k != 0xD048 && k != 0xD049 && k != 0xD08A;
}

Kind operator_kind(const OPERATION* o) {
  if (o->nops == 1) {
    // Codes the kernel gives operators of its own keep them.
    switch (o->code) {
      case 0xD101: case 0xD103: case 0xD109: case 0xD10A: case 0xD10B: return Kind::Compute;
      default: break;
    }
    const int k = o->code & 31;
    return k < 12 && model::funcs_monary[k] == model::vorn_com ? Kind::Not : Kind::Compute;
  }
  if (o->nops != 2) return Kind::Compute;
  switch (o->code) {
    case 0xD205: return Kind::Sub;
    // Codes the kernel gives operators of its own keep them.
    case 0xD20D: case 0xD20E: case 0xD20F: case 0xD210: case 0xD211: case 0xD212: case 0xD213:
    case 0xD214: case 0xD215: case 0xD216: case 0xD217: case 0xD218:
      return Kind::Compute;
    default: break;
  }
  const int k = o->code & 31;
  if (k >= 27) return Kind::Compute;
  const model::AssocOp f = model::funcs_assoc[k];
  if (f == model::vorn_and) return Kind::And;
  if (f == model::vorn_or) return Kind::Or;
  if (f == model::vorn_xor) return Kind::Xor;
  if (f == model::func_add) return Kind::Add;
  return Kind::Compute;
}

// Appends the operations of a tree in the order the walk finishes them; false where the
// tree holds anything the sequence does not cover.
bool emit(OPERATION* o) {
  if (o == nullptr) return false;
  const std::uint16_t c = o->code;
  if (c == model::kOpConstant) return true;
  if (o->flags & kOInvokes) return false;
  const int nf = model::op_facilities(c) < o->nops ? model::op_facilities(c) : o->nops;
  if (c == 0xD121 || c == 0xD123) {
    if (o->nops != 1 || nf != 1 || o->ops[0].facility == nullptr) return false;
    Code.push_back({c == 0xD121 ? Kind::ReadTerminal : Kind::ReadValue, o, {o->ops[0].facility},
                    nullptr});
    return true;
  }
  if (nf != 0 || o->nops == 0 || !computed(o)) return false;
  for (int i = 0; i < o->nops; ++i)
    if (!emit(o->ops[i].operation)) return false;
  const Kind k = operator_kind(o);
  Instr in{k, o, {}, o->nops > 1 ? o->ops[1].operation : nullptr};
  in.a = o->ops[0].operation;
  Code.push_back(in);
  return true;
}

std::uint32_t compile(OPERATION* root) {
  const auto begin = static_cast<std::uint32_t>(Code.size());
  bool covered = root->nops == 2 && model::op_facilities(root->code) == 1 &&
                 root->ops[0].facility != nullptr && !(root->flags & kOInvokes) &&
                 emit(root->ops[1].operation);
  if (covered) {
    Code.push_back({Kind::Assign, root, {root->ops[0].facility}, root->ops[1].operation});
  } else {
    Code.resize(begin);
  }
  Plans.push_back({root, begin, static_cast<std::uint32_t>(Code.size()), covered});
  root->flat = static_cast<std::uint32_t>(Plans.size());
  return root->flat;
}

inline void start(OPERATION* o) {
  o->flags &= kClearFlags;
  o->wait = 0;
  o->unsolved = 0;
}

// The result record of an operation when it can take `width` bits in place.
inline std::uint32_t* inline_result(OPERATION* o, int width) {
  VALUE* d = o->value;
  if (d == nullptr || d->width != width || width > 16 * kInlineWords || model::value_is_constant(d))
    return nullptr;
  return d->words();
}

// set_op_value without the calls for a short value of the same width.
inline void take_value(OPERATION* o, const VALUE* v) {
  if (v != nullptr) {
    if (std::uint32_t* to = inline_result(o, v->width)) {
      const std::uint32_t* from = v->words();
      const int n = v->nwords();
      for (int i = 0; i < n; ++i) to[i] = from[i];
      return;
    }
  }
  o->value = model::value_cpy(v != nullptr ? v : model::VALUE_unknown, o->value);
}

// The inline forms: operands of the result's width, 64 bits or fewer, no unknown or pseudo
// bit; the same words and status as the value library's operators give there.
bool inline_complement(const Instr& in) {
  const VALUE* a = in.a->value;
  if (a == nullptr || a->width < 1) return false;
  std::uint32_t* r = inline_result(in.op, a->width);
  if (r == nullptr) return false;
  const int n = a->nwords();
  const std::uint32_t* wa = a->words();
  std::uint32_t planes = 0;
  for (int i = 0; i < n; ++i) planes |= wa[i];
  if (model::plane_x(planes) != 0) return false;
  for (int i = 0; i < n; ++i) r[i] = ~wa[i] & 0xFFFFu;
  r[n - 1] &= model::UMLP_TBL16[a->width & 15];
  model::VORN_func_status = 1;
  return true;
}

bool inline_operator(const Instr& in) {
  const VALUE* a = in.a->value;
  const VALUE* b = in.b->value;
  if (a == nullptr || b == nullptr || a->width != b->width || a->width < 1) return false;
  const int width = a->width;
  std::uint32_t* r = inline_result(in.op, width);
  if (r == nullptr) return false;
  const int n = a->nwords();
  const std::uint32_t* wa = a->words();
  const std::uint32_t* wb = b->words();
  std::uint32_t planes = 0;
  for (int i = 0; i < n; ++i) planes |= wa[i] | wb[i];
  if (model::plane_x(planes) != 0) return false;
  switch (in.kind) {
    case Kind::And:
      for (int i = 0; i < n; ++i) r[i] = wa[i] & wb[i];
      break;
    case Kind::Or:
      for (int i = 0; i < n; ++i) r[i] = wa[i] | wb[i];
      break;
    case Kind::Xor:
      for (int i = 0; i < n; ++i) r[i] = wa[i] ^ wb[i];
      break;
    default: {
      // a + b, or a + ~b + 1: the sum word by word with the carry.
      const bool sub = in.kind == Kind::Sub;
      std::uint32_t carry = sub ? 1 : 0;
      const std::uint32_t flip = sub ? 0xFFFFu : 0u;
      for (int i = 0; i < n; ++i) {
        const std::uint32_t s = model::plane_d(wa[i]) + ((model::plane_d(wb[i]) ^ flip) & 0xFFFFu) + carry;
        r[i] = s & 0xFFFFu;
        carry = s >> 16;
      }
      r[n - 1] &= model::UMLP_TBL16[width & 15];
      break;
    }
  }
  model::VORN_func_status = 1;
  return true;
}

}  // namespace

bool flat_assign(OPERATION* root) {
  if (!Enabled) return false;
  std::uint32_t k = root->flat;
  if (k == 0 || k > Plans.size() || Plans[k - 1].root != root) k = compile(root);
  const Plan& plan = Plans[k - 1];
  if (!plan.covered) return false;
  for (std::uint32_t i = plan.begin; i < plan.end; ++i) {
    const Instr& in = Code[i];
    OPERATION* o = in.op;
    switch (in.kind) {
      case Kind::ReadTerminal: {
        const FACILITY* t = model::ablt_target(in.facility);
        if ((t->flags & (kFSettled | kFPseudo)) != kFSettled) return false;
        start(o);
        take_value(o, t->value);
        break;
      }
      case Kind::ReadValue:
        start(o);
        take_value(o, in.facility->value);
        break;
      case Kind::Assign:
        start(o);
        if (!write_terminal_first(in.facility, in.b)) write_terminal(in.facility, in.b, 1);
        return true;
      default:
        start(o);
        const bool done = in.kind == Kind::Not ? inline_complement(in)
                          : in.kind != Kind::Compute && inline_operator(in);
        if (!done) {
          o->value = compute(o, o->value);
          if (model::VORN_func_status == 2) return false;
        }
        break;
    }
  }
  return true;
}

void flat_enable(bool on) { Enabled = on; }

void flat_forget() {
  Plans.clear();
  Code.clear();
}

}  // namespace velquor::kernel
