#include "run/json_report.h"

#include <cstdint>

#include "text/byte_string.h"
#include "text/case_table.h"

namespace quillon {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Appends `value` as a JSON string (quotes included), each byte outside
// well-formed UTF-8 as U+FFFD; returns false when there was such a byte.
bool AppendJsonString(std::string& out, std::string_view value) {
  bool valid = true;
  out += '"';
  for (std::size_t i = 0; i < value.size();) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c >= 0x80) {
      const std::size_t n = Utf8SequenceLength(value, i);
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        valid = false;
        ++i;
      } else {
        out.append(value.substr(i, n));
        i += n;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  out += '"';
  return valid;
}

void AppendPercentBytes(std::string& out, std::string_view value) {
  out += '"';
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                       c == '_' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  out += '"';
}

void AppendNumberMember(std::string& out, std::string_view name,
                        std::uint64_t value) {
  out += '"';
  out.append(name);
  out += "\": ";
  out += DecimalText(static_cast<std::int64_t>(value));
}

// One link to a target, or a mismatch with its file.
void AppendLink(std::string& out, const LinkReport::Occurrence& link,
                const std::string* file = nullptr) {
  out += '{';
  AppendJsonMember(out, "page", link.page);
  out += ", ";
  AppendNumberMember(out, "line", link.line);
  out += ", ";
  AppendJsonMember(out, "href", link.href);
  if (file != nullptr) {
    out += ", ";
    AppendJsonMember(out, "file", *file);
  }
  out += '}';
}

void AppendTargets(std::string& out, std::string_view name,
                   const std::vector<LinkReport::Target>& targets) {
  out += ",\n\"";
  out.append(name);
  out += "\": [";
  for (std::size_t i = 0; i < targets.size(); ++i) {
    out += i == 0 ? "\n" : ",\n";
    out += '{';
    AppendJsonMember(out, "target", targets[i].text);
    out += ", \"links\": [";
    for (std::size_t j = 0; j < targets[i].links.size(); ++j) {
      if (j > 0) out += ", ";
      AppendLink(out, targets[i].links[j]);
    }
    out += "]}";
  }
  out += targets.empty() ? "]" : "\n]";
}

}  // namespace

void AppendJsonMember(std::string& out, std::string_view name,
                      std::string_view value) {
  out += '"';
  out.append(name);
  out += "\": ";
  if (!AppendJsonString(out, value)) {
    out += ", \"";
    out.append(name);
    out += "_bytes\": ";
    AppendPercentBytes(out, value);
  }
}

JsonReport::JsonReport(std::string_view base_address) {
  out_ = "{\n";
  AppendJsonMember(out_, "base_address", base_address);
  out_ += ",\n\"pages\": [";
}

void JsonReport::Flush() {
  text_.Append(out_);
  out_.clear();
}

void JsonReport::AddPage(std::string_view path,
                         std::optional<std::string_view> location,
                         std::optional<std::string_view> lastmod,
                         std::string_view no_entry) {
  out_ += first_page_ ? "\n{" : ",\n{";
  first_page_ = false;
  AppendJsonMember(out_, "path", path);
  out_ += ", ";
  if (location) {
    AppendJsonMember(out_, "location", *location);
  } else {
    out_ += "\"location\": null";
  }
  out_ += ", ";
  if (lastmod) {
    AppendJsonMember(out_, "lastmod", *lastmod);
  } else {
    out_ += "\"lastmod\": null";
  }
  out_ += ", ";
  if (no_entry.empty()) {
    out_ += "\"no_entry\": null";
  } else {
    AppendJsonMember(out_, "no_entry", no_entry);
  }
  out_ += '}';
  if (out_.size() >= 1 << 16) Flush();
}

OutputText JsonReport::Finish(const LinkReport& report) {
  out_ += first_page_ ? "]" : "\n]";
  AppendTargets(out_, "missing_targets", report.missing());
  AppendTargets(out_, "external_links", report.external());
  out_ += ",\n\"case_mismatches\": [";
  const auto& mismatches = report.mismatches();
  for (std::size_t i = 0; i < mismatches.size(); ++i) {
    out_ += i == 0 ? "\n" : ",\n";
    AppendLink(out_, mismatches[i].at, &mismatches[i].file);
  }
  out_ += mismatches.empty() ? "]" : "\n]";
  out_ += ",\n\"orphan_pages\": [";
  const auto& orphans = report.orphans();
  for (std::size_t i = 0; i < orphans.size(); ++i) {
    out_ += i == 0 ? "\n{" : ",\n{";
    AppendJsonMember(out_, "path", orphans[i]);
    out_ += '}';
  }
  out_ += orphans.empty() ? "]" : "\n]";
  const LinkReport::Counts c = report.counts();
  out_ += ",\n\"summary\": {";
  AppendNumberMember(out_, "broken_links", c.broken_links);
  out_ += ", ";
  AppendNumberMember(out_, "missing_targets", c.missing_targets);
  out_ += ", ";
  AppendNumberMember(out_, "pages_with_broken_links", c.pages_with_broken_links);
  out_ += ", ";
  AppendNumberMember(out_, "case_mismatches", c.case_mismatches);
  out_ += ", ";
  AppendNumberMember(out_, "orphan_pages", c.orphan_pages);
  out_ += ", ";
  AppendNumberMember(out_, "external_links", c.external_links);
  out_ += "}\n}\n";
  Flush();
  return std::move(text_);
}

}  // namespace quillon
