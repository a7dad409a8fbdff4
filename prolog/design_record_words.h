// The design-model record: the flat array of 32-bit words through which the translator makes,
// finds and removes facility records and sets their attributes.
//
// Both sides of the wire live here apart from the engine: flattening a Prolog term (read
// straight from the word array) into record words, and checking that a record has one of the
// accepted shapes before the design model sees it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace velquor::prolog {

inline constexpr std::uint32_t kRecordCapacity = 4096;

struct DesignRecord {
  std::array<std::uint32_t, kRecordCapacity> words{};
  std::uint32_t count = 0;
};

// Why a term or record was refused; each has its own abort message.
enum class RecordFault {
  kNone,
  kArgOut,         // Term is not a variable of the calling clause
  kVarOut1,        // Term is a structure other than a list or pack
  kVarOut2,        // Term is unbound
  kStrArgOut1,     // a structure other than a list or pack inside a list or pack
  kStrArgOut2,     // another kind of word inside a list or pack
  kStrArgOut3,     // a pack count outside 0-14
  kTooLong,        // the record would pass the buffer
  kOpcode,         // opcode other than 0, 1, 2, 4
  kCreate,         // make record with a type code outside the accepted list
  kAttribute,      // item number outside the accepted list
  kSetAttribute,   // set-attribute number other than 7 and 11
  kCode,           // operation code outside the table
  kHandle,         // a handle word that names nothing
  kStopped,        // reading the token list stopped the engine (already reported)
};

// The line printed before the translation is stopped.
const char* record_fault_message(RecordFault fault);

// pack(A, N, B): ((A | g(N) << 8) << 16) | B with g(0) = 0 and g(n) = n + 1; no value for a
// count outside 0-14.
std::optional<std::uint32_t> pack_word(std::uint32_t a, std::uint32_t n, std::uint32_t b);

// Reads a term out of the engine's word array and appends its record words.
class RecordFlattener {
 public:
  struct Context {
    const std::uint32_t* mem = nullptr;
    std::uint32_t local_base = 0;   // locals of the calling clause
    std::uint32_t dot = 0;          // handle of "."/2
    std::uint32_t pack = 0;         // handle of "pack"/3
    // Handle of an atom's key text ("name", 0x1F, arity).
    std::function<std::uint32_t(std::uint32_t)> key_handle;
    // Called on the unread end of the token list at a word index; false when reading more
    // stopped the engine.
    std::function<bool(std::uint32_t)> extend_tokens;
  };

  RecordFlattener(const Context& context, DesignRecord& out) : cx_(context), out_(out) {}

  // Term bound to an integer, an atom, or the structure at `position` whose variables
  // belong to `base`.
  RecordFault integer(std::uint32_t value) { return push(value); }
  RecordFault atom(std::uint32_t handle) { return push(cx_.key_handle(handle)); }
  RecordFault structure(std::uint32_t position, std::uint32_t base);

 private:
  // What a word of a structure's argument run comes to once variables are followed.
  struct Term {
    enum Kind { kInt, kAtom, kStruct, kUnbound, kOther, kStopped } kind;
    std::uint32_t value;     // integer, atom handle, or structure position
    std::uint32_t base;      // structure's variable base
  };
  Term resolve(std::uint32_t position, std::uint32_t base);
  // The unread end of the token list: reads a token, then resolves the word again.
  Term extend(std::uint32_t position, std::uint32_t base);
  Term follow_cell(std::uint32_t cell);
  RecordFault element(const Term& t, int depth);
  RecordFault compound(std::uint32_t position, std::uint32_t base, bool top, int depth);
  std::uint32_t next_argument(std::uint32_t position) const;
  // Whether the structure at `position` is neither a list cell nor a pack.
  bool other_functor(std::uint32_t position) const;
  RecordFault push(std::uint32_t word);

  const Context& cx_;
  DesignRecord& out_;
};

// Walks the record's shape. Every handle word that is not 0 must satisfy `handle_ok` (when
// given); raw words are not looked at.
RecordFault check_record(const std::uint32_t* words, std::uint32_t count,
                         const std::function<bool(std::uint32_t)>& handle_ok = {});

// Type codes a make record may carry (high 16 bits of word 1).
bool record_type_accepted(std::uint32_t code);

}  // namespace velquor::prolog
