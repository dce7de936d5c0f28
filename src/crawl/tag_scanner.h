// The start tags of a page as a browser sees them, found in one forward pass
// over its text.
//
// A start tag is "<" and a name (beginning with a letter, letter case
// ignored) followed by a blank, "/" or ">"; it ends at the first ">" that is
// not inside a quoted attribute value, or at the end of the text. No tag
// stands inside a comment, from "<!--" to the first "-->" that begins at or
// after the opener's third byte ("<!-->" and "<!--->" are empty comments; a
// comment never closed runs to the end of the text), nor inside the text of
// a script, style, textarea, title, xmp, iframe, noembed or noframes
// element, which runs from the end of its start tag to the next "</" and its
// name (letter case ignored) followed by a blank, "/" or ">", or to the end
// of the text. A plaintext element's text runs to the end of the text.
#ifndef QUILLON_CRAWL_TAG_SCANNER_H_
#define QUILLON_CRAWL_TAG_SCANNER_H_

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quillon {

namespace tags {

// What a byte may end while a tag is read, by bits: a blank; the end of a
// tag's or an attribute's name (a blank, "/", ">" and, for attributes, "=");
// the end of a bare value (a blank or ">").
enum : unsigned char {
  kBlank = 1,
  kEndsName = 2,
  kEndsAttributeName = 4,
  kEndsBareValue = 8
};

struct ByteClasses {
  unsigned char of[256] = {};
  constexpr ByteClasses() {
    for (const unsigned char c : {' ', '\t', '\n', '\r', '\f'}) {
      of[c] = kBlank | kEndsName | kEndsAttributeName | kEndsBareValue;
    }
    of[static_cast<unsigned char>('/')] = kEndsName | kEndsAttributeName;
    of[static_cast<unsigned char>('>')] =
        kEndsName | kEndsAttributeName | kEndsBareValue;
    of[static_cast<unsigned char>('=')] = kEndsAttributeName;
  }
};
inline constexpr ByteClasses kByteClasses;

inline bool Is(char c, unsigned char classes) {
  return (kByteClasses.of[static_cast<unsigned char>(c)] & classes) != 0;
}

inline bool IsBlank(char c) { return Is(c, kBlank); }

inline char AsciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// `text` equals `lower` (which is in lower case), ASCII letter case ignored.
inline bool EqualsIgnoringCase(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (AsciiLower(text[i]) != lower[i]) return false;
  }
  return true;
}

}  // namespace tags

// Reads the attributes of a start tag as a browser does, from `attributes`,
// the bytes after the tag's name, calling `f(name, value)` for each in
// order. A name runs to a blank, "/", ">" or "=" (and may begin with "=");
// a value follows "=" and any blanks, quoted with either quote or bare (a
// bare value runs to a blank or ">"); an attribute without one has an empty
// value. Returns how many bytes the attributes and the tag's ">" take: up to
// and including that ">", or all of `attributes`.
template <typename F>
std::size_t ForEachAttribute(std::string_view attributes, F f) {
  const char* const begin = attributes.data();
  const char* const end = begin + attributes.size();
  const char* p = begin;
  for (;;) {
    while (p < end && (tags::IsBlank(*p) || *p == '/')) ++p;
    if (p == end) return attributes.size();
    if (*p == '>') return static_cast<std::size_t>(p + 1 - begin);
    const char* const name_begin = p++;
    while (p < end && !tags::Is(*p, tags::kEndsAttributeName)) ++p;
    const std::string_view name(name_begin,
                                static_cast<std::size_t>(p - name_begin));
    const char* q = p;
    while (q < end && tags::IsBlank(*q)) ++q;
    if (q == end || *q != '=') {
      f(name, std::string_view());
      continue;
    }
    p = q + 1;
    while (p < end && tags::IsBlank(*p)) ++p;
    const char* value_begin = p;
    if (p < end && (*p == '"' || *p == '\'')) {
      const char quote = *p++;
      value_begin = p;
      const auto* close = static_cast<const char*>(
          std::memchr(p, quote, static_cast<std::size_t>(end - p)));
      p = close != nullptr ? close : end;
      f(name, std::string_view(value_begin,
                               static_cast<std::size_t>(p - value_begin)));
      if (p < end) ++p;
    } else {
      while (p < end && !tags::Is(*p, tags::kEndsBareValue)) ++p;
      f(name, std::string_view(value_begin,
                               static_cast<std::size_t>(p - value_begin)));
    }
  }
}

// One start tag.
struct StartTag {
  // Its name as written.
  std::string_view name;
  // The whole tag: from its "<" up to and including the ">" that ends it,
  // or to the end of the text.
  std::string_view text;

  // The bytes after the name.
  std::string_view attributes() const { return text.substr(1 + name.size()); }
  // True when the name is `lower` (in lower case), letter case ignored.
  bool Is(std::string_view lower) const {
    return tags::EqualsIgnoringCase(name, lower);
  }
};

namespace tags {

// Where the tag whose attributes begin at `p` ends: just past its ">", or
// `end`.
inline const char* TagEnd(const char* p, const char* end) {
  return p + ForEachAttribute(
                 std::string_view(p, static_cast<std::size_t>(end - p)),
                 [](std::string_view, std::string_view) {});
}

// True when "</", `name` (in lower case; letter case ignored) and a blank,
// "/" or ">" begin at `p`.
inline bool EndTagAt(const char* p, const char* end, std::string_view name) {
  if (static_cast<std::size_t>(end - p) < name.size() + 3 || p[1] != '/') {
    return false;
  }
  if (!EqualsIgnoringCase(std::string_view(p + 2, name.size()), name)) {
    return false;
  }
  const char after = p[2 + name.size()];
  return IsBlank(after) || after == '/' || after == '>';
}

// The name (in lower case) of the element whose text holds no tags that
// `tag` starts; empty when it starts none.
inline std::string_view RawTextName(const StartTag& tag) {
  std::string_view name;
  switch (tag.name.size()) {
    case 3:
      name = "xmp";
      break;
    case 5:
      name = AsciiLower(tag.name[0]) == 's' ? "style" : "title";
      break;
    case 6:
      name = AsciiLower(tag.name[0]) == 's' ? "script" : "iframe";
      break;
    case 7:
      name = "noembed";
      break;
    case 8:
      name = AsciiLower(tag.name[0]) == 't' ? "textarea" : "noframes";
      break;
    case 9:
      name = "plaintext";
      break;
    default:
      return {};
  }
  return tag.Is(name) ? name : std::string_view();
}

}  // namespace tags

// Calls `visit(tag)` for each start tag of `text` that a browser would see,
// in order (see the top of this file).
template <typename Visit>
void ForEachStartTag(std::string_view text, Visit visit) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    const auto* lt = static_cast<const char*>(
        std::memchr(p, '<', static_cast<std::size_t>(end - p)));
    if (lt == nullptr || end - lt < 2) return;
    const char next = lt[1];
    if (next == '!') {
      if (end - lt >= 4 && lt[2] == '-' && lt[3] == '-') {
        // The "-->" that ends a comment may begin at its own "--".
        const std::string_view rest(lt + 2,
                                    static_cast<std::size_t>(end - lt - 2));
        const std::size_t close = rest.find("-->");
        if (close == std::string_view::npos) return;
        p = rest.data() + close + 3;
      } else {
        p = lt + 1;
      }
      continue;
    }
    if (!((next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z'))) {
      p = lt + 1;
      continue;
    }
    const char* name_end = lt + 2;
    while (name_end < end && !tags::Is(*name_end, tags::kEndsName)) ++name_end;
    if (name_end == end) return;  // a name that nothing ends makes no tag
    const char* const tag_end = tags::TagEnd(name_end, end);
    StartTag tag;
    tag.name =
        std::string_view(lt + 1, static_cast<std::size_t>(name_end - lt - 1));
    tag.text = std::string_view(lt, static_cast<std::size_t>(tag_end - lt));
    visit(tag);
    p = tag_end;
    const std::string_view raw = tags::RawTextName(tag);
    if (raw.empty()) continue;
    if (raw == "plaintext") return;
    // The element's text runs to its end tag.
    for (;;) {
      const auto* close = static_cast<const char*>(
          std::memchr(p, '<', static_cast<std::size_t>(end - p)));
      if (close == nullptr) return;
      p = close + 1;
      if (tags::EndTagAt(close, end, raw)) break;
    }
  }
}

}  // namespace quillon

#endif  // QUILLON_CRAWL_TAG_SCANNER_H_
