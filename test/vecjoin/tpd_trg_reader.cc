// The TPD reader (patterns of the combinational part) and the TRG reader (which control and
// observation pin reaches each register outside the scan chain, under which test addresses).
#include <cstdlib>

#include "test/vecjoin/vecjoin.h"

namespace velquor::vecjoin {
namespace {

// Turns the nested forms of two text files into the session's tables. read_tpv fills the control
// and observation lists and then the patterns, whose lengths are checked against those lists.
// read_inf must run after it, because it compares the module name and looks up pins, registers and
// unresolved names that read_tpv entered. Names whose role was still open are settled there by
// retyping the shared Resource in place, so list entries that point to it follow the change.
// Failures leave through s.fail, which throws, so the code after a failed check relies on the
// check having held.
std::string join_from(const std::vector<std::string>& words, std::size_t from) {
  std::string text;
  for (std::size_t i = from; i < words.size(); ++i) {
    if (!text.empty()) text += ' ';
    text += words[i];
  }
  return text;
}

// Removes spaces and tabs only; any other character stays and counts in the length checks of
// read_pattern.
std::string without_blanks(const std::string& text) {
  std::string joined;
  for (char c : text)
    if (c != ' ' && c != '\t') joined += c;
  return joined;
}

// Adds the words from index from onwards to one of the two lists. Several def-cnt or def-obs forms
// add up, since the list is never cleared here.
void read_list(Session& s, const std::vector<std::string>& words, std::size_t from,
               bool observation) {
  std::vector<ListWord>& list = observation ? s.observations : s.controls;
  Kind kind = observation ? Kind::Oup : Kind::Inp;
  for (std::size_t i = from; i < words.size(); ++i) {
    const std::string& word = words[i];
    // Positions count from 1 and go on from what the list already holds: with two controls present
    // the next word gets position 3.
    int position = static_cast<int>(list.size()) + 1;
    NameInfo info = chk_name(word);
    if (!info.has_bit)
      s.fail(13, "[Error #13] Not found bit number in name (%s) in 'tpv or tpd file'\n",
             word.c_str());
    Resource* resource = nullptr;
    switch (info.cls) {
      case NameClass::Pin:
        resource = s.mod_res(s.pins, info.name, kind, position, info.bit, observation);
        break;
      case NameClass::TestAddress:
        resource = s.mod_res(s.test_pins, info.name, Kind::Tsp, position, info.bit, observation);
        break;
      case NameClass::Register:
        resource = s.mod_res(s.registers, info.name, Kind::Reg, position, info.bit, observation);
        break;
      // A name of unknown role is entered as a pin for now and also noted in s.unresolved, so that
      // a later file can show it to be a register.
      case NameClass::Unresolved: {
        resource = s.mod_res(s.pins, info.name, kind, position, info.bit, observation);
        bool known = false;
        for (Unresolved& entry : s.unresolved)
          if (entry.name == info.name) {
            // The count stops at 2, so it only tells a name seen once from one seen more often.
            // The entry keeps the resource of the first occurrence.
            entry.count = 2;
            known = true;
          }
        if (!known) s.unresolved.push_back({info.name, 1, resource});
        break;
      }
    }
    // The index in this list is the column of the name in every pattern string, so each word adds
    // exactly one entry, even when several words share a resource.
    list.push_back({word, resource});
  }
}

// Runs after the "(def-tpd" head has been read and consumes everything up to its ")": the input
// form, the output form, then any number of fault lists.
void read_pattern(Session& s, FormReader& tpd) {
  std::string text;
  Pattern pattern;
  int status = tpd.next(text);
  if (status == kPieceHead)
    s.fail(21,
           "[Error #21] Not found ')' after test input pattern in 'tpv_file' or 'tpd_file' "
           "(%s)\n",
           text.c_str());
  if (status != kPieceForm)
    s.fail(22, "[Error #22] Not found test input pattern in 'tpv_file' or 'tpd_file' (%s)\n",
           text.c_str());
  pattern.inputs = without_blanks(text);
  // One character is needed for each control once blanks are gone: "01 1x" fits four controls.
  if (pattern.inputs.size() != s.controls.size())
    s.fail(23,
           "[Error #23] 'def-cnt resource' counts(%d) does not equal 'def-tpd' pattern(%s) in "
           "'tpv_file' or 'tpd_file'\n",
           static_cast<int>(s.controls.size()), pattern.inputs.c_str());
  status = tpd.next(text);
  if (status != kPieceForm)
    s.fail(24, "[Error #24] Not found want pattern in 'tpv_file' or 'tpd_file'\n (%s)",
           text.c_str());
  pattern.outputs = without_blanks(text);
  if (pattern.outputs.size() != s.observations.size())
    s.fail(25,
           "[Error #25] 'def-obs resource' counts(%d) does not equal 'def-tpd' pattern(%s) in "
           "'tpv_file' or 'tpd_file'\n",
           static_cast<int>(s.observations.size()), pattern.outputs.c_str());
  // The fault lists that follow become the pattern's comment.
  for (;;) {
    // The closing ")" or the end of the input finishes the pattern. Each form before that is put
    // back in its parentheses, so the forms "fix_0 a[0]" and "fix_1" give the comment "(fix_0
    // a[0])(fix_1)".
    status = tpd.next(text);
    if (status == kPieceEnd || status == kPieceClose) break;
    if (status == kPieceHead && !text.empty())
      s.fail(26, "[Error#26] Not found ')' before '(%s' in 'tpd_file' or 'tpv_file'\n",
             text.c_str());
    pattern.comment += "(" + text + ")";
  }
  s.patterns.push_back(std::move(pattern));
}

}  // namespace

// Reads the def-module statement first, then takes the other forms in file order until the input
// ends. Keywords are compared in upper case, so their spelling in the file may use either case.
void read_tpv(Session& s, FormReader& tpd) {
  std::string text;
  int status = tpd.next(text);
  std::vector<std::string> words = split_words(text);
  if (status == kPieceClose || words.empty() || upper(words[0]) != "DEF-MODULE")
    s.fail(11,
           "[Error #11] Not found 'Def-module' statement in 'tpd_file' or 'tpv_file'\n");
  // A def-module without a name is accepted and leaves the module name empty; read_inf later
  // compares against this value.
  s.module = words.size() > 1 ? words[1] : "";
  while ((status = tpd.next(text)) != kPieceEnd) {
    // A ")" at this level ends nothing, so the def-module form may close before the lists or
    // enclose them.
    if (status == kPieceClose) continue;
    words = split_words(text);
    if (status == kPieceForm) {
      // The last word of a form never starts a list: "(def-cnt)" alone is a comment.
      for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        // The keyword may stand behind other words, which are ignored: in "(x def-cnt a[0])" the
        // list starts at a[0]. A def-tpd found here is an error, because its patterns must be
        // nested forms and would have made the piece a head.
        std::string key = upper(words[i]);
        if (key == "DEF-CNT" || key == "DEF-OBS") {
          bool observation = key == "DEF-OBS";
          (observation ? s.have_observations : s.have_controls) = true;
          read_list(s, words, i + 1, observation);
          break;
        }
        if (key == "DEF-TPD")
          s.fail(12,
                 "[Error #12] Not found '(' after 'def-tpd' in 'tpv_file' or 'tpd_file' (%s)\n",
                 join_from(words, i + 1).c_str());
      }
      continue;
    }
    std::string head = words.empty() ? "" : upper(words[0]);
    // When skip_nested returns false the reading ends here without an error, and what was read so
    // far stays in the session.
    if (head == "COMMENT:") {
      // vectora's own comment forms hold nested parentheses ("(50/50)", "(sec)").
      if (!tpd.skip_nested(1)) break;
      continue;
    }
    if (head != "DEF-TPD") s.fail(13, "[Error #13] Not found 'def-tpd' in tpv_file\n");
    // Both lists must be known by now, because read_pattern measures each pattern against their
    // sizes.
    if (!s.have_controls || !s.have_observations)
      s.fail(12, "[Error #12] Must write 'def-cnt' & 'def-obs' before 'def-tpd' in tpv_file\n");
    read_pattern(s, tpd);
  }
}

namespace {

// Reads decimal numbers from index from to the end: the words "p1 r1 3 12" with from 2 give 3 and
// 12. A word that does not start with a number yields 0.
std::vector<long long> addresses(const std::vector<std::string>& words, std::size_t from) {
  std::vector<long long> list;
  for (std::size_t i = from; i < words.size(); ++i)
    list.push_back(std::strtoll(words[i].c_str(), nullptr, 10));
  return list;
}

// A register named by the TRG file: already a register, a pin that turns out to be one, or an
// unresolved TPD name it abbreviates. Null when none.
Resource* trg_register(Session& s, const std::string& word, bool control) {
  // The order matters: a known register is taken as it is, and an unresolved name is tried only
  // when neither table holds the word itself.
  if (Resource* reg = s.registers.find(word)) return reg;
  if (Resource* pin = s.pins.find(word)) {
    // On the control side only an input pin may turn into a register; the observation side takes a
    // pin of any kind.
    if (control && pin->kind != Kind::Inp)
      s.fail(23, "[Error #23_] Not found reg %s (DEF-CNT in info_file) in tpv_file\n",
             word.c_str());
    s.chg_pin2reg(pin);
    return pin;
  }
  if (Resource* nazo = s.find_nazo(word)) {
    if (nazo->kind != Kind::Reg) {
      // The resource leaves the pin table before its name changes, since the tables are searched
      // by name, and enters the register table only when name and kind are final. The object
      // itself stays the same, so the control and observation lists that point to it need no
      // update.
      s.pins.erase(nazo);
      nazo->name = word;
      nazo->kind = Kind::Reg;
      s.registers.insert(nazo);
    }
    return nazo;
  }
  return nullptr;
}

// The entries of a DEF-CNT or DEF-OBS section, up to its ")".
void read_entries(Session& s, FormReader& trg, bool observation) {
  std::string text;
  int status;
  // Each complete form is one entry. The section ends at its ")" or at the end of the input, and a
  // form that opens another one inside is an error.
  while ((status = trg.next(text)) != kPieceEnd && status != kPieceClose) {
    std::vector<std::string> words = split_words(text);
    if (status == kPieceHead)
      s.fail(14, "[Error #14] check '(' ')' before or next of %s in reg_info_file\n",
             words.empty() ? "" : words.back().c_str());
    std::string first = !words.empty() ? words[0] : "";
    std::string second = words.size() > 1 ? words[1] : "";
    RegisterEntry entry{};
    // The two sections name their words in opposite order: a control entry is pin then register,
    // an observation entry is register then pin. Addresses start at the third word in both, so
    // "(p1 r1 3)" under def-cnt and "(r1 y1 3)" under def-obs both carry address 3.
    if (!observation) {
      Resource* pin = s.pins.find(first);
      if (pin == nullptr || pin->kind != Kind::Inp)
        s.fail(22, "[Error #22] Not found in_pin %s (DEF-CNT in info_file) in tpv_file\n",
               first.c_str());
      Resource* reg = trg_register(s, second, true);
      if (reg == nullptr)
        s.fail(23, "[Error #23] Not found reg %s (DEF-CNT in info_file) in tpv_file\n",
               second.c_str());
      // Records that the TRG file gives this register a control path. read_scn sets the same field
      // to kMarkTsc for registers in the scan chain.
      reg->control_mark = kMarkTrg;
      entry = {pin, reg, addresses(words, 2)};
      s.control_entries.push_back(entry);
    } else {
      Resource* reg = trg_register(s, first, false);
      if (reg == nullptr)
        s.fail(24, "[Error #24] Not found reg %s (DEF-OBS in info_file ) in tpv_file\n",
               first.c_str());
      reg->observation_mark = kMarkTrg;
      Resource* pin = s.pins.find(second);
      if (pin == nullptr || pin->kind != Kind::Oup)
        s.fail(25, "[Error #25] Not found out_pin %s (DEF-OBS in info_file ) in tpv_file\n",
               second.c_str());
      entry = {pin, reg, addresses(words, 2)};
      s.observation_entries.push_back(entry);
    }
  }
}

// Starts at depth 1 because the caller has already read the def-cycle head. Complete forms bring
// their own ")" and leave the depth alone: for "(a (b)))" the head a gives 2, b changes nothing,
// and the two closes give 1 and 0.
void skip_cycle(Session& s, FormReader& trg) {
  std::string text;
  for (int depth = 1; depth > 0;) {
    int status = trg.next(text);
    if (status == kPieceEnd) s.fail(30, "[ERROR #30] find EOF in def-cycle sentence\n");
    if (status == kPieceHead) ++depth;
    if (status == kPieceClose) --depth;
  }
}

}  // namespace

void read_inf(Session& s, FormReader& trg) {
  std::string text;
  int status = trg.next(text);
  std::vector<std::string> words = split_words(text);
  if (status == kPieceClose || words.empty() || upper(words[0]) != "DEF-MODULE")
    s.fail(12, "[Error #12] Not found Def-module statement of reg_info_file\n");
  if (words.size() < 2 || words[1] != s.module)
    s.fail(13, "[Error #13] Diffent module name %s in reg_info_file\n", s.module.c_str());
  bool cnt_seen = false, obs_seen = false, cnt_empty = false, obs_empty = false;
  while ((status = trg.next(text)) != kPieceEnd) {
    if (status == kPieceClose) continue;
    words = split_words(text);
    if (status == kPieceForm) {
      std::string key = words.empty() ? "" : upper(words[0]);
      bool only = words.size() == 1;
      // A complete def-scan form is skipped whatever it holds.
      if (key == "DEF-SCAN") continue;
      // A keyword alone in its parentheses declares an empty section. It counts as seen, which
      // satisfies the checks at the end, while def-cnt or def-obs with words but no nested entries
      // is an error.
      if (only && key == "DEF-CNT") {
        cnt_seen = cnt_empty = true;
      } else if (only && key == "DEF-OBS") {
        obs_seen = obs_empty = true;
      } else if (!(only && key == "DEF-CYCLE")) {
        s.fail(14, "[Error #14] check '(' ')' before or next of %s in reg_info_file\n",
               words.empty() ? "" : words[0].c_str());
      }
      continue;
    }
    bool known = false;
    // The first keyword among the words decides, and words before it are ignored. The reader
    // called for it consumes the input through the section's ")", so the outer loop goes on with
    // the next section.
    for (const std::string& word : words) {
      std::string key = upper(word);
      if (key == "DEF-CYCLE") {
        skip_cycle(s, trg);
      } else if (key == "DEF-CNT" || key == "DEF-OBS") {
        (key == "DEF-CNT" ? cnt_seen : obs_seen) = true;
        read_entries(s, trg, key == "DEF-OBS");
      } else {
        continue;
      }
      known = true;
      break;
    }
    if (!known)
      s.fail(14, "[Error #14] check '(' ')' before or next of %s in reg_info_file\n",
             words.empty() ? "" : words.back().c_str());
  }
  if (!cnt_seen) s.fail(15, "[Error #15] Not defined 'def-cnt'\n");
  if (!obs_seen) s.fail(16, "[Error #16] Not defined 'def-obs'\n");
  // False only when both sections were given as empty forms. An empty def-cnt beside a filled
  // def-obs still gives true.
  s.control_present = !(cnt_empty && obs_empty);
}

}  // namespace velquor::vecjoin
