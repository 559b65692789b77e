// The program's entry: its own options first, then the toolkit creates the application object.
#include <cstdio>
#include <filesystem>

#include "app/CVelmoraApp.h"
#include "app/CommandLine.h"
#include "shell/FileNameText.h"

wxIMPLEMENT_APP_NO_MAIN(CVelmoraApp);

int main(int argc, char** argv) {
  // Before any name is converted: the photos' names as the bytes they are.
  UseByteExactFileNames();
  std::error_code ec;
  const CommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc),
                                            std::filesystem::current_path(ec).string());
  switch (line.action) {
    case CommandLine::Action::Help:
      std::fputs(CommandLineHelp().c_str(), stdout);
      return 0;
    case CommandLine::Action::Version:
      std::fputs(CommandLineVersion().c_str(), stdout);
      return 0;
    case CommandLine::Action::Error:
      std::fprintf(stderr, "velmora: %s\nTry 'velmora --help' for more information.\n",
                   line.error.c_str());
      return kCommandLineUsageError;
    case CommandLine::Action::Run:
      break;
  }
  CVelmoraApp::SetStartPhotos(line.photos);
  // The toolkit sees only the program's name: the photos are not its options.
  int toolkitArgc = 1;
  char* toolkitArgv[] = {argv[0], nullptr};
  const int code = wxEntry(toolkitArgc, toolkitArgv);
  return CVelmoraApp::StartHandedOver() ? 0 : code;
}
