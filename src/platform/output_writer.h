// Writes the run's output files so that none of them is ever left truncated:
// every file is first written in full to a temporary file beside it, and only
// when all of them are written are they renamed over their targets, in order.
#ifndef QUILLON_PLATFORM_OUTPUT_WRITER_H_
#define QUILLON_PLATFORM_OUTPUT_WRITER_H_

#include <algorithm>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace quillon {

// The bytes of an output file, kept in pieces of about a megabyte so that a
// large sitemap is never copied to grow it.
class OutputText {
 public:
  OutputText() = default;
  explicit OutputText(std::string bytes) : size_(bytes.size()) {
    pieces_.push_back(std::move(bytes));
  }

  void Append(std::string_view bytes) {
    // A piece is made with capacity for kPiece bytes, so that it is filled
    // without being copied as it grows, nor left with capacity it never uses
    // (memory the system lends only once it is written); then the next one
    // starts.
    if (pieces_.empty() || pieces_.back().size() + bytes.size() > kPiece) {
      pieces_.emplace_back().reserve(std::max(kPiece, bytes.size()));
    }
    pieces_.back().append(bytes);
    size_ += bytes.size();
  }
  // Appends the pieces of `text`, without copying them.
  void Append(OutputText&& text) {
    for (std::string& piece : text.pieces_) pieces_.push_back(std::move(piece));
    size_ += text.size_;
    text.pieces_.clear();
    text.size_ = 0;
  }
  std::size_t size() const { return size_; }
  const std::vector<std::string>& pieces() const { return pieces_; }

 private:
  static constexpr std::size_t kPiece = 1 << 16;
  std::vector<std::string> pieces_;
  std::size_t size_ = 0;
};

struct OutputFile {
  OutputFile(std::string file_name, OutputText text)
      : name(std::move(file_name)), bytes(std::move(text)) {}
  OutputFile(std::string file_name, std::string text)
      : name(std::move(file_name)), bytes(std::move(text)) {}
  OutputFile(const char* file_name, const char* text)
      : name(file_name), bytes(std::string(text)) {}
  std::string name;
  OutputText bytes;
  // The file system the name is relative to; null for the one the files
  // are written with.
  FileSystem* fs = nullptr;
  // When set, the text is made as it is written (see
  // FileSystem::WriteTemporaryFrom), in place of `bytes`.
  std::function<bool(std::string& piece)> produce;
  // When set, the temporary file (see FileSystem::WriteTemporary) that was
  // written ahead with the text, which is then not held any more; it is
  // put in place, or removed, with the others.
  std::string written;
};

// Writes `files` (names relative to the site folder, matched exactly, or
// to a file's own file system); a file written ahead is only put in place.
// Throws the Failure of the first file that cannot be written; the temporary
// files are then removed and every target is left as it was. `before_rename`
// is called once all temporary files are written (tests use it to fail at
// that moment), `after_step` after each temporary file is written and after
// each rename (tests end the process there). Each file's text is freed once
// its temporary file is written.
void WriteOutputFiles(FileSystem& fs, std::vector<OutputFile> files,
                      const std::function<void()>& before_rename = {},
                      const std::function<void()>& after_step = {});

// Removes the temporary files (IsTemporaryFileName) that a run which was
// killed while writing left in the site folder. Call only while holding the
// folder's lock: another run's temporary files are in use until it ends.
void RemoveTemporaryLeftovers(FileSystem& fs);
// The same among `entries`, a listing of the site folder already at hand.
void RemoveTemporaryLeftovers(FileSystem& fs,
                              const std::vector<DirEntry>& entries);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_OUTPUT_WRITER_H_
