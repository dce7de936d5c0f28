#include <windows.h>

#include <climits>
#include <string>

#include "platform/collation.h"
#include "platform/wide_text_win32.h"

namespace quillon {
namespace {

// The user's default locale, letter case ignored: the order CompareString
// gives with NORM_IGNORECASE, through the sort keys that Windows makes for
// exactly that comparison.
class UserLocaleCollation final : public Collation {
 public:
  // The locale's sort key without its final NUL, a NUL, then the folded
  // bytes themselves to break ties: strings the locale calls equal are
  // ordered by their bytes. Bytes 0 and 1 inside the sort key are written
  // as 1 1 and 1 2, which keeps its order and leaves the NUL to the end.
  std::string SortKey(std::string_view folded) const override {
    const std::wstring wide = ToWide(folded);
    std::string key;
    if (!wide.empty() && wide.size() <= INT_MAX / 2) {
      const int length = static_cast<int>(wide.size());
      const int n = ::LCMapStringEx(
          LOCALE_NAME_USER_DEFAULT, LCMAP_SORTKEY | NORM_IGNORECASE,
          wide.data(), length, nullptr, 0, nullptr, nullptr, 0);
      if (n > 0) {
        std::string raw(static_cast<std::size_t>(n), '\0');
        // For LCMAP_SORTKEY the destination is a byte buffer.
        ::LCMapStringEx(LOCALE_NAME_USER_DEFAULT,
                        LCMAP_SORTKEY | NORM_IGNORECASE, wide.data(), length,
                        reinterpret_cast<LPWSTR>(raw.data()), n, nullptr,
                        nullptr, 0);
        while (!raw.empty() && raw.back() == '\0') raw.pop_back();
        key.reserve(raw.size() + folded.size() + 1);
        for (const char c : raw) {
          if (c == '\0' || c == '\1') {
            key += '\1';
            key += static_cast<char>(c + 1);
          } else {
            key += c;
          }
        }
      }
    }
    key += '\0';
    key += folded;
    return key;
  }
};

}  // namespace

std::unique_ptr<Collation> NewLocaleCollation() {
  return std::make_unique<UserLocaleCollation>();
}

}  // namespace quillon
