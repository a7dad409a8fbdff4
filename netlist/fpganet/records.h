// The design records that the NLD and PCD readers build, and the tables of names and numbers
// that loading fills for the XNF writer.
//
// Records are created by the readers and live for the whole run; modules sit in deques so that
// a pointer to one stays valid while later files are read.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "netlist/fpganet/assoc.h"

namespace velquor::fpganet {

// Pin types of NLD pins; the numbers are those of the NLD type keywords.
// In the order of the netlist layer's pin-type words (netlist/core/pin_types.h), from 1.
enum class NldPinType : int {
  kInput = 1,
  kInputConnected = 2,
  kOutput = 3,
  kOutputConnected = 4,
  kBidirect = 5,
  kBidirectConnected = 6,
  kTristate = 7,
  kTristateConnected = 8,
  kConnected = 9,
  kGlobal = 10,
  kUnused = 11,
  kUnusedConnected = 12,
  kUndefined = 13,  // also a pin declared without a type
};

// Pin directions of PCD pins; kOther stands for NLD pins that map to none of the five, kNone
// for a (instance, pin) pair that was never recorded.
enum class PcdPinType : int {
  kNone = 0,
  kInput = 1,
  kOutput = 2,
  kBidirect = 3,
  kTristate = 4,
  kUnused = 5,
  kOther = 6,
};

// XNF class of a cell, decoded from its DEF-SPECIAL forms.
enum class XnfClass : int {
  kPrimitive = 0,
  kHardMacro = 1,
  kSoftMacro = 2,
  kMemModule = 3,
  kMacroFile = 4,
};

// One DEF-SPECIAL form: its words in order.
using SpecialForm = std::vector<std::string>;

struct NldPin {
  int index = 0;  // from the run-wide pin counter; -1 for an m_clock pin the writer adds
  std::string name;
  NldPinType type = NldPinType::kUndefined;
};

struct NldComp {
  int index = 0;
  std::string instance;
  std::string class_name;
};

// A net member "inst.pin" (or "inst.x.pin": the middle is dropped), or a bare name.
struct NldMember {
  std::string name;  // up to the first dot, or the whole text
  std::string pin;   // after the last dot; empty when there is no dot
  bool dotted = false;
};

struct NldNet {
  int index = 0;
  std::vector<NldMember> members;
};

struct NldModule {
  int index = 0;  // position in the file it was read from
  std::string name;
  std::vector<NldPin> pins;
  std::vector<NldComp> comps;
  std::vector<NldNet> nets;
  std::vector<SpecialForm> specials;
};

struct PcdPin {
  std::string name;
  PcdPinType type = PcdPinType::kOther;
};

struct PcdModule {
  int index = 0;
  std::string name;
  std::vector<PcdPin> pins;
  std::vector<SpecialForm> specials;
};

// Pin, component and net numbers run on over every NLD file of a run, so the top module's nets,
// read first, are numbered from 0 in the order of their def-net forms.
struct NldCounters {
  int pins = 0;
  int comps = 0;
  int nets = 0;
};

// Where a component class is defined: exactly one of the two pointers is set.
struct ClassDef {
  const NldModule* nld = nullptr;
  const PcdModule* pcd = nullptr;
};

// What is known of one component pin: the net that names it (0 for none) and, once the writer
// has passed its component while a cross-reference file is wanted, its direction.
struct PinEntry {
  int net = 0;
  PcdPinType pin_dir = PcdPinType::kNone;
};

// Everything loading gives the writer. The writer changes only top pin types and may append
// an m_clock pin to the top module.
struct Design {
  std::string top_file;  // as typed on the command line
  std::deque<NldModule> top_modules;
  std::deque<NldModule> sub_modules;
  std::deque<PcdModule> pcd_cells;
  NldModule* top = nullptr;
  AssocArray<int> class_set;  // class names in order of first use
  AssocArray<ClassDef> class_def;
  AssocArray<XnfClass> xnf_class;
  AssocArray<std::string> xnf_name;
  AssocArray<int> pin_net;    // top pin name -> net number
  AssocMatrix<PinEntry> net_of;  // (instance, pin) -> net number and direction
  NldCounters counters;
};

}  // namespace velquor::fpganet
