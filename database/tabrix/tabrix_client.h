// The main program's end of one table-server connection: starts the server program Tabrix, writes
// requests into the shared block, waits for replies and keeps the current record's values as texts. The
// Access reader owns one for the life of an open Access source; the Access export owns another for one
// export.
//
// The client notices a server that has ended (its mutex reports it, and the child process is reaped), also
// during the start: every request made after that fails at once. A request that would not fit the block
// is refused without being sent. The destructor ends the server and waits for it (a server that does not
// end within two seconds is killed).
//
// Used by one thread at a time (the owner opens it on one thread and may read on another); requests never
// overlap. The start should run on a thread that lives as long as the client: the server takes the end of
// that thread for the client's end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "database/tabrix/tabrix_ipc.h"
#include "database/tabrix/tabrix_protocol.h"

class COrvIPComClient {
public:
    // What a failed start tells the user: which program is missing or of another version, where it was
    // looked for, and how to install it.
    static std::string CannotOpenText(const std::string& program);
    static std::string WrongVersionText(const std::string& program);

    COrvIPComClient();
    ~COrvIPComClient();
    COrvIPComClient(const COrvIPComClient&) = delete;
    COrvIPComClient& operator=(const COrvIPComClient&) = delete;

    // The server program to start (default: "Tabrix" in the running program's folder) and how long the
    // start waits for its ready signal.
    void SetProgramPath(std::string path) { m_programPath = std::move(path); }
    // The program Start runs.
    std::string ProgramPath() const;
    void SetReplyTimeout(uint32_t milliseconds) { m_replyTimeout = milliseconds; }

    // Starts the server and checks its version; on failure shows one of the two messages and answers
    // false. A quiet start shows nothing: the caller reads which of the two failures it was.
    bool Start();
    enum class StartFailure { None, CannotOpen, WrongVersion };
    void SetQuietStart(bool quiet) { m_quietStart = quiet; }
    StartFailure GetStartFailure() const { return m_startFailure; }

    const std::string& GetBaseName() const { return m_base; }
    pid_t GetServerPid() const { return m_serverPid; }
    // Whether the server has ended; its exit code once it has been reaped (-1 before, or when it was
    // killed by a signal).
    bool HasServerEnded() const { return m_serverEnded; }
    // Ends the connection as the destructor does (CloseSource when something is open, then the client's
    // end, which ends the server) and answers the server's exit code (-1 when it was killed or not
    // started). Nothing works on the client afterwards.
    int EndConnection();
    int GetServerExitCode() const { return m_exitCode; }

    // ---- Commands ----
    bool OpenSource(const std::string& database, const std::string& source);
    bool CloseSource();
    bool ReadRecordAt(int32_t position);
    bool ReadFirstRecord();
    bool ReadLastRecord();
    bool ReadNextRecord();
    bool ReadPreviousRecord();
    bool IsEndOfRecords();
    uint32_t GetServerVersion();
    bool PrepareOutputDatabase(const std::string& path, uint32_t code);
    bool OpenOutputTable(int index);
    bool AppendOutputRecord();
    bool CreateQuery(const std::string& name, const std::string& sql);

    // Sends a raw request code with nothing else (for codes that are no commands); true when answered.
    bool SendRawCode(uint32_t code);

    // ---- Values ----
    int16_t GetFieldCount() const { return m_fieldCount; }
    int32_t GetRecordCount() const { return m_recordCount; }
    const std::string& GetErrorText() const { return m_errorText; }
    bool SplitValues(const std::string& text);
    std::string GetValue(int16_t i) const;
    void SetNumberValue(int16_t i, double number);
    void SetIntValue(int16_t i, int value);
    void SetTextValue(int16_t i, const std::string& text);

    // The block (tests look at the bytes a request left).
    tabrix::ConstBlock View() const { return tabrix::ConstBlock(m_block.data(), tabrix::kBlockSize); }

private:
    enum class WaitEnd { Reply, ServerEnded };
    tabrix::Block Block() const { return tabrix::Block(m_block.data(), tabrix::kBlockSize); }
    WaitEnd Exchange();
    bool ServerGone();
    bool ReadRecord(uint32_t code, uint32_t position);
    void UnlinkNames() const;
    void CloseObjects();
    void EndServer();
    // Waits a little for an ending server process and takes its exit status; with killAtDeadline a
    // server still there after that is killed.
    void ReapServer(bool killAtDeadline);
    bool StartAttempts();

    std::string m_programPath;
    std::string m_base;
    tabrix::NamedEvent m_request;
    tabrix::NamedEvent m_reply;
    tabrix::PeerMutex m_clientMutex;
    tabrix::PeerMutex m_serverMutex;
    tabrix::SharedBlock m_block;
    uint32_t m_replyTimeout = 480000;
    bool m_quietStart = false;
    StartFailure m_startFailure = StartFailure::None;
    std::string m_errorText;
    int16_t m_fieldCount = 0;
    int32_t m_recordCount = 0;
    std::vector<std::string> m_values;

    pid_t m_serverPid = -1;
    bool m_serverEnded = false;
    int m_exitCode = -1;
    std::mutex m_exchangeMutex;
};

// Forgets the separators that SetNumberValue read from the profile (they are kept for the process), so
// that the next call reads them again.
void ResetTabrixNumberSeparators();
