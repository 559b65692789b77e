// The user settings of one run, "appconfig.xml": read once when the main frame is built,
// changed in memory by the dialogs and commands, written back when the frame is destroyed.
// A missing, unreadable or incomplete file never stops the program: the defaults are used.
#pragma once

#include <filesystem>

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

  const std::filesystem::path& GetPath() const { return m_path; }

  OpenConf m_openConf;
  PublishConf m_publishConf;
  SavePanoConf m_savePanoConf;

 private:
  bool Read(const std::filesystem::path& path);
  std::filesystem::path m_path;
};
