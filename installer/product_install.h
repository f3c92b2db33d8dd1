// The product's installation: CQuarnelInstallManager decides what Quarnel installs (its components from
// "TREEINFO.DAT", the DAO folder, the file list with the folders DAODIR and PUBLICDIR, the shortcuts, the
// product's registry entries, the web-browser check) and runs the installation sequence from the
// single-instance lock to the hand-over to Regwell, with its pages, questions and messages.
//
// The user is reached through ProductInstallerUi: the installer's windows implement it over wx, and
// ScriptedProductUi answers pages and questions from a script and records every call, so the whole
// sequence runs in a temporary root without a display. Single-threaded like its engine.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "installer/install_manager.h"

// Page results.
enum : int {
    PAGE_NEXT = 10,
    PAGE_BACK = 20,
    PAGE_CANCEL = 30,
    PAGE_OTHER = 31,
};

// The installer's pages and its stop box, beside the engine's messages and copy dialog.
class ProductInstallerUi : public InstallerUi {
public:
    // An error box with the stop icon (the sequence's fatal start failures).
    virtual void Fail(uint32_t id, const std::string& caption, const std::string& text) = 0;
    // The welcome page: PAGE_NEXT or PAGE_CANCEL, PAGE_OTHER when it could not be shown.
    virtual int RunWelcomePage() = 0;
    // The target-folder page over `target` (written back on Back and Next); `required` is the summed size of
    // the selected components.
    virtual int RunDirectoryPage(std::string& target, uint64_t required) = 0;
    // The program-folder page over the folder name (written back on Back and Next) and the desktop choice
    // (written back on every end but PAGE_OTHER).
    virtual int RunFolderPage(std::string& folderName, bool& desktop) = 0;
};

// Answers pages from a script; every page and message is recorded ("page" calls with the dialog number
// 129, 133 or 134 as id and the page's text after it ended).
class ScriptedProductUi : public ProductInstallerUi {
public:
    struct PageAnswer {
        int result = PAGE_NEXT;
        std::optional<std::string> text;  // typed into the page's edit box
        std::optional<bool> desktop;      // the folder page's check box
    };
    // Answers of the pages in the order they are shown; when they run out, Next with nothing typed. A page
    // that the sequence shows again, unchanged, after such an answer was refused ends as PAGE_OTHER (the
    // script has no other answer, and giving the same one again would never end).
    std::deque<PageAnswer> pages;
    // Answers of the questions in order; when they run out, `defaultAnswer`.
    std::deque<bool> answers;
    bool defaultAnswer = true;
    bool copyDialogFails = false;
    // Called at every SetProgress (a test sets the cancel request from here).
    std::function<void(ScriptedProductUi&)> onProgress;
    // Each call is also written to this stream as one line when set (the program's run without windows).
    std::FILE* echo = nullptr;

    struct Call {
        std::string what;  // "warn", "ask", "fail", "page", "create", "destroy", "file", "progress", ...
        uint32_t id = 0;
        std::string text;
        // progress; for the target page the bytes it showed as required, for the folder page 1 when it
        // showed the desktop choice ticked
        uint64_t done = 0;
        uint64_t total = 0;
    };
    std::vector<Call> calls;
    bool* cancelRequest = nullptr;

    void Warn(uint32_t id, const std::string& caption, const std::string& text) override;
    bool Ask(uint32_t id, const std::string& caption, const std::string& text) override;
    void Fail(uint32_t id, const std::string& caption, const std::string& text) override;
    bool CreateCopyDialog(bool* cancel) override;
    void DestroyCopyDialog() override;
    void SetFileText(const std::string& text) override;
    void SetProgress(uint64_t done, uint64_t total) override;
    void ShowFileBar() override {}
    void HideFileBar() override {}
    void SetFilePosition(uint32_t) override {}
    void ProcessMessages() override {}
    int RunWelcomePage() override;
    int RunDirectoryPage(std::string& target, uint64_t required) override;
    int RunFolderPage(std::string& folderName, bool& desktop) override;

    // The message numbers of the boxes, in order ("W137", "Q136", "E130").
    std::vector<std::string> Messages() const;
    // The dialog numbers of the pages shown, in order.
    std::vector<uint32_t> Pages() const;

private:
    void Record(const std::string& what, uint32_t id, const std::string& text);
    PageAnswer NextPage();
    // Whether page `id` over `text` is being shown again right after the script's default answer to the
    // same page over the same text.
    bool RepeatsDefaultAnswer(uint32_t id, const std::string& text) const;
    bool m_lastAnswerWasDefault = false;
};

// The file list with the product's folders DAODIR and PUBLICDIR.
class CQuarnelFileList : public CFileList {
public:
    void SetDaoDir(const std::string& folder);
    void SetPublicDir(const std::string& folder);
    // The macros in the order TARGETDIR, WINSYSDIR, WINDIR, DAODIR, PUBLICDIR; a later match wins.
    std::string ExpandTargetPath(const std::string& line) const override;

private:
    std::string m_daoDir;
    std::string m_publicDir;
};

// PUBLICDIR: the target with every occurrence of the program-files folder replaced by the public folder,
// when a public folder is named and the target contains the program-files folder; else the target.
std::string MakePublicDir(const std::string& target, const std::string& programFiles,
                          const std::optional<std::string>& publicFolder);

class CQuarnelInstallManager : public CInstallManager {
public:
    // Starts a program with its argument list (argument 0 first) and waits for its end; its exit code.
    using ProgramRunner =
        std::function<int(const std::string& program, const std::vector<std::string>& arguments)>;

    CQuarnelInstallManager(ProductInstallerUi& ui, InstallEnvironment environment,
                           std::shared_ptr<InstallFileSystem> fileSystem = nullptr,
                           std::shared_ptr<VersionSource> versions = nullptr);

    // The sequence; true when it ran to its end (the caller's exit status), false when it stopped.
    bool Install() override;

    bool BuildComponentTree() override;
    bool CreateShortcuts() override;
    bool WriteProductRegistry() override;
    // The DAO folder below the common-files folder of the store (or the install root's, which is then
    // stored by StoreCommonFilesFolder).
    void FindDaoDirectory();
    // Stores the common-files folder FindDaoDirectory found missing; false when the store cannot be
    // written.
    bool StoreCommonFilesFolder();
    void CheckBrowserVersion();

    // The page operations: the page's result passed on (any other end is PAGE_OTHER).
    int RunWelcomePage();
    int RunDirectoryPage();
    int RunFolderPage();

    const std::string& GetDaoFolder() const { return m_daoFolder; }

    // Replaces the start of child programs (Regwell) and the browser check (tests).
    void SetProgramRunner(ProgramRunner runner) { m_runProgram = std::move(runner); }
    void SetBrowserCheck(std::function<bool()> available) { m_browserAvailable = std::move(available); }

protected:
    std::unique_ptr<CFileList> CreateFileList() override;
    // The copies of the document type and icons, and the shortcuts, besides the engine's own.
    std::vector<std::pair<std::string, uint64_t>> OtherWrites(
        const std::vector<std::pair<std::string, std::string>>& listFiles) override;

private:
    enum class Step { Welcome, Target, Folder, Copy, Stop };
    bool AbortQuestion();
    void Aborted();
    Step RunTargetSteps();
    // The parts of Install, each false when the installation stops: the folders and the system it needs
    // (steps 1 to 6), the pages with their loops (7 to 14), the files (15 to 22).
    bool CheckSystem();
    bool RunPages();
    bool CopyFiles();
    // Step 7's loop, one page at a time: the step after `step`, Stop when the installation stops.
    Step RunPage(Step step);
    // Shortcuts, the product's entries and the log (steps 23 to 28); false when the user stops or a write
    // fails.
    bool CompleteInstall();
    // A write that failed: the warning naming it, then the stop; false.
    bool WriteFailed();
    // The document type's definition and the program's icons the installation carries, copied into the
    // user's data folder as the Debian package puts them into the system's (logged, so that the uninstaller
    // takes them back). False when a copy failed. The desktop's type and program databases there are
    // refreshed by CompleteInstall after the last write that can fail: the databases of a run that is taken
    // back never learn the type.
    bool InstallDocumentType();
    // The (source, target) pairs InstallDocumentType copies.
    std::vector<std::pair<std::string, std::string>> DocumentTypeFiles();
    // The first folder's records of this run appended to the target's log when the log was opened
    // elsewhere; false when they could not be.
    bool MoveLogToTarget();
    void Finish();

    ProductInstallerUi& m_pages;
    std::string m_daoFolder;
    std::string m_commonFilesToStore;
    // Why the component list could not be read: its path and the cause or line ("" when it was read).
    std::string m_componentTreeProblem;
    ProgramRunner m_runProgram;
    std::function<bool()> m_browserAvailable;
    bool m_documentTypeInstalled = false;  // InstallDocumentType copied files: the databases are refreshed
    bool m_targetVisited = false;
    bool m_folderVisited = false;
    // Where the log was first opened and how long it was before this run wrote to it.
    std::string m_logFolder;
    uint64_t m_logStart = 0;
    bool m_logWasNew = false;
};

// The system's program runner: posix_spawn with the process's environment (plus the install root's
// variable when `root` is not empty), then waits for its end, calling `whileWaiting` (when set) every 50 ms
// so that windows stay painted; -1 when the program could not start.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& root, const std::function<void()>& whileWaiting = nullptr);

// Refreshes the desktop's databases in the data folder `dataHome` (XDG_DATA_HOME) after document types or
// desktop entries there changed: update-mime-database for mime/ (when it has type definitions) and
// update-desktop-database for applications/, each when it is installed. Nothing is reported: without them
// the desktop finds the files at its next own refresh.
void RefreshDesktopDatabases(const std::string& dataHome);
