#include <algorithm>

#include "logic/lorin/minimize.h"

namespace velquor::lorin {
namespace {

// The covering table: one row per cube of the target in a subspace where some inputs are 1
// throughout; an entry (row, column) means input `column` is 1 on the whole row cube.
struct Table {
  std::vector<Cube> rows;                // in creation order
  std::vector<std::vector<char>> entry;  // entry[row][column]
  size_t columns = 0;
};

bool inside(const Cube& t, const Cube& q) { return cube_contains(q, t); }

bool distribute(Cover target, std::vector<Cover> inputs, Cube context, Table& table, int n) {
  minimize(target, nullptr, MinMode::kContain, n);
  for (Cover& c : inputs) minimize(c, nullptr, MinMode::kContain, n);
  if (target.empty()) return true;
  for (Cover& c : inputs) {
    if (c.size() != 1 || c[0].universal()) continue;
    bool all = true;
    for (const Cube& t : target) all = all && inside(t, c[0]);
    if (all) c = Cover{Cube{}};
  }
  bool any_universal = false;
  for (const Cover& c : inputs) any_universal = any_universal || (!c.empty() && c[0].universal());
  if (any_universal) {
    for (const Cube& t : target) {
      table.rows.push_back(cube_and(t, context));
      std::vector<char> row(table.columns, 0);
      for (size_t i = 0; i < inputs.size(); ++i)
        row[i] = !inputs[i].empty() && inputs[i][0].universal();
      table.entry.push_back(std::move(row));
    }
    return true;
  }
  bool all_empty = true;
  for (const Cover& c : inputs) all_empty = all_empty && c.empty();
  if (all_empty) return false;
  // The splitting variable: narrowed to the literals of the largest cubes of the inputs.
  uint32_t candidates = context.l0 ^ context.l1;
  if (n < 32) candidates &= bit(n) - 1;
  for (Cover& c : inputs) size_c(c, n);
  for (int size = n - 1; size >= 0; --size)
    for (const Cover& c : inputs)
      for (const Cube& q : c)
        if (q.size == size && (candidates & q.literals()) != 0) candidates &= q.literals();
  if (candidates == 0) return false;
  const int x = __builtin_ctz(candidates);
  Cover t_neg, t_pos;
  partition_bit(target, t_neg, t_pos, x);
  std::vector<Cover> neg(inputs.size()), pos(inputs.size());
  for (size_t i = 0; i < inputs.size(); ++i) partition_bit(inputs[i], neg[i], pos[i], x);
  Cube low = context, high = context;
  low.l1 &= ~bit(x);
  high.l0 |= bit(x);
  if (!distribute(std::move(t_neg), std::move(neg), low, table, n)) return false;
  return distribute(std::move(t_pos), std::move(pos), high, table, n);
}

}  // namespace

bool func_min(const Cover& target, const std::vector<Cover>& inputs, std::vector<Cover>& result,
              int n) {
  result.assign(inputs.size(), Cover{});
  if (target.empty()) return true;
  Table table;
  table.columns = inputs.size();
  if (inputs.empty() || !distribute(target, inputs, Cube{}, table, n)) {
    result.clear();
    return false;
  }
  const size_t rows = table.rows.size(), cols = table.columns;
  auto column_within = [&](size_t d, size_t c) {
    for (size_t r = 0; r < rows; ++r)
      if (table.entry[r][d] && !table.entry[r][c]) return false;
    return true;
  };
  // Dominated columns lose their entries; of two equal columns the first keeps them.
  for (size_t c = 0; c < cols; ++c)
    for (size_t d = 0; d < cols; ++d)
      if (d != c && column_within(d, c))
        for (size_t r = 0; r < rows; ++r) table.entry[r][d] = 0;
  // Redundant columns, from the last: every row has another entry.
  for (size_t c = cols; c-- > 0;) {
    bool redundant = true;
    for (size_t r = 0; r < rows && redundant; ++r) {
      if (!table.entry[r][c]) continue;
      bool other = false;
      for (size_t d = 0; d < cols; ++d) other = other || (d != c && table.entry[r][d]);
      redundant = other;
    }
    if (redundant)
      for (size_t r = 0; r < rows; ++r) table.entry[r][c] = 0;
  }
  // Each row goes to its first input; a column lists its newest rows first.
  for (size_t r = rows; r-- > 0;)
    for (size_t c = 0; c < cols; ++c)
      if (table.entry[r][c]) {
        result[c].push_back(table.rows[r]);
        break;
      }
  for (Cover& c : result) minimize(c, nullptr, MinMode::kFull, n);
  return true;
}

}  // namespace velquor::lorin
