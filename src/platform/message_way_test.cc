/*
 * Runs ChooseMessageWay over a table of start-up situations. Each row names how the program was
 * started, the facts it would see and the way expected, and a failing row prints its description.
 */
#include "platform/message_way.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(MessageWay, BoxesOnlyWhenNobodyCouldReadATerminal) {
  constexpr auto kConsole = StreamTarget::kConsole;
  constexpr auto kRedirected = StreamTarget::kRedirected;
  constexpr auto kNone = StreamTarget::kNone;
  constexpr auto kTerminal = MessageWay::kTerminal;
  constexpr auto kBox = MessageWay::kMessageBox;
  const struct {
    const char* how_started;
    StartFacts facts;
    MessageWay expected;
  } cases[] = {
      {"from a command prompt", {kConsole, kConsole, 2}, kTerminal},
      {"from a prompt, under a second program",
       {kConsole, kConsole, 3},
       kTerminal},
      {"double-clicked: a console of its own", {kConsole, kConsole, 1}, kBox},
      {"no console and no streams", {kNone, kNone, 0}, kBox},
      {"output into a file", {kRedirected, kConsole, 2}, kTerminal},
      {"own console, output into a file",
       {kRedirected, kConsole, 1},
       kTerminal},
      {"own console, errors into a file",
       {kConsole, kRedirected, 1},
       kTerminal},
      {"no console, pipes to a build tool",
       {kRedirected, kRedirected, 0},
       kTerminal},
      {"no console, only errors collected", {kNone, kRedirected, 0}, kTerminal},
  };
  // Rows with a console of its own (count 1) still expect the terminal once either stream is
  // redirected, because redirection is tested before the console count.
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, ChooseMessageWay(c.facts)) << c.how_started;
  }
}

}  // namespace
}  // namespace quillon
