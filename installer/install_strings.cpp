#include "installer/install_strings.h"

#include <algorithm>
#include <iterator>

namespace {

struct InstallStringEntry {
    uint32_t id;
    const char* text;
};

// Sorted by number.
constexpr InstallStringEntry kStrings[] = {
    {1, "Quarnel"},
    {4, "Quarnel"},
    {56, "Nothing was selected for installation."},
    {57, "The file transfer cannot begin. Not enough free memory."},
    {59, "The following file cannot be copied: "},
    {60, " . Please remove this faulty installation and reinstall the application."},
    {61, "Do you really want to abort the installation process?"},
    {62, "The following directory could not be created:\r\n\r\n "},
    {63, "The following file could not be marked as shared in the registry:\r\n\r\n"},
    {64, "The following file could not be marked as self registrable at machine boot time:\r\n\r\n"},
    {79, "Regwell.exe"},
    {80, "Reboot.dat"},
    {81, "Setup could not restart the computer. Please restart it manually before using the application."},
    {99,
     "Installation script file. \r\nWARNING: Do not make chages to this file! Changing the file will make "
     "the "
     "application removal impossible!\r\n\r\n"},
    {114,
     "The Installer could not open or read the file FILELIST.DAT. This file is located in the source "
     "directory and contains vital information regarding the files of the application to be installed. "
     "Setup cannot continue."},
    {120,
     "The file ~FILENAME cannot be replaced since it appears to be currently in use. Please check the "
     "problem and retry. Try again now?"},
    {121,
     "A locked file could not be replaced. Please remove this faulty installation and reinstall the "
     "application."},
    {122,
     "Setup has finished copying the files. Please log out and log in again before using the "
     "application: the installation is completed at the next login."},
};

}  // namespace

std::string InstallString(uint32_t id) {
    const auto found =
        std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                         [](const InstallStringEntry& entry, uint32_t key) { return entry.id < key; });
    if (found == std::end(kStrings) || found->id != id) return {};
    return found->text;
}

std::string ReplaceFileNameMarker(const std::string& text, const std::string& fileName) {
    static const std::string kMarker = "~FILENAME";
    std::string result;
    size_t from = 0;
    for (size_t at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, from)) {
        result.append(text, from, at - from);
        result += fileName;
        from = at + kMarker.size();
    }
    result.append(text, from, std::string::npos);
    return result;
}
