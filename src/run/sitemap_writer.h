// The sitemap's url entries, the layouts of sitemap.xml (split into numbered
// files under a sitemap index when a site is too large for one file) and of
// the link report sitemap.txt.
#ifndef QUILLON_RUN_SITEMAP_WRITER_H_
#define QUILLON_RUN_SITEMAP_WRITER_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/output_writer.h"
#include "platform/site_folder.h"

namespace quillon {

// The six lines that open every sitemap file (279 bytes, no final line end).
extern const std::string_view kSitemapHeader;
// The same with the xhtml namespace declared, for a sitemap whose entries
// have language alternates.
extern const std::string_view kSitemapHeaderWithAlternates;
extern const std::string_view kSitemapClosing;  // "</urlset>"

// yyyy-mm-ddThh:mm:ss+hh:mm, seconds rounded down to even, with the real
// offset from UTC.
std::string FormatTimeStamp(const LocalTime& time);

// The time stamp of the page file `path`. Throws Failure kConvertError
// "Invalid argument to date encode" when the file's time cannot be read.
std::string FileStamp(SiteFolder& site, std::string_view path);
// The time stamp of `mtime`, the modification time of the page file `path`;
// fails like FileStamp when it cannot be represented.
std::string TimeStamp(SiteFolder& site, std::string_view path,
                      std::int64_t mtime);

// `text` with & < > " ' written as entity references.
std::string EscapeXml(std::string_view text);

// A page's path as the path part of its location, naming exactly the file:
// every byte but letters, digits, "-._~", "!$&'()*+,;=", ":", "@" and the
// separators is written as %XX with upper-case hex digits, "%" included
// ("100%.htm" gives "100%25.htm"). Separators may be "/" or backslashes;
// both are written as "/". The result is ASCII.
std::string EncodePagePath(std::string_view page_path);

// The location of a page as a URI: the base address with the bytes a URI
// cannot hold (codes 0-32, 127 and up, and " < > \ ^ ` { | }) written as
// %XX, followed by EncodePagePath of the page path.
std::string EncodeLocation(std::string_view base_address,
                           std::string_view page_path);

// The location of a page's url entry, before XML escaping: the base
// address alone for the root index pages.
std::string PageLocation(std::string_view base_address,
                         std::string_view page_path);
// The same for a page whose file is spelled `location_path` on disk: the
// page path decides whether it is a root index page, the spelling on disk
// makes its location.
std::string PageLocation(std::string_view base_address,
                         std::string_view page_path,
                         std::string_view location_path);

// The url entry of one page, six lines without a final line end: loc,
// lastmod, changefreq, priority. Priority 1.0 and the base address alone as
// location for the root index pages; every backslash becomes "/".
std::string BuildSitemapEntry(std::string_view base_address,
                              std::string_view change_frequency,
                              std::string_view page_path,
                              std::string_view stamp);

// Makes the url entries of one run, as BuildSitemapEntry does, with what
// every entry shares made once.
class SitemapEntryMaker {
 public:
  SitemapEntryMaker(std::string_view base_address,
                    std::string_view change_frequency);
  // The entry of one page; valid until the next call.
  std::string_view Entry(std::string_view page_path, std::string_view stamp) {
    return Entry(page_path, page_path, stamp);
  }
  // The same for a page whose location spells its path as `location_path`
  // (the file's name on disk) while `page_path` is its list entry, which
  // decides whether it is a root index page. An empty `stamp` leaves the
  // lastmod element out.
  // `alternates` are the entry's xhtml:link elements, each ending in CR LF
  // (see AppendAlternateLink); they follow the priority.
  std::string_view Entry(std::string_view page_path,
                         std::string_view location_path, std::string_view stamp,
                         std::string_view alternates = {});

 private:
  std::string loc_;     // up to the page's part of the location
  std::string middle_;  // from the end of lastmod to the priority
  std::string entry_;
  std::string encoded_;
};

// Appends to `out` the element that names a language alternate of a url
// entry, `<xhtml:link rel="alternate" hreflang="LANGUAGE" href="LOCATION"/>`
// and CR LF. `language` is taken as an HTML attribute value reads it
// (character references decoded, blanks at either end removed); an empty
// one appends nothing. `location` is a location as PageLocation gives it.
void AppendAlternateLink(std::string& out, std::string_view language,
                         std::string_view location);

// The protocol's limits for one sitemap file.
struct SitemapLimits {
  std::size_t max_entries = 50000;
  std::size_t max_bytes = 52428800;
};

// Collects url entries into sitemap files.
class SitemapBuilder {
 public:
  // Takes a numbered file as soon as it is complete, so that a large
  // sitemap is never held whole, and gives back what Finish returns for it
  // (the file written ahead, say).
  using HandOff = std::function<OutputFile(OutputFile file)>;

  // `alternates`: some entries have language alternates, and the files
  // declare the xhtml namespace that their elements use.
  SitemapBuilder(std::string base_address, SitemapLimits limits,
                 HandOff hand_off = {}, bool alternates = false);

  void AddEntry(std::string_view entry);
  std::int64_t entry_count() const { return entries_; }

  // sitemap.xml alone when everything fits in one file; otherwise
  // sitemap-1.xml, sitemap-2.xml, ... and then sitemap.xml as their index.
  std::vector<OutputFile> Finish();

 private:
  void OpenFile();
  // Ends the file being filled; it is a numbered one when more follow.
  void CloseFile(bool more);

  std::string base_address_;
  SitemapLimits limits_;
  HandOff hand_off_;
  std::string_view header_;
  std::vector<OutputFile> files_;  // finished files
  OutputText current_;
  std::size_t current_size_ = 0;
  std::size_t current_entries_ = 0;
  std::int64_t entries_ = 0;
};

// True when `name` (a file name without folder) is one the run writes into
// the site folder: sitemap.xml, sitemap.txt or sitemap-N.xml, letter case
// ignored (a file system may ignore it).
bool IsSitemapOutputName(std::string_view name);

// The names "sitemap-N.xml" in `names` with N above `count`.
std::vector<std::string> StaleSitemapNames(const std::vector<DirEntry>& names,
                                           std::size_t count);

}  // namespace quillon

#endif  // QUILLON_RUN_SITEMAP_WRITER_H_
