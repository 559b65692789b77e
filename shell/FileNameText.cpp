/*
 * Passes names between bytes and toolkit text through one shared converter, so that both
 * directions follow the same mapping.
 */
#include "shell/FileNameText.h"

#include <wx/strconv.h>

namespace {

wxMBConv& byteExact() {
  static wxMBConvUTF8 conversion(wxMBConvUTF8::MAP_INVALID_UTF8_TO_PUA);
  return conversion;
}

}  // namespace

void UseByteExactFileNames() { wxConvFileName = &byteExact(); }

wxString FileNameToText(const std::string& bytes) { return wxString(bytes.c_str(), byteExact()); }

std::string FileNameBytes(const wxString& name) {
  const wxCharBuffer bytes = name.mb_str(byteExact());
  return bytes.data() ? std::string(bytes.data()) : std::string();
}

std::string FileNameUtf8(const std::string& bytes) { return FileNameToText(bytes).utf8_string(); }

std::string TextWithNameBytes(const std::string& utf8) {
  const wxString text = wxString::FromUTF8(utf8.c_str(), utf8.size());
  // FromUTF8 answers malformed input with an empty string; such a text goes back unchanged.
  return text.empty() ? utf8 : FileNameBytes(text);
}

bool IsUtf8(const std::string& bytes) {
  // Length 0 means malformed input unless there were no bytes at all.
  return wxString::FromUTF8(bytes.c_str(), bytes.size()).length() > 0 || bytes.empty();
}
