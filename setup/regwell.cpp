#include "setup/regwell.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "installer/install_names.h"
#include "installer/registry_store.h"

extern char** environ;

namespace {

// A list longer than this is not a list the installer wrote.
constexpr off_t kListLimit = off_t(16) << 20;

bool TrustedStat(const struct stat& info, std::string* why) {
    const auto refuse = [why](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (!S_ISREG(info.st_mode)) return refuse("not a regular file");
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return refuse("owned by another user");
    if (info.st_mode & (S_IWGRP | S_IWOTH)) return refuse("writable by group or others");
    return true;
}

bool ReadAll(int fd, off_t size, std::string& text) {
    text.clear();
    text.reserve(size_t(size));
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(buffer, size_t(got));
        if (off_t(text.size()) > kListLimit) return false;
    }
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += size_t(wrote);
    }
    return true;
}

// Opens a list and reads it whole when it may be trusted. Missing: `missing` is set and nothing is said.
bool ReadTrustedList(const std::string& path, std::string& text, bool& missing, std::string& why) {
    missing = false;
    // Without blocking: a FIFO or a device named as the list must not hold Regwell waiting for a writer;
    // it is refused below as not a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        missing = errno == ENOENT;
        why = "cannot be opened";
        return false;
    }
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    if (!ok) why = "cannot be read";
    if (ok) ok = TrustedStat(info, &why);
    if (ok && info.st_size > kListLimit) {
        why = "too long";
        ok = false;
    }
    if (ok && !ReadAll(fd, info.st_size, text)) {
        why = "cannot be read";
        ok = false;
    }
    ::close(fd);
    return ok;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

bool IsAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

}  // namespace

void RegwellUi::Note(const std::string& text) {
    std::fprintf(stderr, "Regwell: %s\n", text.c_str());
}

void StderrRegwellUi::Warning(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

void StderrRegwellUi::Information(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

bool IsTrustedFile(const std::string& path, std::string* why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (why) *why = "missing";
        return false;
    }
    return TrustedStat(info, why);
}

ProgramEntry SplitProgramEntry(const std::string& entry) {
    for (size_t at = 1; at < entry.size(); ++at) {
        if (entry[at] == '/' && entry[at - 1] == ' ') return {entry.substr(0, at - 1), entry.substr(at)};
    }
    return {entry, {}};
}

std::string ListPathFromArguments(int argc, char** argv) {
    std::string path;
    // A first "--" ends the options (there are none) and is not part of the path.
    const int first = argc > 1 && std::string(argv[1]) == "--" ? 2 : 1;
    for (int i = first; i < argc; ++i) {
        if (i > first) path += ' ';
        path += argv[i];
    }
    return path;
}

CRegwellApp::CRegwellApp(RegwellUi& ui, InstallEnvironment environment, std::string ownFolder)
    : m_ui(ui), m_environment(std::move(environment)), m_ownFolder(std::move(ownFolder)) {}

void CRegwellApp::RemoveRunEntry() {
    const std::string storeFile = m_environment.MachineStoreFile();
    struct stat info {};
    if (::stat(storeFile.c_str(), &info) == 0) {
        RegistryStore machine(storeFile, install_names::kLocalMachine);
        machine.DeleteValue(install_names::kRunKey, install_names::kRunValueName);
    }
    // A user's installation leaves its entry in the user's folder, a system-wide one in the system's.
    for (const std::string& folder : {m_environment.AutostartFolder(), m_environment.SystemAutostartFolder()})
        ::unlink(JoinPath(folder, install_names::kAutostartEntry).c_str());
}

bool CRegwellApp::ApplyPendingRenames() {
    m_renamesFailed.clear();
    const std::string list = m_environment.PendingRenamesFile();
    std::string text;
    bool missing = false;
    std::string why;
    if (!ReadTrustedList(list, text, missing, why)) {
        if (missing) return true;
        m_ui.Note("the pending renames in " + list + " are not applied: the list is " + why);
        return false;
    }
    // The renames that fail stay in the list for a run by someone who may make them.
    std::string kept;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty()) continue;
        // "target=waiting copy": the waiting copy lies in its target's folder, so the "=" that splits the
        // line is the one whose two sides share a folder (a target's name may hold "=" itself).
        bool applied = false;
        for (size_t at = line.find('='); at != std::string::npos && !applied; at = line.find('=', at + 1)) {
            const std::string target = line.substr(0, at);
            const std::string waiting = line.substr(at + 1);
            if (!IsAbsolute(target) || FolderOf(target) != FolderOf(waiting)) continue;
            applied = true;
            if (::rename(waiting.c_str(), target.c_str()) == 0) continue;
            const int cause = errno;
            struct stat info {};
            if (cause == ENOENT && ::lstat(waiting.c_str(), &info) != 0) {
                // Applied before, by a run that could not rewrite the list: nothing waits any more.
                m_ui.Note("no copy waits to replace " + target + ": " + waiting + " is gone");
                continue;
            }
            m_ui.Note("cannot replace " + target + " by " + waiting + ": " + std::strerror(cause));
            m_renamesFailed.push_back(target);
            kept += line + "\r\n";
        }
        if (!applied) m_ui.Note("a pending rename is refused: " + line);
    }
    if (kept.empty()) {
        ::unlink(list.c_str());
    } else if (kept != text) {
        // Rewritten beside itself and renamed over it; where that cannot be done the whole list stays (its
        // applied lines find no waiting copy next time and are passed over).
        const std::string temporary = list + ".new";
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        bool written = fd >= 0 && WriteAll(fd, kept);
        if (fd >= 0) written = ::close(fd) == 0 && written;
        if (!written || ::rename(temporary.c_str(), list.c_str()) != 0) ::unlink(temporary.c_str());
    }
    return m_renamesFailed.empty();
}

bool CRegwellApp::RegisterControl(const std::string& path) {
    std::string why;
    if (!IsAbsolute(path)) return false;
    if (!IsTrustedFile(path, &why)) {
        m_ui.Note(path + " is not loaded: " + why);
        return false;
    }
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) return false;
    using RegisterServer = int32_t (*)();
    const auto registerServer = reinterpret_cast<RegisterServer>(::dlsym(library, "DllRegisterServer"));
    const bool registered = registerServer && registerServer() == 0;
    ::dlclose(library);
    if (registered) m_ui.ProcessMessages();
    return registered;
}

bool CRegwellApp::RunListedProgram(const std::string& entry) {
    const ProgramEntry split = SplitProgramEntry(entry);
    std::string why;
    if (!IsAbsolute(split.program)) return false;
    if (!IsTrustedFile(split.program, &why)) {
        m_ui.Note(split.program + " is not run: " + why);
        return false;
    }
    std::string name = split.program.substr(split.program.rfind('/') + 1);
    std::string parameters = split.parameters;
    std::vector<char*> arguments{name.data()};
    if (!parameters.empty()) arguments.push_back(parameters.data());
    arguments.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, split.program.c_str(), nullptr, nullptr, arguments.data(), environ) != 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

void CRegwellApp::ProcessListLine(const std::string& line) {
    if (line.empty()) return;
    const std::string rest = line.size() > 10 ? line.substr(10) : std::string();
    if (line.find("CONTROL = ") != std::string::npos) {
        if (!RegisterControl(rest)) {
            m_controlsFailed = true;
            m_controlsText += "\t" + rest + "\r\n";
        }
    } else if (line.find("PROGRAM = ") != std::string::npos) {
        if (!RunListedProgram(rest)) {
            m_programsFailed = true;
            m_programsText += "\t" + rest + "\r\n";
        }
    }
}

void CRegwellApp::ProcessListText(const std::string& text) {
    uint64_t lineEnds = 0;
    for (const char c : text) lineEnds += c == '\r' || c == '\n';
    uint64_t sum = 0;
    bool afterReturn = false;
    std::string line;
    for (const char c : text) {
        if (c != '\r' && c != '\n') {
            line += c;
            afterReturn = false;
            continue;
        }
        sum += 100;
        const uint64_t percent = sum / lineEnds;
        if (percent <= 100) m_ui.SetProgress(int(percent));
        // The line feed of a CR LF pair ends nothing more; a bare line feed ends a line of its own.
        if (c == '\n' && afterReturn) {
            afterReturn = false;
            continue;
        }
        afterReturn = c == '\r';
        if (!line.empty()) {
            ProcessListLine(line);
            line.clear();
        }
    }
    if (!line.empty()) ProcessListLine(line);
}

void CRegwellApp::ReportProblems() {
    if ((!m_controlsFailed && !m_programsFailed) || m_ownFolder.empty()) return;
    const std::string problems = FindFileAnyCase(m_ownFolder, install_names::kProblemsLog);
    // Emptied on opening, so an older, longer file leaves no tail behind the new text.
    const int fd = ::open(problems.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return;
    std::string text;
    if (m_controlsFailed) text += m_controlsText;
    if (m_programsFailed) text += m_programsText;
    const bool written = WriteAll(fd, text);
    ::close(fd);
    if (written) m_ui.Warning(regwell_text::kProblemsWarning, regwell_text::kWarningCaption);

    const std::string log = FindFileAnyCase(m_ownFolder, install_names::kInstallLog);
    const int logFd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
    if (logFd < 0) return;
    // No line end follows: the uninstaller reads the entry so.
    WriteAll(logFd, "CopyFile\t" + problems);
    ::close(logFd);
}

int CRegwellApp::Run(const std::string& listPath) {
    ApplyPendingRenames();
    if (!m_renamesFailed.empty()) {
        // The installation is not finished: the hand-over stays for the next login, and nobody is told
        // that it was completed.
        std::string text = regwell_text::kNotReplaced;
        for (const std::string& target : m_renamesFailed) text += "\n" + target;
        m_ui.Warning(text + "\n" + regwell_text::kAdministratorMustLogIn, regwell_text::kWarningCaption);
        return 1;
    }
    RemoveRunEntry();
    if (listPath.empty()) return 1;
    std::string text;
    bool missing = false;
    std::string why;
    if (!ReadTrustedList(listPath, text, missing, why)) {
        if (!missing) m_ui.Note("nothing in " + listPath + " is registered or run: the list is " + why);
        return 1;
    }
    m_ui.ShowProgress();
    ProcessListText(text);
    ReportProblems();
    m_ui.Information(regwell_text::kCompleted, regwell_text::kCompletedCaption);
    m_ui.CloseProgress();
    return 0;
}
