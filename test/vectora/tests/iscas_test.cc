// The converted ISCAS-85 circuits simulated by vectora against an evaluator of the .bench
// files written here, sixteen random patterns at a time.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "test/vectora/tests/fixture.h"

namespace velquor::vectora {
namespace {

#ifdef VECTORA_ISCAS_NLD

struct Bench {
  std::vector<std::string> inputs, outputs;
  // Keyed by the signal a gate drives; the value is the gate's kind in capitals and its input
  // signals in file order.
  std::map<std::string, std::pair<std::string, std::vector<std::string>>> gates;
};

Bench read_bench(const std::string& path) {
  Bench b;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    // Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::string clean;
    for (char c : line) {
      if (c != ' ' && c != '\t' && c != '\r') clean.push_back(c);
    }
    if (clean.empty()) continue;
    const std::size_t open = clean.find('('), close = clean.rfind(')');
    const std::size_t eq = clean.find('=');
    // Lines without '=' declare a pin: "INPUT(1)" has its brackets at 5 and 7, so the argument is
    // the one character at 6. Whatever is not INPUT counts as an output.
    if (eq == std::string::npos) {
      const std::string arg = clean.substr(open + 1, close - open - 1);
      (clean.rfind("INPUT", 0) == 0 ? b.inputs : b.outputs).push_back(arg);
      continue;
    }
    // For "10=NAND(1,3)", eq is 2 and open is 7, so four characters from 3 give "NAND".
    std::string kind = clean.substr(eq + 1, open - eq - 1);
    for (char& c : kind) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::vector<std::string> args;
    std::stringstream list(clean.substr(open + 1, close - open - 1));
    for (std::string a; std::getline(list, a, ',');) args.push_back(a);
    b.gates[clean.substr(0, eq)] = {kind, args};
  }
  return b;
}

// Sixteen patterns at once, one bit each.
uint16_t evaluate(const Bench& b, const std::string& signal, std::map<std::string, uint16_t>& known) {
  // The caller seeds known with the input patterns, which ends the recursion; computed gates are
  // added, so shared logic is evaluated once. A signal that is neither known nor a gate makes at()
  // throw.
  if (auto it = known.find(signal); it != known.end()) return it->second;
  const auto& [kind, args] = b.gates.at(signal);
  std::vector<uint16_t> v;
  for (const std::string& a : args) v.push_back(evaluate(b, a, known));
  // Needs at least one input. Gates with a single input skip the loop and start from that value.
  uint16_t r = v[0];
  for (std::size_t i = 1; i < v.size(); ++i) {
    if (kind == "AND" || kind == "NAND") r &= v[i];
    else if (kind == "OR" || kind == "NOR") r |= v[i];
    else r ^= v[i];
  }
  // The inversion comes after the whole fold: a three-input NAND of 1, 1, 1 is 0, whereas chaining
  // two-input NANDs would give 1.
  if (kind == "NAND" || kind == "NOR" || kind == "XNOR" || kind == "NOT") r = static_cast<uint16_t>(~r);
  return known[signal] = r;
}

std::map<std::string, std::string> read_pin_map(const std::string& path) {
  std::map<std::string, std::string> pins;  // bench signal -> first module pin
  std::ifstream in(path);
  std::string tag, pin, signal;
  while (in >> tag) {
    if (tag != "pin") {
      in >> pin;
      continue;
    }
    in >> pin >> signal;
    // A signal's second pin is stored under the name with "#o" appended. The test drives the plain
    // entry and prefers "#o" when reading outputs, so for a signal that is both input and output
    // the input pin has to come first in the map.
    pins.emplace(signal + (pins.count(signal) ? "#o" : ""), pin);
  }
  return pins;
}

class Iscas : public ::testing::TestWithParam<const char*> {};

TEST_P(Iscas, ConvertedCircuitSimulatesLikeTheBenchFile) {
  const std::string circuit = GetParam();
  Session s;
  ASSERT_TRUE(testing::load_netlist(s, VECTORA_ISCAS_NLD, VELQUOR_PCD_LIBRARY, circuit + ".nld"));
  const Bench b = read_bench(std::string(VECTORA_ISCAS_BENCH) + "/" + circuit + ".bench");
  const auto pins = read_pin_map(std::string(VECTORA_ISCAS_NLD) + "/" + circuit + ".map");
  // The fixed seed makes each run use the same patterns, 8 rounds of 16 for each circuit.
  std::mt19937 random(17);
  for (int round = 0; round < 8; ++round) {
    // Must be new in each round, or evaluate would return values memoised for the previous
    // patterns.
    std::map<std::string, uint16_t> known;
    for (const std::string& in : b.inputs) {
      const uint16_t bits = static_cast<uint16_t>(random());
      known[in] = bits;
      Token* pin = find_module_pin(s, pins.at(in));
      ASSERT_NE(pin, nullptr) << in;
      // Equal rails make every input bit a known 0 or 1; the outputs are compared on both rails
      // too, so a u or z there fails.
      set_bind_data(s, pin, rails(bits, bits));
    }
    for (const std::string& out : b.outputs) {
      const uint16_t want = evaluate(b, out, known);
      Token* pin = find_module_pin(s, pins.count(out + "#o") ? pins.at(out + "#o") : pins.at(out));
      ASSERT_NE(pin, nullptr) << out;
      EXPECT_EQ(get_ulong_val(s, pin), rails(want, want)) << circuit << " output " << out;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Circuits, Iscas, ::testing::Values("c17", "c432", "c499", "c880"));

#endif

}  // namespace
}  // namespace velquor::vectora
