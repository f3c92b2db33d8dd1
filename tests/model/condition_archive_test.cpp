/*
 * Saves conditions to an archive in memory, then checks the words written and what loading them
 * gives back. Saved produces the bytes, Words turns them into numbers that can be compared with
 * literals, and Loaded resolves them through a condition context. The written form is the number
 * of parts, followed by two words for each part: the field number and a position or value code.
 * Because positions are stored, loading needs fields whose conditions already exist, so the
 * fixture prepares them before each test.
 */
#include <gtest/gtest.h>

#include "common/archive.h"
#include "model/condition_date.h"
#include "model/conjunction.h"
#include "tests/model/condition_test_support.h"

using namespace qrtest;

namespace {

// The archive is closed and leaves its scope before the bytes are taken, so nothing it may still
// buffer is absent from the result.
std::vector<uint8_t> Saved(const CQrCondition& condition) {
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        condition.Save(ar);
        ar.Close();
    }
    return stream.GetData();
}

// Joins byte pairs low byte first: 0xF0, 0x3F becomes 0x3FF0. An odd last byte is dropped.
std::vector<uint16_t> Words(const std::vector<uint8_t>& bytes) {
    std::vector<uint16_t> words;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(static_cast<uint16_t>(bytes[i] | bytes[i + 1] << 8));
    return words;
}

// Returns null when a field or position cannot be resolved, and lets the CArchiveException through
// when the words themselves cannot be read.
CQrConditionPtr Loaded(const std::vector<uint8_t>& bytes, const CQrConditionContext& context) {
    CMemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load);
    return QrLoadCondition(ar, context);
}

// One field of every kind: a categorical field with value parts (field 0), a number (field 1), a split
// date (field 2), another categorical field (field 3).
class ConditionArchive : public ::testing::Test, protected EveryKindFields {
protected:
    void SetUp() override { Read(); }
};

TEST_F(ConditionArchive, DocumentWordsOfEachKind) {
    EXPECT_EQ(Words(Saved(CQrYesCondition())), std::vector<uint16_t>{0});
    CQrQualityHashedField field2{"F", 2, QrOriginText, 0, 1, 1};
    EXPECT_EQ(Words(Saved(CQrQualityCondition(&field2, 7))), (std::vector<uint16_t>{1, 2, 7}));
    const CQrConditionPtr a = city.GetConditions().GetAt(1), b = amount.GetConditions().GetAt(3),
                          c = kind.GetConditions().GetAt(2);
    // Three parts give the count 3 and the pairs (0, 1), (1, 3) and (3, 2), where the second
    // number is the index passed to GetAt above.
    CQrConditionPtr abc = QrConjunctionFromParts({a, b, c});
    EXPECT_EQ(Words(Saved(*abc)), (std::vector<uint16_t>{3, 0, 1, 1, 3, 3, 2}));
}

TEST_F(ConditionArchive, EveryKindComesBackAsTheFieldsOwnCondition) {
    std::vector<const CQrSingleConditionArray*> arrays = {&city.GetConditions(), &amount.GetConditions(),
                                                          &when.GetConditions(), &kind.GetConditions()};
    int kinds[4] = {0, 0, 0, 0};
    for (const auto* conditions : arrays)
        for (int i = 0; i < conditions->GetSize(); ++i) {
            const CQrSingleConditionPtr& single = conditions->GetAt(i);
            // Dates are tested first because their part conditions report the kind code of a plain
            // value and would otherwise be counted in kinds[0].
            if (dynamic_cast<CQrDateCondition*>(single.get()))
                ++kinds[3];
            else
                ++kinds[single->GetKindCode() - 1];
            CQrConditionPtr back = Loaded(Saved(*single), context);
            ASSERT_TRUE(back) << i;
            EXPECT_EQ(back.get(), single.get());  // shared, not copied
        }
    // These counts prove that the loop really met each kind; with an empty condition list it would
    // pass without checking anything.
    EXPECT_GT(kinds[0], 0);  // values
    EXPECT_GT(kinds[1], 0);  // value parts
    EXPECT_GT(kinds[2], 0);  // intervals
    EXPECT_GT(kinds[3], 0);  // date parts
    CQrConditionPtr yes = Loaded(Saved(CQrYesCondition()), context);
    ASSERT_TRUE(yes);
    EXPECT_EQ(yes->GetCount(), 0);
    // Conjunctions of two to six parts, one from each field and more.
    std::vector<CQrConditionPtr> parts = {city.GetConditions().GetAt(city.GetConditionCount() - 1),
                                          amount.GetConditions().GetAt(0),
                                          when.GetConditions().GetAt(when.GetConditionCount() - 1),
                                          kind.GetConditions().GetAt(1),
                                          city.GetConditions().GetAt(1),
                                          when.GetConditions().GetAt(2)};
    // Each round takes the first n parts, so n = 2 joins a city and an amount condition, while n =
    // 5 and n = 6 add a second condition of city and of when.
    for (size_t n = 2; n <= 6; ++n) {
        CQrConditionPtr conjunction =
            QrConjunctionFromParts({parts.begin(), parts.begin() + static_cast<long>(n)});
        CQrConditionPtr back = Loaded(Saved(*conjunction), context);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->GetCount(), static_cast<int>(n));
        EXPECT_EQ(back->CompareTo(*conjunction), 0);
        for (int p = 0; p < back->GetCount(); ++p) EXPECT_EQ(back->GetPart(p), conjunction->GetPart(p));
        for (int r = 0; r < 10; ++r)
            EXPECT_EQ(back->Evaluate(stores.Record(r)), conjunction->Evaluate(stores.Record(r)));
    }
}

TEST_F(ConditionArchive, DamagedWordsAreRefused) {
    // A position the field does not have, a field the list does not have: no condition.
    EXPECT_FALSE(Loaded({1, 0, 0, 0, 0xF0, 0x3F}, context));
    // Two parts are announced: field 0 at position 1 can be resolved, field 9 cannot, and that one
    // part voids the whole conjunction.
    EXPECT_FALSE(Loaded({2, 0, 0, 0, 1, 0, 9, 0, 0, 0}, context));
    // More than six parts, or words cut short: the archive exception.
    EXPECT_THROW(Loaded({7, 0}, context), CArchiveException);
    // Five bytes end in the middle of the first part's position word.
    EXPECT_THROW(Loaded({2, 0, 0, 0, 1}, context), CArchiveException);
}

}  // namespace
