// The texts that the conversions and the tour writer show the user, each with its code.
#pragma once

namespace PublishMessages {
inline constexpr const char* kInvalidPath = "#0002001 Invalid file name or path.";
inline constexpr const char* kFileNotFound = "#0001002 Failed to open file. Can not find the file.";
inline constexpr const char* kNotAnImage = "#0012001 The file is not an image that can be read.";
// The two literals join into one text, so the space that ends the first keeps "six" and "faces"
// apart.
inline constexpr const char* kUnknownShape =
    "#0012002 The panorama is neither spherical (twice as wide as high) nor a cube strip (six "
    "faces side by side).";
inline constexpr const char* kNotAStrip =
    "#0012003 The cube panorama cannot be converted: its six faces must lie side by side.";
// The codes do not follow the order of the list: 0012005 stands before 0012004, so look through
// the whole list before giving a new text its code.
inline constexpr const char* kTooSmall =
    "#0012005 The panorama is too small to be cut into cube faces.";
inline constexpr const char* kNoMemory =
    "#0012004 There is not enough memory to convert the panorama.";
inline constexpr const char* kEarlierFilesSetAside =
    "#0012006 The files that an earlier publish into the tour folder had set aside wait in a "
    "folder of their own.";
// Tells of a wait and not of a failure, so the text also says how to end it.
inline constexpr const char* kFolderHeld =
    "#0012007 The tour folder is held by another publish. This publish waits until it is done; "
    "cancel it in the progress window to stop waiting.";
}  // namespace PublishMessages
