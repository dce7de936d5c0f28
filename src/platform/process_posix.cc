#include <dlfcn.h>
#include <signal.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/message_way.h"
#include "platform/process.h"

namespace quillon {

std::string OwnExecutablePath() {
  std::string buffer(PATH_MAX, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0) return {};
  buffer.resize(static_cast<std::size_t>(n));
  return buffer;
}

char FolderSeparator() { return '/'; }

bool IsPathSeparator(char c) { return c == '/'; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return std::vector<std::string>(argv + 1, argv + argc);
}

bool WriteToTerminal(Stream stream, std::string_view text, std::string* error) {
  const int fd = stream == Stream::kOutput ? STDOUT_FILENO : STDERR_FILENO;
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (error != nullptr) *error = std::strerror(n < 0 ? errno : EIO);
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool ShowMessageBox(Stream stream, std::string_view caption,
                    std::string_view text, std::string* error) {
  // No window here: the box is its text on the terminal.
  return WriteToTerminal(stream, MessageBoxAsText(caption, text), error);
}

std::uintptr_t CodeOffset(std::uintptr_t address) {
  Dl_info info;
  if (::dladdr(reinterpret_cast<void*>(address), &info) == 0 ||
      info.dli_fbase == nullptr) {
    return address;
  }
  return address - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

void IgnoreSignalsOfFailedWrites() {
  ::signal(SIGPIPE, SIG_IGN);
  ::signal(SIGXFSZ, SIG_IGN);
}

void ShareOneHeap() {
#if defined(M_ARENA_MAX)
  ::mallopt(M_ARENA_MAX, 1);
#endif
#if defined(M_MMAP_THRESHOLD)
  // glibc raises the size from which blocks get their own pages each time
  // such a block is freed, up to 32 MiB; the large arrays of the link
  // report then come from the heap, where the memory they leave stays with
  // the process. A fixed size keeps the heavy chain's peak with --check
  // 3% lower, at no cost in time on any row.
  ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
}

void GiveBackFreeMemory() {
#if defined(__GLIBC__)
  // Memory given back is lent again page by page, each one a fault, when
  // the run grows anew: a little is better kept.
#if __GLIBC_PREREQ(2, 33)
  constexpr std::size_t kWorthGivingBack = std::size_t{32} << 20;
  if (::mallinfo2().fordblks < kWorthGivingBack) return;
#endif
  ::malloc_trim(0);
#endif
}

void EndProcess(int exit_code) { std::_Exit(exit_code); }

}  // namespace quillon
