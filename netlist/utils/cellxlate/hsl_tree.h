// The parse tree of an HSL file, built of the object library's cons cells and strings; what
// the parser hands to the elaboration. Pairs are cons cells, lists are chains of cons cells in
// file order, "none" is null.
//
//   file result   list of cells
//   cell          (name . (ext names . decls))       name a string; ext a list of names
//   decl          (marker . value)                   marker one of the Dcl_ markers below
//     ports       list of (name . alias or none)     Dcl_Input ... Dcl_Reset
//     types       (type defs . instance decls)       Dcl_Types
//       type def        (type name . pin names or none)
//       instance decl   (type name . list of (instance name . connection names or none))
//     statements  list of (left names or none . (first pins . second pins or none))   Dcl_Net
//       pin       (instance name or none . name)
//   name          a string, or a list of strings (a range, in the written direction)
#pragma once

#include "netlist/utils/objlib/values.h"

namespace velquor::cellxlate {

struct HslMarkers {
  objlib::Object* Hsl_List;
  objlib::Object* Dcl_Input;
  objlib::Object* Dcl_Output;
  objlib::Object* Dcl_Bus;
  objlib::Object* Dcl_Power;
  objlib::Object* Dcl_Clock;
  objlib::Object* Dcl_Reset;
  objlib::Object* Dcl_Types;
  objlib::Object* Dcl_Net;
};

// Makes the markers, once (immortal objects).
void hsl_init();
const HslMarkers& hsl_markers();
// Stores the parse result in the context under Hsl_List (releasing what was there).
void hsl_end(objlib::Object* result);
// The stored result with one more temporary count, or none.
objlib::Object* hsl_result();

inline objlib::Object* car(const objlib::Object* pair) {
  return static_cast<const objlib::Cons*>(pair)->car;
}
inline objlib::Object* cdr(const objlib::Object* pair) {
  return static_cast<const objlib::Cons*>(pair)->cdr;
}

// Calls f on every element of a list.
template <typename F>
void for_each(const objlib::Object* list, F f) {
  for (; list; list = cdr(list)) f(car(list));
}

// Calls f on every string of a name (one, or each of a range).
template <typename F>
void for_each_string(objlib::Object* name, F f) {
  if (objlib::String* s = objlib::as_string(name)) {
    f(s);
    return;
  }
  for_each(name, [&](objlib::Object* o) { f(static_cast<objlib::String*>(o)); });
}

inline bool is_range(const objlib::Object* name) { return name && name->type() == objlib::kCons; }

}  // namespace velquor::cellxlate
