// The saved stitch-parameter sets: one file per set in a folder, named "<set>.xml", holding the
// plain document padded with zero bytes to whole 16-byte blocks and enciphered.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "settings/StitchParamKey.h"
#include "zeriv_utils/StitchParam.h"

// A set name that can be a file name in the folder: valid UTF-8, not empty, at most 128 bytes,
// no leading dot, no control characters and none of * ? \ / : " < > |.
bool IsValidParameterSetName(const std::string& name);

// The set's file; std::invalid_argument when the name is not valid or would leave the folder.
std::filesystem::path ParameterSetPath(const std::filesystem::path& folder,
                                       const std::string& name);

// Creates the folder when missing and writes the enciphered set through a temporary file, so
// that no plain text is ever on disk. std::invalid_argument for a bad name,
// std::runtime_error when the file cannot be written.
void SaveParameterSet(const StitchParam& param, const std::filesystem::path& folder,
                      const std::string& name,
                      const std::string& keyMaterial = DefaultStitchParamKeyMaterial());

// Reads one set file; false, with the reason in *reason when given, when it does not decipher
// into a valid document or holds a value out of range.
bool ReadParameterSetFile(const std::filesystem::path& path, StitchParam& param,
                          const std::string& keyMaterial = DefaultStitchParamKeyMaterial(),
                          std::string* reason = nullptr);

// The enciphered bytes of a set, and back; for the file functions above.
std::string EncipherParameterSet(const std::string& plain, const std::string& keyMaterial);
std::string DecipherParameterSet(const std::string& bytes, const std::string& keyMaterial);

// Every readable set of a folder's "*.xml" files, in the order the folder lists them; files
// that do not read are skipped with a warning that names the file and the reason.
struct ParameterSets {
  std::vector<StitchParam> sets;
  std::vector<std::string> names;  // full paths, at the same positions
  int selected = -1;
};
ParameterSets LoadParameterSets(const std::filesystem::path& folder,
                                const std::string& keyMaterial = DefaultStitchParamKeyMaterial());
