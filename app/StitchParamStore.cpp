/*
 * Keeps stitch parameter sets as enciphered XML files, one per set, in a folder. Saving checks the
 * name, turns the set into XML, enciphers it and replaces the file; loading walks the folder and
 * reverses those steps, skipping files that fail. Both directions must be given the same key
 * material. Saving reports trouble by throwing, while reading a set answers false.
 */
#include "app/StitchParamStore.h"

#include <cstring>
#include <stdexcept>
#include <system_error>

#include <wx/log.h>

#include "app/SafeFileWrite.h"
#include "app/StitchParamXml.h"
#include "app/StringCipher.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxNameBytes = 128;
// A set file is a few kilobytes; anything far larger is not one of ours.
constexpr std::uintmax_t kMaxSetFileBytes = 16u << 20;

StringCipher makeCipher(const std::string& material) {
  std::string key = FormatStitchParamKey(material);
  return StringCipher(key.data(), static_cast<int>(key.size()));
}

// Rounds up to whole 16-byte blocks: 0 stays 0, 1 and 16 give 16, 17 gives 32.
std::size_t roundUp16(std::size_t n) { return (n + 15) / 16 * 16; }

}  // namespace

// The limit counts bytes, not characters. The leading-dot rule also bars hidden files.
bool IsValidParameterSetName(const std::string& name) {
  if (name.empty() || name.size() > kMaxNameBytes || name == "." || name == ".." ||
      name.front() == '.')
    return false;
  // Taken as unsigned, the bytes of UTF-8 letters are 0x80 and above and pass; as signed values
  // they would be negative and fail the control-character test.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7f) return false;
    if (std::strchr("*?\\/:\"<>|", c)) return false;
  }
  return true;
}

fs::path ParameterSetPath(const fs::path& folder, const std::string& name) {
  if (!IsValidParameterSetName(name))
    throw std::invalid_argument("\"" + name + "\" cannot be the name of a parameter set");
  fs::path path = folder / (name + ".xml");
  std::error_code ec;
  // Compared through a sibling name, so that a trailing separator on the folder does not count.
  fs::path base = fs::weakly_canonical(folder / "x", ec).parent_path();
  // Resolving the full path also catches a link at the set's name that points into another folder,
  // which the name check cannot see. weakly_canonical accepts a file that does not exist yet, as
  // for a new set.
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec || resolved.parent_path() != base)
    throw std::invalid_argument("\"" + name + "\" would leave the parameter folder");
  return path;
}

std::string EncipherParameterSet(const std::string& plain, const std::string& keyMaterial) {
  if (plain.size() > kMaxSetFileBytes) throw std::runtime_error("parameter set too large");
  // Sized in whole blocks: 20 bytes of text make a 32-byte result.
  std::string out(roundUp16(plain.size()), '\0');
  makeCipher(keyMaterial)
      .EncryptBuffer(reinterpret_cast<const unsigned char*>(plain.data()),
                     reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(plain.size()));
  return out;
}

// An empty result stands for failure, whether the input was too large or the cipher returned a
// negative count; ReadParameterSetFile relies on that.
std::string DecipherParameterSet(const std::string& bytes, const std::string& keyMaterial) {
  if (bytes.size() > kMaxSetFileBytes) return std::string();
  // Bytes missing at the end of the last block count as zero bytes.
  std::string in(bytes);
  in.resize(roundUp16(bytes.size()), '\0');
  // One byte more than the input, so a zero follows the text even when it fills its last block.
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
  // The folder must exist before WriteFileReplacing makes its temporary file in it; one that is
  // already there is no error.
  fs::create_directories(folder, ec);
  if (ec) throw std::runtime_error("cannot create " + folder.string() + ": " + ec.message());
  fs::path path = ParameterSetPath(folder, name);
  WriteFileReplacing(path, EncipherParameterSet(StitchParamToXml(param), keyMaterial));
}

bool ReadParameterSetFile(const fs::path& path, StitchParam& param,
                          const std::string& keyMaterial) {
  std::error_code ec;
  std::uintmax_t size = fs::file_size(path, ec);
  // Checked before reading, so an oversized file is turned down without being loaded.
  if (ec || size > kMaxSetFileBytes) return false;
  std::string bytes;
  try {
    bytes = ReadWholeFile(path);
  } catch (const std::exception&) {
    return false;
  }
  std::string plain = DecipherParameterSet(bytes, keyMaterial);
  if (plain.empty()) return false;
  return ReadStitchParam(param, plain, true);
}

// The two lists run in parallel: sets[i] came from the file names[i], a path and not a bare set
// name. A missing folder gives empty lists.
ParameterSets LoadParameterSets(const fs::path& folder, const std::string& keyMaterial) {
  ParameterSets result;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    std::error_code fileEc;
    // The extension test is case-sensitive, and a folder called "a.xml" is passed over.
    if (path.extension() != ".xml" || !it->is_regular_file(fileEc)) continue;
    StitchParam param;
    if (!ReadParameterSetFile(path, param, keyMaterial)) {
      wxLogWarning("The parameter set %s could not be read; it is skipped.",
                   wxString::FromUTF8(path.string().c_str()));
      continue;
    }
    result.sets.push_back(std::move(param));
    result.names.push_back(path.string());
  }
  return result;
}
