#include <sys/stat.h>

#include <cstdio>
#include <iterator>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "netlist/core/tokenizer.h"
#include "netlist/utils/polarfix/design.h"

namespace velquor::polarfix {
namespace {

struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

enum class Tok { kEnd, kOpen, kClose, kDot, kWord };

// polarfix's view of the layer's tokenizer in its dialect: "(", ")" and "." are tokens, ";"
// starts a comment to the end of the line, every other character but blanks belongs to a word.
class Lexer {
 public:
  Lexer(std::string text, std::string file)
      : text_(std::move(text)), file_(std::move(file)), tok_(text_, line_, netlist::kPolarfixDialect) {}

  Tok next() {
    const int t = tok_.next();
    switch (t) {
      case netlist::kTokEnd: return Tok::kEnd;
      case netlist::kTokParen: return tok_.text()[0] == '(' ? Tok::kOpen : Tok::kClose;
      case netlist::kTokDot: return Tok::kDot;
      case netlist::kTokTooLong: fail("name is too long");
      default: break;
    }
    if (tok_.word_hit_end()) fail("error");  // the file ends inside a word
    return Tok::kWord;
  }

  const std::string& word() const { return tok_.text(); }
  const std::string& file() const { return file_; }
  [[noreturn]] void fail(const char* what) const {
    throw Stop{"\"" + file_ + "\", line " + std::to_string(line_) + ": " + what + "\n"};
  }

 private:
  std::string text_;
  std::string file_;
  int line_ = 1;
  netlist::Tokenizer tok_;
};

// Reads one NLD or PCD module file into a module record.
class ModuleReader {
 public:
  // `bytes`, the size of the file, bounds the number of its instances: the index of their names
  // is made large enough at once instead of growing through a large design.
  ModuleReader(Lexer& lex, Module& m, Design& d, bool pcd, std::size_t bytes)
      : lex_(lex), m_(m), d_(d), pcd_(pcd) {
    instance_index_.reserve(bytes / 64);
  }

  void read() {
    if (lex_.next() != Tok::kOpen || lex_.next() != Tok::kWord || lex_.word() != "def-module" ||
        lex_.next() != Tok::kWord)
      lex_.fail("error");
    for (;;) {
      Tok t = next_token();
      if (t == Tok::kClose) break;
      if (t == Tok::kWord && pcd_) {
        attribute();
        continue;
      }
      if (t != Tok::kOpen) lex_.fail("error");
      t = lex_.next();
      if (t == Tok::kClose) lex_.fail("error");  // an empty "()"
      if (t != Tok::kWord) {
        skip_form(t);
        continue;
      }
      const std::string& w = lex_.word();
      if (w == "def-pin") {
        pin();
      } else if (w == "def-comp" && !pcd_) {
        comp();
      } else if (w == "def-net" && !pcd_) {
        net();
      } else if (w == "def-module") {
        lex_.fail("error");
      } else {
        skip_form(Tok::kWord);
      }
    }
    Tok t = lex_.next();
    if (t == Tok::kClose) lex_.fail("too many )'s");
    if (t != Tok::kEnd) lex_.fail("error");
  }

 private:
  // Skips the rest of a form whose "(" and first token `t` were read.
  void skip_form(Tok t) {
    int depth = 1;
    for (;;) {
      if (t == Tok::kOpen) ++depth;
      if (t == Tok::kClose && --depth == 0) return;
      if (t == Tok::kEnd) lex_.fail("error");
      t = lex_.next();
    }
  }

  // A number: a word, optionally "." and a word, or "." and a word, read back together by the
  // suite's one number rule.
  void number() {
    std::string text;
    Tok t = lex_.next();
    if (t == Tok::kWord) {
      text = lex_.word();
      t = lex_.next();
      if (t != Tok::kDot) {
        pending_ = t;
        return check_number(text);
      }
    }
    if (t != Tok::kDot || lex_.next() != Tok::kWord) lex_.fail("malformed number");
    text += "." + lex_.word();
    check_number(text);
  }

  void check_number(const std::string& text) {
    bool ok = false;
    netlist::chk_atof(text, &ok);
    if (!ok) lex_.fail("malformed number");
  }

  // A bare attribute at the form level of a PCD file.
  void attribute() {
    const std::string w = lex_.word();
    if (w == "power" || w == "area" || w == "gates") return number();
    if (w == "cell_name") {
      if (lex_.next() != Tok::kWord) lex_.fail("error");
      return;
    }
    lex_.fail("error");
  }

  // The token after a number, when the number ended without a "." part, comes first.
  Tok next_token() {
    if (!pending_) return lex_.next();
    Tok t = *pending_;
    pending_.reset();
    return t;
  }

  void pin() {
    Pin p;
    if (lex_.next() != Tok::kWord) lex_.fail("error");
    p.name = lex_.word();
    bool typed = false;
    for (;;) {
      Tok t = next_token();
      if (t == Tok::kClose) break;
      if (t != Tok::kWord) lex_.fail("error");
      std::string key = lex_.word();
      if (key == "load" && pcd_) {
        number();
        continue;
      }
      if (key != "type" && key != "note") lex_.fail("error");
      if (lex_.next() != Tok::kWord) lex_.fail("error");
      int code = keyword_code(lex_.word());
      if (code == kNotAKeyword) lex_.fail("error");
      if (key == "type") {
        if (typed) lex_.fail("error");
        typed = true;
        p.type = code;
      } else {
        p.note = code;
      }
    }
    // A pin without a type word is undefined, as the other readers of the suite take it.
    if (!typed) p.type = kUndefined, p.typeless = true;
    pin_index_.try_emplace(p.name, static_cast<int>(m_.pins.size()));
    m_.pins.push_back(std::move(p));
  }

  void comp() {
    if (lex_.next() != Tok::kWord) lex_.fail("error");
    std::string class_name = lex_.word();
    CellClass cls = class_f(class_name);
    if (!cls.valid) lex_.fail(("unknown cell " + class_name).c_str());
    const Name kept_name(class_name);
    int count = 0;
    for (Tok t = lex_.next(); t != Tok::kClose; t = lex_.next()) {
      if (t != Tok::kWord) lex_.fail("error");
      Instance i;
      i.cls = cls;
      i.class_name = kept_name;
      i.name = lex_.word();
      instance_index_.try_emplace(i.name, static_cast<int>(m_.instances.size()));
      m_.instances.push_back(std::move(i));
      ++count;
      if (cls.code == kInv) ++d_.first_inv_num;
      if (cls.code == kEor || cls.code == kEnor) d_.eor_enor_exist = true;
      if (cls.code >= kReg && cls.code <= kSreg3) d_.reg_exist = true;
    }
    if (count == 0) lex_.fail("error");
  }

  void net() {
    int net = static_cast<int>(m_.nets.size());
    m_.nets.emplace_back();
    Tok t = lex_.next();
    while (t != Tok::kClose) {
      if (t != Tok::kWord) lex_.fail("error");
      std::string first = lex_.word();
      Node n;
      n.net = net;
      auto pin = pin_index_.find(first);
      if (pin != pin_index_.end()) {
        n.on_pin = true;
        n.ref = pin->second;
        n.pin = pin_name(first);
        n.type = m_.pins[pin->second].type;
        t = lex_.next();
      } else {
        if (lex_.next() != Tok::kDot || lex_.next() != Tok::kWord) lex_.fail("error");
        auto inst = instance_index_.find(first);
        if (inst == instance_index_.end()) lex_.fail((first + " undefined").c_str());
        n.ref = inst->second;
        const std::string& pin = lex_.word();
        n.type = pin_type_f(pin, m_.instances[inst->second].cls.code);
        if (n.type == 0) lex_.fail(("no pin " + pin + " on " + first).c_str());
        n.pin = pin_name(pin);
        t = lex_.next();
      }
      m_.nets[net].nodes.push_back(static_cast<int>(m_.nodes.size()));
      m_.nodes.push_back(std::move(n));
    }
  }

  // The kept name of a connection's pin. A design names few pins over very many connections:
  // the last names met are kept by their length and last byte, and a connection whose pin is
  // one of them costs a comparison of two short words, not a lookup among all names.
  Name pin_name(const std::string& s) {
    Recent& slot = recent_[(s.size() * 7 + static_cast<unsigned char>(s.empty() ? 0 : s.back())) %
                           std::size(recent_)];
    if (!slot.known || slot.text != s) slot = {true, s, Name(s)};
    return slot.name;
  }

 private:
  struct Recent {
    bool known = false;
    std::string text;
    Name name;
  };
  Recent recent_[64];
  Lexer& lex_;
  Module& m_;
  Design& d_;
  bool pcd_;
  std::optional<Tok> pending_;
  std::unordered_map<std::string, int> pin_index_;
  std::unordered_map<std::string, int> instance_index_;
};

// Links each instance's connections and checks their number against its class.
void find_link(Module& m) {
  std::vector<int> count(m.instances.size(), 0);  // each list is made once, at its size
  for (const Node& n : m.nodes)
    if (!n.on_pin) ++count[n.ref];
  for (std::size_t i = 0; i < m.instances.size(); ++i) m.instances[i].nodes.reserve(count[i]);
  for (std::size_t i = 0; i < m.nodes.size(); ++i) {
    const Node& n = m.nodes[i];
    if (!n.on_pin) m.instances[n.ref].nodes.push_back(static_cast<int>(i));
  }
  for (const Instance& inst : m.instances) {
    int limit = connection_limit(inst.cls);
    int count = static_cast<int>(inst.nodes.size());
    if (limit >= 0 && count > limit)
      throw Stop{"\"" + m.file + "\", " + inst.name + " appears " + std::to_string(count) +
                 " times in def-net\n"};
  }
}

void read_into(Module& m, Design& d, const std::string& path, bool pcd) {
  std::string text;
  const netlist::FileProblem problem = netlist::read_source_file(path, text);
  if (problem == netlist::FileProblem::kMissing) throw Stop{"Could not find \"" + path + "\"\n"};
  if (problem != netlist::FileProblem::kNone)
    throw Stop{"\"" + path + "\", line 1: " + netlist::describe(problem) + "\n"};
  m.file = path;
  const std::size_t bytes = text.size();
  Lexer lex(std::move(text), path);
  ModuleReader(lex, m, d, pcd, bytes).read();
}

std::string path_of(const std::string& dir, const std::string& name, const char* ext) {
  return dir + "/" + name + "." + ext;
}

// Looked up without opening: opening a FIFO would wait for a writer. What is there but no
// readable file is refused by the reader with its reason.
bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Finds a module's file: PCD before NLD, rewritable before read-only directories.
bool find_module(const Options& o, const std::string& name, std::string& path, ModuleKind& kind) {
  struct Try {
    const std::vector<std::string>* dirs;
    const char* ext;
    ModuleKind kind;
  } order[] = {{&o.rewritable, "pcd", kPcdModule},
               {&o.read_only, "pcd", kPcdModule},
               {&o.rewritable, "nld", kRewritable},
               {&o.read_only, "nld", kReadOnly}};
  for (const Try& t : order)
    for (const std::string& dir : *t.dirs)
      if (exists(path_of(dir, name, t.ext))) {
        path = path_of(dir, name, t.ext);
        kind = t.kind;
        return true;
      }
  return false;
}

// A class name that would lead out of the searched directories.
bool unsafe_name(const std::string& name) {
  return name.empty() || name.find('/') != std::string::npos || name == "." || name == "..";
}

}  // namespace

const std::string& Name::intern(std::string_view s) {
  // Node-based, so that a name once kept never moves.
  static std::unordered_set<std::string, NameHash, std::equal_to<>> names;
  auto it = names.find(s);
  if (it == names.end()) it = names.emplace(s).first;
  return *it;
}

Design read_design(const Options& o, std::FILE* err) {
  Design d;
  std::string top_path;
  for (const std::string& dir : o.rewritable)
    if (!unsafe_name(o.top) && exists(path_of(dir, o.top, "nld"))) {
      top_path = path_of(dir, o.top, "nld");
      break;
    }
  if (top_path.empty()) throw Stop{"Could not find \"" + o.top + ".nld\"\n"};
  d.modules.emplace_back();
  d.modules[0].name = d.modules[0].instance_name = o.top;
  read_into(d.modules[0], d, top_path, false);
  std::fprintf(err, "\tRead %s\n", top_path.c_str());
  find_link(d.modules[0]);

  std::unordered_map<std::string, int> first_of;  // module name -> first record read
  first_of.emplace(o.top, 0);
  for (std::size_t mi = 0; mi < d.modules.size(); ++mi) {
    if (d.modules[mi].kind == kPcdModule) continue;
    // The instance list is newest first.
    for (int ii = static_cast<int>(d.modules[mi].instances.size()) - 1; ii >= 0; --ii) {
      if (d.modules[mi].instances[ii].cls.code != kModule) continue;
      std::string cls = d.modules[mi].instances[ii].class_name;
      for (int up = static_cast<int>(mi); up >= 0; up = d.modules[up].parent)
        if (d.modules[up].name == cls)
          throw Stop{"polarfix: module " + cls + " instantiates itself\n"};
      Module copy;
      auto known = first_of.find(cls);
      if (known != first_of.end()) {
        const Module& src = d.modules[known->second];
        copy.name = src.name;
        copy.kind = src.kind;
        copy.file = src.file;
        copy.pins = src.pins;
        copy.instances = src.instances;
        copy.nets = src.nets;
        copy.nodes = src.nodes;
        for (Instance& i : copy.instances) {
          i.module = -1;
          if (i.cls.code == kInv) ++d.first_inv_num;
        }
      } else {
        std::string path;
        ModuleKind kind = kRewritable;
        if (unsafe_name(cls) || !find_module(o, cls, path, kind))
          throw Stop{"Could not find \"" + cls + ".pcd/nld\"\n"};
        copy.name = cls;
        copy.kind = kind;
        read_into(copy, d, path, kind == kPcdModule);
        std::fprintf(err, "\tRead %s\n", path.c_str());
        find_link(copy);
        first_of.emplace(cls, static_cast<int>(d.modules.size()));
      }
      copy.instance_name = d.modules[mi].instances[ii].name;
      copy.parent = static_cast<int>(mi);
      copy.parent_instance = ii;
      d.modules[mi].instances[ii].module = static_cast<int>(d.modules.size());
      d.modules.push_back(std::move(copy));
    }
  }
  return d;
}

}  // namespace velquor::polarfix
