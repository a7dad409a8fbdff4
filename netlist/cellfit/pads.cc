/*
 * Puts pads on the external pins of the top module, or exchanges those already there, and lists
 * the pads of a library. A class is recognised as a pad by the operator in its function, which
 * pad_check reads into a PadCheck with the roles and polarities of its pins. do_pad first looks
 * for a pad on the pin's net, then chooses a class, then keeps, replaces or inserts the pad, and
 * last sets the polarity right with inverters on the inner side. Throughout, mode 1 asks for an
 * inverted external pin and mode 2 for a plain one.
 */
#include "netlist/cellfit/pads.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "netlist/cellfit/cell_function.h"
#include "netlist/cellfit/cell_groups.h"
#include "netlist/cellfit/net_edit.h"
#include "netlist/cellfit/remove.h"

namespace velquor::cellfit {


using namespace netlist;

namespace {

// The order is shared with the words in print_words, so a new operator must be added at the same
// place in both.
const char* const kPadOperators[] = {"pad-in", "pad-out", "pad-tri", "pad-bid", "pad-clk", "pad-rst"};

// What the pad check of a class finds.
struct PadCheck {
  // The check starts out as illegal type, so an early return without setting a code means the
  // class is no pad or does not suit the pin.
  int code = 1;  // 0 legal, 1 illegal pad type, 2 illegal def-function
  std::string op;
  // These are pins of the class; mod_pin gives the matching pin of an instance.
  const Pin* data = nullptr;      // class pins
  const Pin* enable = nullptr;
  const Pin* receiver = nullptr;
  const Pin* output = nullptr;
  int invert = 2;                 // 1 inverting, 2 not
  int enable_polarity = 2;        // 1 active low, 2 plain
};

bool is_declared(const Pin* p, std::initializer_list<std::uint16_t> types) {
  for (std::uint16_t t : types)
    if (p->declared_type == t) return true;
  return false;
}

// Most pads are matched by the pin's declared type, a bidirectional one by its note, and clock and
// reset pads by the pin's name. Other operators, such as ts_buf-, suit any pin.
bool serves(const std::string& op, const Pin* p) {
  const std::string& name = p->name->name;
  if (op == "pad-in") return is_declared(p, {kInput, kInputConnected, kGlobal});
  if (op == "pad-out") return is_declared(p, {kOutput, kOutputConnected});
  if (op == "pad-tri")
    return is_declared(p, {kTristate, kTristateConnected}) && p->note != kNoteBidirect;
  if (op == "pad-bid") return p->note == kNoteBidirect;
  if (op == "pad-clk") return name == "m_clock" || name == "s_clock" || name == "b_clock";
  if (op == "pad-rst") return name == "p_reset";
  return true;
}

// Without p the class is judged by itself; with p it must also suit that external pin. Some fields
// can be filled in even when the check fails, so code has to be tested before the pins are used.
PadCheck pad_check(const Class* c, const Pin* p = nullptr) {
  PadCheck r;
  if (!c || c->functions.empty()) return r;
  if (c->functions.size() > 1) {
    r.code = 2;
    return r;
  }
  const ClassFunction& f = *c->functions.front();
  const ExprNode& e = *f.expression;
  if (e.kind != ExprNode::kOperation) return r;
  r.op = e.op->name;
  std::size_t want = 1;
  if (r.op == "pad-tri" || r.op == "ts_buf-") want = 2;
  else if (r.op == "pad-bid") want = 3;
  if (e.operands.size() != want) {
    r.code = 2;
    return r;
  }
  for (const auto& o : e.operands)
    if (o->kind != ExprNode::kPin) {
      r.code = 2;
      return r;
    }
  if (p && !serves(r.op, p)) return r;
  // The operands stand in the order receiver, enable, data, with the missing ones left out at the
  // front. Data is therefore the last, and the enable is at want - 2: index 0 for pad-tri and
  // index 1 for pad-bid.
  const ExprNode& data = *e.operands.back();
  r.data = data.pin;
  r.output = f.output;
  // Equal polarities on data and output mean the signal passes unchanged (2); differing ones mean
  // it is inverted (1).
  r.invert = data.polarity == f.output_polarity ? 2 : 1;
  if (want >= 2) {
    const ExprNode& en = *e.operands[want - 2];
    r.enable = en.pin;
    r.enable_polarity = en.polarity == 1 ? 1 : 2;
  }
  if (want == 3) r.receiver = e.operands[0]->pin;
  r.code = 0;
  return r;
}

bool is_pad_operator(const std::string& op) {
  for (const char* o : kPadOperators)
    if (op == o) return true;
  return false;
}

// Reads just the first function and checks nothing else, which makes it a quick filter; pad_check
// still has to confirm the class.
std::string first_operator(const Class* c) {
  if (!c || c->functions.empty()) return "";
  const ExprNode& e = *c->functions.front()->expression;
  return e.kind == ExprNode::kOperation ? e.op->name : "";
}

struct Pads {
  Model& m;

  // The pad connected to an external pin, or null.
  Module* connected_pad(Pin* p) {
    // The pin must have a dot, which the callers test first. When a second pad turns up, a message
    // is printed and the first one found is kept.
    Module* found = nullptr;
    for (Dot* d = p->dot->net->dots; d; d = d->next) {
      Module* c = d->pin->owner_module();
      if (!c || c->kind != kPcdModule) continue;
      std::string op = first_operator(c->cls);
      PadCheck k = pad_check(c->cls);
      bool ok;
      std::uint16_t t = p->declared_type;
      const Pin* own = d->pin->link;  // the class pin of the pad's pin on the net
      // The pad has to face the pin with the right side. An external input must meet the pad's
      // input that is not its enable, and an external output must meet an output that is not the
      // receiver, since a receiver on that net would mean the pad serves some other pin. Pins of
      // other declared types accept any pad operator.
      if (t == kInput || t == kInputConnected || t == kGlobal)
        ok = (op == "pad-in" || op == "pad-clk" || op == "pad-rst") && k.code == 0 &&
             d->pin->type == kInput && own != k.enable;
      else if (t == kOutput || t == kOutputConnected || t == kTristate || t == kTristateConnected)
        ok = (op == "pad-out" || op == "pad-tri" || op == "pad-bid") && k.code == 0 &&
             (d->pin->type == kOutput || d->pin->type == kTristate) && own != k.receiver;
      else
        ok = is_pad_operator(op);
      if (!ok) continue;
      if (found) {
        std::fprintf(m.err, "2 more pads are connected. Pin:%s\n", p->name->name.c_str());
        break;
      }
      found = c;
    }
    return found;
  }

  // The whole subtree gets one id, because equal ids are what marks cells as one frozen block.
  static void set_freeze(Module* mod, std::uint16_t id) {
    mod->freeze = id;
    for (Module* c : mod->children) set_freeze(c, id);
  }

  Module* build_pad(Module* where, Class* c, bool freeze) {
    Atom name;
    for (int k = 1;; ++k) {
      // The first free number is used: with pad_X_1 and pad_X_2 present, the next pad of class X
      // becomes pad_X_3.
      name = m.atom("pad_" + c->name->name + "_" + std::to_string(k));
      if (!where->search_child(name)) break;
    }
    Module* pad = add_instance(m, where, c, name);
    // Each frozen pad gets a new id of its own. Ids have 16 bits, so once 0xffff has been given
    // out the pad is left unfrozen rather than sharing an id after a wrap.
    if (freeze && m.freeze_id_max < 0xffff) set_freeze(pad, static_cast<std::uint16_t>(++m.freeze_id_max));
    return pad;
  }

  // A new cell for a pin of the top module goes into the top module itself; for a pin of an inner
  // cell it goes beside that cell, in its parent.
  Module* home_of(Pin* p) {
    Module* owner = p->owner_module();
    return owner == m.top_module ? owner : owner->parent;
  }

  // Inserts an instance of c at p: between p and its net.
  Module* insert_at(Pin* p, Class* c, bool freeze) {
    Module* pad = add_instance_frozen(home_of(p), c, freeze);
    Pin* in = last_pin_of_type(pad, kInput);
    Pin* out = last_pin_of_type(pad, kOutput);
    Module* owner = p->owner_module();
    // Tells which way the signal runs. For an external output or a cell's input it comes from the
    // net to the pin, so the new cell's input takes the old net and its output feeds the pin; in
    // the other cases the two ends change places. The top module is judged by the declared type.
    bool toward_net_is_input =
        (owner == m.top_module && is_declared(p, {kOutput, kOutputConnected})) ||
        (owner != m.top_module && p->type == kInput);
    Pin* takes = toward_net_is_input ? in : out;
    Pin* joins = toward_net_is_input ? out : in;
    // The order matters: the new cell first takes over the pin's place on the old net, then the
    // pin gets a net of its own, and that net must exist before the other end can join it.
    if (takes) hand_dot(p, takes);
    own_net(m, p);
    if (joins) move_pin_to_net(m, joins, p->dot->net);
    std::fprintf(m.out, "Pin:%s %s(%s) is inserted.\n", p->name->name.c_str(),
                 pad->name->name.c_str(), c->name->name.c_str());
    return pad;
  }

  Module* add_instance_frozen(Module* where, Class* c, bool freeze) { return build_pad(where, c, freeze); }

  // The pins of a new pad against the class's operands: enable, data, receiver, external.
  struct Ends {
    Pin *e = nullptr, *d = nullptr, *r = nullptr, *x = nullptr;
  };
  // Inputs and outputs are told apart by name against the class pins of the check. An input that
  // is not the enable counts as data, and an output that is not the receiver as the external side.
  Ends ends(Module* pad, const PadCheck& k) {
    Ends s;
    for (Pin* p : pad->pins) {
      if (p->type == kInput) {
        if (k.enable && p->name == k.enable->name) s.e = p;
        else s.d = p;
      } else if (p->type == kOutput || p->type == kTristate) {
        if (k.receiver && p->name == k.receiver->name) s.r = p;
        else s.x = p;
      }
    }
    return s;
  }

  // Puts a on the net of b and leaves b there too. It does nothing when either pin is missing or b
  // is unconnected, so the callers may pass roles that a pad does not have.
  void onto(Pin* a, Pin* b) {
    if (a && b && b->dot) move_pin_to_net(m, a, b->dot->net);
  }

  // The 3-state buffer driving the pin's net, or null after its message.
  Module* tristate_buffer(Pin* p) {
    Module* found = nullptr;
    int count = 0;
    for (Dot* d = p->dot->net->dots; d; d = d->next) {
      Module* c = d->pin->owner_module();
      // A buffer may have more than one pin on the net; the comparison with found keeps it from
      // being counted as a second buffer.
      if (!c || c->kind != kPcdModule || c == found) continue;
      PadCheck k = pad_check(c->cls);
      if (k.code != 0 || k.op != "ts_buf-") continue;
      if (!found) found = c;
      ++count;
    }
    if (count == 0) std::fprintf(m.err, "3-state buff is not connected. Pin:%s\n", p->name->name.c_str());
    if (count > 1) std::fprintf(m.err, "2 more 3-state buffers are connected. Pin:%s\n", p->name->name.c_str());
    return count == 1 ? found : nullptr;
  }

  // The pad takes over the buffer's three nets while the buffer is still there, since its pins are
  // needed to find them; removal comes after. The enable pin is returned so that do_pad can
  // correct its polarity, and the pad itself is left in last_pad.
  Pin* replace_buffer(Pin* p, Module* b, Class* c, bool freeze) {
    PadCheck k = pad_check(c);
    Module* pad = build_pad(home_of(p), c, freeze);
    Ends s = ends(pad, k);
    PadCheck bk = pad_check(b->cls);
    onto(s.x, mod_pin(b, bk.output));
    onto(s.d, mod_pin(b, bk.data));
    onto(s.e, mod_pin(b, bk.enable));
    std::fprintf(m.out, "Pin:%s %s(%s) is replaced to %s(%s)\n", p->name->name.c_str(),
                 b->name->name.c_str(), b->class_name->name.c_str(), pad->name->name.c_str(),
                 c->name->name.c_str());
    remove_module(m, b);
    if (k.op == "pad-bid" && s.r && p->dot) {
      // The logic that read the pin now reads the pad's receiver.
      own_net(m, s.r);
      // The readers are collected before any is moved, because moving a pin changes the dot list
      // being walked. With the pin, the pad's external side and two readers on the net, the first
      // two stay and both readers end up on the receiver's new net.
      std::vector<Pin*> readers;
      for (Dot* d = p->dot->net->dots; d; d = d->next)
        if (d->pin != p && d->pin != s.x) readers.push_back(d->pin);
      for (Pin* q : readers) move_pin_to_net(m, q, s.r->dot->net);
    }
    last_pad = pad;
    return s.e;
  }

  // Works as replace_buffer does, but the old pad may also have a receiver, whose net goes
  // straight to the new receiver. No readers need moving, since they already hang on that net.
  Pin* replace_pad(Module* old, Class* c, bool freeze) {
    PadCheck k = pad_check(c);
    PadCheck ok = pad_check(old->cls);
    Module* pad = build_pad(old->parent, c, freeze);
    Ends s = ends(pad, k);
    onto(s.x, mod_pin(old, ok.output));
    onto(s.d, mod_pin(old, ok.data));
    if (s.e) onto(s.e, mod_pin(old, ok.enable));
    if (s.r) onto(s.r, mod_pin(old, ok.receiver));
    std::fprintf(m.out, "%s(%s) is replaced to %s(%s)\n", old->name->name.c_str(),
                 old->class_name->name.c_str(), pad->name->name.c_str(), c->name->name.c_str());
    remove_module(m, old);
    last_pad = pad;
    return s.e;
  }

  Module* last_pad = nullptr;

  // The library's inverter for pads.
  static bool pad_inverter_class(const Class* c) {
    if (!c || c->functions.size() != 1) return false;
    const ClassFunction& f = *c->functions.front();
    // Two forms are accepted: an expression whose polarity differs from the output's, and the same
    // wrapped in a one-operand buffer operator.
    const ExprNode* e = f.expression.get();
    if (e->kind == ExprNode::kOperation) {
      if (e->op->name != "buffer" || e->operands.size() != 1) return false;
      e = e->operands.front().get();
      if (e->kind != ExprNode::kPin) return false;
    }
    return e->polarity != f.output_polarity;
  }
  static Class* inverter_for_pads() {
    for (CellGroup* g : class_class_root())
      if (pad_inverter_class(g->members.front())) return g->members.front();
    return nullptr;
  }

  // Inverts the signal at a pin, preferably by taking an inverter away: if the one other pin on
  // the net belongs to a pad inverter, two inversions would cancel, so that cell is removed and
  // its two nets are joined. Otherwise an inverter is inserted. When the library has none, the pin
  // is left as it is.
  void invert_at(Pin* q) {
    if (!q) return;
    if (q->dot) {
      Dot* first = q->dot->net->dots;
      Dot* other = nullptr;
      int count = 0;
      for (Dot* d = first; d; d = d->next)
        if (d->pin != q) {
          other = d;
          ++count;
        }
      Module* v = count == 1 ? other->pin->owner_module() : nullptr;
      if (v && v->kind == kPcdModule && pad_inverter_class(v->cls)) {
        Pin* vi = last_pin_of_type(v, kInput);
        Pin* vo = last_pin_of_type(v, kOutput);
        if (!vi || !vo || !vi->dot || !vo->dot) {
          std::fprintf(m.err, "Net list is broken. Module:%s\n", v->name->name.c_str());
          return;
        }
        std::fprintf(m.out, "Module:%s(%s) is removed form %s.\n", v->name->name.c_str(),
                     v->class_name->name.c_str(), q->name->name.c_str());
        // Both nets are noted first, because the inverter's pins are gone after the removal. The
        // removal may also have freed a net, hence the test that both are live before merging.
        Net* in = vi->dot->net;
        Net* out = vo->dot->net;
        remove_module(m, v);
        if (net_is_live(m, in) && net_is_live(m, out)) merge_net(m, in, out);
        return;
      }
    }
    if (Class* inv = inverter_for_pads()) {
      std::fprintf(m.out, "   ");
      insert_at(q, inv, false);
    }
  }

  // The side facing the core is the data input for pads that drive outward and the output for
  // those that read inward. Inverters go here, so the external net stays directly on the pad.
  static Pin* inner_pin(Module* pad, const PadCheck& k) {
    if (k.op == "pad-out" || k.op == "pad-tri" || k.op == "pad-bid") return mod_pin(pad, k.data);
    return mod_pin(pad, k.output);
  }

  Class* choose(const std::string& op, int mode) {
    Class* first = nullptr;
    Class* pref[4] = {};
    for (CellGroup* g : class_class_root()) {
      Class* h = g->members.front();
      if (first_operator(h) != op) continue;
      PadCheck k = pad_check(h);
      if (k.code != 0) continue;
      if (!first) first = h;
      if (op == "pad-tri" || op == "pad-bid") {
        // Active-low enables fill slots 0 and 1 and plain ones slots 2 and 3; within each pair the
        // wanted data polarity comes first. For mode 2, an inverting active-low pad gets slot 1
        // and a non-inverting plain one slot 2, so the enable outweighs the data polarity.
        int slot = (k.enable_polarity == 1 ? 0 : 2) + (k.invert == mode ? 0 : 1);
        if (!pref[slot]) pref[slot] = h;
      } else if (k.invert == mode) {
        return h;
      }
    }
    if (op == "pad-tri" || op == "pad-bid")
      for (Class* c : pref)
        if (c) return c;
    // No pad of the wanted polarity was found, so the first legal one is used; do_pad makes up the
    // difference with an inverter.
    return first;
  }

  Class* automatic(Pin* p, int mode) {
    std::uint16_t t = p->declared_type;
    const std::string& name = p->name->name;
    if (t == kInput || t == kInputConnected || t == kGlobal) {
      Class* c = nullptr;
      if (name == "m_clock" || name == "b_clock" || name == "s_clock") c = choose("pad-clk", mode);
      else if (name == "p_reset") c = choose("pad-rst", mode);
      // A clock or reset pin gets an ordinary input pad when the library has no special one.
      return c ? c : choose("pad-in", mode);
    }
    if (t == kOutput || t == kOutputConnected) return choose("pad-out", mode);
    if (t == kTristate || t == kTristateConnected) {
      // A bidirectional pad is chosen only when a library cell really reads the pin's net; without
      // a reader a 3-state pad is asked for.
      bool read = false;
      for (Dot* d = p->dot->net->dots; d; d = d->next) {
        Module* c = d->pin->owner_module();
        if (c && c->kind == kPcdModule && d->pin->type == kInput) read = true;
      }
      return choose(p->note == kNoteBidirect && read ? "pad-bid" : "pad-tri", mode);
    }
    return nullptr;
  }

  Class* by_name(Atom name) {
    for (CellGroup* g : class_class_root())
      for (Class* c : g->members)
        if (c->name == name) return c;
    return nullptr;
  }
};

}  // namespace

// Without a name the class is the present pad's, or one chosen by automatic. The steps up to the
// class check alter nothing, so a refusal there leaves the netlist as it was.
void do_pad(Model& m, Pin* p, Atom name, int mode, int freeze) {
  Pads s{m};
  const char* pin = p->name->name.c_str();
  if (!p->dot) {
    std::fprintf(m.err, "Pin:%s is not connected to net.(skipped)\n", pin);
    return;
  }
  bool gate = false;
  for (Dot* d = p->dot->net->dots; d; d = d->next) {
    Module* c = d->pin->owner_module();
    if (c && c->kind == kPcdModule) gate = true;
  }
  if (!gate) std::fprintf(m.out, "  warning: Pin:%s is not connected to gate.\n", pin);
  Module* old = s.connected_pad(p);
  Class* c = nullptr;
  if (!name) {
    // A pad is present and no inversion is wanted, so there is nothing left to do. With mode 1 the
    // present class is kept, and just the polarity is changed further down.
    if (old && mode == 2) {
      std::fprintf(m.err, "Pin:%s Pad:%s(%s) is already connected(not invert)\n", pin,
                   old->name->name.c_str(), old->class_name->name.c_str());
      return;
    }
    c = old ? old->cls : s.automatic(p, mode);
  } else {
    c = s.by_name(name);
    if (old && mode == 2) {
      if (c == old->cls) {
        std::fprintf(m.err, "Pin:%s Pad:%s(%s) is already connected(not invert).\n", pin,
                     old->name->name.c_str(), old->class_name->name.c_str());
        return;
      }
      // A frozen pad cannot be exchanged for the named class. In mode 1 the work still goes on,
      // because the inversion can be made outside the pad.
      if (old->freeze) {
        std::fprintf(m.err, "Pin:%s Pad:%s(%s) is frozen and not invert.(skipped)\n", pin,
                     old->name->name.c_str(), old->class_name->name.c_str());
        return;
      }
    }
  }
  if (!c) {
    std::fprintf(m.err, "Can't find pad. Pad:%s\n", name ? name->name.c_str() : "");
    return;
  }
  PadCheck k = pad_check(c, p);
  if (k.code == 1) std::fprintf(m.err, "Illegal pad type: %s\n", c->name->name.c_str());
  if (k.code == 2) std::fprintf(m.err, "Illegal pad def-function : %s\n", c->name->name.c_str());
  if (k.code) return;
  // n is the polarity of the pad that will stand and o that of the path before the change; their
  // comparison at the end decides about the inverter.
  int n = k.invert, o = 2;
  int old_enable = 2;
  Module* pad = nullptr;
  Pin* enable = nullptr;
  bool replaced = false;
  if (old) {
    PadCheck ok = pad_check(old->cls);
    o = ok.invert;
    old_enable = ok.enable_polarity;
    if (c == old->cls) {
      std::fprintf(m.out, "Pin:%s Pad:%s(%s) is already connected.(skipped)\n", pin,
                   old->name->name.c_str(), old->class_name->name.c_str());
      // The pad stays, so the new polarity is set equal to the old: mode 1 then adds or removes an
      // inverter and mode 2 does nothing.
      n = o;
      pad = old;
    } else if (ok.code) {
      std::fprintf(m.err, ok.code == 1 ? "Type of original pad %s(%s) is illegal.\n"
                                       : "def-function of original pad %s(%s) is illegal.\n",
                   old->name->name.c_str(), old->class_name->name.c_str());
      return;
    } else if (old->freeze) {
      std::fprintf(m.out, "Pin:%s 3-stat Pad:%s(%s) is frozen.(skipped)\n", pin,
                   old->name->name.c_str(), old->class_name->name.c_str());
      n = o;
      pad = old;
    } else {
      enable = s.replace_pad(old, c, freeze != 0);
      pad = s.last_pad;
      replaced = true;
    }
  } else if (!is_declared(p, {kTristate, kTristateConnected}) && p->note != kNoteBidirect) {
    pad = s.insert_at(p, c, freeze != 0);
    // The pin was wired straight to its net before, which counts as not inverting.
    o = 2;
  } else {
    // A 3-state or bidirectional pin without a pad must be driven by exactly one 3-state buffer,
    // whose place the pad takes. Its polarities become the old ones to compare with.
    Module* b = s.tristate_buffer(p);
    if (!b) return;
    if (b->freeze || (b->parent && b->parent->freeze)) {
      std::fprintf(m.err, "Pin:%s 3-state buffer:%s(%s) is frozen.(skipped)\n", pin,
                   b->name->name.c_str(), b->class_name->name.c_str());
      return;
    }
    PadCheck bk = pad_check(b->cls);
    if (bk.code) {
      std::fprintf(m.err, bk.code == 1 ? "Type of original 3-state buff %s(%s) is illegal.\n"
                                       : "def-function of original 3-state buff %s(%s) is illegal.\n",
                   b->name->name.c_str(), b->class_name->name.c_str());
      return;
    }
    o = bk.invert;
    old_enable = bk.enable_polarity;
    enable = s.replace_buffer(p, b, c, freeze != 0);
    pad = s.last_pad;
    replaced = true;
  }
  // The enable logic was made for the old cell. If that was active high and the new pad is active
  // low, or the other way round, the enable needs one inversion.
  if (replaced && k.enable_polarity != old_enable && enable) s.invert_at(enable);
  PadCheck pk = pad_check(pad->cls);
  // Mode 2 must keep the old polarity and mode 1 must change it. An inverting pad (n = 1) in place
  // of a plain wire (o = 2) needs an inverter in mode 2 but none in mode 1, where the pad itself
  // supplies the inversion.
  if ((n != o && mode == 2) || (n == o && mode == 1)) s.invert_at(Pads::inner_pin(pad, pk));
  if (mode == 1) std::fprintf(m.out, "  Polarity of external pin(%s) is inverted.\n", pin);
}

// Walks the tree first to warn of 3-state buffers whose output net has no pin of the top module,
// then gives each connected external pin a pad with automatic choice. The warnings do not stop the
// second step.
void do_all_pad(Model& m, int mode, int freeze) {
  std::vector<Module*> todo{m.top_module};
  while (!todo.empty()) {
    Module* mod = todo.back();
    todo.pop_back();
    for (auto it = mod->children.rbegin(); it != mod->children.rend(); ++it) todo.push_back(*it);
    if (mod->kind != kPcdModule || first_operator(mod->cls) != "ts_buf-") continue;
    Pin* out = mod_pin(mod, mod->cls->functions.front()->output);
    if (!out || !out->dot) continue;
    bool external = false;
    for (Dot* d = out->dot->net->dots; d; d = d->next)
      if (d->pin->owner_module() == m.top_module) external = true;
    if (!external)
      std::fprintf(m.out, "  warning:Include internal 3-state buff(%s)\n", mod->name->name.c_str());
  }
  // A copy of the list is walked, so the loop does not depend on what do_pad changes in the
  // module.
  std::vector<Pin*> pins = m.top_module->pins;
  for (Pin* p : pins) {
    if (p->dot) do_pad(m, p, nullptr, mode, freeze);
    else std::fprintf(m.out, "Pin:%s is not connected to other.(skipped)\n", p->name->name.c_str());
  }
}

namespace {

void print_words(Model& m, const PadCheck& k) {
  static const char* const types[] = {" in  ", " out ", " tri ", " bid ", " clk ", " rst "};
  for (int i = 0; i < 6; ++i)
    if (k.op == kPadOperators[i]) std::fputs(types[i], m.out);
  std::fputs(k.invert == 2 ? " non-invert " : "   invert   ", m.out);
  if (!k.enable) std::fputs("   ----  ", m.out);
  else std::fputs(k.enable_polarity == 2 ? " Positive" : " Negative", m.out);
  std::fputs("\n", m.out);
}

// True for a legal class. Messages go to the error stream, while the table itself goes to the
// output, so the caller still has to finish the row.
bool print_check(Model& m, const PadCheck& k) {
  if (k.code == 1) std::fprintf(m.err, "  <Illegal pad type>\n");
  if (k.code == 2) std::fprintf(m.err, "   <Illegal pad def-function>\n");
  return k.code == 0;
}

const char* type_word(std::uint16_t t) {
  switch (t) {
    case kInput: case kInputConnected: return "    input    ";
    case kOutput: case kOutputConnected: return "    output   ";
    case kTristate: case kTristateConnected: return "    3-state  ";
    case kUnused: case kUnusedConnected: return "    unused   ";
    case kGlobal: return "   global   ";
    case kUndefined: return "  undefined ";
  }
  return "    error   ";
}

const char* note_word(std::uint16_t n) {
  switch (n) {
    case kNoteClock: return "    clock     ";
    case kNoteBidirect: return "    bidirect    ";
    case kNoteNone: return "      undef     ";
    case kNoteScanIn: return "   scan in    ";
    case kNoteScanOut: return "   scan out   ";
    case kNoteScanEnb: return "   scan enb   ";
  }
  return "    error     ";
}

}  // namespace

// The word "pin" lists the external pins with their pads; anything else lists the library's pad
// classes. There a null kind means all operators, "pad-in" takes in clock and reset pads, and
// another word is compared with the operators as it stands, giving an empty table when nothing
// matches.
void do_lpad(Model& m, const char* kind) {
  if (kind && std::strcmp(kind, "pin") == 0) {
    Pads s{m};
    std::fprintf(m.out, "/*----------pin connected pad list (lpad)---------*/\n");
    std::fprintf(m.out, "    Pin name      ");
    std::fprintf(m.out, " Org pin type");
    std::fprintf(m.out, " Org pin note");
    std::fprintf(m.out, "  Pad Class name    ");
    std::fprintf(m.out, " Type ");
    std::fprintf(m.out, "    Data    ");
    std::fprintf(m.out, "Enable cont. \n");
    for (Pin* p : m.top_module->pins) {
      std::fprintf(m.out, " %-16s ", p->name->name.c_str());
      std::fputs(type_word(p->declared_type), m.out);
      std::fputs(note_word(p->declared_note), m.out);
      // connected_pad follows the pin's dot, so an unconnected pin must be caught here.
      Module* pad = p->dot ? s.connected_pad(p) : nullptr;
      if (!pad) {
        std::fprintf(m.out, "    NONE\n");
        continue;
      }
      std::fprintf(m.out, " %-16s ", pad->class_name->name.c_str());
      PadCheck k = pad_check(pad->cls, p);
      // A pad whose check fails shows no words: the check gives none.
      if (print_check(m, k)) print_words(m, k);
      else std::fputs("\n", m.out);
    }
    std::fprintf(m.out, "/*-----------------end of list(lpad)--------------*/\n");
    return;
  }
  std::fprintf(m.out, "/*----------pad list (lpad)---------*/\n");
  std::fprintf(m.out, "    Class name       ");
  std::fprintf(m.out, "Type ");
  std::fprintf(m.out, "    Data    ");
  std::fprintf(m.out, "Enable cont. \n");
  std::vector<std::string> ops;
  if (!kind) ops.assign(std::begin(kPadOperators), std::end(kPadOperators));
  else if (std::strcmp(kind, "pad-in") == 0) ops = {"pad-in", "pad-clk", "pad-rst"};
  else ops = {kind};
  int row = 0;
  for (const std::string& op : ops)
    for (CellGroup* g : class_class_root()) {
      // The group's first member decides whether the group is listed, but each member is then
      // checked and shown with its own polarities. Row numbers run on across operators.
      if (first_operator(g->members.front()) != op) continue;
      for (Class* c : g->members) {
        std::fprintf(m.out, "%3d %-16s ", ++row, c->name->name.c_str());
        PadCheck k = pad_check(c);
        if (print_check(m, k)) print_words(m, k);
      }
    }
  std::fprintf(m.out, "/*----------end of list(lpad)-------*/\n");
}

}  // namespace velquor::cellfit
