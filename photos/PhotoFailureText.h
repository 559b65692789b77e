// The words for a photo that cannot be had, the same wherever it is found out.
#pragma once

#include <wx/string.h>

#include <string>

inline std::string PhotoMissingText(const wxString& path) {
  return "the photo " + path.utf8_string() + " does not exist any more";
}

inline std::string PhotoUnreadableText(const wxString& path) {
  return "the photo " + path.utf8_string() + " cannot be read as a picture";
}

inline std::string PhotoChangedText(const wxString& path) {
  return "the photo " + path.utf8_string() +
         " changed on disk after it was loaded; create the panorama again";
}

inline std::string PhotoChangedWhileReadText(const wxString& path) {
  return "the photo " + path.utf8_string() + " changed on disk while it was read";
}
