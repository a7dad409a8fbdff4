// What the value side (names, printing, expressions) needs of the design model and of the
// simulation kernel. The design model implements this view over its FACILITY records; the
// value code never looks inside a record.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/model/value.h"

namespace velquor::model {

struct FACILITY;  // a design record (facility or statement), defined by the design model

// Type codes and their tests.
inline constexpr std::uint16_t kCodeModule = 0x9005;
inline constexpr std::uint16_t kCodeCircuit = 0x9186;
inline constexpr std::uint16_t kCodeCircuitClass = 0x9305;
inline constexpr std::uint16_t kCodeStage = 0x8C55;
inline constexpr std::uint16_t kCodeSegment = 0x8D55;
inline constexpr std::uint16_t kCodeState = 0x8E96;

inline bool code_is_facility(std::uint16_t c) { return (c & 0xE000) == 0x8000; }
inline bool code_is_module_or_circuit(std::uint16_t c) {
  return c == kCodeModule || c == kCodeCircuit || c == kCodeCircuitClass;
}
inline bool code_is_state_kind(std::uint16_t c) {
  return c == kCodeStage || c == kCodeSegment || c == kCodeState;
}
inline bool code_is_memory(std::uint16_t c) { return (c & 0xFE00) == 0x8A00; }
inline bool code_is_terminal_family(std::uint16_t c) { return c >= 0x8000 && c <= 0x87FF; }
inline bool code_is_instr_terminal(std::uint16_t c) { return c >= 0x8400 && c <= 0x87FF; }
inline bool code_is_task(std::uint16_t c) { return (c & 0xFF00) == 0x8F00; }
inline bool code_is_value_bearing(std::uint16_t c) { return (c & 0x0020) != 0; }

// Record flags read by the value side.
inline constexpr std::uint16_t kFlagWritten = 0x0001;
inline constexpr std::uint16_t kFlagEnding = 0x0010;
inline constexpr std::uint16_t kFlagStarting = 0x0020;
inline constexpr std::uint16_t kFlagSettled = 0x0040;
inline constexpr std::uint16_t kFlagDefaults = 0x0300;
inline constexpr std::uint16_t kFlagLinked = 0x0800;

// A value or record an expression query gives.
struct ExprValue {
  const VALUE* value = nullptr;      // null: no value
  const FACILITY* record = nullptr;  // a state result
  VALUE* owned = nullptr;            // `value` when the caller frees it
};

class DesignView {
 public:
  virtual ~DesignView() = default;

  // --- records
  virtual std::uint16_t type_code(const FACILITY* f) const = 0;
  virtual const FACILITY* parent(const FACILITY* f) const = 0;
  // Null for a record without a name (the link record of linked terminals).
  virtual const char* name(const FACILITY* f) const = 0;
  virtual int seq_num(const FACILITY* f) const = 0;
  virtual std::uint16_t flags(const FACILITY* f) const = 0;
  virtual int width(const FACILITY* f) const = 0;
  virtual std::uint32_t length(const FACILITY* f) const = 0;
  // The terminals joined by a link record, in list order.
  virtual std::vector<const FACILITY*> link_terminals(const FACILITY* f) const = 0;
  // The link record of a linked terminal (flag 0x0800), else null.
  virtual const FACILITY* link_record(const FACILITY* f) const = 0;
  // The value slot, the default attribute, the current state of a stage, segment or state.
  virtual const VALUE* value(const FACILITY* f) const = 0;
  virtual const VALUE* default_value(const FACILITY* f) const = 0;
  virtual const FACILITY* current_state(const FACILITY* f) const = 0;
  // A memory word (address below the length), shared: not to be changed or freed.
  virtual const VALUE* mem_read(const FACILITY* f, std::uint32_t address) const = 0;

  // --- lookup from the current position (path rules of the design model); null: not found
  virtual const FACILITY* lookup(std::string_view path) const = 0;

  // --- the kernel's step state; each brings the simulation up to date first when needed
  virtual ExprValue next(const FACILITY* f) = 0;
  virtual bool writing(const FACILITY* f) = 0;
  virtual bool staying(const FACILITY* f, bool after_step) = 0;
  virtual bool starting(const FACILITY* f) = 0;
  virtual bool ending(const FACILITY* f) = 0;
  virtual std::uint32_t ntasks(const FACILITY* f) = 0;
  // The word after this step (pending write when the memory is not held), owned by the caller.
  virtual VALUE* mem_next(const FACILITY* f, std::uint32_t address) = 0;
  virtual bool mwriting(const FACILITY* f, const VALUE* pattern) = 0;
  // Called before terminal values are read by ref.
  virtual void refresh() = 0;
};

}  // namespace velquor::model
