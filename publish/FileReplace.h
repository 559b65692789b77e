// Writes a file so that the target is either left as it was or replaced whole: the content goes
// to a private temporary file in the target's folder (never through a link found at the name),
// which is renamed over the target once complete, with the mode of a plain create (0666 less
// the umask), so a web server or another user sees it as any new file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

// `write` fills the temporary file at the path it is given and returns true on success.
// False, with the target untouched and the temporary file removed, when anything fails.
bool ReplaceFileVia(const std::filesystem::path& target,
                    const std::function<bool(const std::filesystem::path& temp)>& write);

// The text as bytes into the target.
bool ReplaceFileWithText(const std::filesystem::path& target, const std::string& text);

// A copy of the source file into the target.
bool ReplaceFileWithCopy(const std::filesystem::path& target, const std::filesystem::path& source);
