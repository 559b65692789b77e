#include <gtest/gtest.h>

#include <thread>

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
