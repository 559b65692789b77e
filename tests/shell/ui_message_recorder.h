// Collects the messages meant for the user while it lives, from any thread, in place of the
// message box.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "shell/UiNotifier.h"

namespace app_test {

class UiMessageRecorder {
 public:
  UiMessageRecorder()
      : m_previous(UiNotifier::SetSink([this](const std::string& m) {
          std::lock_guard<std::mutex> lock(m_lock);
          m_messages.push_back(m);
        })) {}
  ~UiMessageRecorder() { UiNotifier::SetSink(std::move(m_previous)); }
  UiMessageRecorder(const UiMessageRecorder&) = delete;
  UiMessageRecorder& operator=(const UiMessageRecorder&) = delete;

  std::vector<std::string> messages() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_messages;
  }

 private:
  mutable std::mutex m_lock;
  std::vector<std::string> m_messages;
  UiNotifier::Sink m_previous;
};

}  // namespace app_test
