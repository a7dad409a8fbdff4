// The suite's primitive gate cells: classes whose function and pin directions follow from the
// name alone. This is the one naming rule of the suite: polarfix recognises every instance class
// by it (a class that is no primitive cell is a module read from an NLD or PCD file), cellfit
// counts synthesized gates by it, and writers of gate netlists name their cells by it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace velquor::netlist::primitive {

// Class codes; 424 and 425 are a module's own pin and an instance of a module.
enum ClassCode : int {
  kInv = 400, kNinv, kAnd, kNand, kOr, kNor, kEor, kEnor, kAoi, kOai,
  kReg, kRegr, kRegs, kReg2, kReg3, kSreg, kSrgr, kSrgs, kSreg2, kSreg3,
  kHigh, kLow, kTsBuf, kBgate,
  kModulePin = 424,
  kModule = 425,
};

// Keyword codes of the NLD and PCD words polarfix reads (pin types, notes, form names).
enum KeywordCode : int {
  kBidirect = 257, kBidirectConnected, kClock, kDefComp, kDefModule, kDefNet, kDefPin, kGlobal,
  kInput, kInputConnected, kNote, kOutput, kOutputConnected, kStatic, kTristate,
  kTristateConnected, kType, kUndefined, kUnused, kUnusedConnected, kArea, kCellName, kGates,
  kPower, kLoad, kScanEnb, kScanIn, kScanOut,
  kNotAKeyword = 425,
};

// The code of an NLD/PCD keyword, or kNotAKeyword.
int keyword_code(std::string_view word);
// The word of a keyword code ("" for none).
std::string_view keyword_word(int code);

struct CellClass {
  int code = kModule;
  int parameter = 0;  // fan-in or shape digits of 402 to 409; 0 when the name carries none
  bool valid = true;  // false: a primitive family with a parameter it cannot take
};

// Recognises a class name: a table name, or a family prefix "x-" with "-" and decimal digits.
CellClass class_f(std::string_view name);

// The direction of a pin of a primitive cell: kInput, kOutput or kTristate; kModule for a module
// instance; 0 for a name the cell does not have.
int pin_type_f(std::string_view pin, int code);

// How many connections an instance may have in def-net forms; -1 for no limit.
int connection_limit(const CellClass& c);

// The class name written for an instance: prefix, "-" and parameter for 402 to 409.
std::string class_write_name(const CellClass& c);

// The name of a primitive cell of family `code` with `parameter` inputs or shape (ignored for
// the families without one), as class_write_name writes it: "and--3", "inv-".
std::string primitive_cell_name(int code, int parameter = 0);

}  // namespace velquor::netlist::primitive
