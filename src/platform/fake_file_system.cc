/*
 * Keeps the whole fake site in one map sorted by path, so a folder's children form a contiguous
 * run of keys after "dir/". Files and folders that tests add imply their parent folders. Reads,
 * listings and writes check the failure sets a test armed before touching the map, and reads and
 * listings are logged. Temporary files are ordinary map entries that Rename moves to the target's
 * key. The FileSystem overrides except LockFolder take mutex_, while the Add methods and Contents
 * do not, so a test builds the site before any crawl thread runs.
 */
#include "platform/fake_file_system.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>

#include "text/failure.h"

namespace quillon {

void FakeFileSystem::AddParents(const std::string& path) {
  // Each prefix ending before a '/' becomes a folder; insert leaves an existing entry alone, so
  // "a/b/c" adds "a" and "a/b" without replacing what is already there.
  for (std::size_t slash = path.find('/'); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    nodes_.insert(
        {path.substr(0, slash), {EntryKind::kFolder, {}, kDefaultTime}});
  }
}

void FakeFileSystem::AddFile(const std::string& path, std::string bytes,
                             std::int64_t mtime) {
  AddParents(path);
  // Overwrites any node already at `path`, folder or file.
  nodes_[path] = {EntryKind::kFile, std::move(bytes), mtime};
}

void FakeFileSystem::AddFolder(const std::string& path) {
  AddParents(path);
  nodes_[path] = {EntryKind::kFolder, {}, kDefaultTime};
}

void FakeFileSystem::AddOther(const std::string& path) {
  AddParents(path);
  nodes_[path] = {EntryKind::kOther, {}, kDefaultTime};
}

const std::string& FakeFileSystem::Contents(const std::string& path) const {
  auto it = nodes_.find(path);
  // Takes no lock and throws std::out_of_range for an unknown path; a folder gives empty contents.
  if (it == nodes_.end()) throw std::out_of_range("no file " + path);
  return it->second.bytes;
}

std::optional<std::vector<DirEntry>> FakeFileSystem::ListFolder(
    const std::string& dir) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Logged before any check, so failed listings appear in list_log() too.
  list_log_.push_back(dir);
  if (list_failures_.count(dir) != 0) return std::nullopt;
  if (!dir.empty()) {
    auto it = nodes_.find(dir);
    if (it == nodes_.end() || it->second.kind != EntryKind::kFolder) {
      return std::nullopt;
    }
  }
  // "" lists the site folder, which needs no node of its own.
  const std::string prefix = dir.empty() ? "" : dir + "/";
  std::vector<DirEntry> entries;
  // For dir "a" with keys "a/b", "a/b/c" and "a/x", all share the prefix "a/"; "b/c" holds a slash
  // and is skipped, leaving b and x.
  for (auto it = nodes_.lower_bound(prefix);
       it != nodes_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
       ++it) {
    const std::string rest = it->first.substr(prefix.size());
    if (rest.empty() || rest.find('/') != std::string::npos) continue;
    entries.push_back({rest, it->second.kind});
  }
  return entries;
}

std::int64_t FakeFileSystem::ReadFile(const std::string& path,
                                      ReadBuffer& buffer) {
  std::lock_guard<std::mutex> lock(mutex_);
  read_log_.push_back(path);
  auto error = read_errors_.find(path);
  auto it = nodes_.find(path);
  // A missing path with no armed error is handled as ENOENT, and that entry stays in read_errors_.
  // An armed error wins even when the file exists.
  if (error == read_errors_.end() && it == nodes_.end()) {
    error = read_errors_.emplace(path, ENOENT).first;
  }
  if (error != read_errors_.end()) {
    const int e = error->second;
    std::string message = e == ENOENT   ? "File not found"
                          : e == EACCES ? "File access denied"
                                        : "I/O error " + std::to_string(e);
    throw Failure(FailureKind::kInOutError, message, path);
  }
  const std::string& bytes = it->second.bytes;
  // Size 0 first, so Reserve copies none of the previous file's bytes when it grows.
  buffer.set_size(0);
  buffer.Reserve(bytes.size());
  if (!bytes.empty()) std::memcpy(buffer.data(), bytes.data(), bytes.size());
  buffer.set_size(bytes.size());
  return it->second.mtime;
}

std::optional<std::int64_t> FakeFileSystem::ModificationTime(
    const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = nodes_.find(path);
  // An armed stat failure gives nullopt even for a path that exists.
  if (it == nodes_.end() || stat_failures_.count(path)) return std::nullopt;
  return it->second.mtime;
}

bool FakeFileSystem::FileExistsFollowingLinks(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto it = nodes_.find(path);
  return it != nodes_.end() && it->second.kind == EntryKind::kFile;
}

std::string FakeFileSystem::WriteTemporary(
    const std::string& target, const std::vector<std::string>& pieces) {
  std::string bytes;
  for (const auto& p : pieces) bytes += p;
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = nodes_.find(target);
  if (create_failures_.count(target) ||
      (it != nodes_.end() && it->second.kind == EntryKind::kFolder)) {
    throw Failure(FailureKind::kFileCreateError, "Cannot create file " + target,
                  target);
  }
  if (write_failures_.count(target)) {
    throw Failure(FailureKind::kStreamWriteError, "Stream write error", target);
  }
  char unique[8];
  // The counter wraps at a million: the seventh call gives "000007", six digits plus the
  // terminator filling the eight bytes. For target "a/x.xml" the name is
  // "a/.x.xml.quillon-tmp-000007".
  std::snprintf(unique, sizeof unique, "%06d", ++temp_counter_ % 1000000);
  const std::string temp = TemporaryFileName(target, unique);
  nodes_[temp] = {EntryKind::kFile, bytes, kDefaultTime};
  return temp;
}

void FakeFileSystem::Rename(const std::string& from, const std::string& to) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = nodes_.find(from);
  if (it == nodes_.end()) {
    throw Failure(FailureKind::kFileCreateError, "Cannot create file " + to,
                  to);
  }
  // The node keeps its bytes and time and replaces whatever was at `to`.
  Node node = std::move(it->second);
  nodes_.erase(it);
  nodes_[to] = std::move(node);
}

bool FakeFileSystem::Remove(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  return nodes_.erase(path) != 0;
}

FileSystem::LockResult FakeFileSystem::LockFolder(
    std::chrono::seconds wait, const std::function<void()>& waiting) {
  LockResult result;
  // Null lock with held_elsewhere false: the outputs are written without a lock.
  if (no_lock_) return result;
  if (lock_held_ != LockHeld::kNo) {
    // With kForAWhile and a positive wait, `waiting` runs and the lock is then taken below.
    // lock_held_ is not cleared, so every later call waits again.
    if (wait.count() > 0 && waiting) waiting();
    if (wait.count() <= 0 || lock_held_ == LockHeld::kForever) {
      result.held_elsewhere = true;
      return result;
    }
  }
  ++locks_taken_;
  result.lock = std::make_unique<FolderLock>();
  return result;
}

}  // namespace quillon
