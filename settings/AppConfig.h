// The user settings of one run, "appconfig.xml": read once when the main frame is built,
// changed in memory by the dialogs and commands, written again soon after each change (the
// frame asks when it falls idle) and when the frame is destroyed. Every write replaces the whole
// file, so a run killed at any moment leaves the earlier file or the new one.
// A missing, unreadable or incomplete file never stops the program: the defaults are used.
#pragma once

#include <filesystem>
#include <string>

#include "settings/OpenConf.h"
#include "settings/PublishConf.h"
#include "settings/SavePanoConf.h"

class AppConfig {
 public:
  AppConfig();
  // Saves to the stored path; never throws.
  ~AppConfig();
  AppConfig(const AppConfig&) = delete;
  AppConfig& operator=(const AppConfig&) = delete;

  // Writes the defaults first when no file is there, then reads it. A file that does not read
  // is logged, kept under a new name beside it and replaced by the defaults; the answer is
  // then false. The path is stored in every case.
  bool Load(const std::filesystem::path& path);
  // Replaces the file with the records' values; false (logged) when it cannot be written.
  bool Save(const std::filesystem::path& path) const;
  // Saves to the stored path when the records differ from what was last written there; cheap
  // otherwise. False (logged once per change) when the write failed.
  bool SaveIfChanged();

  const std::filesystem::path& GetPath() const { return m_path; }

  OpenConf m_openConf;
  PublishConf m_publishConf;
  SavePanoConf m_savePanoConf;

 private:
  bool Read(const std::filesystem::path& path);
  std::string Text() const;
  std::filesystem::path m_path;
  mutable std::string m_written;  // the file's text at the stored path, as last read or written
  std::string m_failed;           // the text whose write failed last
};
