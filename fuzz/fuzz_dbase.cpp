// Fuzz target: a dBase table's header, field descriptors and records.
//
// The input is the file. The table layer opens it (a malformed header is refused, never read past), reads
// every record and the text of every column, counts the deleted records and finds records by number; the
// reader then runs both reading passes into a test target and gives the browser's texts of a few records.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "fuzz/fuzz_reader.h"
#include "fuzz/fuzz_support.h"
#include "input/dbase_file.h"
#include "input/dbase_reader.h"
#include "tests/input/fake_target.h"

namespace {

constexpr uint32_t kMaxRecords = 2000;

void ReadTable(const std::string& path) {
    CQrDbaseTable table;
    if (!table.Open(path)) {
        qrfuzz::Require(table.GetRefusal() != CQrDbaseTable::kNone);
        return;
    }
    const CQrFileHeader& header = table.Header();
    qrfuzz::Require(header.m_nRecordLength > 0);
    for (const CQrDbfColumn& c : header.m_columns)
        qrfuzz::Require(c.offset >= 1 && c.offset + c.length <= header.m_nRecordLength);
    const uint32_t count = table.GetFileRecordCount();
    std::string rec;
    for (uint32_t i = 0; i < std::min(count, kMaxRecords); ++i) {
        if (!table.ReadFileRecord(i, rec)) break;
        qrfuzz::Require(rec.size() == header.m_nRecordLength);
        (void)CQrDbaseTable::IsDeletedRecord(rec);
        for (const CQrDbfColumn& c : header.m_columns) {
            (void)CQrDbaseTable::GetColumnText(rec, c);
            (void)CQrDbaseTable::GetCharText(rec, c);
            (void)CQrDbaseTable::GetNumberText(rec, c);
            (void)CQrDbaseTable::GetDateText(rec, c);
        }
    }
    if (count <= kMaxRecords && table.CountDeletedRecords()) {
        qrfuzz::Require(table.RecordCount() + table.DeletedCount() <= count);
        for (uint32_t n : {0u, 1u, 2u, table.RecordCount(), table.RecordCount() + 1}) {
            const uint32_t found = table.FindFileRecord(n);
            qrfuzz::Require(found <= count);
        }
    }
}

void ReadThroughReader(const std::string& path) {
    CQrDB_File reader(path, 0);
    qrtest::FakeTarget target;
    const int64_t n = qrfuzz::ReadBothPasses(reader, target, kMaxRecords);
    if (n < 0) return;
    std::vector<std::string> texts;
    for (uint32_t r = 1; r <= 3; ++r) {
        reader.GetRecordFieldTexts(texts, target, r, true);
        reader.GetRecordFieldTexts(texts, target, r, false);
        reader.GetRecordTexts(texts, target, r);
    }
    if (reader.MoveNext(true))
        for (int i = 0; i < 3 && reader.MoveNext(false); ++i) {
        }
    reader.GoToRecord(1);
    reader.GoToRecord(n + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qrfuzz::CScratchFile file(".dbf");
    const std::string& path = file.Write(data, size);
    try {
        ReadTable(path);
    } catch (const CException&) {
    }
    try {
        ReadThroughReader(path);
    } catch (const CException&) {
    }
    return 0;
}
