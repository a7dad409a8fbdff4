/*
 * Reads a PLA table into an on-set and an off-set per output, and writes the given functions back
 * as such a table. infunc takes header lines up to the first row, collects each row as a cube for
 * the outputs that mark it, and then derives the off-sets. out_pla undoes the variable order so
 * that the columns follow the input names, and writes on-set rows before don't-care rows. In both
 * directions a 1 is a bit set in l0 and a 0 is a bit cleared in l1.
 */
#include <cstdio>
#include <cstring>

#include "logic/lorin/fatal.h"
#include "logic/lorin/files.h"
#include "logic/lorin/listing.h"
#include "logic/lorin/minimize.h"
#include "logic/lorin/network.h"
#include "logic/lorin/read_lines.h"
#include "logic/lorin/shell.h"

namespace velquor::lorin {
namespace {

bool starts(const std::string& line, const char* prefix) {
  return line.compare(0, std::strlen(prefix), prefix) == 0;
}

// The keyword and then a blank, a tab or the end of the line.
bool starts_word(const std::string& line, const char* key) {
  // Testing the character after the keyword keeps ".p" from also taking ".pair" and ".phase".
  const size_t n = std::strlen(key);
  return starts(line, key) && (line.size() == n || line[n] == ' ' || line[n] == '\t');
}

// The next row character after blanks, tabs and "|"; fails past the end of the line.

}  // namespace

void infunc(std::FILE* in, const std::string& file, bool listing) {
  LineReader reader(in, "This line is too long");
  std::string line;
  int n = 0, m = 0;
  bool have_module = false;
  std::string ilb, ob;
  bool have_ilb = false, have_ob = false;
  for (;;) {
    if (!reader.next(line)) reader.fail(line, "incomplete input file");
    if (starts(line, ".function")) {
      size_t p = 9;
      while (p < line.size() && line[p] == ' ') ++p;
      if (p < line.size()) {
        GL.module = line.substr(p);
        have_module = true;
      }
    } else if (starts(line, ".i ")) {
      // The blank in the prefix keeps .ilb out of this case, as the one in ".o " does with .ob.
      if (std::sscanf(line.c_str(), ".i %d", &n) != 1) reader.fail(line, "header 1st line is incorrect");
      if (n > kMaxInputs) report_error("The function has too many inputs");
    } else if (starts(line, ".o ")) {
      if (std::sscanf(line.c_str(), ".o %d", &m) != 1) reader.fail(line, "header 2st line is incorrect");
      if (m > kMaxOutputs) report_error("The function has too many outputs");
    } else if (starts(line, ".ilb")) {
      ilb = line, have_ilb = true;
    } else if (starts(line, ".ob")) {
      ob = line, have_ob = true;
    } else if (starts_word(line, ".p")) {
    } else if (starts(line, ".type")) {
      std::fflush(stdout);
      std::fprintf(stderr, "[Warning!] PLA default type is assumed!!\n");
    } else if (starts_word(line, ".phase") || starts_word(line, ".pair")) {
      // Both only steer how a minimizer treats the outputs or inputs; the function stays.
      std::fflush(stdout);
      std::fprintf(stderr, "[Warning!] %s line is ignored!!\n",
                   starts_word(line, ".pair") ? ".pair" : ".phase");
    } else if (line[0] == '.' && !starts_word(line, ".e") && !starts_word(line, ".end")) {
      // Multiple-valued and symbolic forms change what the rows mean: refused rather than
      // read as rows of a different function.
      reader.fail(line, "Unknown keyword in PLA header");
    } else {
      // Here line holds the first row or the end mark, and the row loop starts from it without
      // reading.
      break;
    }
  }
  if (n < 0) n = 0;
  if (m < 0) m = 0;
  if (!have_module) GL.module = module_from_file(file);
  GL.inames = have_ilb ? create_expin_list(ilb, n, false) : create_expin_num(n, false);
  GL.onames = have_ob ? create_expin_list(ob, m, true) : create_expin_num(m, true);
  GL.ninputs = n;
  for (int i = 0; i < n; ++i) GL.igates.push_back(new_input_gate(i));
  create_gate_list(true);
  std::vector<Cover> on(static_cast<size_t>(m)), dc(static_cast<size_t>(m));
  for (int j = 0; j < m; ++j) new_output_record()->spf = std::make_unique<Func>();
  for (int k = 0; k < n; ++k) GL.order[k] = k;
  if (listing) print_names(0);
  // A row may go on over the following lines: public benchmark files wrap rows that are too
  // wide for one line. Only a row that the next keyword line or the end of the file cuts short
  // is an error.
  const std::string short_row = "Unknown charactor: the row ends before its " +
                                std::to_string(n) + " input and " + std::to_string(m) +
                                " output characters";
  auto row_next = [&](size_t& p) -> char {
    for (;;) {
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t' || line[p] == '|')) ++p;
      if (p < line.size()) return line[p++];
      std::string more;
      if (!reader.next(more) || more[0] == '.') reader.fail(line, short_row.c_str());
      line = std::move(more);
      p = 0;
    }
  };
  // `line` holds the first row, if any.
  for (bool more = true; more && !(line.size() > 0 && line[0] == '.');
       more = reader.next(line)) {
    // A fresh cube leaves every input free; the row 1-0 then sets bit 0 of l0 and clears bit 2 of
    // l1.
    Cube q;
    size_t p = 0;
    for (int c = 0; c < n; ++c) {
      const char ch = row_next(p);
      if (ch == '1') q.l0 |= bit(c);
      else if (ch == '0') q.l1 &= ~bit(c);
      else if (ch != '-' && ch != '2') reader.fail(line, "Unknown charactor");
    }
    // Whatever stands right after the inputs is skipped. If the inputs end the line, p moves one
    // past the end and row_next goes on with the next line.
    ++p;  // the separator
    for (int j = 0; j < m; ++j) {
      const char ch = row_next(p);
      // One row can serve several outputs: 1 adds it to the on-set, - or 2 to the don't-cares, and
      // 0 or ~ leaves it out.
      if (ch == '1') on[static_cast<size_t>(j)].push_back(q);
      else if (ch == '-' || ch == '2') dc[static_cast<size_t>(j)].push_back(q);
      else if (ch != '0' && ch != '~') reader.fail(line, "Unknown charactor");
    }
  }
  for (int j = 0; j < m; ++j) {
    interrupt_chk();
    Func& f = *GL.o[static_cast<size_t>(j)]->spf;
    Cover& d = dc[static_cast<size_t>(j)];
    f.on = std::move(on[static_cast<size_t>(j)]);
    if (f.on.empty()) {
      // Without an on-set row the output is constant 0, even where rows mark it as don't-care.
      f.off = Cover{Cube{}};
    } else if (!d.empty()) {
      // Where rows mark a point both ways, the don't-care wins. The off-set is then what neither
      // set covers, so the three stay disjoint.
      f.on = fAND(f.on, fNOT(d, n));
      minimize(f.on, nullptr, MinMode::kFull, n);
      f.off = fNOT(fOR(f.on, d), n);
      minimize(f.off, nullptr, MinMode::kFull, n);
    } else {
      f.off = fNOT(f.on, n);
      // Without don't-cares the two sets are complements, and each is the limit up to which the
      // other's cubes may grow.
      minimize(f.on, &f.off, MinMode::kExpand, n);
      minimize(f.off, &f.on, MinMode::kExpand, n);
    }
  }
}

namespace {

void input_part(std::FILE* out, const Cube& q, const std::vector<int>& var) {
  for (int c = 0; c < GL.ninputs; ++c) {
    const int k = var[static_cast<size_t>(c)];
    std::fputc((q.l0 & bit(k)) ? '1' : ((q.l1 & bit(k)) ? '-' : '0'), out);
  }
}

void output_part(std::FILE* out, size_t j, size_t m, char mark) {
  std::fputc(' ', out);
  // infunc takes nothing from a ~, so each written row counts for output j alone.
  for (size_t i = 0; i < m; ++i) std::fputc(i == j ? mark : '~', out);
  std::fputc('\n', out);
}

}  // namespace

void out_pla(const std::string& module) {
  std::FILE* out = GL.out;
  const size_t m = GL.givenf.size();
  std::vector<int> var(static_cast<size_t>(GL.ninputs), 0);
  // order maps a variable to its input and var is the inverse: an order of 2, 0, 1 gives a var of
  // 1, 2, 0.
  for (int k = 0; k < GL.ninputs; ++k) var[static_cast<size_t>(GL.order[k])] = k;
  std::vector<Cover> dcs;
  size_t rows = 0;
  static const Func kEmpty;
  for (const GivenRec& gr : GL.givenf) {
    const Func& f = gr.rec->spf ? *gr.rec->spf : kEmpty;
    // The don't-care covers are built before the header because .p needs the total number of rows,
    // and are kept for the second row loop.
    dcs.push_back(dont_care_cover(f));
    rows += f.on.size() + dcs.back().size();
  }
  std::fprintf(out, ".function %s\n", module.c_str());
  std::fprintf(out, ".i %d\n.o %d\n", GL.ninputs, static_cast<int>(m));
  std::fputs(".ilb  ", out);
  for (const std::string& s : GL.inames) std::fprintf(out, "%s ", s.c_str());
  std::fputs("\n.ob   ", out);
  for (const std::string& s : GL.onames) std::fprintf(out, "%s ", s.c_str());
  std::fprintf(out, "\n.p %d\n", static_cast<int>(rows));
  for (size_t j = 0; j < m; ++j) {
    const Func& f = GL.givenf[j].rec->spf ? *GL.givenf[j].rec->spf : kEmpty;
    for (const Cube& q : f.on) {
      input_part(out, q, var);
      output_part(out, j, m, '1');
    }
  }
  for (size_t j = 0; j < m; ++j)
    for (const Cube& q : dcs[j]) {
      input_part(out, q, var);
      output_part(out, j, m, '2');
    }
  std::fputs(".end\n", out);
}

}  // namespace velquor::lorin
