#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/git_dates.h"

extern char** environ;

namespace quillon {
namespace {

using Clock = std::chrono::steady_clock;

// The git program: the first executable file named git in an absolute
// folder of the PATH. A relative folder, and the empty entry that stands for
// the current folder, are passed over: a run started in the site folder
// must not take a program of the site for git.
std::optional<std::string> FindGit() {
  const char* path = ::getenv("PATH");
  std::string_view folders = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t end = folders.find(':');
    const std::string_view folder = folders.substr(0, end);
    if (!folder.empty() && folder.front() == '/') {
      std::string candidate(folder);
      candidate += "/git";
      struct stat st;
      if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
          ::access(candidate.c_str(), X_OK) == 0) {
        return candidate;
      }
    }
    if (end == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

// The caller's environment less every GIT_* variable (GIT_DIR, GIT_CONFIG_*,
// GIT_EXTERNAL_DIFF...: each would change what git reads or runs), with an
// empty list of allowed transports, so that git fetches nothing: a partial
// clone would otherwise fetch missing objects from a remote whose
// configuration names the program to run.
std::vector<std::string> GitEnvironment() {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    if (variable.substr(0, 4) != "GIT_") variables.emplace_back(variable);
  }
  variables.emplace_back("GIT_ALLOW_PROTOCOL=");
  return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// `fd`, moved above the standard streams when it is one of their numbers
// (a stream the program was started without), so that setting up git's
// streams cannot overwrite it. -1 on failure.
int AboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  ::close(fd);
  return moved;
}

class ScopedFd {
 public:
  explicit ScopedFd(int fd = -1) : fd_(fd) {}
  ~ScopedFd() { Close(); }
  ScopedFd(const ScopedFd&) = delete;
  ScopedFd& operator=(const ScopedFd&) = delete;
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// In the child between fork and exec: only async-signal-safe calls, as the
// parent may have other threads whose locks the child inherits taken.
[[noreturn]] void ExecGit(pid_t parent, int null_fd, int out_fd,
                          const char* program, char* const* argv,
                          char* const* envp) {
  // A process group of its own, which the parent kills as one: git and
  // whatever it starts.
  ::setpgid(0, 0);
  // Killed when the thread that started it ends, however the program ends.
  // The parent may have ended before this call: then the child has been
  // handed to another process already.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
    ::_exit(127);
  }
  if (::dup2(null_fd, STDIN_FILENO) < 0 || ::dup2(out_fd, STDOUT_FILENO) < 0 ||
      ::dup2(null_fd, STDERR_FILENO) < 0) {
    ::_exit(127);
  }
  // Signals the program ignores or blocks would stay so in git.
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(SIGPIPE, &default_action, nullptr);
  ::sigaction(SIGXFSZ, &default_action, nullptr);
  sigset_t none;
  ::sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(program, argv, envp);
  ::_exit(127);
}

// Whether `pid` has ended, without reaping it: while it is a zombie its
// process group keeps its number, so that killing the group can hit no
// other process.
bool Ended(pid_t pid) {
  siginfo_t info = {};
  while (::waitid(P_PID, static_cast<id_t>(pid), &info,
                  WEXITED | WNOHANG | WNOWAIT) != 0) {
    if (errno != EINTR) return true;
  }
  return info.si_pid != 0;
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::int64_t>(left.count(), 0, INT_MAX));
}

}  // namespace

GitReply RunGit(const std::string& folder, const std::vector<std::string>& args,
                std::chrono::milliseconds time_limit) {
  const Clock::time_point deadline = Clock::now() + time_limit;
  GitReply reply;
  // Everything the child needs is made before the fork.
  const std::optional<std::string> program = FindGit();
  if (!program) return reply;
  std::vector<std::string> words = {"git", "-C", folder};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> environment = GitEnvironment();
  const std::vector<char*> argv = Pointers(words);
  const std::vector<char*> envp = Pointers(environment);

  // git reads nothing and says nothing to the user: its complaints (no
  // work tree, no commits) become one warning of ours.
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return reply;
  ScopedFd read_end(AboveStandardStreams(pipe_fds[0]));
  ScopedFd write_end(AboveStandardStreams(pipe_fds[1]));
  ScopedFd null_fd(
      AboveStandardStreams(::open("/dev/null", O_RDWR | O_CLOEXEC)));
  if (read_end.get() < 0 || write_end.get() < 0 || null_fd.get() < 0) {
    return reply;
  }
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ExecGit(parent, null_fd.get(), write_end.get(), program->c_str(),
            argv.data(), envp.data());
  }
  write_end.Close();
  null_fd.Close();
  if (pid < 0) return reply;
  // Also here, so that the group exists before any kill, whichever of the
  // two runs first.
  ::setpgid(pid, pid);

  std::string out;
  bool late = false;
  char buffer[65536];
  while (true) {
    pollfd readable = {read_end.get(), POLLIN, 0};
    const int ready = ::poll(&readable, 1, MillisecondsUntil(deadline));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) {
      late = true;
      break;
    }
    const ssize_t n =
        ready < 0 ? -1 : ::read(read_end.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  read_end.Close();
  // git ends just after it closes its output; it is given what is left of
  // its time.
  for (auto pause = std::chrono::milliseconds(1); !late && !Ended(pid);
       pause = std::min(pause * 2, std::chrono::milliseconds(50))) {
    if (Clock::now() >= deadline) {
      late = true;
      break;
    }
    std::this_thread::sleep_for(pause);
  }
  // Whatever of the group is still running goes: git when late, and what it
  // may have left behind.
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (late) {
    reply.timed_out = time_limit;
    return reply;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) reply.out = std::move(out);
  return reply;
}

}  // namespace quillon
