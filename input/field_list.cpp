/*
 * Builds and keeps the columns of a data source, each pairing a source column with the field used
 * in the analysis. Columns come from the related tables or from saved definitions; both ways go
 * through CreateColumnForType and the type's creator, where MakeColumn prefers a matching saved
 * definition to a default field. Saved definitions therefore have to be in place before the
 * columns are built. The analysis steps then walk the fields that pass TakesPart, and a document
 * stores definitions instead of the columns themselves. CQrFieldListHolder owns the list, chooses
 * its class and serializes the fields' values, which can be loaded only once the columns exist
 * again.
 */
#include "input/field_list.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/archive.h"
#include "common/dates.h"
#include "common/exceptions.h"
#include "common/progress.h"
#include "common/stringtable.h"
#include "input/input_result.h"
#include "input/input_services.h"
#include "input/tmpfile.h"
#include "join/related_tables.h"
#include "model/field.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "model/saved_field.h"

QR_IMPLEMENT_SERIAL(CQrOdbcFieldList, CQrObject, 7)

namespace {

// The text origin is what fixes the kind: ChangeColumnKind refuses such a field, so character and
// Boolean columns made with this default stay categorical.
std::unique_ptr<CQrField> MakeCategorical(const std::string& name, int number) {
    return std::make_unique<CQrQualityHashedField>(name, number, QrOriginText, 0, 1, 1);
}

// This origin lets ChangeColumnKind turn the field into another kind later, for instance when
// UpdateColumnKinds makes the numeric fields categorical.
std::unique_ptr<CQrField> MakeNumeric(const std::string& name, int number) {
    return std::make_unique<CQrQuantityField>(name, number, QrOriginNumberOrDate, 0, 1, 1, 1);
}

// The origin is the one numbers have, so a date column can change its kind too. The display format
// is built once, here, and stays with the field.
std::unique_ptr<CQrField> MakeDate(const std::string& name, int number) {
    auto field = std::make_unique<CQrDateQuantityField>(name, number, 0, 1, 1);
    field->SetOrigin(QrOriginNumberOrDate);
    field->SetSubtype(1);
    std::string format;
    BuildDateFormat(format);
    field->SetDisplayFormat(format);
    return field;
}

}  // namespace

// ---- column adapters
// ----------------------------------------------------------------------------------------

#define QR_ADAPTER_CONSTRUCTORS(Adapter, Base, Maker)                                                   \
    Adapter::Adapter(const std::string& name, int32_t sqlType, int fieldNumber) : Base(name, sqlType) { \
        SetAnalysisField(Maker(name, fieldNumber));                                                     \
    }                                                                                                   \
    Adapter::Adapter(const std::string& name, int32_t sqlType, std::unique_ptr<CQrField> field)         \
        : Base(name, sqlType) {                                                                         \
        SetAnalysisField(std::move(field));                                                             \
    }

// Each adapter gets two constructors: one makes the default field with the given maker, the other
// takes over a finished field, which MakeColumn uses for one restored from a saved definition.
QR_ADAPTER_CONSTRUCTORS(CQrOdbcCharField, COdbcCharField, MakeCategorical)
QR_ADAPTER_CONSTRUCTORS(CQrOdbcBinaryField, COdbcBinaryField, MakeNumeric)
QR_ADAPTER_CONSTRUCTORS(CQrOdbcDoubleField, COdbcDoubleField, MakeNumeric)
QR_ADAPTER_CONSTRUCTORS(CQrOdbcDecimalField, COdbcDecimalField, MakeNumeric)
QR_ADAPTER_CONSTRUCTORS(CQrOdbcDateField, COdbcField, MakeDate)
QR_ADAPTER_CONSTRUCTORS(CQrOdbcLongField, COdbcLongField, MakeNumeric)
QR_ADAPTER_CONSTRUCTORS(CQrOdbcNumericField, COdbcNumericField, MakeNumeric)
QR_ADAPTER_CONSTRUCTORS(CQrOdbcIntField, COdbcIntField, MakeNumeric)
QR_ADAPTER_CONSTRUCTORS(CQrOdbcBoolField, COdbcBoolField, MakeCategorical)
QR_ADAPTER_CONSTRUCTORS(CQrOdbcByteField, COdbcByteField, MakeNumeric)
QR_ADAPTER_CONSTRUCTORS(CQrOdbcFloatField, COdbcFloatField, MakeNumeric)

#undef QR_ADAPTER_CONSTRUCTORS

void CQrOdbcDateField::ExchangeValue(CFieldExchange& fx) {
    fx.ExchangeTimestamp(m_strQuotedName, m_value);
}

// Besides testing, this corrects the stored value: a year from 1 to 99 is moved into the 1900s, so
// 87 becomes 1987 and 5 becomes 1905. Year 0 is left alone. A second call changes nothing more, as
// the year is then above 99.
bool CQrOdbcDateField::IsValidDate() {
    if (m_value.year > 0 && m_value.year < 100) m_value.year = static_cast<int16_t>(1900 + m_value.year);
    return IsCivilDate(m_value.year, m_value.month, m_value.day);
}

// IsValidDate must run first because the texts below use the year it corrects. For display the
// field formats the date, and without a field the text stays empty. Otherwise a categorical field
// (kind bit 1) gets day, month and year as digits, so 5 March 1998 gives "05031998", and other
// fields get the day number in decimal.
std::string CQrOdbcDateField::GetValueText(bool display) {
    if (!IsValidDate()) return display ? "\\??" : "000000";
    std::string text;
    if (display) {
        if (m_pField) m_pField->FormatDateValue(m_value.year, m_value.month, m_value.day, text);
        return text;
    }
    if (m_pField && (m_pField->GetKind() & 1)) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%02d%02d%04d", m_value.day, m_value.month, m_value.year);
        return buffer;
    }
    return std::to_string(QrColumnDayNumber(m_value.year, m_value.month, m_value.day));
}

// Gives the same day number that GetValueText writes for a field that is not categorical. An
// invalid date becomes 0.0 here, where the text form has its own mark.
double CQrOdbcDateField::GetValueAsDouble() {
    if (!IsValidDate()) return 0.0;
    return static_cast<double>(QrColumnDayNumber(m_value.year, m_value.month, m_value.day));
}

// ---- COdbcFieldList --------------------------------------------------------------------------------------

COdbcFieldList::COdbcFieldList() = default;
COdbcFieldList::~COdbcFieldList() = default;

void COdbcFieldList::DeleteAllColumns() {
    m_columns.clear();
}

// Lets go of the columns without deleting them, so another owner must already hold them or they
// leak. The pointers are null by the time the vector is cleared.
void COdbcFieldList::ReleaseAllColumns() {
    for (auto& c : m_columns) (void)c.release();
    m_columns.clear();
}

// Takes ownership and answers the column's index. This equals the number MakeColumn gave the
// field, provided no other column was added in between.
int COdbcFieldList::AddColumn(std::unique_ptr<COdbcField> column) {
    m_columns.push_back(std::move(column));
    return static_cast<int>(m_columns.size() - 1);
}

void COdbcFieldList::ExchangeAllValues(CFieldExchange& fx) {
    for (auto& c : m_columns) c->ExchangeValue(fx);
}

void COdbcFieldList::NotifyAllColumns(CFieldExchange& fx) {
    for (auto& c : m_columns) c->NotifyValue(fx);
}

void COdbcFieldList::SetSavedFields(std::unique_ptr<CQrSavedFieldsList> saved) {
    m_pSaved = std::move(saved);
}

void COdbcFieldList::DeleteSavedFields() {
    m_pSaved.reset();
}

// A definition fits only when both name and SQL type agree, and the first fit wins. A column saved
// as integer that is now character data finds nothing and gets a default field from MakeColumn.
// The new field takes the number passed in, so columns may have changed places since saving.
std::unique_ptr<CQrField> COdbcFieldList::CreateFieldFromSaved(const std::string& name, int32_t sqlType,
                                                               int fieldNumber) const {
    const CQrSavedFieldsList* saved = GetSavedFields();
    if (!saved) return nullptr;
    for (int i = 0; i < saved->GetSize(); ++i) {
        const CQrSavedField* s = saved->GetAt(i);
        if (s && s->m_strName == name && s->m_nColumnType == static_cast<int16_t>(sqlType))
            return s->CreateField(fieldNumber);
    }
    return nullptr;
}

// Restores the columns without opening the source. The definitions are read but not dropped, since
// each creator looks up its own definition again and SerializeFieldData compares against them
// later. Without definitions the result is an empty list and true; after false the columns made so
// far remain.
bool COdbcFieldList::BuildFromSavedFields() {
    DeleteAllColumns();
    const CQrSavedFieldsList* saved = GetSavedFields();
    for (int i = 0; saved && i < saved->GetSize(); ++i) {
        const CQrSavedField* definition = saved->GetAt(i);
        if (!definition) return false;
        auto column = CreateColumnForType(definition->m_strName, definition->m_nColumnType);
        if (!column || !column->GetAnalysisField()) return false;
        AddColumn(std::move(column));
    }
    return true;
}

CQrField* COdbcFieldList::GetAnalysisField(int index) const {
    if (index < 0 || index >= GetSize()) return nullptr;
    return m_columns[static_cast<size_t>(index)]->GetAnalysisField();
}

// One use, If or Then, is enough to take part, but the excluded bit outweighs both: a field with
// Then use 1 and that bit set in its If word is left out.
bool COdbcFieldList::TakesPart(const CQrField* field) {
    return field && (field->GetIfUse() != 0 || field->GetThenUse() != 0) &&
           (field->GetIfUse() & CQrField::IfUseExcluded) == 0;
}

// Hashing is created for all the participating fields before the first table is resized, so a
// failure there leaves no field resized.
bool COdbcFieldList::PrepareAnalysisFields(CQrFieldContext& context) {
    if (!CreateFieldHashing()) return false;
    for (int i = 0; i < GetSize(); ++i) {
        CQrField* f = GetAnalysisField(i);
        if (TakesPart(f)) f->ResizeHashTables(context.GetRecordCount(), context.Thresholds().minCases);
    }
    return true;
}

// Works in two passes. First each participating field rebuilds its hashing, and those that answer
// true are collected; then their codes are rewritten in place, record by record. Cancelling in the
// second pass returns false with the earlier records already holding new codes and the later ones
// still the old, so the store is then mixed.
bool COdbcFieldList::RemapStoredCodes(CQrInputResult& context, CQrTmpFile& codesStore) {
    CQrNullPercentDialog* dialog = context.GetProgressDialog();
    // Without a dialog nothing can cancel the work, so the answer is true.
    auto ask = [dialog](int percent) {
        if (!dialog) return true;
        return dialog->IsNotCancelled() && dialog->SetPercent(percent);
    };
    std::vector<CQrField*> collected;
    for (int i = 0; i < GetSize(); ++i) {
        if (!ask(0)) return false;
        CQrField* f = GetAnalysisField(i);
        if (TakesPart(f) && f->RebuildValueHashing(context)) collected.push_back(f);
    }
    if (collected.empty()) return true;
    if (dialog) dialog->SetStepText(QrLoadString(IDS_QR_COPYING_FILES), false);
    codesStore.Rewind();
    const uint32_t records = context.GetRecordCount();
    const uint32_t width = codesStore.GetRecordWidth();
    for (uint32_t j = 0; j < records; ++j) {
        // With no records the loop is never entered, so the division is never by zero. Working in
        // double also keeps 100 * j from overflowing 32 bits.
        if (!ask(static_cast<int>(100.0 * j / records))) return false;
        if (width == 0) continue;
        // The cast comes before the product because the offset can pass 32 bits: record 3,000,000
        // at 2,000 bytes each starts at byte 6,000,000,000.
        uint8_t* row = codesStore.Locate(static_cast<uint64_t>(j) * width, width);
        for (CQrField* f : collected) {
            const int position = f->GetStorePosition();
            // A field whose position lies outside the record has no code to rewrite. Codes take
            // two bytes, so position 3 means bytes 6 and 7 of the row; memcpy avoids any demand on
            // the row's alignment.
            if (position < 0 || static_cast<uint32_t>(position) >= codesStore.GetItemsPerRecord()) continue;
            uint16_t code = 0;
            std::memcpy(&code, row + static_cast<size_t>(position) * 2, 2);
            f->RemapValueCode(code);
            std::memcpy(row + static_cast<size_t>(position) * 2, &code, 2);
        }
    }
    return true;
}

bool COdbcFieldList::BuildFromTables(CSqlRelatedTableList& tables) {
    // The old columns go first so that the new fields are numbered from 0 again.
    DeleteAllColumns();
    for (int t = 0; t < tables.GetTableCount(); ++t)
        if (!AddTableColumns(tables, t)) return false;
    return true;
}

// Null means that the list has no column for the type, or that its creator could not make one.
// Callers differ in how they take it: AddTableColumns removes the field from the table model,
// while BuildFromSavedFields gives up.
std::unique_ptr<COdbcField> COdbcFieldList::CreateColumnForType(const std::string& name, int32_t sqlType) {
    switch (sqlType) {
        case QrSqlChar:
        case QrSqlVarChar:
        case QrSqlWChar:
        case QrSqlWVarChar:
        case QrSqlWLongVarChar:
            return CreateCharColumn(name, sqlType);
        case QrSqlNumeric:
            return CreateNumericColumn(name, sqlType);
        case QrSqlDecimal:
            return CreateDecimalColumn(name, sqlType);
        case QrSqlInteger:
            return CreateLongColumn(name, sqlType);
        case QrSqlSmallInt:
            return CreateIntColumn(name, sqlType);
        case QrSqlFloat:
        case QrSqlDouble:
            return CreateDoubleColumn(name, sqlType);
        case QrSqlReal:
            return CreateFloatColumn(name, sqlType);
        case QrSqlDate:
        case QrSqlTime:
        case QrSqlTimestamp:
            return CreateDateColumn(name, sqlType);
        case QrSqlBit:
            return CreateBoolColumn(name, sqlType);
        case QrSqlTinyInt:
            return CreateByteColumn(name, sqlType);
        case QrSqlBinary:
        case QrSqlVarBinary:
            return CreateBinaryColumn(name, sqlType);
        default:
            return nullptr;
    }
}

bool COdbcFieldList::AddTableColumns(CSqlRelatedTableList& tables, int tableIndex) {
    CSqlRelatedTable* table = tables.GetTable(tableIndex);
    std::string prefix = table->GetName();
    // Only the part of the table name before this mark goes into column names: "Orders :: [main]"
    // gives "Orders" followed by the separator.
    const size_t owner = prefix.find(" :: [");
    if (owner != std::string::npos) prefix.resize(owner);
    prefix += m_strTableSeparator;

    for (int i = 0; i < table->GetFieldCount();) {
        CSqlRelatedField* field = table->GetField(i);
        // A joined field that is passed over stays in the table model, so the index has to move on
        // here, unlike after RemoveField below.
        if (PassesOverJoinedFields() && field->GetMarker() > 0) {
            ++i;
            continue;
        }
        // The test looks at the other tables' models, not at the columns made so far. If two
        // tables both have "Id", the first one's column is prefixed as well as the second's, and a
        // passed-over joined field still counts as a clash.
        bool clash = false;
        for (int t = 0; t < tables.GetTableCount() && !clash; ++t)
            if (t != tableIndex && tables.GetTable(t)->HasField(field->m_strName)) clash = true;
        const std::string name = clash ? prefix + field->m_strName : field->m_strName;
        auto column = CreateColumnForType(name, field->m_nType);
        if (!column) {
            // No column for this type: the field leaves the table model; the next one moves into place.
            tables.RemoveField(field);
            continue;
        }
        AddColumn(std::move(column));
        ++i;
    }
    return true;
}

// ---- CQrOdbcFieldList
// --------------------------------------------------------------------------------------

template <class Adapter>
std::unique_ptr<COdbcField> CQrOdbcFieldList::MakeColumn(const std::string& name, int32_t sqlType) {
    // The column's future index becomes the field number, so a column has to be added before the
    // next one is made. Running out of memory is answered with null rather than an exception.
    const int number = GetSize();
    try {
        if (auto field = CreateFieldFromSaved(name, sqlType, number))
            return std::make_unique<Adapter>(name, sqlType, std::move(field));
        return std::make_unique<Adapter>(name, sqlType, number);
    } catch (const std::bad_alloc&) {
        return nullptr;
    } catch (const CMemoryException&) {
        return nullptr;
    }
}

std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateCharColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrOdbcCharField>(n, t);
}
// Binary data gets no column in this list, so AddTableColumns takes such fields out of the table
// model.
std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateBinaryColumn(const std::string&, int32_t) {
    return nullptr;
}
std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateDoubleColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrOdbcDoubleField>(n, t);
}
std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateDecimalColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrOdbcDecimalField>(n, t);
}
std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateDateColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrOdbcDateField>(n, t);
}
std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateLongColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrOdbcLongField>(n, t);
}
std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateNumericColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrOdbcNumericField>(n, t);
}
std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateIntColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrOdbcIntField>(n, t);
}
std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateBoolColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrOdbcBoolField>(n, t);
}
std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateByteColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrOdbcByteField>(n, t);
}
std::unique_ptr<COdbcField> CQrOdbcFieldList::CreateFloatColumn(const std::string& n, int32_t t) {
    return MakeColumn<CQrOdbcFloatField>(n, t);
}

// The display name is copied before SetAnalysisField, which puts the new field in the old one's
// place; callers must fetch the field again afterwards. True is also the answer when
// CreateFieldOfKind gives no replacement and the old field stays. False means a bad index, no
// field or a text origin.
bool CQrOdbcFieldList::ChangeColumnKind(int index, int kindChoice) {
    if (index < 0 || index >= GetSize()) return false;
    COdbcField* column = GetAt(index);
    CQrField* field = column->GetAnalysisField();
    if (!field || field->GetOrigin() == QrOriginText) return false;
    if (auto replacement = field->CreateFieldOfKind(kindChoice)) {
        replacement->SetDisplayName(field->GetDisplayName());
        column->SetAnalysisField(std::move(replacement));
    }
    return true;
}

// Stops at the first field that fails; the fields after it are not asked to end their values.
bool CQrOdbcFieldList::EndFieldValues(CQrFieldContext& context) {
    for (int i = 0; i < GetSize(); ++i) {
        CQrField* f = GetAnalysisField(i);
        if (TakesPart(f) && !f->EndValues(context)) return false;
    }
    return true;
}

bool CQrOdbcFieldList::ReleaseFieldWorkData(CQrFieldContext& context) {
    for (int i = 0; i < GetSize(); ++i) {
        CQrField* f = GetAnalysisField(i);
        if (TakesPart(f) && !f->ReleaseWorkData(context)) return false;
    }
    return true;
}

// Called by PrepareAnalysisFields ahead of the resizing. Fields that take no part get no hashing.
bool CQrOdbcFieldList::CreateFieldHashing() {
    for (int i = 0; i < GetSize(); ++i) {
        CQrField* f = GetAnalysisField(i);
        if (TakesPart(f) && !f->CreateValueHashing()) return false;
    }
    return true;
}

// The definitions can go only after the build, because MakeColumn searches them for each new
// column. They are dropped after a failed build as well.
bool CQrOdbcFieldList::BuildFromSource(CSqlRelatedTableList& tables) {
    const bool result = BuildFromTables(tables);
    DeleteSavedFields();
    return result;
}

void CQrOdbcFieldList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // A list without columns that still holds the definitions of a loaded document (its source could
        // not be opened) writes them unchanged, so saving never loses the user's field setup.
        if (m_columns.empty() && m_pSaved && m_pSaved->GetSize() > 0) {
            ar << static_cast<const CObject*>(m_pSaved.get());
            return;
        }
        auto saved = std::make_unique<CQrSavedFieldsList>();
        bool complete = true;
        // Definitions are collected in column order, which SerializeFieldData relies on when it
        // compares names by position. One column without a field spoils the whole list: a null
        // object is written instead of a partial one.
        for (const auto& column : m_columns) {
            const CQrField* field = column->GetAnalysisField();
            if (!field) {
                complete = false;
                break;
            }
            auto s = std::make_unique<CQrSavedField>();
            s->m_nColumnType = static_cast<int16_t>(column->GetSqlType());
            field->SaveDefinition(*s);
            saved->Add(std::move(s));
        }
        m_pSaved.reset();
        if (!complete) {
            ar << static_cast<const CObject*>(nullptr);
            return;
        }
        // The list keeps the definitions just written, so after storing they match the columns in
        // number and order.
        m_pSaved = std::move(saved);
        ar << static_cast<const CObject*>(m_pSaved.get());
        return;
    }
    // The list owns its saved definitions: a damaged file naming an object read before in their place is
    // refused rather than giving that object a second owner.
    m_pSaved.reset();
    // An archive error while reading the definitions is not passed on: the list ends up without
    // any, and columns built later get default fields. Other exceptions still reach the caller.
    try {
        m_pSaved.reset(
            static_cast<CQrSavedFieldsList*>(ar.ReadOwnedObject(QR_RUNTIME_CLASS(CQrSavedFieldsList))));
    } catch (const CArchiveException&) {
        m_pSaved.reset();
    }
}

// The columns in this list belong to someone else, so they must be let go before the base
// destructor would delete them.
CQrOdbcFieldListTemp::~CQrOdbcFieldListTemp() {
    ReleaseAllColumns();
}

// ---- CQrFieldListHolder
// --------------------------------------------------------------------------------------

CQrFieldListHolder::CQrFieldListHolder(const QrServices* services) : m_pServices(services) {}
CQrFieldListHolder::~CQrFieldListHolder() = default;

// The list comes from the registered factory only for the access kind. Without services, without a
// factory, or when the factory gives null, the standard list is made. A failed allocation leaves
// as CMemoryException, so callers have one type to handle.
std::unique_ptr<COdbcFieldList> CQrFieldListHolder::MakeList(bool accessKind) const {
    std::unique_ptr<COdbcFieldList> list;
    try {
        if (accessKind && m_pServices) {
            if (auto factory = QrInputServices::Of(*m_pServices).accessFieldLists.load()) list = factory();
        }
        if (!list) list = std::make_unique<CQrOdbcFieldList>();
    } catch (const std::bad_alloc&) {
        throw CMemoryException();
    }
    if (!list) throw CMemoryException();
    return list;
}

// An empty list that still has saved definitions is kept, whatever the access kind, because the
// next build needs them to restore the user's field setup.
void CQrFieldListHolder::Reset(bool accessKind) {
    if (m_pList && m_pList->GetSize() == 0 && m_pList->GetSavedFields() &&
        m_pList->GetSavedFields()->GetSize() > 0)
        return;
    m_pList.reset();
    m_pList = MakeList(accessKind);
}

// The empty-as-value flag runs opposite to the two use flags: with all three chosen, value 1
// stores 1, 1 and 0, value 0 stores 0, 0 and 1, and value 2 clears all three. The result counts
// columns, including those without a field.
int CQrFieldListHolder::SetAllFlags(int value, bool ifUse, bool thenUse, bool emptyAsValue) {
    if (!m_pList) return 0;
    for (int i = 0; i < m_pList->GetSize(); ++i) {
        CQrField* f = m_pList->GetAnalysisField(i);
        if (!f) continue;
        if (ifUse) f->SetIfUse(value == 1 ? 1 : 0);
        if (thenUse) f->SetThenUse(value == 1 ? 1 : 0);
        if (emptyAsValue) f->SetEmptyAsValue(value == 0 ? 1 : 0);
    }
    return m_pList->GetSize();
}

// With resetCategorical set, categorical fields not of text origin go back to kind 0; otherwise
// each field that is not categorical yet becomes so. The field pointer is stale after
// ChangeColumnKind and is fetched anew for the next column.
void CQrFieldListHolder::UpdateColumnKinds(bool resetCategorical) {
    if (!m_pList) return;
    for (int i = 0; i < m_pList->GetSize(); ++i) {
        CQrField* f = m_pList->GetAnalysisField(i);
        if (!f) continue;
        const bool categorical = (f->GetKind() & 1) != 0;
        if (resetCategorical) {
            if (categorical && f->GetOrigin() != QrOriginText) m_pList->ChangeColumnKind(i, 0);
        } else if (!categorical) {
            // "Quality", the last entry of the field's kind list (3 for numbers, 2 for dates held as
            // numbers).
            std::vector<std::string> names;
            int current = 0;
            const int quality =
                f->GetKindChoices(names, current) && !names.empty() ? static_cast<int>(names.size()) - 1 : 3;
            m_pList->ChangeColumnKind(i, quality);
        }
    }
}

// Loading starts from a fresh list so that no old columns mix with the definitions read. Storing
// without a list makes an empty one first, so the archive has an entry for the later load to read.
void CQrFieldListHolder::Serialize(CArchive& ar, bool accessKind) {
    if (ar.IsLoading()) {
        m_pList.reset();
        m_pList = MakeList(accessKind);
    } else if (!m_pList) {
        m_pList = MakeList(accessKind);
    }
    m_pList->Serialize(ar);
}

// The values are written field after field with no names or count between them, so loading works
// only with the same columns in the same order. The columns must be rebuilt and the saved
// definitions still present; the size and name checks confirm the match before anything is read.
// If a field fails midway, the earlier ones already hold loaded values.
bool CQrFieldListHolder::SerializeFieldData(CArchive& ar, CQrInputResult& context) {
    if (!m_pList) return false;
    if (ar.IsStoring()) {
        for (int i = 0; i < m_pList->GetSize(); ++i) {
            CQrField* f = m_pList->GetAnalysisField(i);
            if (!f || !f->SerializeValues(ar, context)) return false;
        }
        return true;
    }
    const CQrSavedFieldsList* saved = m_pList->GetSavedFields();
    if (!saved || saved->GetSize() != m_pList->GetSize()) return false;
    // Every name is checked before any field reads its data (a damaged list may hold no definition at a
    // place).
    for (int i = 0; i < m_pList->GetSize(); ++i) {
        const CQrSavedField* definition = saved->GetAt(i);
        if (!definition || definition->m_strName != m_pList->GetAt(i)->GetName()) return false;
    }
    for (int i = 0; i < m_pList->GetSize(); ++i) {
        CQrField* f = m_pList->GetAnalysisField(i);
        if (!f || !f->SerializeValues(ar, context)) return false;
    }
    return true;
}
