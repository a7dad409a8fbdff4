// trace_b and trace_f: the latest and earliest paths into a pin (over the path search), and the
// longest and shortest paths out of a driver to their ends (a forward search of its own, with the
// result of every input pin and edge kept for the rest of the trace).
#include "netlist/cellfit/traces.h"

#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "netlist/cellfit/startup.h"
#include "netlist/cellfit/timing_reports.h"

namespace velquor::cellfit {

using namespace netlist;

void trace_back(Model& m, char edge, Pin* p) {
  // A pin without a dot is on no net, and both searches below start from its net.
  if (!p->dot) {
    std::fprintf(m.out, "This pin has no connection.\n");
    return;
  }
  std::string where = instance_name_text(m, p->owner_module()) + "." + p->name->name;
  int e = edge_index(edge);
  // The listing takes only a mode and prints what the search left in the model, so each search is
  // listed before the next one runs, and with the same mode.
  path_search(m, p->dot->net, e, 1);
  std::fprintf(m.out, "\t***List of maximum and minimum delay path***\n\t*Maximum delay path*\n");
  if (path_listing(m, 1)) std::fprintf(m.out, " -> [%s]\n", where.c_str());
  path_search(m, p->dot->net, e, 2);
  std::fprintf(m.out, "\t*Minimum delay path*\n");
  if (path_listing(m, 2)) std::fprintf(m.out, " -> [%s]\n", where.c_str());
}

namespace {

// The values index kEnds in print, so the two orders must stay the same. kNothing marks a node no
// path has reached yet and prints as "abnormal".
enum EndStatus { kExternal = 0, kLoop = 1, kSourceEnd = 2, kInhibitEnd = 3, kSinkEnd = 4, kNothing = 5 };

// A path out of a pin: elements from the pin towards the end, sharing their tails (a path is
// extended at its head, so the paths of one trace share what follows a pin).
struct Element {
  // The input pin where the arc starts; in an end element, the pin where the path stops.
  Pin* pin;
  ModArc arc;  // module null for the end element
  std::shared_ptr<const Element> next;
};
using Path = std::shared_ptr<const Element>;

// The longest and shortest path found from one pin at one edge. The two sides are kept apart, so
// they may end in different ways. An unset total means that no arc has been counted yet, even when
// a path is present.
struct TraceNode {
  Pin* pin = nullptr;
  char edge = 0;
  int max_status = kNothing, min_status = kNothing;
  Path max_path, min_path;
  double max_total = kUnsetLow, min_total = kUnsetHigh;
};

class ForwardTrace {
 public:
  explicit ForwardTrace(Model& m) : m_(m) {}

  // Searches depth first from a driver over the input pins of its net, then through their arcs to
  // the next drivers. The pin must have a dot. A net that is a source or inhibited gives a status
  // without a path: the arc that led there becomes the last element when extend adds it.
  TraceNode* trace(Pin* p, char edge) {
    TraceNode* node = fresh();
    node->pin = p;
    node->edge = edge;
    Module* mod = p->owner_module();
    if (mod == m_.top_module && p->type != kInput && p->type != kInputConnected) {
      end(node, p, kExternal);
      return node;
    }
    Net* net = p->dot->net;
    // A top input skips these tests, so a trace can start on a net that an external event has made
    // a source.
    if (mod != m_.top_module) {
      // The stack holds the input pins passed on the way here. Meeting the net of one of them
      // again closes a loop, and the path ends at that earlier pin instead of recursing forever.
      for (Pin* q : stack_)
        if (q->dot->net == net) {
          std::fprintf(m_.out, ">>>> Loop is found pin-%s in %s \n", p->name->name.c_str(),
                       instance_name_text(m_, mod).c_str());
          end(node, q, kLoop);
          return node;
        }
      if (net->state == kSource) {
        node->max_status = node->min_status = kSourceEnd;
        return node;
      }
      if (net->state == kInhibit) {
        node->max_status = node->min_status = kInhibitEnd;
        return node;
      }
    }
    if (mod->kind == kPcdModule && p->type == kInput && starts_no_arc(p)) {
      end(node, p, kSinkEnd);
      return node;
    }
    for (Dot* d = net->dots; d && !OPT_quit; d = d->next) {
      Pin* q = d->pin;
      if (q == p) continue;
      Module* qm = q->owner_module();
      if (!qm) continue;
      if (qm == m_.top_module && q->type != kInput && q->type != kInputConnected) {
        merge(trace(q, edge), node, false);
        continue;
      }
      // Hierarchy pins only mark where the net crosses a module boundary, and outputs do not
      // receive the signal, so neither carries the path on.
      if (qm->kind == kNldModule || (q->type != kInput && q->type != kInputConnected)) continue;
      if (!qm->cls || qm->cls->delays.empty()) {
        std::fprintf(m_.out, ">>>>   there are no delay defintion in %s \n",
                     instance_name_text(m_, qm).c_str());
        continue;
      }
      if (starts_no_arc(q)) {
        merge(trace(q, edge), node, false);
        continue;
      }
      // Without the kept results, a pin reached by several routes would be searched again for each
      // one, and the work could double at every reconvergence.
      auto memo = memo_.find({q, edge});
      if (memo != memo_.end()) {
        merge(memo->second, node, false);
        continue;
      }
      // Pushed before the recursion so that the loop test sees this pin. A quit only breaks out of
      // the arc loop, so the pop below still matches.
      stack_.push_back(q);
      PinArcs pa = arcs_from(q);
      for (std::uint32_t id : *pa.list) {
        if (OPT_quit) break;
        const ClassArc& arc = pa.arcs->arcs[id];
        // Only arcs triggered by the arriving edge count; the search goes on with the edge they
        // produce, so a rise into an inverting arc continues as a fall.
        if (arc.from_edge != edge) continue;
        ModArc a{pa.module, &arc};
        // An unconnected output has no net to follow, and trace would dereference its null dot.
        if (!a.to_pin()->dot) continue;
        TraceNode* ahead = trace(a.to_pin(), arc.to_edge);
        merge(extend(ahead, q, edge, a), node, false);
      }
      stack_.pop_back();
    }
    return node;
  }

  // Prints one side of a finished node. The start time is added to the node's own total, so each
  // side may be printed only once.
  void print(TraceNode* node, bool longest) {
    Path path = longest ? node->max_path : node->min_path;
    std::fprintf(m_.out, longest ? "   *Maximum delay path*\n" : "   *Minimum delay path*\n");
    if (!path) {
      std::fprintf(m_.out, " *No path found*\n");
      return;
    }
    Pin* start = node->pin;
    Net* sn = start->dot->net;
    int e = edge_index(node->edge);
    // With a start time of 2.0 and arcs of 1.5 and 0.5, the total is 4.0 and the steps show 2.0,
    // 3.5 and 4.0.
    double t0 = sn->state == kSource ? (longest ? latest(sn, e) : earliest(sn, e)) : 0;
    double& total = longest ? node->max_total : node->min_total;
    // A path without arcs (the driver's net ends at once) has taken no time.
    if (total == kUnsetLow || total == kUnsetHigh) total = 0;
    total += t0;
    std::fprintf(m_.out, "            %s %11.5e  (total)\n", longest ? "max" : "min", total);
    std::fprintf(m_.out, "%3d %s ", 1, edge_label(node->edge));
    if (total < 1e-13) std::fprintf(m_.out, " %s 0.00000e+00  ", longest ? "max" : "min");
    else std::fprintf(m_.out, "%11.5e ", t0);
    std::fprintf(m_.out, "%s.%s -(%s)-> %s.%s\n", module_path(start).c_str(),
                 start->name->name.c_str(), state_short_name(sn->state),
                 module_path(path->pin).c_str(), path->pin->name->name.c_str());
    double t = t0;
    int step = 2;
    for (const Element* el = path.get(); el && !OPT_quit; el = el->next.get(), ++step) {
      if (el->arc.module) {
        t += arc_delay(m_, el->arc);
        std::fprintf(m_.out, "%3d %s %11.5e %s.%s ", step, edge_label(el->arc.arc->to_edge), t,
                     module_path(el->pin).c_str(), el->arc.to_pin()->name->name.c_str());
      } else {
        std::fprintf(m_.out, "%23s%s.%s --> ", "", module_path(el->pin).c_str(),
                     el->pin->name->name.c_str());
      }
      const Element* next = el->next.get();
      if (!next) break;
      Net* to = el->arc.module ? el->arc.to_pin()->dot->net : el->pin->dot->net;
      std::fprintf(m_.out, "=(%s)=> %s.%s", state_short_name(to->state),
                   module_path(next->pin).c_str(), next->pin->name->name.c_str());
      // Lists the hierarchy pins on the net between this step and the next.
      for (Dot* d = next->pin->dot->net->dots; d; d = d->next) {
        const Module* owner = d->pin->owner_module();
        if (d->pin == next->pin || !owner || owner->kind != kNldModule) continue;
        std::fprintf(m_.out, " -> %s.%s", instance_name_text(m_, owner).c_str(),
                     d->pin->name->name.c_str());
      }
      std::fprintf(m_.out, "\n");
    }
    static const char* const kEnds[] = {"external", "loop", "source", "inhibit", "sink", "abnormal"};
    int status = longest ? node->max_status : node->min_status;
    std::fprintf(m_.out, "%s\n", kEnds[status >= 0 && status <= 5 ? status : 5]);
  }

 private:
  TraceNode* fresh() { return &store_.emplace_back(); }

  std::string module_path(const Pin* p) { return instance_name_text(m_, p->owner_module()); }

  static bool starts_no_arc(const Pin* p) {
    PinArcs pa = arcs_from(p);
    return !pa.list || pa.list->empty();
  }

  // Makes a path of one element without an arc, shared by both sides. The totals stay unset, and p
  // may differ from the node's own pin, as it does for a loop.
  void end(TraceNode* node, Pin* p, int status) {
    node->max_path = node->min_path = std::make_shared<const Element>(Element{p, {}, nullptr});
    node->max_status = node->min_status = status;
  }

  // The node of `s` one arc further back, from pin p at edge e, kept for p and e.
  TraceNode* extend(TraceNode* s, Pin* p, char e, const ModArc& a) {
    TraceNode* copy = fresh();
    *copy = *s;
    copy->max_path = std::make_shared<const Element>(Element{p, a, s->max_path});
    copy->min_path = std::make_shared<const Element>(Element{p, a, s->min_path});
    double d = arc_delay(m_, a);
    // The unset value is a marker, not a time, so the first arc replaces it and later ones add to
    // it.
    copy->max_total = copy->max_total == kUnsetLow ? d : copy->max_total + d;
    copy->min_total = copy->min_total == kUnsetHigh ? d : copy->min_total + d;
    copy->pin = p;
    copy->edge = e;
    // The first arc of a pin and edge stores its node; later arcs merge into that one. Arcs giving
    // totals of 3 and 5 leave one node with minimum 3 and maximum 5.
    auto [it, fresh_key] = memo_.try_emplace({p, e}, copy);
    if (fresh_key) return copy;
    merge(copy, it->second, true);
    return it->second;
  }

  // A path that ends in a loop depends on the trace that met it, so it is not kept for others.
  static void merge(const TraceNode* s, TraceNode* t, bool into_memo) {
    // The comparison must admit equality: a path without arcs still has the unset total, the same
    // as an empty node's, and would otherwise never be taken. Between equal totals the later path
    // wins.
    if (s->max_path && !(into_memo && s->max_status == kLoop) && s->max_total >= t->max_total) {
      t->max_total = s->max_total;
      t->max_path = s->max_path;
      t->max_status = s->max_status;
    }
    if (s->min_path && !(into_memo && s->min_status == kLoop) && s->min_total <= t->min_total) {
      t->min_total = s->min_total;
      t->min_path = s->min_path;
      t->min_status = s->min_status;
    }
  }

  Model& m_;
  // A deque keeps its elements in place as it grows, so the node pointers held by the memo and by
  // callers stay valid.
  std::deque<TraceNode> store_;
  std::map<std::pair<const Pin*, char>, TraceNode*> memo_;
  std::vector<Pin*> stack_;
};

}  // namespace

// Accepts only a pin that can drive a net: a top-level input or bidirect pin, or a library cell's
// output or tristate pin.
void trace_f(Model& m, Pin* p, char edge) {
  Module* mod = p->owner_module();
  bool ok;
  if (mod == m.top_module) {
    ok = p->declared_type == kInput || p->declared_note == kNoteBidirect;
    if (!ok) std::fprintf(m.out, ">>> pin: %s is not input pin(top module)\n", p->name->name.c_str());
  } else if (mod->kind != kPcdModule) {
    ok = false;
    std::fprintf(m.out, ">>> pin: %s is not PCD pin(submodule)\n", p->name->name.c_str());
  } else {
    ok = p->type == kOutput || p->type == kTristate;
    if (!ok) std::fprintf(m.out, ">>> pin: %s is not output pin(submodule)\n", p->name->name.c_str());
  }
  if (!ok) return;
  if (!p->dot) {
    std::fprintf(m.out, "        no path found\n");
    return;
  }
  // The trace owns its nodes, so it must outlive both prints.
  ForwardTrace trace(m);
  TraceNode* node = trace.trace(p, edge);
  // A cell output whose own net is a source or inhibited also ends here, since its node has a
  // status but no path.
  if (!node->max_path && !node->min_path) {
    std::fprintf(m.out, "        no path found\n");
    return;
  }
  std::fprintf(m.out, "   ***List of maximum and minimum delay path***\n");
  trace.print(node, true);
  trace.print(node, false);
}

}  // namespace velquor::cellfit
