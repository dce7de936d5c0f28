// The file-system primitives the program needs, behind an interface so that
// tests can run the crawl and the output on an in-memory site.
//
// Paths given to a FileSystem are real paths relative to the site folder, as
// found on disk, with "/" separators ("" is the site folder itself). They are
// built from directory listings only, never from link text.
#ifndef QUILLON_PLATFORM_FILE_SYSTEM_H_
#define QUILLON_PLATFORM_FILE_SYSTEM_H_

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

enum class EntryKind : unsigned char {
  kFile,    // a regular file, or a symbolic link to one
  kFolder,  // a folder, or a symbolic link to one
  kOther,   // anything else: FIFO, socket, device, broken or looping link
};

struct DirEntry {
  std::string name;
  EntryKind kind;
};

// A buffer that whole files are read into, reused from file to file so
// that a crawl allocates (and clears) memory only when a page is larger than
// any before it.
class ReadBuffer {
 public:
  char* data() { return data_.get(); }
  const char* data() const { return data_.get(); }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {data_.get(), size_}; }
  // Makes space for `n` bytes, keeping the first size() bytes.
  void Reserve(std::size_t n);
  void set_size(std::size_t n) { size_ = n; }

 private:
  std::unique_ptr<char[]> data_;
  std::size_t capacity_ = 0;
  std::size_t size_ = 0;
};

// An advisory lock on the site folder, held while a run writes its outputs;
// released when destroyed, and by the system when the process ends however
// it ends.
class FolderLock {
 public:
  virtual ~FolderLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // The entries of folder `dir`, without "." and "..", in any order; nullopt
  // when it cannot be listed. Symbolic links are followed to find the kind
  // as long as they stay inside the site folder; a link that leads out of it
  // is kOther.
  virtual std::optional<std::vector<DirEntry>> ListFolder(
      const std::string& dir) = 0;
  // The same, less the entries whose names `keep` refuses: a folder of a
  // million pages is searched for a few names without holding every entry.
  using NameFilter = std::function<bool(std::string_view name)>;
  virtual std::optional<std::vector<DirEntry>> ListFolderMatching(
      const std::string& dir, const NameFilter& keep) {
    std::optional<std::vector<DirEntry>> entries = ListFolder(dir);
    if (entries) {
      std::erase_if(*entries,
                    [&keep](const DirEntry& e) { return !keep(e.name); });
    }
    return entries;
  }

  // Reads a regular file whole into `buffer` and returns its modification
  // time (seconds since the epoch), taken from the same open file. Throws
  // Failure kInOutError, naming the file ("File not found" also when a link
  // on the way leads out of the site folder). The crawl calls it from two
  // threads at once, and while it lists folders.
  virtual std::int64_t ReadFile(const std::string& path,
                                ReadBuffer& buffer) = 0;

  // Modification time in seconds since the epoch; nullopt when the file
  // cannot be stat'ed.
  virtual std::optional<std::int64_t> ModificationTime(
      const std::string& path) = 0;

  // True when `path` names a regular file, following symbolic links
  // wherever they lead, also out of the site folder: a server serves such
  // a file. Nothing is opened or read.
  virtual bool FileExistsFollowingLinks(const std::string& path) = 0;

  // Writes `pieces`, one after the other, to a new temporary file in the site
  // folder next to `target` and flushes it to disk; returns the temporary
  // file's name. Throws kFileCreateError "Cannot create file <target>" when the
  // target is a folder or read-only or no temporary file can be created, and
  // kStreamWriteError "Stream write error" when the write stops short (the
  // temporary file is then removed). Two files may be written at once.
  virtual std::string WriteTemporary(
      const std::string& target, const std::vector<std::string>& pieces) = 0;
  // The same for a text made as it is written: `next(piece)` puts the next
  // piece in `piece`, false once there is none. By default the pieces are
  // gathered and written by WriteTemporary.
  virtual std::string WriteTemporaryFrom(
      const std::string& target,
      const std::function<bool(std::string& piece)>& next);

  // Renames `from` over `to`, atomically. Throws kFileCreateError.
  virtual void Rename(const std::string& from, const std::string& to) = 0;

  // Removes a file; false when it could not be removed.
  virtual bool Remove(const std::string& path) = 0;

  // What distinguishes folder `dir` from every other folder, whatever path
  // leads to it (a symbolic link may lead to a folder under two paths);
  // nullopt when unknown, as for a file system without links.
  virtual std::optional<std::string> FolderIdentity(const std::string& dir) {
    (void)dir;
    return std::nullopt;
  }

  // Takes the site folder's lock. While another process holds it, the
  // lock is waited for at most `wait` (not at all for zero); `waiting` is
  // called once first when it is. `lock` is null when the file system
  // offers no such lock (the outputs are then written without it), and
  // also when `held_elsewhere` says that the wait ran out.
  struct LockResult {
    std::unique_ptr<FolderLock> lock;
    bool held_elsewhere = false;
  };
  virtual LockResult LockFolder(std::chrono::seconds wait,
                                const std::function<void()>& waiting) = 0;

  // Throws Failure kInOutError when the folder `dir` cannot be listed (its
  // mode forbids it, say), naming it `shown`, with the system's words for
  // the cause.
  virtual void CheckListable(const std::string& dir, const std::string& shown);
};

// The name of a temporary file for the output `target`: in the target's
// folder, "." followed by the target's name, ".quillon-tmp-" and `unique`
// (six letters or digits), so that a leftover of a run that was killed is
// recognised, and hidden from a listing of the folder.
std::string TemporaryFileName(std::string_view target, std::string_view unique);
// True when `name` (a file name without folder) has the form that
// TemporaryFileName gives, or the form "." + output name + "." and six
// letters or digits that earlier versions of the program gave (holding a
// digit, or an upper-case letter after the first, so that no word is taken
// for one).
bool IsTemporaryFileName(std::string_view name);

struct FileSystemOptions {
  // On Linux: find every file by walking its path one component at a time,
  // opening each without following symbolic links, even where the kernel
  // could confine the lookup to the site folder itself. Tests use it to run
  // the walk that older kernels need. Windows always checks each component.
  bool walk_components = false;
};

// The real file system under `root`, which must be a folder: the POSIX one
// or the Windows one, whichever the program was built for. Nothing
// outside `root` is opened, listed or stat'ed through a symbolic link, even
// when the folder changes during the run: a link that leads out of it names
// nothing.
std::unique_ptr<FileSystem> NewFileSystem(const std::string& root,
                                          FileSystemOptions options = {});

// True when `path` names a folder (following symbolic links).
bool IsFolder(const std::string& path);

// True when `a` and `b` name the same folder, whatever path leads to it;
// false when either names no folder.
bool IsSameFolder(const std::string& a, const std::string& b);

// True when `path` names something that is neither a regular file nor a
// folder (a device or a FIFO, following symbolic links): an output cannot
// be put there by renaming a temporary file over it.
bool IsSpecialFile(const std::string& path);

// A device or a FIFO opened for writing (see IsSpecialFile).
class SpecialFile {
 public:
  virtual ~SpecialFile() = default;
  // Writes the pieces that `next` makes (see WriteTemporaryFrom). Throws
  // kStreamWriteError "Stream write error" when a write stops short.
  virtual void Write(const std::function<bool(std::string& piece)>& next) = 0;
};

// Opens the special file `path` for writing, at once, so that a FIFO that
// no process reads fails before anything else is done. Throws
// kFileCreateError "Cannot create file <path>" when it cannot be opened.
std::unique_ptr<SpecialFile> OpenSpecialFile(const std::string& path);

// True when the folder `path` is the folder `root` or lies inside it,
// whatever path (or link) leads to either; false when either is no folder.
bool LiesInsideFolder(const std::string& path, const std::string& root);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_FILE_SYSTEM_H_
