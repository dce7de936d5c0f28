// A strict reader of JSON documents for the fuzz targets: the grammar of
// RFC 8259 (no extensions: no comments, no trailing commas, no bare control
// characters in strings, no lone surrogates in escapes), every byte in
// well-formed UTF-8, no two members of one object with one name. It keeps
// what it read as a small tree, so that a target can check the layout too.
#ifndef QUILLON_FUZZ_JSON_CHECK_H_
#define QUILLON_FUZZ_JSON_CHECK_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fuzz_json {

// Declared ahead so that Value can hold a vector of members before Member, which itself holds a
// Value, is complete.
struct Member;

// One node of the read tree: `kind` decides which of `text`, `items` and `members` carries its
// content, and the others stay empty.
struct Value {
  enum class Kind { kNull, kFalse, kTrue, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  std::string text;  // a string's value (UTF-8), or a number as written
  std::vector<Value> items;
  std::vector<Member> members;  // in order

  // The member called `name`, or null.
  const Value* Find(std::string_view name) const;
};

struct Member {
  std::string first;  // the name
  Value second;
};

// A linear scan that returns the first match. In a tree built by Reader, at most one member
// matches, since ReadObject rejects a repeated name.
inline const Value* Value::Find(std::string_view name) const {
  for (const Member& member : members) {
    if (member.first == name) return &member.second;
  }
  return nullptr;
}

// The length of the well-formed UTF-8 sequence at `text[at]` (1 for ASCII),
// or 0: no overlong forms, no surrogates, nothing above U+10FFFF.
inline std::size_t Utf8Length(std::string_view text, std::size_t at) {
  // No bounds check here: it is called with i > 0 only after the length check below has shown that
  // n bytes remain.
  const auto byte = [&](std::size_t i) {
    return static_cast<unsigned char>(text[at + i]);
  };
  const unsigned char c = byte(0);
  if (c < 0x80) return 1;
  std::size_t n = 0;
  std::uint32_t code = 0;
  // 0xC0 and 0xC1 are left out because they can only start overlong two-byte forms. Lead bytes
  // from 0xF5 up would pass U+10FFFF.
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    code = c & 0x07;
  } else {
    return 0;
  }
  // The sequence must fit in what is left; for example, 0xE2 as the last byte leaves 1 byte where
  // 3 are needed.
  if (text.size() - at < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // least[n] is the smallest code point that needs n bytes. E0 80 80 decodes to 0, which is below
  // 0x800, so it is rejected as overlong.
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[n] || code > 0x10FFFF) return 0;
  // Encoded surrogates are rejected: ED A0 80 decodes to 0xD800.
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  return n;
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The one value that `text` holds, with white space around it; nullopt
  // when `text` is no JSON document.
  std::optional<Value> Document() {
    // Every byte is checked as UTF-8 before parsing, so ReadString may copy unescaped bytes
    // without checking them again.
    for (std::size_t i = 0; i < text_.size();) {
      const std::size_t n = Utf8Length(text_, i);
      if (n == 0) return std::nullopt;
      i += n;
    }
    Value value;
    SkipBlanks();
    if (!ReadValue(value, 0)) return std::nullopt;
    SkipBlanks();
    // Bytes left after the value make the document fail; for example, "1 2" stops after "1".
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  // Sixty-five nested empty arrays read. Sixty-six fail, because the innermost then sits at depth
  // 65.
  static constexpr int kMaxDepth = 64;

  bool Peek(char c) const { return at_ < text_.size() && text_[at_] == c; }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++at_;
    return true;
  }
  bool TakeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }
  // Only JSON's four blank bytes are skipped; a form feed between tokens makes the read fail.
  void SkipBlanks() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                  text_[at_] == '\n' || text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool Digit() const { return at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9'; }

  // Dispatches on the first byte. The default case catches every other byte, and ReadNumber
  // rejects any that is neither '-' nor a digit.
  bool ReadValue(Value& value, int depth) {
    if (depth > kMaxDepth || at_ >= text_.size()) return false;
    switch (text_[at_]) {
      case 'n':
        value.kind = Value::Kind::kNull;
        // A prefix such as "nul" fails here. "nullx" passes here, but the caller then meets 'x'
        // and fails.
        return TakeWord("null");
      case 't':
        value.kind = Value::Kind::kTrue;
        return TakeWord("true");
      case 'f':
        value.kind = Value::Kind::kFalse;
        return TakeWord("false");
      case '"':
        value.kind = Value::Kind::kString;
        return ReadString(value.text);
      case '[':
        value.kind = Value::Kind::kArray;
        return ReadArray(value, depth);
      case '{':
        value.kind = Value::Kind::kObject;
        return ReadObject(value, depth);
      default:
        value.kind = Value::Kind::kNumber;
        return ReadNumber(value.text);
    }
  }

  // The text is kept as written, with no conversion. "-" alone, "1." and "1e" all fail. For "01",
  // this reads "0" and the caller fails on the '1'.
  bool ReadNumber(std::string& out) {
    const std::size_t begin = at_;
    Take('-');
    // A leading 0 takes no further integer digits.
    if (Take('0')) {
    } else if (Digit()) {
      while (Digit()) ++at_;
    } else {
      return false;
    }
    if (Take('.')) {
      if (!Digit()) return false;
      while (Digit()) ++at_;
    }
    if (Take('e') || Take('E')) {
      // At most one sign is allowed after the exponent mark.
      if (!Take('+')) Take('-');
      if (!Digit()) return false;
      while (Digit()) ++at_;
    }
    out.assign(text_.substr(begin, at_ - begin));
    return true;
  }

  // Advances at_ even when a byte is not hex. Any failure ends the whole read, so the position no
  // longer matters.
  bool ReadHex4(std::uint32_t& code) {
    if (text_.size() - at_ < 4) return false;
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = text_[at_++];
      code <<= 4;
      if (c >= '0' && c <= '9') {
        code |= static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        code |= static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        code |= static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return false;
      }
    }
    return true;
  }

  static void PutUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  bool ReadString(std::string& out) {
    if (!Take('"')) return false;
    out.clear();
    for (;;) {
      if (at_ >= text_.size()) return false;
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return true;
      }
      // Raw control bytes, tab and NUL among them, must be escaped.
      if (c < 0x20) return false;
      if (c != '\\') {
        out += static_cast<char>(c);
        ++at_;
        continue;
      }
      ++at_;
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!ReadHex4(code)) return false;
          if (code >= 0xDC00 && code <= 0xDFFF) return false;
          if (code >= 0xD800 && code <= 0xDBFF) {
            std::uint32_t low = 0;
            if (!TakeWord("\\u") || !ReadHex4(low) || low < 0xDC00 ||
                low > 0xDFFF) {
              return false;
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          PutUtf8(out, code);
          break;
        }
        default:
          return false;
      }
    }
  }

  // ReadValue has already seen '['. A trailing comma, as in "[1,]", fails because ']' reaches
  // ReadNumber.
  bool ReadArray(Value& value, int depth) {
    Take('[');
    SkipBlanks();
    if (Take(']')) return true;
    for (;;) {
      value.items.emplace_back();
      SkipBlanks();
      if (!ReadValue(value.items.back(), depth + 1)) return false;
      SkipBlanks();
      if (Take(']')) return true;
      if (!Take(',')) return false;
    }
  }

  bool ReadObject(Value& value, int depth) {
    Take('{');
    SkipBlanks();
    if (Take('}')) return true;
    for (;;) {
      SkipBlanks();
      std::string name;
      if (!ReadString(name)) return false;
      // Duplicates are checked on decoded names before the value is read.
      if (value.Find(name) != nullptr) return false;
      SkipBlanks();
      if (!Take(':')) return false;
      SkipBlanks();
      // The member is appended first so that its value is read in place; an object that fails
      // midway still fails the whole document.
      value.members.push_back({std::move(name), Value()});
      if (!ReadValue(value.members.back().second, depth + 1)) return false;
      SkipBlanks();
      if (Take('}')) return true;
      if (!Take(',')) return false;
    }
  }

  // A view, so the reader's text must outlive the Reader; the returned Value owns copies of its
  // strings. at_ is the read cursor.
  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace fuzz_json

#endif  // QUILLON_FUZZ_JSON_CHECK_H_
