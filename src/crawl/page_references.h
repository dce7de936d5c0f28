// Everything a page refers to, for the link report: its anchors, the files
// it loads (images, scripts, stylesheets, ...), the other addresses it names
// (any <link>, a <form>'s action), and the ids of its elements, which
// fragments name. Read in the same pass over the page's tags that reads its
// <meta>, <link> and <base> tags.
#ifndef QUILLON_CRAWL_PAGE_REFERENCES_H_
#define QUILLON_CRAWL_PAGE_REFERENCES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crawl/href_reader.h"
#include "crawl/page_meta.h"

namespace quillon {

// What a reference is to the report.
enum class ReferenceSource : unsigned char {
  kAnchor,    // an anchor's href: a link, followed by the crawl
  kResource,  // a file the page loads: checked, never crawled
  kRedirect,  // where a refresh tag sends the reader: checked, not followed
  kNaming,    // any other address the page names: it reaches that page
};

// The tag and attribute a resource comes from.
enum class ResourceAttribute : unsigned char {
  kNone,
  kImgSrc,
  kImgSrcset,
  kScriptSrc,
  kIframeSrc,
  kEmbedSrc,
  kSourceSrc,
  kSourceSrcset,
  kTrackSrc,
  kAudioSrc,
  kVideoSrc,
  kVideoPoster,
  kInputSrc,
  kObjectData,
  kLinkHref,
};
// "img", "src"; empty for kNone.
std::string_view ResourceTagName(ResourceAttribute attribute);
std::string_view ResourceAttributeName(ResourceAttribute attribute);

struct PageReference {
  ReferenceSource source = ReferenceSource::kAnchor;
  ResourceAttribute attribute = ResourceAttribute::kNone;
  // The value as written: an anchor's href as ExtractHref takes it, one URL
  // of a srcset, or an attribute's value.
  std::string_view value;
  // The "<" of its tag in the text.
  const char* at = nullptr;
};

// Reads the references of one page's text (line breaks already blanks) into
// `references`, in the order of the text, and notes in `meta` what its
// <meta>, <link> and <base> tags say. An anchor of a page that holds the
// refresh text gives none, as in the crawl; the URL of the first refresh
// <meta> tag that names one is a kRedirect reference, whose value lives in
// `meta.redirect`. When `ids` is given, it
// receives a hash (HashId) of each element id a fragment can name: the
// value of any tag's id attribute and of an anchor's name attribute, with
// character references decoded.
void ReadPageReferences(std::string_view text, PageMeta& meta,
                        std::vector<PageReference>& references,
                        std::vector<std::uint64_t>* ids);

// The hash of an id or of a fragment that may name it.
std::uint64_t HashId(std::string_view id);

// The first line of a range of lines that `fragment` names ("88" of
// "88-90", "L88" of "L88-L90"); empty when it names none.
std::string_view FirstLineOfRange(std::string_view fragment);
// True for "top" in any letter case, which names the top of any page.
bool NamesTopOfPage(std::string_view fragment);

// True when `fragment` names an element of a page whose ids' hashes
// `holds(HashId(...))` tells: "top" names the top of any page; otherwise
// an id equal to the fragment, to the first line of a range it names, or
// to the fragment percent-decoded (made in `scratch`).
template <typename Holds>
bool FragmentNamesAnId(std::string_view fragment, Holds holds,
                       std::string& scratch) {
  if (NamesTopOfPage(fragment) || holds(HashId(fragment))) return true;
  if (const std::string_view first = FirstLineOfRange(fragment);
      !first.empty() && holds(HashId(first))) {
    return true;
  }
  if (fragment.find('%') == std::string_view::npos) return false;
  DecodePercentEscapesInto(fragment, scratch);
  return holds(HashId(scratch));
}

// Calls `f(url)` for each URL of a srcset attribute's value, as HTML splits
// it: candidates separated by commas, each a URL followed by an optional
// descriptor.
template <typename F>
void ForEachSrcsetUrl(std::string_view srcset, F f) {
  std::size_t i = 0;
  const std::size_t n = srcset.size();
  while (i < n) {
    while (i < n && (tags::IsBlank(srcset[i]) || srcset[i] == ',')) ++i;
    if (i == n) return;
    const std::size_t begin = i;
    while (i < n && !tags::IsBlank(srcset[i])) ++i;
    std::size_t end = i;
    const bool ends_in_comma = srcset[end - 1] == ',';
    while (end > begin && srcset[end - 1] == ',') --end;
    if (end > begin) f(srcset.substr(begin, end - begin));
    if (ends_in_comma) continue;
    // The descriptor runs to the next comma outside parentheses.
    int depth = 0;
    while (i < n && (srcset[i] != ',' || depth > 0)) {
      if (srcset[i] == '(') ++depth;
      if (srcset[i] == ')' && depth > 0) --depth;
      ++i;
    }
  }
}

}  // namespace quillon

#endif  // QUILLON_CRAWL_PAGE_REFERENCES_H_
