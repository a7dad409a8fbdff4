// covercheck: checks a minimized cover against the PLA it came from (a test tool).
//   covercheck file.pla answer
// The answer's first cover (cover text, binary inputs, outputs last) must, for every output,
// contain the on-set and stay inside the on-set and the don't-care set. Prints
//   cubes=<n> literals=<input literals> equivalent=yes|no
// and exits 0 when equivalent, 1 when not, 2 on unreadable input. The evaluator is its own:
// cubes of two bits per input, containment by tautology of the cofactor.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "synth/twolevel/bench/pla.h"

namespace {

using Word = std::uint64_t;

// Cubes over n binary inputs: input v holds bit 2v (value 0 allowed) and bit 2v+1 (value 1).
struct Cover {
  int n = 0, W = 0;
  std::vector<Word> d;
  explicit Cover(int inputs) : n(inputs), W((2 * inputs + 63) / 64) {}
  std::size_t size() const { return W ? d.size() / W : 0; }
  const Word* cube(std::size_t i) const { return &d[i * W]; }
  void add(const Word* c) { d.insert(d.end(), c, c + W); }
};

std::vector<Word> cube_of(const std::string& in, int W) {
  std::vector<Word> c(W, 0);
  for (std::size_t v = 0; v < in.size(); ++v) {
    const std::size_t b = 2 * v;
    if (in[v] != '1') c[b / 64] |= Word{1} << (b % 64);
    if (in[v] != '0') c[(b + 1) / 64] |= Word{1} << ((b + 1) % 64);
  }
  return c;
}

int var_value(const Word* c, int v) {  // 1: x=0 only, 2: x=1 only, 3: both, 0: none
  const int b = 2 * v;
  return static_cast<int>((c[b / 64] >> (b % 64)) & 3u);
}

bool tautology(const Cover& F) {
  const std::size_t m = F.size();
  if (m == 0) return false;
  const int n = F.n;
  std::vector<int> zeros(n, 0), ones(n, 0);
  double volume = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const Word* c = F.cube(i);
    int fixed = 0;
    for (int v = 0; v < n; ++v) {
      const int x = var_value(c, v);
      if (x == 1) ++zeros[v], ++fixed;
      else if (x == 2) ++ones[v], ++fixed;
      else if (x == 0) fixed = 1 << 20;
    }
    if (fixed == 0) return true;
    if (fixed < 1000) volume += 1.0 / static_cast<double>(Word{1} << (fixed < 63 ? fixed : 63));
  }
  if (volume < 1.0 - 1e-12) return false;  // the cubes hold fewer points than the space
  int best = -1, score = -1;
  for (int v = 0; v < n; ++v)
    if (zeros[v] > 0 && ones[v] > 0 && zeros[v] + ones[v] > score) {
      score = zeros[v] + ones[v];
      best = v;
    }
  if (best < 0) return false;  // unate without the universal cube
  for (int value = 1; value <= 2; ++value) {
    Cover G(n);
    const int b = 2 * best;
    for (std::size_t i = 0; i < m; ++i) {
      const Word* c = F.cube(i);
      if ((var_value(c, best) & value) == 0) continue;
      G.add(c);
      Word* g = &G.d[G.d.size() - G.W];
      g[b / 64] |= Word{1} << (b % 64);
      g[(b + 1) / 64] |= Word{1} << ((b + 1) % 64);
    }
    if (!tautology(G)) return false;
  }
  return true;
}

// c lies inside the union of G.
bool contained(const Word* c, const Cover& G) {
  Cover H(G.n);
  for (std::size_t i = 0; i < G.size(); ++i) {
    const Word* d = G.cube(i);
    bool meets = true;
    for (int w = 0; w < G.W && meets; ++w) {
      // Disjoint when some input allows no common value.
      const Word both = c[w] & d[w];
      const Word pairs = (both | (both >> 1)) & 0x5555555555555555ull;
      const Word used = (c[w] | (c[w] >> 1)) & 0x5555555555555555ull;
      if ((pairs & used) != used) meets = false;
    }
    if (!meets) continue;
    H.add(d);
    Word* h = &H.d[H.d.size() - H.W];
    for (int v = 0; v < G.n; ++v)
      if (var_value(c, v) != 3) {
        const int b = 2 * v;
        h[b / 64] |= Word{1} << (b % 64);
        h[(b + 1) / 64] |= Word{1} << ((b + 1) % 64);
      }
  }
  return tautology(H);
}

bool read_answer(std::FILE* f, int n, int m, std::vector<std::string>* in, std::vector<std::string>* out) {
  int ch;
  while ((ch = std::fgetc(f)) != EOF && ch != '#') {
  }
  if (ch == EOF) return false;
  std::vector<int> sizes;
  std::string word;
  while ((ch = std::fgetc(f)) != EOF && ch != '\n') {
    if (ch >= '0' && ch <= '9') word.push_back(static_cast<char>(ch));
    else if (!word.empty()) sizes.push_back(std::stoi(word)), word.clear();
  }
  if (!word.empty()) sizes.push_back(std::stoi(word));
  if (static_cast<int>(sizes.size()) != n + 1 || sizes.back() != m) return false;
  std::string bits;
  const std::size_t want = static_cast<std::size_t>(2 * n + m);
  while ((ch = std::fgetc(f)) != EOF && ch != '@') {
    if (ch == '0' || ch == '1') bits.push_back(static_cast<char>(ch));
    if (bits.size() == want) {
      std::string i;
      for (int v = 0; v < n; ++v) {
        const std::string p = bits.substr(2 * v, 2);
        i += p == "01" ? '1' : p == "10" ? '0' : p == "11" ? '-' : 'x';
      }
      in->push_back(i);
      out->push_back(bits.substr(2 * n));
      bits.clear();
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: covercheck file.pla answer\n");
    return 2;
  }
  std::FILE* pf = std::fopen(argv[1], "r");
  std::FILE* af = std::strcmp(argv[2], "-") == 0 ? stdin : std::fopen(argv[2], "r");
  if (pf == nullptr || af == nullptr) {
    std::fprintf(stderr, "covercheck: cannot open the inputs\n");
    return 2;
  }
  velquor::plabench::Pla pla;
  std::string error;
  if (!velquor::plabench::read_pla(pf, &pla, &error)) {
    std::fprintf(stderr, "covercheck: %s\n", error.c_str());
    return 2;
  }
  std::vector<std::string> ans_in, ans_out;
  if (!read_answer(af, pla.inputs, pla.outputs, &ans_in, &ans_out)) {
    std::fprintf(stderr, "covercheck: the answer does not fit the PLA\n");
    return 2;
  }
  const int n = pla.inputs, W = (2 * n + 63) / 64;
  long literals = 0;
  for (const auto& i : ans_in)
    for (char c : i) literals += (c == '0' || c == '1');
  bool equivalent = true;
  for (int j = 0; j < pla.outputs && equivalent; ++j) {
    Cover on(n), dc(n), ans(n);
    for (const auto& row : pla.rows) {
      const std::vector<Word> c = cube_of(row.in, W);
      if (row.out[j] == '1') on.add(c.data());
      if (row.out[j] == '-') dc.add(c.data());
    }
    for (std::size_t k = 0; k < ans_in.size(); ++k) {
      if (ans_out[k][j] != '1') continue;
      if (ans_in[k].find('x') != std::string::npos) continue;  // an empty cube holds no point
      ans.add(cube_of(ans_in[k], W).data());
    }
    Cover allowed = on, covering = ans;
    allowed.d.insert(allowed.d.end(), dc.d.begin(), dc.d.end());
    covering.d.insert(covering.d.end(), dc.d.begin(), dc.d.end());
    for (std::size_t k = 0; k < ans.size() && equivalent; ++k)
      if (!contained(ans.cube(k), allowed)) equivalent = false;
    for (std::size_t k = 0; k < on.size() && equivalent; ++k)
      if (!contained(on.cube(k), covering)) equivalent = false;
  }
  std::printf("cubes=%zu literals=%ld equivalent=%s\n", ans_in.size(), literals, equivalent ? "yes" : "no");
  return equivalent ? 0 : 1;
}
