// The consistency pass and the merged sequence: a head, the power-on reset, the rows that clear
// the scan chain, then per pattern the register loading, scan-in, capture, scan-out and register
// observation rows, each row one line per clock step of its sequence.
#include <string>

#include "test/vecjoin/vecjoin.h"

namespace velquor::vecjoin {
namespace {

constexpr int kIndent = 3;
constexpr int kCommentIndent = 7;

// Items, each followed by one blank, wrapped before an item that would reach the line length.
class LineWriter {
 public:
  LineWriter(std::FILE* out, int line_length) : out_(out), line_length_(line_length) {}

  // A `column_` of 0 marks a fresh line: the item gets the indent and no wrap test. With a line
  // length of 132, at column 120 a nine-letter text (ten with its blank) reaches 130 and stays;
  // ten letters reach 131 and wrap. An item too long for a line is written whole.
  void item(const std::string& text, int indent) {
    int length = static_cast<int>(text.size()) + 1;
    if (column_ == 0) {
      blanks(indent);
      column_ = indent;
    } else if (column_ + length >= line_length_ - 1) {
      std::fputc('\n', out_);
      blanks(indent);
      column_ = indent;
    }
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fputc(' ', out_);
    column_ += length;
  }

  // `text` must bring its own newline, as the next item takes the line as fresh.
  void end(const char* text) {
    std::fputs(text, out_);
    column_ = 0;
  }

 private:
  void blanks(int count) {
    for (int i = 0; i < count; ++i) std::fputc(' ', out_);
  }

  std::FILE* out_;
  int line_length_;
  int column_ = 0;
};

// One row buffer: a character per numbered column, '\0' while empty.
struct RowBuffer {
  std::string cells;
  void clear() { cells.assign(cells.size(), '\0'); }
  // Columns count from 1. One outside the buffer is dropped, so kNoPosition can be passed without
  // a test; a '\0' value leaves the cell empty.
  void set(int column, char value) {
    if (column >= 1 && static_cast<std::size_t>(column) <= cells.size()) cells[column - 1] = value;
  }
  std::string text(char empty) const {
    std::string shown = cells;
    for (char& c : shown)
      if (c == '\0') c = empty;
    return shown;
  }
};

// Positions count every word of a def-cnt or def-obs list and index the pattern text; columns skip
// the registers and index the printed row. The maps built by `hosei` hold positions, which
// `control_column` and `observation_column` turn into columns.
class SequenceWriter {
 public:
  // One counter numbers both lists and restarts between them. Controls pin, register, pin get
  // columns 1, -50, 2, which makes the input row two cells wide. Kinds must be settled by now: a
  // pin turned into a register later would keep its column.
  explicit SequenceWriter(Session& s) : s_(s), line_(s.out, s.options.out_len) {
    for (const ListWord& word : s.controls) control_columns_.push_back(number(word));
    int n = numbered_;
    numbered_ = 0;
    for (const ListWord& word : s.observations) observation_columns_.push_back(number(word));
    inputs_.cells.assign(n, '\0');
    outputs_.cells.assign(numbered_, '\0');
    x_test_.assign(n, '0');
    x_want_.assign(numbered_, 'x');
  }

  void write() {
    head();
    // The two scan pins are not counted, so five entries make a chain of 3. The size test keeps
    // the unsigned subtraction from wrapping on an empty list.
    std::size_t chain = s_.scan.size() >= 2 ? s_.scan.size() - 2 : 0;
    if (chain > 0) clear_chain(chain);
    for (const Pattern& pattern : s_.patterns) one_pattern(pattern, chain);
    line_.end(")\n");
  }

 private:
  int number(const ListWord& word) {
    return word.resource->kind == Kind::Reg ? kNoPosition : ++numbered_;
  }

  // There is no upper check: a position of 1 or more must lie within the list.
  int control_column(int position) const {
    return position >= 1 ? control_columns_[position - 1] : kNoPosition;
  }
  int observation_column(int position) const {
    return position >= 1 ? observation_columns_[position - 1] : kNoPosition;
  }

  static char at(const std::string& text, int position) {
    return position >= 1 && static_cast<std::size_t>(position) <= text.size() ? text[position - 1]
                                                                               : '\0';
  }

  static int map_at(const std::vector<int>& map, int bit) {
    return bit >= 0 && static_cast<std::size_t>(bit) < map.size() ? map[bit] : kNoPosition;
  }

  // Each step prints the same buffers, or the constant strings where its flag is not "1". The
  // buffers are left unchanged, so a caller can alter one cell and print again.
  void row(const char* key, const std::string& comment, bool show,
           const std::vector<ClockStep>& steps) {
    bool first = true;
    for (const ClockStep& step : steps) {
      line_.item("(", kIndent);
      line_.item(key, kIndent);
      line_.item("(", kIndent);
      line_.item(step.label, kIndent);
      line_.item(")", kIndent);
      line_.item("(", kIndent);
      // Clock values and test inputs form one item without a blank, in the order the head names
      // them: clock signals, then numbered controls.
      line_.item(step.values + (step.input_flag == "1" ? inputs_.text('0') : x_test_), kIndent);
      line_.item(")", kIndent);
      line_.item("(", kIndent);
      line_.item(step.output_flag == "1" ? outputs_.text('x') : x_want_, kIndent);
      line_.item(")", kIndent);
      if (first && show) {
        line_.item("(", kIndent);
        for (const std::string& word : split_words(comment)) line_.item(word, kCommentIndent);
        line_.item(")", kIndent);
      }
      line_.end(" )\n");
      first = false;
    }
  }

  // The clock names come from the first step of the normal sequence, which therefore must not be
  // empty. Registers have no column and are left out of both lists, which keeps names and row
  // characters aligned.
  void head() {
    line_.item("(def-module", 0);
    line_.item(s_.module, 0);
    line_.end("\n");
    line_.item("(def-cnt", kIndent);
    for (const std::string& signal : split_words(s_.normal.front().signals))
      line_.item(signal, kIndent);
    for (std::size_t i = 0; i < s_.controls.size(); ++i)
      if (control_columns_[i] > 0) line_.item(s_.controls[i].text, kCommentIndent);
    line_.item(")", kCommentIndent);
    line_.end("\n");
    line_.item("(def-obs", kIndent);
    for (std::size_t i = 0; i < s_.observations.size(); ++i)
      if (observation_columns_[i] > 0) line_.item(s_.observations[i].text, kCommentIndent);
    line_.item(")", kCommentIndent);
    line_.end("\n");
    inputs_.clear();
    outputs_.clear();
    row("def-rst", "( Power on RESET ) ( Use '" + s_.timing + "' timing clock )", true, s_.reset);
  }

  // Stands for a whole shift sequence in one line, without clock steps; a null `observed` prints
  // an empty expectation.
  void short_line(const std::string& inputs, const std::string* observed) {
    line_.item("(", kIndent);
    line_.item("def-scnt", kIndent);
    line_.item("( )(", kIndent);
    line_.item(inputs, kIndent);
    if (observed == nullptr) {
      line_.item(") ( )", kIndent);
    } else {
      line_.item(")", kIndent);
      line_.item("(", kIndent);
      line_.item(*observed, kIndent);
      line_.item(")", kIndent);
    }
    line_.end(" )\n");
  }

  void clear_chain(std::size_t chain) {
    if (s_.options.short_scan) {
      short_line(std::string(chain, '0'), nullptr);
      return;
    }
    inputs_.clear();
    outputs_.clear();
    // One shift per register: a chain of 3 calls `row` three times, the empty scan-in cell
    // printing as '0'.
    for (std::size_t i = 0; i < chain; ++i) row("def-scn", "( Set all scan_reg 0 )", true, s_.shift);
  }

  // Writes `address` in base 2, least significant bit first, into the test-address columns.
  void set_address(long long address) {
    Resource* pins = s_.test_pins.find("t_adrs_");
    if (pins == nullptr) return;
    unsigned long long bits = static_cast<unsigned long long>(address);
    // Zeros are written as well as ones because callers keep the buffer between addresses: after
    // address 3, address 4 must put bits 0 and 1 back to '0' and set bit 2.
    for (int k = 0; k < pins->bit_count; ++k) {
      int position = map_at(pins->control_map, k);
      if (position == kNoPosition) continue;
      // Shifting a 64-bit value by 64 or more is undefined, so pins from bit 64 up get '0'.
      bool one = k < 64 && ((bits >> k) & 1) != 0;
      inputs_.set(control_column(position), one ? '1' : '0');
    }
  }

  // {3, 5, 0, 7} gives {3, 5}; a leading 0 gives an empty list, and the entry then prints no rows.
  static std::vector<long long> live(const std::vector<long long>& addresses) {
    std::vector<long long> list;
    for (long long address : addresses) {
      if (address == 0) break;
      list.push_back(address);
    }
    return list;
  }

  // Copies the register's bits from the pattern text into the pin's columns, on the control
  // or the observation side; a register with no position on that side, or a pin without one
  // of its bits, stops the run.
  void copy_register(const RegisterEntry& entry, const std::string& text, bool observation) {
    const std::vector<int>& from_map =
        observation ? entry.reg->observation_map : entry.reg->control_map;
    const std::vector<int>& to_map = observation ? entry.pin->observation_map : entry.pin->control_map;
    bool any = false;
    // A register with no bit in the list stops the run, while a single absent bit is merely
    // skipped in the loop below. `fail` does not return, so the control message needs no else.
    for (int b = 0; b < entry.reg->bit_count; ++b) any = any || from_map[b] != kNoPosition;
    if (!any) {
      if (observation)
        s_.fail(46, "[Error #46] This register (%s) doesn't write in 'def-obs' of 'tpv_file' or 'tpd_file' \n",
                entry.reg->name.c_str());
      s_.fail(44, "[Error #44] This register (%s) doesn't write in 'def-cnt' of 'tpv_file' or 'tpd_file' \n",
              entry.reg->name.c_str());
    }
    for (int b = 0; b < entry.reg->bit_count; ++b) {
      if (from_map[b] == kNoPosition) continue;
      int to = map_at(to_map, b);
      if (to == kNoPosition) {
        if (observation)
          s_.fail(47, "[Error #47] Not Found obs_pin(%s)'s bit(%d) which conects reg(%s)'s bit(%d) in 'tpd or tpv file'\n",
                  entry.pin->name.c_str(), b, entry.reg->name.c_str(), b);
        s_.fail(45, "[Error #45] Not Found cnt_pin(%s)'s bit(%d) which conects reg(%s)'s bit(%d) in 'tpd or tpv file'\n",
                entry.pin->name.c_str(), b, entry.reg->name.c_str(), b);
      }
      // Bits pair up by number, each side with its own position. With register bit 1 at position 7
      // and pin bit 1 at position 4, which has column 3, the seventh character of the text goes to
      // cell 3.
      if (observation)
        outputs_.set(observation_column(to), at(text, from_map[b]));
      else
        inputs_.set(control_column(to), at(text, from_map[b]));
    }
  }

  // Without test-address pins no rows are printed, but the copy still runs for each live address,
  // so its checks can stop the run. `show` outlives the entry loop: the pattern's comment appears
  // on the first printed row only, not once per register.
  void load_registers(const std::string& inputs, const std::string& comment) {
    bool show = true;
    bool rows = s_.test_pins.find("t_adrs_") != nullptr;
    for (const RegisterEntry& entry : s_.control_entries) {
      inputs_.clear();
      outputs_.clear();
      if (entry.reg->bit_count != entry.pin->bit_count)
        s_.fail(40, "[Error #40] unmatch regster(%s)'s bit_len(%d) with cnt_pin( %s )'s bit_len(%d)\n",
                entry.reg->name.c_str(), entry.reg->bit_count, entry.pin->name.c_str(),
                entry.pin->bit_count);
      for (long long address : live(entry.addresses)) {
        set_address(address);
        copy_register(entry, inputs, false);
        if (!rows) continue;
        row("def-nrm", comment, show, s_.normal);
        show = false;
      }
    }
  }

  // For addresses {4, 9} the rows for 4 expect nothing, their outputs all 'x'; the rows for 9
  // carry the register's expected bits.
  void observe_registers(const std::string& outputs) {
    bool rows = s_.test_pins.find("t_adrs_") != nullptr;
    for (const RegisterEntry& entry : s_.observation_entries) {
      inputs_.clear();
      outputs_.clear();
      if (entry.reg->bit_count != entry.pin->bit_count)
        s_.fail(41, "[Error #41] unmatch register(%s)'s bit_len(%d) with obs_pin(%s)'s bit_len(%d)\n",
                entry.reg->name.c_str(), entry.reg->bit_count, entry.pin->name.c_str(),
                entry.pin->bit_count);
      std::vector<long long> addresses = live(entry.addresses);
      for (std::size_t k = 0; k < addresses.size(); ++k) {
        set_address(addresses[k]);
        if (k + 1 == addresses.size()) copy_register(entry, outputs, true);
        if (rows) row("def-nrm", "", false, s_.normal);
      }
    }
  }

  // The chain's register entries from the one next to the scan-out pin back to the scan-in.
  std::vector<const ScanEntry*> shift_order() const {
    std::vector<const ScanEntry*> order;
    // A chain r1, r2, r3 gives r3, r2, r1, since the bit shifted in first travels farthest. The
    // start value would wrap for a list shorter than two, so callers come here only with a chain
    // above 0.
    for (std::size_t i = s_.scan.size() - 2; i >= 1; --i) order.push_back(&s_.scan[i]);
    return order;
  }

  void scan_in(const std::string& inputs) {
    int in_column = control_columns_[s_.scan_in_index];
    auto bit_of = [&](const ScanEntry* entry) {
      int position = map_at(entry->resource->control_map, entry->bit);
      if (position == kNoPosition)
        s_.fail(42, "[Error #42] This register (%s) doesn't write in 'def-cnt' of 'tpv_file' or 'tpd_file' \n",
                entry->resource->name.c_str());
      return at(inputs, position);
    };
    if (s_.options.short_scan) {
      std::string bits;
      for (const ScanEntry* entry : shift_order()) bits += bit_of(entry);
      short_line(bits, nullptr);
      return;
    }
    // Expected outputs are cleared too: a stale scan-out value is no expectation while the
    // chain is being loaded.
    inputs_.clear();
    outputs_.clear();
    for (const ScanEntry* entry : shift_order()) {
      inputs_.set(in_column, bit_of(entry));
      row("def-scn", "(Scan_in " + entry->resource->name + ")", true, s_.shift);
    }
  }

  // The pattern character is found by list position, the cell by column: with pin, register, pin,
  // the third character goes to cell 2.
  void capture(const std::string& inputs, const std::string& outputs) {
    inputs_.clear();
    outputs_.clear();
    for (std::size_t i = 0; i < control_columns_.size(); ++i)
      if (control_columns_[i] > 0) inputs_.set(control_columns_[i], at(inputs, static_cast<int>(i) + 1));
    for (std::size_t i = 0; i < observation_columns_.size(); ++i)
      if (observation_columns_[i] > 0)
        outputs_.set(observation_columns_[i], at(outputs, static_cast<int>(i) + 1));
    row("def-nrm", "", false, s_.normal);
  }

  // Shifting out feeds '0' in, so the chain's registers end up holding 0. Their characters in
  // `outputs` are set to '0' once read, which makes `observe_registers` expect the emptied chain.
  void scan_out(std::string& outputs, std::size_t chain) {
    int in_column = control_columns_[s_.scan_in_index];
    int out_column = observation_columns_[s_.scan_out_index];
    auto position_of = [&](const ScanEntry* entry) {
      int position = map_at(entry->resource->observation_map, entry->bit);
      if (position == kNoPosition)
        s_.fail(43, "[Error #43] This register (%s) doesn't write in 'def-obs' of 'tpv_file' or 'tpd_file' \n",
                entry->resource->name.c_str());
      return position;
    };
    if (s_.options.short_scan) {
      std::string observed;
      std::vector<int> positions;
      for (const ScanEntry* entry : shift_order()) {
        positions.push_back(position_of(entry));
        observed += at(outputs, positions.back());
      }
      for (int position : positions)
        if (position >= 1 && static_cast<std::size_t>(position) <= outputs.size())
          outputs[position - 1] = '0';
      short_line(std::string(chain, '0'), &observed);
      return;
    }
    inputs_.clear();
    outputs_.clear();
    for (const ScanEntry* entry : shift_order()) {
      int position = position_of(entry);
      outputs_.set(out_column, at(outputs, position));
      inputs_.set(in_column, '0');
      if (position >= 1 && static_cast<std::size_t>(position) <= outputs.size())
        outputs[position - 1] = '0';
      row("def-scn", "(Scan_out " + entry->resource->name + ")", true, s_.shift);
    }
  }

  void one_pattern(const Pattern& pattern, std::size_t chain) {
    // A copy, because `scan_out` rewrites it. The order of calls matters: `capture` needs the
    // pattern's own outputs, `observe_registers` those left after the shift.
    std::string outputs = pattern.outputs;
    if (s_.control_present) load_registers(pattern.inputs, pattern.comment);
    if (chain > 0) scan_in(pattern.inputs);
    capture(pattern.inputs, outputs);
    if (chain > 0) scan_out(outputs, chain);
    if (s_.control_present) observe_registers(outputs);
  }

  Session& s_;
  LineWriter line_;
  int numbered_ = 0;
  // Indexed by list position minus 1; the value is the 1-based column, or kNoPosition for a
  // register.
  std::vector<int> control_columns_, observation_columns_;
  RowBuffer inputs_, outputs_;
  std::string x_test_, x_want_;
};

}  // namespace

// Runs after the readers have filed and linked their words and before `make_td`, which needs the
// maps and bit counts. A listed register whose mark for that side is still 0 stops the run before
// any map is built.
void hosei(Session& s) {
  for (const ListWord& word : s.controls)
    if (word.resource->kind == Kind::Reg && word.resource->control_mark == 0)
      s.fail(50,
             "[Error #50] This regster ( %s ) written in 'def-cnt' of tpv_file \n           did "
             "not write in .trg file or .tsc file\n",
             word.resource->name.c_str());
  for (const ListWord& word : s.observations)
    if (word.resource->kind == Kind::Reg && word.resource->observation_mark == 0)
      s.fail(51,
             "[Error #51] This regster ( %s ) written in 'def-obs' of tpv_file \n           did "
             "not write in .trg file or .tsc file\n",
             word.resource->name.c_str());
  for (Resource& resource : s.store) {
    // Bits count from 0, so a highest bit of 2 gives three slots. `mod_res` raises the highest bit
    // as occurrences arrive, which keeps the indexing by `at.bit` in range; bits absent from a
    // list stay kNoPosition.
    resource.bit_count = resource.highest_bit + 1;
    resource.control_map.assign(resource.bit_count, kNoPosition);
    resource.observation_map.assign(resource.bit_count, kNoPosition);
    // The first occurrence of a bit in a list is the one its pattern character is taken from.
    for (const Occurrence& at : resource.occurrences) {
      int& slot = at.observation ? resource.observation_map[at.bit] : resource.control_map[at.bit];
      if (slot == kNoPosition) slot = at.position;
    }
  }
}

void make_td(Session& s) { SequenceWriter(s).write(); }

}  // namespace velquor::vecjoin
