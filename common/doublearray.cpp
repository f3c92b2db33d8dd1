#include "common/doublearray.h"

#include "common/archive.h"
#include "common/exceptions.h"

#include <vector>

QR_IMPLEMENT_SERIAL(CDoubleArray, CObject, 0)
QR_IMPLEMENT_DYNAMIC(CDateIndexArray, CObject)

void CDoubleArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        // The count is 16 bits wide: a longer array would be written with a wrapped count and read back
        // wrong, so it is refused.
        if (m_nSize > 0xFFFF)
            ar.ThrowArchiveException(CArchiveException::badIndex);
        ar << static_cast<uint16_t>(m_nSize);
        for (int i = 0; i < m_nSize; ++i)
            ar << m_pData[i];
        return;
    }
    uint16_t count;
    ar >> count;
    ar.CheckBytesAvailable(count, sizeof(double));
    SetSize(count);
    for (int i = 0; i < count; ++i)
        ar >> m_pData[i];
}

void CDateIndexArray::Serialize(CArchive&) {}
