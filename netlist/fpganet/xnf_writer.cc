/*
 * Builds the XNF netlist of a design as one string, and a cross-reference of which pins and
 * components drive its nets. write_xnf settles the clock net first, then writes pad buffers,
 * component symbols, global blocks, pull-ups and external pins. These steps share a Nets record:
 * the pad step stores the supply nets that the component step compares against. They also change
 * the design, as pin types are altered and pin directions recorded. write_xref relies on those
 * directions, so it has to run after write_xnf with `record_dirs` set.
 */
#include "netlist/fpganet/xnf_writer.h"

namespace velquor::fpganet {
namespace {

// Appends its pieces; numbers in decimal.
class Out {
 public:
  // Keeps a reference, so the string must outlive this object. Other code may append to the same
  // string between two uses, as write_xnf does with write_inclock and write_jt.
  explicit Out(std::string& text) : text_(text) {}
  Out& operator<<(std::string_view s) {
    text_.append(s);
    return *this;
  }
  // A char argument would also land here and come out as its code: '\n' would be written as 10.
  // Pass strings instead.
  Out& operator<<(int n) {
    text_.append(std::to_string(n));
    return *this;
  }

 private:
  std::string& text_;
};

// The connected input type is left out on purpose of the pad rules: pad_symbol ends the run on it
// before asking this.
bool is_input(NldPinType t) { return t == NldPinType::kInput || t == NldPinType::kGlobal; }

bool is_io_connected(NldPinType t) {
  return t == NldPinType::kInputConnected || t == NldPinType::kOutputConnected ||
         t == NldPinType::kBidirectConnected || t == NldPinType::kTristateConnected;
}

// The direction an NLD pin records in the cross-reference matrix.
PcdPinType direction_of(NldPinType t) {
  switch (t) {
    case NldPinType::kInput:
    case NldPinType::kInputConnected:
    case NldPinType::kGlobal: return PcdPinType::kInput;
    case NldPinType::kOutput:
    case NldPinType::kOutputConnected: return PcdPinType::kOutput;
    case NldPinType::kBidirect:
    case NldPinType::kBidirectConnected: return PcdPinType::kBidirect;
    case NldPinType::kTristate:
    case NldPinType::kTristateConnected: return PcdPinType::kTristate;
    case NldPinType::kUnused:
    case NldPinType::kUnusedConnected: return PcdPinType::kUnused;
    default: return PcdPinType::kOther;
  }
}

// A symbol of one input and one output pin: "SYM, <sym>", "PIN, I, I, <in>", "PIN, O, O, <out>".
void buffer(Out& o, std::string_view sym, std::string_view in, std::string_view out) {
  // `sym` holds the symbol's name and type together, as numbered() returns them: "IBUF" with 3
  // gives "IBUF__3, IBUF".
  o << "SYM, " << sym << "\n"
    << "PIN, I, I, " << in << "\n"
    << "PIN, O, O, " << out << "\n"
    << "END\n";
}

std::string net(int number) { return "NET__" + std::to_string(number); }

// "NAME__n, TYPE"
std::string numbered(std::string_view type, int n) {
  return std::string(type) + "__" + std::to_string(n) + ", " + std::string(type);
}

// Net numbers gathered on the way through the design. 0 means that no such net is known; the
// numbers of real nets start at 1.
struct Nets {
  int clock = 0;
  int power = 0;
  int ground = 0;
  // The next number that no net of the design carries: a component output on no net gets one
  // of its own, as sharing NET__0 would short all such outputs together.
  int spare = 0;
};

// Checks the m_clock pin when I/O flip-flops need a clock; returns the clock net.
int check_clock(const Settings& s, Design& d, Messages& msg) {
  int clock = 0;
  NldPin* clock_pin = nullptr;
  for (NldPin& pin : d.top->pins) {
    if (pin.name == "m_clock") {
      clock = d.pin_net.lookup(pin.name);
      clock_pin = &pin;
    }
  }
  // With no clock net, the clock buffer and the I/O flip-flops use NET__0 alike, so they still
  // meet on one net.
  if ((s.inff || s.outff) && clock == 0) {
    msg.line("Warning : You are going to use IOB-FF in the circuit without m_clock.");
    if (clock_pin != nullptr) {
      if (clock_pin->type != NldPinType::kUnused) {
        msg.line("Error : isolated m_clock pin");
        Messages::stop(1);
      }
      // pad_symbol skips unused pins, so without this change no clock buffer would be written.
      clock_pin->type = NldPinType::kInput;
    } else {
      msg.line("Warning : m_clock pin is not defined, check your system");
      // Index -1 makes pad_symbol number the buffer 0, for example "GCLK__0". The push may move
      // the pins in memory, which does no harm to clock_pin because it is null in this branch.
      d.top->pins.push_back(NldPin{-1, "m_clock", NldPinType::kInput});
    }
  }
  return clock;
}

// The buffer between a top pin's pad and the design.
void pad_symbol(Out& o, const Settings& s, NldPin& pin, const Design& d, Nets& nets,
                Messages& msg) {
  const int n = pin.index + 1;
  // 0 when the pin is on no net.
  int net_number = d.pin_net.lookup(pin.name);
  const std::string pad = s.pin_prefix + pin.name;
  const NldPinType t = pin.type;

  if (t == NldPinType::kUnused || t == NldPinType::kUnusedConnected) return;
  if (t == NldPinType::kUndefined) {
    msg.warning("undefined top module pin " + pin.name + " not generated");
    return;
  }
  if (is_io_connected(t)) msg.error(pin.name + " is i/o connected pin. please use io_buf");
  // The pins with fixed names are handled before the direction is looked at, and their signals get
  // no pin_prefix. For m_clock the plain name matters: write_inclock drives a net of exactly that
  // name, which this buffer then picks up.
  if (pin.name == "m_clock") {
    buffer(o, numbered(s.xc4000 ? "BUFGP" : "GCLK", n), pin.name, net(nets.clock));
    return;
  }
  if (pin.name == "s_clock") {
    if (s.bclock) buffer(o, numbered(s.xc4000 ? "BUFGP" : "ACLK", n), pin.name, net(net_number));
    return;
  }
  if (pin.name == "b_clock" || pin.name == "p_reset") {
    // With the global reset in use instead of reset_net, global_blocks writes the buffer for
    // p_reset.
    const bool on = pin.name == "b_clock" ? s.bclock : s.reset_net;
    if (on) buffer(o, numbered(s.xc4000 ? "BUFGP" : "IBUF", n), pin.name, net(net_number));
    return;
  }
  if (pin.name == "VSS" || pin.name == "VDD") {
    // As an unused pin it is passed over by pullups, external_pins and write_xref. The change
    // stays in the design, so a second write_xnf on it would return at the unused test above and
    // not learn the supply nets.
    pin.type = NldPinType::kUnused;
    (pin.name == "VSS" ? nets.ground : nets.power) = net_number;
    return;
  }
  if (t == NldPinType::kOutput) {
    if (s.outff) {
      o << "SYM, " << numbered("OUTFF", n) << "\n"
        << "PIN, D, I, " << net(net_number) << "\n"
        << "PIN, Q, O, " << pad << "\n"
        << "PIN, C, I, " << net(nets.clock) << "\n"
        << "END\n";
    } else {
      o << "SYM, " << numbered("OBUF", n) << (s.fast ? ", FAST\n" : "\n")
        << "PIN, I, I, " << net(net_number) << "\n"
        << "PIN, O, O, " << pad << "\n"
        << "END\n";
    }
    return;
  }
  if (is_input(t)) {
    if (s.inff) {
      o << "SYM, " << numbered("INFF", n) << "\n"
        << "PIN, D, I, " << pad << "\n"
        << "PIN, Q, O, " << net(net_number) << "\n"
        << "PIN, C, I, " << net(nets.clock) << "\n"
        << "END\n";
    } else {
      buffer(o, numbered("IBUF", n), pad, net(net_number));
    }
    return;
  }
  // Reached by bidirectional and tristate top pins, which have no pad symbol here.
  msg.warning("pin " + pin.name + " is not converted");
}

// One input pin of a component: tied to a supply when its net is the VDD or VSS pin's net.
void input_pin(Out& o, const std::string& instance, const std::string& pin, int net_number,
               const Nets& nets, Messages& msg) {
  // This test has to come before the supply comparison: without a VDD pin nets.power is 0, and an
  // unconnected input would match it and be written as VCC.
  if (net_number == 0) {
    // An input that no net reaches is reported, not tied to a supply behind the user's back.
    msg.warning("input pin " + instance + "." + pin + " is not connected");
    return;
  }
  o << "PIN, " << pin << ", I, ";
  if (net_number == nets.power) o << "VCC\n";
  else if (net_number == nets.ground) o << "GND\n";
  else o << net(net_number) << "\n";
}

void component_symbol(Out& o, const NldComp& comp, Design& d, Nets& nets, bool record_dirs,
                      Messages& msg) {
  // The contains test keeps the lookup by [] from adding an entry for a class that has no XNF name
  // of its own.
  const std::string& type =
      d.xnf_name.contains(comp.class_name) ? d.xnf_name[comp.class_name] : comp.class_name;
  o << "SYM, " << comp.instance << ", " << type;
  switch (d.xnf_class.lookup(comp.class_name)) {
    case XnfClass::kHardMacro: o << ", DEF=HM\n"; break;
    case XnfClass::kMemModule:
    case XnfClass::kMacroFile: o << ", FILE=" << type << ".xnf\n"; break;
    default: o << "\n"; break;
  }
  // A PCD definition takes precedence over an NLD one. With neither, the symbol is written without
  // pins.
  const ClassDef def = d.class_def.lookup(comp.class_name);
  // Every pin records its direction, written or not; one probe gives the net and the slot.
  auto pin_line = [&](const std::string& pin, PcdPinType dir, PcdPinType recorded) {
    // `dir` decides whether a PIN line is written, while `recorded` goes into the matrix for
    // write_xref. They differ for sub-module pins that get no line.
    int number;
    if (record_dirs) {
      PinEntry& entry = d.net_of(comp.instance, pin);
      entry.pin_dir = recorded;
      number = entry.net;
    } else {
      number = d.net_of.lookup(comp.instance, pin).net;
    }
    if (dir == PcdPinType::kInput) input_pin(o, comp.instance, pin, number, nets, msg);
    else if (dir == PcdPinType::kOutput || dir == PcdPinType::kTristate)
      o << "PIN, " << pin << ", O, " << net(number != 0 ? number : nets.spare++) << "\n";
  };
  if (def.pcd != nullptr) {
    for (const PcdPin& pin : def.pcd->pins) {
      pin_line(pin.name, pin.type, pin.type);
    }
  } else if (def.nld != nullptr) {
    for (const NldPin& pin : def.nld->pins) {
      // Bidirect, unused and untyped pins of a sub-module get no line.
      const PcdPinType dir = direction_of(pin.type);
      // The connected types have a direction but are not written. A kOutputConnected pin, for
      // example, is recorded as kOutput, while pin_line receives kOther and writes nothing.
      const bool written = is_input(pin.type) || pin.type == NldPinType::kOutput ||
                           pin.type == NldPinType::kTristate;
      pin_line(pin.name, written ? dir : PcdPinType::kOther, dir);
    }
  }
  o << "END\n";
}

void global_blocks(Out& o, const Settings& s, const Nets& nets) {
  if (s.gts) buffer(o, "GTS_IBUF, IBUF", "GTS_iobHI", "GTS_IBUF_O");
  if (!s.gsr) return;
  buffer(o, "GSR_IBUF, IBUF", "p_reset", "GSR_IBUF_O");
  // The inverter sits between the input buffer and STARTUP, so this condition and the one choosing
  // the GSR net below must agree; otherwise STARTUP would read a net that nothing drives.
  if (s.reset_negative) buffer(o, "GSR_NG_INV, INV", "GSR_IBUF_O", "GSR_INV_NET");
  o << "SYM, STARTUP_M, STARTUP\n"
    << (s.reset_negative ? "PIN, GSR, I, GSR_INV_NET\n" : "PIN, GSR, I, GSR_IBUF_O\n");
  if (s.gts) o << "PIN, GTS, I, GTS_IBUF_O\n";
  if (s.gsr_sync) o << "PIN, CLK, I, " << net(nets.clock) << "\n";
  o << "END\n";
}

void pullups(Out& o, const Settings& s, const Design& d) {
  int k = 0;
  for (const NldPin& pin : d.top->pins) {
    ++k;  // the pin's place in the list, whether it gets a pull-up or not
    // Stays empty when the pin gets no pull-up. The named pins are tested first, so a switched-off
    // one does not fall through to the general input case and gain a prefix.
    std::string signal;
    if (pin.name == "p_reset") {
      if (s.reset_net) signal = pin.name;
    } else if (pin.name == "m_clock") {
      // With an internal clock the oscillator drives m_clock, so it is not pulled up.
      if (s.inclock == 0) signal = pin.name;
    } else if (pin.name == "s_clock" || pin.name == "b_clock") {
      if (s.bclock) signal = pin.name;
    } else if (is_input(pin.type)) {
      signal = s.pin_prefix + pin.name;
    }
    if (signal.empty()) continue;
    o << "SYM, " << numbered("PULLUP", k) << "\n"
      << "PIN, O, O, " << signal << "\n"
      << "END\n";
  }
}

void external_pins(Out& o, const Settings& s, const Design& d) {
  for (const NldPin& pin : d.top->pins) {
    if (is_input(pin.type)) {
      bool written = true;
      // Either kind of reset writes a buffer that reads p_reset, so either makes the pin external.
      if (pin.name == "p_reset") written = s.reset_net || s.gsr;
      else if (pin.name == "m_clock") written = s.inclock == 0;
      else if (pin.name == "s_clock" || pin.name == "b_clock") written = s.bclock;
      else {
        o << "EXT, " << s.pin_prefix << pin.name << ", I\n";
        continue;
      }
      if (written) o << "EXT, " << pin.name << ", I\n";
    } else if (pin.type == NldPinType::kOutput) {
      o << "EXT, " << s.pin_prefix << pin.name << ", O\n";
    }
  }
  // This signal is no pin of the top module, so the loop cannot list it; global_blocks reads it
  // through the GTS buffer.
  if (s.gts) o << "EXT, GTS_iobHI, I\n";
}

}  // namespace

void write_inclock(std::string& out, int inclock) {
  Out o(out);
  o << "SYM, INTOSC, OSC4\n";
  // Takes the codes set by the -i option: 15 selects F15 and 150 selects F15K. Any value not
  // listed, such as 8, selects F8M, so the caller must leave out 0 itself.
  switch (inclock) {
    case 15: o << "PIN, F15, O, m_clock\n"; break;
    case 150: o << "PIN, F15K, O, m_clock\n"; break;
    case 500: o << "PIN, F500K, O, m_clock\n"; break;
    default: o << "PIN, F8M, O, m_clock\n"; break;
  }
  o << "END\n";
}

void write_jt(std::string& out, bool reset_net) {
  out +=
      "SYM, PAD__ST, PAD\nPIN, O, I, G_START\nEND\n"
      "SYM, PULLUP__ST, PULLUP\nPIN, O,    O, G_START\nEND\n";
  out += reset_net ? "SYM, IBUF__ST, IBUF\n" : "SYM, BUFGP__ST, BUFGP\n";
  // The symbols are joined only by equal net names, so a name must be changed at both its ends.
  // The start-up chain runs G_START, buffer, LN__ST1, inverter, LN__ST2, GSR. The pull-up holds
  // G_START high, so the inverted reset is inactive until the pin goes low. These first lines
  // serve both buffer types, as the pins have the same names.
  out +=
      "PIN, I,    I, G_START\nPIN, O,    O, LN__ST1\nEND\n"
      "SYM, INV__ST, INV\nPIN, I,    I, LN__ST1\nPIN, O,    O, LN__ST2\nEND\n"
      "SYM, STARTUP__ST, STARTUP\nPIN, GSR,  I, LN__ST2\nEND\n"
      "SYM, MD0__RD, MD0\nPIN, I,    O, LN__RD1\nEND\n"
      "SYM, IBUF__RD, IBUF\nPIN, I,    I, LN__RD1\nPIN, O,    O, LN__RD2\nEND\n"
      "SYM, RDBK__RD, RDBK\nPIN, TRIG, I, LN__RD2\nPIN, DATA, O, LN__RD3\nEND\n"
      "SYM, OBUF__RD, OBUF\nPIN, I,    I, LN__RD3\nPIN, O,    O, LN__RD4\nEND\n"
      "SYM, MD1__RD, MD1\nPIN, O,    I, LN__RD4\nEND\n"
      "SYM, TDI__BS, TDI, BLKNM=BS_TDI\nPIN, I,    O, LN__BS1\nEND\n"
      "SYM, TCK__BS, TCK, BLKNM=BS_TCK\nPIN, I,    O, LN__BS2\nEND\n"
      "SYM, TMS__BS, TMS, BLKNM=BS_TMS\nPIN, I,    O, LN__BS3\nEND\n"
      "SYM, IBUF__BS1, IBUF\nPIN, I,    I, LN__BS1\nPIN, O,    O, LN__BS4\nEND\n"
      "SYM, IBUF__BS2, IBUF\nPIN, I,    I, LN__BS2\nPIN, O,    O, LN__BS5\nEND\n"
      "SYM, IBUF__BS3, IBUF\nPIN, I,    I, LN__BS3\nPIN, O,    O, LN__BS6\nEND\n"
      "SYM, BSCAN__BS, BSCAN\nPIN, TDI,  I, LN__BS4\nPIN, TCK,  I, LN__BS5\n"
      "PIN, TMS,  I, LN__BS6\nPIN, TDO,  O, LN__BS7\nEND\n"
      "SYM, TDO__BS, TDO\nPIN, O,    I, LN__BS7\nEND\n";
}

std::string write_xnf(const Settings& s, Design& d, const std::string& date, bool record_dirs,
                      Messages& msg) {
  std::string text;
  Out o(text);
  // The part and speed are joined with a dash, as in "PART, 4005-5".
  o << "LCANET, 4\n"
    << "PROG, " << kProgramName << ", " << kVersion << ", Created on " << date
    << ", Created from " << d.top_file << "\n"
    << "PART, " << s.part << "-" << s.speed << "\n";
  if (s.inclock != 0) write_inclock(text, s.inclock);
  if (s.readback) write_jt(text, s.reset_net);

  Nets nets;
  // Real nets are numbered from 1 to the count, so with 12 nets the first unconnected component
  // output becomes NET__13 and the next NET__14.
  nets.spare = d.counters.nets + 1;
  // Has to run before the pads, which need the clock net and must see the m_clock pin it may
  // change or append.
  nets.clock = check_clock(s, d, msg);
  // By index: an m_clock pin may have been appended, and the walk must see it.
  for (std::size_t i = 0; i < d.top->pins.size(); ++i) pad_symbol(o, s, d.top->pins[i], d, nets, msg);
  // Follows the pad loop because input_pin compares against the VDD and VSS nets found there.
  for (const NldComp& comp : d.top->comps) component_symbol(o, comp, d, nets, record_dirs, msg);
  global_blocks(o, s, nets);
  if (s.pullup) pullups(o, s, d);
  external_pins(o, s, d);
  o << "PWR, 0, GND\nPWR, 1, VCC\nEOF\n";
  return text;
}

std::string write_xref(const Design& d) {
  std::string text;
  Out o(text);
  o << "; Net Name Cross Reference of Design : " << d.top_file << "\n";
  AssocArray<NldPinType> top_type;
  // If a pin name occurs twice, the later type wins. VDD and VSS already count as unused here once
  // write_xnf has run.
  for (const NldPin& pin : d.top->pins) top_type[pin.name] = pin.type;
  for (const NldNet& n : d.top->nets) {
    // The same numbering as in the netlist: the net with index 4 is NET__5.
    const int number = n.index + 1;
    for (const NldMember& m : n.members) {
      if (!m.dotted) {
        // A plain name that is not a top pin has no direction to report.
        if (!top_type.contains(m.name)) continue;
        const NldPinType t = top_type.lookup(m.name);
        if (t == NldPinType::kInput || t == NldPinType::kInputConnected || t == NldPinType::kGlobal)
          o << "NET__" << number << "\t<P> " << m.name << "\n";
      } else {
        // Only outputs and tristate outputs are listed, by instance name without the pin, so a
        // component with two outputs on a net appears twice.
        const PcdPinType dir = d.net_of.lookup(m.name, m.pin).pin_dir;
        if (dir == PcdPinType::kOutput || dir == PcdPinType::kTristate)
          o << "NET__" << number << "\t<C> " << m.name << "\n";
      }
    }
  }
  return text;
}

}  // namespace velquor::fpganet
