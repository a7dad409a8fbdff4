// The builtin protocol. A builtin is a function without arguments that reads its goal's
// arguments from the machine registers, binds results in place, and returns 0 for success or
// any other value for failure.
//
// Reading arguments: on entry goal_posit is on the first argument (builtins without arguments
// have none). goal_arg_link() decodes the argument at goal_posit into goal_work/goal_arg (and
// goal_var_adrs, goal_nest_glbal_base); goal_arg_next() steps over it (a structure written in
// the code by its end word) and decodes the next one.
//
// Binding: only an unbound argument (kArgUnbound) may be bound, with bind_int(), bind_atom() or
// bind_struct(); they write the cell at goal_var_adrs and trail it when needed.
//
// Errors: a builtin whose caller passed arguments of the wrong kind calls arg_mismatch(name),
// which writes "prolog: crash in NAME(). argument are miss match" and stops the engine.
#pragma once

#include <cstdint>

namespace velquor::prolog {

// Kinds of a decoded argument (goal_work).
inline constexpr std::uint32_t kArgPsu = 0;
inline constexpr std::uint32_t kArgInt = 0x40000000u;        // integer in the code
inline constexpr std::uint32_t kArgVarInt = 0xC0000000u;     // variable bound to an integer
inline constexpr std::uint32_t kArgAtom = 0x50000000u;       // atom in the code
inline constexpr std::uint32_t kArgVarAtom = 0xD0000000u;    // variable bound to an atom
inline constexpr std::uint32_t kArgStruct = 0x60000000u;     // structure in the code at goal_posit
inline constexpr std::uint32_t kArgVarStruct = 0xE0000000u;  // bound structure at goal_var_adrs
inline constexpr std::uint32_t kArgUnbound = 0xA0000000u;    // unbound cell goal_var_adrs

extern std::uint32_t goal_work, goal_arg, goal_var_adrs, goal_nest_glbal_base;

void goal_arg_link();
void goal_arg_next();

inline bool arg_is_int() { return (goal_work & 0x70000000u) == 0x40000000u; }
inline bool arg_is_atom() { return (goal_work & 0x70000000u) == 0x50000000u; }
inline bool arg_is_struct() { return (goal_work & 0x70000000u) == 0x60000000u; }
inline bool arg_is_unbound() { return goal_work == kArgUnbound; }
inline bool arg_is_psu() { return goal_work == kArgPsu; }
// Position of the STRUCT word and the global base of the current structure argument.
std::uint32_t arg_struct_position();
std::uint32_t arg_struct_base();

// Pushes goal_var_adrs on the trail when it is older than the newest choice point.
void var_bind_trail_goal();
void bind_int(std::uint32_t value);  // stores the low 28 bits
void bind_atom(std::uint32_t handle);
void bind_struct(std::uint32_t position, std::uint32_t base);

[[noreturn]] void arg_mismatch(const char* name);

using BuiltinFn = int (*)();
inline constexpr int kBuiltinSlots = 116;
extern const BuiltinFn builtin_table[kBuiltinSlots];
// kind 3 calls the builtin of the functor `handle`; kind 2 writes "no"; anything else stops.
int mc68000_for_aim(int kind, std::uint32_t handle);

}  // namespace velquor::prolog
