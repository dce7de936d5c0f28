/*
 * Byte-string helpers that use 1-based positions, where 0 means none. Searches, copies, deletes
 * and inserts clamp or refuse any out-of-range position or count instead of failing. The
 * case-blind search compares bytes through UpperCaseByte and finds candidate first bytes with
 * memchr. The escape helpers copy the text into a new string and rewrite line-break or control
 * bytes as %XX.
 */
#include "text/byte_string.h"

#include <cstring>

#include "text/case_table.h"

namespace quillon {

std::size_t FindText(std::string_view pattern, std::string_view text,
                     std::size_t start) {
  if (pattern.empty() || text.empty() || start < 1) return 0;
  // start − 1 is the 0-based offset. Writing the fit test as a subtraction from the bytes left
  // avoids an addition that could wrap. For example, "bc" from 3 in "abc" has only 1 byte left, so
  // it returns 0.
  if (start > text.size() || pattern.size() > text.size() - (start - 1)) {
    return 0;
  }
  const std::size_t at = text.find(pattern, start - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::size_t FindTextIgnoreCase(std::string_view pattern, std::string_view text,
                               std::size_t start) {
  if (pattern.empty() || text.empty() || start < 1) return 0;
  if (start > text.size() || pattern.size() > text.size() - (start - 1)) {
    return 0;
  }
  const auto* data = reinterpret_cast<const unsigned char*>(text.data());
  const auto* pat = reinterpret_cast<const unsigned char*>(pattern.data());
  // The last 0-based offset where the whole pattern still fits. One past it, `none`, marks that no
  // candidate remains, and it can never be a real match.
  const std::size_t last = text.size() - pattern.size();  // 0-based
  const std::size_t none = last + 1;
  // Searches only up to `last`, so a candidate found there always leaves room for the full
  // pattern, and data[i + k] below stays in range.
  auto find_from = [&](unsigned char c, std::size_t from) {
    const auto* p = static_cast<const unsigned char*>(
        std::memchr(data + from, c, last - from + 1));
    return p ? static_cast<std::size_t>(p - data) : none;
  };
  // The case table pairs each upper-case byte with exactly one lower-case
  // byte, so a match begins with one of these two bytes; memchr finds the
  // candidates far faster than a compare at every position. The next
  // position of each is kept, so no stretch of text is searched twice.
  const unsigned char first_upper = UpperCaseByte(pat[0]);
  const unsigned char first_lower = LowerCaseByte(pat[0]);
  const bool caseless = first_upper == first_lower;
  std::size_t i = start - 1;
  std::size_t next_upper = find_from(first_upper, i);
  std::size_t next_lower = caseless ? none : find_from(first_lower, i);
  for (;;) {
    // A kept candidate is searched again only once the scan has passed it. For example, "ab" in
    // "xAxaB": the candidates are 'A' at 1 and 'a' at 3. The match at 1 fails, the search for 'A'
    // from 2 finds none, and 'a' at 3 is tried and matches, which returns 4.
    if (next_upper < i) next_upper = find_from(first_upper, i);
    if (next_lower < i) next_lower = find_from(first_lower, i);
    i = next_upper < next_lower ? next_upper : next_lower;
    if (i == none) return 0;
    // The compare starts at k = 1 because the candidate's first byte already matched one of the
    // two case forms.
    std::size_t k = 1;
    while (k < pattern.size() &&
           UpperCaseByte(data[i + k]) == UpperCaseByte(pat[k])) {
      ++k;
    }
    if (k == pattern.size()) return i + 1;
    // The position moves one byte past a failed candidate, so the refresh at the top of the loop
    // finds the next one after it.
    if (++i > last) return 0;
  }
}

std::size_t FindLastText(std::string_view pattern, std::string_view text) {
  if (pattern.empty() || text.empty()) return 0;
  const std::size_t at = text.rfind(pattern);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string ReplaceAll(std::string_view text, std::string_view find,
                       std::string_view replacement) {
  if (find.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = text.find(find, from);
    if (at == std::string_view::npos) break;
    out.append(text, from, at - from);
    out.append(replacement);
    // The search goes on past the replaced text, so matches never overlap and the inserted
    // replacement is never searched.
    from = at + find.size();
  }
  out.append(text, from, std::string_view::npos);
  return out;
}

void DeleteRange(std::string& text, std::int64_t index, std::int64_t count) {
  const auto size = static_cast<std::int64_t>(text.size());
  if (count <= 0 || index < 1 || index > size) return;
  // The count is compared with the bytes left rather than added to index, so a huge count cannot
  // overflow. Any range reaching the end just truncates the string.
  if (count >= size - index + 1) {
    text.resize(static_cast<std::size_t>(index - 1));
  } else {
    text.erase(static_cast<std::size_t>(index - 1),
               static_cast<std::size_t>(count));
  }
}

std::string_view TrimmedView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

void TrimText(std::string& text) {
  const std::string_view kept = TrimmedView(text);
  const auto begin = static_cast<std::size_t>(kept.data() - text.data());
  // Cutting the tail first leaves a single erase of the leading bytes. Cutting the head first
  // would shift the offsets taken from the view.
  text.resize(begin + kept.size());
  text.erase(0, begin);
}

std::string CopyRange(std::string_view text, std::int64_t index,
                      std::int64_t count) {
  const auto size = static_cast<std::int64_t>(text.size());
  // The index is raised to 1 without cutting the count, so index −5 with count 2 still copies
  // "ab".
  if (index < 1) index = 1;
  if (text.empty() || index > size || count <= 0) return {};
  const std::int64_t available = size - index + 1;
  const std::int64_t n = count < available ? count : available;
  return std::string(text.substr(static_cast<std::size_t>(index - 1),
                                 static_cast<std::size_t>(n)));
}

void InsertText(std::string& text, std::string_view insertion,
                std::int64_t index) {
  const auto size = static_cast<std::int64_t>(text.size());
  if (index < 1) index = 1;
  // Any index beyond the end appends, not only the one just past it.
  if (index > size) {
    text.append(insertion);
  } else {
    text.insert(static_cast<std::size_t>(index - 1), insertion);
  }
}

std::string DecimalText(std::int64_t value) { return std::to_string(value); }

bool HasLineBreak(std::string_view text) {
  // Two scans of the library's own, rather than a test of every byte
  // against a set: most texts hold neither.
  return !text.empty() &&
         (std::memchr(text.data(), '\r', text.size()) != nullptr ||
          std::memchr(text.data(), '\n', text.size()) != nullptr);
}

std::string EscapeLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\r') {
      out += "%0D";
    } else if (c == '\n') {
      out += "%0A";
    } else {
      out += c;
    }
  }
  return out;
}

bool HasControlByte(std::string_view text) {
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) return true;
  }
  return false;
}

std::string EscapeControlBytes(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + 8);
  for (const char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 32 || b == 127) {
      out += '%';
      // The high nibble is written first. For example, ESC (27) gives "%1B".
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

// For example, "docs/a.htm" gives 5, the length of "docs/", and "a.htm" gives 0.
std::size_t FolderEnd(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace quillon
