// Saving a toolkit image for the conversions and the tours: the format chosen by the target's
// extension, written through a temporary file beside the target that replaces it only when
// every write, the sync and the close succeeded. The file gets the mode of a plain create, for
// tours a web server serves.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

class wxImage;

// False when no image handler knows the extension or the image could not be written; the
// target is then as it was, no temporary is left, and *error (when given) names the file and
// the reason ("... No space left on device"). mayReplace, when given, is asked once the file is
// written, just before it replaces the target: false gives false with *error empty.
bool SaveImageReplacing(const wxImage& image, const std::filesystem::path& target,
                        std::string* error = nullptr,
                        const std::function<bool()>& mayReplace = nullptr);

// The image encoded as SaveImageReplacing would write it to target, for a write that must wait;
// false with *error (when given) naming the file and the reason.
bool EncodeImageFor(const wxImage& image, const std::filesystem::path& target, std::string& bytes,
                    std::string* error = nullptr);
