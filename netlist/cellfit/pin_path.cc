/*
 * Resolves a slash-separated path by descending one child instance per segment, then looks up the
 * last segment as a pin.
 */
#include "netlist/cellfit/pin_path.h"

namespace velquor::cellfit {

using namespace netlist;

Pin* path_and_pinname_to_pin(Model& m, Module* from, const std::string& path) {
  if (path.size() > 2046) return nullptr;
  std::string rest = path;
  Module* at = from;
  // A leading slash discards `from`, so only relative paths dereference it.
  if (!rest.empty() && rest[0] == '/') {
    at = m.top_module;
    rest.erase(0, 1);
  }
  std::size_t slash;
  while ((slash = rest.find('/')) != std::string::npos) {
    Atom a = m.atoms.find(rest.substr(0, slash));
    at = a ? at->search_child(a) : nullptr;
    if (!at) return nullptr;
    rest.erase(0, slash + 1);
  }
  // For "/u1/u2/pin", `at` is now u2 and `rest` is "pin".
  Atom a = m.atoms.find(rest);
  return a ? at->search_pin(a) : nullptr;
}

}  // namespace velquor::cellfit
