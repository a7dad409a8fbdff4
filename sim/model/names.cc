/*
 * Turns design records into hierarchical paths and facility values into printable text, reading
 * everything through a DesignView. The naming functions share one recursive path builder and
 * differ in how they treat null, parentless and link records. Each keeps its own static buffer,
 * but print_vorn2 calls print_vorn for records that are not links and so overwrites that result
 * too.
 */
#include "sim/model/names.h"

#include <cstdio>

#include "sim/model/value_print.h"

namespace velquor::model {

namespace {

std::string path_of(const DesignView& d, const FACILITY* record) {
  const std::uint16_t code = d.type_code(record);
  const FACILITY* up = d.parent(record);
  // A module or circuit class at the top gives an empty path, so the separator added below it
  // supplies the leading slash: facility A directly in it becomes "/A", and statement 3 under A
  // becomes "/A.3".
  if ((code == kCodeModule || code == kCodeCircuitClass) && up == nullptr) return "";
  // An instance's parent is the submodule record that holds it: name it after the module above.
  if (code_is_module_or_circuit(code) && up != nullptr) up = d.parent(up);
  std::string s;
  if (up != nullptr) {
    s = path_of(d, up);
    s += code_is_module_or_circuit(d.type_code(up)) ? "/" : ".";
  } else {
    s = "/";
  }
  if (code_is_facility(code)) {
    const char* n = d.name(record);
    s += n != nullptr ? n : "";
  } else {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", d.seq_num(record));
    s += buf;
  }
  return s;
}

bool is_link_record(const DesignView& d, const FACILITY* f) {
  return code_is_facility(d.type_code(f)) && d.name(f) == nullptr;
}

bool is_standard_base(char base) {
  return base == 'B' || base == 'D' || base == 'O' || base == 'X';
}

}  // namespace

const std::string& make_pname(const DesignView& d, const FACILITY* record) {
  static std::string buffer;
  buffer = path_of(d, record);
  return buffer;
}

const std::string& print_vorn(const DesignView& d, const FACILITY* record) {
  static std::string buffer;
  if (record == nullptr) {
    buffer.clear();
  } else if (is_link_record(d, record)) {
    const auto terminals = d.link_terminals(record);
    buffer = terminals.empty() ? "" : path_of(d, terminals.front());
  } else if (d.parent(record) == nullptr) {
    buffer = "/";
  } else {
    buffer = path_of(d, record);
  }
  return buffer;
}

const std::string& print_vorn2(const DesignView& d, const FACILITY* record) {
  static std::string buffer;
  if (record != nullptr && is_link_record(d, record)) {
    buffer.clear();
    for (const FACILITY* t : d.link_terminals(record)) {
      if (!buffer.empty()) buffer += ':';
      buffer += path_of(d, t);
    }
    return buffer;
  }
  buffer = print_vorn(d, record);
  return buffer;
}

std::optional<std::string> print_value(const DesignView& d, const FACILITY* f,
                                       std::uint32_t address, char base) {
  if (f == nullptr) return std::nullopt;
  const std::uint16_t code = d.type_code(f);
  if (!code_is_facility(code) || !(code & 0x0010)) return std::nullopt;
  if (code_is_state_kind(code)) {
    const FACILITY* st = d.current_state(f);
    // Having no current state gives an empty text, which callers can tell from the absent result
    // of an unprintable record.
    if (st == nullptr) return std::string();
    const FACILITY* up = d.parent(st);
    const char* n = d.name(st);
    std::string s;
    if (up != nullptr && d.type_code(up) == kCodeSegment) {
      s = d.name(up) != nullptr ? d.name(up) : "";
      s += '.';
    }
    return s + (n != nullptr ? n : "");
  }
  const VALUE* v;
  if (code_is_memory(code)) {
    // An address equal to the length is already past the end. Other kinds of facility ignore the
    // address.
    v = address < d.length(f) ? d.mem_read(f, address) : nullptr;
  } else if (code_is_terminal_family(code)) {
    const FACILITY* holder = f;
    // A linked terminal takes its value and its settled, written and default flags from the link
    // record, while the width printed for an undriven terminal still comes from f itself.
    if ((code & 0x0300) != 0 && (d.flags(f) & kFlagLinked)) {
      const FACILITY* link = d.link_record(f);
      if (link != nullptr) holder = link;
    }
    const std::uint16_t fl = d.flags(holder);
    if ((fl & kFlagSettled) && (fl & kFlagWritten)) {
      v = d.value(holder);
    } else if (code_is_instr_terminal(code)) {
      // When settled but not written, the value prints in binary whichever standard base was asked
      // for; when unsettled, it prints as a single 0.
      if (!is_standard_base(base)) return std::nullopt;
      if (!(fl & kFlagSettled)) return std::string("0");
      v = d.value(holder);
      return v != nullptr ? std::optional<std::string>(print_bits_binary(v)) : std::nullopt;
    } else if (!(fl & kFlagDefaults)) {
      if (!is_standard_base(base)) return std::nullopt;
      return print_z(d.width(f), base);
    } else {
      v = d.default_value(holder);
    }
  } else {
    v = d.value(f);
  }
  if (v == nullptr) return std::nullopt;
  return print_bits(v, base);
}

}  // namespace velquor::model
