/*
 * Prints one module instance as a def-module form: its pins with their type words, its direct
 * children, and the nets that join pins at that level. Candidate nets are classified first, so an
 * illegal net is found while the stream is still untouched. Pin words then come either from the
 * declaration or from counts of what hangs on the pin's net. A pin whose word cannot be derived
 * loses its line and raises the error count, yet the module is still written.
 */
#include "netlist/core/nld_writer.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "netlist/core/instance_tree.h"

namespace velquor::netlist {

namespace {

const char* written_name(const Module* m) {
  return (m->write_name ? m->write_name : m->class_name)->name.c_str();
}

// A current type of global wins over whatever was declared. Bidirect pins share the tristate codes
// and are told apart by the note alone. Codes outside the list give null, and the caller then
// prints no def-pin line.
const char* declared_word(const Pin* p) {
  if (p->type == kGlobal) return "global";
  bool bid = p->declared_note == kNoteBidirect;
  PinWord w;
  switch (p->declared_type) {
    case kInput: w = PinWord::kInput; break;
    case kInputConnected: w = PinWord::kInputConnected; break;
    case kOutput: w = PinWord::kOutput; break;
    case kOutputConnected: w = PinWord::kOutputConnected; break;
    case kTristate: w = bid ? PinWord::kBidirect : PinWord::kTristate; break;
    case kTristateConnected: w = bid ? PinWord::kBidirectConnected : PinWord::kTristateConnected; break;
    case kUnused: w = PinWord::kUnused; break;
    case kUnusedConnected: w = PinWord::kUnusedConnected; break;
    case kGlobal: w = PinWord::kGlobal; break;
    case kUndefined: w = PinWord::kUndefined; break;
    default: return nullptr;
  }
  // The view can be printed as a C string because the words in kPinWords are whole string
  // literals, each ending in a zero byte.
  return pin_word_text(w).data();
}

// The type word the netlist gives a pin, or null (with the error reported) when none fits.
const char* derived_word(Model& model, const Module* m, const Pin* p, const std::string& path) {
  // Two or more in own means that p shares its net with another pin of m and takes a "-connected"
  // word. The order of the tests below matters: global, outputs, tristates, inputs, unused.
  PinCounts c = count_pin_net(p, m);
  bool connected = c.own >= 2;
  if (connected) {
    std::fprintf(model.err, "??warning pin(%s) is connected to other pin\n", p->name->name.c_str());
    ++model.warning;
  }
  if (p->type == kGlobal) {
    if (c.outputs || c.tristates) {
      std::fprintf(model.err,
                   "??error output or tristate pin is connected to global pin(%s) in module(%s)\n",
                   p->name->name.c_str(), path.c_str());
      ++model.error;
      return nullptr;
    }
    return "global";
  }
  if (c.outputs >= 2) {
    std::fprintf(model.err, "??error multiple output pins are connected in module(%s)\n",
                 path.c_str());
    ++model.error;
    return nullptr;
  }
  if (c.outputs == 1) {
    if (c.tristates) {
      std::fprintf(model.err,
                   "??error output pin and tristate(bidirect) pins are connected in module(%s)\n",
                   path.c_str());
      ++model.error;
      return nullptr;
    }
    return connected ? "output-connected" : "output";
  }
  // One tristate and two inputs on the net make the pin bidirect; plain tristate needs a net with
  // no input and no bidirect on it.
  if (c.tristates) {
    if (!c.bidirects && !c.inputs) return connected ? "tristate-connected" : "tristate";
    return connected ? "bidirect-connected" : "bidirect";
  }
  if (c.inputs) return connected ? "input-connected" : "input";
  return connected ? "unused-connected" : "unused";
}

}  // namespace

void report_illegal_net(Model& model) {
  std::fprintf(model.out, "%s: crash. ?? illegal net appears in program module(write).\n",
               model.program.c_str());
}

WriteResult nld_writem(Model& model, const Module* m, std::FILE* stream, bool keep_types) {
  if (m->kind == kPcdModule) return WriteResult::kWritten;
  // Decide the nets first: an illegal net stops before anything is written.
  // Every net that can be written touches a pin of M or of a direct child, so those pins'
  // nets are the candidates; net_root order is descending creation order.
  std::vector<Net*> nets;
  std::unordered_set<const Net*> seen;
  auto consider = [&](const Pin* p) {
    if (p->dot && seen.insert(p->dot->net).second) nets.push_back(p->dot->net);
  };
  for (const Pin* p : m->pins) consider(p);
  for (const Module* c : m->children)
    for (const Pin* p : c->pins) consider(p);
  std::sort(nets.begin(), nets.end(), [](const Net* a, const Net* b) { return a->seq > b->seq; });
  std::vector<const Net*> selected;
  for (const Net* n : nets) {
    // in, out, tri and bid count pins of PCD modules at any depth below m; own and child count the
    // pins that can be named at this level.
    int outside = 0, in = 0, out = 0, tri = 0, bid = 0, own = 0, child = 0;
    for (const Dot* d = n->dots; d; d = d->next) {
      const Module* owner = d->pin->owner_module();
      if (!owner || !inside_module(owner, m)) {
        ++outside;
        continue;
      }
      if (owner->kind == kPcdModule) {
        if (d->pin->type == kInput) ++in;
        else if (d->pin->type == kOutput) ++out;
        else if (d->pin->type == kTristate) {
          ++tri;
          if (d->pin->note == kNoteBidirect) ++bid;
        }
      } else if (owner != m && d->pin->type == kGlobal) {
        // A global pin on a module below m counts as a driver, like an output.
        ++out;
      }
      if (owner == m) ++own;
      else if (owner->parent == m) ++child;
    }
    if (!own && outside && (in || out || tri)) return WriteResult::kIllegalNet;
    bool wanted = (in && out) || (in && tri) || (bid && tri >= 2) || (own && (in || out || tri)) ||
                  own >= 2;
    // One PCD output and one PCD input on two direct children give own 0 and child 2, so the net
    // is written. A net touching a single child pin joins nothing at this level and is left out.
    if (own + child > 1 && wanted) selected.push_back(n);
  }

  std::fprintf(stream, "(def-module\t%s\n", written_name(m));
  bool declared = keep_types && !m->parent;
  std::string path = declared ? std::string() : instance_name_text(model, m);
  for (const Pin* p : m->pins) {
    const char* word = declared ? declared_word(p) : derived_word(model, m, p, path);
    if (word) std::fprintf(stream, "\t(def-pin\t%s\ttype\t%s)\n", p->name->name.c_str(), word);
  }
  std::fputs("\n", stream);
  for (const Module* c : m->children)
    std::fprintf(stream, "\t(def-comp\t%s\t%s)\n", written_name(c), c->name->name.c_str());
  std::fputs("\n", stream);
  for (const Net* n : selected) {
    std::fputs("\t(def-net", stream);
    // Pins deeper down or outside m have no name at this level and are passed over.
    for (const Dot* d = n->dots; d; d = d->next) {
      const Module* owner = d->pin->owner_module();
      if (owner == m) std::fprintf(stream, "\t%s", d->pin->name->name.c_str());
      else if (owner && owner->parent == m)
        std::fprintf(stream, "\t%s.%s", owner->name->name.c_str(), d->pin->name->name.c_str());
    }
    std::fputs(")\n", stream);
  }
  std::fputs(")\n", stream);
  return WriteResult::kWritten;
}

}  // namespace velquor::netlist
