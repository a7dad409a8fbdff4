// netdraw's settings and program-wide state, kept together in one record that every part of
// the program is handed.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "netlist/netdraw/records.h"

namespace velquor::netdraw {

// The command line's texts.
struct UserData {
  std::vector<std::string> dir_list;
  std::string ps_file;  // empty: standard output
  std::string top_name;
  std::string revision;
  std::string comment;
  std::string dump_file;
};

// Drawing settings; the grid sizes are filled by calc_pitch.
struct DrawData {
  int paper_type = 104;
  int all = 0;
  int draw_height = 0;
  int draw_width = 0;
  int cell_width = 0;
  int passage_line = 0;
  int ext_pin_max = 0;
  int layout = 0;
  int dump = 0;
  double paper_height = 210.0;
  double paper_width = 297.0;
  double height = 0;
  double width = 0;
  double pitch = 2.0;
  double track_width = 0;
};

inline constexpr int kBuiltinKinds = 35;

struct State {
  UserData user;
  DrawData draw;
  int net_doc_flg = 0;   // -t Y
  int pack_cell_flg = 0; // -z Y
  std::FILE* err = stderr;
  std::FILE* dump_fp = nullptr;
  ModCell* mod_cell_root = nullptr;
  // Symbol slots: 0 to 34 the built-in kinds, from 35 on EPS files in order of first use.
  std::vector<SymCell*> part_form = std::vector<SymCell*>(kBuiltinKinds, nullptr);
  Store design;  // the loaded modules, pins and nets: live for the run
  Store layout;  // one module's pages: cleared once it is drawn
};

}  // namespace velquor::netdraw
