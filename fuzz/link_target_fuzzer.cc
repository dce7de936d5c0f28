// The reading of an href against a page path, a <base href> and a base
// address, on arbitrary bytes: a local target resolves to a path with no
// empty, "." or ".." segment that never starts with a separator; an
// external link is never empty. The input: a byte that splits the rest, a
// byte that picks the base address and whether there is a <base>, then the
// page path, then the href (after the base href and a NUL byte, when there
// is a <base>).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "crawl/href_reader.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  if (size < 2) return 0;
  const std::size_t split = data[0] % size;
  const unsigned pick = data[1];
  const std::string_view rest(reinterpret_cast<const char*>(data) + 2,
                              size - 2);
  const std::string_view page_bytes = rest.substr(0, split);
  std::string_view href =
      rest.substr(split < rest.size() ? split : rest.size());
  std::optional<std::string_view> base_href;
  if (pick & 4) {
    const std::size_t nul = href.find('\0');
    base_href = href.substr(0, nul);
    href = nul == std::string_view::npos ? std::string_view()
                                         : href.substr(nul + 1);
  }
  static const char* const kAddresses[] = {"", "http://example.org/",
                                           "https://Example.org/blog/",
                                           "http://x/a%20b/c/"};
  const quillon::SiteAddress address(kAddresses[pick % 4]);
  // A page path as the crawl makes them: already resolved, without a final
  // separator.
  std::string page = quillon::ResolveTargetPath("", page_bytes);
  if (!page.empty() && page.back() == '\\') page.pop_back();
  quillon::HrefReader reader(&address);
  reader.SetPage(page, base_href);
  std::string_view text;
  const quillon::HrefKind kind = reader.Read(href, &text);
  if (kind == quillon::HrefKind::kExternal) FUZZ_CHECK(!text.empty());
  if (kind == quillon::HrefKind::kLocal) {
    FUZZ_CHECK(text.empty() || text.front() != '\\');
    FUZZ_CHECK(text.find('/') == std::string_view::npos);
    std::string_view path = text;
    if (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    std::size_t begin = 0;
    while (!path.empty() && begin <= path.size()) {
      std::size_t end = path.find('\\', begin);
      if (end == std::string_view::npos) end = path.size();
      const std::string_view segment = path.substr(begin, end - begin);
      FUZZ_CHECK(!segment.empty() && segment != "." && segment != "..");
      begin = end + 1;
    }
    // Resolving the result again from the site folder changes nothing.
    FUZZ_CHECK(quillon::ResolveTargetPath("", text) == text);
  }
  return 0;
}
