/*
 * Checks the naming rule for gate cells: how a class name splits into family and parameter, which
 * parameters a family takes, and that a recognised name is written back unchanged. It also checks
 * the pin directions, connection limits and keyword lookup that rest on the resulting codes.
 */
#include "netlist/core/primitive_cells.h"

#include <gtest/gtest.h>

namespace velquor::netlist::primitive {
namespace {

TEST(PrimitiveCells, RecognisesNamesAndChecksParameters) {
  struct Case {
    const char* name;
    int code;
    int parameter;
    bool valid;
  } cases[] = {
      {"and-", kAnd, 0, true},      {"and--", kAnd, 0, false},     {"and--1", kAnd, 1, false},
      {"and--3", kAnd, 3, true},    {"nor--8", kNor, 8, true},     {"eor--2", kEor, 2, true},
      {"eor--3", kEor, 3, false},   {"aoi--211", kAoi, 211, true}, {"aoi--23", kAoi, 23, false},
      {"aoi--212", kAoi, 212, false}, {"inv--1", kInv, 1, true},   {"reg--1", kReg2, 0, true},
      {"sreg---1", kSreg3, 0, true}, {"and-3", kModule, 0, true},  {"foo--x", kModule, 0, true},
      {"adder", kModule, 0, true},   {"and--300", kAnd, 300, true}, {"ts_buf-", kTsBuf, 0, true},
  };
  // One dash before the digits, as in and-3, makes a module; two make a gate with a fan-in. A
  // known family with a bad parameter keeps its code and is marked invalid, as eor--3 is.
  for (const Case& c : cases) {
    CellClass k = class_f(c.name);
    EXPECT_EQ(k.code, c.code) << c.name;
    EXPECT_EQ(k.parameter, c.parameter) << c.name;
    EXPECT_EQ(k.valid, c.valid) << c.name;
  }
  // The parameter is kept whole: and--300 is written back as itself.
  EXPECT_EQ(class_write_name(class_f("and--300")), "and--300");
  EXPECT_EQ(class_write_name(class_f("aoi--211")), "aoi--211");
  EXPECT_EQ(class_write_name(class_f("reg-1")), "reg-1");
}

TEST(PrimitiveCells, PinDirectionsAndConnectionLimits) {
  EXPECT_EQ(pin_type_f("b", kNand), kInput);
  EXPECT_EQ(pin_type_f("nout", kNand), kOutput);
  // An inverter's output is nout, so out is a name it does not have.
  EXPECT_EQ(pin_type_f("out", kInv), 0);
  EXPECT_EQ(pin_type_f("out", kTsBuf), kTristate);
  EXPECT_EQ(pin_type_f("scan_out", kSreg), kOutput);
  EXPECT_EQ(pin_type_f("scan_out", kReg), 0);
  EXPECT_EQ(pin_type_f("x", kModule), kModule);
  EXPECT_EQ(connection_limit(class_f("inv-")), 2);
  EXPECT_EQ(connection_limit(class_f("nand--3")), 4);
  // The limit is the inputs plus one output: 2 + 2 + 1 + 1 gives 6 for oai--221.
  EXPECT_EQ(connection_limit(class_f("oai--221")), 6);
  EXPECT_EQ(connection_limit(class_f("reg-1")), -1);
  EXPECT_EQ(keyword_code("bidirect-connected"), kBidirectConnected);
  // Keywords match exactly, so an underscore in place of the hyphen is not accepted.
  EXPECT_EQ(keyword_code("bidirect_connected"), kNotAKeyword);
}

}  // namespace
}  // namespace velquor::netlist::primitive
