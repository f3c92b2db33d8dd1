/*
 * Checks how the base reader runs a derived reader's two passes, collecting field values and then
 * storing record codes, against a fake target. SizedField reports a hash size chosen by the test,
 * which decides how ReadSelectedFields splits the fields into batches. StepReader logs the fields
 * each pass sees and steps the progress, and RecordingDialog keeps the percents that arrive after
 * scaling. The tests compare these logs with the expected batches, then cover a selection with no
 * usable field, scaling set by hand and the state words that file errors give.
 */
#include "input/database_file.h"

#include <gtest/gtest.h>

#include "tests/input/fake_target.h"
#include "tests/support/file_error_cases.h"

namespace {

// A field whose hash tables take a fixed size, recording what the passes do with it.
class SizedField : public CQrQualityHashedField {
public:
    SizedField(const std::string& name, int number, uint64_t bytes)
        : CQrQualityHashedField(name, number, QrOriginText, 0, 1, 1), m_bytes(bytes) {}
    uint64_t GetHashMemorySize(uint32_t, uint32_t) const override { return m_bytes; }
    // Left empty so that the size reported above only steers the batching and no such memory is
    // taken here.
    void ResizeHashTables(uint32_t, uint32_t) override {}
    bool AddValueText(std::string_view) override {
        ++added;
        return true;
    }
    bool EndValues(CQrFieldContext&) override { return true; }
    bool StoreRecordText(CQrRecordCells&, std::string_view) override {
        ++stored;
        return true;
    }
    int added = 0, stored = 0;

private:
    uint64_t m_bytes;
};

class RecordingDialog : public CQrNullPercentDialog {
public:
    std::vector<int> percents;
    // Returning true means no cancel, so a pass runs to its end.
    bool SetPercent(int percent) override {
        percents.push_back(percent);
        return true;
    }
};

// A reader whose passes step the progress at the start, the middle and the end and log the fields they
// see taking part.
class StepReader : public CQrDatabaseFile {
public:
    StepReader() : CQrDatabaseFile("src", 0x7FFF) {}
    std::vector<std::vector<size_t>> collected, storedBatches;

    bool CollectFieldValues(CQrReadingTarget& t) override {
        StepProgress(0);
        StepProgress(25);
        std::vector<size_t> in;
        // Only exclusion is tested, so a field with neither use set is still collected.
        for (size_t i = 0; i < t.GetFieldCount(); ++i)
            if (!CQrReadingTarget::IsExcluded(*t.GetField(i))) {
                in.push_back(i);
                t.GetField(i)->AddValueText("x");
            }
        collected.push_back(in);
        m_nRecordCount = 3;
        return StepProgress(50);
    }
    bool StoreRecordCodes(CQrReadingTarget& t) override {
        StepProgress(50);
        StepProgress(75);
        std::vector<size_t> in;
        // A negative store position keeps a field out of this pass, whether it has no use or
        // belongs to another batch.
        for (size_t i = 0; i < t.GetFieldCount(); ++i)
            if (t.GetField(i)->GetStorePosition() >= 0) {
                in.push_back(i);
                t.GetField(i)->StoreRecordText(t.MoveToRecord(0), "x");
            }
        storedBatches.push_back(in);
        return StepProgress(100);
    }
};

// Each field claims 512 MiB. Two make 1 GiB and share a batch; a third would make 1.5 GiB, so four
// fields need two batches.
TEST(ReaderBase, BatchesStayUnderTheHashBound) {
    qrtest::FakeTarget target;
    for (int i = 0; i < 4; ++i)
        target.Add(std::make_unique<SizedField>("F" + std::to_string(i), i, 536870912));
    target.recordCount = 3;
    StepReader reader;
    RecordingDialog dialog;
    reader.SetProgressDialog(&dialog);
    reader.SetProgressScaling(1.0, 0.0);
    ASSERT_TRUE(reader.ReadSelectedFields(target));
    EXPECT_EQ(reader.collected, (std::vector<std::vector<size_t>>{{0, 1}, {2, 3}}));
    EXPECT_EQ(reader.storedBatches, (std::vector<std::vector<size_t>>{{0, 1}, {2, 3}}));
    EXPECT_EQ(target.storesCreated, 1);
    EXPECT_EQ(target.storesRewound, 1);
    // Two batches halve the steps and the fraction is dropped: the first 25 becomes 12.5 and
    // arrives as 12. Between passes the percent repeats but never falls back.
    EXPECT_EQ(dialog.percents, (std::vector<int>{0, 12, 25, 25, 37, 50, 50, 62, 75, 75, 87, 100}));
    // Batching sets fields aside for a time. Afterwards none may stay excluded or lack a store
    // position, and counts of one show that no field was handled in two batches.
    for (auto& f : target.fields) {
        EXPECT_FALSE(CQrReadingTarget::IsExcluded(*f));
        EXPECT_GE(f->GetStorePosition(), 0);
        EXPECT_EQ(static_cast<SizedField&>(*f).added, 1);
        EXPECT_EQ(static_cast<SizedField&>(*f).stored, 1);
    }
    // The scaling is restored.
    EXPECT_EQ(reader.GetProgressScale(), 1.0);
    EXPECT_EQ(reader.GetProgressOffset(), 0.0);
}

TEST(ReaderBase, OneBatchAndFieldsThatTakeNoPart) {
    qrtest::FakeTarget target;
    for (int i = 0; i < 3; ++i) target.Add(std::make_unique<SizedField>("F" + std::to_string(i), i, 1000));
    target.fields[1]->SetIfUse(0);
    target.fields[1]->SetThenUse(0);
    StepReader reader;
    RecordingDialog dialog;
    reader.SetProgressDialog(&dialog);
    ASSERT_TRUE(reader.ReadSelectedFields(target));
    EXPECT_EQ(reader.collected, (std::vector<std::vector<size_t>>{{0, 1, 2}}));  // field 1 is not excluded
    EXPECT_EQ(reader.storedBatches, (std::vector<std::vector<size_t>>{{0, 2}}));
    EXPECT_EQ(dialog.percents, (std::vector<int>{0, 25, 50, 50, 75, 100}));
}

// The numbering fails before any pass runs or any store is made.
TEST(ReaderBase, NoFieldTakesPart) {
    qrtest::FakeTarget target;
    target.Add(std::make_unique<SizedField>("F", 0, 10));
    target.fields[0]->SetIfUse(0);
    target.fields[0]->SetThenUse(0);
    StepReader reader;
    EXPECT_FALSE(reader.ReadSelectedFields(target));  // the numbering's answer
    EXPECT_TRUE(reader.collected.empty());
    EXPECT_EQ(target.storesCreated, 0);
}

TEST(ReaderBase, StepProgressAndStateWords) {
    StepReader reader;
    EXPECT_TRUE(reader.StepProgress(30));  // no dialog
    RecordingDialog dialog;
    reader.SetProgressDialog(&dialog);
    reader.SetProgressScaling(0.5, 50);
    reader.StepProgress(30);
    // 30 * 0.5 + 50 = 65.
    EXPECT_EQ(dialog.percents, (std::vector<int>{65}));
    for (const qrtest::FileErrorCase& c : qrtest::FileErrorCases()) {
        reader.SetStateFromCause(c.cause);
        EXPECT_EQ(reader.GetStateWord(), c.kind) << c.cause;
    }
}

}  // namespace
