// The process-wide state of one vectora run, kept together: streams, directory lists, lexer and
// input sources, the symbol and token tables, the circuit model and the simulator. Every part of
// the program takes the session it works on; a test makes its own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "netlist/core/tokenizer.h"
#include "test/vectora/token.h"

namespace velquor::vectora {

// Source kinds; the bits are flags (see kSrc* masks).
enum SourceKind : uint32_t {
  kSrcInclude = 2,
  kSrcText = 4,
  kSrcData = 10,
  kSrcConsole = 25,
  kSrcScript = 26,
  kSrcCommand = 28,
};
inline constexpr uint32_t kSrcFileFlag = 2;
inline constexpr uint32_t kSrcTextFlag = 4;
inline constexpr uint32_t kSrcUnitFlag = 8;
inline constexpr uint32_t kSrcScriptFlag = 16;

struct Script {
  int argc = 1;
  std::string argv[10];
};

struct Source {
  struct Char {
    int c;
    int column;  // position before the character
    int line;
  };
  struct Pushed {
    Token copy;
    Token* stored;  // the table token it was, if any
  };
  uint32_t kind = 0;
  std::string text;  // whole file or text
  std::size_t pos = 0;
  bool from_stdin = false;
  const std::string* name = nullptr;
  std::string dirlist;
  uint32_t mark = 0;
  uint32_t last_step = 0;
  int if_state = 1;
  int column = 0;
  int line = 1;
  Char ring[8] = {};
  int ring_head = 0;
  int ring_back = 0;
  std::vector<Pushed> pushed;
  std::shared_ptr<Script> script;
  Source* parent = nullptr;
  // A netlist file (kSrcData) is read by the netlist layer's tokenizer; `at` is a position in
  // its text whose line and column are known, moved on as the tokens are read.
  struct Netlist {
    int line = 1;
    netlist::Tokenizer words;
    std::size_t at = 0;
    int at_line = 1, at_column = 0;
    explicit Netlist(std::string_view text) : words(text, line, netlist::kVectoraDialect) {}
  };
  std::unique_ptr<Netlist> netlist_words;
};

// Unwinds a command after a fatal stop when the session recovers from it (a terminal session);
// it never leaves the engine's `guarded` call.
struct FatalStop {};

// The function logic of a module compiled for the interpreter: one array per level (the last
// one the register next-state logic), then the loop-convergence arrays. Each array is a word
// 0 category followed by operations, ended by a 0 word.
struct CompiledLogic {
  std::vector<std::vector<uint32_t>> levels;
  std::vector<uint32_t> loops;
  // Per level, the word offsets where the code of one net (or one register input) starts: the
  // pieces a cone-limited re-evaluation runs one by one.
  std::vector<std::vector<uint32_t>> pieces;
};

struct Session {
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Streams.
  std::FILE* speakfp = stdout;
  std::FILE* claimfp = stderr;
  std::FILE* listfp = stdout;
  std::FILE* out = stdout;  // "standard output" of the messages that go there
  bool failed = false;      // an error was reported: the run ends with status 1
  bool stdout_lost = false;  // a write to standard output failed (reported once)
  bool recover_fatal = false;

  // Directory lists.
  std::string pathname = ".";
  std::string tessel_path = ".";
  std::string pcd_path = ".";
  std::string help_path;
  std::string retain_path;  // directory of the last file found (the netlist's)
  bool keep_retain = false;

  // Command loop.
  uint32_t clock_count = 0, feed_count = 0, stop_count = 0, stop_rel_count = 1000;
  bool relative_stop = true;
  bool cmd_mode = false, ignore_space = true, ignore_nl = false, ignore_optype = false;
  bool skip_err = false, parser_err = false, prompt = false, verbose = false;
  bool no_net_once = true;
  std::string prompt_mark = "VECTORA";
  uint32_t used_time = 0;
  bool nld_install = false, attach_sim = false, def_clock_logic = false;
  const std::string* nld_name = nullptr;
  bool nld_broken = false;
  int comment_state = 0, comment_count = 0;
  bool raw = false;
  std::vector<std::pair<uint32_t, std::string>> echo;
  // Where the last token the lexer handed out began (a token of the table keeps the position
  // of its declaration, so messages about it use this one).
  const std::string* where_file = nullptr;
  int where_line = 1, where_column = 0;  // tokens consumed since the last echo

  // Input sources and the lexer's ring of tokens handed out.
  static constexpr std::size_t kTokenRing = 32;
  Token token_ring[kTokenRing];
  std::size_t token_ring_next = 0;
  Source* source = nullptr;
  int source_depth = 0;

  // Symbol and token tables, scope stack.
  const std::string* intern(std::string_view text);
  Token* find(uint32_t group, const std::string* name, int index);
  Token* store(uint32_t group, const Token& probe);
  Token* new_token();  // a free token (not in the table)
  void begin_blk(Token* owner);
  void end_blk();
  Token* scope_owner() const { return scopes.empty() ? nullptr : scopes.back(); }
  int scope_counter = 256;
  std::vector<Token*> scopes;

  // Circuit model.
  Token* root_modcls = nullptr;
  Token* now_mod = nullptr;
  uint32_t num_source = 256;
  uint32_t num_netv_top = 0, num_netv_end = 0;
  uint32_t total_cnv_pin_count = 0;
  uint32_t mem_id_source = 0;  // the next memory number
  Token* m_clock = nullptr;
  Token* s_clock = nullptr;
  Token* b_clock = nullptr;
  Token* p_reset = nullptr;
  struct FreeRegInit {
    uint32_t value;
    Token* pin;
  };
  std::vector<FreeRegInit> free_reg_inits;  // newest first
  int last_free_reg_init = 0;

  // Levelisation.
  std::vector<Token*> inp_cp, inp_reg, out_cp, out_reg, ckp_cp, scn_cp, high_cp, low_cp,
      freg_out_cp, loop_cp;
  int inp_pin_count = 0, out_pin_count = 0;
  std::vector<Token*> gate_out_list;
  std::vector<int> gate_ix_list;
  std::vector<Token*> net_order_top;
  int net_order_level = 0;
  int net_fun_out = 0;
  int max_order = 1;
  std::vector<Token*> net_ord_tbl;
  std::vector<std::vector<Token*>> level_nets;  // nets of each level, highest order first
  Token* root_compcls = nullptr;
  struct PcdCounts {
    int pins = 0, mem_pins = 0, gate_values = 0;
  };

  // Simulator.
  CompiledLogic logic;
  std::vector<uint32_t> v_v, p_p, vIc;
  int select_max = 16;
  uint32_t select_mask = kAllOne;
  int select_bit = 0;
  bool flg_re_eval = false, flg_p_reset = true, break_flag = false, clock_logic = false;
  uint32_t next_conflict = 152;
  std::vector<uint32_t> clock_program{3};
  std::vector<Token*> clock_actions;

  // The test generator's arrays and run state (tg.h).
  std::shared_ptr<struct TestGen> tg;

  // Hooks the shell sets: show the prompt (the lexer calls it when a source ends).
  std::function<void()> show_prompt;

 private:
  struct Key {
    uint32_t group;
    int index;
    const std::string* name;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view t) const { return std::hash<std::string_view>{}(t); }
  };
  std::unordered_set<std::string, TextHash, std::equal_to<>> symbols_;
  std::unordered_map<Key, Token*, KeyHash> tokens_;
  // Tokens are handed out from chunks and never move (pointers to them are kept everywhere).
  static constexpr std::size_t kTokenChunk = 512;
  std::vector<std::unique_ptr<Token[]>> token_chunks_;
  std::size_t token_chunk_used_ = kTokenChunk;
};

// A keyword table: each row becomes a token of its code in the group.
struct KeywordRow {
  const char* name;
  uint32_t code;
};
void set_tok_in_hash(Session& s, uint32_t group, std::span<const KeywordRow> rows);

// Flushes every stream; false (with a message, once) when standard output lost data, as on a
// full device: the run must not then end with status 0.
bool flush_streams(Session& s);

// Fatal stop: flushes the streams and ends the run with status 1 (or unwinds to `guarded` when
// the session recovers).
[[noreturn]] void fatal_stop(Session& s);
// Runs `body`; false when it ended in a fatal stop that the session recovered from.
bool guarded(Session& s, const std::function<void()>& body);

// Named text output on a stream (printf style).
void say(std::FILE* f, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace velquor::vectora
