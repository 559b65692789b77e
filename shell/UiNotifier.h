// Messages for the user from any thread: a message box with the application's caption, an OK
// button and no parent window, always shown on the GUI thread (worker threads must not touch
// windows, so the box is queued there with CallAfter). Tests replace the box by a recorder.
#pragma once

#include <functional>
#include <string>

class UiNotifier {
 public:
  // Receives each message (UTF-8) on the thread that raised it.
  using Sink = std::function<void(const std::string& message)>;

  // Returns at once; the box appears when the GUI thread next handles its pending calls.
  // Without an application object the message goes to standard error.
  static void Show(const std::string& message);

  // Installs a sink in place of the message box and returns the previous one; an empty sink
  // brings the box back.
  static Sink SetSink(Sink sink);

  // While it lives, the messages raised on the thread that made it go to its sink instead,
  // those of every other thread where they went before: a job that gathers its own messages
  // into one summary takes no one else's, and two such jobs at once cannot lose the sink.
  class ThreadCapture {
   public:
    explicit ThreadCapture(Sink sink);
    ~ThreadCapture();
    ThreadCapture(const ThreadCapture&) = delete;
    ThreadCapture& operator=(const ThreadCapture&) = delete;

   private:
    Sink m_sink;
    ThreadCapture* m_outer;
    friend class UiNotifier;
  };
};
