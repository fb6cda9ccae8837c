#pragma once
// The program's message service: a modal message box with the text, one OK
// button and the application title as its caption.

#include "platform/message_service.h"

namespace zam {

class QtMessageService final : public MessageService {
 public:
  void ShowMessage(const std::string& utf8Text) override;
};

}  // namespace zam
