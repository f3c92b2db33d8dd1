// Thin services over the operating system: the system information used for page rounding, the free
// physical memory, the loader of optional shared libraries, report mail through the desktop's mail
// program (xdg-email) and opening a document or web page with the desktop's viewer (xdg-open).
//
// Other programs are only ever started with argument lists, through an injectable ProcessSpawner, never
// through a shell line.
//
// Threading: the free functions may run on any thread; a loader or mail object belongs to one thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/exceptions.h"

// ---- System information and memory ----------------------------------------------------------------

struct QrSystemInfo {
    int64_t pageSize = -1;  // -1 until InitSystemInfo ran
    uint32_t processors = 0;
    uint32_t platformId = 0;  // always 0 here
};
extern QrSystemInfo g_SystemInfo;

// Fills g_SystemInfo (once; later calls do nothing). Safe from several threads.
void InitSystemInfo();
// The system's page size (runs InitSystemInfo when needed).
uint64_t QrPageSize();

// The physical memory that is available to new allocations, in bytes (64-bit: machines hold more than
// 4 GB): MemAvailable of /proc/meminfo, else the free pages.
uint64_t GetAvailablePhysicalMemory();
uint64_t GetTotalPhysicalMemory();

// Raises the soft limit of open files to the hard limit (the application calls it at start-up: large tables
// open many temporary and index files). The new soft limit.
uint64_t QrRaiseOpenFileLimit();

// Caps the C library's malloc arenas at kQrMallocArenas (both programs call it at start-up, before any
// thread runs). Without a cap every worker thread of the rule search gets an arena of its own, and each
// arena keeps the pages its thread freed for that thread alone: on a wide table that held about as much
// memory again as the search had in use. The cap is the process's, not a run's (two documents may run at
// once, each with its own worker count); with two arenas the workers wait no longer for the heap than
// before on a table of a million records. A limit given in the environment (MALLOC_ARENA_MAX, or
// arena_max in GLIBC_TUNABLES) is left in force. True when the cap was set.
constexpr int kQrMallocArenas = 2;
bool QrLimitMallocArenas();

// Gives each standard stream (0, 1, 2) the caller closed (`>&-`) /dev/null opened for reading only: called
// first in main, before anything is opened, since a file the program opens would otherwise take the
// stream's number, and what is written to standard output or error would go into that file. Writes to
// such a stream fail. Answers the streams found closed, as bits (1 << fd).
int QrOpenClosedStandardStreams();

// part × 100 / whole without 32-bit overflow (0 when whole is 0), clamped to 100.
inline int QrPercentOf(uint64_t part, uint64_t whole) {
    if (whole == 0) return 0;
    const unsigned __int128 p = static_cast<unsigned __int128>(part) * 100u / whole;
    return p > 100 ? 100 : static_cast<int>(p);
}

// ---- Starting other programs ----------------------------------------------------------------------

// Starts programs with an argument list; argv[0] is the program, looked up on PATH.
class ProcessSpawner {
public:
    virtual ~ProcessSpawner() = default;
    // With `wait`: the program's exit code, or -1 when it could not be started or did not exit normally.
    // Without: 0 when it was started (it is reaped in the background), -1 when not.
    virtual int Run(const std::vector<std::string>& argv, bool wait) = 0;
    // Whether the program can be started (found on PATH).
    virtual bool CanRun(const std::string& program);
};

// The system's spawner (posix_spawnp).
class CPosixSpawner : public ProcessSpawner {
public:
    int Run(const std::vector<std::string>& argv, bool wait) override;
};

// The spawner in use: the environment's (QrEnvironment::processes), else the system's. Change the slot while
// no other thread starts programs.
ProcessSpawner& QrSpawner();

// Whether a program of that name is found on PATH.
bool QrFindProgram(const std::string& name, std::string* path = nullptr);

// ---- Optional libraries ---------------------------------------------------------------------------

// One optional library: its name without extension, its extension ("so", "so.6"), whether the program
// needs it, and the handle the loader fills (nullptr when not loaded).
struct QrLibraryEntry {
    const char* name;
    const char* extension;
    int32_t required;
    void* handle = nullptr;
};

// Loads a table of libraries: each first from the program's folder, then by name from the system's
// library path (never from the current folder, not even when a relative entry of LD_LIBRARY_PATH would
// lead there). Entries with the extension "VBX" are never loaded.
// The first required library that cannot be loaded stops the loading and sets the failed flag and name.
class CQrDLL_Loader {
public:
    // `programFolder` empty: the folder of the running program.
    CQrDLL_Loader(QrLibraryEntry* table, int count, const std::string& programFolder = {});
    virtual ~CQrDLL_Loader();
    CQrDLL_Loader(const CQrDLL_Loader&) = delete;
    CQrDLL_Loader& operator=(const CQrDLL_Loader&) = delete;

    // The entry point of a loaded library, or nullptr.
    void* GetProcAddress(int index, const char* name) const;
    bool Failed() const { return m_bFailed; }
    // The failed library's name, a point and its extension as given.
    const std::string& FailedName() const { return m_strFailedName; }

private:
    QrLibraryEntry* m_pTable;
    int m_nCount;
    bool m_bFailed = false;
    std::string m_strFailedName;
};

// The text of the string-table id followed by the library's name, handed to `show` (a task-modal stop box
// in the application). Nothing when the string cannot be loaded.
void ReportLibraryLoadFailure(const std::string& libraryName, uint32_t stringId,
                              const std::function<void(const std::string&)>& show);
// The same shown in a stop box through the program's message boxes.
void ReportLibraryLoadFailure(const std::string& libraryName, uint32_t stringId);

// ---- Mail ------------------------------------------------------------------------------------------

class COrvSimpleMapiException : public CException {
public:
    explicit COrvSimpleMapiException(int code)
        : CException("mail failed with code " + std::to_string(code)), m_nCode(code) {}
    int m_nCode;
};
// The mail program is missing.
class COrvSimpleMapiNoDllException : public CException {
public:
    explicit COrvSimpleMapiNoDllException(std::string library)
        : CException("mail program not found: " + library), m_strLibrary(std::move(library)) {}
    std::string m_strLibrary;
};
// The mail program cannot send (kept for callers that catch every mail failure kind).
class COrvSimpleMapiWrongDllException : public CException {
public:
    COrvSimpleMapiWrongDllException() : CException("the mail program cannot send") {}
};

// Sends mail through the desktop's mail program (xdg-email), which opens a new message for the user to
// complete and send. Attachment files must stay until the mail program has read them: keep them until the
// program ends (QrDeleteAtExit).
class COrvSimpleMapi {
public:
    struct Message {
        std::string subject;
        std::string noteText;
        std::vector<std::string> recipients;
        std::vector<std::pair<std::string, std::string>> files;  // (path, display name)
    };

    // The desktop's mail launcher; a user may configure another program that takes the same options.
    static constexpr const char* kDefaultCommand = "xdg-email";

    // Throws COrvSimpleMapiNoDllException(command) when the mail program is not installed (not on the
    // PATH, or not an executable file when given with a folder).
    explicit COrvSimpleMapi(std::string command = kDefaultCommand);

    // 0 on success. An exit code of 3 (no mail tool) throws COrvSimpleMapiNoDllException, any other
    // failure COrvSimpleMapiException with the code.
    int SendFile(const std::string& path, const std::string& name);
    int SendMail(const std::vector<std::pair<std::string, std::string>>& files);
    int SendPrepared();

    Message m_message;

    const std::string& Command() const { return m_command; }

    // The argument list for a message (exposed for tests).
    static std::vector<std::string> BuildArguments(const Message& message,
                                                   const std::string& command = kDefaultCommand);

private:
    std::string m_command;
};

// Deletes the file when the program ends normally (attachments handed to another program).
void QrDeleteAtExit(const std::string& path);

// ---- Opening documents and web pages --------------------------------------------------------------

// The argument list that opens the file with the desktop's viewer: {"xdg-open", path}. Always true.
bool GetHtmlOpenCommand(const std::string& path, std::vector<std::string>& command);
// Opens the file or address with the desktop's viewer without waiting; false when it could not start.
bool OpenWithDesktop(const std::string& pathOrUrl);
