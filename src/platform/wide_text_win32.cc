#include "platform/wide_text_win32.h"

#include <windows.h>

#include <climits>

namespace quillon {
namespace {

// MultiByteToWideChar for `text` in `code_page`; nullopt when `flags` make
// it refuse the text.
std::optional<std::wstring> Decode(UINT code_page, DWORD flags,
                                   std::string_view text) {
  if (text.empty()) return std::wstring();
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  const int n =
      ::MultiByteToWideChar(code_page, flags, text.data(), length, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(code_page, flags, text.data(), length, wide.data(), n);
  return wide;
}

}  // namespace

std::wstring ToWide(std::string_view text) {
  if (auto wide = Decode(CP_UTF8, MB_ERR_INVALID_CHARS, text)) return *wide;
  return Decode(CP_ACP, 0, text).value_or(std::wstring());
}

std::optional<std::string> ToUtf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(),
                                      length, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                        bytes.data(), n, nullptr, nullptr);
  return bytes;
}

}  // namespace quillon
