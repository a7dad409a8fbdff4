// A small design for the value-side tests: records held in a table, answering the design view.
//
//   /            top module (0x9005)
//   /r           register, 8 bits
//   /a /b        input terminals, 8 bits
//   /q           output terminal, 4 bits, undriven
//   /m           ram, 4 bits x 8 words
//   /t           stage, with segment /t.g holding state /t.g.s, and state /t.s0 directly
//   /k           task of the stage
//   /1           a par-statement, /1.2 a simple statement under it
//   /sub         a submodule holding the instance module of the same name, with register /sub/x
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/model/design_view.h"
#include "sim/model/literals.h"

namespace velquor::model {

// One record of the fake design. It owns value, def and words and frees them in its destructor, so
// a record must not be copied. The other pointers only refer to records in the same table.
struct FACILITY {
  std::uint16_t code = 0;
  std::string name;
  // When false, name() answers null and lookup() passes the record over; the link record is the
  // case for this.
  bool named = true;
  const FACILITY* parent = nullptr;
  int seq = 0;
  int width = 0;
  std::uint32_t length = 0;
  std::uint16_t flags = 0;
  VALUE* value = nullptr;
  VALUE* def = nullptr;
  const FACILITY* state = nullptr;
  const FACILITY* link = nullptr;
  std::vector<const FACILITY*> terminals;
  std::vector<VALUE*> words;
  ~FACILITY() {
    value_free(value);
    value_free(def);
    for (VALUE* w : words) value_free(w);
  }
};

namespace testing {

// The constructor builds the whole design once, and queries read the public fields, so a test can
// change a record and see the answer follow. Questions about the coming step are answered with
// fixed rules instead of by running the design.
class FakeDesign : public DesignView {
 public:
  FakeDesign() {
    top = add(kCodeModule, "/", nullptr);
    r = add(0x89B1, "r", top, 8, "00000101");
    a = add(0x81B1, "a", top, 8, "00000011");
    a->flags = kFlagSettled | kFlagWritten;
    b = add(0x81B1, "b", top, 8, "00000000");
    b->flags = 0x0100;  // not written: its default counts
    b->def = get_bits("B00001111");
    q = add(0x82B1, "q", top, 4, "0000");
    m = add(0x8BB1, "m", top, 4);
    m->length = 8;
    for (int i = 0; i < 8; ++i) m->words.push_back(get_bits(i == 5 ? "B1010" : "B0000"));
    t = add(kCodeStage, "t", top);
    g = add(kCodeSegment, "g", t);
    s = add(kCodeState, "s", g);
    s0 = add(kCodeState, "s0", t);
    // The current state lies inside segment g, so its path has one level more than that of s0,
    // which is directly under the stage.
    t->state = s;
    t->flags = 2;  // two active tasks
    k = add(0x8F79, "k", t);
    k->flags = kFlagStarting;
    par = add(0xA0B6, "", top);
    par->seq = 1;
    simple = add(0xB8E0, "", par);
    simple->seq = 2;
    sub = add(0x9286, "sub", top);
    inst = add(kCodeModule, "sub", sub);  // an instance carries the instance name
    x = add(0x89B1, "x", inst, 4, "1u01");
    link = add(0x82B1, "", top, 8, "11110000");
    link->named = false;
    link->flags = kFlagSettled | kFlagWritten;
    c1 = add(0x83B1, "c1", top, 8);
    c2 = add(0x83B1, "c2", top, 8);
    c1->flags = c2->flags = kFlagLinked;
    // c1 and c2 have no value of their own: 11110000 is on the link. The relation is set in both
    // directions, here and in the terminals of the link.
    c1->link = c2->link = link;
    link->terminals = {c1, c2};
  }

  FACILITY* add(std::uint16_t code, const std::string& name, const FACILITY* parent, int width = 0,
                const char* bits = nullptr) {
    // Each record has its own allocation, so the pointers handed out stay valid while the table
    // grows.
    records_.push_back(std::make_unique<FACILITY>());
    FACILITY* f = records_.back().get();
    f->code = code;
    f->name = name;
    f->parent = parent;
    f->width = width;
    // The record takes ownership of the parsed value. width is not derived from bits, so the
    // caller must keep the two in step.
    if (bits != nullptr) f->value = get_bits(bits);
    return f;
  }

  std::uint16_t type_code(const FACILITY* f) const override { return f->code; }
  const FACILITY* parent(const FACILITY* f) const override { return f->parent; }
  const char* name(const FACILITY* f) const override {
    return f->named ? f->name.c_str() : nullptr;
  }
  int seq_num(const FACILITY* f) const override { return f->seq; }
  std::uint16_t flags(const FACILITY* f) const override { return f->flags; }
  int width(const FACILITY* f) const override { return f->width; }
  std::uint32_t length(const FACILITY* f) const override { return f->length; }
  std::vector<const FACILITY*> link_terminals(const FACILITY* f) const override {
    return f->terminals;
  }
  const FACILITY* link_record(const FACILITY* f) const override { return f->link; }
  const VALUE* value(const FACILITY* f) const override { return f->value; }
  const VALUE* default_value(const FACILITY* f) const override { return f->def; }
  const FACILITY* current_state(const FACILITY* f) const override { return f->state; }
  const VALUE* mem_read(const FACILITY* f, std::uint32_t address) const override {
    // Records other than m have no words, so they answer null for any address, as does address 8
    // of m.
    return address < f->words.size() ? f->words[address] : nullptr;
  }
  // Takes names without a leading slash, and "sub/x" is the only real path it knows. The earliest
  // record wins, so "sub" finds the submodule and not the instance of the same name.
  const FACILITY* lookup(std::string_view path) const override {
    if (path == "sub/x") return x;
    for (const auto& f : records_) {
      if (f->named && f->name == path) return f.get();
    }
    return nullptr;
  }
  // A state kind gets s0 and no value. Anything else gets a fresh copy of its present value, never
  // the pointer held by the record.
  ExprValue next(const FACILITY* f) override {
    if (code_is_state_kind(f->code)) return {nullptr, s0, false};
    VALUE* v = value_cpy(f->value, nullptr);
    return {v, nullptr, true};
  }
  bool writing(const FACILITY* f) override { return f == r; }
  // The stage stays before the step and no longer after it, so the two settings of after_step give
  // different answers.
  bool staying(const FACILITY* f, bool after_step) override { return f == t && !after_step; }
  bool starting(const FACILITY* f) override { return f == t || f == k; }
  bool ending(const FACILITY*) override { return false; }
  // A fixed 3, different from the 2 in the flags of t, so a test can tell which of the two sources
  // was used.
  std::uint32_t ntasks(const FACILITY*) override { return 3; }
  VALUE* mem_next(const FACILITY* f, std::uint32_t address) override {
    // The address is not checked here, unlike in mem_read, so it must be below the number of
    // words.
    return value_cpy(f->words[address], nullptr);
  }
  // Only word 5 counts as being written: the pattern is compared with the three bits 101, enough
  // to address the 8 words of m.
  bool mwriting(const FACILITY*, const VALUE* pattern) override {
    VALUE* five = get_bits("B101");
    const bool r = value_match(pattern, five) != 0;
    value_free(five);
    return r;
  }
  // Counts the calls, so a test can tell whether and how often a refresh was asked for.
  void refresh() override { ++refreshes; }

  int refreshes = 0;
  FACILITY *top, *r, *a, *b, *q, *m, *t, *g, *s, *s0, *k, *par, *simple, *sub, *inst, *x, *link,
      *c1, *c2;

 private:
  std::vector<std::unique_ptr<FACILITY>> records_;
};

}  // namespace testing
}  // namespace velquor::model
