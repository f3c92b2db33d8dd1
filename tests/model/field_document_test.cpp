/*
 * Checks the byte layout in which fields, their values and lists of saved field definitions go
 * through an archive, and that loading gives the same state back. A typical test fills a field
 * from a small column, stores it, compares the bytes with a hand-built sequence, loads them into a
 * default-made field and stores that copy again. The second storing catches state that the getters
 * do not show. Damaged pieces are expected to end in an archive exception with a given cause. A
 * fake context stands in for the surroundings of a field and is shared by storing and loading
 * within a test.
 */
#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "model/saved_field.h"
#include "tests/model/field_test_util.h"

using namespace fieldtest;

namespace {

Bytes StoreValues(CQrField& field, FakeContext& context) {
    return Store([&](CArchive& ar) { field.SerializeValues(ar, context); });
}

// Loads a values piece into a field; answers the bytes left unread.
uint64_t LoadValues(CQrField& field, FakeContext& context, const Bytes& bytes) {
    // A false result is recorded as a test failure. When the load throws, the exception leaves
    // before the expectation is evaluated, so the tests of damaged pieces see only the exception.
    return Load(bytes, [&](CArchive& ar) { EXPECT_TRUE(field.SerializeValues(ar, context)); });
}

// Gives the cause of the archive exception that the load throws, or -1 when it ends normally, so a
// missing exception shows as a wrong cause. Exceptions of another type pass through to the test.
int ArchiveCause(const std::function<void()>& load) {
    try {
        load();
    } catch (const CArchiveException& e) {
        return e.m_cause;
    }
    return -1;
}

}  // namespace

TEST(FieldDocument, BasePieceAndItsEmptyFlagOnLoad) {
    CQrQualityHashedField field("Town", 3, QrOriginText, 1, 5, 1);
    field.SetDisplayName("City");
    const Bytes bytes = Store([&](CArchive& ar) { field.Serialize(ar); });
    // The order differs from the constructor's: after both names come the field number 3, the
    // empty flag 1, the origin, then the If-use word 5 and the Then-use word 1.
    EXPECT_EQ(bytes, Concat({Str("Town"), Str("City"), Le16(3), Le16(1), Le16(0), Le16(5), Le16(1)}));

    // Pairs of the stored empty flag and the flag expected after loading. 5 and 6 lose their 4 and
    // become 1 and 2, but a bare 4 stays 4 and a plain 1 is left alone.
    for (const auto& [stored, loaded] :
         {std::pair{5, 1}, std::pair{6, 2}, std::pair{4, 4}, std::pair{1, 1}}) {
        CQrQualityHashedField copy;
        // The field number is signed: 0xFFFE must come back as -2, not as 65534.
        Load(Concat({Str("A"), Str("B"), Le16(0xFFFE), Le16(static_cast<uint16_t>(stored)), Le16(2), Le16(1),
                     Le16(0)}),
             [&](CArchive& ar) { copy.Serialize(ar); });
        EXPECT_EQ(copy.GetEmptyAsValue(), loaded);
        EXPECT_EQ(copy.GetFieldNumber(), -2);
        EXPECT_EQ(copy.GetOrigin(), 2);
        EXPECT_EQ(copy.GetDisplayName(), "B");
    }
}

TEST(FieldDocument, CategoricalValuesPieceByteForByte) {
    FakeContext context;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    ReadColumn(field, context, {"x", "x", "x", "y", "z", "z", "z", ""});
    const Bytes bytes = StoreValues(field, context);
    // The single record of "y" is too few, so it is not stored and "z" moves up to index 2. The
    // empty value is written first, as a one-character text, although the column has it last. The
    // closing zero word says that no parts follow.
    EXPECT_EQ(bytes, Concat({Le16(3), Str("\x01"), Le32(1), Str("x"), Le32(3), Str("z"), Le32(3), Le16(0)}));

    CQrQualityHashedField copy;
    EXPECT_EQ(LoadValues(copy, context, bytes), 0u);
    EXPECT_EQ(copy.GetValueCounts(), field.GetValueCounts());
    EXPECT_EQ(copy.GetValueText(2), "z");
    EXPECT_FALSE(copy.HasValueParts());
    EXPECT_EQ(StoreValues(copy, context), bytes);

    // A field that never read anything stores the empty value alone and no parts.
    CQrQualityHashedField fresh;
    EXPECT_EQ(StoreValues(fresh, context), Concat({Le16(1), Str("\x01"), Le32(0), Le16(0)}));
}

TEST(FieldDocument, CategoricalValuesWithPartsRoundTrip) {
    FakeContext context;
    // With two cases required, only Apple and Banana stay as values of their own. The parts gather
    // the rest by their first five characters: Apricot and Apricots give "Apric" with 2 records,
    // and Blueberry alone gives "Blueb" with 1, which is kept although it is below the limit.
    context.minCases = 2;
    CQrQualityHashedField field("F", 0, QrOriginText, 0, 1, 1);
    ReadColumn(field, context,
               {"Apple", "Apple", "Apricot", "Banana", "Banana", "Blueberry", "Apricots", ""});
    ASSERT_TRUE(field.HasValueParts());
    const Bytes bytes = StoreValues(field, context);
    // Values: empty, Apple, Banana; then the parts: length 5, longest 9, four rows, their counts.
    const Bytes expected = Concat({Le16(3), Str("\x01"), Le32(1), Str("Apple"), Le32(2), Str("Banana"),
                                   Le32(2), Le16(5), Le16(9), Le32(4), Str("Apple"), Str("Apric"),
                                   Str("Banan"), Str("Blueb"), Le32(2), Le32(2), Le32(2), Le32(1)});
    EXPECT_EQ(bytes, expected);

    CQrQualityHashedField copy;
    EXPECT_EQ(LoadValues(copy, context, bytes), 0u);
    ASSERT_TRUE(copy.HasValueParts());
    EXPECT_EQ(copy.GetParts()->GetValueParts(), field.GetParts()->GetValueParts());
    EXPECT_EQ(copy.GetParts()->GetPartCounts(), field.GetParts()->GetPartCounts());
    // The second argument is the number of leading characters to show, and 0 means the whole
    // value.
    EXPECT_EQ(copy.GetValueLabel(1, 0), "Apple");
    EXPECT_EQ(copy.GetValueLabel(1, 4), "Apri");
    EXPECT_EQ(copy.GetValueLabel(1, 2), "Ap");
    EXPECT_EQ(StoreValues(copy, context), bytes);
}

TEST(FieldDocument, NumericValuesPieceRoundTrip) {
    FakeContext context;
    CQrQuantityField field("N", 0, QrOriginNumberOrDate, 0, 1, 1, 3);
    ReadColumn(field, context, {"1", "2", "", "4"});
    const Bytes bytes = StoreValues(field, context);
    // A count word, 50 intervals of 28 bytes (three doubles and a 32-bit count), the non-empty
    // count, the tolerance and the subtype: 2 + 1400 + 4 + 8 + 2 = 1416 bytes. The last three make
    // up the 14 bytes compared as the tail.
    ASSERT_EQ(bytes.size(), 2u + 50u * 28u + 4u + 8u + 2u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), Le16(50));
    const Bytes tail(bytes.end() - 14, bytes.end());
    double tolerance = 1e-4;
    Bytes toleranceBytes(8);
    // The tolerance is compared through its raw bytes, so even a difference in the last bit would
    // fail.
    std::memcpy(toleranceBytes.data(), &tolerance, 8);
    EXPECT_EQ(tail, Concat({Le32(3), toleranceBytes, Le16(3)}));

    CQrQuantityField copy;
    EXPECT_EQ(LoadValues(copy, context, bytes), 0u);
    EXPECT_EQ(copy.GetNonEmptyCount(), 3u);
    EXPECT_EQ(copy.GetSubtype(), 3);
    EXPECT_EQ(copy.GetTolerance(), 1e-4);
    EXPECT_EQ(copy.GetIntervals()->GetNonEmptyCount(), field.GetIntervals()->GetNonEmptyCount());
    EXPECT_EQ(StoreValues(copy, context), bytes);

    // Without a table an empty one is stored: a zero count; then the initial tolerance 1e-7.
    CQrQuantityField fresh;
    const double initial = 1e-7;
    Bytes initialBytes(8);
    std::memcpy(initialBytes.data(), &initial, 8);
    EXPECT_EQ(StoreValues(fresh, context), Concat({Le16(0), Le32(0), initialBytes, Le16(1)}));

    CQrStatistics statistics;
    statistics.m_dMean = 1.5;
    // No data gives a negative deviation; it shows that the two numbers are stored as they are,
    // without a check or a new calculation.
    statistics.m_dDeviation = -2;
    const Bytes statisticsBytes = Store([&](CArchive& ar) { statistics.Serialize(ar); });
    ASSERT_EQ(statisticsBytes.size(), 16u);
    CQrStatistics loaded;
    Load(statisticsBytes, [&](CArchive& ar) { loaded.Serialize(ar); });
    EXPECT_EQ(loaded.m_dMean, 1.5);
    EXPECT_EQ(loaded.m_dDeviation, -2);
}

TEST(FieldDocument, DateNumberValuesPieceRoundTrip) {
    FakeContext context;
    CQrDateQuantityField field("D", 0, 1, 1, 1);
    ReadColumn(field, context, {"311299", "", "01012000"});
    const Bytes bytes = StoreValues(field, context);
    CQrDateQuantityField copy;
    EXPECT_EQ(LoadValues(copy, context, bytes), 0u);
    EXPECT_EQ(StoreValues(copy, context), bytes);
    // The field was made with the empty flag set, so its first interval is the one for empty
    // dates, with upper bound 0. That bound has to survive the loading.
    EXPECT_EQ(copy.GetIntervals()->GetInterval(0).upper, 0);
}

TEST(FieldDocument, DateValuesPieceByteForByte) {
    FakeContext context;
    CQrDateField field("D", 0, 0, 1, 1, 1);
    ReadColumn(field, context, {"05031999", "", "05031999", "24121999"});
    const Bytes bytes = StoreValues(field, context);
    // Repeated dates are stored once with their record count, so 05031999 has 2. Unlike the
    // categorical piece, nothing follows the last count.
    EXPECT_EQ(bytes, Concat({Le16(3), Str(""), Le32(1), Str("05031999"), Le32(2), Str("24121999"), Le32(1)}));

    context.records = 4;
    CQrDateField copy;
    EXPECT_EQ(LoadValues(copy, context, bytes), 0u);
    EXPECT_EQ(copy.GetValueCounts(), field.GetValueCounts());
    // The piece holds whole dates only, so the day, month and year parts have to be derived again
    // while loading.
    EXPECT_EQ(copy.GetPartValues(CQrDateField::PartDay), field.GetPartValues(CQrDateField::PartDay));
    EXPECT_EQ(copy.GetDominantClass(CQrDateField::PartYear), 0);  // the release ran after loading
    EXPECT_EQ(StoreValues(copy, context), bytes);

    // Older files hold dates with slashes and two-digit years.
    CQrDateField old;
    // Loading brings the old form to eight digits: 05/03/99 becomes 05031999, and its count of 7
    // stays.
    LoadValues(old, context, Concat({Le16(2), Str(""), Le32(0), Str("05/03/99"), Le32(7)}));
    EXPECT_EQ(old.GetDateDigits(1), "05031999");
    EXPECT_EQ(old.GetValueRecordCount(1), 7u);
}

TEST(FieldDocument, DamagedPiecesRaiseTheArchiveException) {
    FakeContext context;
    // 60000 values announced, a few bytes present.
    EXPECT_EQ(ArchiveCause([&] {
                  CQrQualityHashedField field;
                  // Only one of the 60000 values is there. The load has to fail instead of leaving
                  // a field with a single value.
                  LoadValues(field, context, Concat({Le16(60000), Str("a"), Le32(1)}));
              }),
              CArchiveException::endOfFile);
    // Too many part rows for the value-to-part table.
    EXPECT_EQ(
        ArchiveCause([&] {
            CQrQualityHashedField field;
            // The 300 rows are announced but not supplied. Getting badIndex and not endOfFile
            // shows that the number is checked before the rows are read.
            LoadValues(field, context, Concat({Le16(1), Str("\x01"), Le32(0), Le16(3), Le16(9), Le32(300)}));
        }),
        CArchiveException::badIndex);
    // A prefix length no first pass can give.
    EXPECT_EQ(
        ArchiveCause([&] {
            CQrQualityHashedField field;
            LoadValues(field, context, Concat({Le16(1), Str("\x01"), Le32(0), Le16(77), Le16(9), Le32(1)}));
        }),
        CArchiveException::badIndex);
    // Intervals announced but cut short.
    EXPECT_EQ(ArchiveCause([&] {
                  CQrQuantityField field;
                  // 100 bytes hold three whole intervals of 28 bytes and 16 bytes of a fourth, so
                  // the data ends in the middle of an interval.
                  LoadValues(field, context, Concat({Le16(50), Bytes(100, 0)}));
              }),
              CArchiveException::endOfFile);
    EXPECT_EQ(ArchiveCause([&] {
                  CQrDateField field;
                  LoadValues(field, context, Concat({Le16(9), Str("")}));
              }),
              CArchiveException::endOfFile);
}

TEST(SavedFields, DefinitionsOfEachKind) {
    CQrDateField split("When", 1, 0, 5, 1, 1);
    // Called for its effect on the field itself; the returned pointer is not needed. The saved
    // subtype 0 below depends on this call.
    split.CreateFieldOfKind(2);  // "Quality": not split
    CQrSavedField saved;
    split.SaveDefinition(saved);
    EXPECT_EQ(saved.m_nKind, 3);
    EXPECT_EQ(saved.m_nSubtype, 0);
    EXPECT_EQ(saved.m_bIfUse, 1);  // bit 0 of the If-use word only
    // The new field takes its number from the argument, not from the field that was saved, which
    // had number 1.
    std::unique_ptr<CQrField> again = saved.CreateField(7);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetKind(), QrKindCategorical);
    // A date field and a plain text field both report the categorical kind, so only the cast tells
    // which class was created.
    EXPECT_TRUE(dynamic_cast<CQrDateField*>(again.get()));
    EXPECT_EQ(again->GetFieldNumber(), 7);

    CQrQuantityField money("Cost", 0, QrOriginNumberOrDate, 1, 1, 0, 3);
    money.SetDisplayName("Price");
    // The same object is filled again, so what the date field left in it must be overwritten: the
    // kind goes from 3 to 0.
    money.SaveDefinition(saved);
    EXPECT_EQ(saved.m_nKind, 0);
    EXPECT_EQ(saved.m_nSubtype, 3);
    again = saved.CreateField(2);
    ASSERT_TRUE(again);
    EXPECT_EQ(static_cast<CQrQuantityField&>(*again).GetSubtype(), 3);
    EXPECT_EQ(again->GetDisplayName(), "Price");
    EXPECT_EQ(again->GetEmptyAsValue(), 1);
    EXPECT_EQ(again->GetThenUse(), 0);

    CQrQualityHashedField text("T", 0, QrOriginNumberAsCategory, 0, 1, 1);
    text.SaveDefinition(saved);
    EXPECT_EQ(saved.m_nKind, 1);
    EXPECT_EQ(saved.CreateField(0)->GetOrigin(), QrOriginNumberAsCategory);

    // A kind that stands for no field gives a null pointer, not an exception.
    saved.m_nKind = 5;
    EXPECT_FALSE(saved.CreateField(0));
}

TEST(SavedFields, ListPieceByteForByte) {
    CQrSavedFieldsList list;
    auto birth = std::make_unique<CQrSavedField>();
    // The field is a temporary that is gone after this statement, so the saved definition must
    // hold its own copies. The column type is set separately afterwards.
    CQrDateQuantityField("Birth", 0, 0, 1, 1).SaveDefinition(*birth);
    birth->m_nColumnType = 9;
    list.Add(std::move(birth));
    auto code = std::make_unique<CQrSavedField>();
    CQrQualityHashedField("Code_QD", 1, QrOriginText, 0, 1, 1).SaveDefinition(*code);
    code->m_nColumnType = 1;
    list.Add(std::move(code));

    const Bytes bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
    const std::string className = "CQrSavedField";
    // The first object is preceded by 0xFFFF, the schema number and the class name; the second
    // refers back to that class with 0x8001, its index 1 plus the high bit. A date held as a
    // number is stored under its name with _QD added, while the display name stays plain.
    EXPECT_EQ(bytes, Concat({Le16(2),
                             Le16(0xFFFF),
                             Le16(7),
                             Le16(static_cast<uint16_t>(className.size())),
                             Bytes(className.begin(), className.end()),
                             Str("Birth_QD"),
                             Str("Birth"),
                             Le16(9),
                             Le16(2),
                             Le16(1),
                             Le16(1),
                             Le16(0),
                             Le16(1),
                             Le16(1),
                             Le16(0x8001),
                             Str("Code_QD"),
                             Str("Code_QD"),
                             Le16(1),
                             Le16(1),
                             Le16(0),
                             Le16(0),
                             Le16(0),
                             Le16(1),
                             Le16(1)}));

    CQrSavedFieldsList loaded;
    EXPECT_EQ(Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); }), 0u);
    ASSERT_EQ(loaded.GetSize(), 2);
    // The suffix is taken off again on loading. The kind follows the name in the piece, so this
    // can be decided only once the kind has been read.
    EXPECT_EQ(loaded.GetAt(0)->m_strName, "Birth");
    EXPECT_EQ(loaded.GetAt(0)->m_nKind, 2);
    EXPECT_EQ(loaded.GetAt(1)->m_strName, "Code_QD");  // only a date held as a number loses the suffix
    EXPECT_EQ(Store([&](CArchive& ar) { loaded.Serialize(ar); }), bytes);

    EXPECT_EQ(ArchiveCause([&] {
                  CQrSavedFieldsList damaged;
                  // 5000 definitions are announced, but a single word follows.
                  Load(Concat({Le16(5000), Le16(0)}), [&](CArchive& ar) { damaged.Serialize(ar); });
              }),
              CArchiveException::endOfFile);
}
