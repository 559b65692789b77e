// The engine opens photos by names in UTF-8. Where a photo's name is not UTF-8, every photo
// is read through a link in the run's own folder, named by its place in the set (so that the
// project numbers them as it numbers the real names) and its extension; what the run says
// and reports names the photos as they are.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

class PhotoAliases {
 public:
  // photos in the set's order. Throws BadInput when a link cannot be made.
  PhotoAliases(const std::vector<std::string>& photos, const std::filesystem::path& folder);

  const std::vector<std::string>& EngineNames() const { return m_engine; }
  // The photo an engine name stands for; any other name as it is.
  std::string Real(const std::string& engineName) const;
  // A message with every link's name replaced by its photo's.
  std::string InText(std::string text) const;

 private:
  std::vector<std::string> m_engine;
  std::map<std::string, std::string> m_real;
};
