#include "synth/multilevel/stat.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace velquor::multilevel {

void nums_set(Network& n) {
  if (trace_on()) std::printf("++ into nums_set ++\n");
  n.nums_length = 0;
  n.output_length = 0;
  for (const Pin* p = n.pin_root; p; p = p->next) {
    if (p->kind == kInput) ++n.nums_length;
    else if (p->kind == kResult && p->parent) n.output_length += fin_count(p->parent);
  }
}

double user_cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec) + static_cast<double>(u.ru_utime.tv_usec) / 1000000.0;
}

namespace {

// Height of every pin below the result: 0 for an input, an inverter output or the output of a
// gate without fan-ins; else the largest height of the gate's sources, plus one when the gate
// has two or more fan-ins. The depth of a pin at level d is d plus its height, so one height per
// pin gives what the walk over all paths would, in time linear in the network.
class Heights {
 public:
  int of(const Pin* root) {
    std::vector<const Pin*> stack{root};
    while (!stack.empty()) {
      const Pin* p = stack.back();
      if (memo_.count(p)) {
        stack.pop_back();
        continue;
      }
      const Gate* g = p->parent;
      if (p->kind == kInput || p->kind == kNot || g == nullptr || g->fin_root == nullptr) {
        memo_[p] = 0;
        stack.pop_back();
        continue;
      }
      bool ready = true;
      int h = 0;
      for (const Fin* f = g->fin_root; f; f = f->next) {
        if (f->ref == nullptr) continue;
        auto it = memo_.find(f->ref);
        if (it == memo_.end()) {
          if (on_stack_.count(f->ref) == 0) {
            ready = false;
            stack.push_back(f->ref);
          }
        } else {
          h = std::max(h, it->second);
        }
      }
      if (ready || on_stack_.count(p)) {
        memo_[p] = h + (g->fin_root->next ? 1 : 0);
        on_stack_.erase(p);
        stack.pop_back();
      } else {
        on_stack_.insert({p, 1});
      }
    }
    return memo_[root];
  }

 private:
  std::unordered_map<const Pin*, int> memo_;
  std::unordered_map<const Pin*, int> on_stack_;
};

}  // namespace

int multi_level_depth(const Network& n) {
  const Gate* r = n.result_root;
  if (r == nullptr) return 0;
  Heights heights;
  int depth = 0;
  for (const Fin* f = r->fin_root; f; f = f->next)
    if (f->ref) depth = std::max(depth, heights.of(f->ref));
  return depth;
}

bool has_cycle(const Network& n) {
  // Colours: 1 on the current path, 2 done.
  std::unordered_map<const Gate*, int> colour;
  for (const Gate* start = n.gate_root; start; start = start->next) {
    if (colour.count(start)) continue;
    std::vector<std::pair<const Gate*, const Fin*>> stack{{start, start->fin_root}};
    colour[start] = 1;
    while (!stack.empty()) {
      auto& [g, f] = stack.back();
      if (f == nullptr) {
        colour[g] = 2;
        stack.pop_back();
        continue;
      }
      const Fin* here = f;
      f = f->next;
      const Gate* s = here->ref ? here->ref->parent : nullptr;
      if (s == nullptr) continue;
      auto it = colour.find(s);
      if (it == colour.end()) {
        colour[s] = 1;
        stack.push_back({s, s->fin_root});
      } else if (it->second == 1) {
        return true;
      }
    }
  }
  return false;
}

void multi_level_stat(Network& n) {
  int not_fin = 0, and_fin = 0, or_fin = 0, nots = 0, ands = 0, ors = 0;
  for (const Gate* g = n.gate_root; g; g = g->next) {
    if (g->kind == kResult) continue;
    const int k = fin_count(g);
    if (g->kind == kNot) {
      ++nots;
      not_fin += k;
    } else if (g->kind == kAnd && k >= 2) {
      ++ands;
      and_fin += k;
    } else if ((g->kind == kOr || g->kind == kExtractedOr) && k >= 2) {
      ++ors;
      or_fin += k;
    }
    if (k == 0) std::printf("######## Caution!! no fin gate %d-%d detected ########\n", g->kind, g->id);
  }
  std::printf("                               ** fin %4d **  ** gate %4d **  ** level %2d **\n",
              not_fin + and_fin + or_fin, nots + ands + ors, multi_level_depth(n));
  if (trace_on()) {
    std::printf("fin  %4d (not %3d  and %4d  or %4d)\n", not_fin + and_fin + or_fin, not_fin, and_fin, or_fin);
    std::printf("gate %4d (not %3d  and %4d  or %4d)\n", nots + ands + ors, nots, ands, ors);
    n.c_time = user_cpu_seconds();
    std::printf("<<< cpu time  %f sec >>>\n", n.c_time - n.s_time);
  }
}

}  // namespace velquor::multilevel
