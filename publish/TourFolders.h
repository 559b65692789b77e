// The folders a tour is written into, made and entered without following links: a link found
// where a tour folder belongs would carry the tour's files elsewhere. A tour kind is written
// into a staging folder beside its place and moved in only when it is complete, and the parts
// of a tour are moved in together, so that a failed publish leaves nothing half-written and
// what was there before stays.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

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

// A part of a tour written aside, and the folder it goes into.
struct StagedPart {
  std::filesystem::path staged;
  std::filesystem::path target;
};

// Moves everything of each part into its target (made when missing), file by file: a file
// replaces the one of the same name, and the user's other files there stay. The parts land
// together or not at all: every target folder is checked before anything moves, and when a
// file cannot be replaced, the moves made so far are undone, so the earlier files are back as
// they were. Throws std::runtime_error naming the file or folder; a link or a file where a
// folder belongs is refused before anything has moved. The earlier files are kept meanwhile
// in a folder made in asideIn, on the targets' file system.
void MoveIntoPlace(const std::vector<StagedPart>& parts, const std::filesystem::path& asideIn);

// Whether a tour was published into tourDir: its index page, its Flash or its HTML5 part is
// there. The user's own files there do not count.
bool HoldsTour(const std::filesystem::path& tourDir);

// Removes a folder tree without following links in it; errors are ignored.
void RemoveTree(const std::filesystem::path& dir);

}  // namespace tour_folders
