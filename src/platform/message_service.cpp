/*
 * Returns the installed service or, when none is set, a file-local one that writes each text
 * followed by a newline to standard error.
 */
#include "platform/message_service.h"

#include <iostream>

namespace zam {
namespace {

class StderrMessages final : public MessageService {
 public:
  void ShowMessage(const std::string& utf8Text) override { std::cerr << utf8Text << '\n'; }
};

StderrMessages fallback;
MessageService* installed = nullptr;

}  // namespace

MessageService& Messages() { return installed ? *installed : fallback; }

// Returns the old pointer so that a caller can put it back.
MessageService* SetMessageService(MessageService* service) {
  MessageService* previous = installed;
  installed = service;
  return previous;
}

}  // namespace zam
