#include "crawl/page_reader.h"

#include "crawl/page_loader.h"
#include "crawl/page_scanner.h"

namespace quillon {

void ParsePage(FileSystem& fs, const std::string& real_path,
               std::string_view page_path, ReadBuffer& buffer,
               HrefReader& reader, ParsedPage& out, bool with_lines) {
  out.records.clear();
  out.failure = nullptr;
  out.with_lines = with_lines;
  out.file = real_path;
  out.meta.Clear();
  try {
    out.mtime = fs.ReadFile(real_path, buffer);
    // Line starts are kept per thread, like the buffer.
    thread_local std::vector<std::uint32_t> line_starts;
    const std::string_view text = LoadPageTextWithBlanks(
        buffer.data(), buffer.size(), with_lines ? &line_starts : nullptr);
    const auto append_length = [&](std::size_t n) {
      const auto length = static_cast<std::uint32_t>(n);
      out.records.append(reinterpret_cast<const char*>(&length), sizeof length);
    };
    // Anchors come in the order of the text, so their lines are counted
    // forward rather than searched for.
    std::size_t line_index = 0;
    ForEachAnchorHrefAt(text, [&](std::string_view href, const char* at) {
      std::string_view target;
      const HrefKind kind = reader.Read(href, page_path, &target);
      if (kind == HrefKind::kSelf) return;
      out.records += static_cast<char>(kind);
      append_length(target.size());
      out.records.append(target);
      if (with_lines) {
        const auto offset = static_cast<std::size_t>(at - buffer.data());
        while (line_index < line_starts.size() &&
               line_starts[line_index] <= offset) {
          ++line_index;
        }
        const auto line = static_cast<std::uint32_t>(line_index + 1);
        out.records.append(reinterpret_cast<const char*>(&line), sizeof line);
        append_length(href.size());
        out.records.append(href);
      }
    }, &out.meta);
  } catch (...) {
    out.failure = std::current_exception();
  }
}

}  // namespace quillon
