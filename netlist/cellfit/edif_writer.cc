/*
 * Prints modules as EDIF cells. edif_writeh leaves the edif and library forms open, edif_writem
 * adds a cell inside them, and edif_writet closes both, so the calls must come in that order.
 * Within a cell the port directions are worked out first, then the instances are listed, and then
 * the nets are joined by following the dots of what level_nets returns. Cell, port and instance
 * names pass through an EdifNames per scope, so that a reference carries the same identifier as
 * its definition.
 */
#include "netlist/cellfit/edif_writer.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <unordered_set>
#include <string>

#include "netlist/cellfit/level_nets.h"
#include "runtime/stamp_time.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

const char* name_of(Atom a) { return a->name.c_str(); }
Atom written(const Module* m) { return m->write_name ? m->write_name : m->class_name; }

// The direction of a pin of this type and note, or null for none. Connected forms are
// directions too: a top module read back from a written NLD file declares them.
const char* direction(std::uint16_t type, std::uint16_t note) {
  switch (type) {
    case kInput:
    case kInputConnected: return "INPUT";
    case kOutput:
    case kOutputConnected: return "OUTPUT";
    case kTristate:
    case kTristateConnected: return note == kNoteBidirect ? "INOUT" : "OUTPUT";
    default: return nullptr;
  }
}

// The direction of an inner module's pin from what its net connects inside the module, with
// the connection errors reported and counted.
const char* derived_direction(Model& model, const Module* m, const Pin* p) {
  // The checks go from global pins to outputs to tristates, and the first that matches settles the
  // direction; the warning for several outer pins does not stop them. A null answer makes
  // edif_writem leave the port out of the interface.
  NetCensus c = pin_census(p, m);
  const char* pin = name_of(p->name);
  if (c.ext > 1) {
    std::fprintf(model.err, "??warning pin(%s) is connected to other pin\n", pin);
    ++model.warning;
  }
  if (p->type == kGlobal) {
    if (c.out || c.tri) {
      std::fprintf(model.err,
                   "??error output or tristate pin is connected to global pin(%s) in module(%s)\n",
                   pin, instance_name_text(model, m).c_str());
      ++model.error;
      return nullptr;
    }
    return c.in ? "INPUT" : nullptr;
  }
  if (c.out >= 2) {
    std::fprintf(model.err, "??error multiple output pins are connected in module(%s)\n",
                 instance_name_text(model, m).c_str());
    ++model.error;
    return nullptr;
  }
  if (c.out == 1) {
    if (!c.tri) return "OUTPUT";
    std::fprintf(model.err,
                 "??error output pin and tristate(bidirect) pins are connected in module(%s)\n",
                 instance_name_text(model, m).c_str());
    ++model.error;
    return nullptr;
  }
  // No plain output is left here. A tristate that also meets an input or a bidirect pin passes
  // signals both ways: tri 1 with in 2 gives INOUT, tri 1 alone gives OUTPUT.
  if (c.tri) return c.bid || c.in ? "INOUT" : "OUTPUT";
  return c.in ? "INPUT" : nullptr;
}

const char* port_direction(Model& model, const Module* m, const Pin* p) {
  if (m->kind == kPcdModule) return direction(p->type, p->note);
  if (m->parent) return derived_direction(model, m, p);
  // For the top module the declaration counts, except that a global pin is an input whatever was
  // declared.
  if (p->type == kGlobal) return "INPUT";
  // A top pin without a declared direction takes the one its connections give.
  if (p->declared_type == kUndefined) return derived_direction(model, m, p);
  return direction(p->declared_type, p->declared_note);
}

bool is_identifier(const std::string& s) {
  auto alnum = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
  if (s.empty() || !alnum(s[0])) return false;
  for (char c : s)
    if (!alnum(c) && c != '_' && c != '-') return false;
  return true;
}

// a[3] gives a_3_, /q gives n_q and an empty name gives n. Different names can end up the same
// here; the EdifNames constructor keeps them apart.
std::string identifier_form(const std::string& s) {
  std::string id = s;
  for (char& c : id)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') c = '_';
  if (id.empty() || !std::isalnum(static_cast<unsigned char>(id[0]))) id = "n" + id;
  return id;
}

std::vector<Atom> pin_names(const Module* m) {
  std::vector<Atom> names;
  for (const Pin* p : m->pins) names.push_back(p->name);
  return names;
}

bool all_identifiers(const std::vector<Atom>& names) {
  for (Atom a : names)
    if (!is_identifier(a->name)) return false;
  return true;
}

// A net needs two counted pins and something to pass between them: a driver with a reader, several
// tristates with a bidirect among them, or a pin of the module itself. Two child inputs alone (ext
// 0, child 2, in 2) are left out.
bool net_written(const NetCensus& c) {
  if (c.ext + c.child < 2) return false;
  return (c.in && (c.out || c.tri)) || (c.bid && c.tri > 1) ||
         (c.ext && (c.in || c.out || c.tri)) || c.ext > 1;
}

}  // namespace

EdifNames::EdifNames(const std::vector<Atom>& names) {
  if (all_identifiers(names)) return;
  std::unordered_set<std::string> taken;
  std::vector<Atom> others;
  for (Atom a : names) {
    // Names that stand for themselves are reserved before any renaming, so the renamed one gives
    // way: with a_3_ and a[3] in one scope, a[3] finds a_3_ taken and becomes a_3__1.
    if (is_identifier(a->name)) taken.insert(a->name);
    else others.push_back(a);
  }
  // Renamed in name order, so that an identifier does not depend on the order of the list.
  std::sort(others.begin(), others.end(), [](Atom a, Atom b) { return a->name < b->name; });
  for (Atom a : others) {
    if (renamed_.count(a)) continue;
    std::string base = identifier_form(a->name);
    std::string id = base;
    for (int k = 1; taken.count(id); ++k) id = base + "_" + std::to_string(k);
    taken.insert(id);
    renamed_.emplace(a, id);
  }
}

const std::string& EdifNames::id(Atom name) const {
  auto it = renamed_.find(name);
  return it == renamed_.end() ? name->name : it->second;
}

std::string EdifNames::definition(Atom name) const {
  auto it = renamed_.find(name);
  if (it == renamed_.end()) return name->name;
  std::string original = name->name;
  for (char& c : original)
    if (c == '"') c = '\'';  // a string of EDIF cannot hold its own quote
  return "(rename " + it->second + " \"" + original + "\")";
}

EdifWriter::EdifWriter(Model& model, std::FILE* f, const std::vector<Atom>& cells)
    : model_(model), f_(f), cells_(cells) {}

const EdifNames* EdifWriter::child_ports(const Module* child) {
  Atom cls = child->write_name ? child->write_name : child->class_name;
  auto it = child_ports_.find(cls);
  // Built once per class name, from the first child seen with it. It agrees with the ports of that
  // cell as edif_writem names them while both have the same set of pin names, since renaming
  // ignores their order. Null is stored too, so the test is not repeated.
  if (it == child_ports_.end()) {
    std::vector<Atom> names = pin_names(child);
    std::unique_ptr<EdifNames> scope;
    if (!all_identifiers(names)) scope = std::make_unique<EdifNames>(names);
    it = child_ports_.emplace(cls, std::move(scope)).first;
  }
  return it->second.get();
}

void EdifWriter::edif_writeh() {
  std::FILE* f = f_;
  std::time_t now = runtime::stamp_time();
  std::tm t{};
  gmtime_r(&now, &t);
  std::fputs("(edif Velquor_edif (edifVersion 2 0 0) (edifLevel 0)\n", f);
  std::fputs(" (KeywordMap (KeywordLevel 0))\n", f);
  std::fputs(" (status (written\n", f);
  // gmtime_r gives UTC, with years counted from 1900 and months from 0.
  std::fprintf(f, "   (TimeStamp %d %d %d %d %d %d)\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
               t.tm_hour, t.tm_min, t.tm_sec);
  std::fputs("   (author \"velquor\")\n", f);
  std::fputs("   (program \"KALTRO VELQUOR group\" (version \"V1.0\"))))\n", f);
  std::fputs(" (library LIB (edifLevel 0) (technology(numberDefinition))\n", f);
}

WriteResult EdifWriter::edif_writem(const Module* m) {
  Model& model = model_;
  std::FILE* f = f_;
  std::fprintf(f, "  (cell %s\n", cells_.definition(written(m)).c_str());
  std::fputs("   (cellType GENERIC) (view VIEW (viewType NETLIST)\n", f);
  std::fputs("    (interface\n", f);
  EdifNames ports(pin_names(m));
  for (const Pin* p : m->pins)
    if (const char* dir = port_direction(model, m, p))
      std::fprintf(f, "     (port %s (direction %s))\n", ports.definition(p->name).c_str(), dir);
  std::fputs("    )\n", f);
  if (m->kind == kPcdModule) {
    std::fputs("   )\n  )\n", f);
    return WriteResult::kWritten;
  }
  std::fputs("    (contents\n", f);
  std::vector<Atom> child_names;
  for (const Module* c : m->children) child_names.push_back(c->name);
  EdifNames instances(child_names);
  for (const Module* c : m->children)
    std::fprintf(f, "     (instance %s (viewRef VIEW (cellRef %s)))\n",
                 instances.definition(c->name).c_str(), cells_.id(written(c)).c_str());
  // Only written nets take a number, so they run from NET1 without gaps and start again in each
  // cell.
  int number = 1;
  for (const Net* n : level_nets(m)) {
    NetCensus c = net_census(n, m);
    // Tested before net_written, which would silently skip such a net when it has a single counted
    // pin.
    if (!c.ext && c.outside && (c.in || c.out || c.tri)) return WriteResult::kIllegalNet;
    if (!net_written(c)) continue;
    std::fprintf(f, "     (net NET%d\n      (joined\n", number++);
    // Pins of m are named directly and pins of its children through their instance; other pins on
    // the net belong to other levels and are passed over.
    for (const Dot* d = n->dots; d; d = d->next) {
      const Module* owner = d->pin->owner_module();
      if (owner == m) {
        std::fprintf(f, "       (portRef %s)\n", ports.id(d->pin->name).c_str());
      } else if (owner && owner->parent == m) {
        const EdifNames* child = child_ports(owner);
        std::fprintf(f, "       (portRef %s (instanceRef %s))\n",
                     child ? child->id(d->pin->name).c_str() : name_of(d->pin->name),
                     instances.id(owner->name).c_str());
      }
    }
    std::fputs("      )\n     )\n", f);
  }
  std::fputs("    )\n   )\n  )\n", f);
  return WriteResult::kWritten;
}

void EdifWriter::edif_writet(const Module* top) {
  std::fputs(" )\n", f_);
  std::fprintf(f_, " (design %s (cellRef %s (libraryRef LIB)))\n",
               cells_.definition(written(top)).c_str(), cells_.id(written(top)).c_str());
  std::fputs(")\n", f_);
}

}  // namespace velquor::cellfit
