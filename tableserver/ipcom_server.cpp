/*
 * Attaches to the shared block and named objects of one connection, then answers requests one at a
 * time until the client goes or a request fails. Request and reply share the block: word 0 brings
 * the command code in and takes the result flag out, so a handler decodes its input before it
 * writes. A handler that returns false ends the loop without a reply signal, leaving any error
 * text in the block. Connect has to succeed before Serve, and CloseOutput follows Serve while the
 * server object still exists.
 */
#include "tableserver/ipcom_server.h"

#include <sys/mman.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>

#include "common/intl.h"
#include "common/utf8.h"

namespace tabrix {

namespace {

constexpr int kRequestSliceMs = 200;  // how often a waiting server looks whether its client is still there

// Cuts blanks at both ends, then one pair of enclosing double quotes. Blanks inside the quotes
// stay, and a lone quote character is kept because it is no pair.
std::string Trim(std::string s) {
    const size_t first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    s = s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return s;
}

// The values of the "intl" section of the program's settings file.
void ReadIntlSection(ServerIntl& intl, bool& haveThousand, bool& haveDecimal) {
    std::string folder;
    // A relative XDG_CONFIG_HOME is passed over in favour of HOME. With neither usable the flags
    // stay false, and the caller turns to the locale.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        folder = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        folder = std::string(home) + "/.config";
    } else {
        return;
    }
    std::ifstream in(folder + "/Orvane/Quarnel.conf");
    std::string line;
    bool inIntl = false;
    while (std::getline(in, line)) {
        const std::string t = Trim(line);
        if (!t.empty() && t.front() == '[') {
            // Keys count only between the [intl] header and the next header; of two equal keys the
            // later one wins.
            inIntl = t == "[intl]";
            continue;
        }
        const size_t eq = line.find('=');
        if (!inIntl || eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        // A separator may be a blank: only the line end is cut from the value.
        std::string value = line.substr(eq + 1);
        while (!value.empty() && (value.back() == '\r' || value.back() == '\n')) value.pop_back();
        // Quotes can enclose a blank separator. An empty value still sets its flag, so the locale
        // is not asked for that separator.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        if (key == "sThousand") {
            intl.thousand = value;
            haveThousand = true;
        } else if (key == "sDecimal") {
            intl.decimal = value;
            haveDecimal = true;
        }
    }
}

}  // namespace

ServerIntl ReadServerIntl() {
    ServerIntl intl;
    bool haveThousand = false;
    bool haveDecimal = false;
    ReadIntlSection(intl, haveThousand, haveDecimal);
    if (!haveThousand || !haveDecimal) {
        const LocaleIntl locale = QueryLocaleIntl();
        if (!haveThousand && !locale.thousand.empty()) intl.thousand = locale.thousand;
        if (!haveDecimal && !locale.decimal.empty()) intl.decimal = locale.decimal;
    }
    // The client formats with the first character of each; without a decimal separator it uses "%f".
    intl.thousand = intl.thousand.substr(0, QrUtf8PrefixBytes(intl.thousand, 1));
    intl.decimal = intl.decimal.substr(0, QrUtf8PrefixBytes(intl.decimal, 1));
    if (intl.decimal.empty()) intl.decimal = ".";
    return intl;
}

COrvIPComDAOServer::COrvIPComDAOServer(const ServerIntl& intl) : m_server(intl.thousand, intl.decimal) {}

COrvIPComDAOServer::~COrvIPComDAOServer() {
    // The name is stored only after the mutex was created here, so a server whose Connect failed
    // before that does not remove a name it did not create.
    if (!m_serverMutexName.empty()) ::shm_unlink(m_serverMutexName.c_str());
}

int COrvIPComDAOServer::Connect(const std::string& base) {
    if (!m_block.Open(BlockName(base))) return ExitCannotConnect;
    if (!m_request.Open(SendEventName(base)) || !m_reply.Open(ReplyEventName(base)) ||
        !m_clientMutex.Open(ClientMutexName(base)))
        return ExitCannotConnect;
    // The existing objects are opened first, so a wrong base name fails before anything is
    // created.
    if (m_serverMutex.Create(ServerMutexName(base)) != CreateResult::Created) return ExitCannotConnect;
    m_serverMutexName = ServerMutexName(base);
    // The reply event doubles as the ready signal. It is set last because the client may send a
    // request at once, and the server mutex exists by then.
    if (!m_reply.Set()) return ExitCannotConnect;
    return ExitNormal;
}

int COrvIPComDAOServer::Serve() {
    for (;;) {
        const NamedEvent::WaitResult wait = m_request.Wait(kRequestSliceMs);
        if (wait == NamedEvent::WaitResult::Failed) return ExitWaitFailed;
        // Probed after a signal as well as after a timeout, so a request left by a client that has
        // since ended is not carried out.
        if (m_clientMutex.Probe() == PeerMutex::PeerState::Ended) return ExitNormal;
        if (wait == NamedEvent::WaitResult::TimedOut) continue;
        if (!HandleRequest() || !m_reply.Set()) return ExitRequestFailed;
    }
}

bool COrvIPComDAOServer::CloseOutput() {
    std::string error;
    if (m_server.CloseOutput(error)) return true;
    std::fprintf(stderr, "Tabrix: the output database was not closed: %s\n", error.c_str());
    return false;
}

bool COrvIPComDAOServer::HandleRequest() {
    const uint32_t code = Word(View(), 0);
    try {
        return Dispatch(code);
    } catch (const std::exception& e) {
        // No failure outside the data operations has a reply: the server ends (exit code 4).
        std::fprintf(stderr, "Tabrix: request %u failed: %s\n", code, e.what());
        return false;
    } catch (...) {
        // Left uncaught here, such an exception would also pass the handler in RunTableServer,
        // which takes std::exception alone, and CloseOutput would be skipped.
        return false;
    }
}

bool COrvIPComDAOServer::Read(uint32_t code) {
    const Block block = View();
    std::vector<std::string> values;
    int result = 0;
    switch (code) {
        case ReadRecordAt:
            result = m_server.ReadRecordAt(Word(block, 1), values);
            break;
        case ReadFirstRecord:
            result = m_server.ReadFirstRecord(values);
            break;
        case ReadLastRecord:
            result = m_server.ReadLastRecord(values);
            break;
        case ReadNextRecord:
            result = m_server.ReadNextRecord(values);
            break;
        default:
            result = m_server.ReadPreviousRecord(values);
            break;
    }
    // The call's result decides whether values are written, the server's status whether the
    // request failed. A nonzero result with status 0 still answers 1, but without new values.
    if (result == 0) WriteValues(block, values);
    if (m_server.GetStatus() != 0) return false;
    SetWord(block, 0, 1);
    return true;
}

bool COrvIPComDAOServer::Dispatch(uint32_t code) {
    const Block block = View();
    switch (code) {
        case OpenSource: {
            const std::optional<OpenSourceRequest> request = DecodeOpenSource(block);
            for (int k = 0; k < 3; ++k) SetWord(block, k, 0);
            if (!request) return false;
            // Opening needs the password, so the wipe comes after it. The database text begins at
            // byte 12, behind three words: for "a.mdb;pwd=xy" the match is at 5, and the 7 bytes
            // 17 to 23 are zeroed.
            m_server.OpenSource(request->database, request->source);
            // The password is not needed any more: wipe it from the block.
            if (const size_t at = request->database.find(";pwd="); at != std::string::npos)
                std::fill_n(block.data() + 12 + at, request->database.size() - at, uint8_t(0));
            if (m_server.GetStatus() != 0) return false;
            if (!m_server.HasRecordset()) return true;  // words 0 to 2 stay 0
            SetWord(block, 1, uint32_t(int32_t(m_server.GetFieldCount())));
            const int64_t count = m_server.GetRecordCount();
            SetWord(block, 2, uint32_t(count));
            SetWord(block, 0, 1);
            return m_server.GetStatus() == 0;
        }
        case CloseSource: {
            // The export's last commit: a failure is answered, and the server ends (exit code 4).
            std::string error;
            if (!m_server.CloseSource(error)) {
                SetWord(block, 0, 0);
                // The text starts at byte 8, and cutting it to kBlockSize - 9 leaves one more byte
                // behind it inside the block.
                WriteText(block, 8, std::string_view(error).substr(0, kBlockSize - 9));
                std::fprintf(stderr, "Tabrix: the output table was not committed: %s\n", error.c_str());
                return false;
            }
            SetWord(block, 0, 1);
            return true;
        }
        case ReadRecordAt:
        case ReadFirstRecord:
        case ReadLastRecord:
        case ReadNextRecord:
        case ReadPreviousRecord:
            return Read(code);
        case IsEndOfRecords:
            SetWord(block, 0, m_server.IsEndOfRecords() != 0 ? 1 : 0);
            return true;
        case GetServerVersion:
            SetWord(block, 0, TABLE_SERVER_VERSION);
            return true;
        case OpenOutputTable: {
            int fieldCount = 0;
            const int result = m_server.OpenOutputTable(Word(block, 1), fieldCount);
            SetWord(block, 1, uint32_t(fieldCount));  // 0 also when nothing is open or the index is unknown
            // Other nonzero results, such as an unknown index, are no failure here: the reply is
            // 1, and the field count 0 tells the client that nothing was opened.
            if (m_server.GetStatus() != 0 || result == StatusEngineError) {
                SetWord(block, 0, 0);
                WriteText(block, 8, std::string_view(m_server.ErrorText()).substr(0, kBlockSize - 9));
                return false;
            }
            SetWord(block, 0, 1);
            return true;
        }
        case SendOutputText: {
            const std::optional<OutputTextPiece> piece = DecodeOutputTextPiece(block);
            // The slot limit bounds the entries a client can create in m_sentTexts; the widest
            // output table has 9 fields.
            if (!piece || piece->slot >= kMaxOutputFields) {
                SetWord(block, 0, 0);
                WriteText(block, 8, "The text does not fit the block");
                return false;
            }
            std::string& text = m_sentTexts[piece->slot];
            // Piece 0 starts the slot anew, and later pieces are appended in order of arrival:
            // "ab" as piece 0 and "cd" as piece 1 give "abcd".
            if (piece->pieceNumber == 0) text.clear();
            text += piece->piece;
            SetWord(block, 0, 1);
            return true;
        }
        case AppendOutputRecord: {
            std::optional<std::vector<std::string>> values = DecodeAppendOutputRecord(block);
            // Texts sent ahead take their slots.
            for (auto& [slot, text] : m_sentTexts)
                if (values && slot < values->size()) (*values)[slot] = std::move(text);
            // Emptied before the append is tried, so a text sent for this record cannot slip into
            // the next one, whatever the outcome.
            m_sentTexts.clear();
            std::string error = "The record does not fit the block";
            if (!values || !m_server.AppendOutputRecord(*values, error)) {
                // No window shows the failure here: the text goes to the client and to standard error.
                SetWord(block, 0, 0);
                WriteText(block, 8, std::string_view(error).substr(0, kBlockSize - 9));
                std::fprintf(stderr, "Tabrix: the record was not appended: %s\n", error.c_str());
                return false;
            }
            SetWord(block, 0, 1);
            return true;
        }
        case CreateQuery: {
            const std::optional<QueryPiece> piece = DecodeQueryPiece(block);
            if (!piece || m_server.CreateQuery(piece->pieceNumber, piece->name, piece->stillToCome,
                                               piece->piece) != 0) {
                SetWord(block, 0, 0);
                WriteText(block, 8, std::string_view(m_server.ErrorText()).substr(0, kBlockSize - 9));
                return false;
            }
            SetWord(block, 0, 1);
            return true;
        }
        default:
            break;
    }
    if (IsPrepareOutputCode(code)) {
        const std::optional<std::string> path = DecodePrepareOutput(block);
        if (!path) return false;
        SetWord(block, 1, 0);
        if (m_server.PrepareOutputDatabase(code, *path) != 0) {
            std::string text = m_server.ErrorText();
            if (m_server.GetStatus() == StatusCannotOpen || text.empty()) text = "Cannot open database";
            WriteText(block, 8, std::string_view(text).substr(0, kBlockSize - 9));
            return false;
        }
        SetWord(block, 0, 1);
        return true;
    }
    return false;  // 0, 1, 4, 5 and above 21 are no commands
}

int RunTableServer(int argc, char** argv) {
    if (argc < 2 || !argv[1] || !*argv[1]) return ExitNoBaseName;
    try {
        // The object lives until this block is left, so its destructor removes the server mutex's
        // name only after CloseOutput has run.
        COrvIPComDAOServer server(ReadServerIntl());
        const int connected = server.Connect(argv[1]);
        if (connected != ExitNormal) return connected;
        const int served = server.Serve();
        // The output database is committed and closed before the server lets its client know that it
        // ended (rows appended before a failed request stay), so nothing writes beside it afterwards.
        const bool closed = server.CloseOutput();
        // A failed close turns a normal end into ExitRequestFailed, while an earlier failure keeps
        // its own code.
        return served == ExitNormal && !closed ? ExitRequestFailed : served;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Tabrix: %s\n", e.what());
        return ExitRequestFailed;
    }
}

}  // namespace tabrix
