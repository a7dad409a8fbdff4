/*
 * Draws pseudo-random integers for the shell from a default generator and from named ones, in a
 * uniform, exponential or normal distribution. mkrand parses a whole specification through
 * rand_setup, then enters the generator in Owned, which holds the objects, and in Randoms, which
 * finds them by name. genrand goes through rand_gen, which points Current at the chosen
 * generator's state, calls the matching draw function and points Current back at the default.
 * rand_init and rand_init_seeded empty both containers and reseed the default, so generators made
 * earlier are gone afterwards.
 */
#include "sim/kernel/random_stimuli.h"

#include <sys/time.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "runtime/hash2.h"
#include "sim/kernel/commands.h"
#include "sim/kernel/messages.h"
#include "sim/kernel/shell_state.h"
#include "sim/model/literals.h"

namespace velquor::kernel {

namespace {

// Phi(k / 100) - 0.5 for z = 0.00 to 3.50, to four decimals as printed tables give them
// (2.00, 2.92 and 3.32 as such tables round them). Kept as literals so that every host draws
// the same normal numbers.
constexpr float kNormal[351] = {
    0.0000f, 0.0040f, 0.0080f, 0.0120f, 0.0160f, 0.0199f, 0.0239f, 0.0279f, 0.0319f, 0.0359f,
    0.0398f, 0.0438f, 0.0478f, 0.0517f, 0.0557f, 0.0596f, 0.0636f, 0.0675f, 0.0714f, 0.0753f,
    0.0793f, 0.0832f, 0.0871f, 0.0910f, 0.0948f, 0.0987f, 0.1026f, 0.1064f, 0.1103f, 0.1141f,
    0.1179f, 0.1217f, 0.1255f, 0.1293f, 0.1331f, 0.1368f, 0.1406f, 0.1443f, 0.1480f, 0.1517f,
    0.1554f, 0.1591f, 0.1628f, 0.1664f, 0.1700f, 0.1736f, 0.1772f, 0.1808f, 0.1844f, 0.1879f,
    0.1915f, 0.1950f, 0.1985f, 0.2019f, 0.2054f, 0.2088f, 0.2123f, 0.2157f, 0.2190f, 0.2224f,
    0.2257f, 0.2291f, 0.2324f, 0.2357f, 0.2389f, 0.2422f, 0.2454f, 0.2486f, 0.2517f, 0.2549f,
    0.2580f, 0.2611f, 0.2642f, 0.2673f, 0.2704f, 0.2734f, 0.2764f, 0.2794f, 0.2823f, 0.2852f,
    0.2881f, 0.2910f, 0.2939f, 0.2967f, 0.2995f, 0.3023f, 0.3051f, 0.3078f, 0.3106f, 0.3133f,
    0.3159f, 0.3186f, 0.3212f, 0.3238f, 0.3264f, 0.3289f, 0.3315f, 0.3340f, 0.3365f, 0.3389f,
    0.3413f, 0.3438f, 0.3461f, 0.3485f, 0.3508f, 0.3531f, 0.3554f, 0.3577f, 0.3599f, 0.3621f,
    0.3643f, 0.3665f, 0.3686f, 0.3708f, 0.3729f, 0.3749f, 0.3770f, 0.3790f, 0.3810f, 0.3830f,
    0.3849f, 0.3869f, 0.3888f, 0.3907f, 0.3925f, 0.3944f, 0.3962f, 0.3980f, 0.3997f, 0.4015f,
    0.4032f, 0.4049f, 0.4066f, 0.4082f, 0.4099f, 0.4115f, 0.4131f, 0.4147f, 0.4162f, 0.4177f,
    0.4192f, 0.4207f, 0.4222f, 0.4236f, 0.4251f, 0.4265f, 0.4279f, 0.4292f, 0.4306f, 0.4319f,
    0.4332f, 0.4345f, 0.4357f, 0.4370f, 0.4382f, 0.4394f, 0.4406f, 0.4418f, 0.4429f, 0.4441f,
    0.4452f, 0.4463f, 0.4474f, 0.4484f, 0.4495f, 0.4505f, 0.4515f, 0.4525f, 0.4535f, 0.4545f,
    0.4554f, 0.4564f, 0.4573f, 0.4582f, 0.4591f, 0.4599f, 0.4608f, 0.4616f, 0.4625f, 0.4633f,
    0.4641f, 0.4649f, 0.4656f, 0.4664f, 0.4671f, 0.4678f, 0.4686f, 0.4693f, 0.4699f, 0.4706f,
    0.4713f, 0.4719f, 0.4726f, 0.4732f, 0.4738f, 0.4744f, 0.4750f, 0.4756f, 0.4761f, 0.4767f,
    0.4773f, 0.4778f, 0.4783f, 0.4788f, 0.4793f, 0.4798f, 0.4803f, 0.4808f, 0.4812f, 0.4817f,
    0.4821f, 0.4826f, 0.4830f, 0.4834f, 0.4838f, 0.4842f, 0.4846f, 0.4850f, 0.4854f, 0.4857f,
    0.4861f, 0.4864f, 0.4868f, 0.4871f, 0.4875f, 0.4878f, 0.4881f, 0.4884f, 0.4887f, 0.4890f,
    0.4893f, 0.4896f, 0.4898f, 0.4901f, 0.4904f, 0.4906f, 0.4909f, 0.4911f, 0.4913f, 0.4916f,
    0.4918f, 0.4920f, 0.4922f, 0.4925f, 0.4927f, 0.4929f, 0.4931f, 0.4932f, 0.4934f, 0.4936f,
    0.4938f, 0.4940f, 0.4941f, 0.4943f, 0.4945f, 0.4946f, 0.4948f, 0.4949f, 0.4951f, 0.4952f,
    0.4953f, 0.4955f, 0.4956f, 0.4957f, 0.4959f, 0.4960f, 0.4961f, 0.4962f, 0.4963f, 0.4964f,
    0.4965f, 0.4966f, 0.4967f, 0.4968f, 0.4969f, 0.4970f, 0.4971f, 0.4972f, 0.4973f, 0.4974f,
    0.4974f, 0.4975f, 0.4976f, 0.4977f, 0.4977f, 0.4978f, 0.4979f, 0.4979f, 0.4980f, 0.4981f,
    0.4981f, 0.4982f, 0.4983f, 0.4983f, 0.4984f, 0.4984f, 0.4985f, 0.4985f, 0.4986f, 0.4986f,
    0.4987f, 0.4987f, 0.4987f, 0.4988f, 0.4988f, 0.4989f, 0.4989f, 0.4989f, 0.4990f, 0.4990f,
    0.4990f, 0.4991f, 0.4991f, 0.4991f, 0.4992f, 0.4992f, 0.4992f, 0.4992f, 0.4993f, 0.4993f,
    0.4993f, 0.4993f, 0.4994f, 0.4994f, 0.4994f, 0.4994f, 0.4994f, 0.4995f, 0.4995f, 0.4995f,
    0.4995f, 0.4995f, 0.4996f, 0.4996f, 0.4996f, 0.4996f, 0.4996f, 0.4996f, 0.4996f, 0.4997f,
    0.4997f, 0.4997f, 0.4997f, 0.4997f, 0.4997f, 0.4997f, 0.4997f, 0.4997f, 0.4997f, 0.4998f,
    0.4998f
};

// A draw outside the range is repeated; after this many a draw gives the nearest bound, so a
// range that the distribution reaches only by a hair never hangs the shell.
constexpr int kMaxDraws = 1000000;

// Used when rand_gen gets a null name. rand_setup with a null record changes its distribution, and
// mkrand reseeds its state.
RandomGenerator Default;
// The state that draws run on: the default generator's, except during a named draw.
RandomState* Current = &Default.state;
// Generator name -> generator; listings follow its slot order.
runtime::hash2_table* Randoms = nullptr;
// The generators in the table.
std::vector<std::unique_ptr<RandomGenerator>> Owned;

// The result belongs to Owned and stays valid until mkrand overrides that name or the generators
// are freed.
RandomGenerator* find_generator(const char* name) {
  if (Randoms == nullptr) return nullptr;
  return runtime::hash2_ptr<RandomGenerator>(
      runtime::hash_get2(Randoms, runtime::hash2_word_of(name), 0));
}

// Leaves Randoms null, which find_generator and rand_dump take as having no generators and mkrand
// as the cue to call rand_init.
void free_generators() {
  Owned.clear();
  if (Randoms == nullptr) return;
  runtime::hash_clear2(Randoms);
  Randoms = nullptr;
}

// Converting a double outside the int32_t range is undefined, so infinities and huge values end at
// the nearest limit and NaN becomes 0.
int32_t saturate(double x) {
  if (std::isnan(x)) return 0;
  if (x >= 2147483647.0) return INT32_MAX;
  if (x <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(x);
}

int32_t clamp(int32_t r, int32_t min, int32_t max) { return r < min ? min : r > max ? max : r; }

// A next() of 0 gives 0, whose logarithm is minus infinity; rnd_exponential relies on saturate to
// turn the result into a number.
double unit() { return Current->next() / 2147483647.0; }

// The numbers are read as mkrand's listing prints them: "D%d", so "D-5" is read too.
bool read_number(const std::string& word, int32_t& n) {
  int64_t v;
  std::string w = word;
  // Moves the sign in front of the radix letter for get_signed_int: "D-5" becomes "-D5".
  if (w.size() > 2 && w[0] == 'D' && w[1] == '-') w = "-D" + w.substr(2);
  // Values up to UINT32_MAX are let through and keep their 32-bit pattern, so 4294967295 is stored
  // as -1.
  if (!get_signed_int(w, v) || v < INT32_MIN || v > static_cast<int64_t>(UINT32_MAX))
    return false;
  n = static_cast<int32_t>(static_cast<uint32_t>(v));
  return true;
}

int illegal_integer(const std::string& word) {
  return error_print("U03", 200, "'%s' is Illegal integer.\n", word.c_str());
}

// The lowest and highest number a distribution can give, before its range is applied.
void reach(const RandomGenerator& g, double& low, double& high) {
  // The same half is taken off the mean as in the draw functions, so these bounds match what they
  // compute.
  const double m = g.mean - 0.5;
  if (g.type == Distribution::Exponential) {
    // The smallest nonzero unit() is 1/2147483647, whose logarithm is about -21.49. A mean of 10
    // gives 9.5 * 21.49 = 204.1, so the highest number is 205. A mean of 0 or less turns the reach
    // to the negative side, hence fmin and fmax.
    const double far = m * std::log(2147483647.0);
    low = std::ceil(std::fmin(0.0, far));
    high = std::ceil(std::fmax(0.0, far));
  } else {
    // The table ends at z = 3.50. Mean 100 and variance 100 give 99.5 - 35 and 99.5 + 35, rounded
    // up to 65 and 135.
    const double s = std::sqrt(static_cast<double>(g.variance));
    low = std::ceil(m - 3.5 * s);
    high = std::ceil(m + 3.5 * s);
  }
}

}  // namespace

// Resets the default's distribution as well as its state, and makes an empty table for mkrand to
// fill.
void rand_init_seeded(uint32_t seed) {
  free_generators();
  Default = RandomGenerator{};
  Default.state.seed(seed);
  Current = &Default.state;
  Randoms = runtime::hash_init2(runtime::hash_string2, runtime::hash_strcmp2, 0);
}

void rand_init() {
  timeval now{};
  gettimeofday(&now, nullptr);
  // The microseconds differ from run to run; a repeatable sequence needs a fixed seed, through
  // rand_init_seeded or mkrand.
  rand_init_seeded(static_cast<uint32_t>(now.tv_usec));
}

// Only the first letter counts, so "u" and "Uniform" are the same; on false, type is left as it
// was.
bool rand_type(const std::string& word, Distribution& type) {
  switch (word.empty() ? '\0' : word[0]) {
    case 'U': case 'u': type = Distribution::Uniform; return true;
    case 'E': case 'e': type = Distribution::Exponential; return true;
    case 'N': case 'n': type = Distribution::Normal; return true;
    default: return false;
  }
}

// Reads <min> <max>, then <mean> unless uniform, then <variance> for normal, starting at t[pos].
// On success pos is just past the last word used; on failure it may have moved part of the way.
int rand_setup(RandomGenerator* record, Distribution type, const Tokens& t, size_t& pos) {
  // Works on a copy, so a failure at any later check leaves the record or the default as it was.
  // Parameters that the type does not use keep their earlier values.
  RandomGenerator g = record != nullptr ? *record : Default;
  g.type = type;
  if (pos + 2 > t.size())
    return error_print("U32", 200, "Random spec requires <min> <max> parameters.\n");
  if (!read_number(t[pos], g.min)) return illegal_integer(t[pos]);
  if (!read_number(t[pos + 1], g.max)) return illegal_integer(t[pos + 1]);
  pos += 2;
  if (type != Distribution::Uniform) {
    if (pos >= t.size())
      return error_print("U33", 200, "Exponent/Norminal distribution requires <mean> parameter.\n");
    if (!read_number(t[pos], g.mean)) return illegal_integer(t[pos]);
    ++pos;
  }
  if (type == Distribution::Normal) {
    if (pos >= t.size())
      return error_print("U34", 200, "Norminal distribution requires <variant> parameter.\n");
    if (!read_number(t[pos], g.variance)) return illegal_integer(t[pos]);
    ++pos;
  }
  // Ranges that no draw can meet are refused here: drawing from them would divide by zero
  // or never end.
  if (g.min > g.max)
    return error_print("U32", 200, "Random range %d to %d is empty.\n", g.min, g.max);
  // A negative variance has no real square root: reach and rnd_normal would compute with NaN.
  if (type == Distribution::Normal && g.variance < 0)
    return error_print("U34", 200, "Norminal distribution requires a non-negative <variant>.\n");
  if (type != Distribution::Uniform) {
    double low, high;
    reach(g, low, high);
    // Refuses a range lying wholly outside the reach: an exponential with mean 10 goes up to 205,
    // so 300 to 400 is turned down. A range that merely touches the reach passes and may end at
    // the kMaxDraws limit.
    if (high < g.min || low > g.max)
      return error_print("U32", 200, "Random range %d to %d can not be drawn.\n", g.min, g.max);
  }
  if (record != nullptr) {
    *record = g;
  } else {
    // Only the distribution changes; the default's state and count carry on.
    Default.type = g.type;
    Default.min = g.min;
    Default.max = g.max;
    Default.mean = g.mean;
    Default.variance = g.variance;
  }
  return 0;
}

int32_t rnd_uniform(int32_t min, int32_t max) {
  // Taken in 64 bits because the full int32_t range has 2^32 values. The caller must ensure min <=
  // max, since max = min - 1 would make the divisor zero. For 1 to 6, a next() of 20 gives 20 % 6
  // + 1 = 3.
  const int64_t range = static_cast<int64_t>(max) - min + 1;
  return static_cast<int32_t>(Current->next() % range + min);
}

int32_t rnd_exponential(int32_t min, int32_t max, int32_t mean) {
  // Rounding up adds about a half on average, which is taken off the mean beforehand.
  const double m = mean - 0.5;
  int32_t r = 0;
  for (int i = 0; i < kMaxDraws; ++i) {
    // Inverse of the exponential distribution: with mean 10 and unit() 0.5, x = 9.5 * 0.693 =
    // 6.58, which rounds up to 7.
    const double x = -m * std::log(unit());
    r = saturate(std::ceil(x));
    if (min <= r && r <= max) return r;
  }
  return clamp(r, min, max);
}

int32_t rnd_normal(int32_t min, int32_t max, int32_t mean, int32_t variance) {
  const double s = std::sqrt(static_cast<double>(variance));
  const double m = mean - 0.5;
  int32_t r = 0;
  for (int i = 0; i < kMaxDraws; ++i) {
    double u = unit();
    // The half chosen gives the side of the mean, and what remains is the area between the mean
    // and the result, so 0 means at the mean on either side.
    const bool positive = u >= 0.5;
    if (positive) u -= 0.5;
    int k0 = -1;
    // 0.3413 is the area at z = 1.00, which splits the search in two. Steps of ten find the block
    // first, and k0 starts at or before the entry wanted.
    if (u < 0.3413) {
      k0 = 91;
      for (int c = 0; c <= 90; c += 10)
        if (kNormal[c] > u) {
          k0 = c - 9;
          break;
        }
    } else {
      for (int c = 101; c <= 341; c += 10)
        if (kNormal[c] > u) {
          k0 = c - 9;
          break;
        }
      // Areas from about 0.4997 up have no larger sample at index 341 or below, so the far tail is
      // drawn again.
      if (k0 < 0) continue;
    }
    // k becomes the first entry not below u. k0 is at least 1, so j below starts at 0 or higher.
    int k = k0;
    while (k < 350 && kNormal[k] < u) ++k;
    // Far out, neighbouring entries repeat because of the four decimals. Going back to the first
    // of the equal ones spreads the results over the whole flat stretch instead of its last
    // hundredth.
    int j = k - 1;
    while (j > 0 && kNormal[j - 1] == kNormal[j]) --j;
    // Zero when u falls exactly on a repeated value; z is then taken from j without dividing.
    const double span = static_cast<double>(kNormal[k]) - kNormal[j];
    const double z =
        (j + (span > 0 ? (u - kNormal[j]) / span * (k - j) : 0.0)) * 0.01;
    const double x = positive ? m + z * s : m - z * s;
    r = saturate(std::ceil(x));
    if (min <= r && r <= max) return r;
  }
  return clamp(r, min, max);
}

// A null name means the default generator. An unknown name leaves number unset and returns the
// status of the D00 message.
int rand_gen(const char* name, int32_t& number) {
  RandomGenerator* g = &Default;
  if (name != nullptr) {
    g = find_generator(name);
    if (g == nullptr) return error_print("D00", 200, "'%s' is unknown random name.\n", name);
    // The draw functions take no generator argument and read Current, so a named draw advances
    // that generator's own state and not the default's.
    Current = &g->state;
  }
  switch (g->type) {
    case Distribution::Uniform: number = rnd_uniform(g->min, g->max); break;
    case Distribution::Exponential: number = rnd_exponential(g->min, g->max, g->mean); break;
    case Distribution::Normal:
      number = rnd_normal(g->min, g->max, g->mean, g->variance);
      break;
  }
  // Past 2^31 draws the count wraps; it never overflows a signed int.
  g->count = static_cast<int32_t>(static_cast<uint32_t>(g->count) + 1u);
  // No return may be added between the switch to a named state and this line, or later default
  // draws would run on the named generator.
  Current = &Default.state;
  return 0;
}

void rand_dump() {
  if (Randoms == nullptr) return;
  for (size_t s = 0; s < runtime::hash_inq_hashsize2(Randoms); ++s) {
    const auto* g = runtime::hash2_ptr<const RandomGenerator>(runtime::hash_get_obj2(Randoms, s));
    // Free slots of the table give null.
    if (g == nullptr) continue;
    std::fputs("mkrand ", speaking);
    put_string(speaking, g->name);
    std::fprintf(speaking, " D%d D%d ", g->seed, g->count);
    switch (g->type) {
      case Distribution::Uniform: std::fprintf(speaking, "u D%d D%d\n", g->min, g->max); break;
      case Distribution::Exponential:
        std::fprintf(speaking, "e D%d D%d D%d\n", g->min, g->max, g->mean);
        break;
      case Distribution::Normal:
        std::fprintf(speaking, "n D%d D%d D%d %d\n", g->min, g->max, g->mean, g->variance);
        break;
    }
  }
}

// Without arguments it lists the generators. Otherwise the whole command is read and checked
// before the table or the default state is touched, so a faulty one changes nothing.
int cmd_mkrand(Tokens& t) {
  if (t.size() == 1) {
    rand_dump();
    return 0;
  }
  if (t.size() < 5)
    return error_print("U00", 200, "Usage: %s <name> <seed> <nth> <type> <parameters>.\n",
                       Command.c_str());
  const uint32_t* seed = model::get_int(t[2].c_str());
  if (seed == nullptr) return illegal_integer(t[2]);
  auto g = std::make_unique<RandomGenerator>();
  g->seed = static_cast<int32_t>(*seed);
  const uint32_t* nth = model::get_int(t[3].c_str());
  if (nth == nullptr) return illegal_integer(t[3]);
  g->count = static_cast<int32_t>(*nth);
  Distribution type;
  if (!rand_type(t[4], type))
    return error_print("U31", 200,
                       "Distribution type must be one of Uniform/Exponential/Norminal.\n");
  size_t pos = 5;
  if (int status = rand_setup(g.get(), type, t, pos); status != 0) return status;
  g->name = t[1];

  // rand_init frees the generators in Owned; the new one is not there yet and survives.
  if (Randoms == nullptr) rand_init();
  int status = 0;
  if (RandomGenerator* old = find_generator(g->name.c_str()); old != nullptr) {
    status = error_print("D01", 100, "Random '%s' is overridden.\n", g->name.c_str());
    // The user's severity for D01 decides: at 200 or more the old generator stays and the new one
    // is dropped.
    if (status >= 200) return status;
    // The entry goes first, while the old generator still holds the name used as its key.
    runtime::hash_uncat2(Randoms, runtime::hash2_word_of(old->name.c_str()),
                         runtime::hash2_word_of(old));
    std::erase_if(Owned, [old](const std::unique_ptr<RandomGenerator>& g) { return g.get() == old; });
  }
  // Seeding runs through the default state, which then goes on from the new position.
  Default.state.seed(static_cast<uint32_t>(g->seed));
  Default.state.skip(static_cast<uint32_t>(g->count));
  g->state = Default.state;
  // Moving g into Owned empties it, but the object keeps its address, even when the vector grows.
  // The table's key and value are therefore taken from the object itself.
  RandomGenerator* entered = g.get();
  Owned.push_back(std::move(g));
  runtime::hash_cat2(Randoms, runtime::hash2_word_of(entered->name.c_str()),
                     runtime::hash2_word_of(entered));
  // Zero, or the status of the D01 message when a generator was replaced.
  return status;
}

int cmd_rand_get(Tokens& t) {
  if (t.size() < 2) return error_print("U00", 200, "Usage: %s <name>.\n", Command.c_str());
  int32_t n;
  // n is set only when the status is 0, so nothing is printed for an unknown name.
  if (int status = rand_gen(t[1].c_str(), n); status != 0) return status;
  std::fprintf(speaking, "%d\n", n);
  return 0;
}

void random_stimuli_init() {
  rand_init();
  set_command_handler("mkrand", cmd_mkrand);
  set_command_handler("genrand", cmd_rand_get);
}

}  // namespace velquor::kernel
