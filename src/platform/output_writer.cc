#include "platform/output_writer.h"

#include <atomic>
#include <exception>

#include "platform/threads.h"
#include "text/failure.h"

namespace quillon {

void RemoveTemporaryLeftovers(FileSystem& fs) {
  const auto entries = fs.ListFolderMatching(
      "", [](std::string_view name) { return IsTemporaryFileName(name); });
  if (entries) RemoveTemporaryLeftovers(fs, *entries);
}

void RemoveTemporaryLeftovers(FileSystem& fs,
                              const std::vector<DirEntry>& entries) {
  for (const DirEntry& e : entries) {
    if (e.kind == EntryKind::kFile && IsTemporaryFileName(e.name)) {
      fs.Remove(e.name);
    }
  }
}

void WriteOutputFiles(FileSystem& fs, const std::vector<OutputFile>& files,
                      const std::function<void()>& before_rename,
                      const std::function<void()>& after_step,
                      bool two_threads) {
  // Each file is written and flushed to disk on its own, so two threads
  // share the files; what one file's failure does is decided afterwards,
  // in the files' order, as if they had been written one by one.
  const auto fs_of = [&fs](const OutputFile& file) -> FileSystem& {
    return file.fs != nullptr ? *file.fs : fs;
  };
  std::vector<std::string> temps(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) temps[i] = files[i].written;
  std::vector<std::exception_ptr> failures(files.size());
  std::atomic<std::size_t> next{0};
  const auto write = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < files.size();) {
      try {
        const OutputFile& file = files[i];
        if (!file.written.empty()) continue;
        temps[i] = file.produce
                       ? fs_of(file).WriteTemporaryFrom(file.name, file.produce)
                       : fs_of(file).WriteTemporary(file.name, file.bytes.pieces());
      } catch (...) {
        failures[i] = std::current_exception();
        continue;
      }
      if (after_step) after_step();
    }
  };
  RunTasks(files.size() > 1 && two_threads, write, write);
  const auto remove_temps = [&](std::size_t from) {
    for (std::size_t j = from; j < temps.size(); ++j) {
      if (!temps[j].empty()) fs_of(files[j]).Remove(temps[j]);
    }
  };
  try {
    for (const std::exception_ptr& failure : failures) {
      if (failure) std::rethrow_exception(failure);
    }
    if (before_rename) before_rename();
  } catch (...) {
    remove_temps(0);
    throw;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    try {
      fs_of(files[i]).Rename(temps[i], files[i].name);
    } catch (...) {
      remove_temps(i);
      throw;
    }
    if (after_step) after_step();
  }
}

}  // namespace quillon
