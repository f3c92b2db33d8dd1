#include "input/record_walks.h"

#include <gtest/gtest.h>

#include <set>

#include "input/text_chars.h"
#include "input/text_reader.h"
#include "tests/input/fake_target.h"
#include "tests/input/input_test_util.h"
#include "tests/laws/law_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace qrtest;

// Kind;Value;Other over `records` records, record 17 without a value.
std::string Csv(int records = 60) {
    std::string s;
    for (int i = 0; i < records; ++i) {
        s += (i % 3 == 0 ? "A;" : "B;");
        s += (i == 17 ? std::string() : std::to_string(i * 7 % 53) + "." + std::to_string(i % 10)) + ";";
        s += std::to_string(i % 5) + "\n";
    }
    return s;
}

class Walks : public ::testing::Test {
protected:
    void SetUp() override {
        WriteBytes(dir / "w.csv", Csv());
        C_ASCII_File_Settings def;
        DefineSemicolonColumns(
            def, {{kAsciiCategorical, "Kind"}, {kAsciiNumeric, "Value"}, {kAsciiNumeric, "Other"}}, 5);
        reader = std::make_unique<CQrASCII_File>((dir / "w.csv").string(), &def, 0x7FFF, 0, &ui);
        reader->Prepare();
        ASSERT_TRUE(reader->Open(target));
        target.context.minCases = 5;
        target.SetRecordCount(static_cast<uint32_t>(reader->GetRecordCount()));
        ASSERT_TRUE(reader->ReadSelectedFields(target));
    }

    ScratchDir dir;
    CHeadlessTextReaderUi ui;
    FakeTarget target;
    std::unique_ptr<CQrASCII_File> reader;
};

TEST_F(Walks, IntervalCodesFollowTheMergedIntervals) {
    auto* value = dynamic_cast<CQrQuantityField*>(target.fields[1].get());
    ASSERT_NE(value, nullptr);
    const uint16_t item = static_cast<uint16_t>(value->GetStorePosition());
    EXPECT_EQ(target.rows[17].ReadCode(CQrRecordCells::IntervalCodesStore, item), QR_CODE_MISSING);
    auto distinct = [&] {
        std::set<uint16_t> codes;
        for (auto& row : target.rows) codes.insert(row.ReadCode(CQrRecordCells::IntervalCodesStore, item));
        return codes.size();
    };
    const size_t before = distinct();
    ASSERT_TRUE(RewriteIntervalCodesInThread(target, nullptr));
    EXPECT_LT(distinct(), before);  // sparse intervals were merged
    for (uint32_t r = 0; r < 60; ++r) {
        const uint16_t code = target.rows[r].ReadCode(CQrRecordCells::IntervalCodesStore, item);
        if (r == 17) {
            EXPECT_EQ(code, QR_CODE_MISSING);  // a missing value keeps its code
            continue;
        }
        EXPECT_EQ(code, value->GetIntervalCode(target.rows[r].ReadNumber(item))) << r;
    }
    // Nothing left to merge: no record is touched.
    const auto rows = target.rows;
    EXPECT_TRUE(RewriteIntervalCodesInThread(target, nullptr));
    for (uint32_t r = 0; r < 60; ++r) EXPECT_EQ(target.rows[r].cells, rows[r].cells);
}

// Stores the target lends are read and rewritten in place, runs of rows side by side with each field's
// intervals counted in copies; the stores then hold what the record cursor leaves in them (after the
// reading, after the interval rewrite, and after a rewrite cancelled halfway), and the fields' intervals
// are the ones the cursor's walk counts.
TEST(WalksOverStores, LentStoresHoldWhatTheCursorWrites) {
    ScratchDir dir;
    // Several runs of rows in a rewrite, and stores of several sections in files (32-byte rows of
    // numbers: 65,536 to a section).
    constexpr uint32_t n = 140000;
    WriteBytes(dir / "w.csv", Csv(n));
    std::vector<CQuantityIntervals::Interval> intervals[2];
    struct Cancel : CQrNullPercentDialog {
        bool SetPercent(int percent) override { return percent < 60; }
    } cancel;
    std::vector<std::vector<uint8_t>> bytes[2];
    for (bool lend : {false, true}) {
        for (CQrNullPercentDialog* dialog :
             {static_cast<CQrNullPercentDialog*>(nullptr), static_cast<CQrNullPercentDialog*>(&cancel)}) {
            C_ASCII_File_Settings def;
            DefineSemicolonColumns(
                def, {{kAsciiCategorical, "Kind"}, {kAsciiNumeric, "Value"}, {kAsciiNumeric, "Other"}}, 5);
            CHeadlessTextReaderUi ui;
            CQrASCII_File reader((dir / "w.csv").string(), &def, 0x7FFF, 0, &ui);
            reader.SetBlockRecords(777);
            ASSERT_TRUE(reader.Prepare());
            StoreTarget target(lend, n);
            ASSERT_TRUE(reader.Open(target));
            target.context.minCases = n / 20;  // sparse intervals to merge
            target.SetRecordCount(static_cast<uint32_t>(reader.GetRecordCount()));
            ASSERT_TRUE(reader.ReadSelectedFields(target));
            for (int s = 0; s < 3; ++s) bytes[lend].push_back(target.Bytes(s, n));
            EXPECT_EQ(RewriteIntervalCodesInThread(target, dialog), dialog == nullptr);
            bytes[lend].push_back(target.Bytes(CQrRecordCells::IntervalCodesStore, n));
            if (dialog) continue;
            auto* value = dynamic_cast<CQrQuantityField*>(target.fields[1].get());
            ASSERT_NE(value, nullptr);
            const auto item = static_cast<uint16_t>(value->GetStorePosition());
            EXPECT_EQ(target.MoveToRecord(17).ReadCode(CQrRecordCells::IntervalCodesStore, item),
                      QR_CODE_MISSING);
            for (int i = 0; i < value->GetIntervals()->GetCount(); ++i)
                intervals[lend].push_back(value->GetIntervals()->GetInterval(i));
            CQrRecordCells& row = target.MoveToRecord(20);
            EXPECT_EQ(row.ReadCode(CQrRecordCells::IntervalCodesStore, item),
                      value->GetIntervalCode(row.ReadNumber(item)));
        }
    }
    ASSERT_EQ(bytes[0].size(), 8u);
    for (size_t k = 0; k < bytes[0].size(); ++k) EXPECT_EQ(bytes[1][k], bytes[0][k]) << k;
    EXPECT_NE(bytes[1][3], bytes[1][2]);  // the rewrite changed interval codes
    EXPECT_NE(bytes[1][7], bytes[1][3]);  // the cancel left some of them
    ASSERT_EQ(intervals[1].size(), intervals[0].size());
    ASSERT_FALSE(intervals[0].empty());
    for (size_t i = 0; i < intervals[0].size(); ++i) {
        EXPECT_EQ(intervals[1][i].count, intervals[0][i].count) << i;
        EXPECT_EQ(intervals[1][i].largest, intervals[0][i].largest) << i;
        EXPECT_EQ(intervals[1][i].smallest, intervals[0][i].smallest) << i;
    }
}

TEST_F(Walks, CancelStopsTheRewrite) {
    struct Cancel : CQrNullPercentDialog {
        bool SetPercent(int percent) override { return percent < 60; }
    } dialog;
    auto* value = dynamic_cast<CQrQuantityField*>(target.fields[1].get());
    ASSERT_NE(value, nullptr);
    const uint16_t item = static_cast<uint16_t>(value->GetStorePosition());
    auto before = target.rows;
    EXPECT_FALSE(RewriteIntervalCodesInThread(target, &dialog));
    // 50 × j ÷ 60 + 50 reaches 60 at record 12: records 0 to 11 carry the merged codes, the rest the old.
    bool laterChanged = false;
    for (uint32_t r = 0; r < 60; ++r) {
        const uint16_t code = target.rows[r].ReadCode(CQrRecordCells::IntervalCodesStore, item);
        if (r == 17) continue;  // the missing value
        if (r < 12)
            EXPECT_EQ(code, value->GetIntervalCode(target.rows[r].ReadNumber(item))) << r;
        else
            EXPECT_EQ(code, before[r].ReadCode(CQrRecordCells::IntervalCodesStore, item)) << r;
        if (r >= 12 && code != value->GetIntervalCode(target.rows[r].ReadNumber(item))) laterChanged = true;
    }
    EXPECT_TRUE(laterChanged);  // the merge did change codes that the cancel left unwritten
}

TEST_F(Walks, RuleValues) {
    auto* yField = dynamic_cast<CQrQuantityField*>(target.fields[1].get());
    auto* xField = dynamic_cast<CQrQuantityField*>(target.fields[2].get());
    ASSERT_NE(yField, nullptr);
    ASSERT_NE(xField, nullptr);
    std::vector<double> x, y;
    qrtest::TestLinearLaw constant(yField, yField);
    constant.type = QrLawConstant;
    ASSERT_TRUE(CollectRuleValues(target, constant.GetValueFields(), x, y));
    ASSERT_EQ(x.size(), 60u);
    for (double v : x) EXPECT_EQ(v, 0.0);
    EXPECT_DOUBLE_EQ(y[1], 7.1);

    qrtest::TestLinearLaw linear(yField, xField);
    linear.SetCondition(0, target.Code(0, 0));  // "A": records 0, 3, 6, ...
    ASSERT_TRUE(CollectRuleValues(target, linear.GetValueFields(), x, y));
    ASSERT_EQ(y.size(), 20u);
    EXPECT_DOUBLE_EQ(y[1], 21.3);  // record 3
    EXPECT_DOUBLE_EQ(x[1], 3.0);

    qrtest::TestLinearLaw hyperbola(yField, xField);
    hyperbola.type = QrLawHyperb;
    hyperbola.SetCondition(0, target.Code(0, 0));
    ASSERT_TRUE(CollectRuleValues(target, hyperbola.GetValueFields(), x, y));
    EXPECT_DOUBLE_EQ(x[1], 21.3);
    EXPECT_DOUBLE_EQ(y[1], 3.0);

    volatile int stop = 0;
    x = {42};
    EXPECT_TRUE(CollectRuleValues(target, linear.GetValueFields(), x, y, &stop));
    EXPECT_EQ(x, (std::vector<double>{42}));  // left as it was
}

}  // namespace
