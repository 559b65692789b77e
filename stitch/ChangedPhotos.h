// Before a stitch: the project's photos that changed on disk since they were read are read
// again, so that the job works from what the files hold now; those that are gone or cannot be
// read any more are named, so that no job starts on them.
#pragma once

#include <wx/string.h>

#include <string>
#include <vector>

class LmqData;
class OriginalImage;

// Why a running job must not use the photo: it is gone, or not what was read when it was
// loaded. Empty while the file is as it was read.
std::string ChangedPhotoReason(const OriginalImage& photo);
// The same for the first such photo of the project; empty when there is none.
std::string FirstChangedPhotoReason(const LmqData& project);

struct PhotoRefresh {
  std::vector<wxString> reread;       // read again, with new pixels and no feature points
  std::vector<std::string> problems;  // one per photo that cannot be used, naming it
};

// A re-read photo makes the next stitch match anew (the project's auto-match flag).
PhotoRefresh RefreshChangedPhotos(LmqData& project);

// The one message for the user, naming every photo that cannot be used; empty when none.
std::string ChangedPhotosMessage(const PhotoRefresh& refresh);
