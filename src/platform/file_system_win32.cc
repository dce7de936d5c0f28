#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwchar>
#include <cwctype>
#include <functional>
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
    case ERROR_FILE_NOT_FOUND:
      message = "File not found";
      break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      message = "Invalid filename";
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      message = "Too many open files";
      break;
    case ERROR_ACCESS_DENIED:
      message = "File access denied";
      break;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
      message = "Disk full";
      break;
    default:
      break;
  }
  throw Failure(FailureKind::kInOutError,
                message ? message : "I/O error " + std::to_string(error), path,
                SystemMessage(error));
}

// `error` is the system error code that made the file impossible to create.
[[noreturn]] void ThrowCannotCreate(const std::string& target, DWORD error,
                                    std::string cause = {}) {
  if (cause.empty()) cause = SystemMessage(error);
  throw Failure(FailureKind::kFileCreateError, "Cannot create file " + target,
                target, std::move(cause));
}

[[noreturn]] void ThrowWriteError(const std::string& target, DWORD error) {
  throw Failure(FailureKind::kStreamWriteError, "Stream write error", target,
                SystemMessage(error));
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

// Writes all of `data` to `file`, in pieces WriteFile can take; false when a
// write fails or stops short.
bool WriteAll(HANDLE file, std::string_view data) {
  while (!data.empty()) {
    const DWORD chunk =
        data.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(data.size());
    DWORD written = 0;
    if (!::WriteFile(file, data.data(), chunk, &written, nullptr) ||
        written == 0) {
      return false;
    }
    data.remove_prefix(written);
  }
  return true;
}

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
  if (stem.size() >= 4 &&
      (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0)) {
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

// The site folder's lock: a named mutex, named after the folder's volume and
// file index, so that every spelling of the folder's path (a junction, a
// short name, another case) meets the same one. A folder cannot be locked
// with LockFileEx, and a lock file would stay behind in the site; the mutex
// leaves nothing, and when a run ends without releasing it, however it
// ends, the system hands it to the next run as abandoned.
class Win32FolderLock final : public FolderLock {
 public:
  explicit Win32FolderLock(HANDLE mutex) : mutex_(mutex) {}
  ~Win32FolderLock() override {
    ::ReleaseMutex(mutex_);
    ::CloseHandle(mutex_);
  }
  Win32FolderLock(const Win32FolderLock&) = delete;
  Win32FolderLock& operator=(const Win32FolderLock&) = delete;

 private:
  HANDLE mutex_;
};

// Six letters or digits for a temporary file's name, different from call to
// call and from process to process.
std::string UniqueLetters(std::uint64_t seed) {
  static constexpr char kLetters[] =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  // splitmix64: spreads the seed's bits over all six letters.
  std::uint64_t z = seed + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  std::string letters(6, '0');
  for (char& c : letters) {
    c = kLetters[z % 62];
    z /= 62;
  }
  return letters;
}

class Win32FileSystem final : public FileSystem {
 public:
  explicit Win32FileSystem(const std::string& root)
      : root_(VerbatimPath(root)) {
    ScopedHandle handle(::CreateFileW(
        root_.c_str(), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (handle.valid()) final_root_ = FinalPath(handle.get());
  }

  std::optional<std::vector<DirEntry>> ListFolder(
      const std::string& dir) override {
    return ListFolderMatching(dir, nullptr);
  }

  std::optional<std::vector<DirEntry>> ListFolderMatching(
      const std::string& dir, const NameFilter& keep) override {
    const std::wstring folder = Full(dir);
    if (!dir.empty()) {
      // A folder reached through a link that leads out of the site is not
      // listed. (Each page read is checked again on its own open handle.)
      ScopedHandle handle(OpenInside(folder, 0));
      if (!handle.valid()) return std::nullopt;
    }
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileExW(
        (folder + L"\\*").c_str(), FindExInfoBasic, &data,
        FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<DirEntry> entries;
    do {
      const std::wstring_view wide_name(data.cFileName);
      if (wide_name == L"." || wide_name == L"..") continue;
      // A name with a lone surrogate cannot be written in UTF-8, so no link
      // could name it: it is left out.
      std::optional<std::string> name = ToUtf8(wide_name);
      if (!name || (keep && !keep(*name))) continue;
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
    // The file opened is checked, not its name: a link or junction on the
    // way that leads out of the site folder names nothing.
    if (!IsInside(FinalPath(file.get()))) {
      ThrowReadError(ERROR_FILE_NOT_FOUND, path);
    }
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
        (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) |
        info.nFileSizeLow;
    buffer.set_size(0);
    buffer.Reserve(static_cast<std::size_t>(expected) + 1);
    std::size_t length = 0;
    for (;;) {
      if (length == buffer.capacity()) buffer.Reserve(length * 2);
      std::size_t space = buffer.capacity() - length;
      if (space > (1u << 30)) space = 1u << 30;
      DWORD n = 0;
      if (!::ReadFile(file.get(), buffer.data() + length,
                      static_cast<DWORD>(space), &n, nullptr)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_BROKEN_PIPE || error == ERROR_HANDLE_EOF) break;
        ThrowReadError(error, path);
      }
      if (n == 0) break;
      length += n;
      buffer.set_size(length);
      if (length == expected && n < space) break;
    }
    if (!file.Close()) ThrowReadError(::GetLastError(), path);
    return EpochSeconds(info.ftLastWriteTime);
  }

  std::optional<std::int64_t> ModificationTime(
      const std::string& path) override {
    if (HasReservedComponent(path)) return std::nullopt;
    ScopedHandle handle(OpenInside(Full(path), FILE_READ_ATTRIBUTES));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) {
      return std::nullopt;
    }
    return EpochSeconds(info.ftLastWriteTime);
  }

  bool FileExistsFollowingLinks(const std::string& path) override {
    if (HasReservedComponent(path)) return false;
    // Opened for its attributes alone, which follows links as a server
    // does.
    ScopedHandle handle(::CreateFileW(
        Full(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    return handle.valid() &&
           ::GetFileInformationByHandle(handle.get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  std::string WriteTemporary(const std::string& target,
                             const std::vector<std::string>& pieces) override {
    const DWORD attributes = ::GetFileAttributesW(Full(target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ThrowCannotCreate(target, ERROR_ACCESS_DENIED, "it is a folder");
    }
    if (attributes != INVALID_FILE_ATTRIBUTES &&
        (attributes & FILE_ATTRIBUTE_READONLY)) {
      ThrowCannotCreate(target, ERROR_ACCESS_DENIED, "the file is read-only");
    }
    std::string temp;
    ScopedHandle file(CreateTemporary(target, temp));
    if (!file.valid()) ThrowCannotCreate(target, ::GetLastError());
    bool ok = true;
    for (const std::string& piece : pieces) {
      if (!WriteAll(file.get(), piece)) {
        ok = false;
        break;
      }
    }
    if (ok) ok = ::FlushFileBuffers(file.get()) != 0;
    DWORD error = ok ? ERROR_SUCCESS : ::GetLastError();
    if (!file.Close() && ok) {
      ok = false;
      error = ::GetLastError();
    }
    if (!ok) {
      ::DeleteFileW(Full(temp).c_str());
      ThrowWriteError(target, error);
    }
    return temp;
  }

  void Rename(const std::string& from, const std::string& to) override {
    // Write-through: the rename is on disk when the call returns.
    if (!::MoveFileExW(Full(from).c_str(), Full(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      ThrowCannotCreate(to, ::GetLastError());
    }
  }

  bool Remove(const std::string& path) override {
    return ::DeleteFileW(Full(path).c_str()) != 0;
  }

  std::optional<std::string> FolderIdentity(const std::string& dir) override {
    ScopedHandle handle(OpenInside(Full(dir), 0));
    BY_HANDLE_FILE_INFORMATION info;
    if (!handle.valid() || !::GetFileInformationByHandle(handle.get(), &info)) {
      return std::nullopt;
    }
    return std::to_string(info.dwVolumeSerialNumber) + ":" +
           std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
  }

  LockResult LockFolder(std::chrono::seconds wait,
                        const std::function<void()>& waiting) override {
    LockResult result;
    ScopedHandle folder(::CreateFileW(
        root_.c_str(), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info;
    if (!folder.valid() || !::GetFileInformationByHandle(folder.get(), &info)) {
      return result;
    }
    // Global: runs in other sessions (another user, a service) on the same
    // folder meet the same lock; where that namespace is closed to the
    // program, runs in its own session do.
    wchar_t name[96];
    HANDLE mutex = nullptr;
    for (const wchar_t* space : {L"Global", L"Local"}) {
      std::swprintf(name, sizeof name / sizeof name[0],
                    L"%ls\\quillon-folder-%08lx-%08lx%08lx", space,
                    static_cast<unsigned long>(info.dwVolumeSerialNumber),
                    static_cast<unsigned long>(info.nFileIndexHigh),
                    static_cast<unsigned long>(info.nFileIndexLow));
      mutex = ::CreateMutexW(nullptr, FALSE, name);
      if (mutex != nullptr) break;
    }
    if (mutex == nullptr) return result;
    DWORD outcome = ::WaitForSingleObject(mutex, 0);
    if (outcome == WAIT_TIMEOUT && wait.count() > 0) {
      if (waiting) waiting();
      const auto ms = std::min<long long>(wait.count(), 86400LL * 7) * 1000;
      outcome = ::WaitForSingleObject(mutex, static_cast<DWORD>(ms));
    }
    if (outcome == WAIT_TIMEOUT) {
      ::CloseHandle(mutex);
      result.held_elsewhere = true;
      return result;
    }
    // Abandoned: the run that held it ended without letting go; the lock is
    // ours now, and its temporary files are leftovers.
    if (outcome != WAIT_OBJECT_0 && outcome != WAIT_ABANDONED) {
      ::CloseHandle(mutex);
      return result;
    }
    result.lock = std::make_unique<Win32FolderLock>(mutex);
    return result;
  }

  void CheckListable(const std::string& dir,
                     const std::string& shown) override {
    WIN32_FIND_DATAW found;
    const HANDLE find = ::FindFirstFileW((Full(dir) + L"\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      if (error != ERROR_FILE_NOT_FOUND) ThrowReadError(error, shown);
      return;
    }
    ::FindClose(find);
  }

 private:
  // Opens a file or folder (links followed) for `access`; invalid when it
  // cannot be opened or when what it leads to lies outside the site folder.
  HANDLE OpenInside(const std::wstring& path, DWORD access) const {
    const HANDLE handle = ::CreateFileW(
        path.c_str(), access,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return handle;
    if (!IsInside(FinalPath(handle))) {
      ::CloseHandle(handle);
      return INVALID_HANDLE_VALUE;
    }
    return handle;
  }

  // True when `path` (a final path, links resolved) is the site folder or
  // lies under it.
  bool IsInside(const std::wstring& path) const {
    if (final_root_.empty() || path.empty()) return false;
    return SameTextIgnoringCase(path, final_root_) ||
           (path.size() > final_root_.size() &&
            SameTextIgnoringCase(
                std::wstring_view(path).substr(0, final_root_.size()),
                final_root_) &&
            (final_root_.back() == L'\\' || path[final_root_.size()] == L'\\'));
  }

  // A new file next to `target`, named as TemporaryFileName says, so that a
  // later run knows it for a leftover; INVALID_HANDLE_VALUE when none can be
  // made. CREATE_NEW never opens what is there already, a link included.
  HANDLE CreateTemporary(const std::string& target, std::string& temp) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::uint64_t seed =
          (static_cast<std::uint64_t>(::GetCurrentProcessId()) << 40) ^
          (static_cast<std::uint64_t>(next_temporary_++) << 20) ^
          ::GetTickCount64();
      // Beside the target, also when a full path names it with "\".
      std::string slashed = target;
      std::replace(slashed.begin(), slashed.end(), '\\', '/');
      temp = TemporaryFileName(slashed, UniqueLetters(seed));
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
    // An output named by its full path (C:\out\links.json, \\host\share\x,
    // \out\links.json) lies where it says.
    if ((path.size() >= 2 && path[1] == ':') || path[0] == '/' ||
        path[0] == '\\') {
      return VerbatimPath(path);
    }
    std::wstring wide = ToWide(path);
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    return root_ + L"\\" + wide;
  }

  // The kind of what a symbolic link or junction leads to. A link that
  // dangles, loops or leads out of the site folder names nothing the crawl
  // may read.
  EntryKind FollowedKind(const std::wstring& link) const {
    ScopedHandle target(OpenInside(link, 0));
    if (!target.valid()) return EntryKind::kOther;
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

bool IsSpecialFile(const std::string& path) {
  // A device name ("NUL", "con.txt") names the device in any folder.
  const std::size_t slash = path.find_last_of("/\\:");
  if (IsReservedName(slash == std::string::npos
                         ? std::string_view(path)
                         : std::string_view(path).substr(slash + 1))) {
    return true;
  }
  ScopedHandle handle(::CreateFileW(
      ToWide(path).c_str(), 0,
      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return false;
  // A pipe or a console: not a file on disk, nor a folder.
  return ::GetFileType(handle.get()) != FILE_TYPE_DISK;
}

namespace {

class Win32SpecialFile final : public SpecialFile {
 public:
  Win32SpecialFile(std::string path, HANDLE file)
      : path_(std::move(path)), file_(file) {}
  ~Win32SpecialFile() override { ::CloseHandle(file_); }
  Win32SpecialFile(const Win32SpecialFile&) = delete;
  Win32SpecialFile& operator=(const Win32SpecialFile&) = delete;

  void Write(const std::function<bool(std::string& piece)>& next) override {
    std::string piece;
    while (next(piece)) {
      if (!WriteAll(file_, piece)) ThrowWriteError(path_, ::GetLastError());
    }
  }

 private:
  std::string path_;
  HANDLE file_;
};

}  // namespace

std::unique_ptr<SpecialFile> OpenSpecialFile(const std::string& path) {
  // OPEN_EXISTING: a special file that went away is not made a regular one.
  // A pipe that no process serves cannot be opened: that fails now.
  const HANDLE file = ::CreateFileW(ToWide(path).c_str(), GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) ThrowCannotCreate(path, ::GetLastError());
  return std::make_unique<Win32SpecialFile>(path, file);
}

bool LiesInsideFolder(const std::string& path, const std::string& root) {
  // Both by their final paths, links and junctions resolved.
  const auto final_path = [](const std::string& folder) -> std::wstring {
    ScopedHandle handle(::CreateFileW(
        ToWide(folder).c_str(), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return {};
    wchar_t buffer[32768];
    const DWORD n = ::GetFinalPathNameByHandleW(
        handle.get(), buffer, sizeof buffer / sizeof buffer[0], 0);
    if (n == 0 || n >= sizeof buffer / sizeof buffer[0]) return {};
    return std::wstring(buffer, n);
  };
  std::wstring inner = final_path(path);
  std::wstring outer = final_path(root);
  if (inner.empty() || outer.empty()) return false;
  if (outer.back() == L'\\') outer.pop_back();
  return inner.size() >= outer.size() &&
         SameTextIgnoringCase(std::wstring_view(inner).substr(0, outer.size()),
                              outer) &&
         (inner.size() == outer.size() || inner[outer.size()] == L'\\');
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = ::GetFileAttributesW(ToWide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsSameFolder(const std::string& a, const std::string& b) {
  // A folder is known by its volume and file index, whatever path (or
  // junction) leads to it.
  const auto identity = [](const std::string& path,
                           BY_HANDLE_FILE_INFORMATION& info) {
    ScopedHandle handle(::CreateFileW(
        ToWide(path).c_str(), 0,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return handle.valid() &&
           ::GetFileInformationByHandle(handle.get(), &info) &&
           (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  };
  BY_HANDLE_FILE_INFORMATION ia;
  BY_HANDLE_FILE_INFORMATION ib;
  return identity(a, ia) && identity(b, ib) &&
         ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber &&
         ia.nFileIndexHigh == ib.nFileIndexHigh &&
         ia.nFileIndexLow == ib.nFileIndexLow;
}

}  // namespace quillon
