/*
 * Gives the engine a name for each photo and translates such names back for messages. The
 * constructor either passes the names through or makes the links and fills the map that Real and
 * InText read; with an empty map both return their input unchanged.
 */
#include "cli/PhotoAliases.h"

#include "cli/ExitStatus.h"
#include "shell/FileNameText.h"

#include <cstdio>
#include <system_error>

namespace fs = std::filesystem;

PhotoAliases::PhotoAliases(const std::vector<std::string>& photos, const fs::path& folder) {
  bool allUtf8 = true;
  for (const std::string& photo : photos) allUtf8 = allUtf8 && IsUtf8(photo);
  if (allUtf8) {
    m_engine = photos;
    return;
  }
  const fs::path links = folder / "photos";
  std::error_code ec;
  fs::create_directories(links, ec);
  for (std::size_t i = 0; i < photos.size(); ++i) {
    char rank[32];
    // Padding keeps text order equal to set order: 000002 sorts before 000010, where 10 would sort
    // before 2.
    std::snprintf(rank, sizeof rank, "%06zu", i);
    // The extension tells the loaders the format, as the photo's own does.
    const fs::path link = links / (rank + fs::path(photos[i]).extension().string());
    // A relative target would be looked up from the link's folder, so the photos must come as
    // absolute paths.
    fs::create_symlink(photos[i], link, ec);
    if (ec) throw BadInput("the photo " + photos[i] + " cannot be read: " + ec.message());
    m_engine.push_back(link.string());
    m_real[link.string()] = photos[i];
  }
}

std::string PhotoAliases::Real(const std::string& engineName) const {
  const auto found = m_real.find(engineName);
  return found == m_real.end() ? engineName : found->second;
}

std::string PhotoAliases::InText(std::string text) const {
  for (const auto& [link, photo] : m_real)
    for (std::size_t at = text.find(link); at != std::string::npos; at = text.find(link, at + photo.size()))
      text.replace(at, link.size(), photo);
  return text;
}
