// What a run of the program does about private folders at start: it ends in order on SIGTERM,
// SIGINT and SIGHUP (its folder removed first), and removes the folders that earlier runs,
// killed outright, left behind.
#pragma once

// Call once, early in main or the application's start-up, before other threads start.
// Returns how many dead runs' folders were removed.
int StartRunCleanup();

// Only the removal of dead runs' folders, for a program that handles the signals itself.
int SweepDeadRunFolders();
