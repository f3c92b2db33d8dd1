// Type-code names, the creator registry and the document piece of the formula laws.
#include <map>
#include <mutex>

#include "common/archive.h"
#include "common/exceptions.h"
#include "laws/law.h"
#include "model/field_quantity.h"
#include "model/quantity_intervals.h"

// ---- kind names -----------------------------------------------------------------------------------------

namespace {

// Indexed by type code minus 86 and in the order of QrLawType: code 98 gives index 12, "ADA". A
// new variant needs its suffix at the matching place.
constexpr const char* kMultiSuffixes[] = {
    "AAA", "MAA",  "AAM",   "MAM",    "SAS",  "MSS", "ASM",   "MSM",  "AMA", "MMA",
    "AMM", "MMM",  "ADA",   "MDA",    "ADM",  "MDM", "AD2",   "ASD2", "MD2", "MSD2",
    "MS",  "MDA1", "SqrtM", "SqrtMD", "2MAA", "MM",  "SqrMM", "SD2",
};
// This catches a missing or surplus suffix, but not two suffixes in the wrong order.
static_assert(std::size(kMultiSuffixes) == kQrLastMultiLawType - kQrFirstMultiLawType + 1);

}  // namespace

const char* QrMultiLawSuffix(uint16_t type) {
    return QrIsMultiLawType(type) ? kMultiSuffixes[type - kQrFirstMultiLawType] : nullptr;
}

const char* QrLawKindName(uint16_t type) {
    switch (type) {
        case QrLawConstant:
            return "ConstantLaw";
        case QrLawLinear:
            return "LinearLaw";
        case QrLawParabola:
            return "ParabolaLaw";
        case QrLawHyperb:
            return "HyperbLaw";
        case QrLawQuality:
            return "QualityLaw";
        case QrLawQualityMono:
            return "QualityMonoLaw";
        default:
            return type == QrLawMulti || QrIsMultiLawType(type) ? "MultiLaw" : "";
    }
}

// ---- registry -------------------------------------------------------------------------------------------

namespace {

// The mutex guards the map; both accessors below hold it while they touch the creators.
struct LawRegistry {
    std::mutex mutex;
    std::map<uint16_t, CQrLawCreator> creators;
};

// Built on first use, so registrars of any file may run before or after this one's statics.
LawRegistry& Registry() {
    // A function-local static is initialised once even when several threads arrive together.
    static LawRegistry registry;
    return registry;
}

}  // namespace

void QrRegisterLawType(uint16_t type, CQrLawCreator creator) {
    LawRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    // A null creator removes the entry, so the map holds no null pointers and the type counts as
    // unregistered again.
    if (creator)
        registry.creators[type] = creator;
    else
        registry.creators.erase(type);
}

CQrLawCreator QrFindLawCreator(uint16_t type) {
    LawRegistry& registry = Registry();
    std::lock_guard lock(registry.mutex);
    const auto it = registry.creators.find(type);
    // The pointer is copied out while the lock is held.
    return it == registry.creators.end() ? nullptr : it->second;
}

std::unique_ptr<CQrGeneralLaw> QrCreateLaw(const CQrLawCreateArgs& args) {
    // The lock is already released when the creator runs, so a creator may use the registry itself
    // without deadlocking on the non-recursive mutex.
    const CQrLawCreator creator = QrFindLawCreator(args.type);
    return creator ? creator(args) : nullptr;
}

// ---- document piece -------------------------------------------------------------------------------------

uint32_t QrLawDocumentVersion(const CArchive& ar) {
    // An archive with no document attached is taken to be in the current layout.
    return ar.m_pDocument ? ar.m_pDocument->m_nVersion : kQrCurrentDocumentVersion;
}

namespace {

// The smallest number of bytes one value-range entry takes: three doubles and two words.
constexpr uint64_t kRangeEntryBytes = 3 * 8 + 2 + 2;
// A serial number is at least a 32-bit count.
constexpr uint64_t kSerialBytes = 4;

}  // namespace

void CQrQuantityLaw::SerializeConditionWords(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << conditionField << conditionValue;
    } else if (QrLawDocumentVersion(ar) >= kQrLawRangesVersion) {
        ar >> conditionField >> conditionValue;
    }
}

// Storing and loading are two halves of one layout: minor count, serial count, serials, then the
// ranges if the law has any. A change to one half needs the same change in the other.
void CQrQuantityLaw::SerializeLaw(CArchive& ar) {
    CIntervalTable* ranges = GetValueRanges();
    if (ar.IsStoring()) {
        WriteArchiveCount(ar, exceptions.minorCount);
        WriteArchiveUnsigned(ar, static_cast<uint32_t>(exceptions.serials.size()));
        for (uint32_t serial : exceptions.serials) WriteArchiveCount(ar, serial);
        if (ranges) {
            const int count = ranges->GetCount();
            ar << static_cast<uint16_t>(count);
            for (int i = 0; i < count; ++i) {
                const CIntervalTable::Entry& entry = ranges->GetEntry(i);
                // These three doubles come back as maximum, minimum and sum, in that order.
                ar << entry.first << entry.second << entry.third << static_cast<uint16_t>(entry.key)
                   << static_cast<uint16_t>(entry.value);
            }
        }
        return;
    }

    exceptions.minorCount = ReadArchiveUnsigned(ar);
    const uint32_t listed = ReadArchiveUnsigned(ar);
    // The count comes from the file, so it is checked before the vector is sized from it.
    ar.CheckCount(listed, kSerialBytes);
    // The serials go to a local vector first; a read that throws midway leaves the law's old list
    // in place.
    std::vector<uint32_t> serials(listed);
    for (uint32_t& serial : serials) serial = ReadArchiveUnsigned(ar);
    exceptions.serials = std::move(serials);
    // The exception count is not stored on its own but follows from the list: 3 serials read give
    // a count of 3.
    exceptions.exceptionCount = static_cast<uint32_t>(exceptions.serials.size());

    // Documents before the ranges version end here, as does the piece of a law without a range
    // table.
    if (!ranges || QrLawDocumentVersion(ar) < kQrLawRangesVersion) return;
    uint16_t count = 0;
    ar >> count;
    ar.CheckCount(count, kRangeEntryBytes);
    // The law made one entry for each field it ranges over, keyed by the field's store position: the
    // entries read must be those, or a record would be read at a position the stores do not have.
    if (count != ranges->GetCount()) ar.ThrowArchiveException(CArchiveException::badIndex);
    // The entries are collected in a new table that replaces the law's own only after the last one
    // has been read and matched.
    CIntervalTable table(count);
    for (int i = 0; i < count; ++i) {
        double maximum = 0, minimum = 0, sum = 0;
        uint16_t position = 0, emptyAsValue = 0;
        ar >> maximum >> minimum >> sum >> position >> emptyAsValue;
        // The key was stored as an unsigned word; the cast restores its sign, so 65535 compares as
        // -1.
        if (static_cast<int16_t>(position) != ranges->GetEntry(i).key)
            ar.ThrowArchiveException(CArchiveException::badIndex);
        table.SetEntry(i, static_cast<int16_t>(position), emptyAsValue, 0, 0);
        // The file holds the maximum first, whereas SetBounds takes the minimum first.
        table.SetBounds(i, static_cast<int16_t>(position), minimum, maximum, sum);
    }
    *ranges = std::move(table);
}

// Writes the header, the formula part and the common part in the order in which QrReadFormulaLaw
// reads them.
void QrWriteFormulaLaw(CArchive& ar, CQrQuantityLaw& law) {
    ar << law.GetType() << law.accLevel;
    WriteArchiveCount(ar, law.caseCount);
    ar << static_cast<uint16_t>(QrLawFieldColumn(law.resultField))
       << static_cast<uint16_t>(QrLawFieldColumn(law.argumentField));
    law.SerializeFormula(ar);
    law.SerializeLaw(ar);
}

std::unique_ptr<CQrQuantityLaw> QrReadFormulaLaw(CArchive& ar, const CQrLawFieldLookup& fields) {
    uint16_t type = 0;
    double accLevel = 0;
    ar >> type >> accLevel;
    const uint32_t caseCount = ReadArchiveCount(ar);
    uint16_t resultColumn = 0, argumentColumn = 0;
    ar >> resultColumn >> argumentColumn;
    // Only 33 to 36 and 86 to 113 pass; a base code such as 37 is refused before a creator is
    // looked up.
    if (!QrIsFormulaLawType(type)) ar.ThrowArchiveException(CArchiveException::badClass);

    CQrField* result = fields ? fields(resultColumn) : nullptr;
    CQrField* argument = fields ? fields(argumentColumn) : nullptr;
    if (!result || !argument) ar.ThrowArchiveException(CArchiveException::badIndex);

    std::unique_ptr<CQrGeneralLaw> made = QrCreateLaw({type, result, argument});
    // The cast of a null pointer gives null, so the test below covers a missing creator, refused
    // fields and a law of another class alike.
    auto* law = dynamic_cast<CQrQuantityLaw*>(made.get());
    if (!law || law->GetType() != type) ar.ThrowArchiveException(CArchiveException::badClass);
    // Ownership moves to the derived type here. If a later read throws, owned destroys the
    // half-read law.
    std::unique_ptr<CQrQuantityLaw> owned(law);
    made.release();

    // The lookup is passed on because the formula part may name further fields by column.
    law->ReadFormula(ar, fields);
    law->accLevel = accLevel;
    law->caseCount = caseCount;
    law->SerializeLaw(ar);
    return owned;
}
