// Random generators: the recurrence, re-creation at the listed position, the distributions and
// the refused definitions.
#include "sim/kernel/random_stimuli.h"

#include <cmath>
#include <string>
#include <vector>

#include "sim/kernel/command_loop.h"
#include "sim/kernel/tests/shell_session.h"

namespace velquor::kernel {
namespace {

// Seeds the generators with a fixed number for each test, so that draws repeat from run to run.
// Definitions go through the mkrand handler and values come from rand_gen, while messages and
// listings land in the captured streams of Session.
class RandomTest : public Session {
 protected:
  void SetUp() override {
    Session::SetUp();
    rand_init_seeded(7);
  }
  // Gives -1 for a word that is not registered, which no expected status equals. The tokens are
  // taken by value, so a handler may change them freely.
  int run(Tokens t) { return find_command(t[0]) != nullptr ? cmd(t) : -1; }
  static int cmd(Tokens& t) {
    Command = t[0];
    if (t[0] == "mkrand") return cmd_mkrand(t);
    return cmd_rand_get(t);
  }
  // A null name draws from the default generator. A failed draw is reported but still adds a 0, so
  // the result has n entries in every case.
  std::vector<int> draws(const char* name, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) {
      int32_t v = 0;
      EXPECT_EQ(rand_gen(name, v), 0);
      out.push_back(v);
    }
    return out;
  }
};

TEST(RandomState, RecurrenceAndSkip) {
  RandomState s;
  s.seed(1);
  // x1 = (1 * 1103515245 + 12345) mod 2^31, computed by hand.
  EXPECT_EQ(s.next(), 1103527590);
  EXPECT_EQ(s.next(), 377401575);
  RandomState a, b;
  a.seed(123456789);
  b.seed(123456789);
  for (int i = 0; i < 1000; ++i) a.next();
  // Skipping 1000 steps must give the same state as 1000 calls of next. A definition that starts
  // at a given position depends on this.
  b.skip(1000);
  EXPECT_EQ(a.next(), b.next());
  RandomState zero;
  zero.seed(0);  // counts as 1
  EXPECT_EQ(zero.next(), 1103527590);
}

TEST_F(RandomTest, ListedLineContinuesTheSequence) {
  // Seed 5, position 0, uniform from 1 to 6.
  EXPECT_EQ(run({"mkrand", "r", "5", "0", "u", "1", "6"}), 0);
  const std::vector<int> first = draws("r", 3);
  for (int v : first) {
    EXPECT_GE(v, 1);
    EXPECT_LE(v, 6);
  }
  // Back to two draws: define again from the listing after two draws.
  EXPECT_EQ(run({"mkrand", "r", "5", "0", "u", "1", "6"}), 100);  // overridden
  // The redefinition went back to position 0, so after these two draws the listing shows D2 as the
  // position.
  draws("r", 2);
  std::fflush(out_);
  std::rewind(out_);
  EXPECT_EQ(run({"mkrand"}), 0);
  const std::string listing = read(out_);
  EXPECT_EQ(listing, "mkrand 'r' D5 D2 u D1 D6\n");
  EXPECT_EQ(run({"mkrand", "r", "D5", "D2", "u", "D1", "D6"}), 100);
  // Position 2 means two draws are already used up, so the next value is the third of the first
  // run, first[2].
  EXPECT_EQ(draws("r", 1)[0], first[2]);
  EXPECT_NE(read(err_).find("Random 'r' is overridden."), std::string::npos);
}

TEST_F(RandomTest, NamedDrawsLeaveTheDefaultStateAlone) {
  // Puts both generators back to the same start: the default one is seeded with 99 and draws from
  // 0 to 1000000, and g begins at position 0. The position of 2 afterwards shows that rand_setup
  // consumed both range parameters.
  auto fresh = [this] {
    rand_init_seeded(99);
    run({"mkrand", "g", "1", "0", "u", "0", "9"});
    size_t pos = 0;
    EXPECT_EQ(rand_setup(nullptr, Distribution::Uniform, {"0", "1000000"}, pos), 0);
    EXPECT_EQ(pos, 2u);
  };
  fresh();
  const std::vector<int> alone = draws(nullptr, 3);
  fresh();
  std::vector<int> mixed;
  // Two draws from g follow each default draw. If they shared a state, the second default value
  // would already differ from the undisturbed run.
  for (int i = 0; i < 3; ++i) {
    mixed.push_back(draws(nullptr, 1)[0]);
    draws("g", 2);
  }
  EXPECT_EQ(mixed, alone);
}

TEST_F(RandomTest, ExponentialOnOnePointRange) {
  // The range 3 to 3 leaves one possible value, whatever the mean of 5 asks for.
  ASSERT_EQ(run({"mkrand", "e", "11", "0", "e", "3", "3", "5"}), 0);
  for (int v : draws("e", 50)) EXPECT_EQ(v, 3);
}

TEST_F(RandomTest, NormalHasItsMeanAndSpread) {
  // The last two parameters are the mean and the variance, so 100 here means a standard deviation
  // of 10.
  ASSERT_EQ(run({"mkrand", "n", "3", "0", "n", "0", "1000", "500", "100"}), 0);
  const std::vector<int> v = draws("n", 20000);
  double sum = 0, sq = 0;
  for (int x : v) {
    EXPECT_GE(x, 0);
    EXPECT_LE(x, 1000);
    sum += x;
    sq += static_cast<double>(x) * x;
  }
  const double mean = sum / v.size();
  const double sd = std::sqrt(sq / v.size() - mean * mean);
  // The mean of 20000 draws with deviation 10 has a standard error of about 0.07, so 0.5 leaves
  // wide room for chance but still catches a shifted mean.
  EXPECT_NEAR(mean, 500, 0.5);
  EXPECT_NEAR(sd, 10, 0.5);
}

TEST_F(RandomTest, ExponentialHasItsMean) {
  ASSERT_EQ(run({"mkrand", "x", "3", "0", "e", "0", "100000", "40"}), 0);
  const std::vector<int> v = draws("x", 20000);
  double sum = 0;
  for (int x : v) sum += x;
  // An exponential distribution deviates by as much as its mean, so the standard error is about 40
  // / 141 = 0.28. The upper limit of 100000 is 2500 means away and does not pull the average down.
  EXPECT_NEAR(sum / v.size(), 40, 1.5);
}

TEST_F(RandomTest, RefusedDefinitions) {
  struct Case {
    Tokens line;
    const char* message;
  };
  // The last two ranges are not empty but practically out of reach: 1000 is 200 times the mean of
  // 5, and 100 lies 45 standard deviations above a mean of 10 with variance 4.
  const Case cases[] = {
      {{"mkrand", "r", "5", "0"}, "U00 Usage: mkrand <name> <seed> <nth> <type> <parameters>."},
      {{"mkrand", "r", "five", "0", "u", "1", "6"}, "U03 'five' is Illegal integer."},
      {{"mkrand", "r", "5", "0", "x", "1", "6"},
       "U31 Distribution type must be one of Uniform/Exponential/Norminal."},
      {{"mkrand", "r", "5", "0", "u", "1"}, "U32 Random spec requires <min> <max> parameters."},
      {{"mkrand", "r", "5", "0", "e", "1", "6"},
       "U33 Exponent/Norminal distribution requires <mean> parameter."},
      {{"mkrand", "r", "5", "0", "n", "1", "6", "3"},
       "U34 Norminal distribution requires <variant> parameter."},
      {{"mkrand", "r", "5", "0", "u", "6", "1"}, "U32 Random range 6 to 1 is empty."},
      {{"mkrand", "r", "5", "0", "n", "1", "6", "3", "-4"},
       "U34 Norminal distribution requires a non-negative <variant>."},
      {{"mkrand", "r", "5", "0", "e", "1000", "2000", "5"},
       "U32 Random range 1000 to 2000 can not be drawn."},
      {{"mkrand", "r", "5", "0", "n", "100", "200", "10", "4"},
       "U32 Random range 100 to 200 can not be drawn."},
  };
  for (const Case& c : cases) {
    // Each case writes its message from the start of the file again.
    std::rewind(err_);
    Tokens line = c.line;
    EXPECT_EQ(cmd(line), 200) << c.message;
    const std::string err = read(err_);
    // The code and the text are searched separately, because the header puts the command, its
    // sequence number and the time between them.
    const std::string want(c.message);
    EXPECT_NE(err.find(want.substr(0, 3)), std::string::npos) << err;
    EXPECT_NE(err.find(want.substr(4)), std::string::npos) << err;
  }
  std::rewind(out_);
  Tokens list{"mkrand"};
  cmd(list);
  EXPECT_EQ(read(out_), "");  // nothing was defined
}

TEST_F(RandomTest, UnknownNameAndUsage) {
  Tokens g{"genrand", "nobody"};
  EXPECT_EQ(cmd(g), 200);
  Tokens u{"genrand"};
  EXPECT_EQ(cmd(u), 200);
  const std::string err = read(err_);
  EXPECT_NE(err.find("'nobody' is unknown random name."), std::string::npos);
  EXPECT_NE(err.find("Usage: genrand <name>."), std::string::npos);
}

TEST_F(RandomTest, GenrandPrintsTheDraw) {
  // A range of one value makes the printed number known without working out the recurrence for
  // seed 42.
  run({"mkrand", "d", "42", "0", "u", "10", "10"});
  Tokens g{"genrand", "d"};
  EXPECT_EQ(cmd(g), 0);
  EXPECT_EQ(read(out_), "10\n");
}

}  // namespace
}  // namespace velquor::kernel
