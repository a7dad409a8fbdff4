// Schedules and monitors driven the way fwd drives them: do_schedule after the time advance,
// mon_check and mon_error after a step.
#include <string>

#include "sim/kernel/monitors.h"
#include "sim/kernel/schedules.h"
#include "sim/kernel/tests/shell_session.h"
#include "sim/model/facility.h"

namespace velquor::kernel {
namespace {

// Starts each test with empty schedule and monitor lists, which are global and would otherwise
// carry entries over. Tests add entries through the registered commands, set Environment.time by
// hand and then call do_schedule or mon_check themselves, so no simulation step runs.
class ScheduleTest : public Session {
 protected:
  void SetUp() override {
    Session::SetUp();
    schedules_init();
    monitors_init();
    sch_clr(-1);
    monitors_clear();
    // The record is a member of the fixture, so TearDown has to clear this pointer before the
    // fixture is destroyed.
    TOP_module = &top_;
  }
  void TearDown() override {
    sch_clr(-1);
    monitors_clear();
    TOP_module = nullptr;
    Session::TearDown();
  }
  // Looks the handler up in the command table, so a handler replaced by set_command_handler takes
  // effect. The result is used unchecked, so the word must be registered.
  static int run(Tokens t) {
    Command = t[0];
    return find_command(t[0])->handler(t);
  }
  model::FACILITY top_;
};

TEST_F(ScheduleTest, EntriesOfATimeRunInInsertionOrder) {
  ASSERT_EQ(run({"sch_add", "10", "a", "echo a"}), 0);
  // The word after the command text becomes argument $1 of the entry, so this one prints b.
  ASSERT_EQ(run({"sch_add", "10", "b", "echo $1", "b"}), 0);
  ASSERT_EQ(run({"sch_add", "20", "c", "echo c"}), 0);
  Environment.time = 9;
  EXPECT_EQ(do_schedule(), 0);
  Environment.time = 10;
  EXPECT_EQ(do_schedule(), 0);
  EXPECT_EQ(read(out_), "a\nb\n");
  ASSERT_NE(Schedules, nullptr);
  // The slot for time 10 is gone once it has run, and only the one for 20 remains.
  EXPECT_EQ(Schedules->slots.size(), 1u);
  Environment.time = 20;
  EXPECT_EQ(do_schedule(), 0);
  EXPECT_EQ(Schedules, nullptr);  // nothing left
}

bool Seen_running = false;
// Takes the place of the fwd handler and records whether a schedule entry was running at the
// moment of the call.
int note_running(Tokens&) {
  Seen_running = schedule_running();
  return 0;
}

TEST_F(ScheduleTest, FwdKnowsWhenAnEntryRuns) {
  set_command_handler("fwd", note_running);
  run({"sch_add", "2", "step", "fwd"});
  Environment.time = 2;
  EXPECT_FALSE(schedule_running());
  do_schedule();
  EXPECT_TRUE(Seen_running);
  EXPECT_FALSE(schedule_running());
  // The command table outlives the test, so the recording handler must not stay in it.
  set_command_handler("fwd", cmd_not_available);
}

TEST_F(ScheduleTest, PastSlotsAreDroppedWithoutRunning) {
  run({"sch_add", "+0", "now", "echo now"});
  run({"sch_add", "5", "five", "echo five"});
  run({"sch_add", "10", "ten", "echo ten"});
  // The time jumps straight to 10, so the slots for +0 and 5 are in the past when do_schedule
  // first looks.
  Environment.time = 10;
  do_schedule();
  EXPECT_EQ(read(out_), "ten\n");
  EXPECT_EQ(Schedules, nullptr);
}

TEST_F(ScheduleTest, StatusIsTheHighestOfTheEntries) {
  run({"sch_add", "3", "quiet", "echo x"});
  run({"sch_add", "3", "broken", "sch_mv"});  // a usage error breaks its eval level
  run({"sch_add", "3", "last", "echo y"});
  Environment.time = 3;
  // With the limit at 200 the usage error breaks off the entry that caused it. The next entry
  // still runs, so y is printed, and the 200 is kept as the overall status.
  Environment.abort_severity = 200;
  EXPECT_EQ(do_schedule(), 200);
  EXPECT_EQ(read(out_), "x\ny\n");
}

TEST_F(ScheduleTest, EntriesMayScheduleAgain) {
  // The inner quotes keep the command to be scheduled as one word. Run at time 4, +2 puts it at 6,
  // so a slot is added while do_schedule is at work.
  run({"sch_add", "4", "again", "sch_add +2 later 'echo later'"});
  Environment.time = 4;
  EXPECT_EQ(do_schedule(), 0);
  Environment.time = 6;
  EXPECT_EQ(do_schedule(), 0);
  EXPECT_EQ(read(out_), "later\n");
}

TEST_F(ScheduleTest, RelativeTimesStopAtTheLastTime) {
  // X100 is hexadecimal, 256. The sum would pass 32 bits and wrap to 0xF0, a time long past, so it
  // is held at 0xFFFFFFFF.
  Environment.time = 0xFFFFFFF0u;
  ASSERT_EQ(run({"sch_add", "+X100", "end", "echo", "end"}), 0);
  ASSERT_NE(Schedules, nullptr);
  EXPECT_EQ(Schedules->slots.begin()->first, 0xFFFFFFFFu);
}

TEST_F(ScheduleTest, TimeCommandDropsSkippedSlots) {
  run({"sch_add", "5", "a", "echo", "a"});
  run({"sch_add", "50", "b", "echo", "b"});
  // Slots before the given time go without running: 5 is dropped and 50 stays.
  sch_clr(20);
  ASSERT_NE(Schedules, nullptr);
  EXPECT_EQ(Schedules->slots.count(5), 0u);
  EXPECT_EQ(Schedules->slots.count(50), 1u);
}

TEST_F(ScheduleTest, NoMonitorsCheckFalse) {
  EXPECT_EQ(mon_check(), 0);
  EXPECT_EQ(Monitor_stat, 0);
  EXPECT_EQ(Mon_stat, MonitorStatus::False);
}

int Refreshes = 0;
int counting_refresh() {
  ++Refreshes;
  return 0;
}

TEST_F(ScheduleTest, TrueStopsAndOnlyTrueOnesAreListed) {
  ASSERT_EQ(run({"mon_add", "yes", "(", "eq", "1", "1", ")"}), 0);
  // Comparing an unknown bit with 1 gives unknown, so the three monitors cover all three results.
  ASSERT_EQ(run({"mon_add", "maybe", "(", "eq", "%B1%u", "%B1%1", ")"}), 0);
  ASSERT_EQ(run({"mon_add", "no", "(", "eq", "1", "0", ")"}), 0);
  Refreshes = 0;
  set_monitor_refresh_hook(counting_refresh);
  EXPECT_EQ(mon_check(), 0);
  // The refresh hook runs once per check, not once per monitor.
  EXPECT_EQ(Refreshes, 1);
  EXPECT_EQ(Mon_stat, MonitorStatus::True);
  error_print("F91", 100, "Monitor says true.\n");
  // The heading has to be printed first; mon_error then adds the names of the monitors with the
  // given result beneath it.
  mon_error(MonitorStatus::True);
  const std::string err = read(err_);
  EXPECT_NE(err.find("Monitor says true.\n\t yes\n"), std::string::npos) << err;

  // Switched off, the true one no longer counts; the unknown one warns.
  run({"mon_off", "yes"});
  // Switching a monitor marks the stored result as out of date with -1, so the next mon_check
  // evaluates again.
  EXPECT_EQ(Monitor_stat, -1);
  mon_check();
  EXPECT_EQ(Mon_stat, MonitorStatus::Unknown);
  std::rewind(err_);
  error_print("F90", 100, "Monitor says unknown.\n");
  mon_error(MonitorStatus::Unknown);
  EXPECT_NE(read(err_).find("Monitor says unknown.\n\t maybe\n"), std::string::npos);
  // The hook is global and would go on counting in later tests.
  set_monitor_refresh_hook(nullptr);
}

TEST_F(ScheduleTest, OneCheckPerState) {
  ASSERT_EQ(run({"mon_add", "yes", "(", "eq", "1", "1", ")"}), 0);
  mon_check();
  // Nothing changed: the stored result stands even when the monitors' answer would differ.
  Monitor_stat = 0;
  mon_check();
  EXPECT_EQ(Monitor_stat, 0);
  // This call drops the stored result. The next check then evaluates the monitor and replaces the
  // planted 0 with 2, the value for true.
  mon_changed();
  mon_check();
  EXPECT_EQ(Monitor_stat, 2);
}

TEST_F(ScheduleTest, WideExpressionIsNoMonitor) {
  EXPECT_EQ(run({"mon_add", "wide", "(", "add", "1", "1", ")"}), 200);
  EXPECT_EQ(run({"mon_add", "bad", "(", "eq", "1"}), 200);
  // Without arguments the command lists the monitors, so empty output shows that neither refused
  // expression was kept.
  run({"mon_add"});
  EXPECT_EQ(read(out_), "");
  const std::string err = read(err_);
  EXPECT_NE(err.find("U06"), std::string::npos);
  EXPECT_NE(err.find("U05"), std::string::npos);
}

TEST_F(ScheduleTest, MonitorSwitchKeepsTheList) {
  run({"mon_add", "yes", "(", "eq", "1", "1", ")"});
  // Only the switch changes; the list stays, and an explicit monitor do still evaluates it.
  run({"monitor", "off"});
  EXPECT_EQ(Environment.monitor_switch, 0);
  EXPECT_EQ(run({"monitor", "do"}), 0);
  EXPECT_EQ(read(out_), "yes\ttrue\n");
}

}  // namespace
}  // namespace velquor::kernel
