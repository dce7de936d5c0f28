#include "platform/file_system.h"

#include <cstring>
#include <string>

#include "text/failure.h"

namespace quillon {

void ReadBuffer::Reserve(std::size_t n) {
  if (n <= capacity_) return;
  // Uninitialised on purpose: the bytes are about to be read over.
  std::unique_ptr<char[]> grown(new char[n]);
  if (size_ > 0) std::memcpy(grown.get(), data_.get(), size_);
  data_ = std::move(grown);
  capacity_ = n;
}

std::string FileSystem::WriteTemporaryFrom(
    const std::string& target,
    const std::function<bool(std::string& piece)>& next) {
  std::vector<std::string> pieces(1);
  while (next(pieces.back())) pieces.emplace_back();
  pieces.pop_back();
  return WriteTemporary(target, pieces);
}

void FileSystem::CheckListable(const std::string& dir,
                               const std::string& shown) {
  if (!ListFolderMatching(dir, [](std::string_view) { return false; })) {
    throw Failure(FailureKind::kInOutError, "File access denied", shown,
                  "the folder cannot be listed");
  }
}

namespace {

constexpr std::string_view kTemporaryMark = ".quillon-tmp-";
constexpr std::size_t kUniqueLength = 6;

bool IsLetterOrDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z');
}

bool EndsInUnique(std::string_view name) {
  if (name.size() < kUniqueLength) return false;
  for (const char c : name.substr(name.size() - kUniqueLength)) {
    if (!IsLetterOrDigit(c)) return false;
  }
  return true;
}

// An output's name as earlier versions wrote their temporary files:
// sitemap.xml, sitemap.txt or sitemap-N.xml.
bool IsOutputName(std::string_view name) {
  if (name == "sitemap.xml" || name == "sitemap.txt") return true;
  if (name.size() < 13 || name.substr(0, 8) != "sitemap-" ||
      name.substr(name.size() - 4) != ".xml") {
    return false;
  }
  const std::string_view digits = name.substr(8, name.size() - 12);
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::string TemporaryFileName(std::string_view target,
                              std::string_view unique) {
  const std::size_t slash = target.rfind('/');
  const std::size_t name = slash == std::string_view::npos ? 0 : slash + 1;
  std::string temp(target.substr(0, name));
  temp += '.';
  temp += target.substr(name);
  temp += kTemporaryMark;
  temp += unique;
  return temp;
}

bool IsTemporaryFileName(std::string_view name) {
  if (name.size() < 2 || name[0] != '.' || !EndsInUnique(name)) return false;
  const std::string_view stem = name.substr(0, name.size() - kUniqueLength);
  if (stem.size() > kTemporaryMark.size() + 1 &&
      stem.substr(stem.size() - kTemporaryMark.size()) == kTemporaryMark) {
    return true;
  }
  if (stem.size() <= 2 || stem.back() != '.' ||
      !IsOutputName(stem.substr(1, stem.size() - 2))) {
    return false;
  }
  // The earlier versions' random letters are distinguished from a word a
  // user might have written (".sitemap.xml.backup", ".sitemap.xml.Backup")
  // by a digit or an upper-case letter after the first; the few of theirs
  // without one are left alone.
  const std::string_view unique = name.substr(name.size() - kUniqueLength);
  for (std::size_t i = 0; i < unique.size(); ++i) {
    const char c = unique[i];
    if ((c >= '0' && c <= '9') || (i > 0 && c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

}  // namespace quillon
