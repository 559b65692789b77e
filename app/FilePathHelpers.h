// The two helpers with which the program empties folders: path joining that accepts either
// separator, and a depth-first removal that leaves hidden entries and never follows a link.
#pragma once

#include <string>

// folder + separator + name, with no separator added when either side already has one.
std::string joinPath(const std::string& folder, const std::string& name,
                     const std::string& separator);

// Removes the folder's sub-folders (depth first), its plain files and links (the link, never
// what it points to), then the folder itself. Hidden entries (a leading ".") stay, and so do
// the folders that hold them. False when the folder cannot be listed; nothing is changed then.
bool removeDirectoryTree(const std::string& folder);
