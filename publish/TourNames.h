// The names a tour derives from its parameters, shared by the configuration and the writer so
// the face paths in the one are the files of the other.
#pragma once

#include <cstddef>
#include <string>

// The tour name read as a file name: after the last separator ('/' or '\\'), before the last
// dot. "Lobby.old" gives "Lobby".
std::string tourBaseName(const std::string& tourName);

// The extension the faces are saved under: the panorama's own when it is jpg, jpeg, png or bmp
// (any case, kept as written), otherwise "jpg": browsers show no TIFF, and a panorama without
// an extension would give faces no image writer knows.
std::string tourFaceExtension(const std::string& panoPath);

// The longest file name, in bytes, that a tour of this name writes: the tour folder, the pages,
// the tour XML, the scene, the faces with the longest face extension, each with the room its
// temporary file takes during a replacement.
std::size_t longestTourFileName(const std::string& tourName);
