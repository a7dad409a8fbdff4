// polarfix's design: one module record per module instance of the expanded design, read from
// NLD and PCD files through the netlist layer's tokenizer in polarfix's dialect (see
// netlist/core/dialect.h: "." always ends a word, no escape character, words up to 4095
// characters); only the def-pin, def-comp and def-net forms are read, everything else is skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "netlist/core/primitive_cells.h"

namespace velquor::polarfix {

// The suite's primitive cell rule and polarfix's keyword codes.
using namespace netlist::primitive;

enum ModuleKind { kPcdModule = 301, kRewritable = 310, kReadOnly = 311 };

// A pin or cell class name, kept once for the whole run: a design names few distinct pins and
// classes over very many connections and cells, and a handle is copied without the text.
class Name {
 public:
  Name() : text_(&intern("")) {}
  Name(const std::string& s) : text_(&intern(s)) {}  // NOLINT: names convert freely
  Name(const char* s) : text_(&intern(s)) {}         // NOLINT
  operator const std::string&() const { return *text_; }  // NOLINT
  const std::string& str() const { return *text_; }
  const char* c_str() const { return text_->c_str(); }
  friend bool operator==(Name a, Name b) { return a.text_ == b.text_; }
  friend bool operator==(Name a, const std::string& b) { return *a.text_ == b; }
  friend bool operator==(Name a, const char* b) { return *a.text_ == b; }

 private:
  static const std::string& intern(std::string_view s);
  const std::string* text_;
};

struct Pin {
  std::string name;
  int type = 0;  // keyword code of its type word
  int note = 0;  // keyword code of its note word, 0 when none
  bool typeless = false;  // read without a type word: undefined, written back without one
};

struct Instance {
  CellClass cls;
  Name class_name;         // as written in def-comp
  std::string name;
  std::vector<int> nodes;  // its connections, in the order linking found them
  int module = -1;         // the module record that implements a module instance
};

struct Node {
  bool on_pin = false;  // a pin of the module, else an instance
  int ref = -1;         // index of the pin or instance
  Name pin;          // the pin name
  int type = 0;         // keyword code of the connection's type
  int net = -1;
};

struct Net {
  std::vector<int> nodes;
};

struct Module {
  std::string name;           // class name
  std::string instance_name;  // the instance it implements; the top carries its own name
  ModuleKind kind = kRewritable;
  std::string file;  // the file it was read from
  std::vector<Pin> pins;            // in file order
  std::vector<Instance> instances;  // in file order
  std::vector<Net> nets;            // in file order
  std::vector<Node> nodes;
  int parent = -1;
  int parent_instance = -1;
};

struct Options {
  std::string top;
  std::vector<std::string> rewritable;  // searched in order
  std::vector<std::string> read_only;
  std::string write_dir;
  bool all = false;   // -a
  bool flat = false;  // -f
};

struct Design {
  std::vector<Module> modules;  // breadth-first order of reading, the top first
  int first_inv_num = 0;
  bool eor_enor_exist = false;
  bool reg_exist = false;
};

// A run that must stop: the message (possibly empty) was printed by the thrower's caller.
struct Stop {
  std::string message;
  int status = 1;
};

// Reads the top module and, recursively, every module it instantiates; every reading error
// throws Stop. Prints "\tRead <path>" for every file read.
Design read_design(const Options& options, std::FILE* err);

}  // namespace velquor::polarfix
