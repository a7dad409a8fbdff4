// Operations whose selector operand may be uncertain: memory reads, shifts, the decoder and the
// priority encoder. Every value the selector could take (a candidate) is tried and the results
// are merged bit by bit, so that bits on which all candidates agree stay known.
//
// Only the low 32 bits of a selector take part. The work is bounded: candidates that cannot give
// a different word (addresses past a memory's end or inside a run of one shared word, shift
// amounts that land in the same class) are not visited one by one, with the same result.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/model/value.h"
#include "sim/model/value_ops.h"

namespace velquor::model {

// Candidate record: the enumerated selector positions and the candidate counter over them.
struct CANDIDATE {
  std::uint32_t mask = 0;   // enumerated positions
  std::uint32_t start = 0;  // the selector's data bits with the enumerated positions cleared
  int count = 0;            // number of enumerated positions
};

// Mode 0 lists the unknown positions, 1 the pseudo positions, 2 every position whose unknown
// plane is 1.
CANDIDATE cand_init(const VALUE* selector, std::uint32_t* start, int mode);
// Moves `current` to the smallest candidate above `limit` and returns true; false when there is
// none (current is then back at the start value).
bool cand_next(std::uint32_t* current, const CANDIDATE& record, std::uint32_t limit);
void cand_reset(std::uint32_t* current, const CANDIDATE& record);

// Merges of per-candidate results. `aid` is a word array of the destination's word count.
bool cand_reg_init(VALUE* destination, const std::uint32_t* source, std::uint32_t* aid);
bool cand_reg_unknown(VALUE* destination, const std::uint32_t* source, std::uint32_t* aid, int n);
bool cand_reg_pseudo(VALUE* destination, const std::uint32_t* source, int n);
void merge_unknown_word(std::uint32_t& v, std::uint32_t& aid, std::uint32_t s);
std::uint32_t merge_pseudo_word(std::uint32_t v, std::uint32_t s);

// The contents of a rom or ram as read_mem sees them; the design model implements it.
class MemoryReader {
 public:
  virtual ~MemoryReader() = default;
  virtual int width() const = 0;
  virtual std::uint32_t length() const = 0;
  // Restarts the contents walk at the first segment.
  virtual void restart() = 0;
  // Copies the word at `address` (below length()) into `words` and returns the last address of
  // the run of addresses that hold that very word (at least `address`).
  virtual std::uint32_t read(std::uint32_t address, std::uint32_t* words) = 0;
};

// The word at the address; an address at or past the end reads as an all-unknown word.
VALUE* read_mem(MemoryReader& memory, const VALUE* address, VALUE* destination);

VALUE* vorn_shift(ShiftCore core, int mode, const VALUE* amount, const VALUE* v,
                  VALUE* destination);
// The same result by visiting every candidate in turn; kept for checking the bounded form.
VALUE* vorn_shift_every_candidate(ShiftCore core, int mode, const VALUE* amount, const VALUE* v,
                                  VALUE* destination);

// Largest decoder input: the 2^n-bit result must fit the width field. A wider input decodes to
// a one-bit unknown value.
inline constexpr int kDecoderMaxInput = 14;

}  // namespace velquor::model
