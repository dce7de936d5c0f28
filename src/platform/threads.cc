#include "platform/threads.h"

#include <exception>
#include <system_error>
#include <thread>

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

}  // namespace quillon
