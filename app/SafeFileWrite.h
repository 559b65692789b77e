// Replaces a file's whole content so that a reader sees either the old or the new bytes, never
// a half-written file: the bytes go to a private temporary file beside it, which is renamed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>

// Throws std::runtime_error naming the path when the file cannot be written.
void WriteFileReplacing(const std::filesystem::path& path, const std::string& bytes);

// The whole file; throws std::runtime_error when it cannot be read or holds more than maxBytes.
std::string ReadWholeFile(const std::filesystem::path& path,
                          std::uintmax_t maxBytes = std::numeric_limits<std::uintmax_t>::max());
