// Kernel extraction: the material of the restructuring passes. AND gates are grouped by the OR
// gates they feed (or all AND gates, or all OR gates, form one group); each group's terms form a
// cover over the literal columns, and the kernels of that cover (the cube-free quotients of
// divisions by single literals) are the candidates that division, factorization and extraction
// choose from.
//
// Orders follow the lists they come from: new groups, kernels and terms are pushed at the head,
// so each list holds its members newest first.
#pragma once

#include <deque>
#include <list>
#include <string>
#include <vector>

#include "synth/multilevel/network.h"

namespace velquor::multilevel {

struct KTerm {
  Gate* gate = nullptr;
  // One character per literal column: 'P' the column's signal, 'N' its inverse, '-' no part,
  // '#' divided out (a co-kernel literal).
  std::string literals;
  int cls = 0;  // same-term class of the weak division
  int literal_num = 0;
  char mark = 'O';  // 'O' exact member of the group, 'o' optional member
};

struct KGroup;

struct Kernel {
  KGroup* group = nullptr;
  std::deque<KTerm> terms;  // head first
  std::vector<int> p_count, n_count;
  int term_num = 0;
  int cokernel_num = 0;
  bool partial = false;
};

struct KGroup {
  std::vector<Gate*> fout_list;  // readers of the defining gate, in the reverse of its reader list
  Kernel org;                    // the whole cover; never a candidate
  std::list<Kernel> kernels;     // candidates, head first
  int kernel_num = 0;
  int fout_num = 0;
};

struct KernelSet {
  int L = 0;                   // literal columns
  std::list<KGroup> groups;    // head first
  bool capped = false;         // the generation stopped at its cap
};

// Most kernels one group may generate; past it the group keeps what it has and a warning line
// is printed once.
inline constexpr std::size_t kMaxKernelsPerGroup = 20000;

// Groups of AND gates by the OR gates they feed (main vectors).
KernelSet kernel_org_alloc(const Network& n);
// One group of all AND gates (AND-extraction vectors) or of all OR gates (OR-extraction vectors).
KernelSet kernel_org_alloc_a(const Network& n);
KernelSet kernel_org_alloc_o(const Network& n);
// Generates every group's kernels and keeps the candidates: cube-free, with an exact term.
void kernel_extract(KernelSet& set);

bool cube_free(const Kernel& k);
bool has_exact_term(const Kernel& k);

}  // namespace velquor::multilevel
