#include "sim/kernel/small_commands.h"

#include <sys/resource.h>

#include <cstdio>

#include "runtime/block_alloc.h"
#include "sim/kernel/commands.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/shell_state.h"

namespace velquor::kernel {

namespace {

void print_system_resources() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  const double user = static_cast<double>(usage.ru_utime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec) / 1e6;
  std::fputs("**** SYSTEM RESOURCES ***\n", speaking);
  std::fprintf(speaking, "used memory = %16d bytes\n",
               static_cast<int>(runtime::mem_inq_used()));
  std::fprintf(speaking, "spent time  = %16.3f seconds\n", user);
}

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
  // Only facilities of the installed design are dumped: a raw address typed by the user is
  // not read (a "%..." word names no facility).
  if (TOP_module == nullptr || t[1].empty() || t[1][0] == '%')
    return error_print("I01", 200, "'%s' is unknown facility.\n", t[1].c_str());
  return cmd_not_available(t);
}

int cmd_task(Tokens& t) {
  if (TOP_module == nullptr) return error_print("I00", 200, "Now in chaos.\n");
  return cmd_not_available(t);
}

int cmd_resource(Tokens& t) {
  if (t.size() < 2) {
    print_system_resources();
    return 0;
  }
  const InstallResources counts = shell_hooks().install_resources();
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
  std::fputs(
      "kairo2 is part of the velquor suite of design tools.\n"
      "Thanks to everyone who reported problems, sent test designs and suggested\n"
      "improvements: the velquor developers are grateful for your help.\n",
      speaking);
  return 0;
}

int cmd_author(Tokens&) {
  std::fputs("kairo2 was written by the velquor developers.\n", speaking);
  return 0;
}

}  // namespace velquor::kernel
