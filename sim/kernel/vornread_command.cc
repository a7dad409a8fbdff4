// vornread: translates a vorn source into module classes through the Prolog translator.
#include "sim/kernel/vornread_command.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "prolog/driver.h"
#include "prolog/machine.h"
#include "prolog/memory.h"
#include "prolog/toplevel.h"
#include "runtime/block_alloc.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/program_identity.h"
#include "sim/kernel/shell_state.h"
#include "sim/model/classes.h"

namespace velquor::kernel {

namespace {

using model::FACILITY;
using model::RecordNode;

void stop_translation(int) { prolog::TRANS_quit = 1; }

void claim_text(const char* text) {
  std::fputs(text, claiming != nullptr ? claiming : stderr);
  std::fflush(claiming != nullptr ? claiming : stderr);
}

int usage() { return error_print("U00", 200, "Usage: %s <vorn-file> [-exp]\n", Command.c_str()); }

bool loaded_in(const RecordNode* list, const char* name) {
  for (const RecordNode* n = list; n != nullptr; n = n->next)
    if (n->record->name != nullptr && name != nullptr && std::string(name) == n->record->name)
      return true;
  return false;
}

void free_nodes(RecordNode* list) {
  while (list != nullptr) {
    RecordNode* next = list->next;
    runtime::mem_free(list, sizeof(RecordNode));
    list = next;
  }
}

}  // namespace

int cmd_vornread(Tokens& t) {
  if (t.size() < 2) return usage();
  const std::string source = t[1];
  const char* strictness = "severe";
  int model = prolog::kModelN;
  int status = 0;
  if (t.size() > 5) status = error_print("D70", 100, "Excess arguments are ignored.\n");
  const std::size_t last = t.size() < 5 ? t.size() : 5;
  for (std::size_t i = 2; i < last; ++i) {
    if (t[i] == "-exp") {
      strictness = "loose";
    } else if (t[i] == "-mem") {
      if (i + 1 >= last) return usage();
      model = prolog::memory_model_by_name(t[++i].c_str());
      if (model < 0) return usage();
    }
  }

  prolog::clear_option_switches();
  if (prolog::init_mem(model, 1) != 0)
    return error_print("D80", 200, "Could not allocate the storage for VORN reader.\n");

  // The classes loaded before stay aside, so that a failed translation cannot touch them.
  prolog::TRANS_quit = 0;
  RecordNode* before = model::VORN_objects;
  model::VORN_objects = nullptr;
  struct sigaction stop {}, old_int {}, old_quit {};
  stop.sa_handler = stop_translation;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGINT, &stop, &old_int);
  sigaction(SIGQUIT, &stop, &old_quit);

  prolog::___image_file_path = image_file_path;
  prolog::set_trans_claim(claim_text);
  std::fflush(stdout);
  int result;
  {
    // The engine memory goes after this command whatever happens: a source that stops the
    // engine fails the translation and leaves the session as it was.
    const prolog::FatalStopReturns survive;
    result = prolog::trans("sim", source.c_str(), strictness, model, nullptr);
  }
  std::fflush(stdout);
  prolog::set_trans_claim(nullptr);
  if (result != 0) status = error_print("D99", 200, "Failed to read VORN description.\n");

  sigaction(SIGINT, &old_int, nullptr);
  sigaction(SIGQUIT, &old_quit, nullptr);

  // The translator's classes, newest first, go after the old ones in the order they were made.
  std::vector<FACILITY*> made;
  for (RecordNode* n = model::VORN_objects; n != nullptr; n = n->next) made.push_back(n->record);
  std::reverse(made.begin(), made.end());
  free_nodes(model::VORN_objects);
  model::VORN_objects = before;
  if (result == 0) {
    for (FACILITY* c : made) {
      if (loaded_in(before, c->name)) {
        status = error_print("D01", 200, "'%s' has been already loaded.\n", c->name);
      } else {
        model::append_class(c);
      }
    }
  }

  prolog::release_mem();  // the next vornread loads the image again
  return status;
}

}  // namespace velquor::kernel
