// Conversions between the program's byte strings and the wide strings of
// the Windows API. Included only by the *_win32.cc files.
//
// File names are held as UTF-8, so that every name survives whatever the
// system code page; other text (a base address from Quillon.ini, a link
// written in a page) may be in any code page and is taken as UTF-8 when it
// is valid UTF-8, else in the ANSI code page.
#ifndef QUILLON_PLATFORM_WIDE_TEXT_WIN32_H_
#define QUILLON_PLATFORM_WIDE_TEXT_WIN32_H_

#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// `text` as UTF-16: from UTF-8 when it is valid UTF-8, else from the ANSI
// code page.
std::wstring ToWide(std::string_view text);

// `text` as UTF-8; nullopt when it holds a lone surrogate, which UTF-8
// cannot hold.
std::optional<std::string> ToUtf8(std::wstring_view text);

// The system's words for the error code `error` (as FormatMessage gives
// them, without a final period or line break), in UTF-8.
std::string SystemMessage(unsigned long error);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_WIDE_TEXT_WIN32_H_
