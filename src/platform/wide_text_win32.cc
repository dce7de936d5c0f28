/*
 * Converts between narrow text and UTF-16 with the Windows code-page calls, and turns a system
 * error number into UTF-8 words. ToWide tries strict UTF-8 first and falls back to the ANSI code
 * page. Each conversion sizes its output with a first call and fills it with a second.
 */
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
  // The API takes lengths as int, so longer text is refused.
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  // With no buffer, the call returns the count of wide characters needed. Zero or less means the
  // text was refused.
  const int n =
      ::MultiByteToWideChar(code_page, flags, text.data(), length, nullptr, 0);
  if (n <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(code_page, flags, text.data(), length, wide.data(), n);
  return wide;
}

}  // namespace

std::wstring ToWide(std::string_view text) {
  // Bytes that are not valid UTF-8 are read in the ANSI code page instead. If that decode fails
  // too, the result is empty.
  if (auto wide = Decode(CP_UTF8, MB_ERR_INVALID_CHARS, text)) return *wide;
  return Decode(CP_ACP, 0, text).value_or(std::wstring());
}

std::optional<std::string> ToUtf8(std::wstring_view text) {
  if (text.empty()) return std::string();
  if (text.size() > INT_MAX) return std::nullopt;
  const int length = static_cast<int>(text.size());
  const int n =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                            nullptr, 0, nullptr, nullptr);
  if (n <= 0) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), length,
                        bytes.data(), n, nullptr, nullptr);
  return bytes;
}

// FormatMessageW allocates the message itself, and it is freed with LocalFree. Trailing line
// breaks, spaces and periods are trimmed. When nothing remains, or the text cannot become UTF-8,
// "system error N" is returned instead.
std::string SystemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
          FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // `n` is zero when the call fails, giving an empty string.
  std::wstring words(text != nullptr ? text : L"", n);
  if (text != nullptr) ::LocalFree(text);
  while (!words.empty() && (words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L' ' || words.back() == L'.')) {
    words.pop_back();
  }
  if (words.empty()) return "system error " + std::to_string(error);
  return ToUtf8(words).value_or("system error " + std::to_string(error));
}

}  // namespace quillon
