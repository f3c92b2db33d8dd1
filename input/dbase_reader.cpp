#include "input/dbase_reader.h"

#include <new>

#include "common/dates.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "input/field_workers.h"
#include "input/text_chars.h"
#include "input/text_record_engine.h"

namespace {

constexpr uint32_t kCutShortTextId = 64901;
// "The dBase file "%s" cannot be read: %s."; the reasons follow it in the order of CQrDbaseTable::Refusal.
constexpr uint32_t kRefusedHeaderTextId = 64970;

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
    if (!EnsureOpen()) {
        // A header that is not a dBase header has no system error to tell: the user is told which part of
        // the header is wrong rather than left without any answer.
        if (m_nState == 0 && m_table.GetRefusal() != CQrDbaseTable::kNone) {
            m_nState = CODBCError::kOtherFileError | CODBCError::kFileNotFound;
            const std::string text = FormatMessageText(
                QrLoadString(kRefusedHeaderTextId),
                {m_strSourceName,
                 QrLoadString(kRefusedHeaderTextId + static_cast<uint32_t>(m_table.GetRefusal()))});
            ShowMessageText(text, MB_OK | MB_ICONHAND, 0);
        }
        return false;
    }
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

std::string CQrDB_File::PassText(std::string_view rec, const CQrDbfColumn& c, const CQrField& f,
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

namespace {

// One block of records of a pass: the bytes of a run of file records read at once, where the records the
// pass reads begin in them, and whether the selection reads each.
struct CDbfBlock {
    uint32_t first = 0, count = 0;
    uint32_t fileEnd = 0;  // the file record after the block's last
    std::string bytes;
    std::vector<uint32_t> at;
    std::vector<uint8_t> selected;
    size_t length = 0;  // of a record

    std::string_view Record(uint32_t r) const { return std::string_view(bytes).substr(at[r], length); }
    // Empties the block for records from `firstRecord` on, of `recordLength` bytes each.
    void Begin(uint32_t firstRecord, size_t recordLength) {
        first = firstRecord;
        count = 0;
        selected.clear();
        at.clear();
        length = recordLength;
    }
};

// A column whose field a worker feeds.
struct CDbfSlot {
    CQrField* field;
    const CQrDbfColumn* column;
    int16_t sqlType;
};

}  // namespace

bool CQrDB_File::CollectFieldValues(CQrReadingTarget& target) {
    if (!EnsureOpen()) return false;
    const auto& columns = m_table.Header().m_columns;
    const uint32_t total = m_table.GetFileRecordCount();
    std::vector<CDbfSlot> slots;
    for (size_t c = 0; c < columns.size() && c < target.GetFieldCount(); ++c) {
        CQrField* f = target.GetField(c);
        if (f && CQrReadingTarget::TakesPart(*f) && !CQrReadingTarget::IsExcluded(*f))
            slots.push_back({f, &columns[c], target.GetColumnSqlType(c)});
    }
    CDbfBlock blocks[2];
    // The slots begin their blocks longest first.
    CQrSlotTimes times(slots.size());
    // Last, so that work still running when the pass ends early is waited for before the blocks go.
    CQrFieldWorkers workers(QrReadingWorkersForBytes(
        m_workers, uint64_t{m_table.GetFileRecordCount()} * m_table.Header().m_nRecordLength));
    bool running = false;
    uint32_t runningEnd = 0;
    uint32_t read = 0;
    uint32_t file = 0;
    bool ok = total == 0 || StepProgress(0);
    for (int k = 0; ok && file < total; k ^= 1) {
        CDbfBlock& block = blocks[k];
        block.Begin(read, m_table.Header().m_nRecordLength);
        const uint32_t n = std::min(m_blockRecords, total - file);
        if (!m_table.ReadFileRecords(file, n, block.bytes)) {
            ok = false;
            break;
        }
        for (uint32_t i = 0; i < n; ++i, ++file) {
            const auto at = static_cast<uint32_t>(i * block.length);
            if (CQrDbaseTable::IsDeletedRecord(std::string_view(block.bytes).substr(at, 1))) continue;
            block.at.push_back(at);
            block.selected.push_back(target.IsRecordSelected(read) ? 1 : 0);
            ++block.count;
            ++read;
        }
        block.fileEnd = file;
        // The records of the block before are counted once every worker has finished them.
        if (running) {
            workers.HelpAndWait();
            running = false;
            if (!StepProgress(static_cast<int>(50.0 * std::min(runningEnd, total - 1) / total))) {
                ok = false;
                break;
            }
        }
        workers.Start(
            slots.size(),
            [this, &slots, &block, &times](size_t slot, unsigned) {
                return times.Timed(slot, [&] {
                    const CDbfSlot& t = slots[slot];
                    for (uint32_t r = 0; r < block.count; ++r)
                        t.field->AddValueText(block.selected[r]
                                                  ? PassText(block.Record(r), *t.column, *t.field, t.sqlType)
                                                  : std::string());
                    return true;
                });
            },
            &times.Order());
        running = true;
        runningEnd = block.fileEnd;
    }
    if (running) {
        workers.Wait();
        ok = StepProgress(static_cast<int>(50.0 * std::min(runningEnd, total - 1) / total));
    }
    m_table.Close();
    if (!ok) return false;
    m_nRecordCount = read;
    return true;
}

bool CQrDB_File::StoreRecordCodes(CQrReadingTarget& target) {
    if (!EnsureOpen()) return false;
    const auto& columns = m_table.Header().m_columns;
    const uint32_t total = m_table.GetFileRecordCount();
    uint32_t deleted = 0, firstDeleted = 0, lastDeleted = 0;
    std::vector<CDbfSlot> slots;
    for (size_t c = 0; c < columns.size() && c < target.GetFieldCount(); ++c) {
        CQrField* f = target.GetField(c);
        if (f && f->GetStorePosition() >= 0) slots.push_back({f, &columns[c], target.GetColumnSqlType(c)});
    }
    CDbfBlock blocks[2];
    // The cells the slots write for the block of the same index.
    CQrBlockCells cells[2];
    // The slots begin their blocks longest first.
    CQrSlotTimes times(slots.size());
    // Last, so that work still running when the pass ends early is waited for before the blocks go.
    CQrFieldWorkers workers(QrReadingWorkersForBytes(
        m_workers, uint64_t{m_table.GetFileRecordCount()} * m_table.Header().m_nRecordLength));
    std::string rec;
    uint32_t stored = 0;  // records handed to the workers
    uint32_t file = 0;
    bool ok = true;
    bool more = stored < m_nRecordCount;
    int running = -1;  // the block the workers have, -1 when none
    if (more && !StepProgress(50)) ok = more = false;
    for (int k = 0; more; k ^= 1) {
        CDbfBlock& block = blocks[k];
        block.Begin(stored, m_table.Header().m_nRecordLength);
        // The records still to be stored lie in the file records still to come.
        const uint32_t n = std::min({m_blockRecords, total - file, m_nRecordCount - stored});
        if (n == 0 || !m_table.ReadFileRecords(file, n, block.bytes)) ok = more = false;
        for (uint32_t i = 0; ok && i < n && stored < m_nRecordCount; ++i) {
            const auto at = static_cast<uint32_t>(i * block.length);
            ++file;
            if (CQrDbaseTable::IsDeletedRecord(std::string_view(block.bytes).substr(at, 1))) {
                if (firstDeleted == 0) firstDeleted = file;
                lastDeleted = file;
                ++deleted;
                continue;
            }
            block.at.push_back(at);
            block.selected.push_back(target.IsRecordSelected(stored) ? 1 : 0);
            ++block.count;
            ++stored;
        }
        if (stored >= m_nRecordCount) more = false;
        const int before = running;
        running = -1;
        if (before >= 0 && !workers.HelpAndWait()) {
            ok = false;
            stored = blocks[before].first;
            break;
        }
        CQrBlockCells& blockCells = cells[k];
        blockCells.Prepare(target, block.first, block.count, slots.size(), m_bStoresUnwritten);
        workers.Start(
            slots.size(),
            [this, &slots, &block, &blockCells, &times](size_t slot, unsigned) {
                return times.Timed(slot, [&] {
                    const CDbfSlot& t = slots[slot];
                    CQrCellRecorder& slotCells = blockCells.Slot(slot);
                    for (uint32_t r = 0; r < block.count; ++r) {
                        slotCells.SetRecord(r);
                        const std::string text =
                            block.selected[r] ? PassText(block.Record(r), *t.column, *t.field, t.sqlType)
                                              : std::string();
                        if (!t.field->StoreRecordText(slotCells, text)) return false;
                    }
                    return true;
                });
            },
            &times.Order());
        running = k;
        // The block before is written while the workers code this one.
        if (before >= 0) {
            const CDbfBlock& done = blocks[before];
            if (!cells[before].Commit(target)) {
                ok = more = false;
                stored = done.first;
                break;
            }
            const uint32_t finished = std::min(done.first + done.count, m_nRecordCount - 1);
            if (!StepProgress(static_cast<int>(50 + 50.0 * finished / m_nRecordCount))) ok = more = false;
        }
    }
    if (running >= 0) {
        const CDbfBlock& last = blocks[running];
        if (!workers.Wait() || !cells[running].Commit(target)) {
            ok = false;
            stored = last.first;
        } else if (ok) {
            const uint32_t finished = std::min(last.first + last.count, m_nRecordCount - 1);
            ok = StepProgress(static_cast<int>(50 + 50.0 * finished / m_nRecordCount));
        }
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
                if (dmy.IsCalendarDate())
                    f->FormatDateParts(dmy.day, dmy.month, dmy.year, text);
                else
                    text = CQrDbaseTable::GetCharText(rec, c);
            }
        } else {
            text = CQrDbaseTable::GetNumberText(rec, c);
        }
    } else if (isDate) {
        text = CQrDbaseTable::GetDateText(rec, c);
        if (format && !text.empty()) {
            // A day its month does not have would come out as a day of the next month: the field's
            // text is shown as it stands instead.
            DayMonthYear dmy;
            dmy.Parse(text);
            if (dmy.IsCalendarDate())
                FormatLongDate(text, dmy.ToTime());
            else
                text = CQrDbaseTable::GetCharText(rec, c);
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
