// The program's own options, read before the toolkit starts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace {

using Action = CommandLine::Action;

// One row of the table: the arguments as typed, without the program's name, and the action and
// photo list they must give. The name goes into the trace of a failed check.
struct Case {
  const char* name;
  std::vector<std::string> args;
  Action action;
  std::vector<std::string> photos;
};

TEST(CommandLineTest, OptionsAndPhotos) {
  const Case cases[] = {
      {"nothing opens the window alone", {}, Action::Run, {}},
      {"photos become absolute from the working folder",
       {"a.jpg", "/abs/b.tif", "sub/c.png"}, Action::Run,
       {"/work/shoot/a.jpg", "/abs/b.tif", "/work/shoot/sub/c.png"}},
      {"help, short", {"-h"}, Action::Help, {}},
      {"help wins over version", {"--version", "--help"}, Action::Help, {}},
      {"version", {"x.jpg", "-V"}, Action::Version, {"/work/shoot/x.jpg"}},
      {"after -- a dash starts a photo", {"--", "-dark.jpg", "--help"}, Action::Run,
       {"/work/shoot/-dark.jpg", "/work/shoot/--help"}},
      {"a lone dash is a name", {"-"}, Action::Run, {"/work/shoot/-"}},
      {"unknown option", {"a.jpg", "--lens"}, Action::Error, {}},
      {"an empty name", {""}, Action::Error, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The working folder is passed in, so the expected paths do not depend on where the test runs.
    const CommandLine line = ParseCommandLine(c.args, "/work/shoot");
    EXPECT_EQ(c.action, line.action);
    EXPECT_EQ(c.photos, line.photos);
    // An error text and the Error action must come together: a row that parses has an empty text,
    // a refused one does not.
    EXPECT_EQ(c.action == Action::Error, !line.error.empty()) << line.error;
  }
}

// The text must quote the option as typed, its value included, not just "--width".
TEST(CommandLineTest, ErrorNamesTheOption) {
  EXPECT_NE(std::string::npos, ParseCommandLine({"--width=3"}, "/").error.find("'--width=3'"));
}

}  // namespace
