#include <cstdio>
#include <string>

#include "logic/lorin/files.h"
#include "logic/lorin/iog.h"
#include "logic/lorin/network.h"

namespace velquor::lorin {
namespace {

// Primitive cell name of a stand-alone gate.
std::string cell_class(const Gate* g) {
  const int k = static_cast<int>(g->fanin.size());
  switch (g->type) {
    case kAnd: return "and--" + std::to_string(k);
    case kOr: return "or--" + std::to_string(k);
    case kNand: return "nand--" + std::to_string(k);
    case kNor: return "nor--" + std::to_string(k);
    case kNot: return "inv-";
    case kXor: return "eor--2";
    case kXnr: return "enor--2";
    default: return "unknown-";
  }
}

const char* output_pin(const Gate* g) {
  return g->type == kAnd || g->type == kOr || g->type == kXor ? "out" : "nout";
}

std::string input_pin(const Gate* user, const Gate* src) {
  if (user->type == kNot) return "in";
  for (size_t i = 0; i < user->fanin.size(); ++i)
    if (user->fanin[i].gate == src) return "in" + std::to_string(i + 1);
  return "in";
}

void driven_outputs(std::FILE* out, const Gate* g) {
  for (size_t j = 0; j < GL.givenf.size(); ++j)
    if (GL.givenf[j].rec->gate == g && j < GL.onames.size())
      std::fprintf(out, "\t%s", GL.onames[j].c_str());
}

}  // namespace

void outnld(const std::string& module) {
  std::FILE* out = GL.out;
  const int n = GL.ninputs;
  const int m = static_cast<int>(GL.givenf.size());
  number_inputs_external();
  for (int i = 0; i < GL.nactive; ++i) active(i)->id = n + m + 1 + i;
  std::fprintf(out, "(def-module\t%s\n", module.c_str());
  for (const std::string& s : GL.inames) std::fprintf(out, "\t(def-pin\t%s\ttype input)\n", s.c_str());
  for (const std::string& s : GL.onames) std::fprintf(out, "\t(def-pin\t%s\ttype output)\n", s.c_str());
  for (int i = 0; i < GL.nactive; ++i) {
    const std::string c = cell_class(active(i));
    std::fprintf(out, "\t(def-comp\t%s\t%s_%d)\n", c.c_str(), c.c_str(), active(i)->id);
  }
  bool low = false, high = false;
  for (const GivenRec& gr : GL.givenf) {
    const OutRec* r = gr.rec;
    if (r->gate != nullptr || !r->spf) continue;
    if (r->spf->on.empty()) low = true;
    else if (r->spf->off.empty()) high = true;
  }
  if (low) std::fputs("\t(def-comp\tlow-\tlow-)\n", out);
  if (high) std::fputs("\t(def-comp\thigh-\thigh-)\n", out);
  for (int c = 0; c < n; ++c) {
    const Gate* in = nullptr;
    for (int k = 0; k < n; ++k)
      if (GL.order[k] == c) in = GL.igates[static_cast<size_t>(k)];
    std::fprintf(out, "\t(def-net\t%s", c < static_cast<int>(GL.inames.size()) ? GL.inames[static_cast<size_t>(c)].c_str() : "");
    for (int i = 0; i < GL.nactive; ++i) {
      const Gate* g = active(i);
      for (const Link& l : g->fanin)
        if (l.gate == in)
          std::fprintf(out, "\t%s_%d.%s", cell_class(g).c_str(), g->id, input_pin(g, in).c_str());
    }
    driven_outputs(out, in);
    std::fputs(")\n", out);
  }
  for (int i = 0; i < GL.nactive; ++i) {
    const Gate* g = active(i);
    std::fprintf(out, "\t(def-net\t%s_%d.%s", cell_class(g).c_str(), g->id, output_pin(g));
    for (const Link& l : g->fanout)
      std::fprintf(out, "\t%s_%d.%s", cell_class(l.gate).c_str(), l.gate->id,
                   input_pin(l.gate, g).c_str());
    driven_outputs(out, g);
    std::fputs(")\n", out);
  }
  for (size_t j = 0; j < GL.givenf.size(); ++j) {
    const OutRec* r = GL.givenf[j].rec;
    if (r->gate != nullptr || !r->spf) continue;
    const char* name = j < GL.onames.size() ? GL.onames[j].c_str() : "";
    if (r->spf->on.empty())
      std::fprintf(out, "\t(def-net\tlow-.nout\t%s)\n", name);
    else if (r->spf->off.empty())
      std::fprintf(out, "\t(def-net\thigh-.out\t%s)\n", name);
  }
  std::fputs(")\n", out);
  number_inputs_internal();
}

}  // namespace velquor::lorin
