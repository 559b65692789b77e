/*
 * Sorts the arguments in one pass: option words set the action, other words become photo paths.
 * The first bad argument ends the pass with an Error that carries no photos, even after --help.
 * The text functions only build strings; printing and exiting are left to the caller.
 */
#include "app/CommandLine.h"

#include <filesystem>

namespace fs = std::filesystem;

CommandLine ParseCommandLine(const std::vector<std::string>& args, const std::string& cwd) {
  CommandLine result;
  bool optionsEnd = false;
  for (const std::string& arg : args) {
    // A lone "-" is too short to be an option and counts as a photo name, as does "-h" once "--"
    // has been seen.
    if (!optionsEnd && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        optionsEnd = true;
      } else if (arg == "-h" || arg == "--help") {
        result.action = CommandLine::Action::Help;
      } else if (arg == "-V" || arg == "--version") {
        // --help wins wherever it stands, as in most tools.
        if (result.action != CommandLine::Action::Help) result.action = CommandLine::Action::Version;
      } else {
        return {CommandLine::Action::Error, {}, "unknown option '" + arg + "'"};
      }
      continue;
    }
    // Joined to cwd, an empty name would stand for the whole working folder.
    if (arg.empty()) return {CommandLine::Action::Error, {}, "an empty photo name"};
    // A second start hands the names to a window with another working folder.
    const fs::path path(arg);
    // From /home/u, "a.jpg" becomes /home/u/a.jpg; ".." parts are kept as typed.
    result.photos.push_back(path.is_absolute() ? arg : (fs::path(cwd) / path).string());
  }
  return result;
}

std::string CommandLineHelp() {
  return "Usage: velmora [OPTION]... [PHOTO|FOLDER]...\n"
         "Stitch overlapping photos into a panorama.\n"
         "\n"
         "Opens the window and loads the photos given, as Load Images loads them; a folder\n"
         "stands for the photos in it. When the window already runs, the photos go to it.\n"
         "\n"
         "  -h, --help     print this help and exit\n"
         "  -V, --version  print the version and exit\n"
         "  --             end of the options: every argument after it is a photo\n"
         "\n"
         "Settings, the log and temporary files live in $VELMORA_HOME\n"
         "(default ~/.local/share/velmora). Without a window: velmora-stitch --help.\n";
}

std::string CommandLineVersion() { return std::string("velmora ") + VELMORA_VERSION + "\n"; }
