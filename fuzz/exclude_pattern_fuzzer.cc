// The --exclude patterns on arbitrary bytes: the input is a pattern and a
// path, separated by the first NUL byte. Checks: on short inputs the match
// is the plain backtracking matcher's; ASCII letter case plays no part; a
// pattern without "/" looks at the path's last component only, as "**/"
// before it does when it holds no "**"; a "/" in front changes nothing for
// a pattern that holds one already; a final "/" is "/**"; a list excludes
// what one of its patterns matches.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "run/exclude_pattern.h"
#include "run/exclude_pattern_testing.h"

namespace {

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::size_t CountOf(std::string_view text, char c) {
  std::size_t n = 0;
  for (const char b : text) n += b == c;
  return n;
}

bool Matches(std::string_view pattern, std::string_view path) {
  return quillon::ExcludePattern(pattern).Matches(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nul = input.find('\0');
  if (nul == 0 || nul == std::string_view::npos) return 0;
  const std::string_view pattern = input.substr(0, nul);
  const std::string_view path = input.substr(nul + 1);
  const bool matches = Matches(pattern, path);

  // The plain matcher backtracks over every star: only a few of them.
  if (CountOf(pattern, '*') <= 5 && path.size() <= 40) {
    FUZZ_CHECK(matches == quillon::ReferenceExcludeMatches(pattern, path));
  }
  FUZZ_CHECK(matches == Matches(AsciiUpper(pattern), path));
  FUZZ_CHECK(matches == Matches(pattern, AsciiUpper(path)));

  const bool has_slash = pattern.find('/') != std::string_view::npos;
  if (!has_slash) {
    const std::size_t last = path.rfind('/');
    if (last != std::string_view::npos) {
      FUZZ_CHECK(matches == Matches(pattern, path.substr(last + 1)));
    }
    FUZZ_CHECK(matches == Matches(pattern, "some/folder/" + std::string(path)));
    if (pattern.find("**") == std::string_view::npos) {
      FUZZ_CHECK(matches == Matches("**/" + std::string(pattern), path));
    }
  } else if (pattern.front() != '/') {
    FUZZ_CHECK(matches == Matches("/" + std::string(pattern), path));
  }
  if (pattern.back() == '/' && pattern != "/") {  // "/" alone: no folder
    FUZZ_CHECK(matches == Matches(std::string(pattern) + "**", path));
  }

  // A list: this pattern and the same one with its bytes reversed.
  const std::string reversed(pattern.rbegin(), pattern.rend());
  const quillon::ExcludeList list({std::string(pattern), reversed});
  FUZZ_CHECK(list.Excludes(path) == (matches || Matches(reversed, path)));
  return 0;
}
