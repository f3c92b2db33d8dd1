/*
 * Runs the product's installation from the first system check to the program started at the end.
 * Install drives four phases in order, and a false from one of them skips the rest and leads to
 * UndoRun. The page phase is a loop in which RunPage maps the current Step to the next. The chosen
 * target folder, program folder and desktop tick live in members that the later phases read.
 * ScriptedProductUi stands in for the windows: it answers from queues and records calls, so the
 * same flow runs without a display.
 */
#include "installer/product_install.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "installer/install_names.h"
#include "installer/install_strings.h"
#include "installer/page_logic.h"
#include "installer/web_browser.h"

// POSIX leaves the declaration of environ to the program; RunProgramAndWait copies the child's
// variables from it.
extern char** environ;

namespace {

constexpr const char* kCommonFilesValue = "CommonFilesDir";
constexpr const char* kBrowserKey = "SOFTWARE\\Microsoft\\Internet Explorer";
constexpr const char* kMakerKey = "SOFTWARE\\Orvane";
constexpr const char* kProductKey = "SOFTWARE\\Orvane\\Quarnel";
constexpr const char* kDirectoriesKey = "SOFTWARE\\Orvane\\Quarnel\\Directories";
constexpr const char* kUninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Quarnel";
constexpr const char* kAppPathsKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Quarnel.exe";
constexpr const char* kDatabaseEngineInstaller = "AccessDatabaseEngine.exe";
// The program's icon in the installation, and the type of its documents.
constexpr const char* kProgramIcon = "quarnel.svg";
// The semicolon belongs to the value: lists in a desktop entry, such as its MIME types, end each
// item with one.
constexpr const char* kDocumentType = "application/x-quarnel;";
// The document type's definition, as the shared MIME database names its package files.
constexpr const char* kTypeDefinition = "quarnel.xml";
// The product's documents the shortcuts point at.
constexpr const char* kUserGuide = "USERGUIDE.PDF";
constexpr const char* kQuickGuide = "QuickUserGuide.pdf";
constexpr const char* kWhitePaper = "WhitePaper.pdf";

// Removes one slash or backslash at most, and keeps a text of a single character, so that the root
// "/" does not become empty: "/a/b/" gives "/a/b".
std::string WithoutTrailingSlash(const std::string& folder) {
    if (folder.size() > 1 && (folder.back() == '\\' || folder.back() == '/'))
        return folder.substr(0, folder.size() - 1);
    return folder;
}

// An empty text stays empty; adding the slash would turn "no folder" into the root folder.
std::string WithTrailingSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

// One argument of a command line in double quotes, with the characters a shell reads there escaped.
std::string QuoteCommandArgument(const std::string& argument) {
    std::string out = "\"";
    for (const char c : argument) {
        // The backslash is itself in the set, otherwise one in the argument would escape the
        // character after it. The argument a$b comes out as "a\$b"; blanks need nothing inside the
        // quotes.
        if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The size test comes first because substr throws when the position lies beyond the end; a text of
// `count` characters or fewer gives an empty one.
std::string After(const std::string& text, size_t count) {
    return text.size() > count ? text.substr(count) : std::string();
}

// A missing file and an empty one both give 0, so callers tell them apart by `exists`. A path that
// cannot be examined for another reason counts as missing too.
uint64_t FileSize(const std::string& path, bool& exists) {
    struct stat info {};
    exists = ::stat(path.c_str(), &info) == 0;
    return exists ? uint64_t(info.st_size) : 0;
}

// Creates the file when it is missing. True means that all bytes were handed over and close
// reported no error either, since some file systems report a failed write only there.
bool AppendToFile(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    // write may take fewer bytes than offered, so the loop goes on from `done`. An interrupted
    // call is repeated, while a result of 0 counts as a failure and keeps the loop from spinning.
    while (ok && done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        ok = wrote > 0;
        if (ok) done += size_t(wrote);
    }
    return ::close(fd) == 0 && ok;
}

}  // namespace

// ---- ScriptedProductUi

void ScriptedProductUi::Record(const std::string& what, uint32_t id, const std::string& text) {
    // The two numbers start at 0; the directory and folder pages put their own value into `done`
    // of this entry right afterwards through calls.back().
    calls.push_back({what, id, text, 0, 0});
    if (echo) std::fprintf(echo, "Install: %s %u: %s\n", what.c_str(), unsigned(id), text.c_str());
}

void ScriptedProductUi::Warn(uint32_t id, const std::string&, const std::string& text) {
    Record("warn", id, text);
}

// The question is recorded before its answer is taken. Scripted answers are used up in order, and
// after them every question gets defaultAnswer.
bool ScriptedProductUi::Ask(uint32_t id, const std::string&, const std::string& text) {
    Record("ask", id, text);
    if (answers.empty()) return defaultAnswer;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedProductUi::Fail(uint32_t id, const std::string&, const std::string& text) {
    Record("fail", id, text);
}

// Keeps the caller's pointer without owning it, so that a script can request the cancel during the
// copy by setting the flag. It is dropped in DestroyCopyDialog; a creation that is scripted to
// fail does not store it.
bool ScriptedProductUi::CreateCopyDialog(bool* cancel) {
    Record("create", 0, {});
    if (copyDialogFails) return false;
    cancelRequest = cancel;
    return true;
}

void ScriptedProductUi::DestroyCopyDialog() {
    Record("destroy", 0, {});
    cancelRequest = nullptr;
}

void ScriptedProductUi::SetFileText(const std::string& text) {
    // Added directly rather than through Record, so that the file names of a copy do not fill the
    // echo output; the progress calls do the same.
    calls.push_back({"file", 0, text, 0, 0});
}

void ScriptedProductUi::SetProgress(uint64_t done, uint64_t total) {
    calls.push_back({"progress", 0, {}, done, total});
    // The callback runs after the call is recorded, so it finds the current numbers in `calls` and
    // can set the cancel flag at a chosen point of the copy.
    if (onProgress) onProgress(*this);
}

ScriptedProductUi::PageAnswer ScriptedProductUi::NextPage() {
    // Set before the queue is shortened, so that the last scripted answer still counts as scripted
    // and the one after it is the first default.
    m_lastAnswerWasDefault = pages.empty();
    if (pages.empty()) return {};
    PageAnswer answer = pages.front();
    pages.pop_front();
    return answer;
}

// Guards against an endless run: once the script is used up, a page shown again with the same text
// would get the same default answer again. The latest recorded page alone is compared, so a return
// to a page after a different one is not taken for a repeat.
bool ScriptedProductUi::RepeatsDefaultAnswer(uint32_t id, const std::string& text) const {
    if (!m_lastAnswerWasDefault || !pages.empty()) return false;
    for (auto call = calls.rbegin(); call != calls.rend(); ++call)
        if (call->what == "page") return call->id == id && call->text == text;
    return false;
}

int ScriptedProductUi::RunWelcomePage() {
    const PageAnswer answer = NextPage();
    Record("page", 129, {});
    return answer.result;
}

int ScriptedProductUi::RunDirectoryPage(std::string& target, uint64_t required) {
    if (RepeatsDefaultAnswer(133, target)) {
        Record("stop", 133, target);
        return PAGE_OTHER;
    }
    // Each refused folder uses up one scripted answer and asks for the next, as a user would
    // correct the text in the open page.
    for (;;) {
        const PageAnswer answer = NextPage();
        // An answer without a text leaves the folder as the page proposed it.
        const std::string typed = answer.text.value_or(target);
        if (answer.result == PAGE_NEXT) {
            // The page stays open on a folder it cannot accept, until the script has no other answer.
            if (const uint32_t rejected = ValidateTargetPath(typed)) {
                Record("warn", rejected, InstallString(rejected));
                // The default answer would be refused again on the next pass, so the page gives up
                // here instead of looping.
                if (m_lastAnswerWasDefault) {
                    Record("stop", 133, typed);
                    return PAGE_OTHER;
                }
                continue;
            }
        }
        // Cancel leaves the caller's folder unchanged, though the typed text is still recorded.
        if (answer.result == PAGE_NEXT || answer.result == PAGE_BACK) target = typed;
        Record("page", 133, typed);
        // The required bytes are kept in `done` of the page's entry, where a test can read what
        // the page was told.
        calls.back().done = required;
        return answer.result;
    }
}

int ScriptedProductUi::RunFolderPage(std::string& folderName, bool& desktop) {
    if (RepeatsDefaultAnswer(134, folderName)) {
        Record("stop", 134, folderName);
        return PAGE_OTHER;
    }
    const PageAnswer answer = NextPage();
    const std::string typed = answer.text.value_or(folderName);
    // The tick as the page offered it, kept before the answer can change it; the recorded `done`
    // is 1 or 0 from this value, not from the answer.
    const bool shown = desktop;
    if (answer.result == PAGE_NEXT || answer.result == PAGE_BACK) folderName = typed;
    // Unlike the name, the tick is handed back for every result, Cancel included.
    if (answer.desktop) desktop = *answer.desktop;
    Record("page", 134, typed);
    calls.back().done = shown ? 1 : 0;
    return answer.result;
}

// Condenses the calls into short texts in the order they happened: a warning 12 followed by a
// question 30 gives "W12", "Q30". Pages, progress and file calls are left out.
std::vector<std::string> ScriptedProductUi::Messages() const {
    std::vector<std::string> messages;
    for (const Call& call : calls) {
        if (call.what == "warn") messages.push_back("W" + std::to_string(call.id));
        if (call.what == "ask") messages.push_back("Q" + std::to_string(call.id));
        if (call.what == "fail") messages.push_back("E" + std::to_string(call.id));
    }
    return messages;
}

// A folder refused inside RunDirectoryPage adds a warning but no page entry, so the page appears
// here once however often its text was corrected.
std::vector<uint32_t> ScriptedProductUi::Pages() const {
    std::vector<uint32_t> shown;
    for (const Call& call : calls)
        if (call.what == "page") shown.push_back(call.id);
    return shown;
}

// ---- CQuarnelFileList

void CQuarnelFileList::SetDaoDir(const std::string& folder) {
    // ExpandTargetPath appends the rest of a line directly to the folder, so a slash kept here
    // would be doubled when that rest begins with one.
    m_daoDir = WithoutTrailingSlash(folder);
}

void CQuarnelFileList::SetPublicDir(const std::string& folder) {
    m_publicDir = WithoutTrailingSlash(folder);
}

std::string CQuarnelFileList::ExpandTargetPath(const std::string& line) const {
    // The first 13 characters of the line are not part of the path; a line of 13 characters or
    // fewer leaves nothing to expand and gives an empty result.
    const std::string value = After(line, 13);
    std::string result;
    // The placeholder is cut off by its length (9 or 6 characters) from the front, so the value
    // has to begin with it. With the target "/opt/Quarnel", "TARGETDIR/Help/a.txt" becomes
    // "/opt/Quarnel/Help/a.txt". The tests are independent, so the last one that matches decides,
    // and a value without a known placeholder gives an empty text.
    if (Contains(value, "TARGETDIR")) result = m_targetDir + After(value, 9);
    if (Contains(value, "WINSYSDIR")) result = m_systemDir + After(value, 9);
    if (Contains(value, "WINDIR")) result = m_windowsDir + After(value, 6);
    if (Contains(value, "DAODIR")) result = m_daoDir + After(value, 6);
    if (Contains(value, "PUBLICDIR")) result = m_publicDir + After(value, 9);
    return result;
}

// Moves the target from the program-files folder to the public one by replacing the former's path
// in the text. With "/r/Program Files" and "/r/Public", the target "/r/Program Files/Orvane" gives
// "/r/Public/Orvane".
std::string MakePublicDir(const std::string& target, const std::string& programFiles,
                          const std::optional<std::string>& publicFolder) {
    // Without a public folder, or for a target elsewhere, the target itself is the answer. An
    // empty program-files folder must be caught here: it would match at every position without
    // moving `from`, and the loop would not end.
    if (!publicFolder || programFiles.empty() || target.find(programFiles) == std::string::npos)
        return target;
    std::string result;
    size_t from = 0;
    // The search goes on in the original target behind the last match, so a public folder that
    // contains the program-files path is not replaced a second time.
    for (size_t at = target.find(programFiles); at != std::string::npos;
         at = target.find(programFiles, from)) {
        result.append(target, from, at - from);
        result += *publicFolder;
        from = at + programFiles.size();
    }
    result.append(target, from, std::string::npos);
    return result;
}

// ---- CQuarnelInstallManager

CQuarnelInstallManager::CQuarnelInstallManager(ProductInstallerUi& ui, InstallEnvironment environment,
                                               std::shared_ptr<InstallFileSystem> fileSystem,
                                               std::shared_ptr<VersionSource> versions)
    : CInstallManager(ui, std::string(), std::move(environment), std::move(fileSystem), std::move(versions)),
      m_pages(ui),
      m_browserAvailable(IsWebBrowserAvailable) {
    // An empty root tells RunProgramAndWait to pass the environment on as it is; a root other than
    // the default is handed to the started program in its own variable.
    const std::string root = GetEnvironment().rootIsDefault ? std::string() : GetEnvironment().root;
    // The lambda keeps a reference to `ui`, so the user interface must outlive this object. The
    // callback lets its messages be handled while the program runs.
    m_runProgram = [root, &ui](const std::string& program, const std::vector<std::string>& arguments) {
        return RunProgramAndWait(program, arguments, root, [&ui] { ui.ProcessMessages(); });
    };
}

// The folders are taken as they stand at the time of the call, so a list made after the target
// page carries the user's choice, while an earlier one does not.
std::unique_ptr<CFileList> CQuarnelInstallManager::CreateFileList() {
    auto list = std::make_unique<CQuarnelFileList>();
    list->SetDaoDir(m_daoFolder);
    const char* publicFolder = std::getenv("PUBLIC");
    list->SetPublicDir(MakePublicDir(m_targetFolder, m_programFilesFolder,
                                     publicFolder ? std::optional<std::string>(publicFolder) : std::nullopt));
    return list;
}

// Reads the component file into m_components. On failure m_componentTreeProblem holds the file and
// the cause for the message in CheckSystem; it is cleared first, so that an old cause is not
// shown.
bool CQuarnelInstallManager::BuildComponentTree() {
    CTreeInfoFile file;
    file.SetPath(FindFileAnyCase(m_sourceFolder, install_names::kTreeInfo));
    m_componentTreeProblem.clear();
    // Cleared so that a failed load without a system error can be told from one with a cause:
    // errno still 0 afterwards is reported as ": empty".
    errno = 0;
    if (!file.Load()) {
        // Copied at once, because building the message may change errno.
        const int cause = errno;
        m_componentTreeProblem =
            file.GetPath() + (cause != 0 ? ": " + ReadFailureText(file.GetPath(), cause) : ": empty");
        return false;
    }
    if (const size_t line = file.InvalidLine()) {
        m_componentTreeProblem = file.GetPath() + ", line " + std::to_string(line) + ": not a component line";
        return false;
    }
    m_components.clear();
    TreeInfoEntry entry;
    while (file.GetNextEntry(entry)) {
        // A size is a number of bytes: digits alone, within the range of the component's size.
        const std::string& size = entry.m_sizeText;
        // Ten digits are the most that 2147483647 needs, and they keep std::stoull well within its
        // range. The limit counts leading zeros too, so "00000000001" is refused.
        const bool digits =
            !size.empty() && size.size() <= 10 && size.find_first_not_of("0123456789") == std::string::npos;
        // The order matters: std::stoull throws on a text without digits, so it runs after the
        // digit test has passed. "2147483647" is accepted and "2147483648" refused.
        if (!digits || std::stoull(size) > 0x7fffffffULL) {
            m_componentTreeProblem = file.GetPath() + ", component \"" + entry.m_first + "\": the size \"" +
                                     size + "\" is not a number of bytes";
            // Drops the components read before the bad one, so that no partial list is left
            // behind.
            m_components.clear();
            return false;
        }
        CComponentDetails component;
        component.m_name = entry.m_first;
        component.m_description = entry.m_second;
        component.m_identifier = entry.m_third;
        component.m_size = uint32_t(entry.m_size);
        // Nothing is selected until the welcome page is left with Next, where RunPage selects
        // every component.
        component.m_selected = false;
        m_components.push_back(component);
    }
    return true;
}

// Derives the DAO folder from the common-files folder in the registry, with the environment's
// default when the value is missing. Without a machine store, or when it cannot be read,
// m_daoFolder stays empty and the installation goes on.
void CQuarnelInstallManager::FindDaoDirectory() {
    m_daoFolder.clear();
    RegistryStore* machine = GetRegistry().Find(install_names::kLocalMachine);
    if (!machine) return;
    std::string common;
    switch (machine->GetString(install_names::kCurrentVersionKey, kCommonFilesValue, common)) {
        case RegistryStatus::Ok:
            break;
        case RegistryStatus::Missing:
            // Kept in the store, as the system keeps the folder for every program; written once the user
            // has chosen to install (StoreCommonFilesFolder), so that a cancelled start leaves no store.
            common = GetEnvironment().CommonFilesDir();
            m_commonFilesToStore = common;
            break;
        case RegistryStatus::Error:
            return;
    }
    // Taking the old ending off first turns a final backslash into a single "/": "/r/Common" and
    // "/r/Common/" both give "/r/Common/Microsoft Shared/DAO".
    m_daoFolder = WithTrailingSlash(WithoutTrailingSlash(common)) + "Microsoft Shared/DAO";
}

// Writes the default that FindDaoDirectory left pending, and does nothing when the registry
// already had a value. It relies on that method having found the same machine store.
bool CQuarnelInstallManager::StoreCommonFilesFolder() {
    if (m_commonFilesToStore.empty()) return true;
    RegistryStore* machine = GetRegistry().Find(install_names::kLocalMachine);
    const bool stored = machine->CreateKey(install_names::kCurrentVersionKey) == RegistryStatus::Ok &&
                        machine->SetString(install_names::kCurrentVersionKey, kCommonFilesValue,
                                           m_commonFilesToStore) == RegistryStatus::Ok;
    if (!stored) NoteWriteFailure(machine->GetPath(), errno);
    // Cleared whatever the outcome, so that coming back to the target page and passing it again
    // does not write the value a second time.
    m_commonFilesToStore.clear();
    return stored;
}

void CQuarnelInstallManager::CheckBrowserVersion() {
    std::optional<std::string> version;
    RegistryStore* machine = GetRegistry().Find(install_names::kLocalMachine);
    std::string text;
    // A missing store or value leaves `version` without content, which IsBrowserTooOld receives as
    // "not known". The outcome is at most a warning; the installation goes on.
    if (machine && machine->GetString(kBrowserKey, "Version", text) == RegistryStatus::Ok) version = text;
    if (IsBrowserTooOld(m_browserAvailable(), version))
        Warn(install_msg::kBrowserTooOld, InstallString(install_msg::kBrowserTooOld));
}

bool CQuarnelInstallManager::CreateShortcuts() {
    const std::string& target = m_targetFolder;
    const std::string& programs = m_programFolder;
    const std::string program = JoinPath(target, install_names::kMainProgram);
    // The program's shortcuts open documents dropped on them or chosen with them, and show its icon when
    // the installation carries it.
    std::string icon = FindFileAnyCase(target, kProgramIcon);
    // The search result alone does not prove that the icon is there, so it is checked, and an
    // empty text stands for "no icon" in the calls below.
    if (!GetFileSystem().Exists(icon)) icon.clear();
    // A shortcut to a file the installation does not carry is not made (the guides are optional); one to
    // a file it carries that cannot be written fails the installation.
    const auto shortcut = [&](const std::string& file, const std::string& arguments, const std::string& link,
                              const std::string& linkIcon, const std::string& types) {
        return !GetFileSystem().Exists(file) ||
               CreateShortcut(file, arguments, link, target, linkIcon, 0, types);
    };
    // The program itself must be there: an installation without it is not complete.
    if (!GetFileSystem().Exists(program)) {
        // No system call has failed at this point, so ENOENT is given as the cause by hand.
        NoteWriteFailure(program, ENOENT);
        return false;
    }
    // In a desktop entry "%f" is replaced by the one file that the user opens with the program.
    if (!shortcut(program, "%f", JoinPath(programs, "Quarnel.lnk"), icon, kDocumentType)) return false;
    // A system-wide installation has no one user's desktop to put a shortcut on.
    if (m_desktopShortcuts && !m_desktopFolder.empty()) {
        // A desktop shortcut from an earlier installation is removed before the new one is made.
        // It is saved first, so that UndoRun can bring it back.
        const std::string earlier = JoinPath(m_userDesktopFolder, install_names::kDesktopShortcut);
        SaveBeforeChange(earlier);
        GetFileSystem().Remove(earlier);
        if (!CreateDirectoryTreeUnlogged(m_desktopFolder) ||
            !shortcut(program, "%f", JoinPath(m_desktopFolder, "Quarnel.lnk"), icon, kDocumentType))
            return false;
    }
    // The guides. The help book has no shortcut: it is a packed file only the program's help window opens.
    return shortcut(JoinPath(target, kUserGuide), "", JoinPath(programs, "User Guide.lnk"), "", {}) &&
           shortcut(JoinPath(target, kQuickGuide), "", JoinPath(programs, "Quick User Guide.lnk"), "", {}) &&
           shortcut(JoinPath(target, kWhitePaper), "", JoinPath(programs, "Whitepaper.lnk"), "", {});
}

// Pairs each file in the target folder with its place in the user's data folder:
// "icons/hicolor/48x48/apps/quarnel.png" keeps that path below both. An empty result means that
// the installation carries no document type.
std::vector<std::pair<std::string, std::string>> CQuarnelInstallManager::DocumentTypeFiles() {
    // Where the installation keeps them (laid out by the medium as under a data folder's share/) and where
    // they go.
    const std::string data = GetEnvironment().dataHome;
    std::vector<std::pair<std::string, std::string>> files;
    const std::string definition = JoinPath(m_targetFolder, std::string("mime/packages/") + kTypeDefinition);
    if (GetFileSystem().Exists(definition))
        files.emplace_back(definition, JoinPath(data, std::string("mime/packages/") + kTypeDefinition));
    const std::string themeFolder = JoinPath(m_targetFolder, "icons/hicolor");
    std::vector<std::string> sizes;
    // A missing theme folder is no error: opendir returns null and no icons are listed. Names with
    // a leading dot are skipped, which covers "." and "..".
    if (DIR* dir = ::opendir(themeFolder.c_str())) {
        while (const dirent* entry = ::readdir(dir))
            if (entry->d_name[0] != '.') sizes.push_back(entry->d_name);
        ::closedir(dir);
    }
    // readdir promises no order; sorting makes the copies and their log records come in the same
    // order on each run.
    std::sort(sizes.begin(), sizes.end());
    for (const std::string& size : sizes) {
        const std::string folder = JoinPath(JoinPath(themeFolder, size), "apps");
        for (const std::string& name : GetFileSystem().MatchFiles(folder, "quarnel.*"))
            files.emplace_back(JoinPath(folder, name),
                               JoinPath(data, "icons/hicolor/" + size + "/apps/" + name));
    }
    return files;
}

bool CQuarnelInstallManager::InstallDocumentType() {
    const std::vector<std::pair<std::string, std::string>> files = DocumentTypeFiles();
    // Nothing to install counts as success, but m_documentTypeInstalled stays false and
    // CompleteInstall then leaves the desktop databases alone.
    if (files.empty()) return true;
    for (const auto& [source, target] : files) {
        // Must be asked before the copy, since afterwards the target exists in either case and the
        // shared count could not tell a new file from one that was already there.
        const bool isNew = !GetFileSystem().Exists(target);
        const std::string folder = target.substr(0, target.rfind('/'));
        // Logged before it is made, so that an installation stopped during the copy leaves no hidden
        // temporary file the uninstaller does not know.
        if (!CreateDirectoryTreeUnlogged(folder)) return false;
        Log(LOGRECORD_COPY_STARTED, target);
        if (!CopyPlainFile(source, target)) return false;
        // Written after the copy because the identity is taken from the finished file.
        Log(LOGRECORD_FILE, target, CInstallLog::FileIdentity(target));
        if (!IncrementSharedCount(target, isNew)) return false;
    }
    // Set once every file is in place; a failure on the way returns earlier and leaves it false.
    m_documentTypeInstalled = true;
    return true;
}

// Lists what the installation writes besides the listed files, each with its size: the base
// class's entries, the second copies of type and icons, and the shortcuts. At this time the files
// are not in the target yet, so the sizes come from their sources.
std::vector<std::pair<std::string, uint64_t>> CQuarnelInstallManager::OtherWrites(
    const std::vector<std::pair<std::string, std::string>>& listFiles) {
    std::vector<std::pair<std::string, uint64_t>> writes = CInstallManager::OtherWrites(listFiles);
    // The document type and icons are copied again from the installation into the data folder: the list's
    // files that land where InstallDocumentType takes them from.
    const std::string target = WithTrailingSlash(m_targetFolder);
    const std::string data = GetEnvironment().dataHome;
    for (const auto& [source, installed] : listFiles) {
        // The target ends in a slash here, so "/opt/Quarnel2/a" is not taken for a file below
        // "/opt/Quarnel".
        if (installed.compare(0, target.size(), target) != 0) continue;
        const std::string below = installed.substr(target.size());
        const size_t apps = below.find("/apps/");
        // For a file directly in the target rfind finds nothing, and npos + 1 wraps to 0, so the
        // whole text is the name.
        const std::string name = below.substr(below.rfind('/') + 1);
        const bool definition = below == std::string("mime/packages/") + kTypeDefinition;
        // "icons/hicolor/" has 14 characters. The next slash after it must be the one that begins
        // "/apps/", so exactly one size folder may stand between them: in
        // "icons/hicolor/48x48/apps/quarnel.png" both searches give 19.
        const bool icon = below.compare(0, 14, "icons/hicolor/") == 0 && apps != std::string::npos &&
                          below.find('/', 14) == apps && ::strncasecmp(name.c_str(), "quarnel.", 8) == 0;
        struct stat info {};
        // A source that cannot be examined adds nothing to the estimate instead of failing it.
        if ((definition || icon) && ::stat(source.c_str(), &info) == 0)
            writes.emplace_back(JoinPath(data, below), uint64_t(info.st_size));
    }
    // The shortcuts: one block each (before the folder page, in the folder it proposes).
    constexpr uint64_t kEntry = 4096;
    // An absolute program folder is used as it is, and a bare name is placed below the programs
    // folder. While it is still empty, the product name stands in, the same default that RunPage
    // sets on the folder page.
    const std::string programs =
        !m_programFolder.empty() && m_programFolder.front() == '/'
            ? m_programFolder
            : JoinPath(GetEnvironment().ProgramsFolder(),
                       m_programFolder.empty() ? InstallString(install_msg::kProductName) : m_programFolder);
    for (const char* name :
         {"Quarnel.desktop", "User Guide.desktop", "Quick User Guide.desktop", "Whitepaper.desktop"})
        writes.emplace_back(JoinPath(programs, name), kEntry);
    // Counted whenever there is a desktop folder, whether or not the tick is set, so with it the
    // shortcuts come to five entries or 20480 bytes.
    if (!GetEnvironment().desktop.empty())
        writes.emplace_back(JoinPath(GetEnvironment().desktop, install_names::kDesktopShortcut), kEntry);
    return writes;
}

// The calls are chained, so the first value that cannot be written ends the sequence and
// CompleteInstall reports the failure.
bool CQuarnelInstallManager::WriteProductRegistry() {
    const std::string version = MakeProductVersionText(m_versionTexts);
    const std::string machine = install_names::kLocalMachine;
    return SetRegistryValue(machine, kAppPathsKey, "", JoinPath(m_targetFolder, install_names::kMainProgram),
                            true) &&
           SetRegistryValue(machine, kAppPathsKey, "Path", m_targetFolder, true) &&
           SetRegistryValue(machine, kMakerKey, "", "", true) &&
           SetRegistryValue(machine, kProductKey, "", "", true) &&
           SetRegistryValue(machine, kProductKey, "Version", version, true) &&
           SetRegistryValue(machine, kDirectoriesKey, "TARGETDIR", m_targetFolder, true);
}

// Reduces the page's answer to the results that have a meaning here. Back has none on the first
// page, so it becomes PAGE_OTHER, on which RunPage stops.
int CQuarnelInstallManager::RunWelcomePage() {
    const int result = m_pages.RunWelcomePage();
    return result == PAGE_NEXT || result == PAGE_CANCEL ? result : PAGE_OTHER;
}

int CQuarnelInstallManager::RunDirectoryPage() {
    // The page works on a copy, so that Cancel followed by No to the abort question shows the
    // folder from before the page. Back keeps the typed folder for the next visit.
    std::string target = m_targetFolder;
    const int result = m_pages.RunDirectoryPage(target, RequiredBytes());
    if (result == PAGE_NEXT || result == PAGE_BACK) m_targetFolder = target;
    return result == PAGE_NEXT || result == PAGE_BACK || result == PAGE_CANCEL ? result : PAGE_OTHER;
}

int CQuarnelInstallManager::RunFolderPage() {
    std::string name = m_programFolder;
    // An installation for every user has no one user's desktop: the choice is not offered ticked.
    if (GetEnvironment().desktop.empty()) m_desktopShortcuts = false;
    bool desktop = m_desktopShortcuts;
    const int result = m_pages.RunFolderPage(name, desktop);
    // Returns before anything is stored: a page that ended in an unknown way changes neither the
    // tick nor the name.
    if (result == PAGE_OTHER) return PAGE_OTHER;
    // Kept even after Cancel, so that the page shown again after a No to the abort question has
    // the user's tick; the typed name is kept for Next and Back alone.
    m_desktopShortcuts = desktop;
    if (result == PAGE_NEXT || result == PAGE_BACK) m_programFolder = name;
    return result == PAGE_NEXT || result == PAGE_BACK || result == PAGE_CANCEL ? result : PAGE_OTHER;
}

// True means that the user confirmed and has already seen the closing message, so the caller has
// just to stop.
bool CQuarnelInstallManager::AbortQuestion() {
    if (!Ask(install_msg::kAbortQuestion, InstallString(install_msg::kAbortQuestion))) return false;
    Aborted();
    return true;
}

void CQuarnelInstallManager::Aborted() {
    Warn(install_msg::kSetupAborted, InstallString(install_msg::kSetupAborted));
}

// Steps 9.3 to 13: the target folder made, the log opened in it, the uninstaller and its entry.
CQuarnelInstallManager::Step CQuarnelInstallManager::RunTargetSteps() {
    const int ensured = EnsureTargetDirectory();
    // Taken directly after the call, before a message or a text operation can change errno.
    const int cause = errno;
    switch (ensured) {
        case TARGET_NO_CURRENT_FOLDER:
            Warn(install_msg::kCannotSwitchFolder, InstallString(install_msg::kCannotSwitchFolder));
            // Returning the same step shows the directory page again, so that another folder can
            // be chosen.
            return Step::Target;
        case TARGET_NOT_CREATED:
            // The message names the folder and the system's reason, so that the user can choose another.
            Warn(install_msg::kTargetNotCreated, InstallString(install_msg::kTargetNotCreated) + "\r\n\r\n" +
                                                     m_targetFolder + ": " + std::strerror(cause));
            return Step::Target;
        default:
            break;
    }
    // The common-files folder the DAO folder was found from, once the target exists.
    if (!StoreCommonFilesFolder()) {
        WriteFailed();
        return Step::Stop;
    }
    // Runs on the first pass alone. When the user goes back and picks another folder, the open log
    // stays in the first one, and MoveLogToTarget needs that folder and the length noted here.
    if (!GetInstallLog().IsOpen()) {
        m_logFolder = m_targetFolder;
        bool exists = false;
        // Measured before the log is opened, because opening writes to it. An earlier log of 1200
        // bytes gives 1200, the place where this run's records begin; a missing one gives 0.
        m_logStart = FileSize(FindFileAnyCase(m_targetFolder, install_names::kInstallLog), exists);
        m_logWasNew = !exists;
        m_earlierInstallation = exists;
    }
    if (!OpenInstallLog(m_targetFolder) &&
        !Ask(install_msg::kNoLogQuestion, InstallString(install_msg::kNoLogQuestion))) {
        Aborted();
        return Step::Stop;
    }
    Log(LOGRECORD_FOLDER, m_targetFolder);
    const std::string log = JoinPath(m_targetFolder, install_names::kInstallLog);
    Log(LOGRECORD_FILE, log);
    if (!IncrementSharedCount(log, true)) {
        WriteFailed();
        return Step::Stop;
    }

    if (!CopyUninstaller(m_targetFolder)) {
        // With the user's consent the installation goes on, but without the uninstaller's log
        // record and without the uninstall entry in the registry, since both would name a program
        // that is not there.
        if (!Ask(install_msg::kNoUninstallerQuestion, InstallString(install_msg::kNoUninstallerQuestion))) {
            Aborted();
            return Step::Stop;
        }
        return Step::Folder;
    }
    // The uninstall command stored below names this program and then the log it has to read, each
    // in its own quotes.
    const std::string uninstaller = JoinPath(m_targetFolder, install_names::kUninstallProgram);
    Log(LOGRECORD_FILE, uninstaller, CInstallLog::FileIdentity(uninstaller));
    const std::string machine = install_names::kLocalMachine;
    // Both paths quoted (a root may hold blanks), so that a shell runs the command as it is written.
    // Everything this step wrote is taken back when the installation stops before its end.
    if (!IncrementSharedCount(uninstaller, true) || !SetRegistryValue(machine, kMakerKey, "", "", true) ||
        !SetRegistryValue(machine, install_names::kCountersKey, "", "", true) ||
        !SetRegistryValue(machine, kUninstallKey, "DisplayName", InstallString(install_msg::kProductName),
                          true) ||
        !SetRegistryValue(machine, kUninstallKey, "UninstallString",
                          QuoteCommandArgument(uninstaller) + " " + QuoteCommandArgument(log), true)) {
        WriteFailed();
        return Step::Stop;
    }
    return Step::Folder;
}

bool CQuarnelInstallManager::Install() {
    // Whatever stops the installation before its end takes back all it wrote: the machine (and an earlier
    // installation) as it was.
    BeginRun();
    // The order is needed: the pages use the folders and components found by the checks, the copy
    // needs the chosen folders, and the completion works on the copied files.
    if (!CheckSystem() || !RunPages() || !CopyFiles() || !CompleteInstall()) {
        UndoRun();
        return false;
    }
    // Closes the run before Finish, so the outcome of the last program or a restart can no longer
    // undo a complete installation.
    EndRun();
    Finish();
    return true;
}

// Returns false in every case, so that a failing step can show both messages and end with a single
// return.
bool CQuarnelInstallManager::WriteFailed() {
    WarnWriteFailed();
    Aborted();
    return false;
}

bool CQuarnelInstallManager::CheckSystem() {
    const std::string caption = InstallString(install_msg::kProductName);
    auto fail = [&](uint32_t id) {
        m_pages.Fail(id, caption, InstallString(id));
        return false;
    };
    // Step 1: another installer runs; the user is told why this one ends.
    if (GetInstanceError() == 183) return fail(install_msg::kAnotherSetupRuns);
    if (GetInstanceError() != 0) {
        m_pages.Fail(install_msg::kNoInstanceLock, caption,
                     InstallString(install_msg::kNoInstanceLock) + GetInstanceLockPath() + ": " +
                         std::strerror(GetInstanceError()));
        return false;
    }
    if (!FindSourceDirectory()) return fail(install_msg::kNoSourceFolder);
    if (!FindSystemDirectory()) return fail(install_msg::kNoSystemFolder);
    if (!FindWindowsDirectory()) return fail(install_msg::kNoWindowsFolder);
    if (!DetectWindowsVersion()) return fail(install_msg::kUnknownSystem);
    if (m_systemKind != 2 && m_systemKind != 4 && m_systemKind != 8) return fail(install_msg::kWrongSystem);
    // Kind 4 is accepted too, but without the browser check.
    if (m_systemKind == 2 || m_systemKind == 8) CheckBrowserVersion();
    // Must come before the file list is read, because CreateFileList hands m_daoFolder to each new
    // list.
    FindDaoDirectory();
    if (!BuildComponentTree()) {
        // The message names the file and the line that could not be read.
        m_pages.Fail(
            install_msg::kNoComponentTree, caption,
            InstallString(install_msg::kNoComponentTree) +
                (m_componentTreeProblem.empty() ? std::string() : "\r\n\r\n" + m_componentTreeProblem));
        return false;
    }
    // The file list is read and checked here too, before anything is written: a damaged list leaves the
    // machine as it was (the copy phase reads it again, with the folders chosen by then).
    std::vector<CFileInfo> records;
    // The records are not used further; what counts here is whether the list can be read.
    if (!ReadFileList(records)) {
        Aborted();
        return false;
    }
    CheckInstalledVersion(InstallString(install_msg::kProductName), "Version");
    return true;
}

bool CQuarnelInstallManager::RunPages() {
    Step step = Step::Welcome;
    // Copy is the way out to the next phase and Stop the way out to the undo; every other step
    // names the page to show next, which may be the same or an earlier one.
    while (step != Step::Copy) {
        step = RunPage(step);
        if (step == Step::Stop) return false;
    }
    return true;
}

CQuarnelInstallManager::Step CQuarnelInstallManager::RunPage(Step step) {
    const std::string maker = InstallString(install_msg::kMakerFolder);
    const std::string product = InstallString(install_msg::kProductName);
    switch (step) {
        case Step::Welcome: {
            const int result = RunWelcomePage();
            if (result == PAGE_OTHER) return Step::Stop;
            // No to the abort question shows the page again: only Next moves on.
            if (result == PAGE_CANCEL) return AbortQuestion() ? Step::Stop : Step::Welcome;
            // No page offers a choice of components, so all are installed.
            for (CComponentDetails& component : m_components) component.m_selected = true;
            return Step::Target;
        }
        case Step::Target: {
            // The default is built on the first visit alone; on a later one it would replace the
            // user's choice and append the maker and product folders once more.
            if (!m_targetVisited) {
                m_targetVisited = true;
                InitDefaultDirs();
                // Below the program-files folder by default ("C:\Orvane\Quarnel" when none is known).
                const std::string base = m_targetFolder.empty() ? m_programFilesFolder : m_targetFolder;
                m_targetFolder = JoinPath(JoinPath(base, maker), product);
            }
            const int result = RunDirectoryPage();
            if (result == PAGE_OTHER) return Step::Stop;
            if (result == PAGE_CANCEL) return AbortQuestion() ? Step::Stop : Step::Target;
            if (result == PAGE_BACK) return Step::Welcome;
            // Yields Target when the folder cannot be used, Folder when the preparation is done,
            // and Stop when it failed.
            return RunTargetSteps();
        }
        case Step::Folder: {
            if (!m_folderVisited) {
                m_folderVisited = true;
                // A name that is already set is kept; the product name is just the proposal for an
                // empty one.
                if (m_programFolder.empty()) m_programFolder = product;
            }
            const int result = RunFolderPage();
            if (result == PAGE_OTHER) return Step::Stop;
            if (result == PAGE_CANCEL) return AbortQuestion() ? Step::Stop : Step::Folder;
            if (result == PAGE_BACK) return Step::Target;
            // A folder that cannot be made leads back to the page with the cause, so the user can
            // choose another name instead of losing the installation.
            if (!CreateProgramFolder()) {
                Warn(install_msg::kNoProgramFolder,
                     InstallString(install_msg::kNoProgramFolder) + "\r\n\r\n" + ProgramFolderProblem());
                return Step::Folder;
            }
            return Step::Copy;
        }
        // Copy and Stop are no pages; RunPages leaves its loop before it would pass them here.
        default:
            return Step::Stop;
    }
}

bool CQuarnelInstallManager::CopyFiles() {
    Log(LOGRECORD_FOLDER, m_programFolder);
    // Opened before the files are copied and closed after them, so that it is available during the
    // whole copy.
    if (!OpenRenameList()) {
        Warn(install_msg::kCannotOpenRenames, InstallString(install_msg::kCannotOpenRenames));
        return false;
    }
    if (!OpenRebootList(m_targetFolder)) {
        Warn(install_msg::kCannotOpenReboot, InstallString(install_msg::kCannotOpenReboot));
        return WriteFailed();
    }
    const std::string rebootList = JoinPath(m_targetFolder, install_names::kRebootList);
    // The list is a file of the installation like the others, so it is logged and counted; Finish
    // later hands it to the Regwell program.
    Log(LOGRECORD_FILE, rebootList);
    if (!IncrementSharedCount(rebootList, true)) return WriteFailed();
    if (!LoadFileList()) {
        Aborted();
        return false;
    }
    // A failure here is a warning and the installation goes on, unlike one with the reboot list
    // below.
    if (!CloseRenameList())
        Warn(install_msg::kCannotCloseRenames, InstallString(install_msg::kCannotCloseRenames));
    // Without its control list or Regwell the installation cannot be finished: it stops.
    if (!CloseRebootList()) return WriteFailed();
    if (!InstallRegwell(m_targetFolder)) return WriteFailed();
    return true;
}

// Makes the shortcuts, document type and registry values once the files are in place, then closes
// the log. The failures up to there return false, and Install takes the run back.
bool CQuarnelInstallManager::CompleteInstall() {
    FindDesktopFolders();
    if (!InitCom() &&
        !Ask(install_msg::kNoShortcutsQuestion, InstallString(install_msg::kNoShortcutsQuestion))) {
        Aborted();
        return false;
    }
    // Reset so that a true below comes from this run's InstallDocumentType.
    m_documentTypeInstalled = false;
    const bool written = CreateShortcuts() && InstallDocumentType();
    // Called before the result is looked at, so that it also runs when a shortcut or the document
    // type failed.
    UninitCom();
    // The log is closed before MoveLogToTarget reads it back from the disk, so that its records
    // are complete by then.
    if (!written || !WriteProductRegistry() || !CloseInstallLog() || !MoveLogToTarget()) return WriteFailed();
    // Nothing after this can fail the installation: the desktop learns the type and the program now.
    if (m_documentTypeInstalled) RefreshDesktopDatabases(GetEnvironment().dataHome);

    // Step 28: there is no database engine to install; a copy of its installer is not left behind.
    const std::string engineInstaller = FindFileAnyCase(m_targetFolder, kDatabaseEngineInstaller);
    if (GetFileSystem().Exists(engineInstaller)) GetFileSystem().Remove(engineInstaller);
    return true;
}

// Brings this run's records into the final folder when the user changed the target after the log
// was opened. Both folders are compared with a trailing slash, so "/a/b" and "/a/b/" count as the
// same. The first log is read and not changed.
bool CQuarnelInstallManager::MoveLogToTarget() {
    if (m_logFolder.empty() || WithTrailingSlash(m_logFolder) == WithTrailingSlash(m_targetFolder))
        return true;
    std::string written;
    const std::string firstLog = FindFileAnyCase(m_logFolder, install_names::kInstallLog);
    if (!ReadWholeFile(firstLog, written)) {
        NoteWriteFailure(firstLog, errno);
        return false;
    }
    // The file did not grow beyond its earlier length, so there are no records to carry over; this
    // also keeps the substr below within the text.
    if (written.size() <= m_logStart) return true;
    // With an earlier length of 1200 and 1500 bytes now, the last 300 are this run's.
    std::string records = written.substr(size_t(m_logStart));
    // The records without what Open wrote in front of them: the header of a new log, or the separator.
    const std::string opening = m_logWasNew ? InstallString(install_msg::kLogHeader) : std::string("\r\n");
    if (records.compare(0, opening.size(), opening) == 0) records.erase(0, opening.size());
    const std::string targetLog = FindFileAnyCase(m_targetFolder, install_names::kInstallLog);
    // Chosen anew for the target's own log: a separator after existing records, the header at the
    // start of a new file.
    const std::string start =
        GetFileSystem().Exists(targetLog) ? std::string("\r\n") : InstallString(install_msg::kLogHeader);
    // Saved before the records are appended, so that UndoRun can restore an earlier installation's
    // log.
    SaveBeforeChange(targetLog);
    if (AppendToFile(targetLog, start + records)) return true;
    NoteWriteFailure(targetLog, errno);
    return false;
}

void CQuarnelInstallManager::Finish() {
    // When a restart is needed, Regwell is not started here, even if the user declines the
    // restart.
    if (m_restartNeeded) {
        if (Ask(install_msg::kRestartQuestion, InstallString(install_msg::kRestartQuestion)))
            RestartWindows();
        return;
    }
    // The first argument repeats the program's name, as the started program expects it in argv[0].
    // The exit code is not looked at.
    m_runProgram(JoinPath(m_targetFolder, install_names::kRegwellProgram),
                 {install_names::kRegwellProgram, JoinPath(m_targetFolder, install_names::kRebootList)});
}

// Tells the desktop about the new type and program. Each tool is optional: without the tool or its
// folder the step is skipped, and exit codes are ignored, so this cannot fail the installation.
void RefreshDesktopDatabases(const std::string& dataHome) {
    struct stat info {};
    const std::string mime = JoinPath(dataHome, "mime");
    const std::string mimeTool = FindOnPath("update-mime-database");
    // The tool is given the "mime" folder, but reads the definitions from "packages" below it, so
    // that is the folder whose presence is checked.
    if (!mimeTool.empty() && ::stat(JoinPath(mime, "packages").c_str(), &info) == 0)
        RunProgramAndWait(mimeTool, {"update-mime-database", mime}, {});
    const std::string applications = JoinPath(dataHome, "applications");
    const std::string desktopTool = FindOnPath("update-desktop-database");
    if (!desktopTool.empty() && ::stat(applications.c_str(), &info) == 0)
        RunProgramAndWait(desktopTool, {"update-desktop-database", "-q", applications}, {});
}

// Starts the program directly, without a shell and without a search in PATH, so `program` must be
// a path and `arguments` must begin with argv[0]. The result is the exit code, or -1 when the
// program could not be started or awaited or was ended by a signal.
int RunProgramAndWait(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& root, const std::function<void()>& whileWaiting) {
    std::vector<std::string> variables;
    const std::string rootName = install_names::kRootVariable;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string variable = *entry;
        // An inherited root variable is dropped so that the child finds just the one added below.
        // The comparison includes the "=", so a longer name with the same beginning is kept.
        if (!root.empty() && variable.compare(0, rootName.size() + 1, rootName + "=") == 0) continue;
        variables.push_back(variable);
    }
    if (!root.empty()) variables.push_back(rootName + "=" + root);
    std::vector<char*> envp;
    // The pointers refer into the strings, so they are collected after the last push_back; a
    // growing vector would move its strings and leave earlier pointers invalid.
    for (std::string& variable : variables) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // posix_spawn takes pointers to non-const characters, so the arguments are copied; the copies
    // must live until the call has returned.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    for (;;) {
        // With a callback the child is polled: waitpid returns 0 while it runs, and the callback
        // is called about every 50 milliseconds. Without one the call blocks until the child ends,
        // so the branch that calls whileWaiting is not reached with an empty function.
        const pid_t ended = ::waitpid(pid, &status, whileWaiting ? WNOHANG : 0);
        if (ended == pid) break;
        // An interrupted wait is repeated; any other error ends the waiting with -1.
        if (ended < 0 && errno != EINTR) return -1;
        if (ended == 0) {
            whileWaiting();
            ::usleep(50000);
        }
    }
    // An exit with code 3 gives 3; a child killed by a signal has no exit code and gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
