// <windows.h> comes first: the other Windows headers rely on it.
#include <windows.h>

#include <shellapi.h>

#include <climits>
#include <string>

#include "platform/message_way.h"
#include "platform/process.h"
#include "platform/wide_text_win32.h"

namespace quillon {
namespace {

HANDLE StandardHandle(Stream stream) {
  return ::GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE
                                                  : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) {
  DWORD mode;
  return ::GetConsoleMode(handle, &mode) != 0;
}

StreamTarget TargetOf(HANDLE handle) {
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return StreamTarget::kNone;
  }
  return IsConsole(handle) ? StreamTarget::kConsole : StreamTarget::kRedirected;
}

// Taken once: the answer does not change during a run.
MessageWay WayOfThisProcess() {
  static const MessageWay way = [] {
    StartFacts facts;
    facts.output = TargetOf(::GetStdHandle(STD_OUTPUT_HANDLE));
    facts.error = TargetOf(::GetStdHandle(STD_ERROR_HANDLE));
    DWORD ids[4];
    facts.console_processes =
        ::GetConsoleWindow() != nullptr
            ? static_cast<int>(::GetConsoleProcessList(ids, 4))
            : 0;
    return ChooseMessageWay(facts);
  }();
  return way;
}

bool WriteBytes(HANDLE handle, std::string_view text) {
  while (!text.empty()) {
    const DWORD chunk =
        text.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(text.size());
    DWORD written = 0;
    if (!::WriteFile(handle, text.data(), chunk, &written, nullptr) ||
        written == 0) {
      return false;
    }
    text.remove_prefix(written);
  }
  return true;
}

}  // namespace

char FolderSeparator() { return '\\'; }

bool IsPathSeparator(char c) { return c == '\\' || c == ':'; }

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) {
    if (argc < 1) return {};
    return std::vector<std::string>(argv + 1, argv + argc);
  }
  std::vector<std::string> args;
  for (int i = 1; i < count; ++i) {
    // A lone surrogate cannot be held in UTF-8; such an argument names
    // nothing the program could open, and is kept as "?" marks.
    args.push_back(ToUtf8(wide[i]).value_or(
        std::string(std::wstring_view(wide[i]).size(), '?')));
  }
  ::LocalFree(wide);
  return args;
}

std::string OwnExecutablePath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(),
                                         static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
  return ToUtf8(path).value_or(std::string());
}

bool WriteToTerminal(Stream stream, std::string_view text, std::string* error) {
  const HANDLE handle = StandardHandle(stream);
  const auto failed = [error](DWORD code) {
    if (error != nullptr) *error = SystemMessage(code);
    return false;
  };
  if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
    return failed(ERROR_INVALID_HANDLE);
  }
  if (!IsConsole(handle)) {
    return WriteBytes(handle, text) || failed(::GetLastError());
  }
  // A console shows characters, whatever its code page: names are UTF-8.
  std::wstring wide = ToWide(text);
  std::wstring_view left(wide);
  while (!left.empty()) {
    const DWORD chunk =
        left.size() > 8192 ? 8192 : static_cast<DWORD>(left.size());
    DWORD written = 0;
    if (!::WriteConsoleW(handle, left.data(), chunk, &written, nullptr) ||
        written == 0) {
      return failed(::GetLastError());
    }
    left.remove_prefix(written);
  }
  return true;
}

bool ShowMessageBox(Stream stream, std::string_view caption,
                    std::string_view text, std::string* error) {
  if (WayOfThisProcess() == MessageWay::kTerminal) {
    return WriteToTerminal(stream, MessageBoxAsText(caption, text), error);
  }
  // No owner window. The failure report is task-modal with a stop icon; the
  // completion message is a plain box.
  const UINT style =
      stream == Stream::kError ? MB_OK | MB_ICONSTOP | MB_TASKMODAL : MB_OK;
  return ::MessageBoxW(nullptr, ToWide(text).c_str(), ToWide(caption).c_str(),
                       style) != 0;
}

std::uintptr_t CodeOffset(std::uintptr_t address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(address), &module) ||
      module == nullptr) {
    return address;
  }
  return address - reinterpret_cast<std::uintptr_t>(module);
}

// Windows has no signals for these: a write to a closed pipe or a full disk
// fails with an error.
void IgnoreSignalsOfFailedWrites() {}

// The Windows heap is already one heap shared by all threads.
void ShareOneHeap() {}

void GiveBackFreeMemory() {}

void EndProcess(int exit_code) { ::ExitProcess(static_cast<UINT>(exit_code)); }

}  // namespace quillon
