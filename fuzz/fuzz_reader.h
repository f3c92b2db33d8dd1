// Shared step of the reader fuzz targets: opens a reader over a test target and runs both reading passes.
// Fuzz-thread only.
#pragma once

#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "input/database_file.h"
#include "tests/input/fake_target.h"

namespace qrfuzz {

// Prepares and opens the reader and reads every record through both passes into the target. Answers the
// record count, or -1 when the reader refused the file or it holds more than maxRecords records.
inline int64_t ReadBothPasses(CQrDatabaseFile& reader, qrtest::FakeTarget& target, uint32_t maxRecords) {
    if (!reader.Prepare() || !reader.Open(target)) return -1;
    const int64_t n = reader.GetRecordCount();
    Require(n >= 0);
    if (n > maxRecords) return -1;
    target.SetRecordCount(static_cast<uint32_t>(n));
    reader.ReadSelectedFields(target);
    return n;
}

}  // namespace qrfuzz
