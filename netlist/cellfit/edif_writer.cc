#include "netlist/cellfit/edif_writer.h"

#include <ctime>
#include <string>

#include "netlist/cellfit/level_nets.h"
#include "runtime/stamp_time.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

const char* name_of(Atom a) { return a->name.c_str(); }
const char* written_name(const Module* m) {
  return name_of(m->write_name ? m->write_name : m->class_name);
}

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
  if (c.tri) return c.bid || c.in ? "INOUT" : "OUTPUT";
  return c.in ? "INPUT" : nullptr;
}

const char* port_direction(Model& model, const Module* m, const Pin* p) {
  if (m->kind == kPcdModule) return direction(p->type, p->note);
  if (m->parent) return derived_direction(model, m, p);
  if (p->type == kGlobal) return "INPUT";
  // A top pin without a declared direction takes the one its connections give.
  if (p->declared_type == kUndefined) return derived_direction(model, m, p);
  return direction(p->declared_type, p->declared_note);
}

bool net_written(const NetCensus& c) {
  if (c.ext + c.child < 2) return false;
  return (c.in && (c.out || c.tri)) || (c.bid && c.tri > 1) ||
         (c.ext && (c.in || c.out || c.tri)) || c.ext > 1;
}

}  // namespace

void edif_writeh(std::FILE* f) {
  std::time_t now = runtime::stamp_time();
  std::tm t{};
  gmtime_r(&now, &t);
  std::fputs("(edif Velquor_edif (edifVersion 2 0 0) (edifLevel 0)\n", f);
  std::fputs(" (KeywordMap (KeywordLevel 0))\n", f);
  std::fputs(" (status (written\n", f);
  std::fprintf(f, "   (TimeStamp %d %d %d %d %d %d)\n", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
               t.tm_hour, t.tm_min, t.tm_sec);
  std::fputs("   (author \"velquor\")\n", f);
  std::fputs("   (program \"KALTRO VELQUOR group\" (version \"V1.0\"))))\n", f);
  std::fputs(" (library LIB (edifLevel 0) (technology(numberDefinition))\n", f);
}

WriteResult edif_writem(Model& model, const Module* m, std::FILE* f) {
  std::fprintf(f, "  (cell %s\n", written_name(m));
  std::fputs("   (cellType GENERIC) (view VIEW (viewType NETLIST)\n", f);
  std::fputs("    (interface\n", f);
  for (const Pin* p : m->pins)
    if (const char* dir = port_direction(model, m, p))
      std::fprintf(f, "     (port %s (direction %s))\n", name_of(p->name), dir);
  std::fputs("    )\n", f);
  if (m->kind == kPcdModule) {
    std::fputs("   )\n  )\n", f);
    return WriteResult::kWritten;
  }
  std::fputs("    (contents\n", f);
  for (const Module* c : m->children)
    std::fprintf(f, "     (instance %s (viewRef VIEW (cellRef %s)))\n", name_of(c->name),
                 written_name(c));
  int number = 1;
  for (const Net* n : level_nets(m)) {
    NetCensus c = net_census(n, m);
    if (!c.ext && c.outside && (c.in || c.out || c.tri)) return WriteResult::kIllegalNet;
    if (!net_written(c)) continue;
    std::fprintf(f, "     (net NET%d\n      (joined\n", number++);
    for (const Dot* d = n->dots; d; d = d->next) {
      const Module* owner = d->pin->owner_module();
      if (owner == m) std::fprintf(f, "       (portRef %s)\n", name_of(d->pin->name));
      else if (owner && owner->parent == m)
        std::fprintf(f, "       (portRef %s (instanceRef %s))\n", name_of(d->pin->name),
                     name_of(owner->name));
    }
    std::fputs("      )\n     )\n", f);
  }
  std::fputs("    )\n   )\n  )\n", f);
  return WriteResult::kWritten;
}

void edif_writet(std::FILE* f, const Module* top) {
  std::fputs(" )\n", f);
  std::fprintf(f, " (design %s (cellRef %s (libraryRef LIB)))\n", written_name(top),
               written_name(top));
  std::fputs(")\n", f);
}

}  // namespace velquor::cellfit
