/*
 * Puts output files in place in two phases: each file is first written to a temporary file, then
 * each temporary is renamed over its target, in order. A failure in either phase removes the
 * temporaries not yet renamed and rethrows. Leftover temporaries from a killed run are swept by
 * name.
 */
#include "platform/output_writer.h"

#include <exception>

#include "text/failure.h"

namespace quillon {

void RemoveTemporaryLeftovers(FileSystem& fs) {
  const auto entries = fs.ListFolderMatching(
      "", [](std::string_view name) { return IsTemporaryFileName(name); });
  // When the listing fails, nothing is removed.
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

void WriteOutputFiles(FileSystem& fs, std::vector<OutputFile> files,
                      const std::function<void()>& before_rename,
                      const std::function<void()>& after_step) {
  const auto fs_of = [&fs](const OutputFile& file) -> FileSystem& {
    return file.fs != nullptr ? *file.fs : fs;
  };
  // temps starts from each file's temporary written ahead, so a failure removes those too; an
  // empty slot means nothing to remove.
  std::vector<std::string> temps(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) temps[i] = files[i].written;
  const auto remove_temps = [&](std::size_t from) {
    for (std::size_t j = from; j < temps.size(); ++j) {
      if (!temps[j].empty()) fs_of(files[j]).Remove(temps[j]);
    }
  };
  try {
    for (std::size_t i = 0; i < files.size(); ++i) {
      OutputFile& file = files[i];
      // A file written ahead keeps its temporary and skips the write.
      if (!file.written.empty()) continue;
      temps[i] =
          file.produce
              ? fs_of(file).WriteTemporaryFrom(file.name, file.produce)
              : fs_of(file).WriteTemporary(file.name, file.bytes.pieces());
      // Written: its text goes, so that the next one's takes its place.
      file.bytes = OutputText();
      file.produce = nullptr;
      if (after_step) after_step();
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
      // Files before i are already renamed into place and stay so; only the temporaries from i on,
      // including the one that failed, are removed.
      remove_temps(i);
      throw;
    }
    if (after_step) after_step();
  }
}

}  // namespace quillon
