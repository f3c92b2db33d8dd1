// Regwell: finishes an installation. The installer starts it with the path of the installation folder's
// "REBOOT.DAT", at once or at the next login through the autostart entry that stands for the Run value.
// Regwell applies the renames of files that waited for replacement, removes that Run value and the autostart
// entry, registers every library the list names ("CONTROL = <path>": loaded, its DllRegisterServer
// called, unloaded), runs every program it names ("PROGRAM = <path>[ /parameters]", waited for), writes
// what failed into PROBLEMS.LOG beside itself, adds that file to INSTALL.LOG so that the uninstall removes
// it, and ends with a closing message. A rename that fails (a user who may not change the installation's
// files ran the hand-over of an installation made for all users) stays in the list, and so do the Run value
// and the autostart entry: the run says which files wait and that an administrator must log in, does
// nothing else and ends with a status that is not 0.
//
// The list is outside input: a list, a pending-rename list, and every library or program named in it must
// be owned by the user or root and writable by no one else, and named by an absolute path; otherwise
// nothing in it is loaded or run. Programs start with argument lists, never through a shell.
// One thread; the user is reached only through RegwellUi.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "installer/install_platform.h"

namespace regwell_text {
// The program's strings 1 to 4, and the closing message.
inline constexpr const char* kWarningCaption = "Warning";
inline constexpr const char* kProblemsWarning =
    "Some problems were encountered during the final stages of the installations. They are listed in the "
    "file "
    "PROBLEMS.LOG in the application's installation directory. Please read the file and correct them before "
    "using the application.";
inline constexpr const char* kControlsHeading =
    "The following DLL and/or OCX files could not be automatically registered. \r\nThese should be manually "
    "registered one by one in order to ensure the application's proper functioning.\r\n\r\n";
inline constexpr const char* kProgramsHeading =
    "\r\n\r\nThe following programs could not be automatically executed. \r\nThese are small utilities that "
    "perform various initializations \n\rand should be run manually in order to ensure the application's "
    "proper functioning.\r\n";
inline constexpr const char* kProgressTitle = "Finishing Setup";
inline constexpr const char* kProgressText = "Please wait while Setup is completed...";
inline constexpr const char* kCompleted = "The installation process was completed.";
inline constexpr const char* kCompletedCaption = "Setup Complete";
inline constexpr const char* kNotReplaced =
    "The installation is not finished: these files could not be replaced by their new versions:";
inline constexpr const char* kAdministratorMustLogIn =
    "They are replaced at the next login of a user who may change them: for an installation made for all "
    "users, an administrator must log in.";
}  // namespace regwell_text

// How Regwell reaches the user: the progress window, the two message boxes, and a note for things that end
// a run without a window (a refused list).
class RegwellUi {
public:
    virtual ~RegwellUi() = default;
    virtual void ShowProgress() = 0;
    // 0 to 100.
    virtual void SetProgress(int percent) = 0;
    // Lets the window repaint (after each registered library).
    virtual void ProcessMessages() = 0;
    // The warning box, owned by the progress window.
    virtual void Warning(const std::string& text, const std::string& caption) = 0;
    virtual void Information(const std::string& text, const std::string& caption) = 0;
    virtual void CloseProgress() = 0;
    // A line for the log of a run that shows nothing (a refused file); standard error by default.
    virtual void Note(const std::string& text);
};

// Without a display: every message goes to standard error.
class StderrRegwellUi : public RegwellUi {
public:
    void ShowProgress() override {}
    void SetProgress(int) override {}
    void ProcessMessages() override {}
    void Warning(const std::string& text, const std::string& caption) override;
    void Information(const std::string& text, const std::string& caption) override;
    void CloseProgress() override {}
};

// Whether a file may be loaded or run: a regular file owned by the user or root, writable by neither group
// nor others. `why` receives the reason of a refusal.
bool IsTrustedFile(const std::string& path, std::string* why = nullptr);

// A program entry split: the program path and the parameters (from the first "/" preceded by a blank to
// the end; empty when there is none).
struct ProgramEntry {
    std::string program;
    std::string parameters;
};
ProgramEntry SplitProgramEntry(const std::string& entry);

// The list file's path from the arguments after the program name and a first "--" (the end of the
// options): all of them joined by blanks, as one text (a path with blanks arrives whole either way).
std::string ListPathFromArguments(int argc, char** argv);

class CRegwellApp {
public:
    // `environment` finds the registry store, the autostart entry and the pending-rename list; `ownFolder`
    // is the folder of Regwell itself (PROBLEMS.LOG and INSTALL.LOG live there).
    CRegwellApp(RegwellUi& ui, InstallEnvironment environment, std::string ownFolder);

    // The whole run; the process's exit code (0 after a run that read its list, 1 when it ended early or a
    // pending rename failed).
    int Run(const std::string& listPath);

    // Removes the Run value "Regwell.exe" from the machine store and deletes the autostart entry, the
    // user's or the system's under the root.
    void RemoveRunEntry();
    // Applies the pending renames (each "target=waiting copy" line: the waiting copy renamed over its
    // target when it lies in the target's folder) and removes the list, or keeps in it the renames that
    // failed; false when the list was refused or a rename failed.
    bool ApplyPendingRenames();

    bool RegisterControl(const std::string& path);
    bool RunListedProgram(const std::string& entry);
    void ProcessListLine(const std::string& line);
    // Walks the list's text: progress per line end, one call of ProcessListLine per line.
    void ProcessListText(const std::string& text);
    // Writes PROBLEMS.LOG, warns and adds the log entry when something failed.
    void ReportProblems();

    bool ControlsFailed() const { return m_controlsFailed; }
    bool ProgramsFailed() const { return m_programsFailed; }
    const std::string& ControlsText() const { return m_controlsText; }
    const std::string& ProgramsText() const { return m_programsText; }

private:
    RegwellUi& m_ui;
    InstallEnvironment m_environment;
    std::string m_ownFolder;
    bool m_controlsFailed = false;
    bool m_programsFailed = false;
    std::string m_controlsText = regwell_text::kControlsHeading;
    std::string m_programsText = regwell_text::kProgramsHeading;
    std::vector<std::string> m_renamesFailed;  // the targets whose rename failed
};
