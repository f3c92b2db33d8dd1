/*
 * Keeps the installer's texts in one constant table and fills file names into texts that have a
 * place for them. A lookup is a binary search by number, so it depends on the order of the rows; a
 * number without a row gives an empty text rather than an error. The marker replacement does not
 * use the table itself: it works on whatever text it is given, such as one just looked up. Neither
 * function changes any shared data, so they can be called in any order.
 */
#include "installer/install_strings.h"

#include <algorithm>
#include <iterator>

namespace {

// One row of the table. The rows must stay in ascending order of `id`, each number once: the
// search discards half of the remaining rows at each step on that assumption, so a misplaced row
// can become unfindable, or hide others, with no message when building or running.
struct InstallStringEntry {
    // Gaps are allowed (21 is followed by 33). Nothing ties these numbers to the install_msg
    // constants at compile time, so renumbering a row means changing its constant as well.
    uint32_t id;
    // Points to a string literal, which lasts as long as the program, so nothing is freed. Some
    // texts are pieces of a sentence and bring their own spaces: 16 ends with one and 20 begins
    // with one, leaving room for a name between them. Trimming them would run the words together.
    const char* text;
};

// Sorted by number.
constexpr InstallStringEntry kStrings[] = {
    {1, "Quarnel"},
    {4, "Quarnel"},
    {5, "Welcome"},
    {6, "Back"},
    {7, "Next"},
    {8, "Cancel"},
    {9, "Welcome to the "},
    {10, " Setup program.  This program will install "},
    {11, " on your computer."},
    {12,
     "Please exit now any other Windows programs that may be running in order to ensure the proper "
     "installation of this program ."},
    {13, "WARNING: This program is protected by copyright law and international treaties."},
    {14,
     "Unauthorized reproduction or distribution of this program, or any portion of it, may result in "
     "severe civil and criminal penalties."},
    {15, "Select installation directory"},
    {16, "Please select the directory where "},
    {17, "Type the directory in the edit field below or click the Browse button."},
    {18, "Installation directory:"},
    {19, "Browse"},
    {20, " will be installed."},
    {21, "Select installation directory"},
    {33, "Required disk space:"},
    {34, "Bytes."},
    {35, "Available disk space:"},
    {36,
     "The selected drive does not have enough free disk space. Are you sure you want to install in the "
     "selected drive?"},
    {37, "Select Folder"},
    {38, "Please select the folder from the Program Group box where the shortcuts for "},
    {39, " will be installed.\n\nType a new  folder name or select an existing one from the list below."},
    {40, "Folder Name:"},
    {41, "Existing folders:"},
    {42, "Create shortcuts on desktop as well"},
    {44, "Orvane"},
    {54, "Copying Files"},
    {56, "Nothing was selected for installation."},
    {57, "The file transfer cannot begin. Not enough free memory."},
    {59, "The following file cannot be copied: "},
    {60, " . Please remove this faulty installation and reinstall the application."},
    {61, "Do you really want to abort the installation process?"},
    {62, "The following directory could not be created:\r\n\r\n "},
    {63, "The following file could not be marked as shared in the registry:\r\n\r\n"},
    {64, "The following file could not be marked as self registrable at machine boot time:\r\n\r\n"},
    {78, "Times New Roman"},
    {79, "Regwell.exe"},
    {80, "Reboot.dat"},
    {81, "Setup could not restart the computer. Please restart it manually before using the application."},
    {99,
     "Installation script file. \r\nWARNING: Do not make chages to this file! Changing the file will make "
     "the "
     "application removal impossible!\r\n\r\n"},
    {107,
     "No web browser was found on this computer, or its version is older than 5.00. The online "
     "documentation of Quarnel needs a web browser; the installation continues without one."},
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
    {130, "Setup cannot locate the installation directory. Installation will be aborted."},
    {131,
     "Setup cannot locate the system directory of this Windows installation. Installation will be aborted."},
    {132, "Setup cannot locate the directory of this Windows installation. Installation will be aborted."},
    {133, "Setup cannot identify this Windows installation. Installation will be aborted."},
    {134, "This application runs only on Windows 95 / 98 / NT. Installation will be aborted."},
    {135,
     "The installation tree could not be built. The happened due to one of the following reasons: "
     "\n\r\n\r\t 1. Not enough free memory. \n\r\n\r\t 2. TREEINFO.DAT missing or corrupted. The Installer "
     "could not either open the file TREEINFO.DAT or the file is corrupted. This file is located in the "
     "source directory and contains vital information regarding the installation components. "
     "\n\r\n\r Setup cannot continue."},
    {136, "Do you really want to abort the Setup process?"},
    {137, "Setup was aborted."},
    {138, "Setup could not switch to the specified directory."},
    {139, "The specified directory could not be created."},
    {140,
     "Setup could not create the installation log file. If you continue beyond this point, you will not "
     "be able to remove the application later. Do you wish to continue?"},
    {141,
     "Setup could not copy the Uninstall program. If you continue beyond this point, you will not be able "
     "to remove the application later. Do you wish to continue?"},
    {142, "The specified folder for shortcuts could not be created."},
    {143,
     "Setup could not open the file with locked files information. This is a severe error and Setup "
     "cannot continue."},
    {144,
     "Setup could not open the file which contains information about self-registering controls. This is "
     "a severe error and Setup cannot continue."},
    {145,
     "Setup could not close the file with locked files information. This is a non critical error. Setup "
     "can continue."},
    {146,
     "Setup could not close the file which contains information about self-registering controls. This is "
     "a non critical error. Setup can continue."},
    {147,
     "Setup could not copy the program which registers self-registering controls. This is a non critical "
     "error. Setup can continue."},
    {148, "Setup will not be able to create file shortcuts. Do you wish to continue?"},
    {150,
     "The installation was completed. You must restart your computer before using the application. Would "
     "you like to restart now?"},
    {151, "The specified directory cannot be validated."},
    {152, "The specified directory is incomplete."},
    {153, "The specified directory does not contain a valid drive."},
    {154, "The drive letter in the specified directory is invalid."},
    {155, "The drive in the specified directory is invalid."},
    {156,
     "The specified directory contains the character \"\\\", which Setup cannot use in a folder name. "
     "Please choose another directory."},
    {157,
     "The specified directory contains a tab or a line break, which Setup cannot use in a folder name. "
     "Please choose another directory."},
    {160, "There is not enough free disk space for the files of the application. Nothing was copied."},
    {161,
     "Another Setup program is installing Quarnel at this moment. Please wait until it has finished, then "
     "start Setup again."},
    {162,
     " . The files this Setup had copied were taken back: the earlier installation of the application is "
     "kept as it was and can be used."},
    {163, "Setup could not write the following file: "},
    {164,
     " . The files this Setup had written were taken back: nothing of the application is left on this "
     "computer."},
    {165, "An earlier installation is left as it was."},
    {166,
     "Setup cannot make the file by which it keeps a second Setup program from installing at the same time, "
     "so it ends without installing anything: "},
};

}  // namespace

// The result is a copy, so the caller can append to it without touching the table. No row has an
// empty text, so an empty result can only mean that the number is missing.
std::string InstallString(uint32_t id) {
    // Gives the first row whose number is not below `id`, which need not be a match: both 2 and 4
    // lead to row 4, and 167 leads to the end of the table.
    const auto found =
        std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                         [](const InstallStringEntry& entry, uint32_t key) { return entry.id < key; });
    // The end is tested first because there is no row to read there. The second test rejects a
    // number that falls into a gap: 22 lands on row 33 and gives an empty text.
    if (found == std::end(kStrings) || found->id != id) return {};
    return found->text;
}

// Builds the result in one pass from left to right. The marker is matched in exact letter case,
// and a text without it comes back unchanged.
std::string ReplaceFileNameMarker(const std::string& text, const std::string& fileName) {
    static const std::string kMarker = "~FILENAME";
    std::string result;
    size_t from = 0;
    // Searches go on in `text` behind the last marker, never in `result`. A file name that itself
    // contains "~FILENAME" is therefore inserted as it is and cannot make the loop run forever.
    for (size_t at = text.find(kMarker); at != std::string::npos; at = text.find(kMarker, from)) {
        // Copies the stretch between the previous marker and this one; it is empty when two
        // markers touch or the text starts with one.
        result.append(text, from, at - from);
        result += fileName;
        // In "The file ~FILENAME cannot", the marker is found at 9 and is 9 long, so the next
        // search starts at 18, on the space before "cannot".
        from = at + kMarker.size();
    }
    // Adds what follows the last marker, or the whole text when there was none. `from` is at most
    // the text's length, so a text ending in a marker adds nothing and does not throw.
    result.append(text, from, std::string::npos);
    return result;
}
