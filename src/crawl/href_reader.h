// Reads an href value as the web reads links: character references, the
// fragment, the scheme, the query, percent escapes and path segments. What
// it names on the site is the classifier's question (target_classifier.h).
#ifndef QUILLON_CRAWL_HREF_READER_H_
#define QUILLON_CRAWL_HREF_READER_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Decodes &amp; &lt; &gt; &quot; &apos; and numeric references with their
// final ";" (&#45; &#x2D;), code points from 128 up as UTF-8; a reference to
// 0, to a surrogate or above U+10FFFF, and any other "&", stay as written.
std::string DecodeCharacterReferences(std::string_view value);
void DecodeCharacterReferencesInto(std::string_view value, std::string& out);

// The target less its first "#" and all after it.
std::string_view StripFragment(std::string_view target);

// True for a link that leaves the site: one that holds "http:", "https:",
// "mailto:" or "ftp:" anywhere (letter case ignored), begins with a URI
// scheme (a letter, then letters, digits, "+", "-" or ".", then ":"), or
// begins with "//".
bool IsExternalTarget(std::string_view target);

// The target less its first "?" and all after it.
std::string_view StripQuery(std::string_view target);

// Each "%" followed by two hex digits becomes that byte; any other "%" stays.
void DecodePercentEscapesInto(std::string_view target, std::string& out);

// Resolves a local target against the folder of `page_path` (backslash
// separators, no empty, "." or ".." segments): slashes become backslashes; a
// target that begins with a backslash starts from the site folder; empty and
// "." segments are dropped, ".." drops the segment before it and never climbs
// above the site folder. A target that ended in a slash keeps one final
// backslash. The site folder itself is the empty path.
std::string ResolveTargetPath(std::string_view page_path,
                              std::string_view target);
void ResolveTargetPathInto(std::string_view page_path, std::string_view target,
                           std::string& out);

// The extension test of pages: ".php", ".htm" or ".html", exact case.
bool HasPageExtension(std::string_view path);

// What an href value says before the site is consulted: nothing (the page
// itself), an external link, or a local path resolved against the page.
enum class HrefKind : unsigned char { kSelf, kExternal, kLocal };

// Reads href values as the web reads them: character references, the
// fragment, the scheme, the query, percent escapes and path segments. Holds
// only scratch buffers, so each thread can have its own.
class HrefReader {
 public:
  // `*text` receives the external link as it stands, or the resolved path;
  // it is valid until the next call.
  HrefKind Read(std::string_view href, std::string_view page_path,
                std::string_view* text);

 private:
  std::string decoded_;
  std::string unescaped_;
  std::string resolved_;
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_HREF_READER_H_
