/*
 * Turns the command line into the settings in st.user and st.draw. Options come first, then the
 * top module's name, then at least one directory to search. Option errors are counted and not
 * acted on at once, so one run reports several of them before the usage text. The dump listing is
 * opened last, when the settings are complete.
 */
#include "netlist/netdraw/options.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "netlist/netdraw/messages.h"

namespace velquor::netdraw {
namespace {

// Sizes are in millimetres with the shorter side as the height, so the sheets lie on their long
// side. Type 0 is not in the table; paper_size uses it for a size given in numbers.
struct Paper {
  const char* name;
  int type;
  double height, width;
};

constexpr Paper kPapers[] = {
    {"A0", 100, 840.0, 1188.0}, {"A1", 101, 594.0, 840.0},  {"A2", 102, 420.0, 594.0},
    {"A3", 103, 297.0, 420.0},  {"A4", 104, 210.0, 297.0},  {"A5", 105, 148.5, 210.0},
    {"B0", 200, 1028.0, 1456.0}, {"B1", 201, 728.0, 1028.0}, {"B2", 202, 514.0, 728.0},
    {"B3", 203, 364.0, 514.0},  {"B4", 204, 257.0, 364.0},  {"B5", 205, 182.0, 257.0},
};

std::string upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Y or N after upper-casing into *flag; false for any other value.
bool yes_no(const std::string& value, int* flag) {
  // Only the single letter counts: "y" sets 1, "yes" is refused. A refused value leaves the flag
  // as it was.
  const std::string v = upper(value);
  if (v == "Y") *flag = 1;
  else if (v == "N") *flag = 0;
  else return false;
  return true;
}

bool paper_size(DrawData& d, const std::string& value) {
  const std::string v = upper(value);
  if (!v.empty() && (v[0] == 'A' || v[0] == 'B'))
    return paper_by_name(v, &d.paper_type, &d.paper_height, &d.paper_width);
  const std::size_t x = v.find('X');
  // Upper-casing has already turned "297x420" into "297X420", so one search finds either form of
  // the letter. Height comes first: this gives 297 by 420.
  if (!v.empty() && std::isdigit(static_cast<unsigned char>(v[0])) && x != std::string::npos) {
    const double h = std::atof(v.substr(0, x).c_str());
    const double w = std::atof(v.substr(x + 1).c_str());
    // The lower limits just admit A5 (148.5 by 210). A size given with the long side first, such
    // as 210x148, is refused because its width is under 210.
    if (h >= 148.0 && w >= 210.0 && h < 10000.0 && w < 10000.0) {
      d.paper_type = 0;
      d.paper_height = h;
      d.paper_width = w;
      return true;
    }
  }
  return false;
}

// A path that cannot be examined counts as no directory, so a mistyped one stops the run in
// chk_cmd.
bool is_directory(const std::string& path) {
  struct stat s;
  return ::stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode);
}

// The stream must be open. Pitch and paper size appear as the options left them, since calc_pitch
// runs only later.
void write_dump(State& st) {
  std::FILE* f = st.dump_fp;
  const char* rule = "(DRAW DUMP) -------------------------------------------------\n";
  std::fputs(rule, f);
  std::fputs("(DRAW DUMP)          USER DATA AND DRAW DATA DUMP LIST.      \n", f);
  std::fputs(rule, f);
  std::fprintf(f, "(DRAW DUMP) Comment     [%s]\n", st.user.comment.c_str());
  std::fprintf(f, "(DRAW DUMP) Revision    [%s]\n", st.user.revision.c_str());
  std::fprintf(f, "(DRAW DUMP) PS file    [%s]\n", st.user.ps_file.c_str());
  std::fprintf(f, "(DRAW DUMP) Pitch       [%f]\n", st.draw.pitch);
  std::fprintf(f, "(DRAW DUMP) Paper type  [%d]\n", st.draw.paper_type);
  std::fprintf(f, "(DRAW DUMP) Paper size [%04.2fx%04.2f]\n", st.draw.paper_height,
               st.draw.paper_width);
  std::fprintf(f, "(DRAW DUMP) All         [%d]\n", st.draw.all);
  std::fprintf(f, "(DRAW DUMP) Layout      [%d]\n", st.draw.layout);
  std::fprintf(f, "(DRAW DUMP) Top name    [%s]\n", st.user.top_name.c_str());
  for (const std::string& d : st.user.dir_list)
    std::fprintf(f, "(DRAW DUMP) \tPATH        [%s]\n", d.c_str());
  std::fputs(rule, f);
}

}  // namespace

// The match is exact, so the caller upper-cases the name first. The outputs are written only on a
// match.
bool paper_by_name(const std::string& name, int* type, double* height, double* width) {
  for (const Paper& p : kPapers)
    if (name == p.name) {
      *type = p.type;
      *height = p.height;
      *width = p.width;
      return true;
    }
  return false;
}

int chk_cmd(State& st, int argc, char** argv, int* status) {
  *status = 1;
  if (argc <= 1) {
    usage(st);
    *status = 0;
    return -1;
  }
  int errors = 0;
  int i = 1;
  // The first argument without a leading dash ends the options; a dash after that point is read as
  // part of a name or path.
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string arg = argv[i];
    const char letter = arg.size() > 1 ? arg[1] : '\0';
    std::string value;
    // A value may be attached or follow as its own argument: "-p2.0" and "-p 2.0" are the same.
    // The next argument is taken even if it starts with a dash, so "-a -t" gives option a the
    // value "-t", which yes_no refuses.
    if (arg.size() > 2) {
      value = arg.substr(2);
    } else if (i + 1 < argc) {
      value = argv[++i];
    } else {
      usage(st);
      return -1;
    }
    switch (letter) {
      case 'a':
        if (!yes_no(value, &st.draw.all)) { message(st, 34, value.c_str()); ++errors; }
        break;
      case 't':
        if (!yes_no(value, &st.net_doc_flg)) { message(st, 34, value.c_str()); ++errors; }
        break;
      case 'z':
        if (!yes_no(value, &st.pack_cell_flg)) { message(st, 34, value.c_str()); ++errors; }
        break;
      case 'c':
        // Too long a comment or revision is cut to its limit in bytes with a message, and is not
        // an error.
        if (value.size() > 120) {
          message(st, 37);
          value.resize(120);
        }
        st.user.comment = value;
        break;
      case 'r':
        if (value.size() > 12) {
          message(st, 38);
          value.resize(12);
        }
        st.user.revision = value;
        break;
      case 'd':
        st.user.dump_file = value;
        st.draw.dump = 1;
        break;
      case 'o':
        st.user.ps_file = value;
        break;
      case 'p': {
        // Text that is no number gives 0 here and so fails the range test, whose two ends are
        // themselves allowed.
        const double p = std::atof(value.c_str());
        if (p >= 0.1 && p <= 4.0) {
          st.draw.pitch = p;
        } else {
          message(st, 36, value.c_str());
          ++errors;
        }
        break;
      }
      case 's':
        if (!paper_size(st.draw, value)) {
          st.draw.paper_height = 0;
          st.draw.paper_width = 0;
          message(st, 33, value.c_str());
          ++errors;
        }
        break;
      default:
        message(st, 32, arg.c_str());
        ++errors;
        break;
    }
  }
  // The name of the top module must still be left over, and after it a directory.
  if (errors || i >= argc) {
    usage(st);
    return -1;
  }
  st.user.top_name = argv[i++];
  if (i >= argc) {
    usage(st);
    return -1;
  }
  for (; i < argc; ++i) {
    if (!is_directory(argv[i])) {
      message(st, 113, argv[i]);
      return -1;
    }
    st.user.dir_list.push_back(argv[i]);
  }
  if (st.draw.dump) {
    st.dump_fp = std::fopen(st.user.dump_file.c_str(), "w");
    // A dump that cannot be opened does not stop the run; clearing the flag makes it go on as if
    // none had been asked for.
    if (!st.dump_fp) {
      std::fputs("Couldn't open dump file.\n", st.err);
      st.draw.dump = 0;
    } else {
      write_dump(st);
    }
  }
  *status = 0;
  return 0;
}

}  // namespace velquor::netdraw
