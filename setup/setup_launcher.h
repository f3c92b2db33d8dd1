// The setup launcher: the program the user starts from the installation medium. It checks for a web
// browser; with one it replaces itself by "Install" from the medium's product folder, without one it
// offers the choice between installing the product and installing the browser from the medium.
//
// The medium is the folder of setup's own file (not the current folder: a user may start it by its path
// from anywhere): it holds the folder "Quarnel" with "Install" and, on media that
// carry one, the folder "Internet Explorer" with the browser's own installer "ie5setup". setup reads no
// command line and writes nothing. Plain functions; the replacement ends the process on success.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace setup_text {
inline constexpr const char* kTitle = "Quarnel Master Setup";
inline constexpr const char* kWelcome =
    "Welcome to Quarnel Master Setup Program. Please select one of the installation options below.";
inline constexpr const char* kInstallProduct = "Install Quarnel.";
inline constexpr const char* kInstallBrowser =
    "Install Microsoft Internet Explorer ver. 5.0. This software is needed for accessing the online "
    "documentation. ";
inline constexpr const char* kNext = "Next";
inline constexpr const char* kCancel = "Cancel";
inline constexpr const char* kMasterCannotStart =
    "Quarnel Master Setup cannot start. Please install the products manually from the CDROM.";
inline constexpr const char* kProductCannotStart =
    "Quarnel Setup cannot start. Please install the product manually from the CDROM.";
inline constexpr const char* kBrowserCannotStart =
    "Internet Explorer Setup cannot start. Please install the product manually from the CDROM.";
}  // namespace setup_text

namespace setup_names {
inline constexpr const char* kProductFolder = "Quarnel";
inline constexpr const char* kBrowserFolder = "Internet Explorer";
inline constexpr const char* kBrowserSetup = "ie5setup";
}  // namespace setup_names

// What the launcher starts.
enum class SetupChoice { Product, Browser };

// Starts a program of the medium: enters `medium` + `folder` and replaces the process by `program` of that
// folder. Returns only when that failed (then false). Tests replace it to record the request.
using MediumLauncher =
    std::function<bool(const std::string& medium, const std::string& folder, const std::string& program)>;

// The folder of the running program's file with a trailing "/" (the medium), or nothing when it cannot be
// found.
std::optional<std::string> MediumFolder();
// The folder of `executable` (an absolute path) with a trailing "/"; nothing for a path without a folder.
std::optional<std::string> MediumFolderOf(const std::string& executable);

// The system's answer: no web browser, or one whose known version text is below "5.00". The version text
// is the "Version" value of "SOFTWARE\Microsoft\Internet Explorer" in the machine's registry store, read
// only when the store exists.
bool IsBrowserTooOldOnThisSystem();

// Whether the medium carries the browser's installer ("Internet Explorer/ie5setup" in any letter case).
bool MediumHasBrowserSetup(const std::string& medium);

// The folder and program of a choice.
std::string ChoiceFolder(SetupChoice choice);
std::string ChoiceProgram(SetupChoice choice);
// The error text shown when starting a choice failed.
std::string ChoiceFailureText(SetupChoice choice);

// The system's launcher: chdir into the folder (found in any letter case), then execv of the program with
// the argument list {program} alone.
bool ReplaceProcessByProgram(const std::string& medium, const std::string& folder,
                             const std::string& program);
