/*
 * Writes and reads a string array through one archive method; loading checks the stored count
 * before it drops the old contents and sizes the array anew.
 */
#include "common/orvarr.h"

#include "common/archive.h"

void COrvStringArray::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar.WriteCount(static_cast<uint64_t>(GetSize()));
        for (const std::string& text : *this)
            ar.WriteString(text);
        return;
    }
    const uint64_t count = ar.ReadCount();
    ar.CheckCount(count, 1);   // every string takes at least its length byte
    RemoveAll();
    SetSize(static_cast<int>(count));
    for (int i = 0; i < static_cast<int>(count); ++i)
        ElementAt(i) = ar.ReadString();
}
