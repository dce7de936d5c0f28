/*
 * Tests the thread choice and RunTasks under both settings. It checks which thread each task ran
 * on, which failure comes back, and whether the second task runs once the first has failed.
 */
#include "platform/threads.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace quillon {
namespace {

// With a threshold of 100, kAuto switches at exactly 100 (99 gives false, 100 gives true). kOff is
// never true and kAlways is always true, whatever the work.
TEST(UseSecondThread, FollowsTheSettingAndTheThreshold) {
  const struct {
    ThreadUse use;
    std::size_t work;
    bool expected;
  } cases[] = {
      {ThreadUse::kAuto, 0, false},     {ThreadUse::kAuto, 99, false},
      {ThreadUse::kAuto, 100, true},    {ThreadUse::kOff, 0, false},
      {ThreadUse::kOff, 1000, false},   {ThreadUse::kAlways, 0, true},
      {ThreadUse::kAlways, 1000, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, UseSecondThread(c.use, c.work, 100))
        << static_cast<int>(c.use) << " " << c.work;
  }
}

// `first` runs on the calling thread either way. The two ids differ only when a second thread was
// asked for and could be started.
TEST(RunTasks, RunsTheSecondTaskOnASecondThreadOnlyWhenAsked) {
  for (const bool second_thread : {false, true}) {
    std::thread::id first_id, second_id;
    RunTasks(
        second_thread, [&] { first_id = std::this_thread::get_id(); },
        [&] { second_id = std::this_thread::get_id(); });
    EXPECT_EQ(std::this_thread::get_id(), first_id) << second_thread;
    EXPECT_EQ(second_thread, second_id != first_id) << second_thread;
  }
}

// Whichever task fails, the failure comes back to the caller; when both do,
// the first task's, as when they run one after the other.
TEST(RunTasks, RethrowsTheFirstTasksFailureBeforeTheSeconds) {
  const struct {
    bool first_fails;
    bool second_fails;
    const char* expected;  // the failure's text, or null for none
  } cases[] = {
      {false, false, nullptr},
      {true, false, "first"},
      {false, true, "second"},
      {true, true, "first"},
  };
  // Every outcome is run both ways. The label packs the three flags as digits; "101", for example,
  // is a second thread with only the second task failing.
  for (const bool second_thread : {false, true}) {
    for (const auto& c : cases) {
      const std::string label = std::to_string(second_thread) +
                                std::to_string(c.first_fails) +
                                std::to_string(c.second_fails);
      bool first_ended = false;
      bool second_ran = false;
      // first_ended is set after the throw point, so it shows whether `first` ran to its end.
      const auto first = [&] {
        if (c.first_fails) throw std::runtime_error("first");
        first_ended = true;
      };
      // second_ran is set before the throw point, so it records that `second` started even when it
      // fails.
      const auto second = [&] {
        second_ran = true;
        if (c.second_fails) throw std::runtime_error("second");
      };
      std::string failure;
      try {
        RunTasks(second_thread, first, second);
      } catch (const std::runtime_error& e) {
        failure = e.what();
      }
      EXPECT_EQ(c.expected ? c.expected : "", failure) << label;
      EXPECT_EQ(!c.first_fails, first_ended) << label;
      // On one thread, the second task is skipped once the first failed.
      EXPECT_EQ(second_thread || !c.first_fails, second_ran) << label;
    }
  }
}

}  // namespace
}  // namespace quillon
