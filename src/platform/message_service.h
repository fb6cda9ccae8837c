#pragma once
// Where the system's own messages go: the program installs a service that
// shows a modal box with one OK button and the application title as its
// caption; tests install a recorder. Texts are UTF-8.

#include <string>

namespace zam {

class MessageService {
 public:
  virtual ~MessageService() = default;
  virtual void ShowMessage(const std::string& utf8Text) = 0;
};

// The installed service. Without one, messages go to standard error.
MessageService& Messages();

// Installs `service` (not owned; nullptr restores the fallback) and returns
// the one installed before.
MessageService* SetMessageService(MessageService* service);

}  // namespace zam
