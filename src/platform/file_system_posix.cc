#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "text/failure.h"

namespace quillon {
namespace {

// Turns the errno of a failed read into the failure the user sees.
[[noreturn]] void ThrowReadError(int error, const std::string& path,
                                 std::string detail = {}) {
  const char* message = nullptr;
  switch (error) {
    case ENOENT:
      message = "File not found";
      break;
    case ENOTDIR:
    case ENAMETOOLONG:
      message = "Invalid filename";
      break;
    case EMFILE:
    case ENFILE:
      message = "Too many open files";
      break;
    case EACCES:
    case EPERM:
    case EISDIR:
      message = "File access denied";
      break;
    case ENOSPC:
      message = "Disk full";
      break;
    default:
      break;
  }
  if (detail.empty() && error == ENXIO) detail = "not a regular file";
  if (detail.empty()) detail = std::strerror(error);
  throw Failure(FailureKind::kInOutError,
                message ? message : "I/O error " + std::to_string(error), path,
                std::move(detail));
}

// `error` is the errno that made the file impossible to create.
[[noreturn]] void ThrowCannotCreate(const std::string& target, int error,
                                    std::string cause = {}) {
  if (cause.empty()) cause = std::strerror(error);
  throw Failure(FailureKind::kFileCreateError, "Cannot create file " + target,
                target, std::move(cause));
}

[[noreturn]] void ThrowWriteError(const std::string& target, int error) {
  throw Failure(FailureKind::kStreamWriteError, "Stream write error", target,
                std::strerror(error));
}

class ScopedFd {
 public:
  explicit ScopedFd(int fd) : fd_(fd) {}
  ~ScopedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  ScopedFd(ScopedFd&& other) noexcept : fd_(other.release()) {}
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

EntryKind KindOf(const struct stat& st) {
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

// The components of a path, "/" separated, without empty and "." ones.
void AppendComponents(std::string_view path, std::vector<std::string>& out) {
  std::size_t begin = 0;
  while (begin <= path.size()) {
    std::size_t end = path.find('/', begin);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(begin, end - begin);
    if (!part.empty() && part != ".") out.emplace_back(part);
    begin = end + 1;
  }
}

// Takes the exclusive flock of `fd`, waiting at most `wait` for another
// process to let go of it; false when the time ran out (or the file system
// refused the lock).
bool FlockWithin(int fd, std::chrono::seconds wait) {
  // flock has no time limit of its own: a timer's signal, sent to this
  // thread alone and caught by a handler that does nothing, interrupts the
  // wait (the handler is installed without SA_RESTART).
  struct sigaction quiet;
  std::memset(&quiet, 0, sizeof quiet);
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  struct sigaction old;
  if (::sigaction(SIGALRM, &quiet, &old) != 0) return false;
  struct sigevent event;
  std::memset(&event, 0, sizeof event);
  event.sigev_notify = SIGEV_THREAD_ID;
  event.sigev_signo = SIGALRM;
  event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
  timer_t timer;
  bool taken = false;
  if (::timer_create(CLOCK_MONOTONIC, &event, &timer) == 0) {
    struct itimerspec at;
    std::memset(&at, 0, sizeof at);
    at.it_value.tv_sec = static_cast<time_t>(wait.count());
    if (::timer_settime(timer, 0, &at, nullptr) == 0) {
      // Another signal may interrupt it too: it is taken up again until
      // the timer has run out.
      for (;;) {
        if (::flock(fd, LOCK_EX) == 0) {
          taken = true;
          break;
        }
        if (errno != EINTR) break;
        struct itimerspec left;
        if (::timer_gettime(timer, &left) != 0 ||
            (left.it_value.tv_sec == 0 && left.it_value.tv_nsec == 0)) {
          break;
        }
      }
    }
    ::timer_delete(timer);
  }
  ::sigaction(SIGALRM, &old, nullptr);
  return taken;
}

// Symbolic links followed in one lookup before it counts as a loop, as the
// kernel's own limit.
constexpr int kMaxLinks = 40;

class PosixFolderLock final : public FolderLock {
 public:
  explicit PosixFolderLock(int fd) : fd_(fd) {}
  ~PosixFolderLock() override { ::close(fd_); }  // closing releases it
  PosixFolderLock(const PosixFolderLock&) = delete;
  PosixFolderLock& operator=(const PosixFolderLock&) = delete;

 private:
  int fd_;
};

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem(std::string root, FileSystemOptions options)
      : root_(std::move(root)), walk_only_(options.walk_components) {
    // Every file is found relative to the site folder, opened once here:
    // that spares the kernel the walk down to it for every page, and is
    // where every lookup is confined.
    root_fd_ = ::open(root_.empty() ? "." : root_.c_str(),
                      O_PATH | O_DIRECTORY | O_CLOEXEC);
    // An absolute symbolic link leads inside the folder when it names the
    // folder's real path.
    char* real = ::realpath(root_.empty() ? "." : root_.c_str(), nullptr);
    if (real != nullptr) {
      AppendComponents(real, real_root_);
      ::free(real);
      has_real_root_ = true;
    }
  }
  ~PosixFileSystem() override {
    if (root_fd_ >= 0) ::close(root_fd_);
  }
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  std::optional<std::vector<DirEntry>> ListFolder(
      const std::string& dir) override {
    return ListFolderMatching(dir, nullptr);
  }

  std::optional<std::vector<DirEntry>> ListFolderMatching(
      const std::string& dir, const NameFilter& keep) override {
    const int fd = OpenInside(dir, O_RDONLY | O_DIRECTORY);
    if (fd < 0) return std::nullopt;
    DIR* d = ::fdopendir(fd);
    if (d == nullptr) {
      ::close(fd);
      return std::nullopt;
    }
    std::vector<DirEntry> entries;
    std::string linked;  // scratch: the path of a linked entry
    while (struct dirent* e = ::readdir(d)) {
      const char* name = e->d_name;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0 ||
          (keep && !keep(name))) {
        continue;
      }
      EntryKind kind = EntryKind::kOther;
      switch (e->d_type) {
        case DT_REG:
          kind = EntryKind::kFile;
          break;
        case DT_DIR:
          kind = EntryKind::kFolder;
          break;
        case DT_LNK:
        case DT_UNKNOWN:
          linked = dir;
          if (!linked.empty()) linked += '/';
          linked += name;
          kind = FollowedKind(::dirfd(d), name, linked);
          break;
        default:
          break;
      }
      entries.push_back({name, kind});
    }
    ::closedir(d);
    return entries;
  }

  std::int64_t ReadFile(const std::string& path, ReadBuffer& buffer) override {
    // O_NONBLOCK: should the name have become a FIFO since it was listed,
    // opening it must not wait for a writer.
    ScopedFd fd(OpenInside(path, O_RDONLY | O_NONBLOCK));
    if (fd.get() < 0) ThrowReadError(errno, path);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) ThrowReadError(errno, path);
    if (S_ISDIR(st.st_mode)) ThrowReadError(EISDIR, path);
    if (!S_ISREG(st.st_mode)) {
      ThrowReadError(EINVAL, path, "not a regular file");
    }
    // Sized from fstat, one byte more so that a file that grew since is
    // seen to have grown; the loop then reads on to the end. A read that
    // gives exactly the size fstat reported, and no more though there was
    // space, has reached the end.
    buffer.set_size(0);
    const auto expected = static_cast<std::size_t>(st.st_size);
    buffer.Reserve(expected + 1);
    std::size_t length = 0;
    for (;;) {
      if (length == buffer.capacity()) buffer.Reserve(length * 2);
      const std::size_t space = buffer.capacity() - length;
      const ssize_t n = ::read(fd.get(), buffer.data() + length, space);
      if (n < 0) {
        if (errno == EINTR) continue;
        ThrowReadError(errno, path);
      }
      if (n == 0) break;
      length += static_cast<std::size_t>(n);
      buffer.set_size(length);
      if (length == expected && static_cast<std::size_t>(n) < space) break;
    }
    if (::close(fd.release()) != 0) ThrowReadError(errno, path);
    return static_cast<std::int64_t>(st.st_mtime);
  }

  std::optional<std::int64_t> ModificationTime(
      const std::string& path) override {
    ScopedFd fd(OpenInside(path, O_PATH));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_mtime);
  }

  bool FileExistsFollowingLinks(const std::string& path) override {
    struct stat st;
    return ::fstatat(root_fd_, path.c_str(), &st, 0) == 0 &&
           S_ISREG(st.st_mode);
  }

  std::string WriteTemporary(const std::string& target,
                             const std::vector<std::string>& pieces) override {
    std::size_t i = 0;
    return WriteTemporaryWith(target, [&]() -> const std::string* {
      return i < pieces.size() ? &pieces[i++] : nullptr;
    });
  }

  std::string WriteTemporaryFrom(
      const std::string& target,
      const std::function<bool(std::string& piece)>& next) override {
    std::string piece;
    return WriteTemporaryWith(target, [&]() -> const std::string* {
      return next(piece) ? &piece : nullptr;
    });
  }

  void Rename(const std::string& from, const std::string& to) override {
    if (::renameat(root_fd_, from.c_str(), root_fd_, to.c_str()) != 0) {
      ThrowCannotCreate(to, errno);
    }
  }

  bool Remove(const std::string& path) override {
    return ::unlinkat(root_fd_, path.c_str(), 0) == 0;
  }

  std::optional<std::string> FolderIdentity(const std::string& dir) override {
    ScopedFd fd(OpenInside(dir, O_RDONLY | O_DIRECTORY));
    struct stat st;
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return std::nullopt;
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }

  LockResult LockFolder(std::chrono::seconds wait,
                        const std::function<void()>& waiting) override {
    // flock needs a descriptor opened for reading; the lock belongs to it
    // and goes with it, also when the process is killed.
    ScopedFd fd(::openat(root_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    LockResult result;
    if (fd.get() < 0) return result;
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK) return result;  // no locks here
      if (wait.count() > 0 && waiting) waiting();
      if (wait.count() <= 0 || !FlockWithin(fd.get(), wait)) {
        result.held_elsewhere = true;
        return result;
      }
    }
    result.lock = std::make_unique<PosixFolderLock>(fd.release());
    return result;
  }

  void CheckListable(const std::string& dir,
                     const std::string& shown) override {
    ScopedFd fd(OpenInside(dir, O_RDONLY | O_DIRECTORY));
    if (fd.get() < 0) ThrowReadError(errno, shown);
    // Opening needs only the right to pass through the folder; reading it
    // needs the right to read it.
    DIR* d = ::fdopendir(fd.get());
    if (d == nullptr) ThrowReadError(errno, shown);
    fd.release();
    errno = 0;
    const bool read = ::readdir(d) != nullptr || errno == 0;
    const int error = errno;
    ::closedir(d);
    if (!read) ThrowReadError(error, shown);
  }

 private:
  // Writes the pieces `next` gives, up to a null one, to a temporary file
  // for `target`, as WriteTemporary promises. A target named by its full
  // path (an output outside the site folder) gets its temporary file beside
  // it: the *at calls ignore the folder for a full path.
  template <typename Next>
  std::string WriteTemporaryWith(const std::string& target, Next next) {
    struct stat st;
    // The target itself, not what a link there leads to: the rename
    // replaces a link, never writes through it.
    if (::fstatat(root_fd_, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISLNK(st.st_mode)) {
      // A read-only target is refused even where the user could override
      // its mode (root), as a read-only file is meant to be left alone.
      const bool read_only = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
      if (S_ISDIR(st.st_mode)) ThrowCannotCreate(target, EISDIR);
      if (read_only) ThrowCannotCreate(target, EACCES, "the file is read-only");
      if (::faccessat(root_fd_, target.c_str(), W_OK, AT_SYMLINK_NOFOLLOW) !=
          0) {
        ThrowCannotCreate(target, errno);
      }
    }
    // Created with the mode the finished file keeps (the umask applied by
    // the kernel), so that it is never published with other permissions.
    std::string temp;
    int raw_fd = -1;
    for (int attempt = 0; attempt < 100 && raw_fd < 0; ++attempt) {
      temp = TemporaryFileName(target, UniqueSuffix());
      raw_fd =
          ::openat(root_fd_, temp.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (raw_fd < 0 && errno != EEXIST && errno != EINTR) break;
    }
    const int create_error = errno;
    ScopedFd fd(raw_fd);
    if (fd.get() < 0) ThrowCannotCreate(target, create_error);
    bool ok = true;
    int error = 0;
    // Once a write stops short, no more pieces are made.
    for (const std::string* next_piece = NextOrRemove(next, temp);
         ok && next_piece != nullptr;
         next_piece = ok ? NextOrRemove(next, temp) : nullptr) {
      const std::string& piece = *next_piece;
      const char* p = piece.data();
      std::size_t left = piece.size();
      while (ok && left > 0) {
        const ssize_t n = ::write(fd.get(), p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ok = false;
          error = n < 0 ? errno : ENOSPC;
          break;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
      }
    }
    if (ok && ::fsync(fd.get()) != 0) {
      ok = false;
      error = errno;
    }
    if (::close(fd.release()) != 0 && ok) {
      ok = false;
      error = errno;
    }
    if (!ok) {
      ::unlinkat(root_fd_, temp.c_str(), 0);
      ThrowWriteError(target, error);
    }
    return temp;
  }

  // The next piece; when making it fails, the temporary file `temp` is
  // removed and the failure goes on.
  template <typename Next>
  const std::string* NextOrRemove(Next& next, const std::string& temp) {
    try {
      return next();
    } catch (...) {
      ::unlinkat(root_fd_, temp.c_str(), 0);
      throw;
    }
  }

  // Opens `path` (relative to the site folder, as on disk) with `flags`,
  // following symbolic links only as long as they stay inside the folder;
  // -1 with errno set otherwise, ENOENT when a link leads out.
  int OpenInside(const std::string& path, int flags) {
    if (root_fd_ < 0) {
      errno = EBADF;
      return -1;
    }
    const char* name = path.empty() ? "." : path.c_str();
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
    if (!walk_only_ && !no_openat2_.load(std::memory_order_relaxed)) {
      struct open_how how;
      std::memset(&how, 0, sizeof how);
      how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
      how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
      for (int attempt = 0; attempt < 3; ++attempt) {
        const long fd =
            ::syscall(SYS_openat2, root_fd_, name, &how, sizeof how);
        if (fd >= 0) return static_cast<int>(fd);
        // EAGAIN: a rename raced the lookup. EXDEV: a link led out of the
        // folder, or is absolute, which the walk distinguishes.
        if (errno == EAGAIN || errno == EINTR) continue;
        if (errno == ENOSYS || errno == EPERM) {
          // No openat2 in this kernel, or a filter that refuses it.
          no_openat2_.store(true, std::memory_order_relaxed);
        }
        if (errno != EXDEV && errno != ENOSYS && errno != EPERM &&
            errno != EINVAL && errno != E2BIG) {
          return -1;
        }
        break;
      }
    }
#endif
    return WalkInside(path, flags);
  }

  // OpenInside by hand: each component is opened without following a link,
  // and a link met on the way is read and its target walked in turn, as
  // long as it stays inside the folder.
  int WalkInside(std::string_view path, int flags) const {
    std::vector<std::string> pending;  // in reverse order: next one last
    {
      std::vector<std::string> parts;
      AppendComponents(path, parts);
      pending.assign(parts.rbegin(), parts.rend());
    }
    std::vector<ScopedFd> folders;  // below the site folder, innermost last
    int links = 0;
    std::string target;
    while (!pending.empty()) {
      const std::string part = std::move(pending.back());
      pending.pop_back();
      const int dir = folders.empty() ? root_fd_ : folders.back().get();
      if (part == "..") {
        if (folders.empty()) return Fail(ENOENT);  // above the folder
        folders.pop_back();
        continue;
      }
      const bool last = pending.empty();
      const int fd = ::openat(dir, part.c_str(),
                              (last ? flags : O_PATH) | O_NOFOLLOW | O_CLOEXEC);
      if (fd >= 0) {
        ScopedFd opened(fd);
        struct stat st;
        if (::fstat(fd, &st) != 0) return -1;
        if (!S_ISLNK(st.st_mode)) {
          if (last) return opened.release();
          if (!S_ISDIR(st.st_mode)) return Fail(ENOTDIR);
          folders.emplace_back(opened.release());
          continue;
        }
      } else {
        // Without O_PATH a final link fails to open (ELOOP, or ENOTDIR for
        // a folder); anything but a link is a real failure.
        const int error = errno;
        struct stat st;
        if (::fstatat(dir, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(st.st_mode)) {
          return Fail(error);
        }
      }
      // A symbolic link: its target takes its place.
      if (++links > kMaxLinks) return Fail(ELOOP);
      if (!ReadLink(dir, part, target)) {
        if (errno != EINVAL) return -1;
        pending.push_back(part);  // no longer a link: look again
        continue;
      }
      std::vector<std::string> parts;
      if (!target.empty() && target[0] == '/') {
        // Absolute: inside only when it runs through the folder's real path.
        AppendComponents(target, parts);
        if (!has_real_root_ || parts.size() < real_root_.size() ||
            !std::equal(real_root_.begin(), real_root_.end(), parts.begin())) {
          return Fail(ENOENT);
        }
        parts.erase(parts.begin(), parts.begin() + static_cast<std::ptrdiff_t>(
                                                       real_root_.size()));
        folders.clear();
      } else {
        AppendComponents(target, parts);
      }
      pending.insert(pending.end(), parts.rbegin(), parts.rend());
    }
    // The path (or a link) ended at a folder reached on the way.
    return ::openat(folders.empty() ? root_fd_ : folders.back().get(), ".",
                    flags | O_CLOEXEC);
  }

  static int Fail(int error) {
    errno = error;
    return -1;
  }

  static bool ReadLink(int dir, const std::string& name, std::string& target) {
    target.resize(256);
    for (;;) {
      const ssize_t n =
          ::readlinkat(dir, name.c_str(), target.data(), target.size());
      if (n < 0) return false;
      if (static_cast<std::size_t>(n) < target.size()) {
        target.resize(static_cast<std::size_t>(n));
        return true;
      }
      target.resize(target.size() * 2);
    }
  }

  // The kind of what a symbolic link (or an entry of unknown type) named
  // `name` in the open folder `dir_fd`, at `path` in the site, leads to. A
  // link that loops, dangles or leads out of the site folder names nothing
  // the crawl may read.
  EntryKind FollowedKind(int dir_fd, const char* name,
                         const std::string& path) {
    struct stat st;
    if (::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      return EntryKind::kOther;
    }
    if (!S_ISLNK(st.st_mode)) return KindOf(st);
    ScopedFd fd(OpenInside(path, O_PATH));
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0) return EntryKind::kOther;
    return KindOf(st);
  }

  // Six letters or digits, different for every temporary file of this
  // process and unlikely to repeat in another.
  std::string UniqueSuffix() {
    static constexpr char kChars[] =
        "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::uint64_t x = static_cast<std::uint64_t>(now.tv_nsec) ^
                      (static_cast<std::uint64_t>(now.tv_sec) << 30) ^
                      (static_cast<std::uint64_t>(::getpid()) << 16) ^
                      (temp_counter_.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    // splitmix64's finaliser spreads every input bit over the result.
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    std::string suffix(6, '0');
    for (char& c : suffix) {
      c = kChars[x % 62];
      x /= 62;
    }
    return suffix;
  }

  std::string root_;
  std::vector<std::string> real_root_;  // components
  bool has_real_root_ = false;
  int root_fd_ = -1;
  const bool walk_only_;
  std::atomic<bool> no_openat2_{false};
  std::atomic<std::uint64_t> temp_counter_{0};
};

}  // namespace

std::unique_ptr<FileSystem> NewFileSystem(const std::string& root,
                                          FileSystemOptions options) {
  return std::make_unique<PosixFileSystem>(root, options);
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsSameFolder(const std::string& a, const std::string& b) {
  struct stat sa;
  struct stat sb;
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
         S_ISDIR(sa.st_mode) && S_ISDIR(sb.st_mode) && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

bool IsSpecialFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode) &&
         !S_ISREG(st.st_mode);
}

namespace {

class PosixSpecialFile final : public SpecialFile {
 public:
  PosixSpecialFile(std::string path, int fd)
      : path_(std::move(path)), fd_(fd) {}
  ~PosixSpecialFile() override { ::close(fd_); }
  PosixSpecialFile(const PosixSpecialFile&) = delete;
  PosixSpecialFile& operator=(const PosixSpecialFile&) = delete;

  void Write(const std::function<bool(std::string& piece)>& next) override {
    std::string piece;
    while (next(piece)) {
      const char* p = piece.data();
      std::size_t left = piece.size();
      while (left > 0) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ThrowWriteError(path_, n < 0 ? errno : EIO);
        p += n;
        left -= static_cast<std::size_t>(n);
      }
    }
  }

 private:
  std::string path_;
  int fd_;
};

}  // namespace

std::unique_ptr<SpecialFile> OpenSpecialFile(const std::string& path) {
  // No O_CREAT: a special file that went away is not made a regular one.
  // O_NONBLOCK: a FIFO that no process reads fails now (ENXIO) rather than
  // holding the run until one does; the writes later may wait for it.
  const int fd =
      ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    ThrowCannotCreate(path, error,
                      error == ENXIO ? "no process reads the FIFO" : "");
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return std::make_unique<PosixSpecialFile>(path, fd);
}

bool LiesInsideFolder(const std::string& path, const std::string& root) {
  char* real_path = ::realpath(path.c_str(), nullptr);
  char* real_root = ::realpath(root.c_str(), nullptr);
  bool inside = false;
  if (real_path != nullptr && real_root != nullptr) {
    const std::string_view p(real_path);
    std::string_view r(real_root);
    if (r == "/") r = "";
    inside = p.substr(0, r.size()) == r &&
             (p.size() == r.size() || p[r.size()] == '/');
  }
  ::free(real_path);
  ::free(real_root);
  return inside;
}

}  // namespace quillon
