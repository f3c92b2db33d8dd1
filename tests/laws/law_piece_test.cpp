// The document piece of a formula law: current and version-18 forms, damaged pieces, and the concrete
// laws through the reader.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

#include "common/archive.h"
#include "common/exceptions.h"
#include "laws/law.h"
#include "laws/multi_law.h"
#include "laws/two_field_laws.h"
#include "tests/laws/law_test_support.h"

namespace {

using qrtest::TestLinearLaw;

// Stores formula laws as document bytes, reads them back through QrReadFormulaLaw and checks both
// the exact layout and how damaged bytes are refused. MakeLaw supplies one law with known
// contents, the tests cut, patch or shorten its bytes, and Read or ReadCause feeds them to the
// reader with a chosen document version. The lookup turns stored column numbers back into the
// fixture's own fields, so pointers can be compared. Byte offsets used in the tests hold only for
// this law with its single exception serial. A second fixture further down repeats the round trip
// with the concrete law classes.
class LawPieceTest : public ::testing::Test {
protected:
    // Store positions 4 and 7 differ from columns 0 and 1 on purpose: the range entries are keyed
    // by store position and the lookup by column, so mixing up the two shows in the checks.
    LawPieceTest() {
        x->SetStorePosition(4);
        y->SetStorePosition(7);
        y->SetEmptyAsValue(1);
    }

    // Linear law y (column 1) from x (column 0): slope 2, intercept 3, no condition, exception [18],
    // ranges y: 10..20 sum 50, x: -1..4 sum 6.
    std::unique_ptr<TestLinearLaw> MakeLaw() {
        auto law = std::make_unique<TestLinearLaw>(y.get(), x.get(), 2, 3);
        law->accLevel = 0.975;
        law->caseCount = 40;
        law->exceptions.serials = {18};
        law->exceptions.exceptionCount = 1;
        // The arguments are entry, store position, minimum, maximum and sum, whereas the stored
        // entry holds the maximum first: this one reads back as 20, 10, 50 with key 7.
        law->valueRanges.SetBounds(0, 7, 10, 20, 50);
        law->valueRanges.SetBounds(1, 4, -1, 4, 6);
        return law;
    }

    // The archive must be used up completely after a successful read, so a reader that stops early
    // fails here even when the law itself looks right. When the reader throws, that check is
    // skipped and the exception passes to the caller.
    std::unique_ptr<CQrQuantityLaw> Read(const std::vector<uint8_t>& bytes, uint32_t version = 20) {
        CMemoryArchiveStream stream(bytes);
        CArchiveDocument document;
        document.m_nVersion = version;
        CArchive ar(stream, CArchive::load, &document);
        auto law = QrReadFormulaLaw(ar, lookup);
        EXPECT_EQ(ar.GetBytesRemaining(), 0u);
        return law;
    }

    // Gives the cause of the archive exception, or 0 when the piece was read without one. Other
    // exception types are not caught and fail the test.
    int ReadCause(const std::vector<uint8_t>& bytes, uint32_t version = 20) {
        try {
            Read(bytes, version);
        } catch (const CArchiveException& e) {
            return e.m_cause;
        }
        return 0;
    }

    std::unique_ptr<CQrQuantityField> x = qrtest::MakeNumber("x", 0);
    std::unique_ptr<CQrQuantityField> y = qrtest::MakeNumber("y", 1);
    // Columns other than 0 and 1 give null, which the reader must turn into badIndex. The lambda
    // reads x and y through this, so it sees the fixture's current fields.
    CQrLawFieldLookup lookup = [this](int column) -> CQrField* {
        return column == 0 ? static_cast<CQrField*>(x.get()) : column == 1 ? y.get() : nullptr;
    };
    // Laws of the linear type are created as TestLinearLaw here; the dynamic_cast checks in the
    // tests depend on it.
    qrtest::ScopedLawType linear{QrLawLinear, &TestLinearLaw::Create};
};

// The parameters follow the order of the entry, maximum before minimum, which is the reverse of
// SetBounds.
void ExpectRange(const CIntervalTable& table, int i, double max, double min, double sum, int key, int value) {
    const CIntervalTable::Entry& e = table.GetEntry(i);
    EXPECT_EQ(e.first, max);
    EXPECT_EQ(e.second, min);
    EXPECT_EQ(e.third, sum);
    EXPECT_EQ(e.key, key);
    EXPECT_EQ(e.value, value);
}

TEST_F(LawPieceTest, CurrentFormIsExactAndReadsBackEqual) {
    auto law = MakeLaw();
    const auto bytes = qrtest::StoreBytes([&](CArchive& ar) { QrWriteFormulaLaw(ar, *law); });
    // The 112 bytes are 34 up to the coefficients' end, 8 for the condition, 12 for the exceptions
    // with one serial, and 58 for the ranges. Another serial would add 4 bytes and move the range
    // count away from offset 54.
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(bytes[0], 0x23);
    EXPECT_EQ(bytes[1], 0x00);
    int32_t conditionField = 0;
    // Copied out with memcpy because offset 34 is not a multiple of 4. The value -1 means that the
    // law has no condition.
    std::memcpy(&conditionField, &bytes[34], 4);
    EXPECT_EQ(conditionField, -1);
    EXPECT_EQ(bytes[54], 2);  // the range entry count

    auto back = Read(bytes);
    ASSERT_NE(back, nullptr);
    auto* linear = dynamic_cast<TestLinearLaw*>(back.get());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->resultField, y.get());
    EXPECT_EQ(linear->argumentField, x.get());
    EXPECT_EQ(linear->accLevel, 0.975);
    EXPECT_EQ(linear->caseCount, 40u);
    EXPECT_EQ(linear->slope, 2);
    EXPECT_EQ(linear->intercept, 3);
    EXPECT_EQ(linear->conditionField, -1);
    EXPECT_EQ(linear->exceptions.serials, std::vector<uint32_t>{18});
    EXPECT_EQ(linear->GetExceptionCount(), 1u);
    EXPECT_EQ(linear->exceptions.minorCount, 0u);
    ExpectRange(linear->valueRanges, 0, 20, 10, 50, 7, 1);
    ExpectRange(linear->valueRanges, 1, 4, -1, 6, 4, 0);

    // Written again, the law gives the same bytes.
    EXPECT_EQ(qrtest::StoreBytes([&](CArchive& ar) { QrWriteFormulaLaw(ar, *back); }), bytes);
}

TEST_F(LawPieceTest, ConditionAndMinorCountRoundTrip) {
    auto law = MakeLaw();
    law->SetCondition(5, 3);
    law->exceptions.minorCount = 2;
    const auto bytes = qrtest::StoreBytes([&](CArchive& ar) { QrWriteFormulaLaw(ar, *law); });
    auto back = Read(bytes);
    EXPECT_EQ(back->conditionField, 5);
    EXPECT_EQ(back->conditionValue, 3);
    // The total adds both counts: 1 listed exception from MakeLaw plus 2 minor ones.
    EXPECT_EQ(back->GetTotalExceptionCount(), 3u);
}

// The condition set before writing must not reach the law read back: its words are cut out, so
// conditionField falls back to -1.
TEST_F(LawPieceTest, Version18FormHasNoConditionWordsNorRanges) {
    auto law = MakeLaw();
    law->SetCondition(5, 3);
    const auto current = qrtest::StoreBytes([&](CArchive& ar) { QrWriteFormulaLaw(ar, *law); });
    // The old form: the current one without the two condition words and the ranges.
    std::vector<uint8_t> old(current.begin(), current.begin() + 34);
    // Skips bytes 34 to 41, the two condition words, and stops before the range count at 54. That
    // leaves 34 + 12 = 46 bytes.
    old.insert(old.end(), current.begin() + 42, current.begin() + 54);
    ASSERT_EQ(old.size(), 46u);

    auto back = Read(old, 18);
    auto* linear = dynamic_cast<TestLinearLaw*>(back.get());
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->slope, 2);
    EXPECT_EQ(linear->intercept, 3);
    EXPECT_EQ(linear->conditionField, -1);
    EXPECT_EQ(linear->exceptions.serials, std::vector<uint32_t>{18});
    // The ranges stay as constructed.
    ExpectRange(linear->valueRanges, 0, -DBL_MAX, DBL_MAX, 0, 7, 1);
}

// Cuts at each length from 0 to 111, including those that fall exactly between two members, where
// a reader might otherwise take the piece for a complete one.
TEST_F(LawPieceTest, EveryTruncationIsRefusedAsDamage) {
    const auto bytes = qrtest::StoreBytes([&](CArchive& ar) { QrWriteFormulaLaw(ar, *MakeLaw()); });
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(ReadCause(cut), CArchiveException::endOfFile) << n;
    }
}

TEST_F(LawPieceTest, CountsAreCheckedBeforeAllocating) {
    const auto bytes = qrtest::StoreBytes([&](CArchive& ar) { QrWriteFormulaLaw(ar, *MakeLaw()); });
    auto patch32 = [&](size_t at, uint32_t value) {
        auto copy = bytes;
        std::memcpy(&copy[at], &value, 4);
        return copy;
    };
    // An exception count above the document's largest count, and one the remaining bytes cannot hold.
    EXPECT_EQ(ReadCause(patch32(46, 0xFFFFFFF0u)), CArchiveException::badIndex);
    // A count of 1000 passes the limit check but needs 4000 bytes of serials, while only 62 bytes
    // follow the count at offset 46.
    EXPECT_EQ(ReadCause(patch32(46, 1000)), CArchiveException::endOfFile);
    // A range count the remaining bytes cannot hold.
    auto ranges = bytes;
    // Changes only the low byte of the count. Three entries of 28 bytes need 84 bytes, but the
    // piece holds 56 for its two.
    ranges[54] = 3;
    EXPECT_EQ(ReadCause(ranges), CArchiveException::endOfFile);
}

TEST_F(LawPieceTest, UnknownTypesAndMissingFieldsAreRefused) {
    auto bytes = qrtest::StoreBytes([&](CArchive& ar) { QrWriteFormulaLaw(ar, *MakeLaw()); });
    // Each case overwrites one 16-bit word of an otherwise valid piece: offset 0 is the law type,
    // offsets 14 and 16 are the two field columns.
    struct Case {
        size_t at;
        uint16_t word;
        int cause;
    };
    const Case cases[] = {
        {0, 85, CArchiveException::badClass},  // no law has type 85
        {0, 5, CArchiveException::badClass},   // an if-then code is no formula law
        {0, 36, CArchiveException::badClass},  // no creator registered for parabolas here
        {14, 9, CArchiveException::badIndex},  // no field at column 9
        {16, 9, CArchiveException::badIndex},
    };
    // Has to be in place before the loop. The concrete law tests read parabolas without
    // registering anything, so type 36 would otherwise find a creator.
    qrtest::ScopedLawType noParabola{QrLawParabola, nullptr};
    for (const Case& c : cases) {
        auto copy = bytes;
        std::memcpy(&copy[c.at], &c.word, 2);
        EXPECT_EQ(ReadCause(copy), c.cause) << c.at << " " << c.word;
    }
}

}  // namespace

// The concrete laws through the piece reader: each kind reads back what it wrote.
namespace {

// Registers no test law, so the reader creates the concrete classes. The third field z serves the
// constant law, a condition and the three-field law.
class ConcreteLawPieceTest : public ::testing::Test {
protected:
    std::vector<uint8_t> Write(CQrQuantityLaw& law) {
        return qrtest::StoreBytes([&](CArchive& ar) { QrWriteFormulaLaw(ar, law); });
    }
    std::unique_ptr<CQrQuantityLaw> Read(const std::vector<uint8_t>& bytes) {
        CMemoryArchiveStream stream(bytes);
        CArchiveDocument document;
        document.m_nVersion = 20;
        CArchive ar(stream, CArchive::load, &document);
        auto law = QrReadFormulaLaw(ar, lookup);
        EXPECT_EQ(ar.GetBytesRemaining(), 0u);
        return law;
    }

    std::unique_ptr<CQrQuantityField> x = qrtest::MakeNumber("x", 0);
    std::unique_ptr<CQrQuantityField> y = qrtest::MakeNumber("y", 1);
    std::unique_ptr<CQrQuantityField> z = qrtest::MakeNumber("z", 2);
    CQrLawFieldLookup lookup = [this](int column) -> CQrField* {
        switch (column) {
            case 0:
                return x.get();
            case 1:
                return y.get();
            case 2:
                return z.get();
            default:
                return nullptr;
        }
    };
};

TEST_F(ConcreteLawPieceTest, TwoFieldLawsRoundTrip) {
    CQrLinearLaw linear(x.get(), y.get(), 2, 3);
    linear.exceptions.serials = {18};
    linear.exceptions.exceptionCount = 1;
    const auto bytes = Write(linear);
    // No bounds were set on this law, yet the size equals that of the test law with bounds: both
    // range entries are written either way.
    ASSERT_EQ(bytes.size(), 112u);
    EXPECT_EQ(bytes[0], 0x23);
    EXPECT_EQ(bytes[1], 0x00);

    std::vector<std::unique_ptr<CQrQuantityLaw>> laws;
    laws.push_back(std::make_unique<CQrLinearLaw>(x.get(), y.get(), 2, 3));
    laws.push_back(std::make_unique<CQrParabolaLaw>(x.get(), y.get(), 1, 0, 3));
    laws.push_back(std::make_unique<CQrHyperbLaw>(y.get(), x.get(), 12));
    laws.push_back(std::make_unique<CQrConstantLaw>(z.get(), 7));
    // Only the hyperbola gets a condition, so the loop covers laws with and without one.
    laws[2]->SetCondition(2, 4);
    for (auto& law : laws) {
        law->accLevel = 0.95;
        law->caseCount = 38;
        law->exceptions.minorCount = 1;
        const auto written = Write(*law);
        auto back = Read(written);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->GetType(), law->GetType());
        EXPECT_EQ(back->resultField, law->resultField);
        EXPECT_EQ(back->argumentField, law->argumentField);
        EXPECT_EQ(back->conditionField, law->conditionField);
        // Comparing the bytes also covers what is not checked singly, such as the coefficients,
        // the accuracy level and the minor count.
        EXPECT_EQ(Write(*back), written) << law->GetType();
    }
}

TEST_F(ConcreteLawPieceTest, ThreeFieldLawEndsAfterTheExceptionList) {
    auto law = CreateMultiLaw(QrLawMultiMAA, y.get(), x.get(), z.get(), x.get(), z.get(), 0, 0);
    ASSERT_NE(law, nullptr);
    // Without value ranges the writer adds no range count either, which is why the piece can end
    // with the serials.
    EXPECT_EQ(law->GetValueRanges(), nullptr);
    law->exceptions.serials = {5, 6};
    law->exceptions.exceptionCount = 2;
    const auto written = Write(*law);
    auto back = Read(written);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetType(), QrLawMultiMAA);
    EXPECT_EQ(back->exceptions.serials, (std::vector<uint32_t>{5, 6}));
    EXPECT_EQ(Write(*back), written);
    // Nothing follows the serial numbers.
    uint32_t last = 0;
    // Each serial takes 4 bytes, so the last 4 bytes must be the second serial, 6. A trailing
    // range count, even of zero, would change them.
    std::memcpy(&last, &written[written.size() - 4], 4);
    EXPECT_EQ(last, 6u);
}

}  // namespace
