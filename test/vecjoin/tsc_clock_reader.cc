// The scan path reader (one chain: scan-in pin, register bits, scan-out pin), the clock file
// reader and the built-in clock sequences.
#include "test/vecjoin/vecjoin.h"

namespace velquor::vecjoin {

// Completes the session with the scan chain and with the clock steps for reset, normal operation
// and shifting. read_scn appends scan pins to the control and observation lists, so it has to
// follow read_tpv, whose patterns are checked against the list sizes before these columns exist.
// It also depends on the module name and the pins, registers and unresolved names entered there.
// The clock steps come either from read_clk_def or from built_in_sequences; both fill the same
// reset, normal, shift and timing fields.
void read_scn(Session& s, FormReader& tsc) {
  std::string text;
  tsc.next(text);  // only the first form counts
  std::vector<std::string> words = split_words(text);
  if (words.empty() || upper(words[0]) != "DEF-MODULE")
    s.fail(60, "[Error #60] Not found Def-module statement of scan_file\n");
  if (words.size() <= 2) return;  // no chain; the module name is not compared
  if (words[1] != s.module)
    s.fail(62, "[Error #62] Diffent module name %s in SCN\n", s.module.c_str());

  // The words are def-module, module name, scan-in pin, register bits and scan-out pin. In
  // "(def-module big si[0] r1[0] r1[1] so)" the words 3 and 4 are register bits and the last is
  // the scan-out pin, which gives a chain of four entries.
  const std::string& in_word = words[2];
  NameInfo in = chk_name(in_word);
  if (!in.has_bit)
    s.fail(63, "[Error #63] Not found bit number in name (%s) in 'scan_info file'\n",
           in_word.c_str());
  // Without this check the last word, taken below as the scan-out pin, would be the scan-in pin
  // itself.
  if (words.size() < 4)
    s.fail(63, "[Error #63] Not found scan out pin after (%s) in 'scan_info file'\n",
           in_word.c_str());
  // The position counts from 1 and the index from 0, and both are taken before the list grows:
  // after 75 controls the scan-in pin gets position 76 and index 75.
  int in_position = static_cast<int>(s.controls.size()) + 1;
  Resource* in_pin = s.mod_res(s.pins, in.name, Kind::Inp, in_position, in.bit, false);
  s.scan_in_index = s.controls.size();
  s.controls.push_back({in_word, in_pin});

  std::vector<ScanEntry> chain;
  chain.push_back({in_pin, in_word, in.bit});
  // The bound leaves out the last word. With exactly four words the loop does not run and the
  // chain has no register bits.
  for (std::size_t i = 3; i + 1 < words.size(); ++i) {
    const std::string& word = words[i];
    NameInfo bit = chk_name(word);
    if (!bit.has_bit)
      s.fail(64, "[Error #64] Not found bit number in name (%s) in 'scan_info file'\n",
             word.c_str());
    // Registers and pins are searched by the name without its bit, unresolved names by the whole
    // word. A pin or unresolved name found this way becomes a register, with the same table
    // changes as in trg_register.
    Resource* reg = s.registers.find(bit.name);
    if (reg == nullptr) {
      if ((reg = s.pins.find(bit.name)) != nullptr) {
        s.chg_pin2reg(reg);
      } else if ((reg = s.find_nazo(word)) != nullptr) {
        if (reg->kind != Kind::Reg) {
          s.pins.erase(reg);
          reg->name = word;
          reg->kind = Kind::Reg;
          s.registers.insert(reg);
        }
      } else {
        s.fail(70, "[Error #70] Not found reg %s (DEF-CNT or DEF-OBS in tvp_file) in scan_file\n",
               word.c_str());
      }
    }
    // A register in the chain is both set and read through it, so both marks are set and replace
    // any mark left by a TRG entry.
    reg->control_mark = reg->observation_mark = kMarkTsc;
    chain.push_back({reg, word, bit.bit});
  }

  // The scan-out word is used whole as the pin name and entered with bit 0, so unlike the other
  // words it needs no bit number.
  const std::string& out_word = words.back();
  Resource* out_pin = s.pins.find(out_word);
  std::size_t out_index = s.observations.size();
  // Looks for a column that already observes this pin. An index equal to the list size means none
  // was found.
  for (std::size_t i = 0; i < s.observations.size(); ++i)
    if (out_pin != nullptr && s.observations[i].resource == out_pin) {
      out_index = i;
      break;
    }
  // A new column goes to the end of the list, which is exactly where out_index already points. An
  // output that was observed before keeps its column and is not added twice.
  if (out_index == s.observations.size()) {
    int position = static_cast<int>(s.observations.size()) + 1;
    out_pin = s.mod_res(s.pins, out_word, Kind::Oup, position, 0, true);
    s.observations.push_back({out_word, out_pin});
  }
  s.scan_out_index = out_index;
  chain.push_back({out_pin, out_word, 0});
  // The chain is handed over only when complete, so a failure on the way leaves s.scan as it was.
  s.scan = std::move(chain);
}

namespace {

// The steps of a DEF-NRM or DEF-SCN section, up to its ")".
void read_steps(Session& s, FormReader& clk, std::vector<ClockStep>& steps,
                const std::string& clocks, std::size_t clock_count, char inactive) {
  std::string text;
  int status;
  // Only ")" ends the section; running out of input is an error here. Each step is one complete
  // form of label, clock bits and two flag characters.
  while ((status = clk.next(text)) != kPieceClose) {
    if (status == kPieceEnd) s.fail(70, "[Error #70] found error for missing '(' in clk_file\n");
    if (status == kPieceHead) s.fail(92, "[Error #92] Not found ')' after %s \n", text.c_str());
    std::vector<std::string> words = split_words(text);
    if (words.size() < 2)
      s.fail(93, "[Error #93] Not found clock pattern data flag in clk_file ( %s xx )\n",
             text.c_str());
    // The clock bits need one character for each def-clk name. If def-clk has not been read yet
    // the count is 0, so any step fails here, which puts def-clk before the step sections.
    if (words[1].size() != clock_count)
      s.fail(94, "[Error #94] clock pin number(%d) not equal clock bit(%d)\n",
             static_cast<int>(clock_count), static_cast<int>(words[1].size()));
    if (words.size() < 3)
      s.fail(95, "[Error #95] Not found active flag in clk_file ( %s xx )\n", text.c_str());
    if (words[2].size() != 2)
      s.fail(96, "[Error #96] active flag ( %s ) is not 2 bit in clk_file\n", words[2].c_str());
    if (words.size() > 3)
      s.warn("[Warning #101] clock define members are over 3. Ignored after data in clk_file\n");
    // The reset signal stands first and is held inactive during these steps. With an active level
    // of 0, the step "(1 100 10)" for three clocks gets the values "1100" and the flags "1" and
    // "0".
    steps.push_back({words[0], clocks, std::string(1, inactive) + words[1],
                     words[2].substr(0, 1), words[2].substr(1, 1)});
  }
}

}  // namespace

// Reads one def-timing form whose statements may come in varying order, as long as def-reset
// precedes the step sections. def-clk, def-reset, def-nrm and def-scn are each allowed once, and
// all four must be seen before the loop can end.
void read_clk_def(Session& s, FormReader& clk) {
  std::string text;
  int status = clk.next(text);
  if (status == kPieceEnd && text.empty())
    s.fail(70, "[Error #70] found error for missing '(' in clk_file \n");
  std::vector<std::string> words = split_words(text);
  if (words.empty() || upper(words[0]) != "DEF-TIMING")
    s.fail(71, "[Error #71] Not found Def-timing statement in clk_file\n");
  if (words.size() != 2)
    s.fail(72, "[Error #72] Not found '(' after def-module statement in clk_file\n");
  s.timing = words[1];

  bool clk_seen = false, reset_seen = false, nrm_seen = false, scn_seen = false;
  std::string clocks, reset_signal;
  std::size_t clock_count = 0;
  char active = '0';
  for (;;) {
    status = clk.next(text);
    if (status == kPieceEnd) s.fail(73, "[Error #73] found error for missing '(' in clk_file\n");
    words = split_words(text);
    if (status == kPieceClose) {
      // The loop ends at the first ")" after all four statements. With def-clk and def-reset
      // present but a step section still absent, the ")" is passed over, and the end of the input
      // then fails with #73.
      if (clk_seen && reset_seen && nrm_seen && scn_seen) break;
      if (!clk_seen) s.fail(87, "[Error #87] Not found def-clk statement in clk_file\n");
      if (!reset_seen) s.fail(88, "[Error #88] Not found def-reset statement in clk_file\n");
      continue;
    }
    std::string key = words.empty() ? "" : upper(words[0]);
    if (status == kPieceForm) {
      if (words.size() < 2)
        s.fail(74, "[Error #74] Not found parameter after %s in clk_file\n",
               words.empty() ? "" : words[0].c_str());
      if (key == "DEF-CLK") {
        if (clk_seen) s.fail(75, "[Error #75] Duplicated def-clk statement in clk_file\n");
        clk_seen = true;
        clocks.clear();
        for (std::size_t i = 1; i < words.size(); ++i) clocks += (i > 1 ? " " : "") + words[i];
        clock_count = words.size() - 1;
      } else if (key == "DEF-RESET") {
        if (reset_seen) s.fail(76, "[Error #76] Duplicated def-reset statement in clk_file\n");
        reset_seen = true;
        reset_signal = words[1];
        if (words.size() < 3)
          s.fail(77, "[Error #77] Not found reset signal ( 1 or 0 ) of def-reset in clk_file\n");
        // Only the first character of the level word counts. The step gets its full values after
        // the loop, because def-clk may still follow.
        active = words[2][0];
        std::string value(1, active);
        s.reset = {{value, reset_signal, value, "0", "1"}};
      } else {
        s.fail(78, "[Error #78] Not found '(' before %s in clk_file\n", words[0].c_str());
      }
      continue;
    }
    // An active level of 0 gives 1; any other character gives 0. The value is used only after the
    // def-reset checks below, so the initial level of active never reaches a step.
    char inactive = active != '0' ? '0' : '1';
    if (key == "DEF-NRM") {
      if (words.size() != 1) s.fail(79, "[Error #79] Not found '(' after 'def-nrm' in clk_file\n");
      if (nrm_seen) s.fail(80, "[Error #80] Duplicated def-nrm statement in clk_file\n");
      if (!reset_seen)
        s.fail(81, "[Error #81] Must write 'def-reset' before 'def-nrm' statement in clk_file\n");
      nrm_seen = true;
      read_steps(s, clk, s.normal, clocks, clock_count, inactive);
    } else if (key == "DEF-SCN") {
      if (words.size() != 1) s.fail(82, "[Error #82] Not found '(' after 'def-scn' in clk_file\n");
      if (scn_seen) s.fail(83, "[Error #83] Duplicated def-scn statement in clk_file\n");
      if (!reset_seen)
        s.fail(84, "[Error #84] Must write 'def-reset' before 'def-scn' statement in clk_file\n");
      scn_seen = true;
      read_steps(s, clk, s.shift, clocks, clock_count, inactive);
    } else {
      s.fail(85, "[Error #85] Not found ')' after %s in clk_file\n",
             words.empty() ? "" : words[0].c_str());
    }
  }
  // The head of the output lists the signals of the first normal step.
  s.normal.front().signals = reset_signal + " " + clocks;
  // Reset is active while every clock is 0: level 0 with four clocks gives "00000", the same
  // values as the built-in reset step.
  s.reset.front().values = std::string(1, active) + std::string(clock_count, '0');
}

void built_in_sequences(Session& s) {
  // Each five-digit word holds one value per signal in this order. p_reset stays 1 in both tables
  // and scan_enb is 0 in the normal steps and 1 in the shift steps. Step 3 takes m_clock low in
  // the normal table and scan_clock low in the shift table; step 5 takes s_clock low in both.
  static const char* kSignals = "p_reset m_clock s_clock scan_clock scan_enb";
  static const char* kNormal = "11110 1 0 11110 1 1 10110 1 0 11110 1 0 11010 0 0 11110 0 0";
  static const char* kShift = "11111 1 0 11111 1 1 11101 1 0 11111 1 0 11011 0 0 11111 0 0";
  std::vector<std::string> labels = split_words("1 2 3 4 5 6");
  auto build = [&](const char* table, std::vector<ClockStep>& steps) {
    std::vector<std::string> words = split_words(table);
    steps.clear();
    // Three words make one step: values and two flags. At i = 3 the normal table gives label 2,
    // values 11110 and flags 1 and 1. The 18 words of a table match the six labels, so a longer
    // table needs more labels.
    for (std::size_t i = 0; i + 2 < words.size(); i += 3)
      steps.push_back({labels[i / 3], kSignals, words[i], words[i + 1], words[i + 2]});
  };
  s.reset = {{"0", kSignals, "00000", "0", "1"}};
  build(kNormal, s.normal);
  build(kShift, s.shift);
  s.timing = "built_in";
}

}  // namespace velquor::vecjoin
