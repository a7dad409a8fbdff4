/*
 * Turns design-model records into one line of text and supplies the hook that collects them.
 * record_text picks a walk by the first word, and a Writer then moves a cursor through the words,
 * printing them as hex, "#n" references or names. The hook numbers records in the order they
 * arrive, which is what makes a handle translate back to an index. Names are read from the arena,
 * so the text must be made while that memory is alive.
 */
#include "vorn/tests/record_text.h"

#include <cstdio>
#include <string>

#include "runtime/arena.h"

namespace velquor::vorn::testing {

namespace {

// Keeps a reference to the words, so the vector must outlive the Writer.
class Writer {
 public:
  Writer(const std::vector<std::uint32_t>& words, std::uint32_t first) : w_(words), first_(first) {}

  std::string make() {
    hex(0);  // opcode
    hex(1);  // type
    at_ = 2;
    while (at_ < w_.size()) {
      const std::uint32_t word = w_[at_];
      // The high half selects the item and thereby how the words after it are read.
      const std::uint32_t item = word >> 16;
      hex(at_++);
      if (word == 0xFFFF0000u) break;
      switch (item) {
        case 1: name(); break;
        case 2: case 13: handle(); break;
        case 4: hex(at_++); break;
        case 5: operation(); break;
        case 11:
          // The low half is a width in bits, stored 16 bits to a word: 33 bits give (33 + 15) / 16
          // = 3 words.
          for (std::uint32_t n = ((word & 0xFFFF) + 15) / 16; n > 0 && at_ < w_.size(); --n)
            hex(at_++);
          break;
        default: break;
      }
    }
    return text_;
  }

  // find [1, scope, name], remove [2, class] and set attribute [4, record, item, words...].
  std::string other() {
    if (w_.empty()) return text_;
    hex(0);
    at_ = 1;
    if (w_[0] == 1) {
      handle();
      name();
    } else if (w_[0] == 2) {
      handle();
    } else {
      handle();
      while (at_ + 1 < w_.size()) handle();
    }
    return text_;
  }

 private:
  void put(const std::string& s) {
    if (!text_.empty()) text_ += ' ';
    text_ += s;
  }
  void hex(std::size_t i) {
    char b[16];
    // An index past the end prints as 0, so a short record still gives a line.
    std::snprintf(b, sizeof b, "%X", i < w_.size() ? w_[i] : 0u);
    put(b);
  }
  void handle_at(std::size_t i) {
    const std::uint32_t h = i < w_.size() ? w_[i] : 0;
    // With first_ 0x100, the word 0x105 prints as "#5". Values outside the window of 0x10000
    // handles stay hex.
    if (h >= first_ && h < first_ + 0x10000) {
      put("#" + std::to_string(h - first_));
    } else {
      hex(i);
    }
  }
  void handle() { handle_at(at_++); }
  void name() {
    const std::uint32_t h = at_ < w_.size() ? w_[at_] : 0;
    ++at_;
    // An invalid handle prints "?" rather than being followed into the arena.
    if (!runtime::arena_handle_valid(h)) {
      put("?");
      return;
    }
    std::string key = static_cast<const char*>(runtime::arena_pointer(h));
    // Keeps the part before the first 0x1F byte, or the whole key when there is none.
    put(key.substr(0, key.find('\x1F')));
  }
  // One operation and its operands, by the operand counts of the accepted codes.
  void operation() {
    // Ends the recursion when a record stops before its operands do.
    if (at_ >= w_.size()) return;
    const std::uint32_t code = w_[at_] >> 16;
    const std::uint32_t low = w_[at_] & 0xFFFF;
    hex(at_++);
    switch (code) {
      case 0xD001:
        for (std::uint32_t n = (low + 15) / 16; n > 0; --n) hex(at_++);
        return;
      case 0xD121: case 0xD123: handle(); return;
      // The nested operation moves the same cursor, so the order of these calls is the order of
      // the words.
      case 0xD222: case 0xD224: case 0xD225: handle(); operation(); return;
      case 0xD326: handle(); operation(); operation(); return;
      case 0xD31A: operation(); operation(); operation(); return;
      case 0xD241: hex(at_++); hex(at_++); return;  // task-terminate: two raw words
      case 0xD248: handle(); handle(); return;        // status-transfer: stage, state
      default: break;
    }
    // The mask leaves out the count digit and the lowest bit, so 0xD442 and 0xD443 both match.
    // Their count of 4 includes the raw word and the task, leaving two arguments.
    if ((code & 0xF0FE) == 0xD042) {  // task-generate, task-relay: raw word, task, arguments
      hex(at_++);
      handle();
      for (std::uint32_t n = (code >> 8) & 0xF; n > 2; --n) operation();
      return;
    }
    // Other codes carry their operand count in bits 8 to 11: a code of the form 0xD2xx is followed
    // by two nested operations.
    const std::uint32_t operands = (code >> 8) & 0xF;
    for (std::uint32_t n = 0; n < operands; ++n) operation();
  }

  const std::vector<std::uint32_t>& w_;
  std::uint32_t first_;
  std::size_t at_ = 0;
  std::string text_;
};

}  // namespace

std::string record_text(const std::vector<std::uint32_t>& record, std::uint32_t first_handle) {
  Writer writer(record, first_handle);
  // An empty record also goes to other(), which returns an empty string for it.
  return record.empty() || record[0] != 0 ? writer.other() : writer.make();
}

std::vector<std::vector<std::uint32_t>> g_records;

std::uint32_t recording_fac_exp(const std::uint32_t* record, std::uint32_t words) {
  g_records.emplace_back(record, record + words);
  // The first record gets 0x100 and the second 0x101. Clearing g_records starts the numbering
  // again.
  return kFirstHandle + static_cast<std::uint32_t>(g_records.size()) - 1;
}

}  // namespace velquor::vorn::testing
