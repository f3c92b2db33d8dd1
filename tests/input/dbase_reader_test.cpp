/*
 * Writes small dBase files into a scratch directory, whole or damaged on purpose, and runs the
 * reader over them against an in-memory target. Open gives the target its columns, the test then
 * sets the record count, and ReadSelectedFields fills the rows that are read back as codes,
 * numbers or texts. Rows of the target count from 0, while the reader's text calls and GoToRecord
 * count from 1. A message sink collects the boxes for damaged files, and a recording dialog
 * follows the progress and can cancel a read.
 */
#include "input/dbase_reader.h"

#include <gtest/gtest.h>

#include <functional>

#include "common/message_sink.h"
#include "tests/input/dbf_fixture.h"
#include "tests/input/fake_target.h"
#include "tests/input/input_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace qrtest;

class RecordingDialog : public CQrNullPercentDialog {
public:
    std::vector<int> percents;
    // A negative value lets the reading run to its end. With cancelAt = 30, SetPercent returns
    // true for 29 and false from 30 on.
    int cancelAt = -1;
    bool SetPercent(int percent) override {
        percents.push_back(percent);
        return cancelAt < 0 || percent < cancelAt;
    }
};

// CITY C(8), NOTE M(10), DATE D(8), OK L(1), AMT N(8); 10 records, 3 and 8 deleted.
std::string TenRecords() {
    std::vector<FieldSpec> fields = kFields;
    fields.push_back({"AMT", 'N', 8});
    const char* cities[] = {"Paris", "Rome", "Oslo", "Paris", "Rome",
                            "Paris", "Oslo", "Bern", "Rome",  "Paris"};
    const char* dates[] = {"19990315", "20000101", "19990315", "20410707", "        ",
                           "19990315", "20000101", "20000101", "19990315", "20000101"};
    const char oks[] = {'t', 'N', 'Y', 'F', '?', ' ', 'T', 'y', 'n', '1'};
    const char* amounts[] = {"   12.50", "1,234.50", "       7", "        ", "     3.0",
                             "    -2.5", "      10", "       0", "     100", "     0.5"};
    std::vector<std::string> records;
    // i counts from 0, so 2 and 7 mark file records 3 and 8. Record covers the four fields of
    // kFields, and the amount follows as the fifth.
    for (int i = 0; i < 10; ++i)
        records.push_back(Record(i == 2 || i == 7, cities[i], dates[i], oks[i]) + amounts[i]);
    return MakeDbf(fields, records);
}

// The display form shows a date field's calendar dates as dates; digits that name a day its month does not
// have are shown as the field holds them, never as a date.
TEST(DbaseReader, ADayItsMonthDoesNotHaveIsShownAsTheFieldHoldsIt) {
    ScratchDir dir;
    const char* dates[] = {"20210305", "20210230", "20210431"};
    std::vector<std::string> records;
    for (const char* date : dates) records.push_back(Record(false, "Paris", date, 'T'));
    WriteBytes(dir / "t.dbf", MakeDbf(kFields, records));
    CQrDB_File reader((dir / "t.dbf").string(), 0x7FFF);
    ASSERT_TRUE(reader.Prepare());
    FakeTarget target;
    ASSERT_TRUE(reader.Open(target));
    target.SetRecordCount(3);
    ASSERT_TRUE(reader.ReadSelectedFields(target));
    std::vector<std::string> texts;
    reader.GetRecordFieldTexts(texts, target, 1, true);
    // The file has four fields but gives three texts: the memo field NOTE gets no column, so index
    // 1 is DATE.
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[1].find("2021"), std::string::npos);
    EXPECT_NE(texts[1], "20210305");
    // Records count from 1 here and dates from 0, hence r - 1: record 2 is 30 February and record
    // 3 is 31 April.
    for (uint32_t r : {2u, 3u}) {
        reader.GetRecordFieldTexts(texts, target, r, true);
        EXPECT_EQ(texts[1], dates[r - 1]);
    }
}

TEST(DbaseReader, ReadsEveryFieldTypeAndSkipsDeletedRecords) {
    ScratchDir dir;
    WriteBytes(dir / "t.dbf", TenRecords());
    CQrDB_File reader((dir / "t.dbf").string(), 0x7FFF);
    ASSERT_TRUE(reader.Prepare());
    FakeTarget target;
    ASSERT_TRUE(reader.Open(target));
    ASSERT_EQ(target.GetFieldCount(), 4u);
    EXPECT_EQ(target.fields[0]->GetName(), "CITY");
    EXPECT_EQ(target.sqlTypes, (std::vector<int16_t>{1, 9, -7, 8}));
    // Deleted records still count here; they are dropped while reading.
    EXPECT_EQ(reader.GetRecordCount(), 10);
    target.SetRecordCount(10);

    RecordingDialog dialog;
    reader.SetProgressDialog(&dialog);
    ASSERT_TRUE(reader.ReadSelectedFields(target));
    EXPECT_EQ(reader.GetStoredRecordCount(), 8u);
    // The reader lowers the count set above from 10 to the 8 records it kept.
    EXPECT_EQ(target.GetRecordCount(), 8u);
    EXPECT_EQ(reader.DeletedCount(), 2u);
    EXPECT_EQ(reader.FirstDeleted(), 3u);
    EXPECT_EQ(reader.LastDeleted(), 8u);
    EXPECT_EQ(dialog.percents.front(), 0);
    // Integer arithmetic: 50 * 7 / 8 is 43, so the last report is 93 and not 100.
    EXPECT_EQ(dialog.percents.back(), 50 + 50 * 7 / 8);

    // Stored values: the records that are not deleted, in order.
    const std::vector<double> amounts = {12.5, 1234.5, 0, 3.0, -2.5, 10, 100, 0.5};
    // The blank amount of file record 4 is stored as 0 in row 2, and the comma in 1,234.50 is
    // taken as a thousands separator.
    for (uint32_t r = 0; r < 8; ++r) EXPECT_DOUBLE_EQ(target.Number(r, 3), amounts[r]) << r;
    // The same city gives the same code, different cities different ones.
    const int paris = target.Code(0, 0), rome = target.Code(1, 0);
    EXPECT_NE(paris, rome);
    EXPECT_EQ(target.Code(2, 0), paris);  // file record 4
    EXPECT_EQ(target.Code(3, 0), rome);   // file record 5
    EXPECT_EQ(target.Code(6, 0), rome);   // file record 9
    // Logical values become Yes / No: records t, N, F, ?, blank, T, n, 1.
    const int yes = target.Code(0, 2), no = target.Code(1, 2);
    EXPECT_NE(yes, no);
    // Y and y stand in the deleted records 3 and 8, so they are not among the values checked here.
    const std::vector<int> logical = {yes, no, no, no, no, yes, no, yes};
    for (uint32_t r = 0; r < 8; ++r) EXPECT_EQ(target.Code(r, 2), logical[r]) << r;

    // Positions count only the records that are not deleted.
    std::vector<std::string> texts;
    reader.GetRecordFieldTexts(texts, target, 5, false);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Paris");  // file record 6
    EXPECT_EQ(texts[1], "15031999");
    EXPECT_EQ(texts[2], "No");
    EXPECT_EQ(texts[3], "-2.5");
    reader.GetRecordFieldTexts(texts, target, 7, false);
    EXPECT_EQ(texts[0], "Rome");  // file record 9
    reader.GetRecordFieldTexts(texts, target, 2, false);
    // The separator is dropped but the trailing zero stays, so the text follows the digits of the
    // field and not the shortest form of 1234.5.
    EXPECT_EQ(texts[3], "1234.50");
    reader.GetRecordTexts(texts, target, 1);
    EXPECT_EQ(texts[0], "Paris");
    reader.GetRecordTexts(texts, target, 2);
    EXPECT_EQ(texts[0], "Rome");
    reader.GetRecordTexts(texts, target, 3);
    EXPECT_EQ(texts[0], "Paris");  // file record 3 is deleted

    std::vector<std::string> selected;
    reader.GetSelectedFieldTexts(
        selected, target, {target.fields[0]->GetStorePosition(), target.fields[2]->GetStorePosition()}, 1);
    EXPECT_EQ(selected, (std::vector<std::string>{"Paris", "Yes"}));

    // GoToRecord counts the file's records, deleted ones included: 10 is accepted although 8 are
    // stored, while 0 and 11 are refused.
    EXPECT_TRUE(reader.GoToRecord(10));
    EXPECT_FALSE(reader.GoToRecord(11));
    EXPECT_FALSE(reader.GoToRecord(0));
}

TEST(DbaseReader, SelectionLeavesRecordsEmpty) {
    ScratchDir dir;
    WriteBytes(dir / "t.dbf", TenRecords());
    CQrDB_File reader((dir / "t.dbf").string(), 0x7FFF);
    // Prepare is not called in this test, so Open has to manage without it.
    FakeTarget target;
    ASSERT_TRUE(reader.Open(target));
    target.SetRecordCount(10);
    target.selection = true;
    target.excludedRecords = {1};
    ASSERT_TRUE(reader.ReadSelectedFields(target));
    // Selection numbers count from 0, so the second record, Rome, is left out. It keeps its row,
    // and the rows behind it do not move up.
    EXPECT_EQ(target.Code(1, 0), 0);  // the empty value
    EXPECT_DOUBLE_EQ(target.Number(0, 3), 12.5);
}

// A refused header is named in the one box the reader shows: which field of the header is wrong.
TEST(DbaseReader, ARefusedHeaderSaysWhatIsWrong) {
    ScratchDir dir;
    const std::string good = TenRecords();
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* reason;
    };
    // An undamaged file has a header of 32 + 5 * 32 + 1 = 193 bytes, records of 36 bytes and 554
    // bytes in all. A header length of 60000 therefore points past the end, and a record length of
    // 3 ends inside CITY, which takes bytes 1 to 8 of a record.
    const Case cases[] = {
        {"cut in the header", [](std::string& b) { b.resize(20); },
         "shorter than the 32 bytes of a dBase header"},
        {"record length 0", [](std::string& b) { Put16(b, 10, 0); }, "record length of 0 (bytes 10-11)"},
        {"header length 20", [](std::string& b) { Put16(b, 8, 20); },
         "header length its header gives (bytes 8-9)"},
        {"header length 60000", [](std::string& b) { Put16(b, 8, 60000); }, "reach past the end of the file"},
        {"record length 3", [](std::string& b) { Put16(b, 10, 3); },
         "a field reaches past the record length"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string bytes = good;
        c.damage(bytes);
        WriteBytes(dir / "bad.dbf", bytes);
        RecordingMessageSink sink;
        // Set up before the reader exists, so that boxes from both Prepare and Open land in this
        // sink.
        ScopedMessageSink scoped(sink);
        CQrDB_File reader((dir / "bad.dbf").string(), 0);
        reader.Prepare();
        FakeTarget target;
        EXPECT_FALSE(reader.Open(target));
        const auto boxes = sink.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        // rfind with start 0 can match at position 0 alone, so this tests how the text begins.
        EXPECT_EQ(
            boxes[0].text.rfind("The dBase file \"" + (dir / "bad.dbf").string() + "\" cannot be read: ", 0),
            0u)
            << boxes[0].text;
        EXPECT_NE(boxes[0].text.find(c.reason), std::string::npos) << boxes[0].text;
    }
}

TEST(DbaseReader, RefusedHeaderAndCancel) {
    ScratchDir dir;
    std::string bad = TenRecords();
    Put16(bad, 10, 0);
    WriteBytes(dir / "bad.dbf", bad);
    CQrDB_File refused((dir / "bad.dbf").string(), 0);
    EXPECT_TRUE(refused.Prepare());  // the file opens ...
    FakeTarget t1;
    EXPECT_FALSE(refused.Open(t1));  // ... but its header is refused
    EXPECT_EQ(refused.GetRecordCount(), -1);

    CQrDB_File missing((dir / "none.dbf").string(), 0);
    EXPECT_FALSE(missing.Prepare());
    EXPECT_EQ(missing.GetStateWord(), 1u);

    WriteBytes(dir / "t.dbf", TenRecords());
    CQrDB_File reader((dir / "t.dbf").string(), 0x7FFF);
    FakeTarget target;
    ASSERT_TRUE(reader.Open(target));
    target.SetRecordCount(10);
    RecordingDialog dialog;
    // The first report of 30 or more makes the dialog return false, and ReadSelectedFields hands
    // the cancel on as its own false result.
    dialog.cancelAt = 30;
    reader.SetProgressDialog(&dialog);
    EXPECT_FALSE(reader.ReadSelectedFields(target));
}

}  // namespace

namespace {

// A file cut short (records missing at its end, or its last record cut) is read as far as it goes and
// warned of, naming how many records it holds of how many it should; a whole file gives no box.
TEST(DbaseReader, AFileCutShortIsWarnedOf) {
    const std::string whole = TenRecords();  // 10 records of 36 bytes and the end-of-file mark
    const size_t record = 36;
    struct Case {
        const char* what;
        std::string bytes;
        int64_t records;      // the complete records in the file
        std::string warning;  // empty: no box
    };
    std::string noCount = whole;
    // Clears the low half of the count; the high half is already 0 for ten records, so the reader
    // cannot take the 10 from the header.
    Put16(noCount, 4, 0);
    // The header takes 193 bytes. Cutting the end mark and 5 bytes more leaves 355 bytes of
    // records: 9 whole ones of 36 and 31 bytes over. In the last case the header gives no count,
    // so the single byte left of record 10 is what makes the expected number 10.
    const Case cases[] = {
        {"whole", whole, 10, ""},
        {"whole without the end mark", whole.substr(0, whole.size() - 1), 10, ""},
        {"a header without a count", noCount, 10, ""},
        {"two records missing", whole.substr(0, whole.size() - 1 - 2 * record), 8,
         "it holds 8 of the 10 records"},
        {"the last record cut", whole.substr(0, whole.size() - 1 - 5), 9, "it holds 9 of the 10 records"},
        {"cut after one byte of a record", noCount.substr(0, noCount.size() - 1 - record + 1), 9,
         "it holds 9 of the 10 records"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ScratchDir dir;
        WriteBytes(dir / "t.dbf", k.bytes);
        RecordingMessageSink sink;
        ScopedMessageSink scoped(sink);
        CQrDB_File reader((dir / "t.dbf").string(), 0x7FFF);
        ASSERT_TRUE(reader.Prepare());
        FakeTarget target;
        ASSERT_TRUE(reader.Open(target));
        EXPECT_EQ(reader.GetRecordCount(), k.records);
        target.SetRecordCount(static_cast<uint32_t>(k.records));
        ASSERT_TRUE(reader.ReadSelectedFields(target));
        const auto boxes = sink.Boxes();
        if (k.warning.empty()) {
            // The streamed text is evaluated only when the check fails, so front() is not reached
            // on an empty list.
            EXPECT_TRUE(boxes.empty()) << boxes.front().text;
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(k.warning), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("t.dbf"), std::string::npos) << boxes[0].text;
    }
}

}  // namespace
