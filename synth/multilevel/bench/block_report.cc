// One generated block through the optimizer's no-prime road, for a comparison with other
// synthesis flows: writes the block as BLIF and as a Verilog twin, and the optimized network
// as BLIF, into a folder, and prints the time and the size and depth of both in two-input
// gates.
//
//     multilevel_blocks ANDS SEED FOLDER [MODE]
//
// MODE is the don't-care mode of the driver (default 2, no prime run; 0 and 1 run prime, found
// through VELQUOR).
//
// Two-input gates: an inverter counts one, a gate of n fan-ins n - 1. Depth: an inverter is one
// level, a gate of n fan-ins a tree of two-input gates built earliest arrivals first.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

#include "prolog/memory.h"
#include "synth/multilevel/bench/block_generator.h"
#include "synth/multilevel/driver.h"

namespace velquor::multilevel {
namespace {

std::string name_of(const Pin* p) {
  static const char* const prefix[] = {"i", "n", "a", "o", "r", "d", "x"};
  return std::string(prefix[p->kind]) + std::to_string(p->id);
}

// The result gate's sources, in its fan-in order: output k is the k-th.
std::vector<const Pin*> outputs(const Network& n) {
  std::vector<const Pin*> out;
  for (const Gate* g = n.gate_root; g; g = g->next)
    if (g->kind == kResult)
      for (const Fin* f = g->fin_root; f; f = f->next) out.push_back(f->ref);
  return out;
}

// The block's inputs, which the result declares too: the don't-care road drops the pins that
// no function reads.
std::vector<std::string> input_names(const Network& n) {
  std::vector<std::string> ins;
  for (const Pin* p = n.pin_root; p; p = p->next)
    if (p->kind == kInput && p != n.const_high_pin) ins.push_back(name_of(p));
  return ins;
}

void write_blif(const Network& n, const std::vector<std::string>& inputs, const std::string& path) {
  std::ofstream b(path);
  b << ".model block\n.inputs";
  for (const std::string& i : inputs) b << ' ' << i;
  b << "\n.outputs";
  const std::vector<const Pin*> out = outputs(n);
  for (std::size_t k = 0; k < out.size(); ++k) b << " y" << k;
  b << "\n";
  if (n.const_high_pin) b << ".names " << name_of(n.const_high_pin) << "\n1\n";
  for (const Gate* g = n.gate_root; g; g = g->next) {
    if (g->kind == kResult || g->kind == kDontCare) continue;
    std::vector<std::string> ins;
    for (const Fin* f = g->fin_root; f; f = f->next) ins.push_back(name_of(f->ref));
    b << ".names";
    for (const std::string& i : ins) b << ' ' << i;
    b << ' ' << name_of(g->fout) << "\n";
    if (g->kind == kNot) {
      b << "0 1\n";
    } else if (g->kind == kAnd) {
      b << std::string(ins.size(), '1') << (ins.empty() ? "1\n" : " 1\n");
    } else {
      for (std::size_t k = 0; k < ins.size(); ++k) {
        std::string row(ins.size(), '-');
        row[k] = '1';
        b << row << " 1\n";
      }
    }
  }
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (out[k] == nullptr) {
      b << ".names y" << k << "\n";
      continue;
    }
    b << ".names " << name_of(out[k]) << " y" << k << "\n1 1\n";
  }
  b << ".end\n";
}

// The block as the Verilog twin's sums of products.
void write_verilog(const Network& n, const std::string& path) {
  std::ofstream v(path);
  const std::vector<std::string> ins = input_names(n);
  const std::vector<const Pin*> out = outputs(n);
  v << "module block(";
  for (const std::string& i : ins) v << "input " << i << ", ";
  for (std::size_t k = 0; k < out.size(); ++k) v << "output y" << k << (k + 1 < out.size() ? ", " : ");\n");
  std::function<std::string(const Pin*)> expr = [&](const Pin* p) -> std::string {
    if (p->kind == kInput) return p == n.const_high_pin ? "1'b1" : name_of(p);
    const Gate* g = p->parent;
    if (g->kind == kNot) return "~" + expr(first_source(g));
    std::string e;
    for (const Fin* f = g->fin_root; f; f = f->next)
      e += (e.empty() ? "" : g->kind == kAnd ? " & " : " | ") + expr(f->ref);
    return e.empty() ? (g->kind == kAnd ? "1'b1" : "1'b0") : "(" + e + ")";
  };
  for (std::size_t k = 0; k < out.size(); ++k) v << "  assign y" << k << " = " << expr(out[k]) << ";\n";
  v << "endmodule\n";
}

struct Size {
  long gates = 0;
  int depth = 0;
};

Size two_input_size(const Network& n) {
  std::unordered_map<const Pin*, int> level;
  std::function<int(const Pin*)> at = [&](const Pin* p) -> int {
    if (p == nullptr || p->kind == kInput) return 0;
    auto it = level.find(p);
    if (it != level.end()) return it->second;
    const Gate* g = p->parent;
    int l = 0;
    if (g->kind == kNot) {
      l = at(first_source(g)) + 1;
    } else {
      std::priority_queue<int, std::vector<int>, std::greater<int>> q;
      for (const Fin* f = g->fin_root; f; f = f->next) q.push(at(f->ref));
      while (q.size() > 1) {
        const int x = q.top();
        q.pop();
        const int y = q.top();
        q.pop();
        q.push(std::max(x, y) + 1);
      }
      l = q.empty() ? 0 : q.top();
    }
    return level[p] = l;
  };
  Size s;
  for (const Gate* g = n.gate_root; g; g = g->next) {
    if (g->kind == kNot) s.gates += 1;
    else if (g->kind == kAnd || g->kind == kOr || g->kind == kExtractedOr) s.gates += std::max(0, fin_count(g) - 1);
  }
  for (const Pin* p : outputs(n)) s.depth = std::max(s.depth, at(p));
  return s;
}

}  // namespace
}  // namespace velquor::multilevel

int main(int argc, char** argv) {
  using namespace velquor::multilevel;
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: multilevel_blocks ANDS SEED FOLDER [MODE]\n");
    return 2;
  }
  const int ands = std::atoi(argv[1]);
  const unsigned seed = static_cast<unsigned>(std::atoi(argv[2]));
  const std::string dir = argv[3];
  const int mode = argc == 5 ? std::atoi(argv[4]) : kNoPrime;
  if (ands < 1 || mode < kPrimeAllOutputs || mode > kNoPrime || velquor::prolog::init_mem(3, 1) != 0) {
    std::fprintf(stderr, "multilevel_blocks: bad size or mode, or no engine memory\n");
    return 2;
  }
  Network& n = net();
  bench::generate_block(n, 24 + ands / 50, ands, 8 + ands / 100, seed);
  const std::vector<std::string> inputs = input_names(n);
  write_blif(n, inputs, dir + "/block.blif");
  write_verilog(n, dir + "/block.v");
  const Size before = two_input_size(n);
  const auto t0 = std::chrono::steady_clock::now();
  {
    bench::Quiet quiet;
    optimize(n, mode);
  }
  const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  write_blif(n, inputs, dir + "/ours.blif");
  const Size after = two_input_size(n);
  std::printf("%.2f %ld %d %ld %d\n", t, before.gates, before.depth, after.gates, after.depth);
  return 0;
}
