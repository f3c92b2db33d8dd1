// The file readers through the analysis context: registered with the reader registry, opened by the
// context, read into the context's sectioned stores.
#include "input/file_readers.h"

#include <gtest/gtest.h>

#include <set>

#include "common/services.h"
#include "input/input_result.h"
#include "input/input_services.h"
#include "input/text_chars.h"
#include "input/text_reader.h"
#include "model/condition.h"
#include "model/field_quantity.h"
#include "tests/input/dbf_fixture.h"
#include "tests/input/fake_target.h"
#include "tests/input/input_test_util.h"
#include "tests/support/shared_services.h"
#include "tests/support/test_support.h"

namespace {

using namespace qrtest;

// Ten records of the fixture's fields and an amount (100 per record number); records 3 and 8 deleted, the
// odd ones "Odd" and T, the even ones "Even" and F; the date of record i is date(i).
std::string AmountDbf(const char* (*date)(int)) {
    // Copied, so the shared kFields keeps its three columns and AMT, added here, gets index 3 in
    // this table alone.
    std::vector<FieldSpec> fields = kFields;
    fields.push_back({"AMT", 'N', 8});
    std::vector<std::string> records;
    for (int i = 1; i <= 10; ++i) {
        char amount[16];
        // The padding makes every amount exactly the 8 characters AMT declares, so that the text
        // can simply be appended to the record: record 10 gives four blanks and "1000".
        std::snprintf(amount, sizeof amount, "%8d", i * 100);
        records.push_back(Record(i == 3 || i == 8, i % 2 ? "Odd" : "Even", date(i), i % 2 ? 'T' : 'F') +
                          amount);
    }
    return MakeDbf(fields, records);
}

TEST(FileReaders, DbaseThroughTheContext) {
    QrRegisterFileReaders(qrtest::Services());
    ScratchDir dir;
    WriteBytes(dir / "t.dbf", AmountDbf([](int) { return "19990315"; }));
    CQr2InputResult context(qrtest::Services());
    ASSERT_TRUE(context.OpenDataSource((dir / "t.dbf").string(), QrSourceDbase));
    // Deleted records still count after the opening; the two of them drop out only with the read,
    // which leaves 8.
    EXPECT_EQ(context.GetRecordCount(), 10u);
    EXPECT_EQ(context.GetFieldCount(), 4);
    ASSERT_TRUE(context.ReadSourceWithProgress());
    EXPECT_EQ(context.GetRecordCount(), 8u);
    CQrReadingTarget& target = context.GetReadingTarget();
    // A field's place in the stores is a number of its own, not its index 3. The check for a
    // negative one has to come before the cast, which would turn -1 into 65535.
    const int amount = context.GetFieldAt(3)->GetStorePosition();
    ASSERT_GE(amount, 0);
    // 300 and 800 are absent because the kept records close up: row 2 holds file record 4, and row
    // 7 holds file record 10.
    const std::vector<double> expected = {100, 200, 400, 500, 600, 700, 900, 1000};
    for (uint32_t r = 0; r < 8; ++r)
        EXPECT_DOUBLE_EQ(target.MoveToRecord(r).ReadNumber(static_cast<uint16_t>(amount)), expected[r]);
}

// Reading, then preparing the analysis: the stores hold each kept record's codes and numbers, and every
// field's conditions cover exactly the values the stores use.
TEST(FileReaders, DbaseReadingThenPreparedAnalysis) {
    QrRegisterFileReaders(qrtest::Services());
    ScratchDir dir;
    // The date changes at record 6, so the kept records split evenly: 1, 2, 4 and 5 have the first
    // date, 6, 7, 9 and 10 the second.
    WriteBytes(dir / "t.dbf", AmountDbf([](int i) { return i < 6 ? "19990315" : "20000101"; }));
    CQr2InputResult context(qrtest::Services());
    ASSERT_TRUE(context.OpenDataSource((dir / "t.dbf").string(), QrSourceDbase));
    context.Thresholds().minCases = 3;  // every value of 4 records is a value of its own
    ASSERT_TRUE(context.ReadSourceWithProgress());
    ASSERT_EQ(context.GetRecordCount(), 8u);
    for (int i = 0; i < context.GetFieldCount(); ++i)
        ASSERT_TRUE(context.GetFieldAt(i)->PrepareAnalysis(context));

    // The kept file records 1, 2, 4, 5, 6, 7, 9, 10.
    struct Row {
        const char* city;
        const char* ok;
        double amount;
    };
    const Row expected[] = {{"Odd", "Yes", 100}, {"Even", "No", 200}, {"Even", "No", 400},
                            {"Odd", "Yes", 500}, {"Even", "No", 600}, {"Odd", "Yes", 700},
                            {"Odd", "Yes", 900}, {"Even", "No", 1000}};
    auto* city = dynamic_cast<CQrQualityField*>(context.GetFieldAt(0));
    auto* ok = dynamic_cast<CQrQualityField*>(context.GetFieldAt(2));
    auto* amount = dynamic_cast<CQrQuantityField*>(context.GetFieldAt(3));
    // The casts give null when a field is of another class, so this must hold before the pointers
    // are used below.
    ASSERT_TRUE(city && ok && amount);
    CQrReadingTarget& target = context.GetReadingTarget();
    std::set<uint16_t> intervalCodes;
    for (uint32_t r = 0; r < 8; ++r) {
        CQrRecordCells& row = target.MoveToRecord(r);
        const uint16_t cityCode =
            row.ReadCode(CQrRecordCells::CodesStore, static_cast<uint16_t>(city->GetStorePosition()));
        const uint16_t okCode =
            row.ReadCode(CQrRecordCells::CodesStore, static_cast<uint16_t>(ok->GetStorePosition()));
        EXPECT_EQ(city->GetValueText(cityCode), expected[r].city) << r;
        EXPECT_EQ(ok->GetValueText(okCode), expected[r].ok) << r;
        EXPECT_DOUBLE_EQ(row.ReadNumber(static_cast<uint16_t>(amount->GetStorePosition())),
                         expected[r].amount);
        // The amount's one store position serves two stores: the number itself is read above, the
        // code of its interval here.
        const uint16_t interval = row.ReadCode(CQrRecordCells::IntervalCodesStore,
                                               static_cast<uint16_t>(amount->GetStorePosition()));
        // The expected code is worked out from the known amount, so the test does not depend on
        // where the interval bounds fall.
        EXPECT_EQ(interval, amount->GetIntervalCode(expected[r].amount)) << r;
        intervalCodes.insert(interval);
    }
    // One value condition per dictionary code, in code order; the interval conditions, one per interval.
    for (const CQrQualityField* f : {city, ok}) {
        const CQrSingleConditionArray& conditions = f->GetConditions();
        // The sizes must agree before the loop, which uses i both as the condition's index and as
        // the value code whose text it looks up.
        ASSERT_EQ(conditions.GetSize(), f->GetValueCount()) << f->GetName();
        std::set<std::string> texts;
        for (int i = 0; i < conditions.GetSize(); ++i) {
            EXPECT_EQ(conditions.GetCondition(i)->GetValueCode(), i);
            texts.insert(f->GetValueText(i));
        }
        // Equal sizes and codes alone would not show that the texts are the right ones, so both
        // values of the field are looked for by name.
        EXPECT_TRUE(texts.count(f == city ? "Odd" : "Yes") && texts.count(f == city ? "Even" : "No"))
            << f->GetName();
    }
    ASSERT_NE(amount->GetIntervals(), nullptr);
    EXPECT_EQ(amount->GetConditions().GetSize(), amount->GetIntervals()->GetCount());
    // The set is ordered, so its last element is the highest code met; codes count from 0 and must
    // stay below the number of conditions.
    EXPECT_LT(*intervalCodes.rbegin(), amount->GetConditions().GetSize());
}

TEST(FileReaders, TextThroughTheContextOverSeveralStoreSections) {
    QrRegisterFileReaders(qrtest::Services());
    ScratchDir dir;
    // 300,000 records: the numbers store (two numbers, 16 bytes a record) spans three 2 MB sections.
    std::string csv;
    // The longest record, such as "b;299998;2" with its line end, takes 11 bytes, so 16 a record
    // spares the string any reallocation.
    csv.reserve(300000 * 16);
    // N repeats the record's own number, so a row taken from the wrong place in a section shows up
    // at once in the checks below.
    for (int i = 0; i < 300000; ++i)
        csv += (i % 3 ? "b;" : "a;") + std::to_string(i) + ";" + std::to_string(i % 7) + "\n";
    WriteBytes(dir / "big.csv", csv);
    auto def = std::make_unique<C_ASCII_File_Settings>();
    DefineSemicolonColumns(*def, {{kAsciiCategorical, "K"}, {kAsciiNumeric, "N"}, {kAsciiNumeric, "M"}}, 5);
    CQr2InputResult context(qrtest::Services());
    // The definition is handed over to the context; from here on the test looks at it through
    // GetTextSettings().
    context.SetTextSettings(std::move(def));
    CHeadlessTextReaderUi ui;
    QrInputServices::Of(qrtest::Services()).textReaderUi.Set(&ui);
    ASSERT_TRUE(context.OpenDataSource((dir / "big.csv").string(), QrSourceText));
    // Taken back as soon as the opening is over, so the read below runs with no UI set.
    QrInputServices::Of(qrtest::Services()).textReaderUi.Set(nullptr);
    EXPECT_EQ(ui.editedPaths.size(), 1u);  // a new definition is shown once
    ASSERT_NE(context.GetTextSettings(), nullptr);
    EXPECT_FALSE(context.GetTextSettings()->IsNeverCompared());
    EXPECT_EQ(context.GetRecordCount(), 300000u);
    ASSERT_TRUE(context.ReadSourceWithProgress());
    CQrReadingTarget& target = context.GetReadingTarget();
    const auto n = static_cast<uint16_t>(context.GetFieldAt(1)->GetStorePosition());
    const auto m = static_cast<uint16_t>(context.GetFieldAt(2)->GetStorePosition());
    // A 2 MB section holds 131,072 rows of 16 bytes, so new sections begin at records 131072 and
    // 262144. The chosen records lie on both sides of these bounds and at the two ends of the
    // file.
    for (uint32_t r : {0u, 1u, 131071u, 131072u, 131073u, 262143u, 262144u, 299999u}) {
        CQrRecordCells& row = target.MoveToRecord(r);
        EXPECT_DOUBLE_EQ(row.ReadNumber(n), r) << r;
        EXPECT_DOUBLE_EQ(row.ReadNumber(m), r % 7) << r;
    }
}

TEST(FileReaders, SameStoresWhateverTheIndexThreads) {
    ScratchDir dir;
    std::string csv;
    for (int i = 0; csv.size() < 3 * 1024 * 1024; ++i)
        csv += "value number " + std::to_string(i % 97) + ";" + std::to_string(i) + ".5;" +
               std::to_string(i % 13) + "\r\n";
    // One file serves all the processor counts, so a difference between the stores can only come
    // from how it was read.
    WriteBytes(dir / "p.csv", csv);
    C_ASCII_File_Settings def;
    DefineSemicolonColumns(def, {{kAsciiCategorical, "K"}, {kAsciiNumeric, "N"}, {kAsciiCategorical, "M"}},
                           5);
    def.m_Time = 1;  // compared once: no dialog
    std::vector<FakeRow> first;
    for (unsigned processors : {1u, 2u, 4u}) {
        CHeadlessTextReaderUi ui;
        CQrASCII_File reader((dir / "p.csv").string(), &def, 0x7FFF, 0, &ui);
        reader.SetProcessorCount(processors);
        reader.Prepare();
        FakeTarget target;
        ASSERT_TRUE(reader.Open(target));
        // The expected worker count is 0 for one or two processors, and one less than the
        // processors from three on: 4 give 3.
        EXPECT_EQ(reader.Engine()->File().LastWorkerCount(), processors >= 3 ? processors - 1 : 0u);
        // The target is given its record count between the opening, which makes the count known,
        // and the read that fills the rows.
        target.SetRecordCount(static_cast<uint32_t>(reader.GetRecordCount()));
        ASSERT_TRUE(reader.ReadSelectedFields(target));
        // The first round, with one processor, only supplies the reference rows; the rounds with 2
        // and 4 are compared with it.
        if (first.empty()) {
            first = target.rows;
            continue;
        }
        // The sizes are checked first because the loop indexes both vectors by the reference's
        // length.
        ASSERT_EQ(target.rows.size(), first.size());
        for (size_t r = 0; r < first.size(); ++r) ASSERT_EQ(target.rows[r].cells, first[r].cells) << r;
    }
}

}  // namespace
