// Random stimuli: named random generators (mkrand), draws on demand (genrand) and the unnamed
// default generator that schedules draw their random times from.
//
// Every generator runs on its own state of one recurrence, x := (x * 1103515245 + 12345) mod
// 2^31, the result being the new x. The recurrence is ours, not the C library's, so a seed
// gives the same numbers on every machine. A generator remembers its seed and how many numbers
// were drawn since seeding, so its listing line recreates it at its current position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "sim/kernel/tokens.h"

namespace velquor::kernel {

// One generator state; seed 0 counts as 1.
class RandomState {
 public:
  void seed(uint32_t seed) { x_ = seed == 0 ? 1u : seed; }
  // The next number, 0 to 2^31 - 1.
  int32_t next() {
    x_ = (x_ * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return static_cast<int32_t>(x_);
  }
  // As n calls of next(), in O(log n): the recurrence is affine, and affine maps compose.
  void skip(uint32_t n) {
    uint32_t mul = 1, add = 0;                           // the map of the steps taken so far
    uint32_t step_mul = 1103515245u, step_add = 12345u;  // the map of 2^i steps
    for (; n != 0; n >>= 1) {
      if (n & 1u) {
        mul *= step_mul;
        add = add * step_mul + step_add;
      }
      step_add = step_add * step_mul + step_add;
      step_mul *= step_mul;
    }
    x_ = (x_ * mul + add) & 0x7FFFFFFFu;
  }

 private:
  uint32_t x_ = 1;
};

enum class Distribution : int32_t { Uniform = 1, Exponential = 2, Normal = 3 };

struct RandomGenerator {
  std::string name;  // empty for the default generator
  Distribution type = Distribution::Uniform;
  int32_t seed = 0;
  int32_t count = 0;  // numbers to skip after seeding; raised by every draw
  int32_t max = 0;
  int32_t min = 0;
  int32_t mean = 0;
  int32_t variance = 0;
  RandomState state;
};

// Start-up: seeds the default generator from the clock's microseconds and empties the table.
void rand_init();
// As rand_init, with a fixed seed for the default generator (tests).
void rand_init_seeded(uint32_t seed);

// The distribution letter of a word ("U", "E", "N" in either case); false for any other.
bool rand_type(const std::string& word, Distribution& type);
// Reads min and max, then the mean (exponential, normal) and the variance (normal) from
// t[pos...] into `record` (null: the default generator, which takes `type`), and moves pos past
// them. 0, or the status of the message printed; a refused record is left unchanged.
int rand_setup(RandomGenerator* record, Distribution type, const Tokens& t, size_t& pos);
// Draws the next number of the named generator (null: the default one) into `number`. 0, or
// the status of the unknown-name message.
int rand_gen(const char* name, int32_t& number);
// Lists every generator as the mkrand line that recreates it.
void rand_dump();

// One draw from the current state.
int32_t rnd_uniform(int32_t min, int32_t max);
int32_t rnd_exponential(int32_t min, int32_t max, int32_t mean);
int32_t rnd_normal(int32_t min, int32_t max, int32_t mean, int32_t variance);

int cmd_mkrand(Tokens& t);
int cmd_rand_get(Tokens& t);  // genrand

// Puts the handlers of mkrand and genrand in place.
void random_stimuli_init();

}  // namespace velquor::kernel
