/*
 * Runs the table server as a child process and talks to it through one shared memory block. A
 * method writes its request code and arguments into the block, Exchange signals the request event
 * and waits for the reply event, and the method then reads the answer from the same block. Start
 * has to succeed before requests can be answered. While waiting, the client keeps looking whether
 * the server still lives, so that a dead one ends the call instead of hanging it. m_fieldCount and
 * m_values carry the current record between the open, read, set and append methods.
 */
#include "database/tabrix/tabrix_client.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "common/columnstring.h"
#include "common/intl.h"
#include "common/message_sink.h"
#include "common/pathname.h"
#include "common/profile.h"
#include "common/utf8.h"

extern char** environ;

using namespace tabrix;

namespace {

constexpr int kReplySliceMs = 50;    // how often a waiting client looks whether its server is still there
constexpr int kMaxNameClashes = 64;  // a base name that clashes this often is not ours to find
// How long ReapServer lets the server end by itself before it kills it or gives up waiting.
constexpr auto kServerEndWait = std::chrono::seconds(2);

// The separators of SetNumberValue, read from the profile when first needed and kept for the process.
struct NumberSeparators {
    // A flag of its own, because an empty separator is a valid result of reading the profile and
    // cannot mark "not read yet".
    bool read = false;
    std::string thousand;
    std::string decimal;
};
// Shared by all clients of the process; touch it only with g_numberSeparatorsMutex held.
NumberSeparators g_numberSeparators;
std::mutex g_numberSeparatorsMutex;

// The first character of a text (the separators are single characters).
std::string FirstCharacter(const std::string& text) {
    // Cuts after a whole UTF-8 character, so a separator of several bytes, such as a no-break
    // space (two bytes), is not torn apart.
    return text.substr(0, QrUtf8PrefixBytes(text, 1));
}

}  // namespace

// Forgets the separators read for SetNumberValue, so that the next call reads the profile again (tests).
void ResetTabrixNumberSeparators() {
    std::lock_guard lock(g_numberSeparatorsMutex);
    g_numberSeparators = {};
}

COrvIPComClient::COrvIPComClient() = default;

COrvIPComClient::~COrvIPComClient() {
    EndConnection();
}

int COrvIPComClient::EndConnection() {
    // A non-zero field count stands for an open source or output table. The answer to this close
    // request is not kept; a caller that wants the text of a failed commit calls CloseSource
    // first.
    if (m_fieldCount != 0 && m_request.IsOpen() && !m_serverEnded) {
        SetWord(Block(), 0, tabrix::CloseSource);
        Exchange();
    }
    m_fieldCount = 0;
    EndServer();
    // -1 when no exit code is known, for instance because a signal ended the server.
    return m_exitCode;
}

void COrvIPComClient::UnlinkNames() const {
    // Unlinking removes the names alone: objects already open on either side keep working, and a
    // name that is gone already does no harm. The base is empty until Start has chosen one.
    if (m_base.empty()) return;
    ::shm_unlink(BlockName(m_base).c_str());
    ::sem_unlink(SendEventName(m_base).c_str());
    ::sem_unlink(ReplyEventName(m_base).c_str());
    ::shm_unlink(ClientMutexName(m_base).c_str());
    ::shm_unlink(ServerMutexName(m_base).c_str());
}

void COrvIPComClient::CloseObjects() {
    m_request.Close();
    m_reply.Close();
    m_clientMutex.Close();
    m_serverMutex.Close();
    m_block.Close();
}

bool COrvIPComClient::ServerGone() {
    if (m_serverEnded) return true;
    // An exit code of -1 means "not reaped yet", so a child whose code was collected is not waited
    // for again. WNOHANG makes this a mere look: a running server gives 0 and the check goes on to
    // the mutex.
    if (m_serverPid > 0 && m_exitCode == -1) {
        int status = 0;
        if (::waitpid(m_serverPid, &status, WNOHANG) == m_serverPid) {
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            m_serverEnded = true;
            return true;
        }
    }
    if (m_serverMutex.IsOpen() && m_serverMutex.Probe() == PeerMutex::PeerState::Ended) {
        // A killed server gives its mutex back while it is still exiting, before it can be waited for:
        // it is reaped here so that no ended server is left behind as a zombie.
        ReapServer(false);
        m_serverEnded = true;
        return true;
    }
    return false;
}

// Polls for the server's end for up to kServerEndWait. A server that exits with 3 leaves 3 in
// m_exitCode; one ended by a signal leaves -1. With killAtDeadline the last waitpid may block,
// since SIGKILL has been sent, and the exit code stays -1.
void COrvIPComClient::ReapServer(bool killAtDeadline) {
    if (m_serverPid <= 0 || m_exitCode != -1) return;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kServerEndWait;
    for (;;) {
        const pid_t r = ::waitpid(m_serverPid, &status, WNOHANG);
        if (r == m_serverPid) {
            m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return;
        }
        if (r < 0) return;  // not our child any more
        if (std::chrono::steady_clock::now() >= deadline) {
            if (!killAtDeadline) return;  // left for EndServer
            ::kill(m_serverPid, SIGKILL);
            ::waitpid(m_serverPid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void COrvIPComClient::EndServer() {
    // The release has to come before the wake-up: the other way round, the server could wake,
    // still see a living client and take the old content of the block for a request.
    m_clientMutex.MarkReleased();
    m_request.Set();  // wakes the server at once; it finds the client gone before it reads the block
    CloseObjects();
    UnlinkNames();
    // The wait comes last, after the objects are closed and the names removed, so even a server
    // that has to be killed leaves no names behind.
    if (m_serverPid <= 0 || m_exitCode != -1) return;
    ReapServer(true);
    m_serverEnded = true;
}

// Looks for a base name under which all five names are free: four are created here, the fifth, the
// server's mutex, is only looked up. After a clash the base grows by one underscore and everything
// starts again.
bool COrvIPComClient::StartAttempts() {
    for (int attempt = 0; attempt < kMaxNameClashes; ++attempt) {
        CloseObjects();
        const std::string b = m_base;
        // The client's objects in creation order, each with how to give its name back.
        const std::pair<std::function<CreateResult()>, std::function<void()>> objects[] = {
            {[&] { return m_clientMutex.Create(ClientMutexName(b)); },
             [&] { ::shm_unlink(ClientMutexName(b).c_str()); }},
            {[&] { return m_request.Create(SendEventName(b)); },
             [&] { ::sem_unlink(SendEventName(b).c_str()); }},
            {[&] { return m_reply.Create(ReplyEventName(b)); },
             [&] { ::sem_unlink(ReplyEventName(b).c_str()); }},
            {[&] { return m_block.Create(BlockName(b)); }, [&] { ::shm_unlink(BlockName(b).c_str()); }},
        };
        size_t made = 0;
        CreateResult result = CreateResult::Created;
        while (made < std::size(objects) && (result = objects[made].first()) == CreateResult::Created) ++made;
        // A failure other than a clash would not go away under another name. The names made so far
        // are given back by `fail` in Start.
        if (result == CreateResult::Failed) return false;
        if (result == CreateResult::Created) {
            // The server creates its mutex exclusively: a name left from elsewhere is a clash too.
            const int fd = ::shm_open(ServerMutexName(b).c_str(), O_RDONLY | O_CLOEXEC, 0);
            if (fd < 0) return true;
            ::close(fd);
        }
        // Another object holds one of the names: give back what this attempt made and try the next base.
        CloseObjects();
        for (size_t i = 0; i < made; ++i) objects[i].second();
        m_base += "_";
    }
    return false;
}

std::string COrvIPComClient::CannotOpenText(const std::string& program) {
    return "The table server Tabrix, which reads Access files and writes results databases, cannot be "
           "started: " + program + " is missing or cannot be run.\nInstall it by running the setup of "
           "Quarnel again (it places Tabrix beside Quarnel).";
}

std::string COrvIPComClient::WrongVersionText(const std::string& program) {
    return "The table server " + program + " is of another version than Quarnel.\nInstall the matching "
           "one by running the setup of Quarnel again (it places Tabrix beside Quarnel).";
}

std::string COrvIPComClient::ProgramPath() const {
    // The name is appended without a slash, so the program folder has to end with one.
    return m_programPath.empty() ? QrProgramFolder() + "Tabrix" : m_programPath;
}

// Creates the shared objects, spawns the server with their base name as its one argument, waits
// for its ready signal and compares versions. On failure m_startFailure tells the reason, and a
// server already spawned is left to EndServer, which EndConnection and the destructor call.
bool COrvIPComClient::Start() {
    SweepStaleNames();
    const std::string program = ProgramPath();
    char base[96];
    // The process number tells programs apart, the object's address tells clients within one
    // program apart. The "d" after %lu is a plain letter: process 812 and address 4096 give
    // "Quarnel3_812_4096d", and the line below adds the final underscore.
    std::snprintf(base, sizeof base, "%s_%d_%lud", "Quarnel3", int(::getpid()),
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
    m_base = std::string(base) + "_";

    m_startFailure = StartFailure::None;
    const auto fail = [this, &program] {
        UnlinkNames();
        m_startFailure = StartFailure::CannotOpen;
        if (!m_quietStart) ShowMessageText(CannotOpenText(program), MB_OK, 0);
        return false;
    };
    if (!StartAttempts()) return fail();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The server inherits none of the client's other open files; it finds the shared objects by
    // name. Descriptor 2 is left alone, so its error output still goes where the client's goes.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    std::string argument = m_base;
    std::string programArg = program;
    char* argv[] = {programArg.data(), argument.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn returns the error number itself. A program that cannot be run may also show up
    // as a child that exits at once, which the wait loop below notices through ServerGone.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return fail();
    m_serverPid = pid;
    m_serverEnded = false;
    // Back to "not reaped yet"; a code left from an earlier server would make ServerGone and
    // ReapServer skip the new one.
    m_exitCode = -1;

    // The ready signal, unless the server ends first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_replyTimeout);
    for (;;) {
        const NamedEvent::WaitResult wait = m_reply.Wait(kReplySliceMs);
        if (wait == NamedEvent::WaitResult::Signalled) break;
        if (wait == NamedEvent::WaitResult::Failed || ServerGone() ||
            std::chrono::steady_clock::now() >= deadline)
            return fail();
    }
    // The server creates this mutex itself, so it can be opened only after the ready signal. Until
    // then ServerGone has waitpid alone to go by.
    if (!m_serverMutex.Open(ServerMutexName(m_base))) return fail();
    UnlinkNames();  // both sides hold every object now

    // This is the first real exchange. A server that ends without answering gives 0 here and is
    // reported as a wrong version too.
    if (GetServerVersion() != TABLE_SERVER_VERSION) {
        m_startFailure = StartFailure::WrongVersion;
        if (!m_quietStart) ShowMessageText(WrongVersionText(program), MB_OK, 0);
        return false;
    }
    return true;
}

// Hands the filled block to the server and waits for its answer. There is no time limit: a slow
// server is waited for as long as it lives, and the slices serve only to notice its end.
COrvIPComClient::WaitEnd COrvIPComClient::Exchange() {
    std::lock_guard lock(m_exchangeMutex);
    if (m_serverEnded || !m_request.IsOpen() || !m_request.Set()) return WaitEnd::ServerEnded;
    for (;;) {
        const NamedEvent::WaitResult wait = m_reply.Wait(kReplySliceMs);
        if (wait == NamedEvent::WaitResult::Signalled) return WaitEnd::Reply;
        if (wait == NamedEvent::WaitResult::Failed) {
            // Later calls then return at once instead of waiting on a broken event.
            m_serverEnded = true;
            return WaitEnd::ServerEnded;
        }
        if (ServerGone()) {
            // A reply signalled just before the end still counts.
            if (m_reply.Wait(0) == NamedEvent::WaitResult::Signalled) return WaitEnd::Reply;
            return WaitEnd::ServerEnded;
        }
    }
}

bool COrvIPComClient::OpenSource(const std::string& database, const std::string& source) {
    if (!m_block.data() || !EncodeOpenSource(Block(), database, source)) return false;
    if (Exchange() != WaitEnd::Reply || Word(View(), 0) != 1) return false;
    // The count is the low half of the word, read as a signed number: 0x00010005 gives 5,
    // 0x0000FFFF gives -1. The other methods treat a negative count as no fields.
    m_fieldCount = int16_t(Word(View(), 1) & 0xFFFF);
    m_recordCount = int32_t(Word(View(), 2));
    return true;
}

bool COrvIPComClient::CloseSource() {
    if (!m_block.data()) return false;
    SetWord(Block(), 0, tabrix::CloseSource);
    // The reply itself is the success here. Word 0 is looked at only when none came, where zero
    // marks an error text left in the block.
    if (Exchange() == WaitEnd::Reply) return true;
    if (Word(View(), 0) == 0) m_errorText = ReadText(View(), 8);  // the commit's failure
    return false;
}

// Common path of the five read methods. `position` goes into the block for ReadRecordAt alone.
// When a read fails, m_values still holds the record read before.
bool COrvIPComClient::ReadRecord(uint32_t code, uint32_t position) {
    if (!m_block.data()) return false;
    SetWord(Block(), 0, code);
    if (code == tabrix::ReadRecordAt) SetWord(Block(), 1, position);
    Exchange();
    if (Word(View(), 0) != 1) return false;
    return SplitValues(ReadText(View(), 4));
}

bool COrvIPComClient::ReadRecordAt(int32_t position) {
    return ReadRecord(tabrix::ReadRecordAt, uint32_t(position));
}
bool COrvIPComClient::ReadFirstRecord() {
    return ReadRecord(tabrix::ReadFirstRecord, 0);
}
bool COrvIPComClient::ReadLastRecord() {
    return ReadRecord(tabrix::ReadLastRecord, 0);
}
bool COrvIPComClient::ReadNextRecord() {
    return ReadRecord(tabrix::ReadNextRecord, 0);
}
bool COrvIPComClient::ReadPreviousRecord() {
    return ReadRecord(tabrix::ReadPreviousRecord, 0);
}

// Without a block the answer is false too, so a loop that runs to the end should also stop at a
// failed read.
bool COrvIPComClient::IsEndOfRecords() {
    if (!m_block.data()) return false;
    SetWord(Block(), 0, tabrix::IsEndOfRecords);
    Exchange();
    return Word(View(), 0) == 1;
}

uint32_t COrvIPComClient::GetServerVersion() {
    if (!m_block.data()) return 0;
    SetWord(Block(), 0, tabrix::GetServerVersion);
    return Exchange() == WaitEnd::Reply ? Word(View(), 0) : 0;
}

// Sends a code without arguments and tells only whether a reply came, not what the reply says.
bool COrvIPComClient::SendRawCode(uint32_t code) {
    if (!m_block.data()) return false;
    SetWord(Block(), 0, code);
    return Exchange() == WaitEnd::Reply;
}

bool COrvIPComClient::PrepareOutputDatabase(const std::string& path, uint32_t code) {
    if (!m_block.data()) return false;
    if (!EncodePrepareOutput(Block(), code, path)) {
        m_errorText = "The path of the output database is too long";
        return false;
    }
    Exchange();
    if (Word(View(), 0) == 1) return true;
    m_errorText = ReadText(View(), 8);
    return false;
}

bool COrvIPComClient::OpenOutputTable(int index) {
    // Checked before the cast below, which would turn a negative index into a huge one.
    if (!m_block.data() || index < 0 || index >= kOutputTableCount) return false;
    SetWord(Block(), 0, tabrix::OpenOutputTable);
    SetWord(Block(), 1, uint32_t(index));
    const WaitEnd end = Exchange();
    m_fieldCount = int16_t(Word(View(), 1) & 0xFFFF);
    // Gives each field an empty slot. The Set methods ignore an index outside m_values, so nothing
    // could be stored for the table without this.
    if (m_fieldCount > 0) m_values.assign(size_t(m_fieldCount), std::string());
    if (end == WaitEnd::Reply && Word(View(), 0) == 1) return true;
    if (Word(View(), 0) == 0) m_errorText = ReadText(View(), 8);  // the server's reason
    return false;
}

bool COrvIPComClient::AppendOutputRecord() {
    if (!m_block.data()) return false;
    // Works on a copy because long texts are cleared from it below. m_values itself stays as it is
    // after the append, so a field that is not set again goes into the next record with its old
    // value.
    std::vector<std::string> values(
        m_values.begin(), m_values.begin() + std::min<ptrdiff_t>(m_fieldCount < 0 ? 0 : m_fieldCount,
                                                                 ptrdiff_t(m_values.size())));
    if (!EncodeAppendOutputRecord(Block(), values)) {
        // Texts too long for the block go ahead in pieces; the record carries the rest.
        for (size_t k = 0; k < values.size(); ++k) {
            if (values[k].size() <= kInlineOutputText) continue;
            uint32_t number = 0;
            // Piece numbers start at 0 for each field. Each piece needs its own exchange answered
            // with 1, since the next one overwrites the same block.
            for (const auto& [piece, stillToCome] : SplitOutputText(values[k])) {
                if (!EncodeOutputTextPiece(Block(), uint32_t(k), number++, stillToCome, piece) ||
                    Exchange() != WaitEnd::Reply || Word(View(), 0) != 1) {
                    if (Word(View(), 0) == 0) m_errorText = ReadText(View(), 8);
                    return false;
                }
            }
            // Cleared, not erased: the empty text keeps the fields after it at their positions.
            values[k].clear();
        }
        // This can still fail, as many texts that are each short enough to stay inline may
        // together exceed the block.
        if (!EncodeAppendOutputRecord(Block(), values)) {
            m_errorText = "The record does not fit the block";
            return false;
        }
    }
    if (Exchange() == WaitEnd::Reply && Word(View(), 0) == 1) return true;
    if (Word(View(), 0) == 0) m_errorText = ReadText(View(), 8);  // the server's reason
    return false;
}

bool COrvIPComClient::CreateQuery(const std::string& name, const std::string& sql) {
    // No statement means no query to create, which counts as success and sends nothing.
    if (sql.empty()) return true;
    if (!m_block.data()) return false;
    uint32_t number = 0;
    for (const auto& [piece, stillToCome] : SplitQueryText(sql)) {
        // Each piece repeats the query's name and carries a running number and what is still to
        // come. The first piece that fails ends the transfer.
        if (!EncodeQueryPiece(Block(), number++, name, stillToCome, piece)) return false;
        if (Exchange() != WaitEnd::Reply || Word(View(), 0) != 1) {
            if (Word(View(), 0) == 0) m_errorText = ReadText(View(), 8);  // the server's reason
            return false;
        }
    }
    return true;
}

bool COrvIPComClient::SplitValues(const std::string& text) {
    const std::optional<std::vector<std::string>> values =
        tabrix::SplitValues(text, size_t(m_fieldCount < 0 ? 0 : m_fieldCount));
    if (!values) return false;
    m_values = *values;
    return true;
}

std::string COrvIPComClient::GetValue(int16_t i) const {
    // An index outside the record reads as an empty text, the same as an empty field.
    return i >= 0 && size_t(i) < m_values.size() ? m_values[size_t(i)] : std::string();
}

void COrvIPComClient::SetNumberValue(int16_t i, double number) {
    if (i < 0 || size_t(i) >= m_values.size()) return;
    NumberSeparators separators;
    {
        // The lock covers reading and copying the separators; the formatting below works on the
        // local copy and does not hold up other clients.
        std::lock_guard lock(g_numberSeparatorsMutex);
        if (!g_numberSeparators.read) {
            const Profile& profile = QrProfile();
            g_numberSeparators.decimal =
                FirstCharacter(profile.GetProfileString("intl", "sDecimal", QrRegional().decimal));
            g_numberSeparators.thousand =
                FirstCharacter(profile.GetProfileString("intl", "sThousand", QrRegional().thousand));
            g_numberSeparators.read = true;
        }
        separators = g_numberSeparators;
    }
    // Without a decimal separator the number is written with a point and without grouping,
    // whatever the thousand separator is.
    if (separators.decimal.empty()) {
        CColumnString plain;
        plain.FormatNumber('f', number, ".", 6);
        m_values[size_t(i)] = plain.GetText();
        return;
    }
    CColumnString grouped;
    grouped.AppendGroupedNumber(number, separators.thousand, separators.decimal, 6);
    m_values[size_t(i)] = grouped.GetText();
}

void COrvIPComClient::SetIntValue(int16_t i, int value) {
    // Unlike SetNumberValue this adds no separators: 1234567 is stored as "1234567" under any
    // regional setting.
    if (i >= 0 && size_t(i) < m_values.size()) m_values[size_t(i)] = std::to_string(value);
}

void COrvIPComClient::SetTextValue(int16_t i, const std::string& text) {
    if (i >= 0 && size_t(i) < m_values.size()) m_values[size_t(i)] = text;
}
