/*
 * Splits redirects text into rules one line at a time, keeping each line's first two
 * blank-separated fields and dropping any later field, such as a status.
 */
#include "run/redirects_file.h"

namespace quillon {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

}  // namespace

std::vector<RedirectRule> ParseRedirectRules(std::string_view text) {
  std::vector<RedirectRule> rules;
  std::uint32_t line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    std::string_view rest = text.substr(0, end);
    // The last line may lack an LF and then runs to the text's end; blank and comment lines still
    // advance the line count.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string_view fields[2];
    std::size_t count = 0;
    while (count < 2) {
      while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
      if (rest.empty()) break;
      // A "#" starts a comment only before the first field.
      if (count == 0 && rest.front() == '#') break;  // a comment
      std::size_t length = 0;
      while (length < rest.size() && !IsBlank(rest[length])) ++length;
      fields[count++] = rest.substr(0, length);
      rest.remove_prefix(length);
    }
    if (count < 2) continue;
    rules.push_back({line, std::string(fields[0]), std::string(fields[1])});
  }
  return rules;
}

}  // namespace quillon
