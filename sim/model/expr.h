// The expression language of the shell: prefix forms "( functor operand... )" over constants,
// facility names, memory words and strings, parsed once into a tree that can be evaluated again
// and again against the current simulation state; and the expr, exprn and setbase commands.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sim/model/design_view.h"
#include "sim/model/value.h"

namespace velquor::model {

using ExprTokens = std::vector<std::string>;

// The shell's services that expressions use; the shell implements it.
class ExprHost {
 public:
  virtual ~ExprHost() = default;
  // Prints a coded message and returns its effective severity (the shell's error_print).
  virtual int message(const char* id, int severity, const std::string& text) = 0;
  virtual std::uint32_t now() = 0;  // simulation time
  // The sticky message status, which an expression's own messages raise.
  virtual int last_status() = 0;
  virtual void set_last_status(int status) = 0;
  // The status of the last command (the status function).
  virtual int command_status() { return last_status(); }
  virtual std::FILE* speak() = 0;
  // The installed design, or null when there is none (no name is then a facility).
  virtual DesignView* design() = 0;
};

// Node kinds (the numbers are those of the expression records).
enum ExprKind : int {
  kExprRecord = 3,
  kExprValue = 4,
  kExprString = 5,
};

struct EXPR_NODE {
  std::uint16_t width = 0;  // result width; 0 for a state; the length of a string
  ExprKind kind = kExprValue;
  std::uint16_t code = 0;  // functor code
  // The result: a value, a string, or a record. `owned` is the value when this node frees it
  // (null for a value borrowed from the design).
  const VALUE* value = nullptr;
  VALUE* owned = nullptr;
  bool has_text = false;
  std::string text;
  const FACILITY* record = nullptr;
  const FACILITY* facility = nullptr;  // facility operand
  std::vector<std::unique_ptr<EXPR_NODE>> operands;

  EXPR_NODE() = default;
  EXPR_NODE(const EXPR_NODE&) = delete;
  EXPR_NODE& operator=(const EXPR_NODE&) = delete;
  ~EXPR_NODE();
  void clear_result();
};
using ExprTree = std::unique_ptr<EXPR_NODE>;

// Base letter of printed values (B, O, D or X).
extern char Expr_base;

// Parses one expression from tokens[pos...], leaving pos after it; null after printing a message.
ExprTree expr_read(ExprHost& host, const ExprTokens& tokens, std::size_t& pos);
// Evaluates the tree; 0, or the status of the message printed for an evaluation error.
int expr_eval(ExprHost& host, EXPR_NODE* node);
inline void expr_free(ExprTree& node) { node.reset(); }
// The prefix form: " ( functor operand... )", constants as "%<base><width>%<text>".
void expr_print(ExprHost& host, const EXPR_NODE* node, std::FILE* stream);
void expr_print_bval(const VALUE* value, std::FILE* stream);

// The first token as an integer literal, else the tokens as an expression whose value is fully
// known in its low 32 bits; address of a static integer, or null.
const std::uint32_t* get_int_expr(ExprHost& host, const ExprTokens& tokens, std::size_t& pos);
// The tokens as an expression of value kind; a copy of its value (the caller frees it), or null.
VALUE* get_bits_expr(ExprHost& host, const ExprTokens& tokens, std::size_t& pos);

// Command handlers; tokens[0] is the command word.
int cmd_expr(ExprHost& host, const ExprTokens& tokens);   // expr and exprn (no newline)
int expr_base(ExprHost& host, const ExprTokens& tokens);  // setbase

// Writes text in single quotes with quotes and backslashes escaped.
void expr_put_string(std::FILE* stream, const std::string& text);

}  // namespace velquor::model
