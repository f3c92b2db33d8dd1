// The installer's own string table: message and label texts by number. The installer's numbers are its
// own (they overlap the program's table), so its texts live here rather than in the program's table.
// Read-only: safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace install_msg {
inline constexpr uint32_t kProductTitle = 1;
inline constexpr uint32_t kProductName = 4;
// The pages' texts (5 to 54) are used by number in the windows.
inline constexpr uint32_t kMakerFolder = 44;
inline constexpr uint32_t kCaptionFont = 78;
inline constexpr uint32_t kBrowserTooOld = 107;
inline constexpr uint32_t kNothingSelected = 56;
inline constexpr uint32_t kNoCopyDialog = 57;
inline constexpr uint32_t kCannotCopy = 59;
inline constexpr uint32_t kReinstall = 60;
inline constexpr uint32_t kAbortInstallation = 61;
inline constexpr uint32_t kCannotCreateFolder = 62;
inline constexpr uint32_t kCannotMarkShared = 63;
inline constexpr uint32_t kCannotListControl = 64;
inline constexpr uint32_t kRegwellName = 79;
inline constexpr uint32_t kRebootListName = 80;
inline constexpr uint32_t kCannotRestart = 81;
inline constexpr uint32_t kLogHeader = 99;
inline constexpr uint32_t kCannotReadFileList = 114;
inline constexpr uint32_t kFileInUse = 120;
inline constexpr uint32_t kLockedFile = 121;
inline constexpr uint32_t kLogInAgain = 122;
// The product sequence's messages.
inline constexpr uint32_t kNoSourceFolder = 130;
inline constexpr uint32_t kNoSystemFolder = 131;
inline constexpr uint32_t kNoWindowsFolder = 132;
inline constexpr uint32_t kUnknownSystem = 133;
inline constexpr uint32_t kWrongSystem = 134;
inline constexpr uint32_t kNoComponentTree = 135;
inline constexpr uint32_t kAbortQuestion = 136;
inline constexpr uint32_t kSetupAborted = 137;
inline constexpr uint32_t kCannotSwitchFolder = 138;
inline constexpr uint32_t kTargetNotCreated = 139;
inline constexpr uint32_t kNoLogQuestion = 140;
inline constexpr uint32_t kNoUninstallerQuestion = 141;
inline constexpr uint32_t kNoProgramFolder = 142;
inline constexpr uint32_t kCannotOpenRenames = 143;
inline constexpr uint32_t kCannotOpenReboot = 144;
inline constexpr uint32_t kCannotCloseRenames = 145;
inline constexpr uint32_t kCannotCloseReboot = 146;
inline constexpr uint32_t kCannotCopyRegwell = 147;
inline constexpr uint32_t kNoShortcutsQuestion = 148;
inline constexpr uint32_t kRestartQuestion = 150;
// The copy phase's check of the free space before the first file is copied.
inline constexpr uint32_t kNotEnoughSpace = 160;
inline constexpr uint32_t kAnotherSetupRuns = 161;
inline constexpr uint32_t kEarlierInstallationKept = 162;
// A write after the copy that failed, and what a run that was taken back leaves.
inline constexpr uint32_t kCannotWrite = 163;
inline constexpr uint32_t kNothingLeft = 164;
inline constexpr uint32_t kEarlierLeftAsItWas = 165;
// The single-instance lock cannot be made (followed by its path and the reason).
inline constexpr uint32_t kNoInstanceLock = 166;
// The target page's validation.
inline constexpr uint32_t kPathNotValidated = 151;
inline constexpr uint32_t kPathIncomplete = 152;
inline constexpr uint32_t kPathNoDrive = 153;
inline constexpr uint32_t kPathBadLetter = 154;
inline constexpr uint32_t kPathBadDrive = 155;
// A folder holding "\", which the description files' paths use between their folders.
inline constexpr uint32_t kPathBackslash = 156;
// A folder holding a tab, carriage return or line feed, which the installation log cannot carry.
inline constexpr uint32_t kPathControlCharacter = 157;
}  // namespace install_msg

// The text of an installer string, or an empty text for a number the table does not hold.
std::string InstallString(uint32_t id);

// The text with every "~FILENAME" replaced by `fileName`.
std::string ReplaceFileNameMarker(const std::string& text, const std::string& fileName);
