#include <cstdio>
#include <string>

#include "logic/lorin/iog.h"
#include "logic/lorin/lif.h"
#include "logic/lorin/network.h"
#include "logic/lorin/techmap.h"

namespace velquor::lorin {
namespace {

bool member(const Gate* g) { return is_and_or(g) && g->group == 1 && !g->fanout.empty(); }

// The instance a gate is part of: a member belongs to the root it feeds.
const Gate* instance_of(const Gate* g) { return member(g) ? g->fanout[0].gate : g; }

std::string cell_class(const Gate* g) {
  const size_t n = g->fanin.size();
  if ((g->type == kNand || g->type == kNor) && g->group == 1) {
    std::string shape = g->type == kNor ? "aoi--" : "oai--";
    for (const Link& l : g->fanin)
      shape += std::to_string(member(l.gate) ? l.gate->fanin.size() : size_t{1});
    return shape;
  }
  switch (g->type) {
    case kAnd: return "and--" + std::to_string(n);
    case kOr: return "or--" + std::to_string(n);
    case kNand: return "nand--" + std::to_string(n);
    case kNor: return "nor--" + std::to_string(n);
    case kNot: return "inv-";
    case kXor: return "eor--2";
    case kXnr: return "enor--2";
    default: return "unknown-";
  }
}

std::string instance_name(const Gate* g) {
  const Gate* i = instance_of(g);
  return cell_class(i) + "_" + std::to_string(i->id);
}

size_t place(const Gate* user, const Gate* src) {
  size_t k = 0;
  while (k < user->fanin.size() && user->fanin[k].gate != src) ++k;
  return k;
}

// "instance.pin" where src enters user.
std::string input_pin(const Gate* user, const Gate* src) {
  const Gate* root = instance_of(user);
  std::string pin;
  if (root != user) {
    pin = std::string(1, static_cast<char>('a' + place(root, user))) + std::to_string(place(user, src) + 1);
  } else if (user->group == 1 && (user->type == kNand || user->type == kNor)) {
    pin = std::string(1, static_cast<char>('a' + place(user, src)));
  } else if (user->type == kNot) {
    pin = "in";
  } else {
    pin = "in" + std::to_string(place(user, src) + 1);
  }
  return instance_name(user) + "." + pin;
}

const char* output_pin(const Gate* g) {
  if (g->group == 1) return "nout";
  return g->type == kAnd || g->type == kOr || g->type == kXor ? "out" : "nout";
}

void driven_outputs(std::FILE* out, const Gate* g) {
  for (size_t j = 0; j < GL.givenf.size(); ++j)
    if (GL.givenf[j].rec->gate == g && j < GL.onames.size()) std::fprintf(out, "\t%s", GL.onames[j].c_str());
}

int constant_value(const OutRec* r) {
  if (r->gate != nullptr || !r->spf) return -1;
  if (r->spf->on.empty()) return 0;
  if (r->spf->off.empty()) return 1;
  return -1;
}

}  // namespace

void outnld_mapped(const std::string& module) {
  std::FILE* out = GL.out;
  const int n = GL.ninputs;
  const int m = static_cast<int>(GL.givenf.size());
  group_gate();
  number_inputs_external();
  for (int i = 0; i < GL.nactive; ++i) active(i)->id = n + m + 1 + i;
  std::fprintf(out, "(def-module\t%s\n", module.c_str());
  for (const std::string& s : GL.inames) std::fprintf(out, "\t(def-pin\t%s\ttype input)\n", s.c_str());
  for (const std::string& s : GL.onames) std::fprintf(out, "\t(def-pin\t%s\ttype output)\n", s.c_str());
  for (int i = 0; i < GL.nactive; ++i) {
    const Gate* g = active(i);
    if (member(g)) continue;
    std::fprintf(out, "\t(def-comp\t%s", cell_class(g).c_str());
    std::fprintf(out, "\t%s_%d)\n", cell_class(g).c_str(), g->id);
  }
  bool constant[2] = {false, false};
  for (const GivenRec& gr : GL.givenf) {
    const int v = constant_value(gr.rec);
    if (v >= 0) constant[v] = true;
  }
  if (constant[0]) std::fputs("\t(def-comp\tlow-\tlow-)\n", out);
  if (constant[1]) std::fputs("\t(def-comp\thigh-\thigh-)\n", out);
  for (int c = 0; c < n; ++c) {
    const Gate* in = nullptr;
    for (int k = 0; k < n; ++k)
      if (GL.order[k] == c) in = GL.igates[static_cast<size_t>(k)];
    std::fprintf(out, "\t(def-net\t%s", static_cast<size_t>(c) < GL.inames.size() ? GL.inames[static_cast<size_t>(c)].c_str() : "");
    for (int i = 0; i < GL.nactive; ++i) {
      const Gate* g = active(i);
      for (const Link& l : g->fanin)
        if (l.gate == in) std::fprintf(out, "\t%s", input_pin(g, in).c_str());
    }
    driven_outputs(out, in);
    std::fputs(")\n", out);
  }
  for (int i = 0; i < GL.nactive; ++i) {
    const Gate* g = active(i);
    if (member(g)) continue;
    std::fprintf(out, "\t(def-net\t%s.%s", instance_name(g).c_str(), output_pin(g));
    for (const Link& l : g->fanout) std::fprintf(out, "\t%s", input_pin(l.gate, g).c_str());
    driven_outputs(out, g);
    std::fputs(")\n", out);
  }
  for (int v = 0; v < 2; ++v) {
    if (!constant[v]) continue;
    std::fputs("\t(def-net\t", out);
    std::fputs(v == 0 ? "low-.nout" : "high-.out", out);
    for (size_t j = 0; j < GL.givenf.size(); ++j)
      if (constant_value(GL.givenf[j].rec) == v && j < GL.onames.size())
        std::fprintf(out, "\t%s", GL.onames[j].c_str());
    std::fputs(")\n", out);
  }
  std::fputs(")\n", out);
  number_inputs_internal();
}

}  // namespace velquor::lorin
