// The parse tree of an HSL file: what the parser hands to the elaboration.
#pragma once

#include <string>
#include <vector>

namespace velquor::cellxlate {

// A name after expansion: one string ("a", "a[2]") or, for a range, the strings in the
// written direction ("a[3]", "a[2]", ...).
struct Name {
  std::vector<std::string> strings;
  bool is_list() const { return strings.size() > 1; }
};

enum class DeclKind { kInput, kOutput, kBus, kPower, kClock, kReset, kTypes, kNet };

struct PortItem {
  Name name;
  bool has_alias = false;  // ".a = b"
  Name alias;
};

struct TypeDef {
  std::string type;
  std::vector<Name> pins;  // the direction words are not kept
};

struct InstanceItem {
  Name name;
  bool has_connections = false;
  std::vector<Name> connections;
};

struct InstanceDecl {
  std::string type;
  std::vector<InstanceItem> instances;
};

struct PinRef {
  bool of_cell = true;  // ".name"; else "inst.name"
  Name instance;
  Name name;
};

struct Statement {
  std::vector<Name> left;
  std::vector<PinRef> first;
  std::vector<PinRef> second;
};

struct Decl {
  DeclKind kind = DeclKind::kInput;
  std::vector<PortItem> ports;              // port declarations
  std::vector<TypeDef> types;               // types section
  std::vector<InstanceDecl> instance_decls;  // types section
  std::vector<Statement> statements;        // net section
};

struct Cell {
  std::string name;
  std::vector<Name> ext;
  std::vector<Decl> decls;
  int line = 0;
};

}  // namespace velquor::cellxlate
