#include "netlist/core/instance_tree.h"

#include <cstdio>

namespace velquor::netlist {

namespace {

[[noreturn]] void crash(Model& model, char which) {
  std::fprintf(model.err, "%s: crash in install (%c)\n", model.program.c_str(), which);
  error_exit(model);
}

// Load forms may hold only variables and constants, delay forms loads as well; an instance
// would stop on any other term, so a class is checked once for all its instances.
void check_class_forms(Model& model, Class* c) {
  if (c->checked_for_install) return;
  c->checked_for_install = true;
  for (Pin* p = c->pins; p; p = p->next)
    if (p->load)
      for (const FormTerm& t : *p->load)
        if (t.kind != kTermVariable && t.kind != kTermConstant) crash(model, 'e');
  for (auto& d : c->delays)
    for (const FormTerm& t : d->form)
      if (t.kind == kTermEvent) crash(model, 'e');
}

}  // namespace

PinCounts count_pin_net(const Pin* p, const Module* m) {
  PinCounts c;
  if (!p->dot) return c;
  for (const Dot* d = p->dot->net->dots; d; d = d->next) {
    const Pin* q = d->pin;
    const Module* owner = q->owner_module();
    if (!owner || !inside_module(owner, m)) continue;
    if (owner == m) {
      ++c.own;
      continue;
    }
    if (owner->kind != kPcdModule) continue;
    if (q->type == kInput) ++c.inputs;
    else if (q->type == kOutput) ++c.outputs;
    else if (q->type == kTristate) {
      ++c.tristates;
      if (q->note == kNoteBidirect) ++c.bidirects;
    }
  }
  return c;
}

void derive_pin_types(Model& model, Module* m, DeriveMode mode) {
  std::string where;
  const char* in_what = mode == DeriveMode::kBuild ? "class" : "module";
  if (mode == DeriveMode::kBuild) where = m->class_name->name;
  else if (mode == DeriveMode::kModule) where = instance_name_text(model, m);
  auto report = [&](const char* text, const Pin* p) {
    if (mode == DeriveMode::kSilent) return;
    if (p) std::fprintf(model.err, text, p->name->name.c_str(), in_what, where.c_str());
    else std::fprintf(model.err, text, in_what, where.c_str());
    ++model.error;
  };
  for (Pin* p : m->pins) {
    PinCounts c = count_pin_net(p, m);
    bool connected = c.own >= 2;
    if (p->type == kGlobal) {
      if (c.outputs || c.tristates)
        report("??error output or tristate pin is connected to global pin(%s) in %s(%s)\n", p);
    } else if (c.outputs >= 2) {
      report("??error multiple output pins are connected in %s(%s)\n", nullptr);
    } else if (c.outputs == 1) {
      if (c.tristates)
        report("??error output pin and tristate(bidirect) pins are connected in %s(%s)\n",
               nullptr);
      else
        p->type = connected ? kOutputConnected : kOutput;
    } else if (c.tristates) {
      p->type = connected ? kTristateConnected : kTristate;
      if (c.bidirects || c.inputs) p->note = kNoteBidirect;
    } else if (c.inputs) {
      p->type = connected ? kInputConnected : kInput;
    } else {
      p->type = connected ? kUnusedConnected : kUnused;
    }
  }
}

namespace {

// Hands the component's pins back to the model once its instance is built: each pin's dot now
// names the instance's pin, so the class's nets link the instance without the component pins,
// and the instances built next reuse their records. A pin whose instance pin is missing stays
// for the net walk to report.
void release_submod_pins(Model& model, Submod* s, Module* child) {
  Pin* kept = nullptr;
  for (Pin* p = s->pins; p;) {
    Pin* next = p->next;
    Pin* mp = p->dot ? child->search_pin(p->name) : nullptr;
    if (p->dot && !mp) {
      p->next = kept;
      kept = p;
    } else {
      if (p->dot) p->dot->pin = mp;
      model.free_pin(p);
    }
    p = next;
  }
  s->pins = kept;
  s->pin_index.reset();
  s->pin_count = 0;
}

// Links the member of a class net at d into the instance net `net` of m.
void link_member(Model& model, Module* m, Net* net, const Dot* d) {
  Pin* member = d->pin;
  Pin* mp = nullptr;
  if (member->kind == kSubmodPin) {
    Module* child = member->owner_submod()->built;
    if (!child || child->parent != m) crash(model, 'a');
    mp = child->search_pin(member->name);
    if (!mp) crash(model, 'b');
  } else if (member->kind == kModPin && member->owner_module() &&
             member->owner_module()->parent == m) {
    mp = member;  // a component pin already handed back by release_submod_pins
  }
  if (mp) {
    if (mp->dot) {
      Net* inner = mp->dot->net;
      if (inner == net) return;
      for (Dot* id = inner->dots; id;) {
        Dot* idn = id->next;
        id->net = net;
        id->next = net->dots;
        net->dots = id;
        id = idn;
      }
      inner->dots = nullptr;
      model.unlink_instance_net(inner);
      model.free_net(inner);
    } else {
      model.pin_dot(net, mp);
    }
  } else if (member->kind == kClassPin) {
    mp = m->search_pin(member->name);
    if (!mp) crash(model, 'c');
    model.pin_dot(net, mp);
  } else {
    crash(model, 'd');
  }
}

// Builds m from cls. With `consume`, cls is built this once (the top class): its component
// pins, nets and dots are handed back to the model as soon as they are used, so the instance
// records reuse their memory instead of touching fresh pages.
Module* build_module(Model& model, Class* cls, Atom instance_name, bool consume) {
  if (cls->building) {
    // A module that contains itself would be built without end.
    std::fprintf(model.err, "??error recursive hierarchy at class(%s)\n", cls->name->name.c_str());
    ++model.error;
    error_exit(model);
  }
  cls->building = true;
  Module* m = model.new_module();
  m->kind = cls->state == kStatePcd ? kPcdModule : kNldModule;
  m->class_name = cls->name;
  m->name = instance_name;
  if (m->kind == kPcdModule) {
    m->power = cls->power;
    m->area = cls->area;
    m->gates = cls->gates;
    m->cls = cls;
    check_class_forms(model, cls);
  }
  m->cell_name = cls->cell_name;
  m->group = cls->group;

  std::size_t npins = 0;
  for (Pin* p = cls->pins; p; p = p->next) ++npins;
  m->pins.resize(npins);
  std::size_t at = npins;
  for (Pin* p = cls->pins; p; p = p->next) {
    Pin* mp = model.new_mod_pin(m, p);
    if (m->kind != kPcdModule) mp->link = nullptr;  // the NLD class does not outlive the build
    m->pins[--at] = mp;
  }
  m->index_pins();

  std::vector<Module*> children;
  model.settle(cls);
  for (Submod* s = cls->submods; s; s = s->next) {
    Class* cc = model.search_class(s->class_name);
    if (!cc) crash(model, 'a');
    Module* child = build_module(model, cc, s->name, false);
    if (m->kind == kNldModule) {
      m->power += child->power;
      m->area += child->area;
      m->gates += child->gates;
    }
    child->parent = m;
    s->built = child;
    if (consume) release_submod_pins(model, s, child);
    children.push_back(child);
  }
  m->children.assign(children.rbegin(), children.rend());
  m->index_children();

  for (Net* cn = cls->nets; cn;) {
    Net* next = cn->next;
    Net* net = model.new_instance_net();
    for (Dot* d = cn->dots; d; d = d->next) link_member(model, m, net, d);
    if (consume) {
      for (Dot* d = cn->dots; d;) {
        Dot* dn = d->next;
        if (d->pin->kind != kModPin) d->pin->dot = nullptr;
        model.free_dot(d);
        d = dn;
      }
      cn->dots = nullptr;
      model.free_net(cn);
      cls->nets = next;
    }
    cn = next;
  }

  if (m->kind == kNldModule) derive_pin_types(model, m, DeriveMode::kBuild);
  cls->building = false;
  return m;
}

}  // namespace

Module* build(Model& model, Class* cls, Atom instance_name) {
  return build_module(model, cls, instance_name, false);
}

void remove_all_nld_class(Model& model) {
  for (Class* c = model.class_root; c;) {
    Class* next = c->next;
    if (c->state == kStateNld) {
      model.free_class(c);
    } else if (c->state != kStatePcd) {
      std::fprintf(model.err, "crash in remove_all_nld_class\n");
      error_exit(model);
    }
    c = next;
  }
}

Module* install(Model& model, Class* top) {
  Module* root = build_module(model, top, model.ninv_v, true);
  if (model.error) error_exit(model);
  remove_all_nld_class(model);
  return root;
}

}  // namespace velquor::netlist
