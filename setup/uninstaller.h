// UnInstall: takes an installation back from its INSTALL.LOG. The installer registers it in the uninstall
// entry with the log's path (both quoted: "\"<folder>/UnInstall\" \"<folder>/INSTALL.LOG\"") and copies it
// into the installation folder.
//
// The log's lines are undone in reverse order: "MarkSharedFile" lowers the file's shared count (a file whose
// count stays above zero is still used by another installation and is kept), "CopyFile" removes the file
// (never a folder), "AddRegValue" lowers the value's counter and removes the value when it was the last
// user, "CreateRegKey" removes a key that holds nothing any more (a key the installation created, the
// last line of its record, may still hold its default value), and "CreateDirectory" removes a folder
// that is empty, when it lies in the installation folder or below one of the folders installations are made
// in (program files, the system folders under the install root, the applications menu). Files the log does
// not list (the user's own) stay, and so do the folders holding them; a record of folders alone names
// folders the installation made outside those places (the autostart folder of its hand-over), removed when
// empty. Then the restart hand-over of the installation (the Run value and autostart entry starting its
// Regwell, its pending renames) and the unlogged copy of CleanUp are removed, and so are the installer's
// hidden temporary copies (".<name>.partial", ".<name>.previous") that an installation stopped half way left
// beside a file the log lists in the same folder; a name alike beside anything else is the user's and stays.
// The uninstaller, its log and the uninstall entry (with the log's count, by which the root is found) go
// last, and only when nothing else had to be left: otherwise they stay, the log keeping only the records
// still to be undone, so that the removal can be run again once what was left is mended.
//
// The log is a list of candidates: nothing outside the installation folder and the folders the installation
// made files in is removed, whatever it names. Those folders are the installation's, found from the paths its
// log gives as installed by their shapes (the menu, document types and icons of a data folder, the desktop's
// shortcut, the public folder, the folders of files below the root's system folders: see
// FindInstalledPlaces), never from the variables of whoever removes it, who may be another user; with them
// the autostart folders of the restart hand-over (the one the log names its entry in, and the system's below
// the installation's root) and the store's folder. Those folders are opened once when the run starts,
// following the links at and above them (the system's or the user's layout: a moved installation folder
// linked back, a data folder kept elsewhere); below them the removal never follows a link: every folder is
// opened from its place one component at a time, and a link found in the way or in the place of a file or
// folder stays, with what it leads to, and is listed. When what it leads to is a file the installation made,
// the removal is not whole (see below) and can be run again once the file is back in its place. A file is
// removed only while it is the one installed: the log's record gives its size and modification time (in a
// field after the path, which readers of the path alone pass over), and a file written over since, or one a
// record names without them (a record added to the log), stays; only in a log of an earlier version, which
// gives none at all, do records name their files by their paths alone. A shared count or registry counter the
// store cannot lower keeps its record and its file, for a run again.
//
// The log is input: a file that does not start with the log's header is refused, and so is a log whose end
// is cut off (its last line without its line end, or a record without its closing ";": a power cut while
// it was written), as it no longer names all the installation made; a path that is not absolute or has a
// ".." component is passed over. One thread; no user interface of its own.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "installer/install_platform.h"
#include "installer/registry_store.h"

namespace uninstall_text {
inline constexpr const char* kTitle = "Quarnel Uninstall";
inline constexpr const char* kQuestion =
    "Do you want to remove Quarnel and all of its components from this computer?";
inline constexpr const char* kDone = "Quarnel was removed from this computer.";
inline constexpr const char* kLeft = "Quarnel was removed. These were left in place:";
inline constexpr const char* kNotRemoved =
    "Quarnel could not be removed completely. These were left in place:";
inline constexpr const char* kRunAgain =
    "Uninstall, its log and the uninstall entry are kept: once what is named above is mended, start "
    "Uninstall again.";
// (in short lines: the box is as wide as its longest line)
inline constexpr const char* kAdministrator =
    "Only an administrator can remove Quarnel from this computer:\n"
    "you cannot change its files and settings.\n"
    "Please ask an administrator to start Uninstall.";
// Another user's installation (in short lines, as above).
inline std::string OnlyTheOwner(const std::string& owner) {
    return "Quarnel was installed by " + owner + ": only " + owner +
           " or an administrator can remove it from this computer:\n"
           "you cannot change its files and settings.";
}
inline constexpr const char* kAnotherRuns =
    "Another Setup or Uninstall program is running. Please wait until it has finished, then start Uninstall "
    "again.";
}  // namespace uninstall_text

// What a run did: the paths removed, and those left with the reason ("in use by another installation",
// "not installed by Quarnel" for what the user put into the installation's folders, a system error). The
// left list names exactly what is still there when the run ends.
struct UninstallResult {
    std::vector<std::string> removed;
    std::vector<std::string> left;
    // Nothing had to be left but the user's files and those of other installations; otherwise the
    // uninstaller, its log and the registration are kept for a run again.
    bool complete = true;
};

class CUninstaller {
public:
    // `rootNamed`: the environment's root was named on the command line (--root) and is kept; otherwise the
    // root is the one whose store counts the log (see Load), else the environment's.
    explicit CUninstaller(InstallEnvironment environment, bool rootNamed = false);
    ~CUninstaller();
    CUninstaller(const CUninstaller&) = delete;
    CUninstaller& operator=(const CUninstaller&) = delete;

    // The log's path from the program's plain arguments: the first, with the "/" that uninstall entries of
    // earlier versions put in front of the path taken off; without one, INSTALL.LOG beside `executable`.
    static std::string LogPath(const std::vector<std::string>& arguments, const std::string& executable);

    // Reads the log; false with the reason in `error` when it cannot be read or is not an installation log,
    // or when the named root's machine store does not count the log (the installation was made elsewhere).
    // Unless the root was named, the installation's root is found from the log's place: the nearest folder
    // above the log whose machine store counts the log among its shared files (every installation counts
    // its log), so that an installation made under another root is undone in that root's store.
    bool Load(const std::string& logPath, std::string& error);
    // Whether this user may change the installation's folder and the registry store (Load must have answered
    // true): false for a user removing an administrator's installation, before anything is touched. A file
    // system mounted read-only is not this user's lack of rights: the run then lists what it had to leave.
    bool UserMayChange() const;
    // The owner of the installation folder (Load must have answered true); nothing when it cannot be read.
    std::optional<uid_t> Owner() const;
    // Undoes the log (Load must have answered true).
    UninstallResult Run();

private:
    struct Line {
        std::string verb;
        std::vector<std::string> arguments;  // the tab-separated texts after the verb
        bool endsRecord = false;             // the last line of its record
        std::string text;                    // the line as the log holds it
        size_t record = 0;                   // the number of its record in the log
    };
    // A folder the installation writes into, opened once when the run starts: the links at and above it
    // are the system's or the user's layout and are followed then; below it nothing is reached through a
    // link. `fd` -1: the folder is not there.
    struct Place {
        std::string path;
        int fd = -1;
        int cause = 0;  // why it could not be opened (errno)
    };
    // The installation folder and the folders the installer writes into: the description files' folders,
    // the menu, document types and icons of the data folders, the desktop, the autostart folders, the store.
    std::vector<std::string> PlacePaths() const;
    // The folders the installation made files in, from the paths of the files its log gives as installed
    // (with their identities): the installation folder; in a data folder the menu ("applications"), the
    // document types' "mime/packages" and the icon theme's "icons/hicolor/SIZE/apps"; the desktop, by its
    // shortcut; the public folder, which ends as the installation folder does below the program files
    // folder; the folders of files below the root's system folders. A path of another shape gives none.
    void FindInstalledPlaces();
    // The data folders the installation put its menu entries, document types and icons into, and the
    // system's under the root.
    std::set<std::string> DataFolders() const;
    void OpenPlaces();
    void ClosePlaces();
    // The deepest place `path` is at or below; null when it is in none.
    const Place* PlaceOf(const std::string& path) const;
    // Whether `path` is a place or a folder holding one (the layout the places are found in).
    bool IsPlaceOrAbove(const std::string& path) const;
    // The folder opened from its place without following a link (a folder above the places, the layout
    // holding them, by its path); -1 when it cannot be, `link` naming a link in the way, errno EPERM for a
    // folder outside the places.
    int OpenFolderInPlaces(const std::string& folder, std::string& link) const;
    // The same, noting a system error as left; a link in the way is the caller's to note.
    int OpenFolder(const std::string& folder, std::string& link);
    // Notes a link found where `path` was made, or on the way to it; `installed`: `path` is a file the log
    // names, which when reached through the link is the file installed makes the removal not whole.
    void LeaveLink(const std::string& link, const std::string& path, bool installed);
    // Removes a file without following a link on the way: a link, in its place or in the way, stays and is
    // listed. Nothing outside the places is removed. `installed`: the file is one the log names, removed
    // only while it is the file installed (its identity is one the log gives it).
    void RemoveFile(const std::string& path, UninstallResult& result, bool installed);
    // Removes an empty folder the same way; false (errno telling why) when it is not removed.
    bool RemoveEmptyFolder(const std::string& path, UninstallResult& result);
    // The folder opened the same way for listing; null when it cannot be (nothing noted).
    DIR* OpenFolderToList(const std::string& folder) const;
    bool IsInstalledFile(const std::string& path, const struct stat& info) const;
    // Removes what an installation that was stopped half way (killed) left in the folders the log names:
    // the installer's hidden copies beside the files the log lists there, ".<name>.partial" (a copy being
    // written) and ".<name>.previous" (an earlier file kept until the installation ended). Names alike
    // beside no listed file are noted as left.
    void RemoveInstallerLeftovers(UninstallResult& result);
    // Undoes one line of the log. `stillUsed`: the files whose shared count stays above zero.
    void Undo(const Line& line, RegistryStore& machine, std::map<std::string, bool>& stillUsed,
              UninstallResult& result);
    // A line of the registration: the uninstaller's and the log's records, the uninstall entry's.
    bool IsRegistration(const Line& line) const;
    // After a removal that had to leave something: rewrites the log with the records still to be undone.
    void KeepWhatIsLeft();
    // Whether the machine store under `root` counts `logPath` among its shared files (only read).
    static bool StoreCountsLog(const std::string& root, const std::string& logPath);
    // Removes the machine store, its lock and their folders when nothing in it is used any more.
    void RemoveStoreWhenUnused();
    void RemoveFolder(const std::string& path, UninstallResult& result);
    bool MayRemoveFolder(const std::string& path) const;
    // A folder of a data folder that the desktop shares among programs (the menu's, the document types'
    // and the icons'), with the databases the desktop keeps there: what else it holds is not reported.
    bool IsDesktopDatabaseFolder(const std::string& path) const;
    // False when the store could not be changed.
    bool RemoveRegistryValue(const Line& line, UninstallResult& result);
    // False when the store could not be changed.
    bool RemoveRegistryKey(const Line& line, UninstallResult& result);
    void RemoveRestartHandOver(UninstallResult& result);
    static std::optional<std::string> RootCountingLog(const std::string& logPath);
    // Notes a path the run leaves, with the reason (a later reason for the same path replaces the earlier).
    void Leave(const std::string& path, const std::string& reason);
    // The paths noted as left that are still there at the end, into `result`.
    void ReportLeft(RegistryStore& machine, UninstallResult& result) const;

    InstallEnvironment m_environment;
    bool m_rootNamed = false;
    std::vector<std::pair<std::string, std::string>> m_left;  // path, reason
    std::set<std::string> m_loggedFolders;  // the installation's folder and the folders the log made
    std::set<std::string> m_madeFolders;    // the folders of the log's records of folders alone
    // The autostart folders of the restart hand-over (see Load): from the log, never from the variables of
    // whoever removes the installation.
    std::set<std::string> m_handOverFolders;
    std::set<std::string> m_failedPaths;  // what could not be removed (a system error, a folder)
    std::set<const Line*> m_failedLines;  // registry values that could not be removed
    std::string m_logPath;
    std::string m_folder;  // the installation folder: the log's folder
    std::vector<Line> m_lines;
    // The identities the log gives each file ("<size> <modification time>"), and the files an earlier
    // version's records name by their paths alone (see Load).
    std::map<std::string, std::set<std::string>> m_identities;
    std::set<std::string> m_knownByPath;
    std::vector<Place> m_places;
    // The folders the installation made files in (see FindInstalledPlaces), and the data folders among
    // whose menu, document types and icons they are.
    std::set<std::string> m_installedPlaces;
    std::set<std::string> m_dataFolders;
};
