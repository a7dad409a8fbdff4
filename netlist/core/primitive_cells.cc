/*
 * Recognises primitive cells and netlist keywords by name and gives their codes, pin directions
 * and connection limits. class_f splits a cell name into a code and a number, the other cell
 * functions work from those, and class_write_name builds the name again. Both word tables are
 * searched through screen(), where kModule stands for a word that is not in the table.
 */
#include "netlist/core/primitive_cells.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace velquor::netlist::primitive {
namespace {

struct Entry {
  std::string_view word;
  int code;
};

// Sorted by byte value for binary search.
constexpr std::array<Entry, 24> kCells = {{
    {"and-", kAnd},       {"aoi-", kAoi},       {"bgate--2", kBgate}, {"enor-", kEnor},
    {"eor-", kEor},       {"high-", kHigh},     {"inv-", kInv},       {"low-", kLow},
    {"nand-", kNand},     {"ninv-", kNinv},     {"nor-", kNor},       {"oai-", kOai},
    {"or-", kOr},         {"reg---1", kReg3},   {"reg--1", kReg2},    {"reg-1", kReg},
    {"regr-1", kRegr},    {"regs-1", kRegs},    {"sreg---1", kSreg3}, {"sreg--1", kSreg2},
    {"sreg-1", kSreg},    {"srgr-1", kSrgr},    {"srgs-1", kSrgs},    {"ts_buf-", kTsBuf},
}};

// This table must stay in byte order as well, a word ahead of its longer forms. The array size has
// to match the entries: a spare slot would put an empty word at the end and upset the search.
constexpr std::array<Entry, 28> kKeywords = {{
    {"area", kArea},
    {"bidirect", kBidirect},
    {"bidirect-connected", kBidirectConnected},
    {"cell_name", kCellName},
    {"clock", kClock},
    {"def-comp", kDefComp},
    {"def-module", kDefModule},
    {"def-net", kDefNet},
    {"def-pin", kDefPin},
    {"gates", kGates},
    {"global", kGlobal},
    {"input", kInput},
    {"input-connected", kInputConnected},
    {"load", kLoad},
    {"note", kNote},
    {"output", kOutput},
    {"output-connected", kOutputConnected},
    {"power", kPower},
    {"scan_enb", kScanEnb},
    {"scan_in", kScanIn},
    {"scan_out", kScanOut},
    {"static", kStatic},
    {"tristate", kTristate},
    {"tristate-connected", kTristateConnected},
    {"type", kType},
    {"undefined", kUndefined},
    {"unused", kUnused},
    {"unused-connected", kUnusedConnected},
}};

template <std::size_t N>
int screen(const std::array<Entry, N>& table, std::string_view word) {
  // lower_bound gives the first entry not below the word, which may be a different one: "nan"
  // lands on "nand-", so equality has to be tested.
  auto it = std::lower_bound(table.begin(), table.end(), word,
                             [](const Entry& e, std::string_view w) { return e.word < w; });
  return it != table.end() && it->word == word ? it->code : kModule;
}

bool valid_shape(int n) {
  switch (n) {
    case 21: case 22: case 31: case 32: case 33: case 211: case 221: case 222: return true;
    default: return false;
  }
}

int digit_sum(int n) {
  int s = 0;
  for (; n > 0; n /= 10) s += n % 10;
  return s;
}

bool one_of(std::string_view pin, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), pin) != names.end();
}

}  // namespace

int keyword_code(std::string_view word) { return screen(kKeywords, word); }

std::string_view keyword_word(int code) {
  for (const Entry& e : kKeywords)
    if (e.code == code) return e.word;
  return "";
}

CellClass class_f(std::string_view name) {
  CellClass c;
  // Whole names go first: "reg--1" is an entry itself, and splitting it would look for "reg-",
  // which is not in the table.
  int whole = screen(kCells, name);
  if (whole != kModule) {
    c.code = whole;
    return c;
  }
  std::size_t dash = name.find('-');
  if (dash == std::string_view::npos || dash + 1 >= name.size() || name[dash + 1] != '-')
    return c;
  std::string_view digits = name.substr(dash + 2);
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char d) { return std::isdigit(static_cast<unsigned char>(d)); }))
    return c;
  // The stem keeps one dash, so "nand--3" splits into "nand-" and 3. With no digits, as in
  // "nand--", the parameter is 0 and the cell is not valid.
  int code = screen(kCells, name.substr(0, dash + 1));
  if (code == kModule) return c;
  // A parameter too long to be any valid one is invalid, not wrapped around.
  long n = 0;
  // The cap applies after each digit, so n * 10 + 9 stays within 10000009 and the later cast to
  // int cannot overflow.
  for (char d : digits) n = std::min(n * 10 + (d - '0'), 1000000L);
  c.code = code;
  c.parameter = static_cast<int>(n);
  switch (code) {
    case kAnd: case kNand: case kOr: case kNor: c.valid = n >= 2; break;
    case kEor: case kEnor: c.valid = n == 2; break;
    case kAoi: case kOai: c.valid = valid_shape(c.parameter); break;
    default: break;
  }
  return c;
}

// Zero means that the cell has no such pin. The and, or, aoi and oai families are known here by
// code, not by width, so any name but the output's counts as an input: "in9" on a nand gives
// kInput.
int pin_type_f(std::string_view pin, int code) {
  switch (code) {
    case kInv: return pin == "in" ? kInput : pin == "nout" ? kOutput : 0;
    case kNinv: return pin == "in" ? kInput : pin == "out" ? kOutput : 0;
    case kAnd: case kOr: return pin == "out" ? kOutput : kInput;
    case kNand: case kNor: case kAoi: case kOai: return pin == "nout" ? kOutput : kInput;
    case kEor: return one_of(pin, {"in1", "in2"}) ? kInput : pin == "out" ? kOutput : 0;
    case kEnor: return one_of(pin, {"in1", "in2"}) ? kInput : pin == "nout" ? kOutput : 0;
    case kReg: case kRegr: case kRegs: case kReg2:
      if (one_of(pin, {"out", "nout"})) return kOutput;
      return one_of(pin, {"in", "clk_enb", "m_clock", "s_clock", "p_reset"}) ? kInput : 0;
    case kReg3:
      if (one_of(pin, {"out", "nout"})) return kOutput;
      return one_of(pin, {"set", "reset", "m_clock", "s_clock", "p_reset"}) ? kInput : 0;
    case kSreg: case kSrgr: case kSrgs: case kSreg2:
      if (one_of(pin, {"out", "nout", "scan_out"})) return kOutput;
      return one_of(pin, {"in", "scan_in", "clk_enb", "scan_enb", "m_clock", "s_clock",
                          "scan_clock", "p_reset"})
                 ? kInput
                 : 0;
    case kSreg3:
      if (one_of(pin, {"out", "nout", "scan_out"})) return kOutput;
      return one_of(pin, {"set", "reset", "scan_in", "scan_enb", "m_clock", "s_clock",
                          "scan_clock", "p_reset"})
                 ? kInput
                 : 0;
    case kHigh: return pin == "out" ? kOutput : 0;
    case kLow: return pin == "nout" ? kOutput : 0;
    case kTsBuf: return one_of(pin, {"in", "nenb"}) ? kInput : pin == "out" ? kTristate : 0;
    case kBgate: return one_of(pin, {"enb", "clock"}) ? kInput : pin == "nout" ? kOutput : 0;
    case kModule: return kModule;
    default: return 0;
  }
}

int connection_limit(const CellClass& c) {
  // The limit is the inputs plus the output: 3 + 1 = 4 for "nand--3", and 2 + 1 + 1 = 4 for
  // "aoi--21". A result of -1 means that no limit is given.
  switch (c.code) {
    case kInv: case kNinv: return 2;
    case kAnd: case kNand: case kOr: case kNor: case kEor: case kEnor: return c.parameter + 1;
    case kAoi: case kOai: return digit_sum(c.parameter) + 1;
    default: return -1;
  }
}

std::string class_write_name(const CellClass& c) {
  for (const Entry& e : kCells) {
    if (e.code != c.code) continue;
    std::string name(e.word);
    // The table word already ends in a dash, so "nand-" with parameter 3 becomes "nand--3", the
    // form class_f reads. The range test relies on the codes from kAnd to kOai being just the
    // gates that take a parameter.
    if (c.code >= kAnd && c.code <= kOai) name += "-" + std::to_string(c.parameter);
    return name;
  }
  return "";
}

std::string primitive_cell_name(int code, int parameter) {
  CellClass c;
  c.code = code;
  c.parameter = parameter;
  return class_write_name(c);
}

}  // namespace velquor::netlist::primitive
