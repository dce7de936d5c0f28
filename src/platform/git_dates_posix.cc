#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/git_dates.h"

extern char** environ;

namespace quillon {
namespace {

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

}  // namespace

std::optional<std::string> RunGit(const std::string& folder,
                                  const std::vector<std::string>& args) {
  const std::optional<std::string> program = FindGit();
  if (!program) return std::nullopt;
  std::vector<std::string> words = {"git", "-C", folder};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<std::string> environment = GitEnvironment();
  const std::vector<char*> argv = Pointers(words);
  const std::vector<char*> envp = Pointers(environment);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // git reads nothing and says nothing to the user: its complaints (no
  // work tree, no commits) become one warning of ours.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                   O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned =
      ::posix_spawn(&pid, program->c_str(), &actions, nullptr, argv.data(),
                    envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  if (spawned != 0) {
    ::close(pipe_fds[0]);
    return std::nullopt;
  }
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

}  // namespace quillon
