/*
 * Describes gates as strings of one character per column, the form in which the other passes
 * compare gates and look for common parts. gate_classify first sorts the gates into lists by kind,
 * which the three setters then walk: the general form, the form for AND extraction and the form
 * for OR extraction. Each setter also stores the section lengths in the network, and the printers
 * and passes find the sections by those lengths, so vectors and lengths must come from the same
 * setter. The vectors are a snapshot and go stale when gates are rewired.
 */
#include "synth/multilevel/gate_char.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace velquor::multilevel {

namespace {

void enter(const char* name) {
  if (trace_on()) std::printf("++ into %s ++\n", name);
}

std::vector<Gate*> extracted_ors(const Network& n) {
  std::vector<Gate*> out;
  for (Gate* g = n.or_root; g; g = g->same_next)
    if (g->kind == kExtractedOr) out.push_back(g);
  return out;
}

std::vector<Pin*> input_pins(const Network& n) {
  std::vector<Pin*> out;
  for (Pin* p = n.pin_root; p; p = p->next)
    if (p->kind == kInput) out.push_back(p);
  return out;
}

// Writes the literal columns from `at` on: extracted ORs read, then inputs read directly or
// through an inverter; the AND gates' marks give their vector.
void fill_literals(const std::vector<Gate*>& m_ors, const std::vector<Pin*>& inputs, std::size_t at) {
  // An extracted OR is read without inversion, so its columns hold 'P' or stay '-'.
  for (std::size_t j = 0; j < m_ors.size(); ++j)
    for (const Fin* f = m_ors[j]->fout->ref_root; f; f = f->ref_next)
      if (f->parent && f->parent->kind == kAnd && !f->parent->gate_char.empty()) f->parent->gate_char[at + j] = 'P';
  at += m_ors.size();
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    // The first reader that decides for a gate wins.
    for (const Fin* f = inputs[i]->ref_root; f; f = f->ref_next) {
      Gate* r = f->parent;
      if (r == nullptr) continue;
      if (r->kind == kAnd) {
        // Only a column still at '-' is written, so a gate that reads an input both directly and
        // through its inverter keeps the mark of the reader listed first.
        if (!r->gate_char.empty() && r->gate_char[at + i] == '-') r->gate_char[at + i] = 'P';
      } else if (r->kind == kNot && r->fout) {
        for (const Fin* h = r->fout->ref_root; h; h = h->ref_next)
          if (h->parent && h->parent->kind == kAnd && !h->parent->gate_char.empty() &&
              h->parent->gate_char[at + i] == '-')
            h->parent->gate_char[at + i] = 'N';
      }
    }
  }
}

}  // namespace

void gate_classify(Network& n) {
  enter("gate_classify");
  // The lists are emptied and the links of each gate cleared before it is pushed, so the function
  // can be called on a network that was classified before.
  n.not_root = n.and_root = n.or_root = n.result_root = nullptr;
  for (Gate* g = n.gate_root; g; g = g->next) {
    g->same_next = g->same_previous = nullptr;
    if (g->kind >= kNot && g->kind <= kResult) push_same(kind_root(n, g->kind), g);
  }
}

void reverse_dont_care(Network& n) {
  Gate* reversed = nullptr;
  Gate* g = n.dont_care_root;
  while (g) {
    // Read before push_same, which relinks g into the new list.
    Gate* next = g->same_next;
    push_same(reversed, g);
    g = next;
  }
  n.dont_care_root = reversed;
}

void gate_char_set(Network& n) {
  enter("gate_char_set");
  const Gate* r = n.result_root;
  std::vector<Gate*> outputs;  // sources of section 1
  n.output_length = 0;
  if (r)
    for (const Fin* f = r->fin_root; f; f = f->next) {
      Gate* s = f->ref ? f->ref->parent : nullptr;
      if (s && (s->kind == kAnd || s->kind == kOr)) outputs.push_back(s);
      if (s && s->kind == kOr) ++n.output_length;
    }
  const std::vector<Gate*> m_ors = extracted_ors(n);
  n.m_or_length = static_cast<int>(m_ors.size());
  const std::vector<Pin*> inputs = input_pins(n);
  // The columns are the outputs, the extracted ORs fed, the extracted ORs read, and the inputs.
  // With 2 outputs, 1 extracted OR and 3 inputs the length is 7 and the literals start at 3: an
  // AND gate that feeds the first output and reads input 1 directly and input 3 inverted is
  // "O..-P-N".
  const std::size_t length = outputs.size() + 2 * m_ors.size() + static_cast<std::size_t>(n.nums_length);
  const std::size_t literals_at = outputs.size() + m_ors.size();
  for (Gate* g = n.and_root; g; g = g->same_next) {
    g->gate_char.assign(length, '-');
    // '.' means the gate does not feed that column's OR, '-' in the literal part that it does not
    // read that column's pin.
    std::fill(g->gate_char.begin(), g->gate_char.begin() + static_cast<std::ptrdiff_t>(literals_at), '.');
  }
  for (std::size_t k = 0; k < outputs.size(); ++k) {
    Gate* s = outputs[k];
    if (s->kind == kAnd) {
      // 'A' marks an AND gate that drives the output itself, 'O' below one that is a term of the
      // output's OR.
      s->gate_char[k] = 'A';
      continue;
    }
    for (const Fin* f = s->fin_root; f; f = f->next) {
      Gate* a = f->ref ? f->ref->parent : nullptr;
      if (a && a->kind == kAnd && !a->gate_char.empty()) a->gate_char[k] = 'O';
    }
  }
  for (std::size_t j = 0; j < m_ors.size(); ++j)
    for (const Fin* f = m_ors[j]->fin_root; f; f = f->next) {
      // Fan-ins that do not come from an AND gate, such as an input pin wired straight to the OR,
      // have no vector and leave no mark.
      Gate* a = f->ref ? f->ref->parent : nullptr;
      if (a && a->kind == kAnd && !a->gate_char.empty()) a->gate_char[outputs.size() + j] = 'O';
    }
  // Inputs beyond nums_length (a stale count) get no column.
  std::vector<Pin*> counted(inputs.begin(), inputs.begin() + std::min<std::ptrdiff_t>(n.nums_length, static_cast<std::ptrdiff_t>(inputs.size())));
  fill_literals(m_ors, counted, literals_at);
}

void gate_char_set_a(Network& n) {
  enter("gate_char_set_a");
  const std::vector<Gate*> m_ors = extracted_ors(n);
  n.m_or_length = static_cast<int>(m_ors.size());
  // One output column, 'O' for each AND gate, replaces the real ones, so that gates can be grouped
  // for extraction whichever output they feed.
  n.output_length = 1;
  const std::vector<Pin*> inputs = input_pins(n);
  std::vector<Pin*> counted(inputs.begin(), inputs.begin() + std::min<std::ptrdiff_t>(n.nums_length, static_cast<std::ptrdiff_t>(inputs.size())));
  for (Gate* g = n.and_root; g; g = g->same_next) {
    g->gate_char.assign(1 + m_ors.size() + counted.size(), '-');
    g->gate_char[0] = 'O';
  }
  fill_literals(m_ors, counted, 1);
}

void gate_char_set_o(Network& n) {
  enter("gate_char_set_o");
  n.m_or_length = 0;
  std::vector<Gate*> ands;
  for (Gate* g = n.and_root; g; g = g->same_next) {
    // mark holds the gate's column number until the OR gates are read below, which saves a search
    // for each fan-in.
    g->mark = static_cast<std::int32_t>(ands.size());
    ands.push_back(g);
  }
  // From here on nums_length counts AND gates and not inputs; the driver calls nums_set after the
  // loop to undo this. An OR that reads the first and third of four AND gates gets "OP-P-".
  n.nums_length = static_cast<int>(ands.size());
  n.output_length = 1;
  for (Gate* o = n.or_root; o; o = o->same_next) {
    o->gate_char.assign(1 + ands.size(), '-');
    o->gate_char[0] = 'O';
    for (const Fin* f = o->fin_root; f; f = f->next) {
      const Gate* a = f->ref ? f->ref->parent : nullptr;
      if (a && a->kind == kAnd) o->gate_char[1 + static_cast<std::size_t>(a->mark)] = 'P';
    }
  }
}

void gate_char_free(Gate* root) {
  // Swapping with an empty string gives the memory back, which clear() need not do, and leaves the
  // vector empty, the state that other functions test for as having none.
  for (Gate* g = root; g; g = g->same_next) std::string().swap(g->gate_char);
}

void print_vertical_headings(const std::vector<std::string>& headings, int indent) {
  std::size_t lines = 0;
  for (const auto& h : headings) lines = std::max(lines, h.size());
  // Prints one line per character position, so that each heading reads downward above its
  // one-character column; shorter headings are filled with blanks at the bottom.
  for (std::size_t r = 0; r < lines; ++r) {
    std::string line(static_cast<std::size_t>(indent), ' ');
    for (const auto& h : headings) line += r < h.size() ? h[r] : ' ';
    std::printf("%s\n", line.c_str());
  }
}

namespace {

int pin_label_width(const Network& n) {
  int w = 0;
  char buf[64];
  for (const Pin* p = n.pin_root; p; p = p->next)
    w = std::max(w, std::snprintf(buf, sizeof buf, "%d-%d ", p->kind, p->id));
  return w;
}

std::string heading(const char* kind, int id) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s|%d", kind, id);
  return buf;
}

std::vector<std::string> input_headings(const Network& n) {
  std::vector<std::string> out;
  int k = 0;
  // Stops at nums_length, the same limit that the setters put on the input columns, so headings
  // and columns agree.
  for (const Pin* p = n.pin_root; p && k < n.nums_length; p = p->next)
    if (p->kind == kInput) {
      out.push_back(heading("I", p->id));
      ++k;
    }
  return out;
}

void print_rows(Gate* root, int w, std::size_t length, std::size_t gap_after) {
  for (const Gate* g = root; g; g = g->same_next) {
    char label[64];
    const int used = std::snprintf(label, sizeof label, "%d-%d ", g->kind, g->id);
    // A label wider than w is printed whole and shifts its own row only.
    std::string line = " gate " + std::string(label) + std::string(static_cast<std::size_t>(std::max(0, w - used)), ' ');
    for (std::size_t i = 0; i < length && i < g->gate_char.size(); ++i) {
      if (i == gap_after) line += ' ';
      line += g->gate_char[i];
    }
    std::printf("%s\n", line.c_str());
  }
}

}  // namespace

void gate_char_print(const Network& n) {
  const int w = pin_label_width(n);
  std::vector<std::string> h;
  if (n.result_root)
    for (const Fin* f = n.result_root->fin_root; f; f = f->next)
      if (f->ref && f->ref->parent && f->ref->parent->kind == kOr) h.push_back(heading("3", f->ref->parent->id));
  const std::vector<Gate*> m_ors = extracted_ors(n);
  for (const Gate* g : m_ors) h.push_back(heading("6", g->id));
  // The empty heading stands above the blank that print_rows puts between the two halves of the
  // vector.
  h.push_back("");
  for (const Gate* g : m_ors) h.push_back(heading("6", g->id));
  for (auto& s : input_headings(n)) h.push_back(s);
  // 6 is the width of " gate ", and w that of the padded label.
  print_vertical_headings(h, 6 + w);
  const std::size_t out = static_cast<std::size_t>(n.output_length + n.m_or_length);
  print_rows(n.and_root, w, out + static_cast<std::size_t>(n.m_or_length + n.nums_length), out);
}

void gate_char_print_a(const Network& n) {
  const int w = pin_label_width(n);
  std::vector<std::string> h;
  for (const Gate* g : extracted_ors(n)) h.push_back(heading("6", g->id));
  for (auto& s : input_headings(n)) h.push_back(s);
  // Two more than in the general form: the single 'O' column, which has no heading, and the blank
  // after it.
  print_vertical_headings(h, 8 + w);
  print_rows(n.and_root, w, static_cast<std::size_t>(1 + n.m_or_length + n.nums_length), 1);
}

void gate_char_print_o(const Network& n) {
  const int w = pin_label_width(n);
  std::vector<std::string> h;
  for (const Gate* g = n.and_root; g; g = g->same_next) h.push_back(heading("2", g->id));
  print_vertical_headings(h, 8 + w);
  // nums_length is the number of AND gates here, as gate_char_set_o left it, so this must run
  // before nums_set.
  print_rows(n.or_root, w, static_cast<std::size_t>(1 + n.nums_length), 1);
}

}  // namespace velquor::multilevel
