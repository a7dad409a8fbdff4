/*
 * Prints shell state and design data to the speaking stream; each command returns 0, or the result
 * of error_print when its arguments or the missing design stop it. A record dump has two stages:
 * the record is first serialized into a byte image, then the requested leading part is printed in
 * hex. The listing of active stages starts at the top module and recurses through instances. The
 * resource report takes its design counts from a shell hook, its memory figure from the allocator
 * and its time from the operating system.
 */
#include "sim/kernel/small_commands.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "runtime/arena.h"

#include "runtime/block_alloc.h"
#include "sim/kernel/commands.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/program_identity.h"
#include "sim/kernel/shell_state.h"
#include "sim/model/classes.h"
#include "sim/model/design.h"
#include "sim/model/facility.h"
#include "sim/model/names.h"

namespace velquor::kernel {

namespace {

void print_system_resources() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  // User time only, without system time: 2 seconds and 500000 microseconds give 2.500.
  const double user = static_cast<double>(usage.ru_utime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  std::fputs("**** SYSTEM RESOURCES ***\n", speaking);
  std::fprintf(speaking, "used memory = %16d bytes\n",
               static_cast<int>(runtime::mem_inq_used()));
  std::fprintf(speaking, "spent time  = %16.3f seconds\n", user);
}

// Slots are read by fixed position: the first two are the heading's count and bytes, the rest the
// per-kind counts, so whoever fills the array must keep this order.
void print_facilities(const int32_t (&c)[18]) {
  std::fprintf(speaking, "** NUMBER OF FACILITIES = %8d \t OCCUPIES %8d BYTES **\n", c[0], c[1]);
  std::fprintf(speaking, "module = %8d \tsubmod    = %8d \tcircuit   = %8d\n", c[2], c[3], c[4]);
  std::fprintf(speaking, "termial    = %8d \tinstruct      = %8d\n", c[5], c[6]);
  std::fprintf(speaking, "register   = %8d \tmemory        = %8d\n", c[7], c[8]);
  std::fprintf(speaking, "stage      = %8d \ttask          = %8d\n", c[9], c[10]);
  std::fprintf(speaking, "segment    = %8d \tstate         = %8d\n", c[11], c[12]);
  std::fprintf(speaking, "block  = %8d \tstatement = %8d \tcondition = %8d\n", c[13], c[14],
               c[15]);
  std::fprintf(speaking, "constant   = %8d \tUNKNOWN       = %8d\n", c[16], c[17]);
}

void print_operations(const int32_t (&c)[25]) {
  std::fprintf(speaking, "** NUMBER OF OPERATIONS = %8d \t OCCUPIES %8d BYTES **\n", c[0], c[1]);
  std::fprintf(speaking, "compute   logical = %8d \tarithmetic = %8d\n", c[2], c[3]);
  std::fprintf(speaking, "compute   reduce  = %8d \tlength     = %8d\n", c[4], c[5]);
  std::fprintf(speaking, "compute   shift   = %8d \trelational = %8d\n", c[6], c[7]);
  std::fprintf(speaking, "compute   encode  = %8d \tdecode     = %8d\n", c[8], c[9]);
  std::fprintf(speaking, "terminal  read    = %8d \twrite      = %8d\n", c[10], c[11]);
  std::fprintf(speaking, "register  read    = %8d \twrite      = %8d\n", c[12], c[13]);
  std::fprintf(speaking, "memory    read    = %8d \twrite      = %8d\n", c[14], c[15]);
  std::fprintf(speaking, "stage trans  = %8d \tcall     = %8d \treturn  = %8d\n", c[16], c[17],
               c[18]);
  std::fprintf(speaking, "task  gen    = %8d \trelay    = %8d \tterm    = %8d\n", c[19], c[20],
               c[21]);
  std::fprintf(speaking, "misc  invoke = %8d \tconstant = %8d \tUNKNOWN = %8d\n", c[22], c[23],
               c[24]);
}

// The bytes peep shows of a record: its fields in stored order, big-endian, with every
// reference as an arena handle (0 for none) so that the dump never shows a process address.
// type, link count, name, attributes, parent, next, value slot, width and sequence number
// (or the member list), flags, save index, length (or the statement list): 36 bytes.
std::vector<uint8_t> record_image(const model::FACILITY* f) {
  std::vector<uint8_t> out;
  auto u16 = [&](uint32_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
  };
  auto u32 = [&](uint32_t v) {
    u16(v >> 16);
    u16(v & 0xFFFFu);
  };
  // A pointer outside the arena is written as 0 too, so it looks the same as a null one in the
  // dump.
  auto ref = [&](const void* p) { u32(p != nullptr && runtime::arena_contains(p) ? runtime::arena_handle(p) : 0); };
  u16(f->type);
  u16(f->links);
  ref(f->name);
  // The attributes slot is always zero; it keeps the fields after it at their offsets.
  u32(0);
  ref(f->parent);
  ref(f->next);
  // The first non-null pointer in this order fills the single value slot; the name list comes last
  // and may itself be null, which gives 0.
  const void* value = f->value != nullptr    ? static_cast<const void*>(f->value)
                      : f->memory != nullptr ? static_cast<const void*>(f->memory)
                      : f->state != nullptr  ? static_cast<const void*>(f->state)
                      : f->instance != nullptr ? static_cast<const void*>(f->instance)
                                               : static_cast<const void*>(f->names);
  ref(value);
  // Both branches write four bytes, so the flags start at offset 28 for every type of record.
  if (model::code_width_bearing(f->type)) {
    u16(static_cast<uint16_t>(f->width));
    u16(static_cast<uint16_t>(f->seq_num));
  } else {
    ref(f->members);
  }
  u16(f->flags);
  u16(f->save_index);
  if (model::code_first_list(f->type))
    ref(f->stmts1);
  else
    u32(f->length);
  return out;
}

// The active stages below an instance, depth first through its invocable members.
void list_active(const model::FACILITY* instance) {
  std::vector<const model::FACILITY*> members;
  for (const model::RecordNode* n = instance->invocables; n != nullptr; n = n->next)
    members.push_back(n->record);
  for (const model::FACILITY* m : members) {
    // Circuits are skipped with everything below them; other members that are not stages print
    // nothing themselves and only lead to their instance, if they have one.
    if (m->type == model::kCodeCircuit) continue;
    if (m->type != model::kCodeStage) {
      if (m->instance != nullptr) list_active(m->instance);
      continue;
    }
    // A stage is active when at least one of its low four flag bits is set; flags of 0x0010 alone
    // leave it out.
    if ((m->flags & 0x000F) == 0) continue;
    std::fprintf(speaking, "%s\t(", model::print_vorn(model::model_view(), m).c_str());
    if (const model::FACILITY* s = m->state; s != nullptr) {
      // A state that lies in a segment is printed as segment.state, while one directly under the
      // stage shows its name alone.
      if (s->parent != nullptr && s->parent != m && s->parent->type == model::kCodeSegment)
        std::fprintf(speaking, "%s.", s->parent->name != nullptr ? s->parent->name : "");
      std::fputs(s->name != nullptr ? s->name : "", speaking);
    }
    std::fputs(")\t:", speaking);
    // Lists the stage's tasks whose first value word has bit 0 set and bit 16 clear: 0x00000001
    // passes, 0x00010001 does not.
    for (const model::FACILITY* k = m->members; k != nullptr; k = k->next)
      if (model::code_is_task(k->type) && k->value != nullptr && (k->value->words()[0] & 0x00010001u) == 1u)
        std::fprintf(speaking, "\t%s", k->name != nullptr ? k->name : "");
    std::fputc('\n', speaking);
  }
}

}  // namespace

int cmd_trace(Tokens& t) {
  if (t.size() < 2) {
    std::fputs(Trace != 0 ? "<<trace switch ON>>\n" : "<<trace switch OFF>>\n", speaking);
    return 0;
  }
  if (t[1] == "on") {
    Trace = 1;
  } else if (t[1] == "off") {
    Trace = 0;
  } else {
    return error_print("U00", 200, "Usage: %s [on|off]\n", Command.c_str());
  }
  return 0;
}

int cmd_peep(Tokens& t) {
  int64_t size;
  if (t.size() < 3 || !get_signed_int(t[2], size))
    return error_print("U00", 200, "Usage: %s <%%address>|<facility> <size>\n", Command.c_str());
  // Only facilities of the loaded design are dumped: a raw address typed by the user is
  // never read (a "%..." word names no facility).
  const model::FACILITY* f =
      t[1].empty() || t[1][0] == '%' ? nullptr : model::vorn_get(t[1], nullptr);
  if (f == nullptr) return error_print("I01", 200, "'%s' is unknown facility.\n", t[1].c_str());
  const std::vector<uint8_t> image = record_image(f);
  // A negative size dumps nothing and a large one stops at the end of the image: 100 gives 36
  // bytes, though the heading below still shows 100.
  const size_t n = size < 0 ? 0 : std::min(static_cast<size_t>(size), image.size());
  std::fprintf(speaking, "%x %d\n", model::fac_handle(f), static_cast<int>(size));
  size_t i = 0;
  // Full rows are printed only while more than eight bytes remain, so the last one to eight are
  // left to the next loop and the final newline ends their row. With 16 bytes that is one row here
  // and eight bytes there; with 36, four rows and then four bytes. An empty image prints just the
  // newline.
  for (; n - i > 8; i += 8)
    for (size_t k = 0; k < 8; ++k) std::fprintf(speaking, "%2x%c", image[i + k], k == 7 ? '\n' : ' ');
  for (; i < n; ++i) std::fprintf(speaking, "%2x ", image[i]);
  std::fputc('\n', speaking);
  return 0;
}

int cmd_task(Tokens&) {
  if (TOP_module == nullptr) return error_print("I00", 200, "Now in chaos.\n");
  list_active(TOP_module);
  return 0;
}

int cmd_resource(Tokens& t) {
  if (t.size() < 2) {
    print_system_resources();
    return 0;
  }
  // Fetched once before the words are read, so repeated or combined reports show the same counts.
  const InstallResources counts = shell_hooks().install_resources();
  // Words are handled in the order typed, so reports before an unknown word are already printed
  // when the usage message ends the command.
  for (size_t i = 1; i < t.size(); ++i) {
    if (t[i] == "fac") {
      print_facilities(counts.facilities);
    } else if (t[i] == "opr") {
      print_operations(counts.operations);
    } else if (t[i] == "sys") {
      print_system_resources();
    } else {
      return error_print("U00", 200, "Usage: %s [fac] [opr] [sys].\n", Command.c_str());
    }
  }
  return 0;
}

int cmd_thanks(Tokens&) {
  std::fprintf(
      speaking,
      "%s is part of the velquor suite of design tools.\n"
      "Thanks to everyone who reported problems, sent test designs and suggested\n"
      "improvements: the velquor developers are grateful for your help.\n",
      program_identity().name);
  return 0;
}

int cmd_author(Tokens&) {
  std::fprintf(speaking, "%s was written by the velquor developers.\n", program_identity().name);
  return 0;
}

}  // namespace velquor::kernel
