/*
 * Keeps stitch-parameter sets as enciphered files in one folder. Saving turns a set into XML text,
 * enciphers it in memory and hands the bytes to WriteFileReplacing; reading goes the other way and
 * ends in ReadStitchParam, which checks the values. Both directions need the same key material:
 * the cipher step does not notice a different one, and the wrong bytes are left for the XML parser
 * to refuse. LoadParameterSets runs the reading path over a folder and pairs each set with the
 * path it came from.
 */
#include "settings/StitchParamStore.h"

#include <cstring>
#include <stdexcept>
#include <system_error>

#include <wx/log.h>

#include "shell/SafeFileWrite.h"
#include "settings/StitchParamXml.h"
#include "settings/StringCipher.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 128;
// A set file is a few kilobytes; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxSetFileBytes = 16u << 20;

StringCipher makeCipher(const std::string& material) {
  std::string key = FormatStitchParamKey(material);
  return StringCipher(key.data(), static_cast<int>(key.size()));
}

// Adding 15 before the division rounds up: 33 gives 48 / 16 * 16 = 48, while 32 gives 47 / 16 * 16
// = 32.
std::size_t roundUp16(std::size_t n) { return (n + 15) / 16 * 16; }

// Well-formed UTF-8: no stray or cut sequences, no overlong forms, no surrogates, nothing past
// U+10FFFF (the toolkit's converter lets encoded surrogates through).
bool isUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    // The gaps in the ranges are deliberate: 0x80 to 0xbf are continuation bytes, 0xc0 and 0xc1
    // could only start overlong forms, and 0xf5 upwards lies past U+10FFFF. They get length 0 and
    // are refused.
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xc2 && lead <= 0xdf ? 2
                       : lead >= 0xe0 && lead <= 0xef ? 3 : lead >= 0xf0 && lead <= 0xf4 ? 4 : 0;
    // Checked before the inner loop, so that text[i + k] stays inside the string when the last
    // sequence is cut.
    if (length == 0 || i + length > text.size()) return false;
    // The mask keeps the payload bits of the lead byte: 0x1f, 0x0f or 0x07 for two, three or four
    // bytes. For e2 82 ac the code starts as 2, becomes 0x82 and ends as 0x20ac.
    char32_t code = length == 1 ? lead : lead & (0xff >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xc0) != 0x80) return false;
      code = (code << 6) | (next & 0x3f);
    }
    // Indexed by the length: the smallest code point that needs that many bytes. e0 80 80 decodes
    // to 0, which is below 0x800, and is refused as overlong.
    const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
      return false;
    i += length;
  }
  return true;
}

}  // namespace

bool IsValidParameterSetName(const std::string& name) {
  // The test for an empty name must come first, since front() needs a character. The limit counts
  // bytes: 50 characters of three bytes each make 150 and are refused.
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == ".." ||
      name.front() == '.')
    return false;
  // The bytes are taken as unsigned because a signed char from 0x80 up would be negative and count
  // as a control character, refusing names with non-ASCII letters.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
    if (std::strchr("*?\\/:\"<>|", c)) return false;
  }
  // Shown in the dialog and written into file names: the bytes must be UTF-8.
  return isUtf8(name);
}

fs::path ParameterSetPath(const fs::path& folder, const std::string& name) {
  if (!IsValidParameterSetName(name))
    throw std::invalid_argument("\"" + name + "\" cannot be the name of a parameter set");
  // The extension is appended rather than replaced, so "a.b" becomes "a.b.xml" and stem() in
  // LoadParameterSets gives "a.b" back.
  fs::path path = folder / (name + ".xml");
  std::error_code ec;
  // Compared through a sibling name, so that a trailing separator on the folder does not count.
  fs::path base = fs::weakly_canonical(folder / "x", ec).parent_path();
  // Symbolic links are followed here, so an entry of this name that links to another folder has a
  // different parent and is refused. A set that does not exist yet still resolves, as
  // weakly_canonical accepts a missing tail.
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec || resolved.parent_path() != base)
    throw std::invalid_argument("\"" + name + "\" would leave the parameter folder");
  return path;
}

std::string EncipherParameterSet(const std::string& plain, const std::string& keyMaterial) {
  // The limit also keeps the size well inside an int, which the cipher takes as its length.
  if (plain.size() > kMaxSetFileBytes) throw std::runtime_error("parameter set too large");
  // EncryptBuffer is given the plain length but writes whole blocks, so out must have the rounded
  // size: a text of 100 bytes needs 112.
  std::string out(roundUp16(plain.size()), '\0');
  makeCipher(keyMaterial)
      .EncryptBuffer(reinterpret_cast<const unsigned char*>(plain.data()),
                     reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(plain.size()));
  return out;
}

std::string DecipherParameterSet(const std::string& bytes, const std::string& keyMaterial) {
  // An empty string is the sign of failure here, and ReadParameterSetFile tests for it.
  if (bytes.size() > kMaxSetFileBytes) return std::string();
  // Bytes missing at the end of the last block count as zero bytes.
  std::string in(bytes);
  // Whole blocks are what DecryptBuffer accepts; a file of 20 bytes is extended to 32.
  in.resize(roundUp16(bytes.size()), '\0');
  // The extra byte stays zero, so a text that fills its last block completely, and so has no
  // padding, still ends at a zero byte.
  std::string out(in.size() + 1, '\0');
  int n = makeCipher(keyMaterial)
              .DecryptBuffer(reinterpret_cast<const unsigned char*>(in.data()),
                             reinterpret_cast<unsigned char*>(out.data()),
                             static_cast<int>(in.size()));
  if (n < 0) return std::string();
  return std::string(out.c_str());  // up to the first zero byte
}

void SaveParameterSet(const StitchParam& param, const fs::path& folder, const std::string& name,
                      const std::string& keyMaterial) {
  std::error_code ec;
  // A folder that already exists is no error.
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
  fs::path path = ParameterSetPath(folder, name);
  WriteFileReplacing(path, EncipherParameterSet(StitchParamToXml(param), keyMaterial));
}

// ReadStitchParam appends to the positions param already holds, so pass a set without positions to
// get just those of the file.
bool ReadParameterSetFile(const fs::path& path, StitchParam& param,
                          const std::string& keyMaterial, std::string* reason) {
  auto fail = [reason](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  std::error_code ec;
  // The size is asked first, so that a huge file is refused before it is read into memory.
  std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return fail(ec.message());
  if (size > kMaxSetFileBytes) return fail("larger than any parameter set");
  std::string bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  std::string plain = DecipherParameterSet(bytes, keyMaterial);
  if (plain.empty()) return fail("it does not decipher into a parameter set");
  return ReadStitchParam(param, plain, true, reason);
}

ParameterSets LoadParameterSets(const fs::path& folder, const std::string& keyMaterial) {
  ParameterSets result;
  std::error_code ec;
  // A folder that is missing or cannot be opened sets ec and gives an empty result; an error while
  // listing ends the loop and keeps the sets read so far.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code fileEc;
    // The type query has its own error code, because an error in ec would end the whole listing.
    // The extension is compared with its case, so "a.XML" is passed over without a warning.
    if (path.extension() != ".xml" || !it->is_regular_file(fileEc)) continue;
    // Made anew for each file: positions are appended, so a reused set would carry over those of
    // the file before.
    StitchParam param;
    std::string reason;
    // A set is chosen by its name; one no name can reach (bad UTF-8 bytes, say) cannot be used.
    if (!IsValidParameterSetName(path.stem().string())) {
      wxLogWarning("The file name of the parameter set %s is no valid set name; it is skipped.",
                   wxString(path.string().c_str(), wxConvWhateverWorks));
      continue;
    }
    if (!ReadParameterSetFile(path, param, keyMaterial, &reason)) {
      wxLogWarning("The parameter set %s could not be read (%s); it is skipped.",
                   wxString::FromUTF8(path.string().c_str()), wxString::FromUTF8(reason.c_str()));
      continue;
    }
    // Both lists grow together and only after a successful read, which keeps their positions
    // matched.
    result.sets.push_back(std::move(param));
    result.names.push_back(path.string());
  }
  return result;
}
