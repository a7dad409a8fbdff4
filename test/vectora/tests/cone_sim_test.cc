// Cone-limited fault simulation against whole simulations with the fault: for every pin of a
// circuit and both stuck values, the observed values agree, and undo leaves the good values.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "test/vectora/cone_sim.h"
#include "test/vectora/tests/fixture.h"
#include "test/vectora/tg.h"

namespace velquor::vectora {
namespace {

struct Circuit {
  std::string dir, file;
  bool usable;  // whether the cone simulation must stand in for whole simulations
};

std::vector<Circuit> circuits() {
  // The accumulator's free registers tie a fault on an output to the companion pin that
  // observes the register's input.
  std::vector<Circuit> list{{VECTORA_TEST_DATA, "c17.nld", true},
                            {VECTORA_TEST_DATA, "acc.nld", true},
                            {VECTORA_TEST_DATA, "registers.nld", false}};
#ifdef VECTORA_ISCAS_NLD
  list.push_back({VECTORA_ISCAS_NLD, "c432.nld", true});
  list.push_back({VECTORA_ISCAS_NLD, "c880.nld", true});
#endif
  return list;
}

std::vector<uint32_t> observed(Session& s) {
  std::vector<uint32_t> values;
  for (const Token* p : s.out_cp) values.push_back(s.v_v[s.vIc[get_self_vix(p)]]);
  return values;
}

TEST(ConeSim, EveryFaultMatchesAWholeSimulation) {
  for (const Circuit& c : circuits()) {
    SCOPED_TRACE(c.file);
    Session s;
    ASSERT_TRUE(testing::load_netlist(s, c.dir, std::string(VECTORA_TEST_DATA) + ";" + VELQUOR_PCD_LIBRARY, c.file));
    s.flg_p_reset = false;
    ConeSim* cone = usable_cone_sim(s);
    if (c.usable) {
      ASSERT_NE(cone, nullptr);
    }
    if (!cone) continue;
    std::mt19937 random(17);
    std::vector<uint32_t> controls(s.inp_cp.size());
    auto apply = [&] {
      set_u_at_all_vdim(s);
      restore_fixed_nets(s);
      for (std::size_t i = 0; i < controls.size(); ++i) set_bind_data(s, s.inp_cp[i], controls[i]);
    };
    for (int round = 0; round < 3; ++round) {
      // Round 0 leaves one control unknown in every pattern, so that 'u' travels as well.
      for (uint32_t& w : controls) {
        const uint32_t bits = random() & 0xFFFFu;
        w = (bits << 16) | bits;
      }
      if (round == 0 && !controls.empty()) controls[0] = kAllUnknown;
      for (const auto& nets : s.level_nets) {
        for (const Token* net : nets) {
          for (const Token* pin : net->members) {
            for (const uint32_t stuck : {kAllZero, kAllOne}) {
              apply();
              set_fault(s, pin, stuck);
              func_simulation(s);
              const std::vector<uint32_t> whole = observed(s);
              reset_fault(s, pin);
              apply();
              func_simulation(s);
              const std::vector<uint32_t> good = s.v_v;
              const std::vector<uint32_t> good_observed = observed(s);
              cone->observe(std::vector<const Token*>(s.out_cp.begin(), s.out_cp.end()));
              cone->run_fault(pin, stuck);
              const std::vector<uint32_t> faulty = observed(s);
              EXPECT_EQ(faulty, whole) << display_name(pin) << " stuck " << (stuck ? 1 : 0);
              // Every observation point that changed is among those named as reached.
              const std::vector<int>& reached = cone->changed_observed();
              for (std::size_t i = 0; i < faulty.size(); ++i) {
                if (faulty[i] == good_observed[i]) continue;
                EXPECT_TRUE(std::find(reached.begin(), reached.end(), static_cast<int>(i)) != reached.end())
                    << display_name(pin) << " observed at " << display_name(s.out_cp[i]);
              }
              cone->undo();
              EXPECT_EQ(s.v_v, good) << display_name(pin);
            }
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace velquor::vectora
