// The pin-type and note words of the NLD and PCD languages: one vocabulary for every program.
// Each program keeps its own codes (its records differ), and maps them from these words.
#pragma once

#include <optional>
#include <string_view>

namespace velquor::netlist {

enum class PinWord : unsigned char {
  kInput,
  kInputConnected,
  kOutput,
  kOutputConnected,
  kBidirect,
  kBidirectConnected,
  kTristate,
  kTristateConnected,
  kConnected,  // fpganet's word only
  kGlobal,
  kUnused,
  kUnusedConnected,
  kUndefined,
};

enum class NoteWord : unsigned char {
  kClock,
  kStatic,
  kTristate,
  kScanIn,
  kScanOut,
  kScanEnb,
};

struct PinWordEntry {
  std::string_view word;
  PinWord type;
};

inline constexpr PinWordEntry kPinWords[] = {
    {"input", PinWord::kInput},
    {"input-connected", PinWord::kInputConnected},
    {"output", PinWord::kOutput},
    {"output-connected", PinWord::kOutputConnected},
    {"bidirect", PinWord::kBidirect},
    {"bidirect-connected", PinWord::kBidirectConnected},
    {"tristate", PinWord::kTristate},
    {"tristate-connected", PinWord::kTristateConnected},
    {"connected", PinWord::kConnected},
    {"global", PinWord::kGlobal},
    {"unused", PinWord::kUnused},
    {"unused-connected", PinWord::kUnusedConnected},
    {"undefined", PinWord::kUndefined},
};

struct NoteWordEntry {
  std::string_view word;
  NoteWord note;
};

inline constexpr NoteWordEntry kNoteWords[] = {
    {"clock", NoteWord::kClock},     {"static", NoteWord::kStatic},
    {"tristate", NoteWord::kTristate}, {"scan_in", NoteWord::kScanIn},
    {"scan_out", NoteWord::kScanOut}, {"scan_enb", NoteWord::kScanEnb},
};

inline std::optional<PinWord> pin_word(std::string_view word) {
  for (const PinWordEntry& e : kPinWords)
    if (e.word == word) return e.type;
  return std::nullopt;
}

inline std::string_view pin_word_text(PinWord type) {
  for (const PinWordEntry& e : kPinWords)
    if (e.type == type) return e.word;
  return "";
}

inline std::optional<NoteWord> note_word(std::string_view word) {
  for (const NoteWordEntry& e : kNoteWords)
    if (e.word == word) return e.note;
  return std::nullopt;
}

// The words every PCD cell may give its pins (the NLD words "-connected", "global" and
// "undefined" are no directions of a cell).
inline bool pcd_pin_word(PinWord type) {
  return type == PinWord::kInput || type == PinWord::kOutput || type == PinWord::kBidirect ||
         type == PinWord::kTristate || type == PinWord::kUnused;
}

}  // namespace velquor::netlist
