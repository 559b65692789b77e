/*
 * Gathers the files a job reads, the loaded photos and the caller's extras, and lets
 * OutputsApartProblem compare them with the places written. Without loaded data only the extras
 * count, and empty names are skipped.
 */
#include "app/PhotosApart.h"

#include "shell/FileNameText.h"
#include "stitch/LmqData.h"

std::string PhotosApartProblem(const std::vector<WrittenPlace>& written,
                               const std::vector<wxString>& alsoRead) {
  std::vector<std::filesystem::path> read;
  if (g_lmqData)
    for (const auto& entry : g_lmqData->Images()) read.emplace_back(FileNameBytes(entry.first));
  for (const wxString& name : alsoRead)
    if (!name.empty()) read.emplace_back(FileNameBytes(name));
  return OutputsApartProblem(written, read);
}
