#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "shell/UiNotifier.h"
#include "tests/shell/app_shell_test_support.h"
#include "tests/shell/ui_message_recorder.h"

TEST(UiNotifierTest, RecorderSeesMessagesFromWorkersAndRestoresThePreviousSink) {
  app_test::EnsureWx();
  std::vector<std::string> outer;
  UiNotifier::SetSink([&](const std::string& m) { outer.push_back(m); });
  {
    app_test::UiMessageRecorder recorder;
    std::thread worker([] { UiNotifier::Show("#0002001 Invalid file name or path."); });
    worker.join();
    UiNotifier::Show("second");
    EXPECT_EQ(recorder.messages(),
              (std::vector<std::string>{"#0002001 Invalid file name or path.", "second"}));
  }
  UiNotifier::Show("after");
  EXPECT_EQ(outer, std::vector<std::string>{"after"});
  UiNotifier::SetSink(nullptr);
}

// Two jobs that gather their own messages at once, ending in the order that swapped sinks got
// wrong: each takes only its own thread's messages, and every other one still reaches the
// window's sink, during the captures and after them.
TEST(UiNotifierTest, AThreadsCaptureTakesOnlyItsOwnMessages) {
  app_test::EnsureWx();
  app_test::UiMessageRecorder recorder;
  std::promise<void> aIn, bIn, aOut;
  std::vector<std::string> fromA, fromB;
  std::thread a([&] {
    {
      UiNotifier::ThreadCapture capture([&](const std::string& m) { fromA.push_back(m); });
      aIn.set_value();
      bIn.get_future().wait();
      UiNotifier::Show("a");
    }
    aOut.set_value();
  });
  std::thread b([&] {
    aIn.get_future().wait();
    UiNotifier::ThreadCapture capture([&](const std::string& m) { fromB.push_back(m); });
    bIn.set_value();
    aOut.get_future().wait();
    UiNotifier::Show("b");
    std::thread([] { UiNotifier::Show("elsewhere"); }).join();
  });
  a.join();
  b.join();
  UiNotifier::Show("after");
  EXPECT_EQ(fromA, std::vector<std::string>{"a"});
  EXPECT_EQ(fromB, std::vector<std::string>{"b"});
  EXPECT_EQ(recorder.messages(), (std::vector<std::string>{"elsewhere", "after"}));
}
