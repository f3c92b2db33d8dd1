// The run's own folders for temporary files, and the user's cache folder.
//
// Temporary files keep their names while they live (a closed section is reopened by name), so a run that
// is killed or crashes cannot remove them itself. Each run therefore puts them into a folder of its own in
// each base folder it uses ("<base>/quarnel-run-XXXXXX", mode 0700) and holds a lock on that folder while
// the process lives. The folder goes with its contents when the process exits (and when
// QrRemoveRunTempFolders is called); a folder whose owner is gone without removing it (its lock is free) is
// removed by the next run that makes its own folder in the same base folder. Only the user's own folders
// are touched, and no symbolic link is followed.
//
// Threading: safe from any thread.
#pragma once

#include <string>

// The run's folder inside `base`, made (after removing the folders left there by ended runs) the first
// time it is asked for, and made again when it has gone. Throws CFileException when it cannot be made.
std::string QrRunTempFolder(const std::string& base);

// Removes every run folder this process made, with what is still in them (a forked child forgets its
// parent's folders without removing them).
void QrRemoveRunTempFolders();

// Removes the run folders in `base` whose owners have ended. Answers how many were removed.
int QrRemoveStaleRunFolders(const std::string& base);

// The user's cache folder for the program: $XDG_CACHE_HOME/Quarnel, else $HOME/.cache/Quarnel, made
// (mode 0700) when missing. Empty when neither variable names an absolute folder or it cannot be made.
std::string QrUserCacheFolder();
