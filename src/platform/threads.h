// The program's one way of using a second thread: two tasks that run side by
// side and are both over when the call returns. Threads only make the run
// faster; every result is the same with them or without them, so whether
// they are used at all is a setting.
#ifndef QUILLON_PLATFORM_THREADS_H_
#define QUILLON_PLATFORM_THREADS_H_

#include <cstddef>
#include <functional>

namespace quillon {

// When a step of the run may use a second thread: only when its work is
// large enough to repay starting one (the default), never, or always (tests
// use the last two to drive both ways through the code).
enum class ThreadUse { kAuto, kOff, kAlways };

// Whether a step with `work` units uses a second thread, when `threshold`
// units repay starting one.
inline bool UseSecondThread(ThreadUse use, std::size_t work,
                            std::size_t threshold) {
  return use == ThreadUse::kAlways ||
         (use == ThreadUse::kAuto && work >= threshold);
}

// Runs `first` on this thread and, when `second_thread` is true, `second`
// on a second thread at the same time; otherwise, or when no thread can be
// started, `second` runs after `first` on this thread. Returns when both
// have ended. When either throws, the failure of `first` is rethrown if it
// failed, else that of `second`; after a failure of `first` on this thread
// alone, `second` is not run.
// REQUIRES: `first` ends without waiting for `second` to do anything.
void RunTasks(bool second_thread, const std::function<void()>& first,
              const std::function<void()>& second);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_THREADS_H_
