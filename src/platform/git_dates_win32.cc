#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/git_dates.h"
#include "platform/wide_text_win32.h"

namespace quillon {
namespace {

// Appends `arg` to a command line so that the C runtime's parser, which git
// uses, gives it back as one argument unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& arg) {
  if (!line.empty()) line += L' ';
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
    line += arg;
    return;
  }
  line += L'"';
  for (auto it = arg.begin();; ++it) {
    std::size_t backslashes = 0;
    while (it != arg.end() && *it == L'\\') {
      ++it;
      ++backslashes;
    }
    if (it == arg.end()) {
      // Doubled, so that the closing quote stays a quote.
      line.append(backslashes * 2, L'\\');
      break;
    }
    if (*it == L'"') {
      line.append(backslashes * 2 + 1, L'\\');
    } else {
      line.append(backslashes, L'\\');
    }
    line += *it;
  }
  line += L'"';
}

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
  ~ScopedHandle() { Close(); }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }
  bool valid() const {
    return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE;
  }
  void Close() {
    if (valid()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_;
};

using Clock = std::chrono::steady_clock;

// An absolute folder: "C:\..." or "\\server\...". A folder relative to the
// current one (or to the current drive) is not.
bool IsAbsoluteFolder(std::wstring_view folder) {
  if (folder.size() >= 3 && folder[1] == L':' &&
      (folder[2] == L'\\' || folder[2] == L'/')) {
    return true;
  }
  return folder.size() >= 2 && (folder[0] == L'\\' || folder[0] == L'/') &&
         folder[1] == folder[0];
}

// The git program: git.exe in the first absolute folder of the PATH that
// holds one. The system's own search would look in the current folder
// first: a run started in the site folder must not take a program of the
// site for git.
std::optional<std::wstring> FindGit() {
  const DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring path(size, L'\0');
  path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
  std::wstring_view folders = path;
  while (true) {
    const std::size_t end = folders.find(L';');
    std::wstring_view folder = folders.substr(0, end);
    if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"') {
      folder = folder.substr(1, folder.size() - 2);
    }
    if (IsAbsoluteFolder(folder)) {
      std::wstring candidate(folder);
      if (candidate.back() != L'\\' && candidate.back() != L'/') {
        candidate += L'\\';
      }
      candidate += L"git.exe";
      const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return candidate;
      }
    }
    if (end == std::wstring_view::npos) return std::nullopt;
    folders.remove_prefix(end + 1);
  }
}

// A variable's name: up to the "=" that follows it ("=C:=C:\..." names
// "=C:", the current folder of drive C).
std::wstring_view NameOf(std::wstring_view variable) {
  return variable.substr(0, variable.find(L'=', 1));
}

// The caller's environment less every GIT_* variable (GIT_DIR, GIT_CONFIG_*,
// GIT_EXTERNAL_DIFF...: each would change what git reads or runs), with an
// empty list of allowed transports, so that git fetches nothing: a partial
// clone would otherwise fetch missing objects from a remote whose
// configuration names the program to run. As a block for CreateProcess:
// sorted by name, letter case ignored, each variable ending in a NUL and the
// whole in another.
std::wstring GitEnvironment() {
  std::vector<std::wstring> variables;
  if (wchar_t* block = ::GetEnvironmentStringsW()) {
    for (const wchar_t* at = block; *at != L'\0';) {
      const std::wstring_view variable = at;
      at += variable.size() + 1;
      const std::wstring_view name = NameOf(variable);
      if (name.size() >= 4 && ::CompareStringOrdinal(name.data(), 4, L"GIT_", 4,
                                                     TRUE) == CSTR_EQUAL) {
        continue;
      }
      variables.emplace_back(variable);
    }
    ::FreeEnvironmentStringsW(block);
  }
  variables.emplace_back(L"GIT_ALLOW_PROTOCOL=");
  std::stable_sort(variables.begin(), variables.end(),
                   [](const std::wstring& a, const std::wstring& b) {
                     const std::wstring_view x = NameOf(a), y = NameOf(b);
                     return ::CompareStringOrdinal(
                                x.data(), static_cast<int>(x.size()), y.data(),
                                static_cast<int>(y.size()),
                                TRUE) == CSTR_LESS_THAN;
                   });
  std::wstring block;
  for (const std::wstring& variable : variables) {
    block += variable;
    block += L'\0';
  }
  block += L'\0';
  return block;
}

DWORD MillisecondsUntil(Clock::time_point deadline) {
  const auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<DWORD>(
      std::clamp<std::int64_t>(left.count(), 0, INFINITE - 1));
}

// git's output, read on a thread of its own: a read from a pipe cannot wait
// for a deadline.
struct PipeReading {
  HANDLE pipe = nullptr;
  std::string out;
};

DWORD WINAPI ReadAll(void* parameter) {
  auto* reading = static_cast<PipeReading*>(parameter);
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(reading->pipe, buffer, sizeof buffer, &n, nullptr) ||
        n == 0) {
      break;  // ERROR_BROKEN_PIPE: every holder of the write end has closed it
    }
    reading->out.append(buffer, n);
  }
  return 0;
}

}  // namespace

GitReply RunGit(const std::string& folder, const std::vector<std::string>& args,
                std::chrono::milliseconds time_limit) {
  const Clock::time_point deadline = Clock::now() + time_limit;
  GitReply reply;
  const std::optional<std::wstring> program = FindGit();
  if (!program) return reply;
  std::wstring line;
  AppendQuoted(line, L"git");
  AppendQuoted(line, L"-C");
  AppendQuoted(line, ToWide(folder));
  for (const std::string& arg : args) AppendQuoted(line, ToWide(arg));
  std::wstring environment = GitEnvironment();

  // git and everything it starts belong to a job that ends them all when
  // its last handle closes: when the time is up, and when this program
  // ends, however it ends.
  ScopedHandle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.valid()) return reply;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation,
                                 &limits, sizeof limits)) {
    return reply;
  }

  // git reads nothing and says nothing to the user: its complaints (no work
  // tree, no commits) become one warning of ours.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  ScopedHandle read_end, write_end;
  if (!::CreatePipe(read_end.out(), write_end.out(), &inherit, 0) ||
      !::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) {
    return reply;
  }
  ScopedHandle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
  if (!nul.valid()) return reply;

  // Only these handles are passed on to git.
  HANDLE handles[] = {nul.get(), write_end.get()};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes_memory(size);
  auto* attributes =
      reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes_memory.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    return reply;
  }
  const bool listed = ::UpdateProcThreadAttribute(
      attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles, sizeof handles,
      nullptr, nullptr);

  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nul.get();
  startup.StartupInfo.hStdOutput = write_end.get();
  startup.StartupInfo.hStdError = nul.get();
  startup.lpAttributeList = listed ? attributes : nullptr;
  PROCESS_INFORMATION process = {};
  // No window of its own, also when the program was started without a
  // console. Started suspended, so that it starts nothing before it is in
  // the job.
  const BOOL started = ::CreateProcessW(
      program->c_str(), line.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT |
          (listed ? EXTENDED_STARTUPINFO_PRESENT : 0),
      environment.data(), nullptr, &startup.StartupInfo, &process);
  ::DeleteProcThreadAttributeList(attributes);
  write_end.Close();
  nul.Close();
  if (!started) return reply;
  ScopedHandle process_handle(process.hProcess);
  ScopedHandle thread_handle(process.hThread);
  if (!::AssignProcessToJobObject(job.get(), process_handle.get()) ||
      ::ResumeThread(thread_handle.get()) == static_cast<DWORD>(-1)) {
    ::TerminateProcess(process_handle.get(), 1);
    return reply;
  }

  PipeReading reading;
  reading.pipe = read_end.get();
  ScopedHandle reader(
      ::CreateThread(nullptr, 0, ReadAll, &reading, 0, nullptr));
  if (!reader.valid()) {
    ::TerminateJobObject(job.get(), 1);
    return reply;
  }
  const bool late =
      ::WaitForSingleObject(reader.get(), MillisecondsUntil(deadline)) !=
          WAIT_OBJECT_0 ||
      ::WaitForSingleObject(process_handle.get(),
                            MillisecondsUntil(deadline)) != WAIT_OBJECT_0;
  if (late) {
    // Ending the job closes every write end of the pipe, which ends the
    // read; a read that still waits is cancelled.
    ::TerminateJobObject(job.get(), 1);
    while (::WaitForSingleObject(reader.get(), 100) == WAIT_TIMEOUT) {
      ::CancelSynchronousIo(reader.get());
    }
    reply.timed_out = time_limit;
    return reply;
  }
  DWORD code = 1;
  if (::GetExitCodeProcess(process_handle.get(), &code) && code == 0) {
    reply.out = std::move(reading.out);
  }
  // Closing the job ends whatever git left running.
  return reply;
}

}  // namespace quillon
