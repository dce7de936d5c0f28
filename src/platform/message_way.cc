#include "platform/message_way.h"

namespace quillon {

MessageWay ChooseMessageWay(const StartFacts& facts) {
  if (facts.output == StreamTarget::kRedirected ||
      facts.error == StreamTarget::kRedirected) {
    return MessageWay::kTerminal;
  }
  // A console shared with the shell or another program that started this
  // one stays open after the run: the messages can be read there.
  if (facts.console_processes >= 2) return MessageWay::kTerminal;
  return MessageWay::kMessageBox;
}

std::string MessageBoxAsText(std::string_view caption, std::string_view text) {
  std::string shown(caption);
  shown += '\n';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool lone_cr =
        text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n');
    shown += lone_cr ? '\n' : text[i];
  }
  shown += '\n';
  return shown;
}

}  // namespace quillon
