#include "netlist/utils/getopt.h"

#include <cstdio>
#include <cstring>

namespace velquor::getopt {

int optind = 1;
char* optarg = nullptr;
int optopt = -1;
int opterr = 1;
int optreset = 0;

namespace {

int position = 1;  // of the next option character within argv[optind]

void step_past(const char* word) {
  if (word[++position] == '\0') {
    ++optind;
    position = 1;
  }
}

}  // namespace

int getopt(int argc, char* const argv[], const char* optstring) {
  if (argv == nullptr || optstring == nullptr) return -1;
  if (optreset == 1) {
    optind = 1;
    position = 1;
    optreset = 0;
  }
  if (optind < 1 || optind >= argc) return -1;
  const char* word = argv[optind];
  if (word == nullptr || word[0] != '-' || word[1] == '-') return -1;
  // A word shorter than the remembered position can only come from a caller that changed
  // optind or argv between calls: start that word afresh.
  if (std::strlen(word) < static_cast<std::size_t>(position)) position = 1;
  if (word[position] == '\0') return -1;

  const int c = static_cast<unsigned char>(word[position]);
  const char* declared = c == ':' ? nullptr : std::strchr(optstring, c);
  optopt = c;
  if (declared == nullptr) {
    if (opterr != 0) std::fprintf(stderr, "getopt: unknown option character `%c' was specified.\n", c);
    step_past(word);
    return '?';
  }
  if (declared[1] != ':') {
    optarg = nullptr;
    step_past(word);
    return c;
  }
  if (word[position + 1] != '\0') {
    optarg = const_cast<char*>(word + position + 1);
    ++optind;
  } else if (optind + 1 < argc && argv[optind + 1] != nullptr) {
    optarg = argv[optind + 1];
    optind += 2;
  } else {
    optarg = nullptr;
    ++optind;
    position = 1;
    if (opterr != 0) std::fprintf(stderr, "getopt: missing option argument for `%c'.\n", c);
    return '?';
  }
  position = 1;
  return c;
}

}  // namespace velquor::getopt
