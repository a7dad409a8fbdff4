// The improvement loop: expand, irredundant and reduce repeated while the cover shrinks, then
// the last attempts (every cube reduced on its own and the pieces expanded together) and a
// sparse finish that trades output positions for fewer literals.
//
// The loop works on flat copies of the cubes outside the arena: it allocates and frees a great
// many short-lived cubes, and its result is handed back as one new cover.
#include <algorithm>
#include <cstring>
#include <functional>
#include <cstdlib>

#include "synth/cube/algorithms.h"
#include "synth/cube/flat_cover.h"
#include "synth/cube/poll.h"

namespace velquor::cube {
namespace {

// One run of the loop: the flat tables and work account, and the walk's shuffle seed. When the
// seed is non-zero, the orders of reduce and expand are shuffled with it: another walk through
// the same cover that may leave a local minimum.
struct LoopRun : FlatRun {
  using FlatRun::FlatRun;
  std::uint32_t shuffle = 0;
};

// The cubes of F not marked gone, in their order.
FlatCover cubes_kept(const FlatCover& F, const std::vector<char>& gone) {
  FlatCover out;
  for (int k = 0; k < F.n(); ++k)
    if (!gone[static_cast<std::size_t>(k)]) out.push(F.at(k));
  return out;
}

void maybe_shuffle(LoopRun& run, std::vector<int>& order) {
  if (run.shuffle == 0) return;
  std::uint32_t x = run.shuffle;
  for (std::size_t k = order.size(); k > 1; --k) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    std::swap(order[k - 1], order[x % k]);
  }
  run.shuffle = x == 0 ? 1 : x;
}

int bits_in(const LoopRun& run, const Word* c) {
  int n = 0;
  for (int k = 0; k < run.W; ++k) n += raw::bit_count(c[k]);
  return n;
}

int literals(const LoopRun& run, const Word* c) {
  int n = 0;
  each_open_part(run, c, [&](int i) { n += i < run.literal_parts ? 1 : 0; });
  return n;
}

struct Cost {
  int cubes = 0;
  long lits = 0;
  bool operator<(const Cost& o) const { return cubes != o.cubes ? cubes < o.cubes : lits < o.lits; }
};

Cost cost(LoopRun& run, const FlatCover& F) {
  Cost k;
  k.cubes = F.n();
  for (int j = 0; j < F.n(); ++j) k.lits += literals(run, F.at(j));
  return k;
}

// The blocking (off-set) cover with, per position, the off-set cubes holding it.
struct Blocking {
  FlatCover R;
  std::vector<const Word*> rows;  // R's cubes
  std::vector<char> empty_part;   // rows_with_empty_part(rows)
  std::vector<std::vector<int>> holding;
};

// Grows cube F[k] into a prime against the off-set: first towards the other cubes still to be
// covered (the one whose inclusion covers most of the others first), then position by
// position, the positions most often present in the cover first.
void expand_cube(LoopRun& run, const FlatCover& F, int k, const std::vector<char>& done, const Blocking& B,
                 const std::vector<int>& position_order, bool inputs_only, std::vector<Word>& raise) {
  const FlatCover& R = B.R;
  const int m = R.n();
  raise.assign(F.at(k), F.at(k) + run.W);
  std::vector<Word> free(static_cast<std::size_t>(run.W));
  for (int j = 0; j < run.W; ++j) free[static_cast<std::size_t>(j)] = run.full[static_cast<std::size_t>(j)] & ~raise[static_cast<std::size_t>(j)];
  if (inputs_only && run.literal_parts < Nof_parts) {
    const int last = Nof_parts - 1;
    for (int w = Part_spans[last].w0; w <= Part_spans[last].w1; ++w)
      free[static_cast<std::size_t>(w)] &= ~raw::part_word_mask(last, w);
  }
  // rd: per off-set cube, the parts in which it misses the raise.
  std::vector<int> rd;
  std::vector<Word> blocked;
  auto lower = [&]() {
    for (int j = 0; j < run.W; ++j) free[static_cast<std::size_t>(j)] &= ~blocked[static_cast<std::size_t>(j)];
  };
  blocking(raise.data(), B.rows, B.empty_part, rd, blocked);
  run.work(m / 4 + 1);
  for (int r = 0; r < m; ++r)
    if (rd[static_cast<std::size_t>(r)] == 0) return;  // not an implicant: leave it alone
  lower();

  std::vector<Word> s(static_cast<std::size_t>(run.W));
  auto within = [&](const Word* d, const std::vector<Word>& lim) {
    for (int j = 0; j < run.W; ++j)
      if (d[j] & ~lim[static_cast<std::size_t>(j)]) return false;
    return true;
  };
  if (!inputs_only) {
    std::vector<int> cand;
    std::vector<Word> reach(static_cast<std::size_t>(run.W));
    auto refresh = [&](std::vector<int>& list) {
      for (int j = 0; j < run.W; ++j) reach[static_cast<std::size_t>(j)] = raise[static_cast<std::size_t>(j)] | free[static_cast<std::size_t>(j)];
      std::vector<int> kept;
      for (int j : list)
        if (within(F.at(j), reach) && !within(F.at(j), raise)) kept.push_back(j);
      list.swap(kept);
    };
    for (int j = 0; j < F.n(); ++j)
      if (j != k && !done[static_cast<std::size_t>(j)]) cand.push_back(j);
    refresh(cand);
    while (!cand.empty() && !run.stop) {
      // Score: how many candidates the raise towards each would cover.
      const int nc = static_cast<int>(cand.size());
      std::vector<int> score(static_cast<std::size_t>(nc), 0);
      for (int a = 0; a < nc; ++a) {
        for (int j = 0; j < run.W; ++j) s[static_cast<std::size_t>(j)] = raise[static_cast<std::size_t>(j)] | F.at(cand[static_cast<std::size_t>(a)])[j];
        for (int b = 0; b < nc; ++b)
          if (within(F.at(cand[static_cast<std::size_t>(b)]), s)) ++score[static_cast<std::size_t>(a)];
      }
      run.work(static_cast<long>(nc) * nc / 16 + 1);
      std::vector<int> by(static_cast<std::size_t>(nc));
      for (int a = 0; a < nc; ++a) by[static_cast<std::size_t>(a)] = a;
      std::stable_sort(by.begin(), by.end(), [&](int x, int y) { return score[static_cast<std::size_t>(x)] > score[static_cast<std::size_t>(y)]; });
      int chosen = -1;
      std::vector<char> infeasible(static_cast<std::size_t>(nc), 0);
      for (int a : by) {
        const Word* d = F.at(cand[static_cast<std::size_t>(a)]);
        int changed_parts = 0;
        for (int i = 0; i < Nof_parts; ++i)
          if (!raw::sharp_part_zero(d, raise.data(), i)) ++changed_parts;
        for (int j = 0; j < run.W; ++j) s[static_cast<std::size_t>(j)] = raise[static_cast<std::size_t>(j)] | d[j];
        bool ok = true;
        for (int r = 0; r < m && ok; ++r)
          if (rd[static_cast<std::size_t>(r)] <= changed_parts && !disjoint(s.data(), R.at(r))) ok = false;
        run.work(m / 8 + 1);
        if (ok) {
          chosen = a;
          break;
        }
        infeasible[static_cast<std::size_t>(a)] = 1;
        if (run.stop) break;
      }
      if (chosen < 0) break;
      const Word* d = F.at(cand[static_cast<std::size_t>(chosen)]);
      for (int j = 0; j < run.W; ++j) {
        raise[static_cast<std::size_t>(j)] |= d[j];
        free[static_cast<std::size_t>(j)] &= ~raise[static_cast<std::size_t>(j)];
      }
      blocking(raise.data(), B.rows, B.empty_part, rd, blocked);
      run.work(m / 4 + 1);
      lower();
      std::vector<int> rest;
      for (int a = 0; a < nc; ++a)
        if (!infeasible[static_cast<std::size_t>(a)]) rest.push_back(cand[static_cast<std::size_t>(a)]);
      cand.swap(rest);
      refresh(cand);
    }
  }
  // Position by position.
  for (int p : position_order) {
    if (run.stop) break;
    if (!(free[static_cast<std::size_t>(p / 32)] & (0x80000000u >> (p % 32)))) continue;
    const int i = run.part_of[static_cast<std::size_t>(p)];
    bool ok = true;
    const auto& hold = B.holding[static_cast<std::size_t>(p)];
    for (int r : hold)
      if (rd[static_cast<std::size_t>(r)] == 1 && raw::and_part_zero(raise.data(), R.at(r), i)) {
        ok = false;
        break;
      }
    run.work(static_cast<long>(hold.size()) / 16 + 1);
    if (!ok) continue;
    for (int r : hold)
      if (raw::and_part_zero(raise.data(), R.at(r), i)) --rd[static_cast<std::size_t>(r)];
    raise[static_cast<std::size_t>(p / 32)] |= 0x80000000u >> (p % 32);
  }
}

// Every cube of F grown into a prime, the largest cubes first; cubes inside an earlier prime
// are not grown again. `covers` gets, per prime, the number of cubes of F inside it.
FlatCover expand(LoopRun& run, const FlatCover& F, const Blocking& B, bool inputs_only, std::vector<int>* covers = nullptr) {
  const int n = F.n();
  std::vector<int> order(static_cast<std::size_t>(n)), size(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k, size[static_cast<std::size_t>(k)] = bits_in(run, F.at(k));
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return size[static_cast<std::size_t>(a)] > size[static_cast<std::size_t>(b)]; });
  maybe_shuffle(run, order);
  // Positions by how many of the cubes still to cover hold them, most first: raising those
  // makes room for the cubes that are left.
  std::vector<int> count(static_cast<std::size_t>(Nof_positions), 0), porder(static_cast<std::size_t>(Nof_positions));
  auto tally = [&](int j, int d) {
    const Word* c = F.at(j);
    for (int w = 0; w < run.W; ++w)
      for (Word x = c[w]; x != 0; x &= ~(0x80000000u >> __builtin_clz(x)))
        count[static_cast<std::size_t>(32 * w + __builtin_clz(x))] += d;
  };
  for (int j = 0; j < n; ++j) tally(j, 1);
  std::vector<char> done(static_cast<std::size_t>(n), 0);
  FlatCover out;
  std::vector<Word> prime;
  for (int k : order) {
    if (done[static_cast<std::size_t>(k)]) continue;
    if (run.stop) {
      prime.assign(F.at(k), F.at(k) + run.W);
    } else {
      for (int p = 0; p < Nof_positions; ++p) porder[static_cast<std::size_t>(p)] = p;
      std::stable_sort(porder.begin(), porder.end(), [&](int a, int b) { return count[static_cast<std::size_t>(a)] > count[static_cast<std::size_t>(b)]; });
      run.work(Nof_positions / 16 + 1);
      expand_cube(run, F, k, done, B, porder, inputs_only, prime);
    }
    int inside = 0;
    for (int j = 0; j < n; ++j)
      if (raw::covered(F.at(j), prime.data())) {
        if (!done[static_cast<std::size_t>(j)]) ++inside, tally(j, -1);
        done[static_cast<std::size_t>(j)] = 1;
      }
    if (!done[static_cast<std::size_t>(k)]) tally(k, -1);
    done[static_cast<std::size_t>(k)] = 1;
    out.push(prime.data());
    if (covers) covers->push_back(inside);
  }
  // A prime grown early may lie inside one grown later.
  FlatCover kept;
  std::vector<int> kept_covers;
  const int m = out.n();
  for (int a = 0; a < m; ++a) {
    bool inside = false;
    for (int b = 0; b < m && !inside; ++b) {
      if (a == b || !raw::covered(out.at(a), out.at(b))) continue;
      inside = !raw::covered(out.at(b), out.at(a)) || b < a;
    }
    if (!inside) {
      kept.push(out.at(a));
      if (covers) kept_covers.push_back((*covers)[static_cast<std::size_t>(a)]);
    }
  }
  if (covers) covers->swap(kept_covers);
  return kept;
}

// Minimum set cover of the rows by the columns (each row lists its columns): exact by branch and
// bound when small, greedy otherwise. Returns the chosen columns.
struct SetCover {
  const bool* stop = nullptr;  // the run's stop flag
  FlatRun* account = nullptr;  // where the deep search counts its work
  std::vector<std::vector<int>> rows;
  std::vector<int> weight;  // tie-break: smaller total weight
  int ncols = 0;
  std::vector<int> best;
  long best_w = 0;
  long nodes = 0;

  void search(std::vector<char>& chosen, std::vector<int>& picked, long w, const std::vector<char>& rowdone) {
    if (++nodes > 200000 || *stop) return;
    // First uncovered row with fewest columns.
    int pick = -1;
    std::size_t fewest = 0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (rowdone[r]) continue;
      bool hit = false;
      for (int c : rows[r])
        if (chosen[static_cast<std::size_t>(c)]) {
          hit = true;
          break;
        }
      if (hit) continue;
      if (pick < 0 || rows[r].size() < fewest) pick = static_cast<int>(r), fewest = rows[r].size();
    }
    if (pick < 0) {
      const std::size_t k = picked.size();
      if (k < best.size() || (k == best.size() && w < best_w)) best = picked, best_w = w;
      return;
    }
    // Every branch adds a column.
    if (picked.size() + 1 > best.size()) return;
    for (int c : rows[static_cast<std::size_t>(pick)]) {
      chosen[static_cast<std::size_t>(c)] = 1;
      picked.push_back(c);
      search(chosen, picked, w + weight[static_cast<std::size_t>(c)], rowdone);
      picked.pop_back();
      chosen[static_cast<std::size_t>(c)] = 0;
    }
  }

  std::vector<int> greedy() {
    std::vector<char> rowdone(rows.size(), 0), chosen(static_cast<std::size_t>(ncols), 0);
    std::vector<int> picked;
    std::size_t left = rows.size();
    std::vector<std::vector<int>> col_rows(static_cast<std::size_t>(ncols));
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (int c : rows[r]) col_rows[static_cast<std::size_t>(c)].push_back(static_cast<int>(r));
    while (left > 0) {
      // Rows with a single column force it.
      int take = -1;
      for (std::size_t r = 0; r < rows.size() && take < 0; ++r)
        if (!rowdone[r] && rows[r].size() == 1) take = rows[r][0];
      if (take < 0) {
        double best_score = -1;
        for (int c = 0; c < ncols; ++c) {
          if (chosen[static_cast<std::size_t>(c)]) continue;
          double sc = 0;
          for (int r : col_rows[static_cast<std::size_t>(c)])
            if (!rowdone[static_cast<std::size_t>(r)]) sc += 1.0 / static_cast<double>(rows[static_cast<std::size_t>(r)].size());
          if (sc > best_score + 1e-12) best_score = sc, take = c;
        }
      }
      chosen[static_cast<std::size_t>(take)] = 1;
      picked.push_back(take);
      for (int r : col_rows[static_cast<std::size_t>(take)])
        if (!rowdone[static_cast<std::size_t>(r)]) rowdone[static_cast<std::size_t>(r)] = 1, --left;
    }
    // Drop picks whose rows are all covered by the other picks, the last picked first.
    std::vector<int> hits(rows.size(), 0);
    for (int c : picked)
      for (int r : col_rows[static_cast<std::size_t>(c)]) ++hits[static_cast<std::size_t>(r)];
    std::vector<int> kept;
    for (std::size_t a = picked.size(); a-- > 0;) {
      const int c = picked[a];
      bool needed = false;
      for (int r : col_rows[static_cast<std::size_t>(c)])
        if (hits[static_cast<std::size_t>(r)] == 1) needed = true;
      if (needed) {
        kept.push_back(c);
      } else {
        for (int r : col_rows[static_cast<std::size_t>(c)]) --hits[static_cast<std::size_t>(r)];
      }
    }
    return kept;
  }

  // Rows that hold another row add nothing: covering the smaller one covers them.
  void drop_dominated_rows() {
    std::sort(rows.begin(), rows.end(), [](const std::vector<int>& a, const std::vector<int>& b) {
      return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    std::vector<std::vector<int>> kept;
    std::vector<std::vector<int>> col_kept(static_cast<std::size_t>(ncols));
    for (auto& r : rows) {
      bool held = false;
      // A kept row inside r shares r's column with the fewest kept rows.
      int c0 = r[0];
      for (int c : r)
        if (col_kept[static_cast<std::size_t>(c)].size() < col_kept[static_cast<std::size_t>(c0)].size()) c0 = c;
      for (int k : col_kept[static_cast<std::size_t>(c0)]) {
        const auto& q = kept[static_cast<std::size_t>(k)];
        if (std::includes(r.begin(), r.end(), q.begin(), q.end())) {
          held = true;
          break;
        }
      }
      if (held) continue;
      for (int c : r) col_kept[static_cast<std::size_t>(c)].push_back(static_cast<int>(kept.size()));
      kept.push_back(std::move(r));
    }
    rows.swap(kept);
  }

  // Branch and bound on fewest columns only, with a bound from rows that share no column;
  // `limit` nodes at most, starting from the greedy answer.
  std::vector<int> solve_deep(long limit) {
    drop_dominated_rows();
    best = greedy();
    // A node walks every row: the limit keeps the whole search to some 3 x 10^7 steps.
    long entries = 1;
    for (const auto& r : rows) entries += static_cast<long>(r.size());
    limit = std::min(limit, 30000000L / entries + 1);
    std::vector<char> chosen(static_cast<std::size_t>(ncols), 0);
    std::vector<int> picked;
    long left = limit;
    std::vector<char> used(static_cast<std::size_t>(ncols), 0);
    std::vector<int> open;
    std::function<void()> go = [&]() {
      if (--left < 0 || *stop) return;
      if (account) account->work(static_cast<long>(rows.size()) / 32 + 1);
      open.clear();
      for (std::size_t r = 0; r < rows.size(); ++r) {
        bool hit = false;
        for (int c : rows[r])
          if (chosen[static_cast<std::size_t>(c)]) {
            hit = true;
            break;
          }
        if (!hit) open.push_back(static_cast<int>(r));
      }
      if (open.empty()) {
        if (picked.size() < best.size()) best = picked;
        return;
      }
      // Rows in open are in order of size: the first fit gives a fair bound.
      std::fill(used.begin(), used.end(), 0);
      std::size_t bound = 0;
      for (int r : open) {
        bool free_row = true;
        for (int c : rows[static_cast<std::size_t>(r)])
          if (used[static_cast<std::size_t>(c)]) {
            free_row = false;
            break;
          }
        if (!free_row) continue;
        ++bound;
        for (int c : rows[static_cast<std::size_t>(r)]) used[static_cast<std::size_t>(c)] = 1;
      }
      if (picked.size() + bound >= best.size()) return;
      const std::vector<int> branch = rows[static_cast<std::size_t>(open[0])];
      std::vector<int> gain(branch.size(), 0);
      for (int r : open)
        for (std::size_t a = 0; a < branch.size(); ++a)
          if (std::binary_search(rows[static_cast<std::size_t>(r)].begin(), rows[static_cast<std::size_t>(r)].end(), branch[a])) ++gain[a];
      std::vector<std::size_t> by(branch.size());
      for (std::size_t a = 0; a < by.size(); ++a) by[a] = a;
      std::stable_sort(by.begin(), by.end(), [&](std::size_t x, std::size_t y) { return gain[x] > gain[y]; });
      for (std::size_t a : by) {
        const int c = branch[a];
        chosen[static_cast<std::size_t>(c)] = 1;
        picked.push_back(c);
        go();
        picked.pop_back();
        chosen[static_cast<std::size_t>(c)] = 0;
        if (left < 0) return;
      }
    };
    go();
    return best;
  }

  std::vector<int> solve() {
    std::vector<int> g = greedy();
    if (ncols > 40 || rows.size() > 2000) return g;
    best = g;
    best_w = 0;
    for (int c : g) best_w += weight[static_cast<std::size_t>(c)];
    std::vector<char> chosen(static_cast<std::size_t>(ncols), 0), rowdone(rows.size(), 0);
    std::vector<int> picked;
    search(chosen, picked, 0, rowdone);
    return best;
  }
};

// Pieces of cube c outside cube q (disjoint), appended to out.
void sharp_pieces(LoopRun& run, const Word* c, const Word* q, FlatCover& out) {
  std::vector<Word> keep(c, c + run.W), piece(static_cast<std::size_t>(run.W));
  for (int i = 0; i < Nof_parts; ++i) {
    if (raw::sharp_part_zero(keep.data(), q, i)) continue;
    piece = keep;
    for (int w = Part_spans[i].w0; w <= Part_spans[i].w1; ++w) {
      const Word pm = raw::part_word_mask(i, w);
      piece[static_cast<std::size_t>(w)] &= ~(q[w] & pm);
      keep[static_cast<std::size_t>(w)] &= ~pm | q[w];
    }
    out.push(piece.data());
  }
}

// Without the cubes that the others and D cover: the cubes no others cover stay, those that
// the staying ones cover go, and among the rest a smallest set that covers what they must is
// chosen as a covering problem over pieces of their uncovered regions.
FlatCover irredundant(LoopRun& run, const FlatCover& F, const FlatCover& D) {
  const int n = F.n();
  std::vector<char> essential(static_cast<std::size_t>(n), 0);
  FlatCover none;
  for (int k = 0; k < n; ++k) {
    if (run.stop) return F;
    essential[static_cast<std::size_t>(k)] = covered_by(run, F.at(k), F, k, D) ? 0 : 1;
  }
  FlatCover E, ED;
  for (int k = 0; k < n; ++k)
    if (essential[static_cast<std::size_t>(k)]) E.push(F.at(k));
  ED = E;
  ED.w.insert(ED.w.end(), D.w.begin(), D.w.end());
  std::vector<int> partial;
  for (int k = 0; k < n; ++k) {
    if (essential[static_cast<std::size_t>(k)]) continue;
    if (run.stop) return F;
    if (!covered_by(run, F.at(k), ED, -1, none)) partial.push_back(k);
  }
  if (partial.empty()) return E;
  // Regions: each partially redundant cube minus E and D, cut along the other such cubes.
  const int np = static_cast<int>(partial.size());
  SetCover sc;
  sc.stop = &run.stop;
  sc.ncols = np;
  for (int a = 0; a < np; ++a) sc.weight.push_back(literals(run, F.at(partial[static_cast<std::size_t>(a)])));
  bool too_big = false;
  const std::size_t cap = 20000;
  std::vector<Word> t(static_cast<std::size_t>(run.W));
  for (int a = 0; a < np && !too_big; ++a) {
    const Word* c = F.at(partial[static_cast<std::size_t>(a)]);
    FlatCover pieces;
    pieces.push(c);
    for (int q = 0; q < ED.n() && !too_big; ++q) {
      const Word* x = ED.at(q);
      FlatCover next;
      for (int u = 0; u < pieces.n(); ++u) {
        if (disjoint(pieces.at(u), x)) {
          next.push(pieces.at(u));
        } else if (!raw::covered(pieces.at(u), x)) {
          sharp_pieces(run, pieces.at(u), x, next);
        }
      }
      pieces = std::move(next);
      run.work(pieces.n() / 8 + 1);
      if (static_cast<std::size_t>(pieces.n()) > cap || run.stop) too_big = true;
    }
    for (int b = 0; b < np && !too_big; ++b) {
      if (b == a) continue;
      const Word* x = F.at(partial[static_cast<std::size_t>(b)]);
      FlatCover next;
      for (int u = 0; u < pieces.n(); ++u) {
        const Word* pc = pieces.at(u);
        if (disjoint(pc, x) || raw::covered(pc, x)) {
          next.push(pc);
        } else {
          for (int j = 0; j < run.W; ++j) t[static_cast<std::size_t>(j)] = pc[j] & x[j];
          next.push(t.data());
          sharp_pieces(run, pc, x, next);
        }
      }
      pieces = std::move(next);
      run.work(pieces.n() / 8 + 1);
      if (static_cast<std::size_t>(pieces.n()) > cap || run.stop) too_big = true;
    }
    if (too_big) break;
    for (int u = 0; u < pieces.n(); ++u) {
      std::vector<int> cols;
      for (int b = 0; b < np; ++b)
        if (raw::covered(pieces.at(u), F.at(partial[static_cast<std::size_t>(b)]))) cols.push_back(b);
      sc.rows.push_back(std::move(cols));
    }
    if (sc.rows.size() > 4 * cap) too_big = true;
  }
  std::vector<int> chosen;
  if (too_big) {
    // The plain way: drop the smallest partially redundant cubes one after the other.
    std::vector<int> order = partial;
    std::stable_sort(order.begin(), order.end(), [&](int x, int y) { return bits_in(run, F.at(x)) < bits_in(run, F.at(y)); });
    std::vector<char> gone;
    drop_covered_in_order(run, F, order, D, gone);
    return cubes_kept(F, gone);
  }
  // Equal rows once.
  std::sort(sc.rows.begin(), sc.rows.end());
  sc.rows.erase(std::unique(sc.rows.begin(), sc.rows.end()), sc.rows.end());
  chosen = sc.solve();
  std::sort(chosen.begin(), chosen.end());
  FlatCover out;
  std::vector<char> pick(static_cast<std::size_t>(n), 0);
  for (int k = 0; k < n; ++k) pick[static_cast<std::size_t>(k)] = essential[static_cast<std::size_t>(k)];
  for (int c : chosen) pick[static_cast<std::size_t>(partial[static_cast<std::size_t>(c)])] = 1;
  for (int k = 0; k < n; ++k)
    if (pick[static_cast<std::size_t>(k)]) out.push(F.at(k));
  return out;
}

// Each cube in turn shrunk against the others (already shrunk) and D: the largest cube first,
// then the others by their distance from it, the nearest first.
FlatCover reduce(LoopRun& run, const FlatCover& F, const FlatCover& D) {
  const int n = F.n();
  std::vector<int> order(static_cast<std::size_t>(n)), size(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k, size[static_cast<std::size_t>(k)] = bits_in(run, F.at(k));
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return size[static_cast<std::size_t>(a)] > size[static_cast<std::size_t>(b)]; });
  if (n > 0) {
    // The largest cube first, then the others by their distance from it, the nearest first.
    const Word* big = F.at(order[0]);
    std::vector<int> dist(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) dist[static_cast<std::size_t>(k)] = distance(big, F.at(k), Nof_parts + 1);
    std::stable_sort(order.begin() + 1, order.end(), [&](int a, int b) { return dist[static_cast<std::size_t>(a)] < dist[static_cast<std::size_t>(b)]; });
  }
  maybe_shuffle(run, order);
  FlatCover G = F;
  std::vector<char> gone;
  reduce_in_order(run, G, order, D, gone);
  return cubes_kept(G, gone);
}

// Every cube reduced against the unchanged others; the pieces that shrank are grown together,
// and the primes that take in two or more of them join the cover before an irredundant pass.
FlatCover last_gasp(LoopRun& run, const FlatCover& F, const FlatCover& D, const Blocking& B) {
  const int n = F.n();
  FlatCover G;
  std::vector<Word> r;
  for (int k = 0; k < n && !run.stop; ++k) {
    reduce_cube(run, F.at(k), F, k, D, r);
    if (!raw::is_null(r.data()) && std::memcmp(r.data(), F.at(k), sizeof(Word) * static_cast<std::size_t>(run.W)) != 0)
      G.push(r.data());
  }
  if (G.n() < 2 || run.stop) return F;
  std::vector<int> covers;
  const FlatCover P = expand(run, G, B, false, &covers);
  FlatCover H = F;
  bool added = false;
  for (int a = 0; a < P.n(); ++a)
    if (covers[static_cast<std::size_t>(a)] >= 2) H.push(P.at(a)), added = true;
  if (!added || run.stop) return F;
  return irredundant(run, H, D);
}

// Fewer output positions where the others cover them, then the inputs raised again.
FlatCover make_sparse(LoopRun& run, const FlatCover& F, const FlatCover& D, const Blocking& B) {
  if (run.literal_parts >= Nof_parts) return F;
  const int last = Nof_parts - 1;
  FlatCover G = F;
  const int n = G.n();
  std::vector<char> gone(static_cast<std::size_t>(n), 0);
  std::vector<Word> t(static_cast<std::size_t>(run.W));
  for (int k = 0; k < n && !run.stop; ++k) {
    Word* c = G.at(k);
    for (int j = 0; j < Part_sizes[last] && !run.stop; ++j) {
      const int p = Part_starts[last] + j;
      const Word bit = 0x80000000u >> (p % 32);
      if (!(c[p / 32] & bit)) continue;
      std::memcpy(t.data(), c, sizeof(Word) * static_cast<std::size_t>(run.W));
      for (int w = Part_spans[last].w0; w <= Part_spans[last].w1; ++w)
        t[static_cast<std::size_t>(w)] &= ~raw::part_word_mask(last, w);
      t[static_cast<std::size_t>(p / 32)] |= bit;
      FlatCover others;
      for (int x = 0; x < n; ++x)
        if (x != k && !gone[static_cast<std::size_t>(x)]) others.push(G.at(x));
      if (covered_by(run, t.data(), others, -1, D)) c[p / 32] &= ~bit;
    }
    if (raw::part_zero(c, last)) gone[static_cast<std::size_t>(k)] = 1;
  }
  if (run.stop) return F;
  return expand(run, cubes_kept(G, gone), B, true);
}

// All primes of the function that the off-set R leaves, when there are few: the product over
// R's cubes of the sums of the parts outside each, multiplied out with absorbed terms dropped
// (any product of sums of such a function multiplied out that way gives every prime). Empty
// when they grow past `cap`.
FlatCover all_primes(LoopRun& run, const Blocking& B, int cap) {
  FlatCover terms;
  terms.push(run.full.data());
  std::vector<Word> t(static_cast<std::size_t>(run.W));
  for (int r = 0; r < B.R.n() && !run.stop; ++r) {
    const Word* x = B.R.at(r);
    FlatCover kept, fresh;
    for (int a = 0; a < terms.n(); ++a) {
      const Word* c = terms.at(a);
      if (disjoint(c, x)) {
        kept.push(c);
        continue;
      }
      for (int i = 0; i < Nof_parts; ++i) {
        if (part_full(run, x, i)) continue;
        std::memcpy(t.data(), c, sizeof(Word) * static_cast<std::size_t>(run.W));
        for (int w = Part_spans[i].w0; w <= Part_spans[i].w1; ++w)
          t[static_cast<std::size_t>(w)] &= ~(x[w] & raw::part_word_mask(i, w));
        if (!raw::part_zero(t.data(), i)) fresh.push(t.data());
      }
    }
    // Only new terms can be absorbed: a kept term inside a new one would have been inside the
    // term that the new one came from.
    const int nk = kept.n(), nf = fresh.n();
    if (nk + nf > 4 * cap) return FlatCover{};
    std::vector<char> gone(static_cast<std::size_t>(nf), 0);
    for (int a = 0; a < nf && !run.stop; ++a) {
      run.work((nk + nf) / 64 + 1);
      const Word* c = fresh.at(a);
      for (int b = 0; b < nk && !gone[static_cast<std::size_t>(a)]; ++b)
        if (raw::covered(c, kept.at(b))) gone[static_cast<std::size_t>(a)] = 1;
      for (int b = 0; b < nf && !gone[static_cast<std::size_t>(a)]; ++b) {
        if (b == a || gone[static_cast<std::size_t>(b)] || !raw::covered(c, fresh.at(b))) continue;
        if (!raw::covered(fresh.at(b), c) || b < a) gone[static_cast<std::size_t>(a)] = 1;
      }
    }
    for (int a = 0; a < nf; ++a)
      if (!gone[static_cast<std::size_t>(a)]) kept.push(fresh.at(a));
    terms = std::move(kept);
    if (terms.n() > cap) return FlatCover{};
  }
  if (run.stop) return FlatCover{};
  return terms;
}

// A cover chosen among all primes as a covering problem over the points of F outside D, when
// the input space is small enough to walk; empty otherwise.
FlatCover prime_cover(LoopRun& run, const FlatCover& F, const FlatCover& D, const Blocking& B) {
  const bool outputs = run.literal_parts < Nof_parts;
  const int nin = outputs ? run.literal_parts : Nof_parts;
  long points = 1;
  for (int i = 0; i < nin; ++i) {
    points *= Part_sizes[i];
    if (points > 4096) return FlatCover{};
  }
  const FlatCover P = all_primes(run, B, 4000);
  const int np = P.n();
  if (np == 0) return FlatCover{};
  const int last = Nof_parts - 1;
  SetCover sc;
  sc.stop = &run.stop;
  sc.account = &run;
  sc.ncols = np;
  for (int a = 0; a < np; ++a) sc.weight.push_back(literals(run, P.at(a)));
  std::vector<int> digit(static_cast<std::size_t>(nin), 0);
  std::vector<Word> m(static_cast<std::size_t>(run.W)), on(static_cast<std::size_t>(run.W)), dc(static_cast<std::size_t>(run.W));
  std::vector<int> holding;
  auto inputs_inside = [&](const Word* c) {
    for (int i = 0; i < nin; ++i) {
      const int p = Part_starts[i] + digit[static_cast<std::size_t>(i)];
      if (!(c[p / 32] & (0x80000000u >> (p % 32)))) return false;
    }
    return true;
  };
  auto outputs_of = [&](const FlatCover& C, std::vector<Word>& acc) {
    std::fill(acc.begin(), acc.end(), 0);
    for (int k = 0; k < C.n(); ++k) {
      const Word* c = C.at(k);
      if (!inputs_inside(c)) continue;
      if (!outputs) {
        acc[0] = 1;
        return;
      }
      for (int w = Part_spans[last].w0; w <= Part_spans[last].w1; ++w) acc[static_cast<std::size_t>(w)] |= c[w] & raw::part_word_mask(last, w);
    }
  };
  for (long q = 0; q < points && !run.stop; ++q) {
    outputs_of(F, on);
    outputs_of(D, dc);
    run.work((F.n() + D.n()) / 16 + 1);
    holding.clear();
    for (int a = 0; a < np; ++a)
      if (inputs_inside(P.at(a))) holding.push_back(a);
    if (!outputs) {
      if (on[0] && !dc[0]) sc.rows.push_back(holding);
    } else {
      for (int j = 0; j < Part_sizes[last]; ++j) {
        const int p = Part_starts[last] + j;
        const Word bit = 0x80000000u >> (p % 32);
        if (!(on[static_cast<std::size_t>(p / 32)] & bit) || (dc[static_cast<std::size_t>(p / 32)] & bit)) continue;
        std::vector<int> row;
        for (int a : holding)
          if (P.at(a)[p / 32] & bit) row.push_back(a);
        if (row.empty()) return FlatCover{};  // R does not leave this point: no answer here
        sc.rows.push_back(std::move(row));
      }
    }
    if (sc.rows.size() > 200000) return FlatCover{};
    // The next input point.
    for (int i = nin; i-- > 0;) {
      if (++digit[static_cast<std::size_t>(i)] < Part_sizes[i]) break;
      digit[static_cast<std::size_t>(i)] = 0;
    }
  }
  if (run.stop) return FlatCover{};
  std::vector<int> chosen = sc.solve_deep(20000);
  std::sort(chosen.begin(), chosen.end());
  FlatCover out;
  for (int a : chosen) out.push(P.at(a));
  return out;
}

FlatCover from_list(Obj list) {
  FlatCover c;
  for (Obj x = list; x != 0; x = cdr(x))
    if (!raw::is_null(words(car(x)))) c.push(words(car(x)));
  return c;
}

Obj to_list(const FlatCover& c) {
  Obj head = 0;
  for (int k = c.n(); k-- > 0;) {
    const Obj cube = cube_alloc();
    std::memcpy(words(cube), c.at(k), sizeof(Word) * static_cast<std::size_t>(Cube_words));
    head = cons(cube, head);
  }
  return head;
}

}  // namespace

long cover_literals(Obj cover) {
  const int counted = Nof_parts > 1 ? Nof_parts - 1 : Nof_parts;
  std::vector<Word> full(static_cast<std::size_t>(Cube_words), 0xFFFFFFFFu);
  if (Nof_positions % 32 != 0) full[static_cast<std::size_t>(Cube_words - 1)] = UPLM_tbl[Nof_positions % 32 - 1];
  long n = 0;
  for (Obj x = cover; x != 0; x = cdr(x))
    for (int i = 0; i < counted; ++i)
      if (!raw::sharp_part_zero(full.data(), words(car(x)), i)) ++n;
  return n;
}

constexpr std::uint32_t kWalks = 24;
constexpr int kIdleWalks = 4;

constexpr long kPrimeCoverBudget = 4000000;

Obj improve_cover(Obj F, Obj D, Obj R, long budget) {
  LoopRun run(budget);
  FlatCover f = from_list(F), d = from_list(D);
  Blocking B;
  B.R = from_list(R);
  for (int r = 0; r < B.R.n(); ++r) B.rows.push_back(B.R.at(r));
  B.empty_part = rows_with_empty_part(B.rows);
  B.holding.assign(static_cast<std::size_t>(Nof_positions), {});
  for (int r = 0; r < B.R.n(); ++r)
    for (int p = 0; p < Nof_positions; ++p)
      if (B.R.at(r)[p / 32] & (0x80000000u >> (p % 32))) B.holding[static_cast<std::size_t>(p)].push_back(r);

  FlatCover best = f;
  Cost best_cost = cost(run, f);
  auto keep_if_better = [&](const FlatCover& c) {
    if (run.stop) return false;
    const Cost k = cost(run, c);
    if (k < best_cost) {
      best = c;
      best_cost = k;
      return true;
    }
    return false;
  };
  FlatCover cur = irredundant(run, expand(run, f, B, false), d);
  keep_if_better(cur);
  auto descend = [&]() {
    for (int round = 0; round < 20 && !run.stop; ++round) {
      // Reduce, expand and irredundant while they gain.
      for (int pass = 0; pass < 20 && !run.stop; ++pass) {
        if (poll_point()) run.stop = true;
        const Cost before = cost(run, cur);
        FlatCover next = irredundant(run, expand(run, reduce(run, cur, d), B, false), d);
        if (run.stop) break;
        if (!(cost(run, next) < before)) break;
        cur = std::move(next);
        keep_if_better(cur);
      }
      if (run.stop) break;
      const Cost before = cost(run, cur);
      FlatCover gasp = last_gasp(run, cur, d, B);
      if (run.stop || !(cost(run, gasp) < before)) break;
      cur = std::move(gasp);
      keep_if_better(cur);
    }
  };
  descend();
  // On a small input space, a choice among all primes may leave the local minimum.
  if (!run.stop) {
    // With a budget of its own, so that the walks below keep theirs.
    LoopRun sub(kPrimeCoverBudget);
    FlatCover chosen = prime_cover(sub, f, d, B);
    if (sub.stop) chosen.clear();
    if (chosen.n() > 0 && !run.stop && !poll_point()) {
      chosen = irredundant(run, chosen, d);
      if (keep_if_better(chosen)) {
        cur = std::move(chosen);
        descend();
      }
    }
  }
  // Walks in shuffled orders from the best cover so far.
  int idle = 0;
  for (std::uint32_t walk = 1; walk <= kWalks && idle < kIdleWalks && !run.stop; ++walk) {
    if (poll_point()) break;
    run.shuffle = 0x9E3779B9u * walk;
    {
      // On a plateau the walk goes on from where the last one ended.
      const FlatCover from = !(best_cost < cost(run, cur)) ? cur : best;
      cur = irredundant(run, expand(run, reduce(run, from, d), B, false), d);
    }
    run.shuffle = 0;
    if (run.stop) break;
    const int before = best_cost.cubes;
    keep_if_better(cur);
    descend();
    // Literals alone do not keep the walks going.
    idle = best_cost.cubes < before ? 0 : idle + 1;
  }
  if (!run.stop) {
    FlatCover sparse = make_sparse(run, best, d, B);
    keep_if_better(sparse);
  }
  // Every cover kept above is complete, also after a stop.
  return to_list(best);
}

}  // namespace velquor::cube
