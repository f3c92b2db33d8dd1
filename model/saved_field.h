// Saved field definitions: how the user set up each field (kind, display name, use in rules, empty
// handling), kept by the field list independently of the field objects so that the setup survives saving
// and reopening a document whose source is opened again later.
//
// Threading: used by the interface thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/object.h"

class CArchive;
class CQrField;

class CQrSavedField : public CObject {
    QR_DECLARE_SERIAL(CQrSavedField)
public:
    // Document piece: name (+ "_QD" for kind 2), display name, then column type, kind, subtype, origin,
    // empty-as-value flag, If-use flag and Then-use word as 16-bit words.
    void Serialize(CArchive& ar) override;

    // The analysis field this record describes, with the given field number; none for an unknown kind.
    std::unique_ptr<CQrField> CreateField(int fieldNumber) const;

    std::string m_strName;
    std::string m_strDisplayName;
    int16_t m_nColumnType = static_cast<int16_t>(0x8000);
    int16_t m_nKind = static_cast<int16_t>(0x8000);
    int16_t m_nOrigin = 0;
    int16_t m_nSubtype = 0;
    int32_t m_bEmptyAsValue = 0;
    int32_t m_bIfUse = 1;
    int32_t m_nThenUse = 1;
};

// The owned saved definitions of a field list. Document piece: the object-array form (count, then each
// record as an archived object).
class CQrSavedFieldsList : public CObject {
    QR_DECLARE_SERIAL(CQrSavedFieldsList)
public:
    void Serialize(CArchive& ar) override;
    int Add(std::unique_ptr<CQrSavedField> saved);
    void DeleteAll() { m_arrFields.clear(); }
    int GetSize() const { return static_cast<int>(m_arrFields.size()); }
    CQrSavedField* GetAt(int i) const { return m_arrFields[static_cast<size_t>(i)].get(); }

private:
    std::vector<std::unique_ptr<CQrSavedField>> m_arrFields;
};
