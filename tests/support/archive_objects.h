// Documents' objects written to bytes and read back through the archive, as a document file stores them
// (class name and all). Test-thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/archive.h"

namespace qrtest {

// The bytes the archive writes for `object`.
inline std::vector<uint8_t> StoredObject(const CObject& object) {
    CMemoryArchiveStream stream;
    CArchive ar(stream, CArchive::store);
    ar.WriteObject(&object);
    ar.Close();
    return stream.GetData();
}

// The object the archive reads from `bytes` (its archive exceptions pass through).
inline std::unique_ptr<CObject> LoadedObject(const std::vector<uint8_t>& bytes) {
    CMemoryArchiveStream in(bytes);
    CArchive ar(in, CArchive::load);
    return std::unique_ptr<CObject>(ar.ReadObject(nullptr));
}

}  // namespace qrtest
