// The folders a tour is written into, made and entered without following links: a link found
// where a tour folder belongs would carry the tour's files elsewhere. A tour kind is written
// into a staging folder beside its place and moved in only when it is complete, and the parts
// of a tour are moved in together, so that a failed publish leaves nothing half-written and
// what was there before stays. The folders the program makes beside a tour carry a mark of
// their own; only marked folders are ever removed, whatever their names.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tour_folders {

// Empty when dir is a folder and no link; otherwise why not ("... is a link, not a folder").
std::string FolderProblem(const std::filesystem::path& dir);

// Makes the folder when it is missing (its parent must exist) and checks it as FolderProblem
// does. Empty on success, otherwise the reason, naming the folder.
std::string MakeFolder(const std::filesystem::path& dir);

// A new private staging folder in parent for the tour kind ("." + kind + ".XXXXXX"), marked as
// the program's; throws std::runtime_error naming parent when it cannot be made (a link at
// parent is refused, so nothing is made beyond it). It is held (locked) until RemoveOwnFolder
// removes it, so that no other publish sweeps it away meanwhile.
std::filesystem::path MakeStagingFolder(const std::filesystem::path& parent,
                                        const std::string& kind);

// True for a folder (not a link) of this user that carries the program's mark.
bool IsOwnFolder(const std::filesystem::path& dir);

// Removes a folder of the program's (IsOwnFolder) with everything in it, its mark last, without
// following any link inside; anything else is left alone. Errors are ignored. Lets go of the
// folder's hold when it was made by MakeStagingFolder.
void RemoveOwnFolder(const std::filesystem::path& dir);

// Removes the program's staging folders of the kind that earlier publishes left when they
// ended on the way, however recently: held by no publish that lives, and made by a process
// that has ended (the maker's mark in the folder, for file systems that take no locks). A
// folder of the user's that only looks like one stays, and so does everything beyond a link at
// parent. Without a kind, of every kind a tour stages.
void RemoveStaleStagingFolders(const std::filesystem::path& parent, const std::string& kind);
void RemoveStaleStagingFolders(const std::filesystem::path& parent);

// From now on, notes every staging folder made in records until it is removed; and removes the
// staging folders noted there by runs that ended without removing theirs (held by no live run,
// and carrying the program's mark: nothing else is touched). Called once at the start; returns
// how many were removed.
int RemoveStagingFoldersOfEndedRuns(const std::filesystem::path& records);

// A part of a tour written aside, and the folder it goes into.
struct StagedPart {
  std::filesystem::path staged;
  std::filesystem::path target;
};

// Asked about every 20 ms while another publish holds the tour folder, from the first failed
// try on, with what to tell the user ("another publish into ... (process 1234, started ...) is
// under way and holds the folder"): false gives up waiting (the user cancelled). Null waits
// for as long as the wait limit allows.
using KeepWaiting = std::function<bool(const std::string& holder)>;

// What a tour folder holds of a tour (its index page, and its parts' folders), to tell whether
// another publish put a tour there since.
struct TourState {
  std::vector<std::string> parts;
  bool operator==(const TourState& other) const { return parts == other.parts; }
};
TourState TourStateOf(const std::filesystem::path& tourDir);

// Moves everything of each part into its target (made when missing), file by file: a file
// replaces the one of the same name, and the user's other files there stay. The parts land
// together or not at all: every target folder is checked before anything moves, and when a
// file cannot be replaced, the moves made so far are undone, so the earlier files are back as
// they were. Throws std::runtime_error naming the file or folder; a link or a file where a
// folder belongs is refused before anything has moved.
// The staged folders and the targets lie in root, and every path below root is reached
// component by component without following links. The earlier files are kept meanwhile, under
// their own names and folders, in a folder of the program's made in root, and a journal of the
// moves is written there before the first one: a replacement cut short (the program killed) is
// undone by UndoInterruptedReplacements.
// Holds root's lock from before the first move to after the last, so that two publishes into
// one folder never mix: it waits while another holds it, and throws naming the folder when the
// wait ends without it. Under the lock it first undoes what UndoInterruptedReplacements would,
// and returns its notices. With expected, it then throws, moving nothing, when the folder no
// longer holds what it held then (another publish put its tour there meanwhile).
// A file moved in counts as the program's in an undo only while it is all it was once in place
// (inode, size, modification and change times): a file put at its name since is kept.
std::vector<std::string> MoveIntoPlace(const std::vector<StagedPart>& parts,
                                       const std::filesystem::path& root,
                                       const KeepWaiting& keepWaiting = nullptr,
                                       const std::optional<TourState>& expected = std::nullopt);

// Undoes every replacement into root that was cut short, from its journal: the earlier files
// go back to their places, the files moved in where there were none go, and the program's
// folders of that replacement are removed. Only what the journal shows the program moved is
// touched. Waits for root's lock as MoveIntoPlace does; a replacement whose owner still holds
// its folder is left to it. Throws std::runtime_error naming the folder that keeps the earlier
// files when they cannot all go back; the journal then stays for the next try.
// A journal that does not fit the folder (unreadable, not a file of this user, naming paths
// through links or files that are not the ones it moved, written for another folder) is set
// aside with its folder, undoing nothing: the notice returned for it names the folder where
// the earlier files it kept wait, and later publishes go on.
std::vector<std::string> UndoInterruptedReplacements(const std::filesystem::path& root,
                                                     const KeepWaiting& keepWaiting = nullptr);

// Whether a tour was published into tourDir: its index page, its Flash or its HTML5 part is
// there. The user's own files there do not count.
bool HoldsTour(const std::filesystem::path& tourDir);

// For tests that stop the program in the middle of a replacement: called with 0, 1, 2, ...
// before each change MoveIntoPlace makes to the files (the journal, each folder made, each
// earlier file kept aside, each file moved in, the journal's removal), and again from 0 before
// each change of an undo. Null for none.
void SetMoveStepHook(void (*hook)(int step));

// For tests of publishes that meet: called with 0, 1, 2, ... each time a publish finds the tour
// folder held by another. Null for none.
void SetBusyHook(void (*hook)(int tries));

// How long a publish waits for another that holds the tour folder (ten minutes unless set:
// the other may be moving many files onto a slow disk).
void SetLockWaitLimit(std::chrono::milliseconds limit);

}  // namespace tour_folders
