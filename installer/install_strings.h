// The installer's own string table: message and label texts by number. The installer's numbers are its
// own (they overlap the program's table), so its texts live here rather than in the program's table.
// Read-only: safe from any thread.
#pragma once

#include <cstdint>
#include <string>

namespace install_msg {
inline constexpr uint32_t kProductName = 4;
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
}  // namespace install_msg

// The text of an installer string, or an empty text for a number the table does not hold.
std::string InstallString(uint32_t id);

// The text with every "~FILENAME" replaced by `fileName`.
std::string ReplaceFileNameMarker(const std::string& text, const std::string& fileName);
