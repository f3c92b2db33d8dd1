/*
 * Reads the rows of a joined ODBC source for the analysis and for showing single records. The
 * constructor connects, Open fills the column list and runs the SELECT, and GetRecordCount finds
 * the total. Two passes over the rows then collect the field values and store them, each on a
 * newly opened recordset. The recordset fills the columns of m_pList at each move, and the fields
 * and text methods take their values from there. m_nRecordCount ties the steps together: it scales
 * the progress, is counted again by each pass and limits the record numbers that can be asked for.
 */
#include "database/odbc/odbc_reader.h"

#include <sqlext.h>

#include "common/progress_boxes.h"
#include "common/stringtable.h"
#include "input/field_list.h"
#include "input/reader_factory.h"
#include "join/related_tables.h"

QR_IMPLEMENT_DYNAMIC(CQrOdbc_File, CQrDatabaseFile)

namespace {

constexpr uint32_t IDS_NUMBER_OF_RECORDS = 61400;  // "Number of Records:  "
constexpr unsigned kCounterLabel = 4068;
constexpr unsigned kCounterCount = 4069;

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        // Going on behind the inserted text is needed because the replacement may contain the
        // searched word: "FROM" becomes "\r\nFROM", which would otherwise be found again without
        // end.
        pos += with.size();
    }
    return text;
}

}  // namespace

CQrOdbc_File::CQrOdbc_File(CSqlRelatedTableList& tables, uint32_t reportMask)
    : CQrDatabaseFile(std::string(), reportMask), m_tables(tables) {
    // Throws CUserCanceledDatabase when the connection does not open, which QrCreateOdbcReader
    // catches. No field list is passed, so building it is left to Open.
    m_pDatabase = std::make_unique<CMainDatabase>(nullptr, tables, tables.GetSourceString());
    std::string name = m_pDatabase->GetDatabaseName();
    std::string select = tables.BuildJoinQuery(nullptr);
    // The line breaks go into the reported source name alone. OpenRecordset passes no SQL text, so
    // the statement that runs comes from the join model.
    select = ReplaceAll(ReplaceAll(select, "FROM", "\r\nFROM"), "WHERE", "\r\nWHERE");
    m_strSourceName = name + "/\r\n" + select;
    SetReportedIdentity(m_strSourceName, m_pDatabase->GetConnect());
}

CQrOdbc_File::~CQrOdbc_File() {
    // The recordset's statements belong to the connection, so they have to be released before it
    // closes.
    m_pRecordset.reset();
    m_pDatabase.reset();
}

// Drops the old recordset before opening the new one, so after a failure m_pRecordset is null and
// the other methods have to test it. A cancelled open is silent; a driver error is reported.
bool CQrOdbc_File::OpenRecordset(COdbcFieldList* list) {
    m_pRecordset.reset();
    auto recordset = std::make_unique<CBaseRecordSet>();
    try {
        recordset->OpenSelect(list, *m_pDatabase, nullptr, m_nOpenType);
    } catch (const CUserCanceledDatabase&) {
        return false;
    } catch (const COdbcException& e) {
        m_reporter.ReportDatabaseError(&e, false);
        return false;
    }
    // OpenSelect may have fallen back to a snapshot; keeping the type it ended with makes later
    // opens start with that one.
    m_nOpenType = recordset->GetOpenType();
    m_pRecordset = std::move(recordset);
    return true;
}

bool CQrOdbc_File::Open(CQrReadingTarget& target) {
    m_pList = target.GetColumnList();
    if (!m_pList) return false;
    // A list that already has columns is kept as it is; an empty one is built from the join model.
    // The next test refuses a source that yields no columns.
    if (m_pList->GetSize() == 0 && !m_pList->BuildFromSource(m_tables)) return false;
    if (m_pList->GetSize() == 0) return false;
    return OpenRecordset(m_pList);
}

// Returns -1 when the dialog is cancelled. The count comes from the moves already made, from
// stepping through the records, or from a count query, whichever the recordset and driver allow.
int64_t CQrOdbc_File::CountWithDialog() {
    CCounterDialog dialog(kQrOdbcCounterTemplate, kCounterLabel, kCounterCount,
                          QrLoadString(IDS_NUMBER_OF_RECORDS));
    dialog.Open();
    CBaseRecordSet& rs = *m_pRecordset;
    int64_t count = 0;
    std::string server;
    // The moves have already passed the last record, so the number they saw is the full count and
    // no query is needed.
    if (rs.HasSeenEnd()) {
        count = rs.GetRecordCountSeen();
    } else if (rs.GetOpenType() == QrOpenDynaset && m_pDatabase->GetInfoText(SQL_SERVER_NAME, server, 64) &&
               (server == "EXCEL" || server == "TEXT")) {
        // These drivers cannot count: step through the records.
        if (rs.GetRecordCountSeen() == 1) rs.MoveFirst();
        while (!rs.IsEOF()) {
            ++count;
            rs.MoveNext();
            if (count % 10 == 0 && !dialog.SetCount(static_cast<int>(count))) return -1;
        }
    } else {
        if (!dialog.SetCount(CQrCounterState::kCountUnknown)) return -1;
        count = rs.CountRecords(m_nOpenType);
    }
    dialog.ShowFinalCount(static_cast<int>(count));
    return count;
}

// Answers -1 without a recordset, on cancel or on an error that is not retried; m_nRecordCount
// then keeps its old value. The loop runs at most twice, since only the first attempt may switch
// to a snapshot.
int64_t CQrOdbc_File::GetRecordCount() {
    if (!m_pRecordset) return -1;
    m_nOpenType = m_pRecordset->GetOpenType();
    for (int attempt = 0;; ++attempt) {
        try {
            const int64_t count = CountWithDialog();
            if (count >= 0) m_nRecordCount = static_cast<uint32_t>(count);
            return count;
        } catch (const COdbcException& e) {
            if (attempt == 0 && e.m_nRetCode == kQrSqlErrorRowFetch && m_nOpenType == QrOpenDynaset) {
                // Report which column failed once, then read on as a snapshot.
                COdbcException shown(e.m_nRetCode, GetSourceText(), e.m_nNativeError,
                                     e.m_strStateNativeOrigin);
                m_reporter.ReportDatabaseError(&shown, false);
                m_nOpenType = QrOpenSnapshot;
                // This discards the failed recordset, so GetSourceText had to ask it for the
                // failing column beforehand.
                if (!OpenRecordset(m_pList)) return 0;
                continue;
            }
            m_reporter.ReportDatabaseError(&e, false);
            return -1;
        }
    }
}

bool CQrOdbc_File::Pass(CQrReadingTarget& target, bool store) {
    // The known count is saved as the progress total before the member is reset and counted again
    // row by row.
    const uint32_t total = m_nRecordCount;
    if (!m_pList || !OpenRecordset(m_pList)) return false;
    m_nRecordCount = 0;
    CBaseRecordSet& rs = *m_pRecordset;
    try {
        rs.MoveFirst();
        const int columns = m_pList->GetSize();
        while (!rs.IsEOF()) {
            const uint32_t n = m_nRecordCount;
            // Collecting fills the first half of the progress and storing the second. With 200
            // records, record index 100 gives 100 / 2 = 50, so 25 percent, while collecting, and
            // (200 + 100) / 2 = 150, so 75 percent, while storing.
            const int percent =
                total == 0 ? 0
                           : static_cast<int>((store ? (static_cast<uint64_t>(total) + n) / 2 : n / 2) *
                                              100.0 / total);
            if (!StepProgress(percent)) return false;
            const bool selected = target.IsRecordSelected(n);
            // Unselected records get their cells too, so the record index stays equal to the row's
            // place in the result. The pointer is null while collecting and is used in the storing
            // branch alone.
            CQrRecordCells* cells = store ? &target.MoveToRecord(n) : nullptr;
            for (int c = 0; c < columns; ++c) {
                COdbcField* column = m_pList->GetAt(c);
                CQrField* field = column->GetAnalysisField();
                if (!field) continue;
                // A NULL and any value of an unselected record are both handed on as an empty
                // text, instead of what the column's buffer holds.
                const bool empty = !selected || rs.IsFieldNull(c);
                bool ok = true;
                if (store) {
                    if (field->GetStorePosition() < 0) continue;
                    ok = empty ? field->StoreRecordText(*cells, std::string())
                               : field->StoreRecordValue(*cells, *column);
                } else {
                    if (!CQrReadingTarget::TakesPart(*field) || CQrReadingTarget::IsExcluded(*field))
                        continue;
                    ok = empty ? field->AddValueText(std::string()) : field->AddValue(*column);
                }
                if (!ok) return false;
            }
            ++m_nRecordCount;
            rs.MoveNext();
        }
    } catch (const COdbcException& e) {
        // A lost connection or an unreadable record ends the pass: nothing half-read is kept.
        m_reporter.ReportDatabaseError(&e, false);
        return false;
    }
    return true;
}

bool CQrOdbc_File::CollectFieldValues(CQrReadingTarget& target) {
    return Pass(target, false);
}

bool CQrOdbc_File::StoreRecordCodes(CQrReadingTarget& target) {
    return Pass(target, true);
}

// n counts from 1, while the moves are relative to the first record: record 5 is MoveFirst and
// then 4 records on.
bool CQrOdbc_File::GoToRecord(int64_t n) {
    if (n < 1 || n > static_cast<int64_t>(m_nRecordCount) || !m_pRecordset) return false;
    try {
        m_pRecordset->MoveFirst();
        if (n > 1) m_pRecordset->MoveRelative(static_cast<long>(n - 1));
    } catch (const COdbcException&) {
        return false;
    }
    return !m_pRecordset->IsEOF();
}

// With `first` set, a recordset standing past its end is stepped back before it goes to the first
// record. The loop also stops at BOF, so a recordset with both flags set does not keep it running.
bool CQrOdbc_File::MoveNext(bool first) {
    if (!m_pRecordset) return false;
    try {
        if (first) {
            while (m_pRecordset->IsEOF() && !m_pRecordset->IsBOF()) m_pRecordset->MovePrev();
            m_pRecordset->MoveFirst();
            return !m_pRecordset->IsEOF();
        }
        if (m_pRecordset->IsEOF()) return false;
        m_pRecordset->MoveNext();
        return !m_pRecordset->IsEOF();
    } catch (const COdbcException&) {
        return false;
    }
}

bool CQrOdbc_File::PositionOn(uint32_t n) {
    if (n < 1 || n > m_nRecordCount || !m_pRecordset) return false;
    CBaseRecordSet& rs = *m_pRecordset;
    try {
        while (rs.IsEOF() && !rs.IsBOF()) rs.MovePrev();
        if (n == 1) {
            rs.MoveFirst();
        } else if (rs.position < 0) {
            // A negative position means no current record to measure from, so the move starts at
            // the first one.
            rs.MoveFirst();
            rs.MoveRelative(static_cast<long>(n) - 1);
        } else {
            // n counts from 1 and position from 0. From position 4, record 8 is 8 - 1 - 4 = 3
            // records on, and record 3 is 2 back.
            rs.MoveRelative(static_cast<long>(n) - 1 - rs.position);
        }
    } catch (const COdbcException&) {
        return false;
    }
    return !rs.IsEOF() && !rs.IsBOF();
}

// Gives one text per column in list order. It uses m_pRecordset untested, so callers must first
// have positioned it with MoveNext or PositionOn, which fail without a recordset.
void CQrOdbc_File::FillTexts(std::vector<std::string>& entries, CQrReadingTarget& target, bool format) {
    (void)target;
    const int columns = m_pList ? m_pList->GetSize() : 0;
    entries.resize(static_cast<size_t>(columns));
    for (int c = 0; c < columns; ++c)
        entries[static_cast<size_t>(c)] =
            m_pRecordset->IsFieldNull(c) ? std::string() : m_pList->GetAt(c)->GetValueText(format);
}

// Reads in sequence: n = 1 starts over, and any other n just steps to the next record without
// checking that it is record n. Callers therefore have to ask for 1, 2, 3 and so on;
// GetRecordFieldTexts can go to any record. On failure the entries stay untouched.
void CQrOdbc_File::GetRecordTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n) {
    if (n < 1 || n > m_nRecordCount) return;
    if (!MoveNext(n == 1)) return;
    FillTexts(entries, target, false);
}

void CQrOdbc_File::GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget& target,
                                       uint32_t n, bool format) {
    if (!PositionOn(n)) return;
    FillTexts(entries, target, format);
}

void CQrOdbc_File::GetSelectedFieldTexts(std::vector<std::string>& out, CQrReadingTarget&,
                                         const std::vector<int>& positions, uint32_t n) {
    if (positions.empty() || !PositionOn(n)) return;
    // The columns are walked once, so `positions` must follow column order. With store positions
    // 0, 1 and 2 in the columns, {0, 2} gives two texts, but {2, 0} gives just the one for 2, as
    // the walk never turns back.
    size_t next = 0;
    for (int c = 0; c < m_pList->GetSize() && next < positions.size(); ++c) {
        COdbcField* column = m_pList->GetAt(c);
        const CQrField* f = column->GetAnalysisField();
        if (!f || (f->GetKind() & 1) == 0 || f->GetStorePosition() != positions[next]) continue;
        // A NULL leaves an empty text, never the value of an earlier record.
        out.push_back(m_pRecordset->IsFieldNull(c) ? std::string() : column->GetValueText(false));
        ++next;
    }
}

std::string CQrOdbc_File::GetSourceText() {
    return m_pRecordset ? m_pRecordset->DescribeColumnError() : std::string();
}

std::unique_ptr<CQrDatabaseFile> QrCreateOdbcReader(const CQrReaderRequest& request) {
    if (!request.relatedTables) return nullptr;
    try {
        return std::make_unique<CQrOdbc_File>(*request.relatedTables, request.reportMask);
    } catch (const CUserCanceledDatabase& e) {
        // A refused connection (wrong password, server gone) is shown; a plain cancel is not.
        if (!e.reason.empty()) {
            // The constructor threw, so there is no reader whose reporter could be used; this one
            // takes the same report mask from the request.
            CODBCError reporter(request.reportMask);
            const CDBException shown(e.reason);
            reporter.ReportDatabaseError(&shown, false);
        }
        return nullptr;
    }
}

void QrRegisterOdbcReader(QrServices& services) {
    QrRegisterReaderCreator(services, QrReaderKind::Odbc, &QrCreateOdbcReader);
}
