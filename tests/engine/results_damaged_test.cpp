// A results piece the reader cannot place is refused with the archive exception instead of misreading
// every record that follows; a record of the old single-field type takes its two bytes only.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "laws/multi_law.h"
#include "model/field_quantity.h"
#include "tests/engine/results_run_support.h"

namespace qrtest {
namespace {

// Little-endian piece builder.
class Piece {
public:
    Piece& U16(uint16_t v) { return Raw(&v, 2); }
    Piece& U32(uint32_t v) { return Raw(&v, 4); }
    Piece& F64(double v) { return Raw(&v, 8); }
    // An empty deviation summary and no spelling findings.
    Piece& Tail() { return U32(0).U32(0); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    Piece& Raw(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// Field positions of the table: A 0, B 1, X 2, Y 3, City 4, Age 5.
constexpr uint16_t kA = 0, kB = 1, kX = 2, kY = 3;

// An if-then record of type 5 with the given If and Then conditions, and its statistics.
Piece& IfThenRecord(Piece& p, uint16_t ifField, uint16_t ifCode, uint16_t thenField, uint16_t thenCode,
                    uint16_t parts = 1) {
    p.U16(5).U16(parts);
    for (uint16_t i = 0; i < parts; ++i) p.U16(ifField).U16(ifCode);
    p.U16(1).U16(thenField).U16(thenCode).F64(0.96).U32(96).U16(0);
    return p.F64(1e-30).U16(0).U16(0);  // error probability, no value ranges, empty deviation list
}

// A formula record: type, accuracy, cases, two positions, then the caller's type-specific part.
Piece& FormulaHead(Piece& p, uint16_t type, uint16_t first, uint16_t second) {
    return p.U16(type).F64(0.98).U32(196).U16(first).U16(second);
}

struct DamagedCase {
    const char* name;
    std::function<void(Piece&)> build;
};

using ResultsDamagedTest = ResultsRunFixture;

TEST_F(ResultsDamagedTest, EveryDamagedRecordKindThrowsTheArchiveException) {
    const DamagedCase cases[] = {
        {"if-then record of type 6", [](Piece& p) { p.U32(1).U16(6).U16(0).U32(0).Tail(); }},
        {"type 48 past the single-field rules",
         [](Piece& p) { p.U32(3).U16(2).U16(2).U16(48).F64(0).U16(0).U16(0).U32(0).Tail(); }},
        {"type 48 on the position of an if-then rule",
         [](Piece& p) {
             // The two single-field rules stand first; the if-then rule read first lands at position 2.
             IfThenRecord(p.U32(3), kA, 1, kB, 1);
             p.U16(2).U16(48).F64(0).U16(0).U16(0).U32(0).Tail();
         }},
        {"If field beyond the field list",
         [](Piece& p) { IfThenRecord(p.U32(1), 99, 1, kB, 1).U32(0).Tail(); }},
        {"If condition number beyond the field's conditions",
         [](Piece& p) { IfThenRecord(p.U32(1), kA, 999, kB, 1).U32(0).Tail(); }},
        {"Then condition beyond the field list",
         [](Piece& p) { IfThenRecord(p.U32(1), kA, 1, 4000, 1).U32(0).Tail(); }},
        {"seven If parts", [](Piece& p) { IfThenRecord(p.U32(1), kA, 1, kB, 1, 7).U32(0).Tail(); }},
        {"formula type 85",
         [](Piece& p) {
             FormulaHead(p.U32(0).U32(1), 85, kY, kX).U16(kX).U16(kX).U16(kX).U16(0).U16(0).Tail();
         }},
        {"unknown formula type", [](Piece& p) { FormulaHead(p.U32(0).U32(1), 200, kY, kX).F64(1).Tail(); }},
        {"linear law without its second field",
         [](Piece& p) { FormulaHead(p.U32(0).U32(1), 35, kY, 0x7FFF).F64(2).F64(3).Tail(); }},
        {"linear law whose second position names the three-field laws' Dummy field",
         [](Piece& p) { FormulaHead(p.U32(0).U32(1), 35, kY, 0xFFFE).F64(2).F64(3).Tail(); }},
        {"hyperbola over a field beyond the list",
         [](Piece& p) { FormulaHead(p.U32(0).U32(1), 33, 300, kX).F64(2).Tail(); }},
        {"if-then count beyond the document's largest count", [](Piece& p) { p.U32(0x7FFFFFFF).U16(2); }},
        {"deviation entry on a field beyond the list",
         [](Piece& p) { p.U32(0).U32(0).U32(1).U32(5).U16(77).F64(0.9).U16(1).U32(1).U32(3).U32(0); }},
        {"spelling finding on a field beyond the list",
         [](Piece& p) { p.U32(0).U32(0).U32(0).U32(1).U16(55).U16(1).U32(1).U32(4); }},
        {"truncated if-then record", [](Piece& p) { p.U32(1).U16(5).U16(1).U16(kA); }},
    };
    for (const DamagedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Piece piece;
        c.build(piece);
        auto run = LoadingDriver();
        CArchiveDocument document;
        CMemoryArchiveStream stream(piece.Bytes());
        CArchive ar(stream, CArchive::load, &document);
        EXPECT_THROW(run->SerializeResults(ar), CArchiveException);
    }
}

TEST_F(ResultsDamagedTest, AnOldSingleFieldRecordTakesTwoBytesAndARecordWithoutIfPartsIsDropped) {
    auto run = LoadingDriver();
    const int before = run->GetIfThenRuleCount();
    Piece piece;
    piece.U32(2).U16(2).U16(5).U16(0).U32(0).Tail();
    CMemoryArchiveStream stream(piece.Bytes());
    CArchive ar(stream, CArchive::load);
    EXPECT_EQ(run->SerializeResults(ar), 1);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
    EXPECT_EQ(run->GetIfThenRuleCount(), before);
}

TEST_F(ResultsDamagedTest, ARecordOfAnIfThenRuleIsReadAndAdded) {
    auto run = LoadingDriver();
    const int before = run->GetIfThenRuleCount();
    Piece piece;
    // The records of the two single-field rules the driver made stand first (without their statistics).
    piece.U32(3).U16(48).F64(0).U16(0).U16(0).U16(48).F64(0).U16(0).U16(0);
    IfThenRecord(piece, kA, 1, kB, 1).U32(0).Tail();
    CMemoryArchiveStream stream(piece.Bytes());
    CArchive ar(stream, CArchive::load);
    EXPECT_EQ(run->SerializeResults(ar), 1);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
    EXPECT_EQ(run->GetIfThenRuleCount(), before + 1);
}

TEST_F(ResultsDamagedTest, AThreeFieldLawReadsPositionsBeyondTheListAsTheDummyField) {
    auto run = LoadingDriver();
    Piece piece;
    piece.U32(2).U16(48).F64(0).U16(0).U16(0).U16(48).F64(0).U16(0).U16(0);  // the single-field rules
    FormulaHead(piece.U32(1), QrLawMultiAAA, kY, kX);
    piece.U16(kX).U16(0x7FFF).U16(0x7FFF).U16(0).U16(0).U32(1);  // further positions, term flags, form
    piece.U32(0xFFFFFFFF).U32(0).U32(0).U32(0);                  // over all records; no deviations
    piece.Tail();
    CArchiveDocument document;
    document.m_nVersion = 20;
    CMemoryArchiveStream stream(piece.Bytes());
    CArchive ar(stream, CArchive::load, &document);
    EXPECT_EQ(run->SerializeResults(ar), 1);
    EXPECT_EQ(ar.GetBytesRemaining(), 0u);
    ASSERT_EQ(run->GetFormulaRuleCount(), 1);
    const auto* law = dynamic_cast<const CQrMultiLaw*>(run->GetFormulaContainer()->GetLaw(0));
    ASSERT_NE(law, nullptr);
    ASSERT_NE(law->GetThirdField(), nullptr);
    EXPECT_EQ(law->GetThirdField()->GetName(), "Dummy");
}

}  // namespace
}  // namespace qrtest
