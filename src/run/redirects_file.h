// The site's _redirects file, the redirect rules that static hosts read:
// one rule a line, "FROM TO [STATUS]" with blanks between; a line that
// begins with "#" is a comment.
#ifndef QUILLON_RUN_REDIRECTS_FILE_H_
#define QUILLON_RUN_REDIRECTS_FILE_H_

#include <string_view>
#include <vector>

#include "crawl/page_scanner.h"

namespace quillon {

// The name of the file, at the site's root.
inline constexpr std::string_view kRedirectsFileName = "_redirects";

// The rules of the file's text, with their lines (counted from 1; a line
// ends at each LF). A line with fewer than two fields is no rule.
std::vector<RedirectRule> ParseRedirectRules(std::string_view text);

}  // namespace quillon

#endif  // QUILLON_RUN_REDIRECTS_FILE_H_
