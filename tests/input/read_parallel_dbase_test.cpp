// The dBase reader's passes give the same fields and stores whatever the number of workers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/archive.h"
#include "input/dbase_reader.h"
#include "tests/input/dbf_fixture.h"
#include "tests/input/fake_target.h"
#include "tests/input/input_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace qrtest;

// What one read leaves behind for comparison; ok stays false when preparing or opening fails.
struct DbfRead {
    bool ok = false;
    uint32_t stored = 0, deleted = 0, firstDeleted = 0, lastDeleted = 0;
    std::vector<FakeRow> rows;
    std::vector<uint8_t> values;
};

// 12,000 records over several blocks: deleted records now and then, cities with rare ones, dates with
// blanks and an impossible one, logical values, amounts with blanks.
std::string MixedDbf() {
    std::vector<FieldSpec> fields = kFields;
    fields.push_back({"AMT", 'N', 8});
    std::vector<std::string> records;
    for (int i = 0; i < 12000; ++i) {
        // Each "R" city occurs once, below the minimum of 4 cases ReadWith sets, while the 31 "C"
        // cities come back hundreds of times.
        const std::string city = i % 9 == 0 ? "R" + std::to_string(i) : "C" + std::to_string(i % 31);
        // The blank test comes first, so record index 970, which meets both conditions, is blank.
        // Other dates always have eight digits: index 1 gives 19510211.
        std::string date = i % 10 == 0   ? std::string(8, ' ')
                           : i % 97 == 0 ? std::string("20010231")
                                         : std::to_string(1950 + i % 60) + "0" + std::to_string(1 + i % 9) +
                                               std::to_string(10 + i % 18);
        const char ok = "TFYN ?"[i % 6];
        std::string amount = i % 8 == 0 ? std::string() : std::to_string((i * 31) % 5000) + ".25";
        // Pads on the left to the field's 8 characters: "31.25" gets three blanks and an empty
        // amount becomes all blanks. The min keeps the unsigned subtraction from wrapping.
        amount.insert(0, 8 - std::min<size_t>(8, amount.size()), ' ');
        records.push_back(Record(i % 50 == 3, city, date, ok) + amount);
    }
    return MakeDbf(fields, records);
}

DbfRead ReadWith(const std::filesystem::path& file, unsigned workers) {
    CQrDB_File reader(file.string(), 0x7FFF);
    reader.SetWorkerCount(workers);
    // 12,000 records make 16 blocks, the last one of 345 records.
    reader.SetBlockRecords(777);  // many blocks, deleted records on either side of their bounds
    DbfRead result;
    if (!reader.Prepare()) return result;
    FakeTarget target;
    target.context.minCases = 4;
    if (!reader.Open(target)) return result;
    target.SetRecordCount(static_cast<uint32_t>(reader.GetRecordCount()));
    result.ok = reader.ReadSelectedFields(target);
    result.stored = reader.GetStoredRecordCount();
    result.deleted = reader.DeletedCount();
    result.firstDeleted = reader.FirstDeleted();
    result.lastDeleted = reader.LastDeleted();
    result.rows = target.rows;
    CMemoryArchiveStream stream;
    {
        // The fields write one after the other into a single stream, so one comparison of bytes
        // covers all their values. The archive is closed before the bytes are taken.
        CArchive ar(stream, CArchive::store);
        for (auto& f : target.fields) f->SerializeValues(ar, target.context);
        ar.Close();
    }
    result.values = stream.GetData();
    return result;
}

TEST(ReadParallelDbase, SameFieldsAndStoresForAnyWorkerCount) {
    ScratchDir dir;
    WriteBytes(dir / "m.dbf", MixedDbf());
    // The read with one worker is the reference, and its counts are checked against known numbers
    // first, so that all reads being wrong alike would not pass.
    const DbfRead one = ReadWith(dir / "m.dbf", 1);
    ASSERT_TRUE(one.ok);
    // Indexes 3, 53 and so on to 11953 are deleted, one in 50, which makes 240. First and last are
    // numbered from 1, hence 4 and 11954.
    EXPECT_EQ(one.stored, 12000u - 240u);
    EXPECT_EQ(one.deleted, 240u);
    EXPECT_EQ(one.firstDeleted, 4u);
    EXPECT_EQ(one.lastDeleted, 11954u);
    for (unsigned workers : {2u, 3u, 8u}) {
        const DbfRead many = ReadWith(dir / "m.dbf", workers);
        ASSERT_TRUE(many.ok) << workers;
        EXPECT_EQ(many.stored, one.stored);
        EXPECT_EQ(many.deleted, one.deleted);
        EXPECT_EQ(many.firstDeleted, one.firstDeleted);
        EXPECT_EQ(many.lastDeleted, one.lastDeleted);
        EXPECT_EQ(many.values, one.values) << workers << " workers";
        ASSERT_EQ(many.rows.size(), one.rows.size());
        for (size_t r = 0; r < one.rows.size(); ++r)
            ASSERT_EQ(many.rows[r].cells, one.rows[r].cells) << workers << " workers, record " << r;
    }
}

}  // namespace
