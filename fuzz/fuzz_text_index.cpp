// Fuzz target: the record index of a mapped text file, on arbitrary bytes.
//
// The first byte chooses the encoding (bits 0-1), the text qualifier (bits 2-3: none, ", ', U+00E9) and a
// second qualifier to re-index with (bits 4-5); the rest is the file. The index must hold increasing
// offsets inside the file, no more records than it was sized for, and every record must read back ending
// in one line feed (one 16-bit unit for UTF-16) with no carriage return left in it.
#include <cstdint>
#include <string>

#include "common/exceptions.h"
#include "fuzz/fuzz_support.h"
#include "input/text_mapped_file.h"

namespace {

constexpr char32_t kQualifiers[4] = {0, U'"', U'\'', U'\x00E9'};

void CheckIndex(const C_ASCII_MappedFile& file) {
    const uint64_t size = file.GetFileSize();
    const uint64_t unit = file.UnitWidth();
    const uint64_t count = file.GetRecordCount64();
    qrfuzz::Require(count <= size / unit + 10);
    uint64_t previous = 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t offset = file.Offset(i);
        qrfuzz::Require(offset <= size && (i == 0 || offset > previous || offset == size));
        previous = offset;
    }
    std::string record;
    for (uint64_t i = 0; i < count; ++i) {
        qrfuzz::Require(file.ReadRecord(static_cast<int64_t>(i), record));
        if (unit == 1) {
            qrfuzz::Require(!record.empty() && record.back() == '\n');
            qrfuzz::Require(record.find('\r') == std::string::npos);
        } else {
            const size_t n = record.size();
            qrfuzz::Require(n >= 2 && n % 2 == 0 && record[n - 2] == '\n' && record[n - 1] == '\0');
            for (size_t k = 0; k < n; k += 2) qrfuzz::Require(!(record[k] == '\r' && record[k + 1] == '\0'));
        }
        (void)file.RawRecord(i);
    }
    qrfuzz::Require(!file.ReadRecord(static_cast<int64_t>(count), record));
    qrfuzz::Require(file.ReadRecord(-1, record) && record.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qrfuzz::CScratchFile scratch(".txt");
    qrfuzz::CFuzzInput input(data, size);
    const uint8_t setting = input.Take();
    const std::string& path = scratch.Write(input.Rest(), input.RestSize());
    try {
        C_ASCII_MappedFile file;
        file.SetProcessorCount(1 + (setting >> 6));
        file.Open(path, setting & 3, kQualifiers[(setting >> 2) & 3]);
        CheckIndex(file);
        file.BuildIndex(kQualifiers[(setting >> 4) & 3]);
        CheckIndex(file);
    } catch (const CException&) {
    }
    return 0;
}
