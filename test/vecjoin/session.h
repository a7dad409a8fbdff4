// vecjoin's whole state for one run: the options, the resource tables filled by the four
// readers, the lists they build and the clock sequences, with the fatal stop every reader uses.
//
// Resources are owned by `store` (a deque, so pointers into it stay valid) and reached through
// three name tables. A resource moves between tables (pin to register) but is never copied, so
// every list entry that points at it sees its new kind and name.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace velquor::vecjoin {

// Thrown by `Session::fail` after the message is printed; caught only by `run`.
struct Stop {
  int status;
};

enum class Kind { Inp, Oup, Tsp, Reg };

inline constexpr int kNoPosition = -50;    // a bit absent from a list, a register column
inline constexpr int kMarkTrg = -50;       // linked by the register control file
inline constexpr int kMarkTsc = -51;       // linked by the scan path file
inline constexpr int kMaxBit = 99999;      // larger bit numbers are refused: maps stay small

struct Occurrence {
  int bit;
  int position;  // 1-based position in its list
  bool observation;
};

struct Resource {
  std::string name;
  Kind kind = Kind::Inp;
  int bit_count = 0;
  std::vector<int> control_map;       // per bit: position in the control list or kNoPosition
  std::vector<int> observation_map;   // likewise for the observation list
  int control_mark = 0;
  int observation_mark = 0;
  std::vector<Occurrence> occurrences;
  int highest_bit = 0;
};

// One table of resources by name (the pin, test-address and register tables).
class ResourceTable {
 public:
  Resource* find(const std::string& name) const;
  void insert(Resource* resource);
  void erase(const Resource* resource);  // by its current name, only when it maps to it

 private:
  std::unordered_map<std::string, Resource*> by_name_;
};

struct ListWord {
  std::string text;
  Resource* resource;
};

struct Pattern {
  std::string inputs;
  std::string outputs;
  std::string comment;
};

struct RegisterEntry {  // a control (pin, register) or observation (register, pin) link
  Resource* pin;
  Resource* reg;
  std::vector<long long> addresses;  // ends at the first 0
};

struct ScanEntry {
  Resource* resource;
  std::string text;
  int bit;
};

struct ClockStep {
  std::string label;
  std::string signals;
  std::string values;
  std::string input_flag;   // "1": the step applies the test inputs
  std::string output_flag;  // "1": the step carries the expected outputs
};

struct Unresolved {  // a TPD name "x.y" that may turn out to be a register
  std::string name;
  int count;  // 1 seen once, 2 seen again
  Resource* resource;
};

struct Options {
  bool short_scan = false;
  std::size_t line_max = 40000;
  std::size_t str_max = 1024;
  int out_len = 132;
};

struct Session {
  std::FILE* out = nullptr;
  std::FILE* err = nullptr;
  Options options;

  std::deque<Resource> store;
  ResourceTable pins, test_pins, registers;
  std::vector<Unresolved> unresolved;

  std::string module;
  std::vector<ListWord> controls;      // the TPD def-cnt list, then the scan-in pin
  std::vector<ListWord> observations;  // the TPD def-obs list, then a new scan-out pin
  bool have_controls = false, have_observations = false;
  std::vector<Pattern> patterns;

  std::vector<RegisterEntry> control_entries, observation_entries;
  bool control_present = false;

  // The scan chain: empty when the scan path file names none; else scan-in, registers, scan-out.
  std::vector<ScanEntry> scan;
  std::size_t scan_in_index = 0;   // index of the scan-in pin in `controls`
  std::size_t scan_out_index = 0;  // index of the scan-out pin in `observations`

  std::vector<ClockStep> reset, normal, shift;
  std::string timing = "built_in";

  // Printed message (a printf format over our own texts) and the exit status; never returns.
  [[noreturn]] void fail(int status, const char* format, ...)
      __attribute__((format(printf, 3, 4)));
  void warn(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Files a word of a list: a new resource, or one more occurrence of a known one.
  Resource* mod_res(ResourceTable& table, const std::string& name, Kind kind, int position,
                    int bit, bool observation);
  // Moves a resource from the pin table to the register table.
  void chg_pin2reg(Resource* resource);
  // The unresolved name that `name` abbreviates ("ff3" for "ff3_q"), or null; a match seen in
  // only one TPD list stops the run (#120).
  Resource* find_nazo(const std::string& name);
};

// Upper-cases a-z in place; keywords are compared after it.
std::string upper(std::string text);

}  // namespace velquor::vecjoin
