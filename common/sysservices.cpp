/*
 * Wraps operating system calls for memory figures, process limits, starting programs, loading
 * libraries, mail and opening documents. Mail and document opening build an argument list and hand
 * it to the spawner in use, so replacing that spawner redirects both. A mail waits for the exit
 * code and turns a failure into an exception, while a viewer is started and left to run. The
 * library loader fills a table owned by its caller and closes the handles again in its destructor.
 * Shared state is small: the system information filled once, and a mutex-guarded list of files to
 * delete at exit.
 */
#include "common/sysservices.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string_view>
#include <thread>

#include "common/message_sink.h"
#include "common/pathname.h"
#include "common/environment.h"
#include "common/stringtable.h"

extern char** environ;

QrSystemInfo g_SystemInfo;

void InitSystemInfo() {
    static std::once_flag once;
    // Callers that arrive during the first run wait for it to finish, so QrPageSize can read the
    // fields afterwards without a lock.
    std::call_once(once, [] {
        const long page = ::sysconf(_SC_PAGESIZE);
        const long cpus = ::sysconf(_SC_NPROCESSORS_ONLN);
        g_SystemInfo.processors = cpus > 0 ? static_cast<uint32_t>(cpus) : 1;
        g_SystemInfo.platformId = 0;
        g_SystemInfo.pageSize = page > 0 ? page : 4096;
    });
}

uint64_t QrPageSize() {
    InitSystemInfo();
    return static_cast<uint64_t>(g_SystemInfo.pageSize);
}

namespace {

// A "<Name>: <kB> kB" line of /proc/meminfo, in bytes; 0 when absent.
uint64_t MemInfoValue(const char* key) {
    std::ifstream in("/proc/meminfo");
    std::string line;
    const std::string wanted = std::string(key) + ":";
    while (std::getline(in, line)) {
        // The colon is part of the compared text, so a key matches a whole name and not the start
        // of a longer one. A line "MemAvailable: 2048 kB" gives 2048 * 1024 = 2097152.
        if (line.compare(0, wanted.size(), wanted) != 0) continue;
        std::istringstream fields(line.substr(wanted.size()));
        uint64_t kb = 0;
        fields >> kb;
        return kb * 1024;
    }
    return 0;
}

}  // namespace

uint64_t GetAvailablePhysicalMemory() {
    // A value of 0 counts as absent and leads to the page count as well.
    if (const uint64_t v = MemInfoValue("MemAvailable")) return v;
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    return pages > 0 ? static_cast<uint64_t>(pages) * QrPageSize() : 0;
}

uint64_t GetTotalPhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    return pages > 0 ? static_cast<uint64_t>(pages) * QrPageSize() : 0;
}

uint64_t QrRaiseOpenFileLimit() {
    rlimit rl{};
    if (::getrlimit(RLIMIT_NOFILE, &rl) != 0) return 0;
    if (rl.rlim_cur < rl.rlim_max) {
        // The change is made on a copy, so when setrlimit refuses it, rl still holds the limit in
        // force and that is what gets returned.
        rlimit raised = rl;
        raised.rlim_cur = rl.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) rl = raised;
    }
    return rl.rlim_cur == RLIM_INFINITY ? UINT64_MAX : static_cast<uint64_t>(rl.rlim_cur);
}

int QrOpenClosedStandardStreams() {
    int closed = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open takes the lowest free number. Since the loop climbs from 0 and fills gaps as it
        // goes, that is normally fd itself; the dup2 covers the case where a lower stream could
        // not be opened.
        const int opened = ::open("/dev/null", O_RDONLY);
        if (opened < 0) continue;
        if (opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
        // With streams 0 and 2 closed the result is 1 | 4 = 5. A stream that could not be reopened
        // is not reported.
        closed |= 1 << fd;
    }
    return closed;
}

bool QrLimitMallocArenas() {
    if (std::getenv("MALLOC_ARENA_MAX")) return false;
    if (const char* tunables = std::getenv("GLIBC_TUNABLES");
        tunables && std::string_view(tunables).find("arena_max") != std::string_view::npos)
        return false;
    // mallopt answers 1 on success. The call would override a limit from the environment, which is
    // why both variables are tested first.
    return ::mallopt(M_ARENA_MAX, kQrMallocArenas) == 1;
}

// ---- Spawning --------------------------------------------------------------------------------------

bool ProcessSpawner::CanRun(const std::string& program) {
    return QrFindProgram(program);
}

int CPosixSpawner::Run(const std::vector<std::string>& argv, bool wait) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers borrow the strings of argv, which outlive the spawn call. The list must end in
    // a null pointer, hence the extra element reserved.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
    // The process id is captured by value because the detached thread below uses this function
    // after Run has returned.
    auto reap = [pid]() -> int {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            // A signal can interrupt the wait while the child still runs, so EINTR means waiting
            // again.
            if (errno != EINTR) return -1;
        }
        // A child ended by a signal has no exit code and is reported as -1.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    if (wait) return reap();
    // Someone has to collect the exit status even when the caller does not wait, or the ended
    // child would stay behind as a zombie.
    std::thread([reap] { reap(); }).detach();
    return 0;
}

namespace {
CPosixSpawner g_systemSpawner;
}  // namespace

ProcessSpawner& QrSpawner() {
    ProcessSpawner* s = QrEnvironment::Process().processes.Get();
    return s ? *s : g_systemSpawner;
}

bool QrFindProgram(const std::string& name, std::string* path) {
    if (name.empty()) return false;
    auto executable = [](const std::string& p) {
        // Folders usually carry the execute bit too, so access alone would accept them; the
        // regular-file test rules them out.
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    // A name containing a slash is taken as a path and PATH is not searched, the same rule
    // posix_spawnp follows.
    if (name.find('/') != std::string::npos) {
        if (!executable(name)) return false;
        if (path) *path = name;
        return true;
    }
    const char* env = std::getenv("PATH");
    std::stringstream dirs(env ? env : "/usr/local/bin:/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty() || dir[0] != '/') continue;  // never the current folder
        const std::string candidate = dir + "/" + name;
        if (executable(candidate)) {
            if (path) *path = candidate;
            return true;
        }
    }
    return false;
}

// ---- Libraries -------------------------------------------------------------------------------------

namespace {
bool IsVbx(const char* extension) {
    std::string e = extension ? extension : "";
    for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e == "VBX";
}

// True when the library search path of the environment has a relative entry (an empty entry stands for the
// current folder) under which `file` exists: a load by bare name could then take a library from the
// current folder, which is never done.
bool ReachableThroughRelativeSearchPath(const std::string& file) {
    const char* path = std::getenv("LD_LIBRARY_PATH");
    if (!path) return false;
    std::string_view rest(path);
    for (;;) {
        const size_t end = rest.find_first_of(":;");
        const std::string_view dir = rest.substr(0, end);
        // For "/usr/lib::plug" the entries are "/usr/lib", "" and "plug": the first is skipped,
        // the second tests the file name as it stands, the third tests "plug/" plus the file name.
        if (dir.empty() || dir.front() != '/') {
            const std::string candidate = dir.empty() ? file : std::string(dir) + "/" + file;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0) return true;
        }
        if (end == std::string_view::npos) return false;
        rest.remove_prefix(end + 1);
    }
}
}  // namespace

CQrDLL_Loader::CQrDLL_Loader(QrLibraryEntry* table, int count, const std::string& programFolder)
    : m_pTable(table), m_nCount(count) {
    std::string folder = programFolder;
    if (folder.empty()) {
        CQrPathName program;
        program.SetProgramFile();
        folder = program.GetDirectory();
    }
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // All handles are cleared before any loading, because a failed required entry ends the next
    // loop early and the destructor looks at every entry of the table.
    for (int i = 0; i < m_nCount; ++i) m_pTable[i].handle = nullptr;
    for (int i = 0; i < m_nCount; ++i) {
        QrLibraryEntry& entry = m_pTable[i];
        const std::string file =
            std::string(entry.name ? entry.name : "") + "." + (entry.extension ? entry.extension : "");
        const bool vbx = IsVbx(entry.extension);
        if (!vbx) {
            const std::string local = folder + file;
            struct stat st {};
            if (!folder.empty() && ::stat(local.c_str(), &st) == 0)
                entry.handle = ::dlopen(local.c_str(), RTLD_NOW);
            // A name without a folder is looked up on the system's library path only.
            if (!entry.handle && file.find('/') == std::string::npos && !ReachableThroughRelativeSearchPath(file))
                entry.handle = ::dlopen(file.c_str(), RTLD_NOW);
        }
        // A required "VBX" entry also ends here, since it never receives a handle.
        if (!entry.handle && entry.required) {
            m_bFailed = true;
            m_strFailedName = file;
            break;
        }
    }
}

CQrDLL_Loader::~CQrDLL_Loader() {
    for (int i = 0; i < m_nCount; ++i) {
        if (m_pTable[i].handle && !IsVbx(m_pTable[i].extension)) ::dlclose(m_pTable[i].handle);
        m_pTable[i].handle = nullptr;
    }
}

void* CQrDLL_Loader::GetProcAddress(int index, const char* name) const {
    if (index < 0 || index >= m_nCount || !m_pTable[index].handle) return nullptr;
    return ::dlsym(m_pTable[index].handle, name);
}

void ReportLibraryLoadFailure(const std::string& libraryName, uint32_t stringId,
                              const std::function<void(const std::string&)>& show) {
    const char* text = QrFindString(stringId);
    // The plain lookup is used, so a missing text ends the report silently and does not raise a
    // question of its own.
    if (!text || !show) return;
    show(std::string(text) + libraryName);
}

void ReportLibraryLoadFailure(const std::string& libraryName, uint32_t stringId) {
    ReportLibraryLoadFailure(libraryName, stringId,
                             [](const std::string& text) { QrMessageBox(text, MB_OK | MB_ICONSTOP); });
}

// ---- Mail ------------------------------------------------------------------------------------------

COrvSimpleMapi::COrvSimpleMapi(std::string command) : m_command(std::move(command)) {
    if (!QrSpawner().CanRun(m_command)) throw COrvSimpleMapiNoDllException(m_command);
}

std::vector<std::string> COrvSimpleMapi::BuildArguments(const Message& message, const std::string& command) {
    std::vector<std::string> argv{command};
    if (!message.subject.empty()) argv.insert(argv.end(), {"--subject", message.subject});
    if (!message.noteText.empty()) argv.insert(argv.end(), {"--body", message.noteText});
    // Only the path is passed on; the display name in file.second is not used. A subject "Report"
    // with one file gives: command, --subject, Report, --attach, path.
    for (const auto& file : message.files) argv.insert(argv.end(), {"--attach", file.first});
    // Each recipient as the value of "--to": an address can never be taken for an option.
    for (const std::string& to : message.recipients) argv.insert(argv.end(), {"--to", to});
    return argv;
}

int COrvSimpleMapi::SendPrepared() {
    // Waiting is needed to learn the exit code. A program that could not be started yields -1 and
    // so ends in COrvSimpleMapiException.
    const int code = QrSpawner().Run(BuildArguments(m_message, m_command), true);
    if (code == 0) return 0;
    // xdg-email's 3: a tool it needs is missing.
    if (code == 3) throw COrvSimpleMapiNoDllException(m_command);
    throw COrvSimpleMapiException(code);
}

int COrvSimpleMapi::SendMail(const std::vector<std::pair<std::string, std::string>>& files) {
    // Replaces earlier attachments but keeps subject, text and recipients; the files stay in the
    // message for a later SendPrepared.
    m_message.files = files;
    return SendPrepared();
}

int COrvSimpleMapi::SendFile(const std::string& path, const std::string& name) {
    return SendMail({{path, name}});
}

namespace {
std::mutex g_atExitMutex;
std::vector<std::string>* g_atExitFiles = nullptr;
void DeleteAtExitFiles() {
    std::lock_guard lock(g_atExitMutex);
    if (!g_atExitFiles) return;
    // The result of unlink is ignored, so a file that is already gone does not stop the rest.
    for (const std::string& f : *g_atExitFiles) ::unlink(f.c_str());
}
}  // namespace

void QrDeleteAtExit(const std::string& path) {
    std::lock_guard lock(g_atExitMutex);
    // The exit handler is registered once, with the first path. The vector is never freed, so no
    // static destructor can remove it before the handler reads it.
    if (!g_atExitFiles) {
        g_atExitFiles = new std::vector<std::string>();  // lives until the process ends
        std::atexit(DeleteAtExitFiles);
    }
    g_atExitFiles->push_back(path);
}

// ---- Opening documents -----------------------------------------------------------------------------

bool GetHtmlOpenCommand(const std::string& path, std::vector<std::string>& command) {
    command = {"xdg-open", path};
    return true;
}

bool OpenWithDesktop(const std::string& pathOrUrl) {
    std::vector<std::string> command;
    GetHtmlOpenCommand(pathOrUrl, command);
    // A result of 0 means the viewer was started, not that it could show the document.
    return QrSpawner().Run(command, false) == 0;
}
