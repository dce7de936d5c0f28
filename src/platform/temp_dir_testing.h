// Test helpers for the real file system: a fresh temporary folder, and
// files put in and read back by their UTF-8 names.
#ifndef QUILLON_PLATFORM_TEMP_DIR_TESTING_H_
#define QUILLON_PLATFORM_TEMP_DIR_TESTING_H_

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <system_error>

namespace quillon {

// A path from UTF-8 bytes, on every system (a plain std::string is taken in
// the ANSI code page on Windows).
inline std::filesystem::path PathOf(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A fresh temporary folder, removed with everything in it.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    std::random_device seed;
    std::mt19937_64 random(seed());
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path candidate =
          base / ("quillon-test-" + std::to_string(random() % 1000000000));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) {
        const std::u8string name = candidate.u8string();
        path_.assign(name.begin(), name.end());
        return;
      }
    }
  }
  ~ScopedTempDir() {
    std::error_code ec;
    std::filesystem::permissions(PathOf(path_),
                                 std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(PathOf(path_), ec);
  }
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  // UTF-8.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void Spit(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(PathOf(path).parent_path());
  std::ofstream(PathOf(path), std::ios::binary) << bytes;
}

// Sets a file's modification time, in seconds since the epoch.
inline void SetModificationTime(const std::string& path, std::int64_t seconds) {
  const auto time = std::chrono::file_clock::from_sys(
      std::chrono::sys_seconds(std::chrono::seconds(seconds)));
  std::filesystem::last_write_time(PathOf(path), time);
}

}  // namespace quillon

#endif  // QUILLON_PLATFORM_TEMP_DIR_TESTING_H_
