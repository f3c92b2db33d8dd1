/*
 * Carries a data source through its life in a document: it is opened by type or found again after
 * a load, its fields are numbered, and their values are read into three temporary stores. Readers
 * fill the field list, the record count and the stores through CQrContextReadingTarget, which
 * passes the calls back to the context. A source must be opened or rebound before it is read, and
 * the fields numbered before the stores are made, because the numbering yields the column counts.
 * Settings, statistics and rule values are then answered from the same state, with rule values
 * read from the source when there are no stores.
 */
#include "input/input_result.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "common/columnstring.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/progress.h"
#include "common/run_counter.h"
#include "common/services.h"
#include "common/stringtable.h"
#include "input/ascii_settings.h"
#include "input/database_file.h"
#include "input/input_services.h"
#include "input/moved_file.h"
#include "input/reader_factory.h"
#include "input/tmpfile.h"
#include "join/related_tables.h"
#include "join/sql_names.h"
#include "model/field.h"
#include "model/field_quantity.h"
#include "model/field_services.h"
#include "model/quantity_intervals.h"

QR_IMPLEMENT_SERIAL(CQrInputResult, CQrObject, 7)
QR_IMPLEMENT_SERIAL(CQr2InputResult, CQrInputResult, 3)

namespace {

template <class T>
T Clamp(T v, T low, T high) {
    if (v < low) return low;
    if (v >= high) return high;
    return v;
}

bool IsFileSource(int32_t type) {
    return type == QrSourceDbase || type == QrSourceText;
}

}  // namespace

// ---- helpers ----------------------------------------------------------------------------------------------

std::string LeftOfSlashOrBreak(const std::string& text) {
    // Cuts at the first line break, and drops a slash that stands directly before it. Other
    // slashes stay, so a path keeps its folders: "data/a.txt/" followed by a break and more text
    // gives "data/a.txt".
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') return text.substr(0, i);
        if (c == '/' && i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n'))
            return text.substr(0, i);
    }
    return text;
}

bool IsNtVersion5OrLater() {
    return true;
}

// ---- CQrInputResult ---------------------------------------------------------------------------------------

CQrInputResult::CQrInputResult() : CQrInputResult(std::make_unique<QrServices>()) {}

// The delegated constructor binds m_holder and m_services to the object behind `own`. Moving the
// pointer afterwards does not move that object, so both bindings stay valid.
CQrInputResult::CQrInputResult(std::unique_ptr<QrServices> own) : CQrInputResult(*own) {
    m_pOwnServices = std::move(own);
}

CQrInputResult::CQrInputResult(QrServices& services) : m_holder(&services), m_services(services) {
    m_source.name = QrLoadString(IDS_QR_NO_DATA_SOURCE);
    ResetReportFont(QrProfile());
    CreateReportFont(QrProfile());
}

// The reader was made with pointers to the services, tables and settings held here. Releasing it
// in the body ends it before the members are destroyed.
CQrInputResult::~CQrInputResult() {
    DeleteTempStores();
    m_pReader.reset();
}

void CQrInputResult::SetTextSettings(std::unique_ptr<C_ASCII_File_Settings> settings) {
    m_pTextSettings = std::move(settings);
}

void CQrInputResult::SetRelatedTables(std::unique_ptr<CSqlRelatedTableList> tables) {
    m_pRelatedTables = std::move(tables);
    if (m_pRelatedTables) m_pRelatedTables->SetServices(&m_services);
}

// Leaves the context without tables. MakeReader then refuses ODBC, Access and OLE DB sources until
// SetRelatedTables supplies a list again.
std::unique_ptr<CSqlRelatedTableList> CQrInputResult::TakeRelatedTables() {
    return std::move(m_pRelatedTables);
}

void CQrInputResult::DeleteTextFileSettings() {
    m_pTextSettings.reset();
}

void CQrInputResult::DeleteTempStores() {
    for (size_t i = 0; i < m_stores.size(); ++i) {
        m_stores[i].reset();
        m_storePointers[i] = nullptr;
    }
}

bool CQrInputResult::CreateTempStores() {
    // The stores take 16-bit item counts, so more than 65535 fields of a kind are refused here
    // rather than cut by the casts below. NumberFields must have set both counts before.
    if (m_nCategoricalFields > 0xFFFF || m_nNumericFields > 0xFFFF) return false;
    const auto categorical = static_cast<uint16_t>(m_nCategoricalFields < 0 ? 0 : m_nCategoricalFields);
    const auto numeric = static_cast<uint16_t>(m_nNumericFields < 0 ? 0 : m_nNumericFields);
    m_stores[CodesStore] = std::make_unique<CQrQualTmpFile>(categorical, 2, m_nRecordCount);
    m_stores[NumbersStore] = std::make_unique<CQrQuantTmpFile>(numeric, 8, m_nRecordCount);
    // Number fields have a column in two stores, one for the value and one for the interval code.
    // Both are made with the same count, so a number field's single store position fits either.
    m_stores[IntervalCodesStore] = std::make_unique<CQrQualTmpFile>(numeric, 2, m_nRecordCount);
    // The plain pointers mirror the owners and must change with them, as they also do when stores
    // are deleted or adopted; otherwise a pointer would outlive its store.
    for (size_t i = 0; i < m_stores.size(); ++i) m_storePointers[i] = m_stores[i].get();
    return m_stores[0] && m_stores[1] && m_stores[2];
}

// Takes ownership: the stores held before are destroyed and the caller's array is left with null
// pointers. An entry that comes in null leaves that store missing.
void CQrInputResult::AdoptTempStores(std::array<std::unique_ptr<CQrTmpFile>, 3>& stores) {
    for (size_t i = 0; i < m_stores.size(); ++i) {
        m_stores[i] = std::move(stores[i]);
        m_storePointers[i] = m_stores[i].get();
    }
}

bool CQrInputResult::HasSourceChanged() const {
    return m_pReader && m_pReader->GetStateWord() == CQrDatabaseFile::kStateRecordCountChanged;
}

// Gathers what any kind of reader may need into one request, then makes the reader for `type`.
// `keepLoadedList` spares the field list that came with a loaded document for dBase, text, ODBC
// and Access. Null means the type is unknown, the tables a database needs are missing, or no
// reader could be created.
std::unique_ptr<CQrDatabaseFile> CQrInputResult::MakeReader(int32_t type, int dialogMode,
                                                            bool keepLoadedList) {
    CQrReaderRequest request;
    request.sourceName = m_source.name;
    request.reportMask = CODBCError::kAllWithoutBeep;
    request.connectString = m_source.definition;
    request.relatedTables = m_pRelatedTables.get();
    request.textSettings = m_pTextSettings.get();
    request.dialogMode = dialogMode;
    request.textReaderUi = GetTextReaderUi();
    request.services = &m_services;
    std::unique_ptr<CQrDatabaseFile> reader;
    switch (type) {
        case QrSourceDbase:
            if (!keepLoadedList) m_holder.Reset(false);
            reader = QrCreateReader(QrReaderKind::Dbase, request);
            break;
        case QrSourceText:
            if (!keepLoadedList) m_holder.Reset(false);
            reader = QrCreateReader(QrReaderKind::Text, request);
            break;
        case QrSourceOdbc:
            if (!m_pRelatedTables) return nullptr;
            if (!keepLoadedList) m_holder.Reset(false);
            reader = QrCreateReader(QrReaderKind::Odbc, request);
            break;
        case QrSourceAccess:
            if (!keepLoadedList) m_holder.Reset(true);
            if (!m_pRelatedTables) return nullptr;
            reader = QrCreateReader(QrReaderKind::Access, request);
            break;
        case QrSourceOleDb:
            m_holder.Reset(false);
            if (!m_pRelatedTables) return nullptr;
            // The list is asked for after the reset, so the reader is given the list as the reset
            // left it.
            request.fieldList = m_holder.GetList();
            reader = QrCreateReader(QrReaderKind::OleDb, request);
            break;
        default:
            return nullptr;
    }
    // A database reader names the source as its connection gives it.
    if (reader) reader->GetIdentity(m_source);
    return reader;
}

// Opens a new source in place of the present one. The reader is made first, then checked and
// prepared, and only then opened on the target, which gives the record count. Settings are taken
// from the reader after that, since a failed opening has none to give.
bool CQrInputResult::OpenDataSource(const std::string& sourceName, int32_t sourceType) {
    const CQrRunScope run(*this);
    m_source.name = sourceName;
    m_source.type = sourceType;
    // Number characters set on the Data Format page hold for any file; else a new text file's own may.
    m_runSettings.ownNumberCharacters = m_prefs.m_bNumberSystem == 0 || m_prefs.m_bCurrencySystem == 0;
    int32_t type = sourceType;
    int dialogMode = 0;
    // The special types differ from the plain ones only in the dialog mode: 1 always asks, -1
    // never does, 0 leaves it to the reader. MakeReader knows just the plain types, so the
    // variants must be mapped before it is called.
    if (type == QrSourceTextAlwaysDialog) {
        type = QrSourceText;
        dialogMode = 1;
    } else if (type == QrSourceTextNeverDialog) {
        type = QrSourceText;
        dialogMode = -1;
    } else if (type == QrSourceOdbcVariant) {
        type = QrSourceOdbc;
    }
    // The old reader goes before MakeReader resets the field list, and a failed opening cannot
    // leave it in place of the new one.
    m_pReader.reset();
    m_pReader = MakeReader(type, dialogMode, false);
    if (!m_pReader) {
        // Access is not in this test because MakeReader has by then reset its list in the Access
        // form, even when it answered null. For an unknown type the list stays as it was.
        if (type == QrSourceDbase || type == QrSourceText || type == QrSourceOdbc || type == QrSourceOleDb) {
            // A type whose reader could not be made leaves an empty list (of the ODBC kind).
            m_holder.Reset(false);
        }
        return false;
    }
    if (m_pReader->GetStateWord() == 0 && m_pReader->Prepare() && m_pReader->Open(m_target)) {
        const int64_t count = m_pReader->GetRecordCount();
        if (count < 0) return false;
        m_nRecordCount = static_cast<uint32_t>(count);
        if (auto* prefsOwner = dynamic_cast<CQr2InputResult*>(this))
            prefsOwner->ApplyDateFormat(GetProfile());
        TakeReaderSettings(type);
        // dBase and text sources have no use for related tables. They are dropped only after the
        // opening succeeded, so a failed attempt keeps them.
        if (IsFileSource(type)) m_pRelatedTables.reset();
        return true;
    }
    m_holder.Reset(false);
    return false;
}

// Connects a loaded document to its source again without building its results anew. A data file is
// looked for first, under its old name and then elsewhere. The reader is then made around the
// loaded fields, and the source is refused when it no longer fits what the document was made from.
bool CQrInputResult::RebindSourceAfterLoad(CQrDataFilePrompt* prompt) {
    m_bSourceSearchDeclined = false;
    m_bSourceMoved = false;
    std::string name = LeftOfSlashOrBreak(m_source.name);
    if (IsFileSource(m_source.type)) {
        const auto exists = [](const std::string& path) {
            std::error_code ec;
            return std::filesystem::exists(path, ec);
        };
        // Without a prompt (no windows) nobody can look for the file: it is reported missing.
        std::function<bool(std::string&)> choose;
        if (prompt) choose = [prompt](std::string& path) { return prompt->PromptForDataFile(path); };
        if (!QrLocateMovedDataFile(name, exists, choose, m_bSourceMoved)) {
            m_bSourceSearchDeclined = true;
            return false;
        }
        if (m_bSourceMoved) m_source.name = name;
    }
    m_pReader.reset();
    const int32_t type = m_source.type;
    if (type != QrSourceDbase && type != QrSourceText && type != QrSourceOdbc && type != QrSourceAccess &&
        type != QrSourceOleDb)
        return false;
    m_pReader = MakeReader(type, 0, true);
    if (!m_pReader) return false;
    if (m_pReader->GetStateWord() != 0 || !m_pReader->Prepare()) return false;
    // Results made from the table as it was are not shown over the table as it is now.
    if (m_pReader->ChangedSinceDefined()) {
        // The state word is what HasSourceChanged looks at. The reader is kept for that reason, so
        // a caller can tell a changed source from one that could not be opened.
        m_pReader->SetStateWord(CQrDatabaseFile::kStateRecordCountChanged);
        return false;
    }
    if (!m_pReader->Open(m_target)) return false;
    const int64_t count = m_pReader->GetRecordCount();
    if (count < 0 || m_nRecordCount == 0xFFFFFFFFu) return false;
    // A difference of up to two records either way is accepted. For a document made from 100
    // records, 98 to 102 pass, while 97 or 103 mark the source as changed. The subtraction is done
    // in 64 bits, so it can go below zero.
    const int64_t difference = static_cast<int64_t>(m_nRecordCount) - count;
    if (difference > 2 || difference < -2) {
        m_pReader->SetStateWord(CQrDatabaseFile::kStateRecordCountChanged);
        return false;
    }
    TakeReaderSettings(type);
    if (IsFileSource(type)) m_pRelatedTables.reset();
    return true;
}

// Replaces the text settings by a copy of those the reader ended up with, which may differ from
// the ones it was given. Other source types end with no text settings. Runs after a successful
// Open, from both the opening and the rebinding.
void CQrInputResult::TakeReaderSettings(int32_t type) {
    m_pTextSettings.reset();
    m_bTookFileNumbers = false;
    if (type != QrSourceText || !m_pReader) return;
    if (const C_ASCII_File_Settings* settings =
            QrGetReaderSettings(m_services, QrReaderKind::Text, *m_pReader))
        m_pTextSettings = std::make_unique<C_ASCII_File_Settings>(*settings);
    if (m_pTextSettings && !m_pTextSettings->m_strFileDecimal.empty()) {
        // The new file was read with its own number characters: they become the document's, kept by its
        // Data Format page (and so with the document) with the decimals as they were.
        m_runSettings.regional.decimal = m_pTextSettings->m_strFileDecimal;
        m_runSettings.regional.thousand = m_pTextSettings->m_strFileThousands;
        // Zero in both flags means the document has its own number characters. The next
        // OpenDataSource therefore sets ownNumberCharacters, and the characters taken here hold
        // for that file too.
        m_prefs.m_bNumberSystem = 0;
        m_prefs.m_bCurrencySystem = 0;
        m_prefs.m_nNumberDigits = m_runSettings.regional.digits;
        m_prefs.m_nCurrencyDigits = m_runSettings.regional.currencyDigits;
        m_prefs.m_strDecimal = m_pTextSettings->m_strFileDecimal;
        m_prefs.m_strThousand = m_pTextSettings->m_strFileThousands;
        // The characters now live in the preferences. Emptying them here keeps the text settings
        // from presenting them as the file's own a second time, since the test above acts on a
        // decimal character that is not empty.
        m_pTextSettings->m_strFileDecimal.clear();
        m_pTextSettings->m_strFileThousands.clear();
        m_bTookFileNumbers = true;
    }
}

// Gives each field that takes part the next position in its group, counting category and number
// fields apart, and -1 to the rest. A category, a number, an unused field and another category get
// 0, 0, -1 and 1. The final counts are the column counts CreateTempStores uses.
bool CQrInputResult::NumberFields(bool selected) {
    m_nCategoricalFields = 0;
    m_nNumericFields = 0;
    const int n = GetFieldCount();
    for (int i = 0; i < n; ++i) {
        CQrField* field = GetFieldAt(i);
        if (!field) continue;
        bool takesPart;
        if (selected)
            takesPart = field->IsUsed();
        else
            takesPart = (field->GetIfUse() != 0 || field->GetThenUse() != 0) &&
                        (field->GetIfUse() & CQrField::IfUseExcluded) == 0;
        if (!takesPart)
            field->SetStorePosition(-1);
        else if (field->GetKind() & 1)
            field->SetStorePosition(m_nCategoricalFields++);
        else
            field->SetStorePosition(m_nNumericFields++);
    }
    // A rule needs at least two fields, of either kind. The positions are already set when this
    // fails, so the caller must go by the answer.
    if (m_nCategoricalFields + m_nNumericFields > 1) return true;
    QrMessageBeep(MB_ICONHAND);
    ShowMessageById(IDS_QR_LESS_THAN_TWO_FIELDS, MB_OK | MB_ICONEXCLAMATION, IDS_QR_LESS_THAN_TWO_FIELDS);
    return false;
}

bool CQrInputResult::NumberFieldsForAnalysis() {
    return NumberFields(false);
}
bool CQrInputResult::NumberSelectedFields() {
    return NumberFields(true);
}

bool CQrInputResult::ReadSelectedFieldsIntoStores() {
    // The old stores go first: their columns follow an earlier numbering and must not be read with
    // the new positions.
    DeleteTempStores();
    if (!m_pReader) return false;
    if (!m_pReader->ReadSelectedFields(m_target)) return false;
    // A minimum above the number of records could not be reached by any rule. With 12 records
    // read, a minimum of 30 becomes 12; a smaller one stays.
    if (static_cast<int32_t>(m_nRecordCount) < static_cast<int32_t>(Thresholds().minCases))
        Thresholds().minCases = m_nRecordCount;
    return true;
}

bool CQrInputResult::ReadSourceWithProgress() {
    const CQrRunScope run(*this);
    if (!m_pReader) return false;
    CQrNullPercentDialog* dialog = m_pProgress;
    m_pReader->SetProgressDialog(dialog);
    bool result = false;
    try {
        result = ReadSelectedFieldsIntoStores();
    } catch (...) {
        if (m_pReader) m_pReader->SetProgressDialog(nullptr);
        m_pProgress = nullptr;
        throw;
    }
    // A reading that ended shows its whole; one cancelled or failed keeps the share it reached.
    if (dialog && result) dialog->SetPercent(100);
    m_pReader->SetProgressDialog(nullptr);
    m_pProgress = nullptr;
    return result;
}

void CQrInputResult::ResetFieldValues() {
    for (int i = 0; i < GetFieldCount(); ++i)
        if (CQrField* f = GetFieldAt(i)) f->ResetValues();
}

bool CQrInputResult::RewriteIntervalCodesInThread(MessagePump* pump) {
    const CQrRunScope run(*this);
    // The leading :: picks the free function; the bare name would find this member instead.
    return ::RewriteIntervalCodesInThread(m_target, m_pProgress, pump);
}

// Fills x and y with one pair for each record that meets the rule's condition and none of the left
// conditions. The stores serve when all three exist, otherwise the source does. A stop through
// `continueFlag` also answers true, with the pairs gathered so far.
bool CQr2InputResult::CollectRuleValues(const CQrRuleValueFields& fields, std::vector<double>& x,
                                        std::vector<double>& y, const volatile int* continueFlag) {
    if (m_target.HasTempStores() || !m_pReader) {
        ::CollectRuleValues(m_target, fields, x, y, continueFlag);
        return true;
    }
    // Without the stores (a document read from its file) the records are read from the source one by one
    // and their texts taken as the stores would hold them, against the classes the fields hold. A reading
    // into the stores would build the fields' classes anew from the source (the results' intervals and
    // counts with them) and is not made for a chart.
    if (continueFlag && *continueFlag == 0) return true;
    x.clear();
    y.clear();
    std::vector<std::string> texts;
    // The view points into `texts` and is good only until the next record is read. A field without
    // a text in this record counts as empty.
    const auto textOf = [&](int field) -> std::string_view {
        return field >= 0 && static_cast<size_t>(field) < texts.size() ? texts[static_cast<size_t>(field)]
                                                                       : std::string_view();
    };
    // A number field's value as the stores keep it: 0 when its text is no number.
    const auto numberOf = [&](int field) {
        const auto* numbers = dynamic_cast<const CQrQuantityField*>(field >= 0 ? GetFieldAt(field) : nullptr);
        double value = 0;
        if (!numbers || !numbers->ReadValueText(textOf(field), value)) value = 0;
        return value;
    };
    // The value code or interval code the stores would hold for the record's value of the field.
    const auto codeOf = [&](int field) -> int32_t {
        CQrField* f = field >= 0 ? GetFieldAt(field) : nullptr;
        if (auto* values = dynamic_cast<CQrQualityField*>(f)) {
            int code = 0;
            values->LookupValueCode(textOf(field), code);
            // Cut to 16 bits to compare as a two-byte store cell would: a code of -1 becomes
            // 65535.
            return static_cast<uint16_t>(code);
        }
        if (const auto* numbers = dynamic_cast<const CQrQuantityField*>(f)) {
            double value = 0;
            const bool read = numbers->ReadValueText(textOf(field), value);
            // A text that is no number is a missing value, unless the field counts empties as
            // values; then it falls into the interval that holds 0.
            if (!read && !numbers->GetEmptyAsValue()) return QR_CODE_MISSING;
            const CQuantityIntervals* intervals = numbers->GetIntervals();
            return intervals ? static_cast<uint16_t>(intervals->FindIndexOfValue(read ? value : 0)) : 0;
        }
        return -1;
    };
    const uint32_t records = GetRecordCount();
    // Records are counted from 1 here, so the last one is `records` itself.
    for (uint32_t record = 1; record <= records; ++record) {
        if (continueFlag && *continueFlag == 0) break;
        texts.clear();
        m_pReader->GetRecordFieldTexts(texts, m_target, record, false);
        if (fields.conditionField >= 0 && codeOf(fields.conditionField) != fields.conditionValue) continue;
        // These conditions work the other way round from the one above: a single one that holds
        // drops the record. A negative field number marks an entry not in use.
        if (std::any_of(fields.leftConditions.begin(), fields.leftConditions.end(), [&](const auto& left) {
                return left.first >= 0 && codeOf(left.first) == left.second;
            }))
            continue;
        x.push_back(fields.xField >= 0 ? numberOf(fields.xField) : 0.0);
        y.push_back(fields.yField >= 0 ? numberOf(fields.yField) : 0.0);
    }
    return true;
}

// Brings settings back into their ranges, so that values from outside, such as a loaded document,
// cannot carry an impossible choice further. Values already in range stay as they are.
void CQrInputResult::Validate() {
    m_nOutputTarget = Clamp<int32_t>(m_nOutputTarget, QrTargetViewer, kQrLastKeptTarget);
    DeviationReport().rulesChoice = Clamp<int32_t>(DeviationReport().rulesChoice, 0, 2);
    m_source.type = Clamp<int32_t>(m_source.type, 0, 12);
    for (const QrThresholdRow& row : kQrThresholdRows)
        if (row.heldLow != row.heldHigh)
            row.set(Thresholds(), Clamp(row.get(Thresholds()), row.heldLow, row.heldHigh));
    DeviationReport().printDeviations = Clamp<int32_t>(DeviationReport().printDeviations, 0, 1);
    DeviationReport().maxDeviations = Clamp<int32_t>(DeviationReport().maxDeviations, 1, 1000);
    if (DeviationReport().firstDeviation < 0) DeviationReport().firstDeviation = 0;
    m_prefs.Validate();
}

std::string CQrInputResult::GetConnectStringForStorage() const {
    return QrStripPasswords(m_source.definition);
}

// ---- CQrFieldContext
// ----------------------------------------------------------------------------------------

int CQrInputResult::GetFieldCount() const {
    return m_holder.GetCount();
}

// Null for a number outside the list or when there is no list. The loops over the fields rely on
// this and test each answer.
CQrField* CQrInputResult::GetFieldAt(int fieldNumber) const {
    const COdbcFieldList* list = m_holder.GetList();
    if (!list || fieldNumber < 0 || fieldNumber >= list->GetSize()) return nullptr;
    return list->GetAnalysisField(fieldNumber);
}

QrAnalysisSettings CQrInputResult::GetAnalysisSettings() const {
    QrAnalysisSettings settings;
    settings.thresholds = m_thresholds;
    settings.report = m_deviationReport;
    settings.kinds = GetRuleKinds();
    settings.coefficientDigits = m_prefs.GetNumberDigits(GetProfile());
    return settings;
}

QrAnalysisSettings CQr2InputResult::GetAnalysisSettings() const {
    QrAnalysisSettings settings = CQrInputResult::GetAnalysisSettings();
    settings.outstanding = m_info.m_options.m_bOutstanding != 0;
    return settings;
}

QrRuleKinds CQrInputResult::GetRuleKinds() const {
    return {};
}

const Profile& CQrInputResult::GetProfile() const {
    return m_pProfile ? *m_pProfile : QrProfile();
}

// An interface set on this context comes before the one in the services, just as a profile set on
// it comes before the general one.
CTextReaderUi* CQrInputResult::GetTextReaderUi() const {
    return m_pTextReaderUi ? m_pTextReaderUi : QrInputServices::Of(m_services).textReaderUi.Get();
}

bool CQrInputResult::GetProfileConditionKind(QrConditionKind kind) const {
    return CQrOptionInfo::ReadProfileConditionKind(GetProfile(), kind);
}

bool CQrInputResult::StepProgress() {
    return m_pProgress ? m_pProgress->SetPercent(0) : true;
}

void CQrInputResult::ShowMessage(const std::string& text) {
    QrMessageBox(text, MB_OK);
}

// There is a field to compare with only when a comparison runs, its mode is QrCompareOtherFile or
// a later one, and a lookup was supplied; otherwise null.
const CQrField* CQrInputResult::GetCompareField(int fieldNumber) const {
    if (!m_comparePart.referenceField || !m_comparePart.Runs() || m_comparePart.mode < QrCompareOtherFile)
        return nullptr;
    return m_comparePart.referenceField(fieldNumber);
}

// ---- CQr2InputResult
// ---------------------------------------------------------------------------------------

CQr2InputResult::CQr2InputResult() : CQrInputResult() {
    m_info.SetDefaults();
}

CQr2InputResult::CQr2InputResult(QrServices& services) : CQrInputResult(services) {
    m_info.SetDefaults();
}

CQr2InputResult::~CQr2InputResult() = default;

// Squares the class sizes, takes their mean and divides it by the record count. With 100 records
// in classes of 60 and 40 this gives (3600 + 1600) / 2 / 100 = 26; a single class of 100 gives
// 100. The result is rounded to the nearest whole number, and 0 when no class counts.
int32_t CQr2InputResult::GetUniformityLevel(int fieldIndex) const {
    const CQrField* field = GetFieldAt(fieldIndex);
    if (!field) return 0;
    const std::string empty = QrLoadString(IDS_QR_EMPTY_VALUE);
    const std::string others = QrLoadString(IDS_QR_THE_OTHERS);
    const uint32_t classes = field->GetClassCount(*this);
    double sum = 0;
    uint32_t k = 0;
    for (uint32_t i = 0; i < classes; ++i) {
        uint32_t count = 0;
        std::string text;
        field->GetClassLine(*this, static_cast<int>(i), count, text, true);
        // Classes below the minimum number of cases, the empty value and the collected rest are
        // left out of both the sum and the divisor.
        if (count < Thresholds().minCases || text == empty || text == others) continue;
        // Multiplied as doubles, since the square of a class of 100000 records would no longer fit
        // in 32 bits.
        sum += static_cast<double>(count) * count;
        ++k;
    }
    if (k == 0 || m_nRecordCount == 0) return 0;
    return static_cast<int32_t>(sum / k / m_nRecordCount + 0.5);
}

bool CQr2InputResult::GetStatisticsTexts(int fieldIndex, std::string& mean, std::string& deviation) const {
    const CQrField* field = GetFieldAt(fieldIndex);
    if (!field || (field->GetKind() & 1)) return false;
    const auto* numeric = dynamic_cast<const CQrQuantityField*>(field);
    if (!numeric) return false;
    // Where empties count as values, the figures cover all records; otherwise only the records
    // that hold a value.
    const CQrStatistics& stats =
        field->GetEmptyAsValue() ? numeric->StatisticsOfRecords() : numeric->StatisticsOfValues();
    mean = field->FormatValue(stats.m_dMean);
    CColumnString text;
    text.AppendGroupedNumber(stats.m_dDeviation, QrRegional().thousand, QrRegional().decimal,
                             QrRegional().digits);
    deviation = text.GetText();
    return true;
}

// Marks one field with 1 and the others with 0xFF: four fields and position 2 give FF FF 01 FF. A
// position outside the list leaves every byte at 0xFF, and is returned unchanged all the same.
int32_t CQr2InputResult::MakeFieldMask(std::vector<uint8_t>& mask, int32_t position) const {
    mask.assign(static_cast<size_t>(GetFieldCount()), 0xFF);
    if (position >= 0 && static_cast<size_t>(position) < mask.size()) mask[static_cast<size_t>(position)] = 1;
    return position;
}

bool CQr2InputResult::IsRightToLeft() const {
    // Charset 177 settles the answer at once; only charset 1 leaves it to the language, and others
    // answer false. LANG is compared by its first two letters, so "he_IL.UTF-8" counts, as does
    // the older code "iw".
    if (m_logFont.charSet == 177) return true;
    if (m_logFont.charSet != 1) return false;
    // The user's default language: Hebrew when the locale says so.
    const char* lang = std::getenv("LANG");
    return lang && (std::strncmp(lang, "he", 2) == 0 || std::strncmp(lang, "iw", 2) == 0);
}

void CQr2InputResult::SetOutputFile(const std::string& path) {
    m_strOutputFile = path;
    m_bOutputFromDocument = false;
}

void CQr2InputResult::SetSecondOutputFile(const std::string& path) {
    m_strSecondOutputFile = path;
    m_bOutputFromDocument = false;
}

std::string CQr2InputResult::GetOutputFileForWriting(CQrOutputPathPrompt* prompt) {
    // A reference, so that the path the user agrees to replaces the stored one and is returned
    // without a question from then on.
    std::string& path = QrTargetUsesSecondFile(m_nOutputTarget) ? m_strSecondOutputFile : m_strOutputFile;
    if (path.empty() || !m_bOutputFromDocument) return path;
    // A file named by a loaded document (perhaps someone else's) is written only once the user agrees.
    std::string chosen = path;
    // Without a prompt nobody can agree, so the answer is empty, as after a refusal. The mark
    // stays set, and the next call asks again.
    if (!prompt || !prompt->ConfirmOutputPath(chosen) || chosen.empty()) return {};
    path = chosen;
    m_bOutputFromDocument = false;
    return path;
}

// ---- the context as its reader sees it
// ---------------------------------------------------------------------

CQrContextReadingTarget::CQrContextReadingTarget(CQrInputResult& context)
    : m_context(context), m_cursor(context.GetStores(), 0) {}

size_t CQrContextReadingTarget::GetFieldCount() const {
    return static_cast<size_t>(m_context.GetFieldCount());
}

CQrField* CQrContextReadingTarget::GetField(size_t i) {
    return m_context.GetFieldAt(static_cast<int>(i));
}

void CQrContextReadingTarget::ClearColumns() {
    if (!m_context.GetFieldList()) m_context.GetHolder().Reset(false);
    m_context.GetFieldList()->DeleteAllColumns();
}

bool CQrContextReadingTarget::CreateColumn(QrColumnCreator creator, const std::string& name,
                                           int16_t sqlType) {
    // A reader may create its first column before any list exists; the reset provides one, as it
    // does in ClearColumns.
    if (!m_context.GetFieldList()) m_context.GetHolder().Reset(false);
    COdbcFieldList* list = m_context.GetFieldList();
    std::unique_ptr<COdbcField> column;
    switch (creator) {
        case QrCreateChar:
            column = list->CreateCharColumn(name, sqlType);
            break;
        case QrCreateDouble:
            column = list->CreateDoubleColumn(name, sqlType);
            break;
        case QrCreateDate:
            column = list->CreateDateColumn(name, sqlType);
            break;
        case QrCreateBool:
            column = list->CreateBoolColumn(name, sqlType);
            break;
    }
    // No column, also for a creator outside the four cases, leaves the list as it was.
    if (!column) return false;
    list->AddColumn(std::move(column));
    return true;
}

int16_t CQrContextReadingTarget::GetColumnSqlType(size_t i) const {
    const COdbcFieldList* list = m_context.GetFieldList();
    if (!list || i >= static_cast<size_t>(list->GetSize())) return 0;
    return static_cast<int16_t>(list->GetAt(static_cast<int>(i))->GetSqlType());
}

CQrReadingWords& CQrContextReadingTarget::Words() {
    return m_context.GetHolder().m_words;
}

COdbcFieldList* CQrContextReadingTarget::GetColumnList() {
    return m_context.GetHolder().GetList();
}

CQrFieldContext& CQrContextReadingTarget::FieldContext() {
    return m_context;
}

uint32_t CQrContextReadingTarget::GetRecordCount() const {
    return m_context.GetRecordCount();
}

void CQrContextReadingTarget::SetRecordCount(uint32_t count) {
    m_context.SetRecordCount(count);
}

bool CQrContextReadingTarget::NumberSelectedFields() {
    return m_context.NumberSelectedFields();
}

bool CQrContextReadingTarget::CreateTempStores() {
    return m_context.CreateTempStores();
}

void CQrContextReadingTarget::RewindTempStores() {
    for (int i = 0; i < 3; ++i)
        if (CQrTmpFile* store = m_context.GetStore(i)) store->Rewind();
}

bool CQrContextReadingTarget::RemapStoredCodes() {
    COdbcFieldList* list = m_context.GetFieldList();
    CQrTmpFile* codes = m_context.GetStore(CQrInputResult::CodesStore);
    // Without a list or a codes store there is nothing to change, which counts as success.
    if (!list || !codes) return true;
    return list->RemapStoredCodes(m_context, *codes);
}

// All three stores must be there; a partial set counts as none, and CollectRuleValues then reads
// the source.
bool CQrContextReadingTarget::HasTempStores() const {
    return m_context.GetStore(0) && m_context.GetStore(1) && m_context.GetStore(2);
}

// There is one cursor for the target: the next call moves it, and a reference kept from an earlier
// call then writes to the new record.
CQrRecordCells& CQrContextReadingTarget::MoveToRecord(uint32_t row) {
    m_cursor.SetRecord(static_cast<int32_t>(row));
    return m_cursor;
}

CQrTmpFile* CQrContextReadingTarget::GetTempStore(int store) {
    return store >= 0 && store < 3 ? m_context.GetStore(store) : nullptr;
}

bool CQrContextReadingTarget::AdoptTempStores(std::array<std::unique_ptr<CQrTmpFile>, 3>& stores) {
    m_context.AdoptTempStores(stores);
    return true;
}

bool CQrContextReadingTarget::HasRecordSelection() const {
    return m_context.GetComparePart().selection != nullptr && m_context.GetComparePart().Runs();
}

bool CQrContextReadingTarget::IsRecordSelected(uint32_t record) {
    // Without a running selection every record takes part.
    if (!HasRecordSelection()) return true;
    CQrTmpFile* store = m_context.GetComparePart().selection;
    // The first byte of a record's row decides, and any value but 0 selects it. A width of 0 is
    // taken as 1, or every record would look at byte 0. With width 1, record 5 is byte 5.
    const uint32_t width = store->GetRecordWidth() ? store->GetRecordWidth() : 1;
    const uint8_t* byte = store->Locate(static_cast<uint64_t>(record) * width, 1);
    return *byte != 0;
}
