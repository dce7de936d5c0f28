/*
 * Reads the site settings. ParseConfiguration splits Quillon.ini's text at its first CR LF into
 * the base address and the change frequency, and NormaliseBaseAddress gives the address its
 * trailing slash and scheme. DefaultBaseAddress builds an address from the executable's folder
 * name, and GuessedBaseAddressWarning gives the warning that goes with it. Problems become warning
 * text in SiteSettings instead of failures.
 */
#include "run/config.h"

#include "platform/process.h"
#include "text/byte_string.h"

namespace quillon {
namespace {

constexpr std::string_view kKnownFrequencies[] = {
    "always", "hourly", "daily", "weekly", "monthly", "yearly", "never"};

std::string_view TrimBlanksAndTabs(std::string_view s) {
  const std::size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  const std::size_t end = s.find_last_not_of(" \t");
  return s.substr(begin, end - begin + 1);
}

// The length of the folder part of a path: up to and including its last
// separator; 0 when it holds none.
std::size_t FolderPartLength(std::string_view path) {
  std::size_t length = path.size();
  while (length > 0 && !IsPathSeparator(path[length - 1])) --length;
  return length;
}

}  // namespace

std::string NormaliseBaseAddress(std::string_view address) {
  std::string base(address);
  if (base.empty()) return base;
  if (base.back() != '/') base += '/';
  if (FindTextIgnoreCase("http://", base, 1) != 1 &&
      FindTextIgnoreCase("https://", base, 1) != 1) {
    base.insert(0, "http://");
  }
  return base;
}

std::string GuessedBaseAddressWarning(std::string_view base_address) {
  return "no base address is set, so every location begins with " +
         std::string(base_address) +
         ", made from the name of the program's folder; give the site's "
         "address with --base-url URL or as the first line of Quillon.ini";
}

SiteSettings ParseConfiguration(std::string_view text, bool base_given) {
  SiteSettings settings;
  // As the code reads it, FindText gives a 1-based position, or 0 when absent. For
  // "a.org\r\nweekly" it gives 6, so the first line is substr(0, 5), and the frequency starts at
  // index 7. A file with only LF line breaks has no frequency, and all of its text is the first
  // line.
  const std::size_t line_end = FindText("\r\n", text, 1);
  const std::string_view first_line =
      line_end == 0 ? text : text.substr(0, line_end - 1);
  if (!base_given) {
    settings.base_address = NormaliseBaseAddress(TrimBlanksAndTabs(first_line));
    if (settings.base_address.empty()) {
      settings.warnings.push_back(
          "the first line of Quillon.ini is empty, so the sitemap's "
          "locations will be relative");
    }
  }
  // The condition is true only when something follows the CR LF; otherwise "weekly" stays. The
  // frequency is everything after it, untrimmed, including any further lines.
  if (line_end != 0 && line_end + 1 < text.size()) {
    settings.change_frequency = std::string(text.substr(line_end + 1));
    bool known = false;
    // The comparison is exact and case-sensitive; an unknown frequency is still kept.
    for (std::string_view f : kKnownFrequencies) {
      known = known || settings.change_frequency == f;
    }
    if (!known) {
      settings.warnings.push_back(
          "the change frequency \"" + settings.change_frequency +
          "\" in Quillon.ini is none of always, hourly, daily, weekly, "
          "monthly, yearly, never; it is written as given");
    }
  }
  return settings;
}

std::string DefaultBaseAddress(std::string_view executable_path) {
  // The folder part ends at the last path separator; its own last character
  // is dropped, then everything up to the previous folder separator, then
  // the last blank and all after it.
  std::string name(
      executable_path.substr(0, FolderPartLength(executable_path)));
  DeleteRange(name, static_cast<std::int64_t>(name.size()), 1);
  const char separator = FolderSeparator();
  const std::size_t k = FindLastText(std::string_view(&separator, 1), name);
  DeleteRange(name, 1, static_cast<std::int64_t>(k));
  const std::size_t s = FindLastText(" ", name);
  if (s > 0) {
    DeleteRange(name, static_cast<std::int64_t>(s),
                static_cast<std::int64_t>(name.size()));
  }
  return "http://" + name + "/";
}

}  // namespace quillon
