// Where the completion and failure messages go: to the terminal, or, for a
// program started from a folder window rather than from a command prompt,
// into message boxes.
#ifndef QUILLON_PLATFORM_MESSAGE_WAY_H_
#define QUILLON_PLATFORM_MESSAGE_WAY_H_

#include <string>
#include <string_view>

namespace quillon {

// What a standard stream of the process leads to.
enum class StreamTarget {
  kConsole,     // a console (a terminal window)
  kRedirected,  // a file, a pipe or a device other than a console
  kNone,        // nothing: the process was started without it
};

// What the process knows about how it was started.
struct StartFacts {
  StreamTarget output = StreamTarget::kNone;
  StreamTarget error = StreamTarget::kNone;
  // Processes attached to the console, this one included; 0 without one.
  int console_processes = 0;
};

enum class MessageWay { kTerminal, kMessageBox };

// A program whose messages someone reads on a terminal or collects from a
// file or pipe writes them there. A program that has no console, or whose
// console was made for it alone (as Windows does for a console program
// started from a folder window, which closes with it), shows message boxes.
// Cannot fail.
MessageWay ChooseMessageWay(const StartFacts& facts);

// A message box as the terminal shows it: the caption on one line, then the
// text with each lone carriage return made a line break, then a line break.
std::string MessageBoxAsText(std::string_view caption, std::string_view text);

}  // namespace quillon

#endif  // QUILLON_PLATFORM_MESSAGE_WAY_H_
