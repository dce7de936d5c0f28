#include "platform/threads.h"

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

namespace quillon {

void RunTasks(bool second_thread, const std::function<void()>& first,
              const std::function<void()>& second) {
  std::thread helper;
  std::exception_ptr second_failure;
  if (second_thread) {
    try {
      helper = std::thread([&] {
        try {
          second();
        } catch (...) {
          second_failure = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // The system has no thread to spare (a process limit): the work is
      // done on this thread, as it would be without the setting.
    }
  }
  std::exception_ptr first_failure;
  try {
    first();
  } catch (...) {
    first_failure = std::current_exception();
  }
  if (helper.joinable()) {
    helper.join();
  } else if (!first_failure) {
    second();
  }
  if (first_failure) std::rethrow_exception(first_failure);
  if (second_failure) std::rethrow_exception(second_failure);
}

std::size_t ThreadCount(ThreadUse use) {
  if (use == ThreadUse::kOff) return 1;
  const std::size_t cores = std::thread::hardware_concurrency();
  const std::size_t least = use == ThreadUse::kAlways ? 2 : 1;
  return cores > least ? cores : least;
}

void RunOnThreads(std::size_t count,
                  const std::function<void(std::size_t)>& task) {
  std::vector<std::exception_ptr> failures(count);
  std::vector<std::thread> threads;
  threads.reserve(count > 0 ? count - 1 : 0);
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back([&task, &failures, i] {
        try {
          task(i);
        } catch (...) {
          failures[i] = std::current_exception();
        }
      });
    } catch (const std::system_error&) {
      // No thread to spare (a process limit): the threads started, this
      // one included, do the work.
      break;
    }
  }
  try {
    task(0);
  } catch (...) {
    failures[0] = std::current_exception();
  }
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace quillon
