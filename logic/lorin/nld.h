// The outline of lorin's NLD module, shared by the writer of a network of primitive gates and
// the writer of a mapped network: each says how its gates become cell instances and pins.
#pragma once

#include <cstdio>
#include <string>

#include "logic/lorin/network.h"

namespace velquor::lorin {

class NldCells {
 public:
  virtual ~NldCells() = default;
  // Runs once the gates carry the numbers they are written with.
  virtual void numbered() {}
  // The def-comp lines of g's instances; none when g is part of another gate's instance.
  virtual void comps(std::FILE* out, const Gate* g) const = 0;
  // "instance.pin" where src enters user.
  virtual std::string input_pin(const Gate* user, const Gate* src) const = 0;
  // "instance.pin" of g's output; empty when g is part of another gate's instance.
  virtual std::string output_pin(const Gate* g) const = 0;
  // The nets inside g's instances, written after the net of its output.
  virtual void inner_nets(std::FILE* /*out*/, const Gate* /*g*/) const {}
};

// Writes the module on GL.out: pins, instances, constant cells, then the nets of the inputs, of
// the gates and of the constants.
void write_nld(const std::string& module, NldCells& cells);

}  // namespace velquor::lorin
