// lorin's one Boolean network and the global state of the program.
//
// The network is a list of gates whose global functions are covers over at most 31 primary
// inputs. `gates` holds the active gates first and the free (spare) gates after them; walks over
// the network stop at the first free gate, and the order of the active gates decides the numbers
// that writers and listings print. Input gates live apart in `igates`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "logic/lorin/cube.h"

namespace velquor::lorin {

enum GateType : int32_t {
  kExt = 0,  // primary input
  kAnd = 1,
  kOr = 2,
  kNand = 3,
  kNor = 4,
  kNot = 5,
  kXor = 6,
  kXnr = 7,
  kPla = 8,  // a local cover over its inputs; exists only while a file is read
  kFree = 9,
};

enum Position : int32_t { kInt = 0, kExtPos = 1 };

struct Gate;

// One end of a connection. In a fan-in list `gate` is the source and `spf` the permissible
// functions of the connection; fan-out links carry no function. `flag` 0 marks an inverted
// connection while prefactoring runs.
struct Link {
  Gate* gate = nullptr;
  FuncPtr spf;
  int32_t flag = 1;
};

struct Gate {
  int32_t id = 0;
  int32_t type = kFree;
  int32_t posi = kInt;
  int32_t mark = 0, cone = 0, cone2 = 0, work = 0, dead = 0;
  int32_t group = 0;
  std::vector<Link> fanin;   // newest first for connections made by edits
  std::vector<Link> fanout;  // input gates keep none
  std::vector<int32_t> pla_in;  // signal numbers of a gate being read
  FuncPtr outf;
  FuncPtr spf;
  FuncPtr save;
  int32_t branch = 0, work2 = 0, ncube = 0;
  int32_t L0 = 0, L1 = 0, C0 = 0, C1 = 0;
  int32_t work3 = 0;
  // The local function of a gate being read from a file (a PLA gate).
  FuncPtr local;
  // Grows with the list position among the active gates: a gate made active goes behind every
  // other active gate, and removals keep the order of the rest. Lets a walk in list order visit
  // only the gates that changed.
  uint64_t key = 0;
  // Whether a walk in list order holds the gate among those to look at now or later: the
  // walk's serial number, 0 for none.
  uint64_t walk_now = 0, walk_later = 0;

  bool is_input() const { return type == kExt; }
};

// A primary output: the gate that drives it (null for a constant output) and its given function.
struct OutRec {
  Gate* gate = nullptr;
  FuncPtr spf;
  int32_t flag = 1;
  int32_t signal = 0;  // the reader's signal number before resolution
};

// One given function per output, in pin order; `rec` names the record of `o` that carries it.
struct GivenRec {
  OutRec* rec = nullptr;
};

inline constexpr int kMaxInputs = 31;
// Far above any real function; a header that claims more is refused before anything is made
// for its outputs.
inline constexpr int kMaxOutputs = 1 << 16;
inline constexpr int kGateBatch = 4096;

struct Globals {
  // Shell settings (kept by `initialize`).
  int32_t time_limit = 0;
  int32_t no_limit = 1;
  int32_t trace = 0;
  int32_t cpb_mode = 1;
  int32_t verbose = 1;
  int32_t debug = 0;
  int32_t quick = 0;
  int32_t mis = 0;
  int32_t write_failed = 0;  // an output file could not be written: the run ends with status 1
  // The network (reset by `initialize`).
  int32_t in_pla1 = 0;
  int32_t ninputs = 0;
  std::deque<std::unique_ptr<Gate>> gate_store;  // owns every gate record
  std::vector<Gate*> gates;                      // active gates, then free gates
  int nactive = 0;
  uint64_t last_key = 0;                         // the key of the gate made active last
  std::vector<Gate*> igates;
  std::deque<std::unique_ptr<OutRec>> out_store;
  std::vector<OutRec*> o;
  std::vector<GivenRec> givenf;
  int32_t order[32] = {};
  std::FILE* out = stdout;
  int32_t mapped = 0;
  int32_t const_gate = 0;
  int32_t func_state = 0;
  std::vector<std::string> inames;
  std::vector<std::string> onames;
  std::string module;
};

extern Globals GL;
// Set by the SIGINT handler only.
extern volatile int interrupt_flag;

// Empties the network and resets its part of GL.
void initialize();
// The universal cube restricted to the inputs, and the variable cubes of input gates.
Gate* new_input_gate(int var);
// Creates the first batch of free gates numbered from 0 (or all 0 when `numbered` is false).
void create_gate_list(bool numbered);
// The first free gate, made active in place with the given type; more spare gates are added
// when none is left.
Gate* activate_free_gate(int32_t type);
// Position of a gate in `gates`.
int gate_index(const Gate* g);
// Active gates, in list order.
inline Gate* active(int i) { return GL.gates[static_cast<size_t>(i)]; }

// Pin names from a header line (the keyword skipped); completed with X<k> or F<k>.
std::vector<std::string> create_expin_list(const std::string& line, int count, bool output);
std::vector<std::string> create_expin_num(int count, bool output);

void renum_id();

// Output records in pin order as read: creates one record and one given-function record each.
OutRec* new_output_record();

// Text of the module name from a file name: up to the first ".".
std::string module_from_file(const std::string& file);

}  // namespace velquor::lorin
