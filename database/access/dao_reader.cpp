#include "database/access/dao_reader.h"

#include "common/dates.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "database/database_services.h"
#include "database/db_column.h"
#include "input/input_services.h"
#include "input/reader_factory.h"
#include "join/related_tables.h"
#include "model/value_dictionary.h"

QR_IMPLEMENT_SERIAL(CQrDaoFieldList, CQrOdbcFieldList, 7)
QR_IMPLEMENT_DYNAMIC(COrvDaoFile, CQrDatabaseFile)

namespace {

constexpr uint32_t IDS_ACCESS_SERVER_ENDED = 61480;  // the table server ended during a reading

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
    size_t pos = 0;
    while ((pos = text.find(what, pos)) != std::string::npos) {
        text.replace(pos, what.size(), with);
        pos += with.size();
    }
    return text;
}

std::string Trimmed(const std::string& text) {
    return std::string(QrTrimmedBlanks(text));
}

std::unique_ptr<COdbcFieldList> MakeDaoFieldList() {
    return std::make_unique<CQrDaoFieldList>();
}

}  // namespace

// ---- CQrDaoFieldList -------------------------------------------------------------------------------------

bool CQrDaoFieldList::AddTableColumns(CSqlRelatedTableList& tables, int tableIndex) {
    const int first = GetSize();
    if (!COdbcFieldList::AddTableColumns(tables, tableIndex)) return false;
    // The new columns follow the table's remaining fields (those not passed over) in order.
    const CSqlRelatedTable* table = tables.GetTable(tableIndex);
    int column = first;
    for (int i = 0; i < table->GetFieldCount() && column < GetSize(); ++i) {
        const CSqlRelatedField* field = table->GetField(i);
        CQrField* f = GetAt(column++)->GetAnalysisField();
        if (f && !field->m_partners.empty()) {
            // A joined field repeats its partner's values: not analysed unless the user asks for it.
            f->SetIfUse(0);
            f->SetThenUse(0);
        }
    }
    return true;
}

template <class Adapter>
std::unique_ptr<COdbcField> CQrDaoFieldList::MakeColumn(const std::string& name, int32_t sqlType,
                                                        bool number) {
    static constexpr QrFieldWords kNumber{1, 0, 1, 1, 1};
    static constexpr QrFieldWords kText{0, 0, 1, 1, 1};
    const auto index = static_cast<int16_t>(GetSize());
    try {
        auto column = std::make_unique<Adapter>(name, sqlType, index, number ? kNumber : kText);
        if (auto saved = CreateFieldFromSaved(name, sqlType, index))
            column->SetAnalysisField(std::move(saved));
        if (!column->GetAnalysisField()) return nullptr;
        return column;
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const CMemoryException&) {
        return nullptr;
    }
}

std::unique_ptr<COdbcField> CQrDaoFieldList::CreateCharColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrDaoGenericQualityField<std::string>>(n, t, false);
}
std::unique_ptr<COdbcField> CQrDaoFieldList::CreateBinaryColumn(const std::string&, int32_t) {
    return nullptr;
}
std::unique_ptr<COdbcField> CQrDaoFieldList::CreateDoubleColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrDaoGenericQuantityField<double>>(n, t, true);
}
std::unique_ptr<COdbcField> CQrDaoFieldList::CreateDecimalColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrDaoGenericQuantityConvertField>(n, t, true);
}
std::unique_ptr<COdbcField> CQrDaoFieldList::CreateDateColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrDaoGenericQualityField<QrOleDate>>(n, t, true);
}
std::unique_ptr<COdbcField> CQrDaoFieldList::CreateLongColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrDaoGenericQuantityField<int32_t>>(n, t, true);
}
std::unique_ptr<COdbcField> CQrDaoFieldList::CreateNumericColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrDaoGenericQuantityField<double>>(n, t, true);
}
std::unique_ptr<COdbcField> CQrDaoFieldList::CreateIntColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrDaoGenericQuantityField<int16_t>>(n, t, true);
}
std::unique_ptr<COdbcField> CQrDaoFieldList::CreateBoolColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrDaoBOOLField>(n, t, false);
}
std::unique_ptr<COdbcField> CQrDaoFieldList::CreateByteColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrDaoGenericQuantityField<uint8_t>>(n, t, true);
}
std::unique_ptr<COdbcField> CQrDaoFieldList::CreateFloatColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrDaoGenericQuantityField<float>>(n, t, true);
}

// ---- COrvDaoFile -----------------------------------------------------------------------------------------

COrvDaoFile::COrvDaoFile(CSqlRelatedTableList& tables, uint32_t reportMask, const QrServices* services)
    : CQrDatabaseFile(std::string(), reportMask), m_tables(tables) {
    if (const std::string* server = services ? QrDatabaseServices::Of(*services).accessServer.Get() : nullptr)
        m_strServerProgram = *server;
    m_pDatabase = std::make_unique<COrvDaoDatabase>(nullptr, &tables, services);
    m_pDatabase->OpenForJoinModel();
    m_strSource = BuildSourceStatement();
    m_strSourceName = m_pDatabase->GetName() + "/\r\n" +
                      ReplaceAll(ReplaceAll(m_strSource, "FROM", "\r\nFROM"), "WHERE", "\r\nWHERE");
    SetReportedIdentity(m_strSourceName, m_pDatabase->GetConnect());
}

COrvDaoFile::~COrvDaoFile() {
    m_pLink.reset();  // ends the server
    m_pDatabase.reset();
}

std::string COrvDaoFile::BuildSourceStatement() const {
    // A saved query chosen on its own is sent by name (it has no known fields); everything else as the
    // join model's SELECT.
    if (m_tables.GetTableCount() == 1) {
        const CSqlRelatedTable* table = m_tables.GetTable(0);
        if (table->GetFieldCount() == 0 && m_pDatabase->IsQuery(table->GetName()) &&
            !m_pDatabase->IsTable(table->GetName()))
            return table->GetName();
    }
    return m_tables.BuildJoinQuery(nullptr);
}

bool COrvDaoFile::Open(CQrReadingTarget& target) {
    m_pLink.reset();
    m_pList = target.GetColumnList();
    if (m_pList && m_pList->GetSize() == 0) m_pList->BuildFromSource(m_tables);
    m_strSource = BuildSourceStatement();

    m_pLink = std::make_unique<COrvIPComClient>();
    if (!m_strServerProgram.empty()) m_pLink->SetProgramPath(m_strServerProgram);
    if (!m_pLink->Start()) return false;
    if (m_strSource.empty()) throw CNotSupportedException(kNoFieldsText);
    if (!m_pDatabase->IsOpen()) m_pDatabase->OpenForJoinModel();
    // The password travels to the server inside the database text and is wiped from the block there.
    const std::string databaseText = m_pDatabase->GetName() + m_pDatabase->GetConnect();
    if (m_pLink->OpenSource(databaseText, m_strSource)) {
        const size_t columns = m_pList ? static_cast<size_t>(m_pList->GetSize()) : target.GetFieldCount();
        if (m_pLink->GetFieldCount() >= 0 && static_cast<size_t>(m_pLink->GetFieldCount()) == columns)
            return true;
        // The server's fields do not match the columns: reading would hand values to the wrong fields.
        m_pLink.reset();
        throw CDaoException("The fields of '" + m_strSource + "' do not match the columns of the source.",
                            kDaoErrorNoObject);
    }
    // The server could not open it: opening it here raises the database library's own reason.
    m_pLink.reset();
    m_pDatabase->OpenRecordsetOnce(m_strSource);
    return false;
}

int64_t COrvDaoFile::GetRecordCount() {
    if (!m_pLink) return -1;
    const int32_t count = m_pLink->GetRecordCount();
    if (count < 0) return -1;
    m_nRecordCount = static_cast<uint32_t>(count);
    return count;
}

bool COrvDaoFile::AtEnd(bool& failed) {
    const bool end = m_pLink->IsEndOfRecords();
    failed = m_pLink->HasServerEnded();
    return end && !failed;
}

void COrvDaoFile::ReportServerEnd() {
    QrMessageBeep(MB_ICONHAND);
    ShowMessageText(QrLoadString(IDS_ACCESS_SERVER_ENDED) + "\n" + m_strSourceName,
                    MB_OK | MB_ICONEXCLAMATION, 0);
}

bool COrvDaoFile::Pass(CQrReadingTarget& target, bool store) {
    if (!m_pLink) return false;
    const uint32_t total = m_nRecordCount;
    m_nRecordCount = 0;
    bool failed = false;
    const bool firstRead = m_pLink->ReadFirstRecord();
    // An empty source has no values to split: the end is asked before the read counts as failed.
    if (AtEnd(failed)) return true;
    if (!firstRead || failed) {
        if (m_pLink->HasServerEnded()) ReportServerEnd();
        return false;
    }
    const size_t columns = target.GetFieldCount();
    for (;;) {
        const uint32_t n = m_nRecordCount;
        const uint64_t half = store ? (static_cast<uint64_t>(total) + n) / 2 : n / 2;
        const int percent = total == 0 ? 0 : static_cast<int>(half * 100 / total);
        if (!StepProgress(percent)) return false;
        const bool selected = target.IsRecordSelected(n);
        CQrRecordCells* cells = store ? &target.MoveToRecord(n) : nullptr;
        for (size_t c = 0; c < columns; ++c) {
            CQrField* field = target.GetField(c);
            if (!field) continue;
            const std::string text = selected ? m_pLink->GetValue(static_cast<int16_t>(c)) : std::string();
            bool ok = true;
            if (store) {
                if (field->GetStorePosition() < 0) continue;
                ok = field->StoreRecordText(*cells, text);
            } else {
                if (!CQrReadingTarget::TakesPart(*field) || CQrReadingTarget::IsExcluded(*field)) continue;
                ok = field->AddValueText(text);
            }
            if (!ok) return false;
        }
        ++m_nRecordCount;
        const bool read = m_pLink->ReadNextRecord();
        if (AtEnd(failed)) return true;
        if (!read || failed) {
            if (m_pLink->HasServerEnded()) ReportServerEnd();
            return false;
        }
    }
}

bool COrvDaoFile::CollectFieldValues(CQrReadingTarget& target) {
    return Pass(target, false);
}

bool COrvDaoFile::StoreRecordCodes(CQrReadingTarget& target) {
    return Pass(target, true);
}

bool COrvDaoFile::GoToRecord(int64_t n) {
    if (n < 1 || n > static_cast<int64_t>(m_nRecordCount) || !m_pLink) return false;
    return m_pLink->ReadRecordAt(static_cast<int32_t>(n - 1));
}

bool COrvDaoFile::MoveNext(bool first) {
    if (m_pLink) first ? m_pLink->ReadFirstRecord() : m_pLink->ReadNextRecord();
    return true;
}

std::string COrvDaoFile::ValueText(CQrReadingTarget& target, size_t i, bool format) const {
    std::string text = Trimmed(m_pLink->GetValue(static_cast<int16_t>(i)));
    if (!format || text.empty() || i >= target.GetFieldCount()) return text;
    CQrField* field = target.GetField(i);
    if (!field) return text;
    if (field->IsDate() || field->GetKind() == QrKindDateSplit ||
        field->GetOrigin() == QrOriginDateAsCategory) {
        DayMonthYear dmy;
        dmy.Parse(text);
        if (dmy.IsCalendarDate()) field->FormatDateParts(dmy.day, dmy.month, dmy.year, text);
    } else if ((field->GetKind() & 1) == 0) {
        double x = 0;
        if (field->ParseValue(text, x)) text = field->FormatValue(x);
    }
    return Trimmed(text);
}

void COrvDaoFile::GetRecordTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n) {
    if (n < 1 || n > m_nRecordCount || !m_pLink) return;
    const bool read = n == 1 ? m_pLink->ReadFirstRecord() : m_pLink->ReadNextRecord();
    if (!read) return;
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = ValueText(target, i, false);
}

void COrvDaoFile::GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget& target, uint32_t n,
                                      bool format) {
    if (!GoToRecord(n)) return;
    entries.resize(target.GetFieldCount());
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = ValueText(target, i, format);
}

void COrvDaoFile::GetSelectedFieldTexts(std::vector<std::string>& out, CQrReadingTarget& target,
                                        const std::vector<int>& positions, uint32_t n) {
    if (positions.empty() || !GoToRecord(n)) return;
    size_t next = 0;
    for (size_t c = 0; c < target.GetFieldCount() && next < positions.size(); ++c) {
        const CQrField* f = target.GetField(c);
        if (!f || (f->GetKind() & 1) == 0 || f->GetStorePosition() != positions[next]) continue;
        out.push_back(ValueText(target, c, false));
        ++next;
    }
}

// ---- registration ----------------------------------------------------------------------------------------

std::unique_ptr<CQrDatabaseFile> QrCreateDaoReader(const CQrReaderRequest& request) {
    if (!request.relatedTables) return nullptr;
    return std::make_unique<COrvDaoFile>(*request.relatedTables, request.reportMask, request.services);
}

void QrRegisterDaoReader(QrServices& services) {
    QrInputServices::Of(services).accessFieldLists.store(&MakeDaoFieldList);
    QrRegisterReaderCreator(services, QrReaderKind::Access, &QrCreateDaoReader);
}
