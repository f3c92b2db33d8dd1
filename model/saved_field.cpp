/*
 * Stores field setups in a document, reads them back and builds analysis fields from them.
 * Serialize works in both directions, chosen by IsStoring, so its two halves must keep the same
 * order and word sizes. Loading a list replaces what it held. CreateField turns a record into the
 * field class that its kind selects.
 */
#include "model/saved_field.h"

#include <new>

#include "common/dates.h"
#include "model/field_archive.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"

QR_IMPLEMENT_SERIAL(CQrSavedField, CObject, 7)
QR_IMPLEMENT_SERIAL(CQrSavedFieldsList, CObject, 7)

namespace {
// Lives only in the document: saving adds it to a copy of the name and loading cuts it off, so
// repeated saving does not pile it up.
constexpr char kDateNumberSuffix[] = "_QD";
}

void CQrSavedField::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        QrStoreString(ar, m_nKind == QrKindDateNumber ? m_strName + kDateNumberSuffix : m_strName);
        QrStoreString(ar, m_strDisplayName);
        QrStoreWord(ar, static_cast<uint16_t>(m_nColumnType));
        QrStoreWord(ar, static_cast<uint16_t>(m_nKind));
        QrStoreWord(ar, static_cast<uint16_t>(m_nSubtype));
        QrStoreWord(ar, static_cast<uint16_t>(m_nOrigin));
        QrStoreWord(ar, static_cast<uint16_t>(m_bEmptyAsValue));
        QrStoreWord(ar, static_cast<uint16_t>(m_bIfUse));
        QrStoreWord(ar, static_cast<uint16_t>(m_nThenUse));
        return;
    }
    m_strName = QrLoadString(ar);
    m_strDisplayName = QrLoadString(ar);
    // The cast restores the sign: the initial value -32768 is stored as 0x8000 and becomes -32768
    // again.
    m_nColumnType = static_cast<int16_t>(QrLoadWord(ar));
    m_nKind = static_cast<int16_t>(QrLoadWord(ar));
    m_nSubtype = static_cast<int16_t>(QrLoadWord(ar));
    m_nOrigin = static_cast<int16_t>(QrLoadWord(ar));
    m_bEmptyAsValue = QrLoadWord(ar);
    m_bIfUse = QrLoadWord(ar);
    m_nThenUse = QrLoadWord(ar);
    // Must wait until the kind is read, as the name comes first in the document. The size test
    // keeps size() - 3 from wrapping on short names; "Start_QD" becomes "Start", and a name
    // without the ending is kept.
    if (m_nKind == QrKindDateNumber && m_strName.size() >= 3 &&
        m_strName.compare(m_strName.size() - 3, 3, kDateNumberSuffix) == 0)
        m_strName.resize(m_strName.size() - 3);
}

std::unique_ptr<CQrField> CQrSavedField::CreateField(int fieldNumber) const {
    std::unique_ptr<CQrField> field;
    try {
        switch (m_nKind) {
            case QrKindNumeric:
                field = std::make_unique<CQrQuantityField>(m_strName, fieldNumber, m_nOrigin, m_bEmptyAsValue,
                                                           m_bIfUse, m_nThenUse, m_nSubtype);
                break;
            case QrKindCategorical:
                field = std::make_unique<CQrQualityHashedField>(m_strName, fieldNumber, m_nOrigin,
                                                                m_bEmptyAsValue, m_bIfUse, m_nThenUse);
                break;
            case QrKindDateNumber:
                field = std::make_unique<CQrDateQuantityField>(m_strName, fieldNumber, m_bEmptyAsValue,
                                                               m_bIfUse, m_nThenUse);
                break;
            case QrKindDateSplit:
                field = std::make_unique<CQrDateField>(m_strName, fieldNumber, m_bEmptyAsValue, m_bIfUse,
                                                       m_nThenUse, m_nSubtype);
                break;
            default:
                return nullptr;
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory gives the same null as an unknown kind, so callers have one result
        // to test.
        return nullptr;
    }
    field->SetDisplayName(m_strDisplayName);
    return field;
}

int CQrSavedFieldsList::Add(std::unique_ptr<CQrSavedField> saved) {
    m_arrFields.push_back(std::move(saved));
    return GetSize() - 1;
}

void CQrSavedFieldsList::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(m_arrFields.size());
        for (const auto& saved : m_arrFields) ar.WriteObject(saved.get());
        return;
    }
    DeleteAll();
    const uint64_t n = ar.ReadCount();
    // Each record is at least an object tag (2 bytes), two strings and seven words.
    ar.CheckCount(n, 2 + 2 + 14);
    // Space for the whole list is taken once, so emplace_back below does not reallocate and cannot
    // throw before the raw pointer has an owner.
    m_arrFields.reserve(static_cast<size_t>(n));
    for (uint64_t i = 0; i < n; ++i) {
        // Owned here: a field the document names a second time is refused, never owned twice.
        CObject* object = ar.ReadOwnedObject(QR_RUNTIME_CLASS(CQrSavedField));
        m_arrFields.emplace_back(static_cast<CQrSavedField*>(object));
    }
}
