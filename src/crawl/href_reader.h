// Reads an href value as the web reads links: character references, the
// fragment, the scheme, the query, percent escapes and path segments. What
// it names on the site is the classifier's question (target_classifier.h).
#ifndef QUILLON_CRAWL_HREF_READER_H_
#define QUILLON_CRAWL_HREF_READER_H_

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/site_address.h"

namespace quillon {

// Decodes &amp; &lt; &gt; &quot; &apos; and numeric references with their
// final ";" (&#45; &#x2D;), code points from 128 up as UTF-8; a reference to
// 0, to a surrogate or above U+10FFFF, and any other "&", stay as written.
std::string DecodeCharacterReferences(std::string_view value);
void DecodeCharacterReferencesInto(std::string_view value, std::string& out);

// An href as the web reads its characters: its character references
// decoded (into `scratch` when it holds any), blanks at either end trimmed.
std::string_view WrittenHref(std::string_view href, std::string& scratch);

// The target less its first "#" and all after it.
std::string_view StripFragment(std::string_view target);
// What follows the first "#" of the target; empty when it holds none.
std::string_view FragmentOf(std::string_view target);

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
// The same from the folder `folder` (a path as above, "" for the site
// folder) rather than a page's.
void ResolveFromFolderInto(std::string_view folder, std::string_view target,
                           std::string& out);

// The extension test of pages: ".php", ".htm" or ".html", exact case.
bool HasPageExtension(std::string_view path);

// What an href value says before the site is consulted: nothing (the page
// itself), an external link, or a local path resolved against the page.
enum class HrefKind : unsigned char { kSelf, kExternal, kLocal };

// Reads the href values of a page as the web reads them: character
// references, the fragment, the site's own absolute and root-relative
// addresses (SiteAddress), the scheme, the query, percent escapes and path
// segments, relative to the page or to its <base href>. Holds the page's
// base and scratch buffers, so each thread has its own.
class HrefReader {
 public:
  // `site` must outlive the reader; without one, no href is the site's own
  // absolute address and root-relative hrefs start from the site folder.
  explicit HrefReader(const SiteAddress* site = nullptr) : site_(site) {}

  // The page whose hrefs are read next, by its path (backslash
  // separators), and the href of its <base> as written, if it has one.
  void SetPage(std::string_view page_path,
               std::optional<std::string_view> base_href = std::nullopt);
  // Reads an href of the page set. `*text` receives the external link as it
  // stands, or the resolved path; it is valid until the next call.
  HrefKind Read(std::string_view href, std::string_view* text);
  // SetPage(page_path) and Read(href, text).
  HrefKind Read(std::string_view href, std::string_view page_path,
                std::string_view* text) {
    SetPage(page_path);
    return Read(href, text);
  }

 private:
  enum class Base : unsigned char { kNone, kLocal, kExternal };
  // Reads `href` with relative targets resolved from `folder_`, as a page
  // without a base (or with a local one) reads it.
  HrefKind ReadFromFolder(std::string_view href, std::string_view* text);
  // A local target, relative to `folder` or beginning with a separator:
  // its query, percent escapes and path segments. kSelf when the query
  // leaves nothing.
  HrefKind ResolveLocal(std::string_view target, std::string_view folder,
                        std::string_view* text);
  // Points `*text` at `a` followed by `b`.
  HrefKind Joined(std::string_view a, std::string_view b,
                  std::string_view* text);

  const SiteAddress* site_;
  // The page's base: where its relative hrefs start (kNone, kLocal: the
  // folder_), what an empty href names (kLocal: the path own_; kExternal:
  // the link own_), and for kExternal, what relative hrefs follow (prefix_,
  // up to the base's last "/") and root-relative ones (origin_).
  Base base_ = Base::kNone;
  std::string folder_;
  std::string own_;
  std::string prefix_;
  std::string origin_;
  // Scratch.
  std::string decoded_;
  std::string unescaped_;
  std::string resolved_;
  std::string joined_;
  std::string from_root_;
};

}  // namespace quillon

#endif  // QUILLON_CRAWL_HREF_READER_H_
