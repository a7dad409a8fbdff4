// The circuit model and simulator of vectora: the NLD reader, the PCD cell reader with its gate
// functions, levelisation, compiled logic, the evaluation interpreter, the listing, and the small
// value services the shell and the test generator use.
#pragma once

#include <string>
#include <vector>

#include "test/vectora/session.h"

namespace velquor::vectora {

// ---- Reader errors (shared by the NLD and PCD readers) ----
// Fatal syntax error at `at`; does nothing while an error of the current form was reported.
void e_claim(Session& s, const Token* at, const std::string& message);
// Reads one token; false when it is `c`, else a non-fatal error (token pushed back), true.
bool chk_char(Session& s, char c);
// Skips to the ")" that closes the current form (pushed back).
void prs_skip(Session& s);

// ---- NLD reader ----
// Reads the current source to its end; returns the parser error flag (0: no error).
int sml_parser(Session& s);

// The members of a net sorted by role.
struct NetRoles {
  std::vector<Token*> module_drivers, inputs, outputs, open_collectors, tristates;
  int observed = 0;
};
NetRoles lup_outpin_and_vix_set(Session& s, Token* net, bool report, uint32_t index);

// Reads the netlist file `name` (searched along `pathname`), compiles it and attaches the
// simulator with its clock actions; false when it could not be read or had an error.
bool install_netlist(Session& s, const std::string* name);

// ---- PCD reader ----
// Reads the cell file of `name` (two passes); the cell type, or null after a syntax error.
Token* read_pcd(Session& s, const Token* name);
const char* func_name(int code);

// ---- Levelisation and compilation ----
void ord_root(Session& s, Token* module);
int cmp_vectora_pin(const Token* a, const Token* b);
void make_sml_logic(Session& s);
void create_evaluate_proc(Session& s);

// ---- Simulation ----
// Runs one evaluation array; false when a loop check asks for a restart.
bool eval_sim_dim(Session& s, const std::vector<uint32_t>& words);
void func_simulation(Session& s);
void init_net_value(Session& s);
void set_clk_action(Session& s, const std::vector<Token*>* actions);
uint32_t proc_n_single_clock(Session& s, uint32_t target);
void sim_restart(Session& s);
void set_bit_max(Session& s, int n);
uint32_t get_self_vix(const Token* t);
// Current value word of a pin (masked with the selected patterns).
uint32_t get_ulong_val(Session& s, const Token* t);
// Applies a value to a pin: its net and its own slot.
void set_bind_data(Session& s, const Token* pin, uint32_t value);
// A module pin of the current module by name (and index), or null.
Token* find_module_pin(Session& s, const std::string& name, int index = -1);

// ---- Value arrays (value_arrays.cc) ----
// A pin paired with a value word.
struct Bind {
  uint32_t value;
  const Token* pin;
};
void set_u_at_all_vdim(Session& s);
void clear_all_p_val(Session& s);
// Every circuit slot i starts from the known pattern set i (low sixteen bits, both rails).
void set_ini_rand_at_all_vdim(Session& s);
// The own index of a component input pin, the value index of anything else.
uint32_t get_netvix_excp_gin(const Token* pin);
// Patterns in which some pin's value and its bound value are known and differ (0 against 1).
uint16_t cmp_ne_bind_data(Session& s, const std::vector<Bind>& cells);
// Stuck-at fault: a component input sees the value alone; any other pin overwrites its net.
void set_fix_data(Session& s, const Token* pin, uint32_t value);
void reset_fix_data(Session& s, const Token* pin);
// The good value where the pin is observable (detect word known), u elsewhere; stored back.
uint32_t cal_pis_path_detect_val(Session& s, const Token* pin);
// The same for the pin whose detect slot is `index` (`get_netvix_excp_gin`) and whose net is
// `net`.
uint32_t cal_pis_path_detect_val_at(Session& s, uint32_t index, uint32_t net);

// ---- Listing ----
void list_root(Session& s);
void list_a_net(Session& s, int level, const Token* net);
std::string display_name(const Token* t);
void claim_a_net(Session& s, const Token* net);
void claim_symbol(Session& s, const Token* t);

}  // namespace velquor::vectora
