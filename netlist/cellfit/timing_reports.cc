/*
 * Prints histograms and ranked lists of path delays, net delays, net loads and constraint
 * failures. Nets are picked and sorted by a pair of small functions, one to accept a net and one
 * to give its value, and the values go in decreasing order to print_histogram, which relies on
 * that order. The times, loads and failure lists are only read here, so they must be filled
 * beforehand. A count outside 1 to 100 prints nothing.
 */
#include "netlist/cellfit/timing_reports.h"

#include <cmath>
#include <cstdio>

#include "netlist/cellfit/constraints.h"
#include "netlist/cellfit/startup.h"

namespace velquor::cellfit {

using namespace netlist;

namespace {

// Indexed by edge, so callers must pass 0, 1 or 2.
const char* const kEdgeWord[] = {"undefined", "rise", "fall"};

// A title line is 73 characters: the words framed by dashes.
std::string title_line(const std::string& words) {
  // Words too long for the width are kept whole and get no dashes after them.
  std::string t = "    --- " + words + " ";
  while (t.size() < 73) t += '-';
  return t + "\n";
}

// Nets with their value, in decreasing order; equal values come out in the reverse of net_root
// order, as the list sort leaves ties.
std::vector<Net*> sorted_nets(Model& m, bool (*take)(const Net*, int, int), double (*value)(Net*, int, int),
                              int edge, int kind) {
  std::vector<Net*> nets;
  for (Net* n = m.net_root; n; n = n->next)
    if (take(n, edge, kind)) nets.push_back(n);
  // The comparison answers 1 when a goes first, 2 when b does and 0 for a tie, so it is not a
  // less-than test as std::sort takes.
  sort_list(nets, [&](Net* a, Net* b) {
    double x = value(a, edge, kind), y = value(b, edge, kind);
    if (x > y) return 1;
    return x == y ? 0 : 2;
  });
  return nets;
}

bool time_set(const Net* n, int e, int kind) { return kind == 1 ? latest_set(n, e) : earliest_set(n, e); }
// Only nets in the inhibit or sink state end a path, and only if a time of the wanted kind has
// been set for this edge.
bool path_end(const Net* n, int e, int kind) {
  return (n->state == kInhibit || n->state == kSink) && time_set(n, e, kind);
}
bool any_net(const Net*, int, int) { return true; }
double time_of(Net* n, int e, int kind) { return kind == 1 ? latest(n, e) : earliest(n, e); }
double load_of(Net* n, int, int) { return n->load; }

std::vector<double> values_of(const std::vector<Net*>& nets, double (*value)(Net*, int, int), int e,
                              int kind) {
  std::vector<double> v;
  v.reserve(nets.size());
  for (Net* n : nets) v.push_back(value(n, e, kind));
  return v;
}

}  // namespace

// Expects values in decreasing order: the first is taken as the maximum and the last as the
// minimum.
void print_histogram(Model& m, const std::vector<double>& values, int n, const char* title,
                     HistFamily family, const char* empty) {
  if (n < 1 || n > 100) return;
  if (values.empty()) {
    std::fprintf(m.out, "%s", empty);
    return;
  }
  double max = values.front(), min = values.back();
  std::vector<int> counts(n, 0);
  double sum = 0;
  int total = 0;
  std::size_t pos = 0;
  // Bins are filled from the top in one pass, and bin k starts at max * k / n. With a maximum of
  // 10 and 5 bins, 8 falls in bin 4 and 7.9 in bin 3. The lowest bound is 0, so negative values
  // are left out of total and average.
  for (int k = n - 1; k >= 0; --k) {
    double bound = max * k / n;
    // A NaN stops the scan for good, since pos never moves past it; without the test order nothing
    // after it is counted either.
    while (pos < values.size() && !std::isnan(values[pos]) && values[pos] >= bound) {
      sum += values[pos++];
      ++counts[k];
    }
    total += counts[k];
  }
  int largest = 0;
  for (int c : counts) largest = std::max(largest, c);
  std::fprintf(m.out, "%s", title);
  for (int k = n - 1; k >= 0 && !OPT_quit; --k) {
    std::fprintf(m.out, "    %11.5e %4d ", max * (k + 1) / n, counts[k]);
    // Bars are scaled to 50 stars only if the largest count is above 50. With a largest count of
    // 200, a bin of 100 gets 25 stars and a bin of 3 gets none.
    int stars = largest > 50 ? counts[k] * 50 / largest : counts[k];
    std::fprintf(m.out, "%s\n", std::string(stars, '*').c_str());
  }
  std::fprintf(m.out,
               "    ---------------------------------------------------------------------\n");
  // With no value in any bin the average is taken as 0.
  double average = total ? sum / total : 0.0;
  std::fprintf(m.out, "    total       %4d\n", total);
  switch (family) {
    case HistFamily::kPath:
      std::fprintf(m.out, "    delay path maximum  %11.5e\n    delay path minimum  %11.5e\n"
                          "    delay path average  %11.5e\n\n", max, min, average);
      break;
    case HistFamily::kNet:
      std::fprintf(m.out, "    maximum  %11.5e\n    minimum  %11.5e\n    average  %11.5e\n\n", max,
                   min, average);
      break;
    case HistFamily::kFailure:
      std::fprintf(m.out, "    maximum difference  %11.5e\n    minimum difference  %11.5e\n"
                          "    average difference  %11.5e\n\n", max, min, average);
      break;
  }
}

// Modes 1 and 2 draw the histogram of latest or earliest times. Any other mode traces the n latest
// path ends one by one, and 99 prints them as well.
void delay_path_hist(Model& m, int edge, int mode, int n) {
  int kind = mode == 2 ? 2 : 1;
  std::vector<Net*> nets = sorted_nets(m, path_end, time_of, edge, kind);
  if (mode == 1 || mode == 2) {
    std::string title = title_line(std::string(kind == 1 ? "maximum " : "minimum ") +
                                   kEdgeWord[edge] + " delay path histogram");
    print_histogram(m, values_of(nets, time_of, edge, kind), n, title.c_str(), HistFamily::kPath,
                    "        no path found\n");
    return;
  }
  if (n < 1 || n > 100) return;
  if (nets.empty()) {
    std::fprintf(m.out, "        no path found\n");
    return;
  }
  bool print = mode == 99;
  for (int i = 0; i < n && i < static_cast<int>(nets.size()) && !OPT_quit; ++i) {
    if (print) std::fprintf(m.out, "    maximum %s delay path %d\n", kEdgeWord[edge], i + 1);
    // The search comes first because print_delay_list is given no net and shows the path that the
    // search left.
    path_search(m, nets[i], edge, 1);
    if (print) print_delay_list(m, 1);
  }
}

// Modes 1 and 2 draw latest or earliest times and 3 draws loads; any other mode lists the n most
// loaded nets with the load of each pin.
void net_delay_hist(Model& m, int edge, int mode, int n) {
  if (mode == 1 || mode == 2) {
    std::vector<Net*> nets = sorted_nets(m, time_set, time_of, edge, mode);
    std::string title = title_line(std::string(mode == 1 ? "maximum " : "minimum ") +
                                   kEdgeWord[edge] + " net delay histogram");
    print_histogram(m, values_of(nets, time_of, edge, mode), n, title.c_str(), HistFamily::kNet,
                    "    no net found\n");
    return;
  }
  // Loads have neither edge nor kind, so both are passed as 0 and ignored.
  std::vector<Net*> nets = sorted_nets(m, any_net, load_of, 0, 0);
  if (mode == 3) {
    print_histogram(m, values_of(nets, load_of, 0, 0), n, title_line("net load histogram").c_str(),
                    HistFamily::kNet, "    no net found\n");
    return;
  }
  if (n < 1 || n > 100) return;
  if (nets.empty()) {
    std::fprintf(m.out, "    no net found\n");
    return;
  }
  for (int i = 0; i < n && i < static_cast<int>(nets.size()) && !OPT_quit; ++i) {
    std::fprintf(m.out, "        net load    %11.5e\n", nets[i]->load);
    int k = 1;
    for (Dot* d = nets[i]->dots; d; d = d->next, ++k) {
      std::fprintf(m.out, "           (pin%3d  %11.5e  ", k, pin_load_calc(m, d->pin));
      if (const Module* mod = d->pin->owner_module()) print_module_name(m, mod);
      std::fprintf(m.out, " %s)\n", d->pin->name->name.c_str());
    }
  }
}

void constraint_hist(Model& m, int kind, int n) {
  const char* words = kind == kSpeedUp     ? "speed up"
                      : kind == kSpeedDown ? "speed down"
                      : kind == kPowerUp   ? "power up"
                                           : "power down";
  std::vector<double> values;
  // The differences keep the order of the list, so it must already be decreasing for the histogram
  // to hold.
  for (const Failure& f : failure_list(kind)) values.push_back(f.difference);
  // The empty case is handled here, as its line names the constraint kind; print_histogram
  // therefore never needs its empty text.
  if (values.empty()) {
    if (n < 1 || n > 100) return;
    std::string t = std::string("    --- no failure constraint for ") + words + " ";
    while (t.size() < 48) t += '-';
    std::fprintf(m.out, "%s\n\n", t.c_str());
    return;
  }
  print_histogram(m, values, n,
                  title_line(std::string("failure constraint histogram for ") + words).c_str(),
                  HistFamily::kFailure, "");
}

void constraint_hist_all(Model& m, Module* current, int n) {
  // The lists exist only between this call and hist_lctf_free, so all four histograms must be
  // printed in between.
  hist_lctf_make(m, current);
  for (int kind : {kPowerUp, kSpeedUp, kSpeedDown, kPowerDown}) constraint_hist(m, kind, n);
  hist_lctf_free();
}

}  // namespace velquor::cellfit
