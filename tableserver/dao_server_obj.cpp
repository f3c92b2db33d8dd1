/*
 * Opens one Access database by its text, holds a recordset over a table or SELECT result, and
 * serves record reads and export output from the same object. OpenSource must have succeeded
 * before a read can return values, and the read commands share the recordset's single cursor, so
 * each starts from where the last one stopped. Most operations run as a body inside Guarded, which
 * turns engine, memory and cannot-open exceptions into status codes. Opening an output table drops
 * the source recordset.
 */
#include "tableserver/dao_server_obj.h"

#include <strings.h>

#include <new>

#include "common/exceptions.h"
#include "database/jet/jet_bridge.h"
#include "database/tabrix/tabrix_protocol.h"

namespace tabrix {

namespace {

struct IsamRow {
    const char* extension;
    // An empty text marks an Access row: FindIsamConnect derives accessFile from it, so a row for
    // another driver must have a text here.
    const char* connect;
    bool openFolder;
};
constexpr IsamRow kIsamRows[] = {
    {".MDB", "", false},           {".ACCDB", "", false},         {".DBF", "dBASE 5.0;", true},
    {".DB", "Paradox 5.X;", true}, {".DDF", "Btrieve;", false},   {".XLS", "EXCEL 7.0;", false},
    {".WK3", "LOTUS WK3;", false}, {".WK1", "LOTUS WK1;", false}, {".WK4", "LOTUS WK4;", false},
    {".WKS", "LOTUS WKS;", false},
};

}  // namespace

std::optional<IsamConnect> FindIsamConnect(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // A dot in a folder name is no extension: in "/a.b/file" the dot is at 2 and the name starts
    // at 5, so nothing is found.
    if (dot == std::string::npos || dot < nameStart) return std::nullopt;
    const std::string extension = path.substr(dot);
    for (const IsamRow& row : kIsamRows) {
        if (strcasecmp(row.extension, extension.c_str()) != 0) continue;
        IsamConnect result;
        result.connect = row.connect;
        // The folder keeps its closing slash: "/d/CUST.DBF" gives "/d/". A bare file name gives an
        // empty text.
        result.databaseName = row.openFolder ? path.substr(0, nameStart) : path;
        result.accessFile = row.connect[0] == '\0';
        return result;
    }
    return std::nullopt;
}

// Splits at the first ";pwd=", matched in lower case only: "/d/a.mdb;pwd=x" gives "/d/a.mdb" and
// ";pwd=x". The marker stays with the second part, so joining both restores the input.
DatabaseText SplitDatabaseText(const std::string& text) {
    const size_t at = text.find(";pwd=");
    if (at == std::string::npos) return {text, {}};
    return {text.substr(0, at), text.substr(at)};
}

void COrvDAODatabase::Open(const std::string& databaseText) {
    // libmdb reads files without checking a password, so the password part is only split off.
    const DatabaseText text = SplitDatabaseText(databaseText);
    // The lookup needs the split path: with the password part still attached the extension would
    // be ".mdb;pwd=x", which matches no row.
    const std::optional<IsamConnect> isam = FindIsamConnect(text.path);
    if (!isam || !isam->accessFile) throw CannotOpen{};
    try {
        m_database = std::make_unique<jet::JetDatabase>(isam->databaseName);
    } catch (const jet::JetError&) {
        // The Jet library's text is dropped here, so a file that fails to open ends as
        // StatusCannotOpen and not as StatusEngineError.
        throw CannotOpen{};
    }
}

std::unique_ptr<COrvRecordset> COrvDAODatabase::OpenRecordset(const std::string& source) {
    if (!m_database) throw CannotOpen{};
    if (jet::IsSelectStatement(source))
        return std::make_unique<COrvRecordset>(
            MakeSelectSource(std::make_unique<jet::JetSqlResult>(*m_database, source)));
    // Tables win over queries of the same name. A name that is neither goes on to OpenTable, which
    // reports the failure.
    if (!m_database->HasTable(source) && m_database->HasQuery(source)) throw CannotOpen{};
    return std::make_unique<COrvRecordset>(MakeTableSource(m_database->OpenTable(source)));
}

COrvDaoServerObj::COrvDaoServerObj(std::string thousand, std::string decimal)
    : m_output(std::move(thousand), std::move(decimal)) {}

// Runs the body with status and error text reset. A code the body returns goes to the caller but
// is not stored: a read with nothing open returns 3 while GetStatus() stays 0. Only the exceptions
// caught here set m_status, so a body that wants its code kept must store it itself. Exceptions of
// other types pass through.
template <typename Body>
int COrvDaoServerObj::Guarded(Body body) {
    m_status = StatusDone;
    m_errorText.clear();
    try {
        return body();
    } catch (const jet::JetError& e) {
        m_errorText = e.what();
        m_status = StatusEngineError;
    } catch (const std::bad_alloc&) {
        m_status = StatusOutOfMemory;
    } catch (const CMemoryException&) {
        m_status = StatusOutOfMemory;
    } catch (const COrvDAODatabase::CannotOpen&) {
        m_status = StatusCannotOpen;
    }
    return m_status;
}

int COrvDaoServerObj::OpenSource(const std::string& databaseText, const std::string& source) {
    Guarded([&] {
        // The recordset goes before the database, because its source was built on that database.
        m_recordset.reset();
        m_database.Close();
        m_database.Open(databaseText);
        m_recordset = m_database.OpenRecordset(source);
        return 0;
    });
    // The held recordset decides the answer, whatever failed; the cause is in GetStatus() and
    // ErrorText().
    return m_recordset ? 0 : 1;
}

int16_t COrvDaoServerObj::GetFieldCount() {
    m_status = StatusDone;
    if (!m_recordset) {
        m_status = StatusNothingOpen;
        return -1;
    }
    return int16_t(m_recordset->GetFieldCount());
}

int64_t COrvDaoServerObj::GetRecordCount() {
    int64_t count = -1;
    const int result = Guarded([&] {
        if (!m_recordset) return int(StatusNothingOpen);
        count = int64_t(m_recordset->GetRecordCount());
        return 0;
    });
    return result == 0 ? count : -1;
}

bool COrvDaoServerObj::CloseSource(std::string& error) {
    // The source database stays open; only the recordset is released before the output is
    // committed.
    m_recordset.reset();
    return m_output.Commit(error);
}

bool COrvDaoServerObj::CloseOutput(std::string& error) {
    return m_output.Close(error);
}

int COrvDaoServerObj::MoveFirstBody() {
    if (m_recordset->IsBOF()) return StatusBeforeFirst;
    m_recordset->MoveFirst();
    return 0;
}

int COrvDaoServerObj::MoveLastBody() {
    if (m_recordset->IsEOF()) return StatusAfterLast;
    m_recordset->MoveLast();
    return 0;
}

// Checks the end twice: a cursor already past the last record is not moved again, and a move that
// passes it returns StatusAfterLast, so Read fetches no values.
int COrvDaoServerObj::MoveNextBody() {
    if (m_recordset->IsEOF()) return StatusAfterLast;
    m_recordset->MoveNext();
    return m_recordset->IsEOF() ? StatusAfterLast : 0;
}

int COrvDaoServerObj::MovePreviousBody() {
    if (m_recordset->IsBOF()) return StatusBeforeFirst;
    m_recordset->MovePrev();
    return m_recordset->IsBOF() ? StatusBeforeFirst : 0;
}

// Moves and fetches inside one Guarded call, so an engine error in either becomes a status.
// `values` keeps its earlier content unless the move returned 0.
int COrvDaoServerObj::Read(int (COrvDaoServerObj::*move)(), std::vector<std::string>& values) {
    const int result = Guarded([&] {
        if (!m_recordset) return int(StatusNothingOpen);
        const int moved = (this->*move)();
        if (moved == 0) values = m_recordset->FieldTexts();
        return moved;
    });
    return result;
}

int COrvDaoServerObj::ReadFirstRecord(std::vector<std::string>& values) {
    return Read(&COrvDaoServerObj::MoveFirstBody, values);
}
int COrvDaoServerObj::ReadLastRecord(std::vector<std::string>& values) {
    return Read(&COrvDaoServerObj::MoveLastBody, values);
}
int COrvDaoServerObj::ReadNextRecord(std::vector<std::string>& values) {
    return Read(&COrvDaoServerObj::MoveNextBody, values);
}
int COrvDaoServerObj::ReadPreviousRecord(std::vector<std::string>& values) {
    return Read(&COrvDaoServerObj::MovePreviousBody, values);
}

int COrvDaoServerObj::ReadRecordAt(uint32_t position, std::vector<std::string>& values) {
    return Guarded([&] {
        if (!m_recordset) return int(StatusNothingOpen);
        // Positions count from 0 and MoveTo from 1. Widening first keeps the largest position,
        // 4294967295, from wrapping to 0.
        m_recordset->MoveTo(uint64_t(position) + 1);
        if (m_recordset->IsBOF()) return int(StatusBeforeFirst);
        if (m_recordset->IsEOF()) return int(StatusAfterLast);
        values = m_recordset->FieldTexts();
        return 0;
    });
}

int COrvDaoServerObj::IsEndOfRecords() {
    return Guarded([&] {
        if (!m_recordset) return int(StatusNothingOpen);
        return m_recordset->IsEOF() ? -1 : 0;
    });
}

int COrvDaoServerObj::PrepareOutputDatabase(uint32_t code, const std::string& path) {
    return Guarded([&] {
        const int status = m_output.Prepare(code, path, m_errorText);
        // Output failures arrive as return codes, which Guarded does not store, so the code is
        // copied for GetStatus().
        if (status != 0) m_status = int16_t(status);
        return status;
    });
}

int COrvDaoServerObj::OpenOutputTable(uint32_t index, int& fieldCount) {
    // Set before anything can fail, so that the caller does not read a stale count.
    fieldCount = 0;
    return Guarded([&] {
        m_recordset.reset();
        const int result = m_output.OpenTable(index, fieldCount, m_errorText);
        if (result == StatusEngineError) m_status = StatusEngineError;  // 2 and 3 are returned, not stored
        return result;
    });
}

// Runs outside Guarded: the status and ErrorText() of the previous operation stay, and the failure
// text goes to the caller's `error`.
bool COrvDaoServerObj::AppendOutputRecord(const std::vector<std::string>& texts, std::string& error) {
    return m_output.Append(texts, error);
}

int COrvDaoServerObj::CreateQuery(uint32_t pieceNumber, const std::string& name, uint32_t stillToCome,
                                  const std::string& piece) {
    return Guarded([&] {
        const int status = m_output.CreateQuery(pieceNumber, name, stillToCome, piece, m_errorText);
        if (status != 0) m_status = int16_t(status);
        return status;
    });
}

}  // namespace tabrix
