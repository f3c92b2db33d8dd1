#include "input/dbase_reader.h"

#include <new>

#include "common/dates.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "input/text_chars.h"
#include "input/text_record_engine.h"

namespace {

constexpr uint32_t kCutShortTextId = 64901;

}  // namespace

QR_IMPLEMENT_DYNAMIC(CQrDB_File, CQrDatabaseFile)

CQrDB_File::CQrDB_File(std::string sourceName, uint32_t reportMask)
    : CQrDatabaseFile(std::move(sourceName), reportMask) {}

CQrDB_File::~CQrDB_File() = default;

bool CQrDB_File::Prepare() {
    Close();
    for (;;) {
        try {
            m_table.Open(m_strSourceName);  // a malformed header is answered by Open(target)
            m_nState = 0;
        } catch (const CFileException& e) {
            SetStateFromCause(e.m_cause);
        } catch (const std::bad_alloc&) {
            m_nState = 8;
        }
        if (m_nState == 0 || !ReportFileError(true)) break;
    }
    return m_nState == 0;
}

void CQrDB_File::Close() {
    m_nState = 0;
    m_table.Close();
}

bool CQrDB_File::EnsureOpen() {
    if (m_table.IsOpen()) return true;
    if (m_table.GetRefusal() != CQrDbaseTable::kNone) return false;
    return Prepare() && m_table.IsOpen();
}

bool CQrDB_File::Open(CQrReadingTarget& target) {
    if (!EnsureOpen()) return false;
    WarnWhenCutShort();
    target.ClearColumns();
    for (const CQrDbfColumn& c : m_table.Header().m_columns) {
        QrColumnCreator creator = QrCreateChar;
        switch (c.type) {
            case 'D':
                creator = QrCreateDate;
                break;
            case 'F':
            case 'N':
                creator = QrCreateDouble;
                break;
            case 'L':
                creator = QrCreateBool;
                break;
            default:
                break;
        }
        if (!target.CreateColumn(creator, c.name, c.sqlType)) return false;
    }
    return true;
}

void CQrDB_File::WarnWhenCutShort() const {
    const uint32_t expected = m_table.GetExpectedRecordCountWhenCut();
    if (expected == 0) return;
    // The records that are there are read; the user is told how many of the file's records are missing.
    const std::string text = FormatMessageText(
        QrLoadString(kCutShortTextId),
        {m_strSourceName, std::to_string(m_table.GetFileRecordCount()), std::to_string(expected)});
    ShowMessageText(text, MB_OK | MB_ICONEXCLAMATION, 0);
}

int64_t CQrDB_File::GetRecordCount() {
    if (!EnsureOpen()) return -1;
    return m_table.GetFileRecordCount();
}

std::string CQrDB_File::PassText(const std::string& rec, const CQrDbfColumn& c, const CQrField& f,
                                 int16_t sqlType) const {
    const int kind = f.GetKind();
    if ((kind & 1) == 0) {
        if (kind & 2) return CQrDbaseTable::GetDateText(rec, c);
        return CQrDbaseTable::GetNumberText(rec, c);
    }
    if (f.IsDate()) return CQrDbaseTable::GetDateText(rec, c);
    std::string text = CQrDbaseTable::GetCharText(rec, c);
    if (sqlType == -7) text = CQrDbaseTable::GetLogicalText(text);
    return text;
}

bool CQrDB_File::CollectFieldValues(CQrReadingTarget& target) {
    if (!EnsureOpen()) return false;
    const auto& columns = m_table.Header().m_columns;
    const uint32_t total = m_table.GetFileRecordCount();
    std::string rec;
    uint32_t read = 0;
    for (uint32_t i = 0; i < total; ++i) {
        if (!StepProgress(static_cast<int>(50.0 * i / total))) {
            m_table.Close();
            return false;
        }
        if (!m_table.ReadFileRecord(i, rec)) {
            m_table.Close();
            return false;
        }
        if (CQrDbaseTable::IsDeletedRecord(rec)) continue;
        const bool selected = target.IsRecordSelected(read);
        for (size_t c = 0; c < columns.size() && c < target.GetFieldCount(); ++c) {
            CQrField* f = target.GetField(c);
            if (!f || !CQrReadingTarget::TakesPart(*f) || CQrReadingTarget::IsExcluded(*f)) continue;
            f->AddValueText(selected ? PassText(rec, columns[c], *f, target.GetColumnSqlType(c))
                                     : std::string());
        }
        ++read;
    }
    m_nRecordCount = read;
    m_table.Close();
    return true;
}

bool CQrDB_File::StoreRecordCodes(CQrReadingTarget& target) {
    if (!EnsureOpen()) return false;
    const auto& columns = m_table.Header().m_columns;
    const uint32_t total = m_table.GetFileRecordCount();
    uint32_t deleted = 0, firstDeleted = 0, lastDeleted = 0;
    std::string rec;
    uint32_t stored = 0;
    uint32_t file = 0;
    bool ok = true;
    while (stored < m_nRecordCount) {
        if (!StepProgress(static_cast<int>(50 + 50.0 * stored / m_nRecordCount)) || file >= total ||
            !m_table.ReadFileRecord(file, rec)) {
            ok = false;
            break;
        }
        ++file;
        if (CQrDbaseTable::IsDeletedRecord(rec)) {
            if (firstDeleted == 0) firstDeleted = file;
            lastDeleted = file;
            ++deleted;
            continue;
        }
        const bool selected = target.IsRecordSelected(stored);
        CQrRecordCells& cells = target.MoveToRecord(stored);
        for (size_t c = 0; c < columns.size() && c < target.GetFieldCount(); ++c) {
            CQrField* f = target.GetField(c);
            if (!f || f->GetStorePosition() < 0) continue;
            const std::string text =
                selected ? PassText(rec, columns[c], *f, target.GetColumnSqlType(c)) : std::string();
            if (!f->StoreRecordText(cells, text)) {
                ok = false;
                break;
            }
        }
        if (!ok) break;
        ++stored;
    }
    // Deleted records after the last one stored still count for the browser's positions.
    for (; ok && file < total; ++file) {
        if (!m_table.ReadFileRecord(file, rec)) break;
        if (CQrDbaseTable::IsDeletedRecord(rec)) {
            if (firstDeleted == 0) firstDeleted = file + 1;
            lastDeleted = file + 1;
            ++deleted;
        }
    }
    m_table.SetDeletedBookkeeping(stored, deleted, firstDeleted, lastDeleted);
    m_table.Close();
    return ok;
}

bool CQrDB_File::GoToRecord(int64_t n) {
    if (n <= 0 || n > static_cast<int64_t>(m_table.DeletedCount()) + m_nRecordCount) return false;
    if (!EnsureOpen()) return false;
    m_nextFileRecord = static_cast<uint32_t>(n);
    return m_table.ReadFileRecord(static_cast<uint32_t>(n - 1), m_record);
}

bool CQrDB_File::MoveNext(bool first) {
    if (first) {
        if (!EnsureOpen()) return false;
        m_nextFileRecord = 0;
    }
    for (;;) {
        if (!m_table.ReadFileRecord(m_nextFileRecord, m_record)) return false;
        ++m_nextFileRecord;
        if (!CQrDbaseTable::IsDeletedRecord(m_record)) return true;
    }
}

bool CQrDB_File::FindRecord(uint32_t n) {
    if (!EnsureOpen()) return false;
    const uint32_t file = m_table.FindFileRecord(n);
    if (file == 0) return false;
    m_nextFileRecord = file;
    return m_table.ReadFileRecord(file - 1, m_record);
}

std::string CQrDB_File::DisplayText(const std::string& rec, const CQrDbfColumn& c, const CQrField* f,
                                    bool format) const {
    std::string text;
    const int kind = f ? f->GetKind() : 1;
    const bool isDate = f ? f->IsDate() : c.type == 'D';
    if ((kind & 1) == 0) {
        if (kind & 2) {
            text = CQrDbaseTable::GetDateText(rec, c);
            if (format && !text.empty() && f) {
                DayMonthYear dmy;
                dmy.Parse(text);
                if (dmy.IsValid()) f->FormatDateParts(dmy.day, dmy.month, dmy.year, text);
            }
        } else {
            text = CQrDbaseTable::GetNumberText(rec, c);
        }
    } else if (isDate) {
        text = CQrDbaseTable::GetDateText(rec, c);
        if (format && !text.empty()) {
            DayMonthYear dmy;
            dmy.Parse(text);
            std::string shown;
            FormatLongDate(shown, dmy.ToTime());
            text = shown;
        }
    } else {
        text = CQrDbaseTable::GetCharText(rec, c);
        // The Yes/No of logical fields, as the passes analysed them.
        if (c.type == 'L') text = CQrDbaseTable::GetLogicalText(text);
    }
    return qrtext::TrimSpaces(text);
}

void CQrDB_File::GetRecordTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n) {
    if (!MoveNext(n == 1)) return;
    const auto& columns = m_table.Header().m_columns;
    entries.resize(columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
        entries[c] = DisplayText(m_record, columns[c], target.GetField(c), false);
}

void CQrDB_File::GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n,
                                     bool format) {
    if (!FindRecord(n)) return;
    const auto& columns = m_table.Header().m_columns;
    entries.resize(columns.size());
    for (size_t c = 0; c < columns.size(); ++c)
        entries[c] = DisplayText(m_record, columns[c], target.GetField(c), format);
}

void CQrDB_File::GetSelectedFieldTexts(std::vector<std::string>& out, CQrReadingTarget& target,
                                       const std::vector<int>& positions, uint32_t n) {
    if (positions.empty() || !FindRecord(n)) return;
    const auto& columns = m_table.Header().m_columns;
    size_t next = 0;
    for (size_t c = 0; c < columns.size() && next < positions.size(); ++c) {
        const CQrField* f = target.GetField(c);
        if (!f || (f->GetKind() & 1) == 0) continue;
        if (f->GetStorePosition() != positions[next]) continue;
        out.push_back(DisplayText(m_record, columns[c], f, false));
        ++next;
    }
}
