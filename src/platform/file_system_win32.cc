#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cwctype>
#include <memory>
#include <string>

#include "platform/file_system.h"
#include "platform/wide_text_win32.h"
#include "text/failure.h"

namespace quillon {
namespace {

// Turns the system error code of a failed open or read into the failure the
// user sees.
[[noreturn]] void ThrowReadError(DWORD error, const std::string& path) {
  const char* message = nullptr;
  switch (error) {
    case ERROR_FILE_NOT_FOUND: message = "File not found"; break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: message = "Invalid filename"; break;
    case ERROR_TOO_MANY_OPEN_FILES: message = "Too many open files"; break;
    case ERROR_ACCESS_DENIED: message = "File access denied"; break;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL: message = "Disk full"; break;
    default: break;
  }
  throw Failure(FailureKind::kInOutError,
                message ? message : "I/O error " + std::to_string(error),
                path);
}

[[noreturn]] void ThrowCannotCreate(const std::string& target) {
  throw Failure(FailureKind::kFileCreateError, "Cannot create file " + target,
                target);
}

class ScopedHandle {
 public:
  explicit ScopedHandle(HANDLE handle) : handle_(handle) {}
  ~ScopedHandle() {
    if (valid()) ::CloseHandle(handle_);
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  bool valid() const {
    return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr;
  }
  HANDLE get() const { return handle_; }
  // Closes the handle; false when closing failed.
  bool Close() {
    const HANDLE handle = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    return ::CloseHandle(handle) != 0;
  }

 private:
  HANDLE handle_;
};

// Seconds since the epoch of a file time.
std::int64_t EpochSeconds(const FILETIME& ft) {
  const auto ticks = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
  // Rounded down, also before 1970.
  std::int64_t seconds = ticks / 10000000;
  if (ticks % 10000000 < 0) --seconds;
  return seconds - 11644473600;
}

// Names that Windows takes for a device in every folder, whatever follows
// the first dot: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9 (also with the
// superscript digits 1-3), CONIN$ and CONOUT$. Blanks before the dot do not
// count either. Opening "nul.htm" would read the device, not a page.
bool IsReservedName(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  for (char& c : stem) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL" ||
      stem == "CONIN$" || stem == "CONOUT$") {
    return true;
  }
  if (stem.size() >= 4 && (stem.compare(0, 3, "COM") == 0 ||
                           stem.compare(0, 3, "LPT") == 0)) {
    const std::string_view digit = std::string_view(stem).substr(3);
    return (digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') ||
           digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
  }
  return false;
}

// A name that no Windows file can have (a file system shared with another
// system may still hold one: "q?x.htm"). It cannot be opened by its name.
bool HasForbiddenCharacter(std::string_view name) {
  for (const char c : name) {
    if (static_cast<unsigned char>(c) < 32 ||
        std::string_view("<>:\"|?*\\").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

bool HasReservedComponent(std::string_view path) {
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    if (IsReservedName(path.substr(0, slash))) return true;
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return false;
}

// The absolute form of `path` with the "\\?\" prefix, under which Windows
// takes every name as it stands: no device names, no trimmed dots or
// blanks, no length limit.
std::wstring VerbatimPath(const std::string& path) {
  const std::wstring wide = ToWide(path.empty() ? "." : path);
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return wide;
  std::wstring full(n, L'\0');
  const DWORD m = ::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr);
  if (m == 0 || m >= n) return wide;
  full.resize(m);
  while (full.size() > 3 && full.back() == L'\\') full.pop_back();
  if (full.compare(0, 4, L"\\\\?\\") == 0) return full;
  if (full.compare(0, 2, L"\\\\") == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The final path of an open file or folder, links resolved; empty when it
// cannot be found.
std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  DWORD n = ::GetFinalPathNameByHandleW(handle, path.data(),
                                        static_cast<DWORD>(path.size()), 0);
  if (n >= path.size()) {
    path.resize(n);
    n = ::GetFinalPathNameByHandleW(handle, path.data(),
                                    static_cast<DWORD>(path.size()), 0);
  }
  if (n == 0 || n >= path.size()) return {};
  path.resize(n);
  return path;
}

bool SameTextIgnoringCase(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         ::CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                                static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}

class Win32FileSystem final : public FileSystem {
 public:
  explicit Win32FileSystem(const std::string& root)
      : root_(VerbatimPath(root)) {
    ScopedHandle handle(::CreateFileW(
        root_.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.valid()) final_root_ = FinalPath(handle.get());
  }

  std::optional<std::vector<DirEntry>> ListFolder(
      const std::string& dir) override {
    const std::wstring folder = Full(dir);
    WIN32_FIND_DATAW data;
    const HANDLE find =
        ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data,
                           FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<DirEntry> entries;
    do {
      const std::wstring_view wide_name(data.cFileName);
      if (wide_name == L"." || wide_name == L"..") continue;
      // A name with a lone surrogate cannot be written in UTF-8, so no link
      // could name it: it is left out.
      std::optional<std::string> name = ToUtf8(wide_name);
      if (!name) continue;
      EntryKind kind = EntryKind::kFile;
      if (IsReservedName(*name) || HasForbiddenCharacter(*name)) {
        kind = EntryKind::kOther;
      } else if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        kind = FollowedKind(folder + L"\\" + std::wstring(wide_name));
      } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        kind = EntryKind::kFolder;
      } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) {
        kind = EntryKind::kOther;
      }
      entries.push_back({std::move(*name), kind});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return entries;
  }

  std::int64_t ReadFile(const std::string& path, ReadBuffer& buffer) override {
    if (HasReservedComponent(path)) ThrowReadError(ERROR_FILE_NOT_FOUND, path);
    // Shared for reading only, as the page must not change while it is read.
    ScopedHandle file(::CreateFileW(Full(path).c_str(), GENERIC_READ,
                                    FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.valid()) ThrowReadError(::GetLastError(), path);
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(file.get(), &info)) {
      ThrowReadError(::GetLastError(), path);
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      ThrowReadError(ERROR_ACCESS_DENIED, path);
    }
    if (::GetFileType(file.get()) != FILE_TYPE_DISK) {
      ThrowReadError(ERROR_INVALID_FUNCTION, path);
    }
    const std::uint64_t expected =
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    buffer.set_size(0);
    buffer.Reserve(static_cast<std::size_t>(expected) + 1);
    std::size_t length = 0;
    for (;;) {
      if (length == buffer.capacity()) buffer.Reserve(length * 2);
      std::size_t room = buffer.capacity() - length;
      if (room > (1u << 30)) room = 1u << 30;
      DWORD n = 0;
      if (!::ReadFile(file.get(), buffer.data() + length,
                      static_cast<DWORD>(room), &n, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
        ThrowReadError(error, path);
      }
      if (n == 0) break;
      length += n;
      buffer.set_size(length);
      if (length == expected && n < room) break;
    }
    if (!file.Close()) ThrowReadError(::GetLastError(), path);
    return EpochSeconds(info.ftLastWriteTime);
  }

  std::optional<std::int64_t> ModificationTime(
      const std::string& path) override {
    if (HasReservedComponent(path)) return std::nullopt;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!::GetFileAttributesExW(Full(path).c_str(), GetFileExInfoStandard,
                                &data)) {
      return std::nullopt;
    }
    return EpochSeconds(data.ftLastWriteTime);
  }

  std::string WriteTemporary(const std::string& target,
                             const std::vector<std::string>& pieces) override {
    const DWORD attributes = ::GetFileAttributesW(Full(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
      ThrowCannotCreate(target);
    }
    std::string temp;
    ScopedHandle file(CreateTemporary(target, temp));
    if (!file.valid()) ThrowCannotCreate(target);
    bool ok = true;
    for (const std::string& piece : pieces) {
      std::string_view left(piece);
      while (ok && !left.empty()) {
        const DWORD chunk = left.size() > (1u << 30)
                                ? (1u << 30)
                                : static_cast<DWORD>(left.size());
        DWORD written = 0;
        if (!::WriteFile(file.get(), left.data(), chunk, &written, nullptr) ||
            written == 0) {
          ok = false;
          break;
        }
        left.remove_prefix(written);
      }
    }
    if (ok) ok = ::FlushFileBuffers(file.get()) != 0;
    if (!file.Close()) ok = false;
    if (!ok) {
      ::DeleteFileW(Full(temp).c_str());
      throw Failure(FailureKind::kStreamWriteError, "Stream write error",
                    target);
    }
    return temp;
  }

  void Rename(const std::string& from, const std::string& to) override {
    // Write-through: the rename is on disk when the call returns.
    if (!::MoveFileExW(Full(from).c_str(), Full(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ThrowCannotCreate(to);
    }
  }

  bool Remove(const std::string& path) override {
    return ::DeleteFileW(Full(path).c_str()) != 0;
  }

 private:
  // A new file next to `target`, named "." + target + a suffix of this
  // process and a counter; INVALID_HANDLE_VALUE when none can be made.
  HANDLE CreateTemporary(const std::string& target, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      char suffix[32];
      std::snprintf(suffix, sizeof suffix, ".%lx%04x",
                    static_cast<unsigned long>(::GetCurrentProcessId()),
                    next_temporary_++ & 0xFFFFu);
      temp = "." + target + suffix;
      const HANDLE file =
          ::CreateFileW(Full(temp).c_str(), GENERIC_WRITE, 0, nullptr,
                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) return file;
      if (::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    return INVALID_HANDLE_VALUE;
  }

  std::wstring Full(const std::string& path) const {
    if (path.empty()) return root_;
    std::wstring wide = ToWide(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return root_ + L"\\" + wide;
  }

  // The kind of what a symbolic link or junction leads to. A link that
  // dangles, loops or leads out of the site folder names nothing the crawl
  // may read.
  EntryKind FollowedKind(const std::wstring& link) const {
    if (final_root_.empty()) return EntryKind::kOther;
    ScopedHandle target(::CreateFileW(
        link.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.valid()) return EntryKind::kOther;
    const std::wstring path = FinalPath(target.get());
    const bool inside =
        SameTextIgnoringCase(path, final_root_) ||
        (path.size() > final_root_.size() &&
         SameTextIgnoringCase(std::wstring_view(path).substr(0, final_root_.size()),
                              final_root_) &&
         (final_root_.back() == L'\\' || path[final_root_.size()] == L'\\'));
    if (!inside) return EntryKind::kOther;
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(target.get(), &info)) {
      return EntryKind::kOther;
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      return EntryKind::kFolder;
    }
    return ::GetFileType(target.get()) == FILE_TYPE_DISK ? EntryKind::kFile
                                                         : EntryKind::kOther;
  }

  std::wstring root_;        // verbatim ("\\?\") absolute path
  std::wstring final_root_;  // with links resolved, for the containment test
  std::atomic<unsigned> next_temporary_{0};
};

}  // namespace

// Every lookup here checks each component of the path, so the options that
// choose how POSIX systems look files up change nothing.
std::unique_ptr<FileSystem> NewFileSystem(const std::string& root,
                                          FileSystemOptions /*options*/) {
  return std::make_unique<Win32FileSystem>(root);
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace quillon
