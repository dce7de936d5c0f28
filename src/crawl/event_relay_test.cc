/*
 * Tests the relay in two ways. In the first, a scripted walk of 3000 pages, each with three links,
 * is told once straight to a recording consumer and once through the relay, and the relayed record
 * must equal the direct one minus the links the filter drops. In the second, a relay closed
 * partway through must end without a WalkOver.
 */
#include "crawl/event_relay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/threads.h"

namespace quillon {
namespace {

// Writes down every event it is told, texts included.
class Written final : public CrawlConsumer {
 public:
  // Renders every field and optional part into one line, so any flag or text lost in relaying
  // shows up as a mismatch.
  void PageEntered(const EnteredPage& page) override {
    lines.push_back(
        "page " + std::to_string(page.number) + " " + std::string(page.entry) +
        " " + std::string(page.file) + " " + std::to_string(page.mtime) +
        (page.noindex ? " noindex" : "") +
        (page.canonical ? " canonical " + std::string(*page.canonical) : "") +
        (page.canonical_href ? " href " + std::string(*page.canonical_href)
                             : "") +
        (page.redirect ? " redirect" : "") +
        (page.through_folder ? " folder" : "") + " alternates " +
        std::string(page.alternates));
  }
  void LinkMet(const MetLink& link) override {
    lines.push_back(
        "link " + std::to_string(link.page) + ":" + std::to_string(link.line) +
        " " + std::string(link.href) + (link.href_is_text ? " own" : "") + " " +
        std::to_string(link.link) + "/" + std::to_string(link.key) +
        (link.first ? " first" : "") +
        (link.case_mismatch ? " case " + std::string(link.file) : ""));
  }
  void WalkOver() override { lines.push_back("over"); }
  std::vector<std::string> lines;
};

std::string Numbered(const char* prefix, std::uint32_t n, const char* suffix) {
  std::string text(prefix);
  text.append(std::to_string(n)).append(suffix);
  return text;
}

bool MissingOnly(const MetLink& link) {
  return link.kind == TargetKind::kMissing;
}

// What the walk tells, many batches of it: the consumer on the other side
// is told the same, in order, with texts that outlive the walk's.
TEST(EventRelay, TellsTheOtherThreadWhatTheWalkTellsInOrder) {
  for (const bool second_thread : {true, false}) {
    Written direct, relayed;
    EventRelay relay(relayed, &MissingOnly);
    const auto walk = [&](CrawlConsumer& consumer) {
      // One page and two wanted links per page make 9000 relayed events: two full batches of 4096
      // and 808 flushed by WalkOver, three batches in all, fewer than the four the queue holds.
      for (std::uint32_t page = 0; page < 3000; ++page) {
        std::string entry = Numbered("docs\\p", page, ".htm");
        std::string file = Numbered("Docs/P", page, ".htm");
        std::string canonical = Numbered("c", page, "");
        std::string canonical_href = Numbered("https://x/c", page, "");
        std::string alternates;
        // The moduli 7, 3, 5, 4, 6 and 2 give every flag and optional text both states across the
        // pages.
        if (page % 7 == 0) AppendAlternate(alternates, "de", canonical);
        EnteredPage entered;
        entered.number = page;
        entered.entry = entry;
        entered.file = file;
        entered.mtime = 1000 + page;
        entered.noindex = page % 3 == 0;
        if (page % 5 == 0) entered.canonical = canonical;
        if (page % 4 == 0) entered.canonical_href = canonical_href;
        entered.redirect = page % 6 == 0;
        entered.through_folder = page % 2 == 0;
        entered.alternates = alternates;
        consumer.PageEntered(entered);
        for (std::uint32_t n = 0; n < 3; ++n) {
          std::string href = Numbered("gone", page * 3 + n, ".htm");
          MetLink link;
          link.page = page;
          link.kind = n == 2 ? TargetKind::kPage : TargetKind::kMissing;
          link.link = page + n;
          link.key = page;
          link.first = n == 0;
          link.line = n + 1;
          link.href_is_text = n == 1;
          // The link whose href is its own text gets no href, so an empty text is relayed too.
          if (!link.href_is_text) link.href = href;
          link.case_mismatch = n == 2;
          if (link.case_mismatch) link.file = "docs/X.htm";
          consumer.LinkMet(link);
          href.assign(href.size(), 'x');  // the walk's texts do not last
        }
        // Overwriting the texts after the calls shows the relay copied them instead of keeping
        // views.
        entry.assign(entry.size(), 'x');
        file.assign(file.size(), 'x');
      }
      consumer.WalkOver();
    };
    walk(direct);
    RunTasks(
        second_thread, [&] { walk(relay); }, [&] { relay.Relay(); });
    // Pages, and the links the filter wants.
    std::vector<std::string> expected;
    for (const std::string& line : direct.lines) {
      // No page line contains " case ", so only the rejected links are dropped.
      if (line.find(" case ") == std::string::npos) expected.push_back(line);
    }
    ASSERT_EQ(expected.size(), relayed.lines.size()) << second_thread;
    EXPECT_EQ(expected, relayed.lines) << second_thread;
  }
}

// A walk that fails closes the relay: the other side ends, told of no
// WalkOver.
TEST(EventRelay, CloseEndsTheOtherSide) {
  Written relayed;
  EventRelay relay(relayed, &MissingOnly);
  RunTasks(
      true,
      [&] {
        EnteredPage page;
        // This one event stays in the filling batch, because Send runs only at 4096 events and
        // Close sends nothing.
        relay.PageEntered(page);
        relay.Close();
      },
      [&] { relay.Relay(); });
  // The second form is what Written prints for page 0 with empty entry, file and alternates and
  // mtime 0; no "over" line is accepted in either case.
  EXPECT_TRUE(relayed.lines.empty() ||
              relayed.lines ==
                  std::vector<std::string>{"page 0   0 alternates "});
}

}  // namespace
}  // namespace quillon
