#include "platform/threads.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

TEST(UseSecondThread, FollowsTheSettingAndTheThreshold) {
  const struct {
    ThreadUse use;
    std::size_t work;
    bool expected;
  } cases[] = {
      {ThreadUse::kAuto, 0, false},   {ThreadUse::kAuto, 99, false},
      {ThreadUse::kAuto, 100, true},  {ThreadUse::kOff, 0, false},
      {ThreadUse::kOff, 1000, false}, {ThreadUse::kAlways, 0, true},
      {ThreadUse::kAlways, 1000, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, UseSecondThread(c.use, c.work, 100))
        << static_cast<int>(c.use) << " " << c.work;
  }
}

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
  for (const bool second_thread : {false, true}) {
    for (const auto& c : cases) {
      const std::string label = std::to_string(second_thread) +
                                std::to_string(c.first_fails) +
                                std::to_string(c.second_fails);
      bool first_ended = false;
      bool second_ran = false;
      const auto first = [&] {
        if (c.first_fails) throw std::runtime_error("first");
        first_ended = true;
      };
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

namespace quillon {
namespace {

TEST(ThreadCount, OneWhenOffAndAtLeastTwoWhenAlways) {
  EXPECT_EQ(1u, ThreadCount(ThreadUse::kOff));
  EXPECT_GE(ThreadCount(ThreadUse::kAlways), 2u);
  EXPECT_GE(ThreadCount(ThreadUse::kAuto), 1u);
}

// Every task runs on a thread of its own, the first on the caller's; of
// several failures, the lowest-numbered task's comes back, after all ended.
TEST(RunOnThreads, RunsEachTaskOnItsOwnThreadAndRethrowsTheFirstFailure) {
  const struct {
    std::size_t count;
    std::vector<std::size_t> failing;
    const char* expected;  // the failure's text, or null for none
  } cases[] = {
      {1, {}, nullptr},
      {3, {}, nullptr},
      {3, {2}, "2"},
      {3, {1, 2}, "1"},
      {3, {0, 2}, "0"},
  };
  for (const auto& c : cases) {
    std::vector<std::thread::id> ids(c.count);
    std::string failure;
    try {
      RunOnThreads(c.count, [&](std::size_t i) {
        ids[i] = std::this_thread::get_id();
        for (const std::size_t f : c.failing) {
          if (f == i) throw std::runtime_error(std::to_string(i));
        }
      });
    } catch (const std::runtime_error& e) {
      failure = e.what();
    }
    EXPECT_EQ(c.expected ? c.expected : "", failure) << c.count;
    EXPECT_EQ(std::this_thread::get_id(), ids[0]);
    for (std::size_t i = 1; i < c.count; ++i) {
      EXPECT_NE(std::thread::id(), ids[i]) << i;
      for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ids[j], ids[i]) << i;
    }
  }
}

}  // namespace
}  // namespace quillon
