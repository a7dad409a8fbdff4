// The token: vectora's one record for lexical tokens, keywords, commands and every object of the
// circuit model (modules, pins, cell types, instances, nets). Tokens are interned in the token
// table by (group, index, name); the group separates keyword sets and the scopes of modules and
// instances. Kind codes are the ones messages and listings show (`tok_name`).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "test/vectora/value.h"

namespace velquor::vectora {

struct Session;
using CommandFn = void (*)(Session&);

enum Kind : uint32_t {
  kNone = 0,
  kNewline = 10,
  kPlus = 43,
  kEndOfInput = 255,
  kNumber = 256,
  kWord = 257,
  kDotSlash = 293,
  kIncludeOp = 294,
  kContinueOp = 295,
  kBlank = 297,
  kDotDot = 300,
  kString = 301,
  kLiteral = 302,
  kJoin = 409,
  kEqual = 2148,
  kNotEqual = 2149,
  kGreaterEqual = 2150,
  kLessEqual = 2151,
  kDiffer = 2154,

  // Keywords of the NLD and PCD readers.
  kDefModule = 258,
  kDefPin = 259,
  kTypeKey = 260,
  kInputType = 261,
  kOutputType = 262,
  kBidirectType = 263,
  kTristateType = 264,
  kUnusedType = 265,
  kUndefinedType = 266,
  kGlobalType = 267,
  kNoteKey = 268,
  kClockNote = 269,
  kDefComp = 276,  // also the kind of a component cell type
  kDefFunction = 277,
  kDefDelay = 278,
  kDefConstraint = 279,
  kLoadKey = 280,
  kOpAnd = 281,
  kOpOr = 282,
  kOpEor = 283,
  kOpNot = 284,
  kOpBuffer = 285,
  kOpClockBuf = 286,
  kOpTrue = 287,
  kRegisterCell = 288,
  kOpRegOut = 289,
  kDefNet = 291,
  kTempKey = 305,
  kOpRise = 306,
  kOpFall = 307,
  kOpTsBuf = 308,
  kDefLogic = 310,
  kDefSymbol = 311,
  kMemoryCell = 312,  // also the operator "mem"
  kMemPin = 315,
  kFreeRegCell = 317,
  kOpFreeReg = 318,
  kScanEnbNote = 417,
  kScanInNote = 418,
  kScanOutNote = 419,
  kInputConnected = 421,
  kInputDriving = 422,
  kOutputConnected = 423,
  kOutputObserved = 424,
  kUnusedConnected = 425,

  // Objects of the circuit model.
  kModule = 514,
  kModulePin = 515,
  kOtherType = 516,
  kPinBidirect = 519,
  kPinTristate = 520,
  kPinIn = 530,
  kPinOut = 531,
  kInstComp = 532,
  kInstReg = 544,
  kNet = 547,
  kRoot = 548,
  kBus = 552,
  kAlias = 555,
  kPinTemp = 561,
  kPinOpenCollector = 565,
  kInstMem = 568,
  kMemCell = 569,
  kMemPort = 570,
  kInstFreeReg = 573,
  kPinCompanion = 575,

  // The command language.
  kCommand = 2048,
  kEval = 2050,
  kLeave = 2051,
  kListen = 2052,
  kClockSet = 2054,
  kIf = 2056,
  kQuit = 2057,
  kThen = 2058,
  kElse = 2059,
  kOn = 2098,
  kOff = 2099,
  kDo = 2100,
  kClockEval = 2104,
  kScriptArg = 357,
  kArgCount = 406,
  kTimeWord = 407,
  kUtimeWord = 410,
  kVersionWord = 411,
  kBitSelWord = 412,
};

// Pin flags (word `flags`).
enum PinFlag : uint32_t {
  kFlagExcluded = 0x80,
  kFlagConstLow = 0x100,
  kFlagConstHigh = 0x200,
  kFlagAddress = 0x400,
  kFlagScan = 0x800,
  kFlagClock = 0x1000,
  kFlagFunctionRead = 0x8000,
};
// Second flags word of cell-type pins.
enum PinFlag2 : uint32_t {
  kFlag2Operand = 0x2000,
  kFlag2HasFunction = 0x4000,
  kFlag2HasLogic = 0x8000,
};
// Pin classes of cell-type pins.
enum PinClass : int {
  kClassPlain = 2,
  kClassFreeRegOut = 4,
  kClassCompanion = 5,
  kClassRegisterOut = 6,
};

// Function and operation codes of gate records, function programs and evaluation arrays.
enum FuncCode : int {
  kCAnd = 38,
  kCLoad = 61,
  kCEor = 94,
  kCOr = 124,
  kCNot = 126,
  kCNotInPlace = 130,
  kCAnd1 = 131,
  kCOr1 = 132,
  kCComp = 133,
  kCWout = 134,
  kC3ste = 136,
  kC3st = 137,
  kC3sto = 139,
  kCWtst = 140,
  kCOco = 141,
  kCAnds = 142,
  kCBuf = 143,
  kCImd = 151,
  kCStore = 152,
  kCRise = 153,
  kCFall = 154,
  kCRmem = 159,
  kCWmem = 160,
  kCQe0d0 = 170,
  kCQe1d1 = 173,
  kCZe0d0 = 174,
  kCZe1d1 = 177,
  kCQend0 = 178,
  kCQend1 = 179,
};

// One cell of a function program: {code, a, b}. A positive operand is a scratch register, zero
// or a negative number -p names the cell's pin, temp or value number p.
struct ProgCell {
  int code;
  int a;
  int b;
};

struct Token {
  uint32_t kind = kNone;
  uint32_t flags = 0;
  int scope = 0;
  int index = -1;
  int width = -1;  // width - 1 of a literal
  int number = 0;  // pin number within its owner
  int column = 0;
  int line = 1;
  const std::string* file = nullptr;
  const std::string* name = nullptr;
  uint32_t value = 0;  // number value, or the value index of a net or pin
  Token* owner = nullptr;
  Token* link = nullptr;  // alias target
  CommandFn handler = nullptr;
  Vornn literal;
  bool in_table = false;  // a stored token of the table (kept by identity when pushed back)

  // Circuit model.
  Token* net = nullptr;      // the net a pin is on
  Token* master = nullptr;   // cell-type pin of an instance pin; cell type of an instance
  Token* partner = nullptr;  // register output and its companion
  Token* type = nullptr;     // type token of a pin
  uint32_t flags2 = 0;
  int pin_class = kClassPlain;
  int init_value = 0;
  int const_mark = 0;
  int value_base = 0;   // module or instance
  int value_count = 0;  // cell type or instance
  int pin_count = 0;
  int order = 0;
  Token* order_link = nullptr;
  int driver_count = 0;
  uint32_t detect[2] = {0, 0};
  std::vector<Token*> members;    // module: pins, cell types, nets; net: ring; bus: members
  std::vector<Token*> pins;       // cell type and instance pins in order
  std::vector<Token*> instances;  // cell type
  std::vector<ProgCell> program;  // function program of a cell-type output (or companion);
                                  // the read program of a memory port
  std::vector<ProgCell> write_program;  // memory port
  int addr_width = 0, data_width = 0;   // memory cell and port
  bool has_program = false;
};

// Text of a token kind for messages ("???" for others).
const char* tok_name(uint32_t kind);

inline bool is_instance_pin(uint32_t k) {
  return k == kPinBidirect || k == kPinTristate || k == kPinIn || k == kPinOut ||
         k == kPinTemp || k == kPinOpenCollector || k == kPinCompanion;
}
inline bool is_instance(uint32_t k) {
  return k == kInstComp || k == kInstReg || k == kInstMem || k == kInstFreeReg;
}
inline bool is_cell_type(uint32_t k) {
  return k == kDefComp || k == kRegisterCell || k == kMemoryCell || k == kFreeRegCell;
}

}  // namespace velquor::vectora
