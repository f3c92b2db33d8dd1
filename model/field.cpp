/*
 * Gives the base field neutral defaults for the virtual steps of an analysis, and implements the
 * category field, which works with integer codes for its texts and a count per code. Preparing a
 * field trims its display name, builds conditions when the field is used and, for a category
 * field, then picks the most frequent code from the counts, so the counts must be gathered before.
 * Code 0 stands for the empty value throughout: lookups fall back to it, and the class methods
 * give it special treatment. The class methods number their classes from the same counts, with one
 * more class for records that no count covers. Saving writes settings and values in a fixed order
 * that loading must repeat.
 */
#include "model/field.h"

#include <algorithm>

#include "common/columnstring.h"
#include "common/intl.h"
#include "common/stringtable.h"
#include "model/field_archive.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "model/saved_field.h"
#include "model/value_dictionary.h"

QR_IMPLEMENT_SERIAL(CQrField, CQrObject, 7)
QR_IMPLEMENT_DYNAMIC(CQrQualityField, CQrField)

// ---- CQrField --------------------------------------------------------------------------------------------

CQrField::CQrField() {
    m_arrConditions.SetGrowBy(32);
}

CQrField::CQrField(std::string name, int fieldNumber, int origin, int emptyAsValue, int ifUse, int thenUse)
    : m_strName(std::move(name)),
      m_nFieldNumber(static_cast<int16_t>(fieldNumber)),
      m_bEmptyAsValue(emptyAsValue),
      m_nOrigin(origin),
      m_nIfUse(ifUse),
      m_nThenUse(thenUse) {
    // Copies from the member because the parameter was moved from in the initializer list and no
    // longer holds the name reliably.
    m_strDisplayName = m_strName;
    m_arrConditions.SetGrowBy(32);
}

CQrField::~CQrField() = default;

// Every setting after the two strings travels as a 16-bit word without a tag, so both branches
// must keep the same fields in the same order; a field added to one side only would shift
// everything read after it.
void CQrField::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        QrStoreString(ar, m_strName);
        QrStoreString(ar, m_strDisplayName);
        QrStoreWord(ar, static_cast<uint16_t>(m_nFieldNumber));
        QrStoreWord(ar, static_cast<uint16_t>(m_bEmptyAsValue));
        QrStoreWord(ar, static_cast<uint16_t>(m_nOrigin));
        QrStoreWord(ar, static_cast<uint16_t>(m_nIfUse));
        QrStoreWord(ar, static_cast<uint16_t>(m_nThenUse));
    } else {
        m_strName = QrLoadString(ar);
        m_strDisplayName = QrLoadString(ar);
        // The cast back to a signed 16-bit number restores negative field numbers: -1 is stored as
        // 65535 and read as -1 again.
        m_nFieldNumber = static_cast<int16_t>(QrLoadWord(ar));
        m_bEmptyAsValue = QrLoadWord(ar);
        m_nOrigin = QrLoadWord(ar);
        m_nIfUse = QrLoadWord(ar);
        m_nThenUse = QrLoadWord(ar);
        // Older files kept further flags above the empty-as-value bits.
        if (m_bEmptyAsValue > 4) m_bEmptyAsValue &= 3;
    }
}

bool CQrField::ParseValue(const std::string&, double&) {
    return false;
}

bool CQrField::PrepareAnalysis(CQrFieldContext& context) {
    // The name is trimmed for unused fields too; only the conditions depend on the field being
    // used.
    m_strDisplayName = QrTrimBlanks(m_strDisplayName);
    if (IsUsed()) BuildConditions(context);
    return true;
}

void CQrField::ResetValues() {
    m_arrConditions.RemoveAll();
}

// Passes the source's text on to the virtual AddValueText, so a derived field can take in values
// by overriding that method alone; the version here accepts every text and keeps nothing.
bool CQrField::AddValue(CQrValueSource& source) {
    return AddValueText(source.GetValueText(false));
}

bool CQrField::AddValueText(std::string_view) {
    return true;
}

bool CQrField::EndValues(CQrFieldContext&) {
    return true;
}

bool CQrField::ReleaseWorkData(CQrFieldContext&) {
    return true;
}

// The exclusion bit in the if-use flags outweighs everything else: a field with a then-use is
// still unused when that bit is set.
bool CQrField::IsUsed() const {
    return (m_nIfUse != 0 || m_nThenUse != 0) && (m_nIfUse & IfUseExcluded) == 0;
}

bool CQrField::GetKindChoices(std::vector<std::string>&, int&) const {
    return false;
}

std::unique_ptr<CQrField> CQrField::CreateFieldOfKind(int) {
    return nullptr;
}

void CQrField::SaveDefinition(CQrSavedField& saved) const {
    saved.m_strName = m_strName;
    saved.m_strDisplayName = m_strDisplayName;
    saved.m_nOrigin = static_cast<int16_t>(m_nOrigin);
    saved.m_bEmptyAsValue = m_bEmptyAsValue;
    // Only the IfUseRules part of the if-use flags goes into the saved definition, while the
    // then-use is saved whole.
    saved.m_bIfUse = m_nIfUse & IfUseRules;
    saved.m_nThenUse = m_nThenUse;
}

bool CQrField::StoreRecordValue(CQrRecordCells&, CQrValueSource&) {
    return false;
}

bool CQrField::StoreRecordText(CQrRecordCells&, std::string_view) {
    return false;
}

void CQrField::FormatDateValue(int, int, int, std::string&) const {}

void CQrField::FormatDateParts(int, int, int, std::string&) const {}

void CQrField::SetDisplayFormat(const std::string&) {}

bool CQrField::ClassesFit(uint32_t) const {
    return true;
}

uint32_t CQrField::GetClassCount(const CQrFieldContext&) const {
    return 0;
}

void CQrField::GetClassLine(const CQrFieldContext&, int, uint32_t&, std::string&, bool) const {}

int CQrField::CompareClasses(int, int) const {
    return 0;
}

int CQrField::GetCodeGroupStart(int) const {
    return -1;
}

int CQrField::GetCodeGroupEnd(int) const {
    return -1;
}

// Neither reads nor writes the archive: for a field without values of its own the conditions are
// simply built, whether storing or loading.
bool CQrField::SerializeValues(CArchive&, CQrFieldContext& context) {
    BuildConditions(context);
    return true;
}

std::string CQrField::FormatValue(double number) const {
    CColumnString text;
    text.AppendGroupedNumber(number, QrRegional().thousand, QrRegional().decimal, QrRegional().digits);
    return text.GetText();
}

std::string CQrField::BoundsText(double smallest, double largest) const {
    return FormatValue(smallest) + " ... " + FormatValue(largest);
}

void CQrField::RemapValueCode(uint16_t&) const {}

void CQrField::ResizeHashTables(uint32_t, uint32_t) {}

bool CQrField::RebuildValueHashing(CQrFieldContext&) {
    return false;
}

uint64_t CQrField::GetHashMemorySize(uint32_t, uint32_t) const {
    return 0;
}

uint32_t CQrField::GetFirstPartWithCount(uint32_t, int&, int&) const {
    return 0;
}

// Leaves the display name and the origin of the target alone, so a field made with a different
// origin, as in CreateFieldOfKind, keeps it.
void CQrField::CopySettingsTo(CQrField& field) const {
    field.m_strName = m_strName;
    field.m_nFieldNumber = m_nFieldNumber;
    field.m_bEmptyAsValue = m_bEmptyAsValue;
    field.m_nIfUse = m_nIfUse;
    field.m_nThenUse = m_nThenUse;
}

// ---- CQrQualityField -------------------------------------------------------------------------------------

bool CQrQualityField::ParseValue(const std::string& text, double& value) {
    int code = 0;
    const bool found = LookupValueCode(text, code);
    value = code;
    return found;
}

bool CQrQualityField::PrepareAnalysis(CQrFieldContext& context) {
    CQrField::PrepareAnalysis(context);
    FindMostFrequentValue();
    return true;
}

// Needs a count for every code. With at most one value the answer is code 0. Otherwise the search
// starts at code 0 or 1, depending on whether empty counts as a value, and a tie keeps the lower
// code: counts 9, 4, 7, 7 give code 0 when empty is a value and code 2 when it is not.
void CQrQualityField::FindMostFrequentValue() {
    if (GetValueCount() <= 1) {
        m_nMostFrequent = 0;
        return;
    }
    int best = m_bEmptyAsValue ? 0 : 1;
    for (int code = best + 1; code < GetValueCount(); ++code)
        if (m_arrCounts[static_cast<size_t>(code)] > m_arrCounts[static_cast<size_t>(best)]) best = code;
    m_nMostFrequent = best;
}

void CQrQualityField::ResetValues() {
    CQrField::ResetValues();
    m_arrCounts.clear();
    // -1 marks the most frequent value as not determined until FindMostFrequentValue runs again.
    m_nMostFrequent = -1;
}

// Adds up in 64 bits, since the sum of many 32-bit counts could wrap around in 32.
uint64_t CQrQualityField::GetCountSum() const {
    uint64_t sum = 0;
    for (uint32_t count : m_arrCounts) sum += count;
    return sum;
}

// The position in the list is the choice number that CreateFieldOfKind receives, so reordering the
// entries here means changing the tests there as well.
bool CQrQualityField::GetKindChoices(std::vector<std::string>& list, int& current) const {
    list.clear();
    switch (m_nOrigin) {
        case QrOriginText:
            list.push_back(QrLoadString(IDS_QR_KIND_QUALITY));
            current = 0;
            return true;
        case QrOriginNumberAsCategory:
            list = {QrLoadString(IDS_QR_KIND_NUMBER), QrLoadString(IDS_QR_KIND_QUANTITY),
                    QrLoadString(IDS_QR_KIND_MONEY), QrLoadString(IDS_QR_KIND_QUALITY)};
            current = 3;
            return true;
        case QrOriginDateAsCategory:
            list = {QrLoadString(IDS_QR_KIND_DATE), QrLoadString(IDS_QR_KIND_DATE_TYPE),
                    QrLoadString(IDS_QR_KIND_QUALITY)};
            current = 1;
            return true;
        default:
            return false;
    }
}

std::unique_ptr<CQrField> CQrQualityField::CreateFieldOfKind(int choice) {
    // Choices 0 to 2 become subtypes 1 to 3 of the quantity field; choice 3 is the category kind
    // this field already has and gives null, meaning no new field.
    if (m_nOrigin == QrOriginNumberAsCategory && choice >= 0 && choice <= 2) {
        auto field = std::make_unique<CQrQuantityField>(m_strName, m_nFieldNumber, QrOriginNumberOrDate,
                                                        m_bEmptyAsValue, m_nIfUse, m_nThenUse, choice + 1);
        CopySettingsTo(*field);
        return field;
    }
    if (m_nOrigin == QrOriginDateAsCategory && choice == 0) {
        auto field = std::make_unique<CQrDateField>(m_strName, m_nFieldNumber, m_bEmptyAsValue, m_nIfUse,
                                                    m_nThenUse, 1);
        CopySettingsTo(*field);
        return field;
    }
    return nullptr;
}

void CQrQualityField::SaveDefinition(CQrSavedField& saved) const {
    CQrField::SaveDefinition(saved);
    saved.m_nKind = static_cast<int16_t>(GetKind());
    saved.m_nSubtype = 0;
}

// A negative answer from InternValue is turned into code 0 with a false result, so the caller's
// code is usable as an index or record value even on failure.
bool CQrQualityField::LookupValueCode(std::string_view text, int& code) {
    code = InternValue(text);
    if (code < 0) {
        code = 0;
        return false;
    }
    return true;
}

std::string CQrQualityField::GetValueTextLeft(int code, int n) const {
    // A negative length is taken as 0; cast directly to size_t it would become a huge number and
    // return the whole text.
    return QrLeftChars(GetValueText(code), n < 0 ? 0 : static_cast<size_t>(n));
}

std::string CQrQualityField::GetValueLabel(int code, int width) const {
    if (code == 0) return QrLoadString(IDS_QR_EMPTY_VALUE);
    CColumnString label;
    label.m_nWidth = width;
    label.AppendText(GetValueText(code));
    return label.GetText();
}

bool CQrQualityField::StoreRecordValue(CQrRecordCells& record, CQrValueSource& source) {
    return StoreRecordText(record, source.GetValueText(false));
}

bool CQrQualityField::StoreRecordText(CQrRecordCells& record, std::string_view text) {
    int code = 0;
    // The result is not looked at: a text that gets no code is written to the record as code 0.
    LookupValueCode(text, code);
    return record.WriteCode(CQrRecordCells::CodesStore, static_cast<uint16_t>(m_nStorePosition),
                            static_cast<uint16_t>(code));
}

bool CQrQualityField::ClassesFit(uint32_t records) const {
    uint64_t sum = 0;
    for (uint32_t count : m_arrCounts) sum += count;
    return sum <= records;
}

// Counts the non-empty values, plus one class for the empty value if it occurs and one for the
// records outside all counts. Counts 0, 5, 3 with 10 records give 2 + 0 + 1 = 3. A single class is
// reported as 0, as there is nothing to compare it with.
uint32_t CQrQualityField::GetClassCount(const CQrFieldContext& context) const {
    if (!IsUsed() || m_arrCounts.empty()) return 0;
    uint32_t count = static_cast<uint32_t>(GetValueCount() - 1);
    if (m_arrCounts[0] != 0) ++count;
    if (GetCountSum() != context.GetRecordCount()) ++count;
    return count < 2 ? 0 : count;
}

void CQrQualityField::GetClassLine(const CQrFieldContext& context, int i, uint32_t& count, std::string& text,
                                   bool skip) const {
    if (m_arrCounts.empty()) return;
    // When no record is empty and skip is set, class 0 is code 1. With counts 0, 5, 3 and 10
    // records, classes 0 and 1 show 5 and 3, and class 2 maps to code 3, past the last value, so
    // it becomes the others with 10 - 8 = 2.
    const int code = (m_arrCounts[0] == 0 && skip) ? i + 1 : i;
    if (code < GetValueCount()) {
        count = m_arrCounts[static_cast<size_t>(code)];
        text = GetValueLabel(code, -1);
    } else {
        count = static_cast<uint32_t>(context.GetRecordCount() - GetCountSum());
        text = QrLoadString(IDS_QR_THE_OTHERS);
    }
    if (code == 0) {
        text = QrLoadString(IDS_QR_EMPTY_VALUE);
        count -= context.GetLeftOutRecords();
    }
}

// Shifts both class numbers past an unused empty value, as GetClassLine does with skip set, so the
// two must stay in step. The class of the others ranks below every value, and the texts are passed
// in swapped order, which reverses the order of QrCompareTexts.
int CQrQualityField::CompareClasses(int i, int j) const {
    if (!m_arrCounts.empty() && m_arrCounts[0] == 0) {
        ++i;
        ++j;
    }
    if (i >= GetValueCount()) return -1;
    if (j >= GetValueCount()) return 1;
    return QrCompareTexts(GetValueText(j), GetValueText(i));
}

// Values are written in code order, each text followed by its count, and read back in that order.
// Unlike the base version this one builds no conditions. Loading stops with false at the first
// value AddValueWithCount refuses, leaving the rest of the values unread in the archive.
bool CQrQualityField::SerializeValues(CArchive& ar, CQrFieldContext&) {
    if (ar.IsStoring()) {
        QrStoreWord(ar, static_cast<uint16_t>(GetValueCount()));
        for (int code = 0; code < GetValueCount(); ++code) {
            QrStoreString(ar, GetDocumentText(code));
            QrStoreCount(ar, m_arrCounts[static_cast<size_t>(code)]);
        }
        return true;
    }
    const uint16_t n = QrLoadWord(ar);
    // Each value is at least a one-byte string length and a four-byte count.
    QrCheckCount(ar, n, 5);
    for (uint16_t i = 0; i < n; ++i) {
        std::string text = QrLoadString(ar);
        const uint32_t count = QrLoadCount(ar);
        if (!AddValueWithCount(text, count)) return false;
    }
    return true;
}
