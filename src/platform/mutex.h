// A mutex and a condition variable whose use Clang checks: members marked
// GUARDED_BY(mutex_) may be touched only with that mutex held, and a
// function marked REQUIRES(mutex_) only called with it held. Other
// compilers build the same code without the checks.
#ifndef QUILLON_PLATFORM_MUTEX_H_
#define QUILLON_PLATFORM_MUTEX_H_

#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define QUILLON_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define QUILLON_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) QUILLON_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY QUILLON_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) QUILLON_THREAD_ANNOTATION(guarded_by(x))
#define ACQUIRE(...) QUILLON_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) QUILLON_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define REQUIRES(...) \
  QUILLON_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) QUILLON_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

namespace quillon {

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() ACQUIRE() { mutex_.lock(); }
  void Unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class CondVar;
  std::mutex mutex_;
};

// Holds a mutex for its scope.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) ACQUIRE(mutex) : mutex_(mutex) {
    mutex_->Lock();
  }
  ~MutexLock() RELEASE() { mutex_->Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* const mutex_;
};

// A condition variable tied to one mutex. Wait in a loop that tests the
// condition: a wait may end without a Signal.
class CondVar {
 public:
  explicit CondVar(Mutex* mutex) : mutex_(mutex) {}
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  // Releases the mutex while it waits and holds it again on return.
  // REQUIRES: the mutex is held.
  void Wait() {
    std::unique_lock<std::mutex> lock(mutex_->mutex_, std::adopt_lock);
    condition_.wait(lock);
    lock.release();
  }
  // Wakes one waiting thread, if any; the mutex need not be held.
  void Signal() { condition_.notify_one(); }

 private:
  Mutex* const mutex_;
  std::condition_variable condition_;
};

}  // namespace quillon

#endif  // QUILLON_PLATFORM_MUTEX_H_
