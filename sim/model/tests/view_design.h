// A design for the tests of names, printing and expressions over facilities: built from
// design-model records as the translator sends them, then installed as the top module with the
// class of its submodule installed into it.
//
//   /            top module, class vw_top
//   /r           register, 8 bits, initially 5
//   /a /b        input terminals, 8 bits; b has a default 00001111
//   /q           output terminal, 4 bits
//   /m           ram, 4 bits x 8 words
//   /t           stage, with segment /t.g holding state /t.g.s (the initial state), state /t.s0
//                and task /t.k
//   /1           a par-statement, with simple statements /1.1 and /1.2 under it
//   /sub         submodule, installed with class vw_sub: register /sub/x (4 bits), terminal
//                /sub/c (8 bits) linked with the submodule's terminal /sub.c
//
// The step state of the simulation kernel (what is written or staying in this step) is given
// by `StepView` over the real records; the values a step would compute are set by the tests.
#pragma once

#include "sim/model/classes.h"
#include "sim/model/design.h"
#include "sim/model/install.h"
#include "sim/model/literals.h"
#include "sim/model/memory.h"
#include "sim/model/tests/design_testing.h"

namespace velquor::model::testing {

struct ViewDesign {
  FACILITY *top, *r, *a, *b, *q, *m, *t, *g, *s, *s0, *k, *par, *simple, *sub, *inst, *x, *c_inst,
      *c_sub, *link;
};

namespace view_detail {

inline FACILITY* Top = nullptr;
inline PathRoots roots() { return {Top, Top, Top}; }

inline std::uint32_t member(std::uint32_t code, const char* name, std::uint32_t parent,
                            std::uint32_t width) {
  if (width == 0)
    return run({0, pack(code, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent, E});
  return run({0, pack(code, 0, 0), pack(1, 0, 0), atom(name), pack(2, 0, 0), parent,
              pack(3, 0, width), E});
}

inline void set_bits(VALUE* v, const char* text) {
  VALUE* bits = get_bits(text);
  value_cpy(bits, v);
  value_free(bits);
}

}  // namespace view_detail

// Builds and installs the design once per process (installed records are never removed), and
// makes it the design that paths start from.
inline const ViewDesign& view_design() {
  static const ViewDesign d = [] {
    using view_detail::member;
    value_init();
    constexpr std::uint32_t kModule = 0x9005, kRegister = 0x89B1, kInput = 0x81B1,
                            kOutput = 0x82B1, kBidirect = 0x83B1, kRam = 0x8BB1,
                            kStage = 0x8C55, kSegment = 0x8D55, kState = 0x8E96,
                            kTaskSaved = 0x8FB9, kPar = 0xA0B6, kSimple = 0xB8E0,
                            kSub = 0x9286;
    // The submodule's class, and the declaration the top class holds of it.
    const std::uint32_t sc = run({0, pack(kModule, 0, 0), pack(1, 0, 0), atom("vw_sub"), E});
    run({0, pack(kRegister, 0, 0), pack(1, 0, 0), atom("x"), pack(2, 0, 0), sc, pack(3, 0, 4), E});
    member(kBidirect, "c", sc, 8);

    const std::uint32_t top = run({0, pack(kModule, 0, 0), pack(1, 0, 0), atom("vw_top"), E});
    const std::uint32_t r = run({0, pack(kRegister, 0, 0), pack(1, 0, 0), atom("r"), pack(2, 0, 0),
                                 top, pack(3, 0, 8), pack(11, 0, 8), 5, E});
    member(kInput, "a", top, 8);
    fac_from_handle(member(kInput, "b", top, 8))->default_val = get_bits("B00001111");
    const std::uint32_t q = member(kOutput, "q", top, 4);
    run({0, pack(kRam, 0, 0), pack(1, 0, 0), atom("m"), pack(2, 0, 0), top, pack(3, 0, 4),
         pack(4, 0, 0), 8, E});
    const std::uint32_t t = member(kStage, "t", top, 0);
    const std::uint32_t g = member(kSegment, "g", t, 0);
    const std::uint32_t s = member(kState, "s", g, 0);
    member(kState, "s0", t, 0);
    member(kTaskSaved, "k", t, 0);
    run({4, t, pack(11, 0, 0), s});
    const std::uint32_t p = run({0, pack(kPar, 0, 0), pack(6, 0, 1), pack(2, 0, 0), top, E});
    run({0, pack(kSimple, 0, 0), pack(6, 0, 2), pack(2, 0, 0), p, pack(5, 0, 0), 0xD2240000, r,
         0xD1230000, r, E});
    run({0, pack(kSimple, 0, 0), pack(6, 0, 1), pack(2, 0, 0), p, pack(5, 0, 0), 0xD2220000, q,
         0xD1230000, r, E});
    run({0, pack(kSub, 0, 0), pack(1, 0, 0), atom("sub"), pack(2, 0, 0), top, pack(13, 0, 0), sc,
         E});
    (void)g;

    set_top_slot(&view_detail::Top);
    set_path_roots(view_detail::roots);
    ViewDesign v{};
    install_class(fac_from_handle(top), nullptr, &v.top);
    v.sub = member_named(v.top, "sub");
    install_class(fac_from_handle(sc), v.sub, &v.inst);
    auto at = [](std::string_view path) { return vorn_get(path, nullptr); };
    v.r = at("r");
    v.a = at("a");
    v.b = at("b");
    v.q = at("q");
    v.m = at("m");
    v.t = at("t");
    v.g = at("t.g");
    v.s = at("t.g.s");
    v.s0 = at("t.s0");
    v.k = at("t.k");
    v.par = at("1");
    v.simple = at("1/2");
    v.x = at("sub/x");
    v.c_inst = at("sub/c");
    v.c_sub = at("sub.c");
    v.link = v.c_sub->link;

    // What the kernel's refresh and steps would have given.
    v.a->flags |= kFlagSettled | kFlagWritten;
    view_detail::set_bits(v.a->value, "B00000011");
    view_detail::set_bits(v.x->value, "B1u01");
    v.t->flags |= 2;  // the kernel's count of active tasks
    v.link->flags |= kFlagSettled | kFlagWritten;
    view_detail::set_bits(v.link->value, "B11110000");
    VALUE* word = get_bits("B1010");
    mem_update(v.m, 5, word);
    value_free(word);
    VALUE* zero = get_bits("B0000");
    mem_clear(v.m, 0, 4, zero);
    mem_clear(v.m, 6, 7, zero);
    value_free(zero);
    return v;
  }();
  // Other tests set roots of their own: names resolve in this design while it is in use.
  set_path_roots(view_detail::roots);
  return d;
}

// The kernel's answers for one step: /r is being written, the stage stays before the step,
// the stage and its task are starting, two tasks are active and the next state is /t.s0.
class StepView : public ModelView {
 public:
  explicit StepView(const ViewDesign& d) : d_(d) {}
  ExprValue next(const FACILITY* f) override {
    if (code_is_state_kind(f->type)) return {nullptr, d_.s0, nullptr};
    VALUE* copy = value_cpy(f->value, nullptr);
    return {copy, nullptr, copy};
  }
  bool writing(const FACILITY* f) override { return f == d_.r; }
  bool staying(const FACILITY* f, bool after_step) override { return f == d_.t && !after_step; }
  bool starting(const FACILITY* f) override { return f == d_.t || f == d_.k; }
  std::uint32_t ntasks(const FACILITY*) override { return 3; }
  bool mwriting(const FACILITY*, const VALUE* pattern) override {
    VALUE* five = get_bits("B101");
    const bool r = value_match(pattern, five) != 0;
    value_free(five);
    return r;
  }
  void refresh() override { ++refreshes; }

  int refreshes = 0;

 private:
  const ViewDesign& d_;
};

}  // namespace velquor::model::testing
