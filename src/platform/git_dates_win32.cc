#include <windows.h>

#include <string>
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

}  // namespace

std::optional<std::string> RunGit(const std::string& folder,
                                  const std::vector<std::string>& args) {
  std::wstring line;
  AppendQuoted(line, L"git");
  AppendQuoted(line, L"-C");
  AppendQuoted(line, ToWide(folder));
  for (const std::string& arg : args) AppendQuoted(line, ToWide(arg));

  // git reads nothing and says nothing to the user: its complaints (no work
  // tree, no commits) become one warning of ours.
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  ScopedHandle read_end, write_end;
  if (!::CreatePipe(read_end.out(), write_end.out(), &inherit, 0) ||
      !::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0)) {
    return std::nullopt;
  }
  ScopedHandle nul(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                 OPEN_EXISTING, 0, nullptr));
  if (!nul.valid()) return std::nullopt;

  // Only these handles are passed on to git.
  HANDLE handles[] = {nul.get(), write_end.get()};
  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<char> attributes_memory(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(
      attributes_memory.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) {
    return std::nullopt;
  }
  const bool listed = ::UpdateProcThreadAttribute(
      attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
      sizeof handles, nullptr, nullptr);

  STARTUPINFOEXW startup = {};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = nul.get();
  startup.StartupInfo.hStdOutput = write_end.get();
  startup.StartupInfo.hStdError = nul.get();
  startup.lpAttributeList = listed ? attributes : nullptr;
  PROCESS_INFORMATION process = {};
  // No window of its own, also when the program was started without a
  // console. git is looked for as the system looks for any program.
  const BOOL started = ::CreateProcessW(
      nullptr, line.data(), nullptr, nullptr, TRUE,
      CREATE_NO_WINDOW | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), nullptr,
      nullptr, &startup.StartupInfo, &process);
  ::DeleteProcThreadAttributeList(attributes);
  write_end.Close();
  nul.Close();
  if (!started) return std::nullopt;
  ScopedHandle process_handle(process.hProcess);
  ::CloseHandle(process.hThread);

  std::string out;
  char buffer[65536];
  for (;;) {
    DWORD n = 0;
    if (!::ReadFile(read_end.get(), buffer, sizeof buffer, &n, nullptr) ||
        n == 0) {
      break;  // ERROR_BROKEN_PIPE: git has closed its end
    }
    out.append(buffer, n);
  }
  ::WaitForSingleObject(process_handle.get(), INFINITE);
  DWORD code = 1;
  if (!::GetExitCodeProcess(process_handle.get(), &code) || code != 0) {
    return std::nullopt;
  }
  return out;
}

}  // namespace quillon
