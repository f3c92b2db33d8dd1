// The names of the installer's files, programs, registry keys and values, spelled once.
//
// Every file is written under the spelling given here; a lookup of an existing file (the medium's lists,
// a log left by an earlier installation) accepts any letter case, because media copied from other systems
// do not keep it. Texts that are values (the Run value's name) stay as the registry knows them.
// Plain constants and pure functions: safe from any thread.
#pragma once

#include <string>

namespace install_names {

// Data files.
inline constexpr const char* kRebootList = "REBOOT.DAT";
inline constexpr const char* kInstallLog = "INSTALL.LOG";
inline constexpr const char* kProblemsLog = "PROBLEMS.LOG";
inline constexpr const char* kFileList = "FilesList.dat";
inline constexpr const char* kTreeInfo = "TREEINFO.DAT";
inline constexpr const char* kVersionFile = "Version.txt";

// Programs (no ".exe" on this system).
inline constexpr const char* kSetupProgram = "setup";
inline constexpr const char* kInstallProgram = "Install";
inline constexpr const char* kRegwellProgram = "Regwell";
inline constexpr const char* kUninstallProgram = "UnInstall";
inline constexpr const char* kCleanUpProgram = "CleanUp";
inline constexpr const char* kMainProgram = "Quarnel";
inline constexpr const char* kTableServerProgram = "Tabrix";

// The name of the single-instance lock of the installer.
inline constexpr const char* kInstanceLock = "OrvInst";

// Registry roots, keys and value names.
inline constexpr const char* kLocalMachine = "HKEY_LOCAL_MACHINE";
inline constexpr const char* kCurrentUser = "HKEY_CURRENT_USER";
inline constexpr const char* kSharedDllsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDlls";
inline constexpr const char* kCountersKey = "SOFTWARE\\Orvane\\Counters";
inline constexpr const char* kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kCurrentVersionKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
inline constexpr const char* kProgramFilesValue = "ProgramFilesDir";
inline constexpr const char* kRunValueName = "Regwell.exe";

// The registry store's files, the pending renames and the autostart entry.
inline constexpr const char* kStoreFolder = "orvane";  // below the root's var/lib and the user's config
inline constexpr const char* kPendingRenames = "pending-renames";
inline constexpr const char* kAutostartEntry = "quarnel-regwell.desktop";
// The program's shortcut on the user's desktop.
inline constexpr const char* kDesktopShortcut = "Quarnel.desktop";
// The variable that names the install root to programs started later (Regwell at the next login).
inline constexpr const char* kRootVariable = "QUARNEL_INSTALL_ROOT";

}  // namespace install_names

// The path of `name` in `folder`: an existing entry whose name matches in any letter case when there is
// one (the exact spelling first), else the name as given. `folder` may end with "/" or not.
std::string FindFileAnyCase(const std::string& folder, const std::string& name);

// `folder` and `name` joined by one "/".
std::string JoinPath(const std::string& folder, const std::string& name);
