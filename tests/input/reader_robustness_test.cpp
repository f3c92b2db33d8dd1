// Damaged and random input never crashes the readers: mutated dBase headers and records, and random bytes
// read as text in every encoding, with and without a qualifier, split and laid out and detected.
#include <gtest/gtest.h>

#include <random>

#include "input/dbase_file.h"
#include "input/dbase_reader.h"
#include "input/text_chars.h"
#include "input/text_record_engine.h"
#include "tests/input/dbf_fixture.h"
#include "tests/input/fake_target.h"
#include "tests/input/input_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace qrtest;

// Each round damages a copy of one valid file and takes it through the calls an import makes. The
// seed is fixed, so a failing round comes back on every run.
TEST(ReaderRobustness, MutatedDbaseFiles) {
    ScratchDir dir;
    // Each record is 30 bytes: a mark, then the fields of 4, 10, 8, 6 and 1 bytes. The mark is a
    // space for a live record and an asterisk for a deleted one, so both kinds are read.
    const std::string valid =
        MakeDbf({{"A", 'C', 4}, {"M", 'M', 10}, {"D", 'D', 8}, {"N", 'N', 6}, {"L", 'L', 1}},
                {" abcd          19990101  12.5T", "*efgh          2000010100000 F"});
    std::mt19937 rng(11);
    for (int round = 0; round < 400; ++round) {
        std::string bytes = valid;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; ++e)
            bytes[(rng() % 2 ? rng() % 32 : rng() % bytes.size())] = static_cast<char>(rng());
        // The new size is always below the old one, so the cut loses at least one byte and may
        // leave an empty file.
        if (rng() % 5 == 0) bytes.resize(rng() % bytes.size());
        WriteBytes(dir / "m.dbf", bytes);
        CQrDB_File reader((dir / "m.dbf").string(), 0);
        FakeTarget target;
        // Refusing a damaged file is a good outcome; only files that still open go on to be read.
        if (!reader.Prepare() || !reader.Open(target)) continue;
        const int64_t n = reader.GetRecordCount();
        // Checked before the cast below, which would turn -1 into 4294967295.
        ASSERT_GE(n, 0);
        target.SetRecordCount(static_cast<uint32_t>(n));
        reader.ReadSelectedFields(target);
        std::vector<std::string> texts;
        // Records count from 1 here. The undamaged file has two, so the third asks for one past
        // its end.
        for (uint32_t r = 1; r <= 3; ++r) reader.GetRecordFieldTexts(texts, target, r, true);
    }
}

TEST(ReaderRobustness, RandomBytesAsText) {
    ScratchDir dir;
    std::mt19937 rng(5);
    const char alphabet[] =
        "ab,;\t \"'\r\n\n0123456789./-E+$%\x00\xFF\xFE\xEF\xBB\xBF\x0A\x0D\xC3\xA9\xD8\x3D\xDE\x00";
    for (int round = 0; round < 120; ++round) {
        std::string bytes;
        const size_t size = rng() % 3000;
        // sizeof keeps the zero bytes inside the alphabet, where strlen would stop at the first;
        // the 1 taken off is the closing terminator.
        for (size_t i = 0; i < size; ++i) bytes.push_back(alphabet[rng() % (sizeof alphabet - 1)]);
        WriteBytes(dir / "r.txt", bytes);
        C_ASCII_File_Settings s;
        s.m_nEncoding = rng() % 4;
        s.SetDelimited(rng() % 2);
        s.SetConsecutiveAsOne(rng() % 2);
        s.m_bCompleteParse = rng() % 2;
        s.m_strDelimiters[0] = U',';
        s.m_cQualifier = rng() % 2 ? U'"' : 0;
        s.m_strSpecial = rng() % 3 ? "" : "ab";
        s.m_strReplacement = "a";
        CTextRecordEngine engine(s);
        engine.SetProcessorCount(1 + rng() % 4);
        engine.OpenFile((dir / "r.txt").string());
        if (s.IsDelimited()) engine.ComputeColumnWidths();
        ASSERT_GE(engine.Parse(), 0);
        // Parsing may find no columns, for instance in an empty file, so one is added to give the
        // steps below a field to work on.
        if (s.GetFieldCount() == 0) s.AddField(0, 3, kAsciiNumeric, "x");
        for (size_t c = 0; c < s.GetFieldCount(); ++c)
            s.GetField(c).m_nKind = static_cast<uint8_t>(1 + (rng() + c) % 4);
        // Has to come before the records are read, as m_nImported is the size each of them is
        // compared with.
        s.CountImportedFields();
        const uint32_t n = engine.GetDataRecordCount();
        for (uint32_t r = 0; r < n; ++r) {
            const auto* v = engine.GetRecordFields(r);
            ASSERT_NE(v, nullptr);
            ASSERT_EQ(v->size(), s.m_nImported);
        }
    }
}

}  // namespace
