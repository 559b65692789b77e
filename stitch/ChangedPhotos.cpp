/*
 * Compares each photo's file stamp with the one taken at loading. The two reason functions only
 * look and change nothing, while RefreshChangedPhotos reads changed photos again. Its result then
 * goes to ChangedPhotosMessage, which turns the problems into one text.
 */
#include "stitch/ChangedPhotos.h"

#include "photos/FileStamp.h"
#include "photos/OriginalImage.h"
#include "photos/PhotoFailureText.h"
#include "stitch/LmqData.h"

#include <wx/log.h>

#include <cctype>

std::string ChangedPhotoReason(const OriginalImage& photo) {
  // One look at the file answers both whether it changed and whether it is still there.
  const FileStamp now = StampOfFile(photo.GetFileName());
  // A photo that had no file when it was loaded has nothing to compare with, so it never counts as
  // changed.
  if (!photo.loadedStamp().exists || now == photo.loadedStamp()) return {};
  if (!now.exists) return PhotoMissingText(photo.GetFileName());
  return PhotoChangedText(photo.GetFileName());
}

std::string FirstChangedPhotoReason(const LmqData& project) {
  for (const auto& entry : project.Images()) {
    if (!entry.second) continue;
    std::string reason = ChangedPhotoReason(*entry.second);
    if (!reason.empty()) return reason;
  }
  return {};
}

PhotoRefresh RefreshChangedPhotos(LmqData& project) {
  PhotoRefresh refresh;
  for (const auto& entry : project.Images()) {
    OriginalImage* photo = entry.second;
    if (!photo || !photo->fileChangedSinceLoad()) continue;
    std::string why;
    if (photo->rereadFile(why)) {
      wxLogMessage("%s changed on disk and was read again.", photo->GetFileName());
      refresh.reread.push_back(photo->GetFileName());
    } else {
      // A failure does not end the loop, so the user learns of all unusable photos at once.
      refresh.problems.push_back(why);
    }
  }
  // The matcher's points were found on the old pixels.
  if (!refresh.reread.empty()) project.autoMatch = true;
  return refresh;
}

std::string ChangedPhotosMessage(const PhotoRefresh& refresh) {
  if (refresh.problems.empty()) return {};
  std::string text =
      refresh.problems.size() == 1
          ? "The panorama cannot be made: a photo changed on disk after it was loaded."
          : "The panorama cannot be made: some photos changed on disk after they were loaded.";
  // Taken by value because the text is edited: "the file is gone" becomes "The file is gone." on a
  // line of its own.
  for (std::string problem : refresh.problems) {
    if (!problem.empty()) problem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(problem[0])));
    if (!problem.empty() && problem.back() != '.') problem += '.';
    text += "\n" + problem;
  }
  text += "\nPut the photos back or load the images again.";
  return text;
}
