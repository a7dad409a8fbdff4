/*
 * Simulates a fault by evaluating only the logic it reaches, starting from good values that are
 * already in place. The constructor cuts the compiled levels into pieces and records which pieces
 * read each value. `run_fault` injects the fault and works through the affected pieces, noting old
 * values in a journal; `changed_observed` turns that journal into positions in the list given to
 * `observe`, and `undo` restores everything from it. Each `run_fault` therefore needs its `undo`
 * before the next. Logic whose pieces cannot be evaluated singly makes the object unusable.
 */
#include "test/vectora/cone_sim.h"

#include <algorithm>

#include "test/vectora/tg.h"

namespace velquor::vectora {

namespace {

// The operands one operation reads and writes (reads first), and its length in words after the
// code; false for an operation that cannot be re-evaluated on its own.
bool operands(const uint32_t* w, uint32_t code, std::vector<uint32_t>& reads,
              std::vector<uint32_t>& writes, std::size_t& length) {
  reads.clear();
  writes.clear();
  switch (code) {
    case kCAnd:
    case kCOr: {
      // There are n + 1 inputs, then the result: with n = 2 the words are 2, three inputs and the
      // target, five in all.
      const uint32_t n = w[0];
      for (uint32_t i = 0; i <= n; ++i) reads.push_back(w[1 + i]);
      writes.push_back(w[n + 2]);
      length = n + 3;
      return true;
    }
    case kCAnd1:
    case kCOr1:
    case kCEor:
      // The target is also the first input, so it counts as read.
      reads = {w[0], w[1]};
      writes.push_back(w[0]);
      length = 2;
      return true;
    case kCNot:
    case kCQend0:
    case kCQend1:
    case kC3sto:
    case kCWtst:
    case kCOco:
      reads.push_back(w[1]);
      writes.push_back(w[0]);
      length = 2;
      return true;
    case kCNotInPlace:
      reads.push_back(w[0]);
      writes.push_back(w[0]);
      length = 1;
      return true;
    case kCStore:
      reads.push_back(w[0]);
      writes.push_back(w[1]);
      length = 2;
      return true;
    case kCImd:
      // The first word is a literal, not a slot, so no read is reported.
      writes.push_back(w[1]);
      length = 2;
      return true;
    case kCRise:
    case kCFall:
      reads = {w[0], w[1]};
      writes = {w[0], w[1]};
      length = 2;
      return true;
    case kCRmem:
    case kCWmem:
      length = 2;
      return true;
    default:
      if (code >= kCQe0d0 && code <= kCZe1d1) {
        // The old value of the target is an input as well, which makes it state that the piece
        // reads from itself.
        reads = {w[0], w[1], w[2]};
        writes.push_back(w[0]);
        length = 3;
        return true;
      }
      return false;  // conflict checks and loop comparisons have effects beyond their values
  }
}

}  // namespace

ConeSim::ConeSim(Session& s) : s_(s), levels_(s.logic.levels.size()), size_(s.v_v.size()) {
  // Loop checks may start the whole evaluation over, which piecewise evaluation cannot follow.
  if (!s.logic.loops.empty() || s.logic.pieces.size() != s.logic.levels.size() || size_ == 0) {
    usable_ = false;
    return;
  }
  const std::vector<uint32_t>& map = s.vIc;
  // `writers` counts pieces, not writes: a piece that writes a slot twice counts once. Ids rise in
  // evaluation order, so comparing two ids tells which piece runs first.
  std::vector<int> wrote(size_, -1), writer(size_, -1), writers(size_, 0);
  std::vector<std::pair<int, uint32_t>> outside;  // piece, slot read before it writes it
  std::vector<uint32_t> reads, writes;
  by_alias_.assign(size_, {});
  for (std::size_t k = 0; k < levels_ && usable_; ++k) {
    const std::vector<uint32_t>& words = s.logic.levels[k];
    const std::vector<uint32_t>& starts = s.logic.pieces[k];
    for (std::size_t i = 0; i < starts.size() && usable_; ++i) {
      const std::size_t from = starts[i];
      // The last piece ends before the 0 word that closes the array.
      const std::size_t to = i + 1 < starts.size() ? starts[i + 1] : words.size() - 1;
      const int id = static_cast<int>(pieces_.size());
      Piece piece;
      // Each piece gets its own category word and closing 0, so that it can be run like a whole
      // array.
      piece.code.push_back(words[0]);
      auto name = [&](uint32_t x) {
        if (x >= size_) {
          usable_ = false;
          return;
        }
        // Remembers which pieces use a redirected pin slot. A fault that changes the redirection
        // affects them even though the value they used to read stays the same.
        if (map[x] != x && (by_alias_[x].empty() || by_alias_[x].back() != id)) by_alias_[x].push_back(id);
      };
      for (std::size_t at = from; at < to && usable_;) {
        const uint32_t code = words[at];
        std::size_t length = 0;
        if (!operands(&words[at + 1], code, reads, writes, length)) {
          usable_ = false;
          break;
        }
        for (uint32_t r : reads) {
          name(r);
          if (!usable_) break;
          // A slot the piece has already written is internal to it and creates no dependency.
          if (wrote[map[r]] != id) outside.emplace_back(id, map[r]);
        }
        for (uint32_t x : writes) {
          name(x);
          if (!usable_) break;
          const uint32_t p = map[x];
          if (wrote[p] != id) {
            wrote[p] = id;
            ++writers[p];
            writer[p] = id;
          }
          // The slot is kept unmapped, because a fault may redirect it; `run_fault` maps it at the
          // time of evaluation.
          piece.writes.push_back(x);
        }
        piece.code.insert(piece.code.end(), words.begin() + static_cast<std::ptrdiff_t>(at),
                          words.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
        at += 1 + length;
      }
      piece.code.push_back(0);
      pieces_.push_back(std::move(piece));
    }
  }
  if (!usable_) return;
  // A value read from outside a piece must be final by then: one writer, and an earlier one. A
  // piece that reads what it writes itself (a register's state) reads the value it would find
  // in a whole simulation only when it is evaluated there; that value must then stay its own
  // (no other piece reads it, no observation point shows it).
  readers_.assign(size_, {});
  std::vector<uint32_t> own_state;
  for (const auto& [id, p] : outside) {
    // If piece 7 reads slot 50 and is its only writer, slot 50 is that piece's own state.
    if (writers[p] == 1 && writer[p] == id) {
      own_state.push_back(p);
      continue;
    }
    if (writers[p] > 1 || (writers[p] == 1 && writer[p] > id)) {
      usable_ = false;
      return;
    }
    std::vector<int>& r = readers_[p];
    if (r.empty() || r.back() != id) r.push_back(id);
  }
  std::vector<char> observed(size_, 0);
  for (const Token* p : s.out_cp) observed[s.vIc[get_self_vix(p)]] = 1;
  for (uint32_t p : own_state) {
    if (!readers_[p].empty() || observed[p]) {
      usable_ = false;
      return;
    }
  }
  queued_.assign(pieces_.size(), 0);
  writer_ = std::move(writer);
  for (std::size_t p = 0; p < size_; ++p) {
    // A slot shared by several pieces, such as scratch space, has no single piece that could
    // restore it.
    if (writers[p] > 1) writer_[p] = -1;
  }
}

// Compares only the number of levels and of values.
bool ConeSim::current(const Session& s) const {
  return levels_ == s.logic.levels.size() && size_ == s.v_v.size();
}

void ConeSim::save(uint32_t slot) { journal_.emplace_back(slot, s_.v_v[slot]); }

// The stamp lets a piece in once per fault. One evaluation is enough only if the lowest id leaves
// the queue first, as a reader always has a higher id than the writer it depends on.
void ConeSim::enqueue(int id) {
  if (queued_[static_cast<std::size_t>(id)] == stamp_) return;
  queued_[static_cast<std::size_t>(id)] = stamp_;
  queue_.push(id);
}

void ConeSim::changed(uint32_t slot) {
  if (slot >= size_) return;
  for (int id : readers_[slot]) enqueue(id);
}

void ConeSim::touch_alias(uint32_t own) {
  if (own >= size_) return;
  for (int id : by_alias_[own]) enqueue(id);
}

void ConeSim::run_fault(const Token* pin, uint32_t value) {
  ++stamp_;
  journal_.clear();
  faulted_ = pin;
  const Token* sites[2] = {pin, paired_pin(pin)};
  for (const Token* q : sites) {
    if (!q) continue;
    // Saved before `set_fault` overwrites them; for a pin that is not an input, the connected
    // value is saved too.
    save(get_self_vix(q));
    if (q->kind != kPinIn) save(q->value);
  }
  const std::size_t injected = journal_.size();
  set_fault(s_, pin, value);
  // Done after the injection, for the pieces that name the pin's slot and now read it differently.
  for (const Token* q : sites) {
    if (q) touch_alias(get_self_vix(q));
  }
  for (std::size_t i = 0; i < injected; ++i) {
    const uint32_t slot = journal_[i].first;
    // The piece that writes an overwritten value writes it again, as a whole simulation does
    // (a stuck pin redirects its driver's output, so the net keeps the stuck value).
    if (slot < size_ && writer_[slot] >= 0) enqueue(writer_[slot]);
    if (s_.v_v[slot] != journal_[i].second) changed(slot);
  }
  std::vector<std::pair<uint32_t, uint32_t>> before;
  while (!queue_.empty()) {
    const Piece& piece = pieces_[static_cast<std::size_t>(queue_.top())];
    queue_.pop();
    before.clear();
    // All targets are saved before the piece runs, since it may write one several times and only
    // the value from before counts.
    for (uint32_t x : piece.writes) {
      const uint32_t p = s_.vIc[x];
      before.emplace_back(p, s_.v_v[p]);
      save(p);
    }
    eval_sim_dim(s_, piece.code);
    for (const auto& [p, old] : before) {
      // Readers are queued only for a value that really changed, so the work stops where the fault
      // effect is masked.
      if (s_.v_v[p] != old) changed(p);
    }
  }
  s_.flg_re_eval = false;
}

void ConeSim::undo() {
  if (faulted_) reset_fault(s_, faulted_);
  faulted_ = nullptr;
  // Newest first, so a slot saved twice ends with its oldest value: saved as A, then as B, it gets
  // B back and then A.
  for (auto it = journal_.rbegin(); it != journal_.rend(); ++it) s_.v_v[it->first] = it->second;
  journal_.clear();
}

// Call it with no fault injected, because it reads the index map. The tables are kept while the
// same pins are passed again.
void ConeSim::observe(const std::vector<const Token*>& pins) {
  if (pins == observed_ && !observed_first_.empty()) return;
  observed_ = pins;
  observed_first_.assign(size_, -1);
  observed_entries_.clear();
  observed_stamp_.assign(pins.size(), 0);
  auto add = [&](uint32_t slot, int position) {
    if (slot >= size_) return;
    // Positions that share a slot form a chain, newest at the head: if 2 and 5 both read slot 40,
    // the slot leads to 5, and 5 to 2.
    observed_entries_.emplace_back(position, observed_first_[slot]);
    observed_first_[slot] = static_cast<int>(observed_entries_.size()) - 1;
  };
  for (std::size_t i = 0; i < pins.size(); ++i) {
    // Read through the index map, or from the pin's own slot while a fault sits on it.
    const uint32_t own = get_self_vix(pins[i]);
    const uint32_t read = s_.vIc[own];
    add(read, static_cast<int>(i));
    if (own != read) add(own, static_cast<int>(i));
  }
}

// Call once per fault, before `undo` empties the journal; a second call would find every stamp set
// and return nothing. A journalled slot may hold its old value again, so the caller still has to
// compare.
const std::vector<int>& ConeSim::changed_observed() {
  changed_.clear();
  for (const auto& [slot, value] : journal_) {
    if (slot >= size_) continue;
    for (int e = observed_first_[slot]; e >= 0; e = observed_entries_[static_cast<std::size_t>(e)].second) {
      const int position = observed_entries_[static_cast<std::size_t>(e)].first;
      if (observed_stamp_[static_cast<std::size_t>(position)] == stamp_) continue;
      observed_stamp_[static_cast<std::size_t>(position)] = stamp_;
      changed_.push_back(position);
    }
  }
  std::sort(changed_.begin(), changed_.end());
  return changed_;
}

// Null means the caller has to simulate the whole circuit for each fault. An unusable object is
// kept as well, so the analysis is not repeated on every call.
ConeSim* usable_cone_sim(Session& s) {
  TestGen& tg = tg_state(s);
  if (!tg.cone || !tg.cone->current(s)) tg.cone = std::make_shared<ConeSim>(s);
  return tg.cone->usable() ? tg.cone.get() : nullptr;
}

}  // namespace velquor::vectora
