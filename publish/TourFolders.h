// The folders a tour is written into, made and entered without following links: a link found
// where a tour folder belongs would carry the tour's files elsewhere. A tour kind is written
// into a staging folder beside its place and moved in only when it is complete, so that a
// failed publish leaves nothing half-written and what was there before stays.
#pragma once

#include <filesystem>
#include <string>

namespace tour_folders {

// Empty when dir is a folder and no link; otherwise why not ("... is a link, not a folder").
std::string FolderProblem(const std::filesystem::path& dir);

// Makes the folder when it is missing (its parent must exist) and checks it as FolderProblem
// does. Empty on success, otherwise the reason, naming the folder.
std::string MakeFolder(const std::filesystem::path& dir);

// A new private staging folder in parent for the tour kind ("." + kind + ".XXXXXX"); throws
// std::runtime_error naming parent when it cannot be made.
std::filesystem::path MakeStagingFolder(const std::filesystem::path& parent,
                                        const std::string& kind);

// Removes the staging folders of earlier publishes that ended on the way (older than a
// minute), without following any link inside them.
void RemoveStaleStagingFolders(const std::filesystem::path& parent, const std::string& kind);

// Moves everything in staged into target (made when missing), file by file: a file replaces
// the one of the same name, and the user's other files there stay. Every target folder is
// checked before anything moves; a link or a file where a folder belongs throws
// std::runtime_error naming it, and then nothing has moved.
void MergeInto(const std::filesystem::path& staged, const std::filesystem::path& target);

// Whether a tour was published into tourDir: its index page, its Flash or its HTML5 part is
// there. The user's own files there do not count.
bool HoldsTour(const std::filesystem::path& tourDir);

// Removes a folder tree without following links in it; errors are ignored.
void RemoveTree(const std::filesystem::path& dir);

}  // namespace tour_folders
