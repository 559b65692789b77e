// Where the program finds its files. The program folder and the read-only resources beside it;
// a writable data folder ($VELMORA_HOME, else $XDG_DATA_HOME/velmora, else
// ~/.local/share/velmora) for the settings, the log, the saved parameter sets and temp files.
#pragma once

#include <filesystem>

class AppPaths {
 public:
  // The folder of the running executable.
  static std::filesystem::path ProgramDir();
  // Shipped data (lens.xml, samples): "resources" beside the executable, else
  // ../share/velmora from it.
  static std::filesystem::path ResourcesDir();
  // The writable folder; not created here.
  static std::filesystem::path DataDir();
  // The run's private folder (mode 0700), made under DataDir()/temp when that can be made,
  // else under $TMPDIR. Throws std::runtime_error when no folder can be made.
  static std::filesystem::path TempDir();
  static std::filesystem::path StitchParamDir();
  static std::filesystem::path ConfigFile();
  static std::filesystem::path LogFile();
  // The log of the run before, kept once beside LogFile().
  static std::filesystem::path PreviousLogFile();
  static std::filesystem::path LensDatabaseFile();
  // The user's documents folder (the home folder when there is none).
  static std::filesystem::path DocumentsDir();
  // The user's pictures folder: $XDG_PICTURES_DIR, else the desktop's user-dirs entry, when it
  // names an existing folder; the home folder otherwise.
  static std::filesystem::path PicturesDir();
};
