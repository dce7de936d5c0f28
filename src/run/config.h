// The site's base address and change frequency, from Quillon.ini or from the
// name of the folder that holds the program.
#ifndef QUILLON_RUN_CONFIG_H_
#define QUILLON_RUN_CONFIG_H_

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct SiteSettings {
  std::string base_address;
  std::string change_frequency = "weekly";
  // Things the user should know: an empty base address, a change frequency
  // that the sitemap protocol does not know.
  std::vector<std::string> warnings;
};

// Parses the loaded text of Quillon.ini. Its first line, with blanks and tabs
// trimmed, is the base address: "/" is appended unless it ends in "/", and
// "http://" put in front unless it begins with "http://" or "https://" in any
// letter case; an empty first line gives an empty base address. Everything
// after the first line is the change frequency ("weekly" when nothing
// follows).
// When `base_given`, the base address comes from elsewhere: the first line
// is passed over, and only the change frequency is read.
SiteSettings ParseConfiguration(std::string_view text, bool base_given = false);

// `address` as a base address: "/" appended unless it ends in "/", and
// "http://" put in front unless it begins with "http://" or "https://" in any
// letter case. The empty address stays empty.
std::string NormaliseBaseAddress(std::string_view address);

// The warning for a base address made from the program's folder: it names
// `base_address` and says how to set the site's own.
std::string GuessedBaseAddressWarning(std::string_view base_address);

// The base address made from the folder of the program's own executable:
// the folder's name, cut at its last blank, as http://NAME/.
std::string DefaultBaseAddress(std::string_view executable_path);

}  // namespace quillon

#endif  // QUILLON_RUN_CONFIG_H_
