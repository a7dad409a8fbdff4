/*
 * Sets up and serves the shared state of a run: interned names, the token table, the scope stack,
 * and the ways to report and stop. The constructor fills the table with keyword tokens before any
 * scope is open. After that, a text goes through intern to get its one address, and find and store
 * use that address with a group and an index as the key. Errors that cannot be continued from end
 * in fatal_stop, which either exits or unwinds to guarded.
 */
#include "test/vectora/session.h"

#include <cstdarg>
#include <cstdlib>

#include "test/vectora/lexer.h"

namespace velquor::vectora {

namespace {

// Each keyword table is filed under its own group number by the constructor, so one spelling can
// appear in several: def-module is in three of them, and input has a row in two.
constexpr KeywordRow kDefKeyword[] = {{"def-module", kDefModule}, {"def-pin", kDefPin},
                                      {"def-comp", kDefComp},     {"def-net", kDefNet},
                                      {"type", kTypeKey}};
constexpr KeywordRow kTypeKeyword[] = {{"input", kInputType},
                                       {"output", kOutputType},
                                       {"unused", kUnusedType},
                                       {"global", kGlobalType},
                                       {"input-connected", kInputConnected},
                                       {"output-connected", kOutputConnected},
                                       {"unused-connected", kUnusedConnected}};
constexpr KeywordRow kPcdDefKeyword[] = {
    {"def-module", kDefModule},         {"def-pin", kDefPin},        {"def-temp", kTempKey},
    {"def-function", kDefFunction},     {"def-delay", kDefDelay},    {"def-constraint", kDefConstraint},
    {"def-logic", kDefLogic},           {"def-symbol", kDefSymbol}};
constexpr KeywordRow kPcdTypeKeyword[] = {
    {"load", kLoadKey},        {"type", kTypeKey},           {"note", kNoteKey},
    {"input", kInputType},     {"output", kOutputType},      {"bidirect", kBidirectType},
    {"tristate", kTristateType}, {"temp", kTempKey},         {"unused", kUnusedType},
    {"undefined", kUndefinedType}, {"clock", kClockNote},    {"scan_in", kScanInNote},
    {"scan_out", kScanOutNote}, {"scan_enb", kScanEnbNote}};
constexpr KeywordRow kPcdCompKeyword[] = {
    {"and", kOpAnd},       {"or", kOpOr},           {"eor", kOpEor},       {"not", kOpNot},
    {"buffer", kOpBuffer}, {"clock_buf", kOpClockBuf}, {"ts_buf-", kOpTsBuf}, {"true", kOpTrue},
    {"reg_out", kOpRegOut}, {"free_reg", kOpFreeReg}, {"rise", kOpRise},   {"fall", kOpFall},
    {"mem", kMemoryCell}};
constexpr KeywordRow kTpdDefKeyword[] = {{"def-module", kDefModule}, {"def-cnt", 274},
                                         {"def-obs", 275},          {"def-tpd", 436},
                                         {"def-nrm", 437},          {"def-scn", 438},
                                         {"def-rst", 439},          {"fix_0", 440},
                                         {"fix_1", 441}};
// The ten argument words share one code, so a token's name, not its kind, tells which argument is
// meant.
constexpr KeywordRow kSMacKeyword[] = {{"$0", kScriptArg}, {"$1", kScriptArg}, {"$2", kScriptArg},
                                       {"$3", kScriptArg}, {"$4", kScriptArg}, {"$5", kScriptArg},
                                       {"$6", kScriptArg}, {"$7", kScriptArg}, {"$8", kScriptArg},
                                       {"$9", kScriptArg}, {"$ARGC", kArgCount}};
constexpr KeywordRow kEMacKeyword[] = {{"$TIME", kTimeWord},
                                       {"$UTIME", kUtimeWord},
                                       {"$VERSION", kVersionWord},
                                       {"$BIT_SEL", kBitSelWord}};

}  // namespace

// The probe is copied by store, so a local token is enough. A word already present in the group
// keeps its first token and code.
void set_tok_in_hash(Session& s, uint32_t group, std::span<const KeywordRow> rows) {
  for (const KeywordRow& row : rows) {
    Token t;
    t.kind = row.code;
    t.name = s.intern(row.name);
    t.number = 1;
    s.store(group, t);
  }
}

// Hashes the address of the name, not its text, which matches the pointer comparison in Key and
// relies on interned names.
std::size_t Session::KeyHash::operator()(const Key& k) const {
  const auto p = reinterpret_cast<std::uintptr_t>(k.name);
  std::size_t h = (p >> 4) * 0x9E3779B97F4A7C15ull;
  // The group fills the upper half and the index the lower: group 7, index 2 gives 0x700000002.
  // The cast to 32 bits keeps a negative index from spreading its sign over the group.
  h ^= (static_cast<std::size_t>(k.group) << 32 | static_cast<uint32_t>(k.index)) * 0xC2B2AE3D27D4EB4Full;
  // Multiplication carries differences upwards, so high bits are folded back into the low ones.
  return h ^ (h >> 29);
}

Session::Session() {
  set_tok_in_hash(*this, 2, kDefKeyword);
  set_tok_in_hash(*this, 3, kTypeKeyword);
  set_tok_in_hash(*this, 6, kPcdDefKeyword);
  set_tok_in_hash(*this, 7, kPcdTypeKeyword);
  set_tok_in_hash(*this, 8, kPcdCompKeyword);
  set_tok_in_hash(*this, 14, kTpdDefKeyword);
  set_tok_in_hash(*this, 30, kSMacKeyword);
  set_tok_in_hash(*this, 31, kEMacKeyword);
  // Taken straight from new_token, so the root is not in the table and find does not return it.
  root_modcls = new_token();
  root_modcls->kind = kRoot;
  root_modcls->name = intern("modcls");
  scope_counter += 2;
  root_modcls->scope = scope_counter;
  // A walk up the owners from here meets the root again, not null.
  root_modcls->owner = root_modcls;
}

// The session owns the chain of open sources through plain pointers, so each parent is read before
// its child is deleted. Tokens and names go with their containers, and the streams are left open.
Session::~Session() {
  while (source) {
    Source* p = source->parent;
    delete source;
    source = p;
  }
}

const std::string* Session::intern(std::string_view text) {
  // Looked up first: most texts are met again, and a new node costs an allocation.
  if (auto it = symbols_.find(text); it != symbols_.end()) return &*it;
  // Elements of an unordered_set stay in place when it grows, so the address remains valid for the
  // session and equal texts can be compared by pointer.
  return &*symbols_.emplace(text).first;
}

// The name must come from intern; another string with the same text has a different address and is
// not found. Gives null when there is no entry.
Token* Session::find(uint32_t group, const std::string* name, int index) {
  auto it = tokens_.find(Key{group, index, name});
  return it == tokens_.end() ? nullptr : it->second;
}

// Returns the entry for the probe's group, index and name, creating it if needed. An existing
// token comes back unchanged and the probe's other fields are ignored, so callers must be ready
// for older contents.
Token* Session::store(uint32_t group, const Token& probe) {
  auto [it, fresh] = tokens_.try_emplace(Key{group, probe.index, probe.name}, nullptr);
  if (!fresh) return it->second;
  Token* t = new_token();
  *t = probe;
  // Owner and table flag are set after the copy, which would otherwise overwrite them with the
  // probe's values.
  t->owner = scope_owner();
  t->in_table = true;
  it->second = t;
  return t;
}

Token* Session::new_token() {
  // The count starts out full, so the first call allocates a chunk, and the 513th token opens the
  // second. Growing the outer vector moves only the chunk pointers, never the tokens.
  if (token_chunk_used_ == kTokenChunk) {
    token_chunks_.push_back(std::make_unique<Token[]>(kTokenChunk));
    token_chunk_used_ = 0;
  }
  return &token_chunks_.back()[token_chunk_used_++];
}

void Session::begin_blk(Token* owner) {
  // Tested before the push, so at most 255 blocks are open at once.
  if (scopes.size() >= 255) {
    say(claimfp, "system down : block nest level over !");
    fatal_stop(*this);
  }
  scopes.push_back(owner);
}

void Session::end_blk() {
  // Popping an empty vector is undefined, so an unmatched end stops the run here.
  if (scopes.empty()) {
    say(claimfp, "system down : block end error !");
    fatal_stop(*this);
  }
  scopes.pop_back();
}

bool flush_streams(Session& s) {
  for (std::FILE* f : {s.out, s.claimfp, s.speakfp, s.listfp}) {
    // Null is skipped because fflush(nullptr) would flush every open output stream.
    if (f) std::fflush(f);
  }
  // The error flag is sticky, so ferror also reveals a write that failed earlier, when this flush
  // has nothing left to write. Standard output is checked by itself because the session's streams
  // may point elsewhere.
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return true;
  if (!s.stdout_lost) std::fputs("vectora: cannot write standard output: data lost\n", stderr);
  s.stdout_lost = true;
  return false;
}

void fatal_stop(Session& s) {
  s.failed = true;
  // Flushed before either way out, since the throw would leave buffered text pending. The result
  // is not needed, as the run has already failed.
  flush_streams(s);
  // Needs a guarded call further up the stack; without a handler the exception would terminate the
  // program.
  if (s.recover_fatal) throw FatalStop{};
  std::exit(1);
}

// Only FatalStop is caught, and other exceptions pass through. Nothing is rolled back: scopes and
// sources the body had opened stay as they were at the stop.
bool guarded(Session& s, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const FatalStop&) {
    s.failed = true;
    return false;
  }
}

void say(std::FILE* f, const char* format, ...) {
  // A null stream silences the message, so callers need not test for one.
  if (!f) return;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(f, format, ap);
  va_end(ap);
}

// Gives the wording for a token kind as a string literal, which the caller must not free. Unlisted
// codes yield question marks, not an error.
const char* tok_name(uint32_t kind) {
  switch (kind) {
    case 256: return "key num";
    case 257: return "key sym";
    case 258: return "key mod";
    case 259: return "key pin";
    case 260: return "key type";
    case 261: return "key input";
    case 262: return "key output";
    case 265: return "key unused";
    case 267: return "key global";
    case 269: return "key clock";
    case 276: return "key comp";
    case 288: return "key reg";
    case 291: return "key net";
    case 292: return "key root";
    case 302: return "key vornn";
    case 305: return "key temp";
    case 312: return "key mem";
    case 317: return "key freg";
    case 418: return "key scan_in";
    case 419: return "key scan_out";
    case 421:
    case 422: return "key input-connected";
    case 423:
    case 424: return "key output-connected";
    case 425: return "key unused-connected";
    // Many instance codes lie 256 above the key code of the same word: 257 and 513 for sym, 291
    // and 547 for net.
    case 513: return "instance sym";
    case 514: return "instance mod";
    case 515: return "instance pin";
    case 516: return "instance type";
    case 517: return "instance input";
    case 519: return "instance bidirect";
    case 520: return "instance tristate";
    case 521: return "instance unuse";
    case 530: return "instance in";
    case 531: return "instance out";
    case 532: return "instance comp";
    case 544: return "instance reg";
    case 547: return "instance net";
    case 548: return "instance root";
    case 552: return "instance bind";
    case 554: return "acc zero skip";
    case 555: return "instance alias";
    case 558: return "instance vornn";
    case 561: return "instance temp";
    case 565: return "instance open-corecter";
    case 568: return "instance mem";
    case 573: return "instance freg";
    case 575: return "instance frin";
    default: return "???";
  }
}

}  // namespace velquor::vectora
