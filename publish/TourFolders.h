// The folders a tour is written into, made and entered without following links: a link found
// where a tour folder belongs would carry the tour's files elsewhere. A tour kind is written
// into a staging folder beside its place and moved in only when it is complete, and the parts
// of a tour are moved in together, so that a failed publish leaves nothing half-written and
// what was there before stays. The folders the program makes beside a tour carry a mark of
// their own; only marked folders are ever removed, whatever their names.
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

// A new private staging folder in parent for the tour kind ("." + kind + ".XXXXXX"), marked as
// the program's; throws std::runtime_error naming parent when it cannot be made.
std::filesystem::path MakeStagingFolder(const std::filesystem::path& parent,
                                        const std::string& kind);

// True for a folder (not a link) of this user that carries the program's mark.
bool IsOwnFolder(const std::filesystem::path& dir);

// Removes a folder of the program's (IsOwnFolder) with everything in it, its mark last, without
// following any link inside; anything else is left alone. Errors are ignored.
void RemoveOwnFolder(const std::filesystem::path& dir);

// Removes the program's staging folders of earlier publishes that ended on the way (older than
// a minute). A folder of the user's that only looks like one stays.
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
// folder belongs is refused before anything has moved.
// The staged folders and the targets lie in root. The earlier files are kept meanwhile, under
// their own names and folders, in a folder of the program's made in root, and a journal of the
// moves is written there before the first one: a replacement cut short (the program killed) is
// undone by UndoInterruptedReplacements.
void MoveIntoPlace(const std::vector<StagedPart>& parts, const std::filesystem::path& root);

// Undoes every replacement into root that was cut short, from its journal: the earlier files
// go back to their places, the files moved in where there were none go, and the program's
// folders of that replacement are removed. A replacement that is still under way (in another
// process) is left to it. Throws std::runtime_error naming the folder that keeps the earlier
// files when they cannot all go back; the journal then stays for the next try.
void UndoInterruptedReplacements(const std::filesystem::path& root);

// Whether a tour was published into tourDir: its index page, its Flash or its HTML5 part is
// there. The user's own files there do not count.
bool HoldsTour(const std::filesystem::path& tourDir);

// For tests that stop the program in the middle of a replacement: called with 0, 1, 2, ...
// before each change MoveIntoPlace makes to the files (the journal, each folder made, each
// earlier file kept aside, each file moved in, the journal's removal). Null for none.
void SetMoveStepHook(void (*hook)(int step));

}  // namespace tour_folders
