/*
 * Runs CQrASCII_File end to end: a definition and a small file go in, and a FakeTarget keeps the
 * fields and cells that come out. The order of calls matters: Prepare compares the file with the
 * definition, Open settles the definition and gives the target its fields, the target then gets
 * its record count, and ReadSelectedFields fills the rows. The headless UI object stands for the
 * user; its preset answers steer the reader, and its lists show which dialogs, messages and
 * viewers were asked for. Files are written to a scratch directory, mostly from the one shared
 * text, so expected values can be checked against kCsv.
 */
#include "input/text_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <functional>

#include "common/stringtable.h"
#include "input/text_chars.h"
#include "tests/input/fake_target.h"
#include "tests/input/input_test_util.h"
#include "tests/support/csv_table.h"
#include "tests/support/test_support.h"

namespace {

using namespace qrtest;

// City;Amount;Date;Count;Note with a field-name record, delimited by semicolons.
const char* kCsv =
    "City;Amount;Date;Count;Note\n"
    "Paris;12.5;15/03/1999;3;a\n"
    "Rome;1,234.50;01/01/2000;4;b\n"
    "Oslo;7;29/02/2000;5;a\n"
    "Paris;3;07/07/2041;6;c\n"
    "Rome;-2.5;01/01/2000;7;b\n"
    "Paris;10;15/03/1999;8;a\n"
    "Bern;0;01/01/2000;9;c\n"
    "Rome;100;15/03/1999;10;a\n"
    "Paris;0.5;01/01/2000;11;b\n";

// Describes kCsv by hand. The fields lie 15 positions apart with both ends included: field 0 takes
// 0 to 14, field 1 takes 15 to 29, and so on.
C_ASCII_File_Settings CsvDefinition(bool completeParse) {
    C_ASCII_File_Settings s;
    s.SetDelimited(true);
    s.m_bCompleteParse = completeParse ? 1 : 0;
    // The semicolon stands in the second delimiter slot and the other four are switched off, so no
    // other character can split a record.
    s.m_strDelimiters = {qrtext::kDelimiterOff, U';', qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                         qrtext::kDelimiterOff};
    const uint8_t kinds[] = {kAsciiCategorical, kAsciiNumeric, kAsciiDateDMY, kAsciiNumeric,
                             kAsciiCategorical};
    const char* names[] = {"City", "Amount", "Date", "Count", "Note"};
    for (int i = 0; i < 5; ++i)
        s.AddField(static_cast<uint32_t>(i * 15), static_cast<uint32_t>(i * 15 + 14), kinds[i], names[i]);
    // Four widths serve five columns: the last column has none of its own.
    s.m_widths = {15, 16, 16, 16};
    // Record 0 is named as the header and also skipped, so the ten lines of kCsv count as nine
    // data records.
    s.SetHeaderRecord(0);
    s.AddSkippedRecord(0);
    return s;
}

// A definition dialog that accepts what it is shown (or refuses it).
class DialogUi : public CHeadlessTextReaderUi {};

// A target whose fields all claim half a gigabyte of hash tables, so that every batch takes two fields.
class BigFieldsTarget : public FakeTarget {
public:
    // Wraps a real field class and inherits its constructors, so the batched fields read and store
    // like the plain ones; just the memory claim differs.
    template <class Base>
    class Big : public Base {
    public:
        using Base::Base;
        // The claim ignores the arguments. Two fields together claim 1073741824 bytes, and the
        // batches expected further down rest on that sum.
        uint64_t GetHashMemorySize(uint32_t, uint32_t) const override { return 536870912; }
        // Left empty so that the claimed sizes are not turned into real allocations.
        void ResizeHashTables(uint32_t, uint32_t) override {}
    };
    bool CreateColumn(QrColumnCreator creator, const std::string& name, int16_t sqlType) override {
        // The number is the index the new field will get, so it has to be taken before Add makes
        // the list longer.
        const int number = static_cast<int>(fields.size());
        std::unique_ptr<CQrField> f;
        switch (creator) {
            case QrCreateDouble:
                f = std::make_unique<Big<CQrQuantityField>>(name, number, QrOriginNumberOrDate, 0, 1, 1, 0);
                break;
            case QrCreateDate:
                f = std::make_unique<Big<CQrDateField>>(name, number, 0, 1, 1, 0);
                break;
            default:
                f = std::make_unique<Big<CQrQualityHashedField>>(name, number, QrOriginText, 0, 1, 1);
                break;
        }
        f->SetDisplayName(name);
        Add(std::move(f), sqlType);
        return true;
    }
};

// Sets the access and modification times to the same second. A failed ASSERT here leaves just this
// helper; the calling test runs on.
void SetMtime(const std::filesystem::path& p, time_t t) {
    utimbuf times{t, t};
    ASSERT_EQ(utime(p.c_str(), &times), 0);
}

// Walks through the outcomes of an open: new definition, unchanged file, touched file, dialog
// forbidden, dialog cancelled and file missing. The first reader's settings feed the later ones,
// so the steps depend on their order.
TEST(TextReader, OpenShowsTheDialogOnlyWhenNeeded) {
    ScratchDir dir;
    WriteBytes(dir / "d.csv", kCsv);
    SetMtime(dir / "d.csv", 1700000000);
    const C_ASCII_File_Settings def = CsvDefinition(false);
    DialogUi ui;

    // A new definition: the dialog is shown.
    CQrASCII_File first((dir / "d.csv").string(), &def, 0x7FFF, 0, &ui);
    ASSERT_TRUE(first.Prepare());
    EXPECT_EQ(first.GetOpenResult(), CQrASCII_File::kNewDefinition);
    FakeTarget t1;
    ASSERT_TRUE(first.Open(t1));
    EXPECT_EQ(ui.editedPaths.size(), 1u);
    ASSERT_EQ(t1.GetFieldCount(), 5u);
    // One type for each column of kCsv: 1 for the categorical ones, 8 for the numeric ones and 9
    // for the date.
    EXPECT_EQ(t1.sqlTypes, (std::vector<int16_t>{1, 8, 9, 8, 1}));
    EXPECT_EQ(first.GetRecordCount(), 9);
    // These settings carry the file's modification time, which the next readers compare with the
    // file on disk.
    const auto kept = first.GetSettings();
    EXPECT_EQ(kept->m_Time, 1700000000);

    // Reopened with the kept definition and an unchanged file: no dialog.
    CQrASCII_File again((dir / "d.csv").string(), kept.get(), 0x7FFF, 0, &ui);
    again.Prepare();
    EXPECT_EQ(again.GetOpenResult(), CQrASCII_File::kUnchanged);
    FakeTarget t2;
    ASSERT_TRUE(again.Open(t2));
    // The readers share this UI object, so its lists grow over the test: a count that is still 1
    // means the second open showed no dialog.
    EXPECT_EQ(ui.editedPaths.size(), 1u);
    EXPECT_TRUE(ui.messages.empty());

    // The file was touched: the message, then the dialog.
    SetMtime(dir / "d.csv", 1700000100);
    // Just the time moved, by 100 seconds. The bytes are the same, yet the file counts as changed.
    CQrASCII_File changed((dir / "d.csv").string(), kept.get(), 0x7FFF, 0, &ui);
    changed.Prepare();
    EXPECT_EQ(changed.GetOpenResult(), CQrASCII_File::kFileChanged);
    FakeTarget t3;
    ASSERT_TRUE(changed.Open(t3));
    EXPECT_EQ(ui.messages, (std::vector<std::string>{QrLoadString(64038)}));
    EXPECT_EQ(ui.messages[0],
              "Warning: The text file has been changed.\nPlease check it with the Text Data Reader.");
    EXPECT_EQ(ui.editedPaths.size(), 2u);

    // Never show the dialog: a changed file fails the open without a message.
    DialogUi quiet;
    // The -1 in place of 0 forbids the dialog. A fresh UI object is used so that its empty lists
    // speak for this open alone.
    CQrASCII_File never((dir / "d.csv").string(), kept.get(), 0x7FFF, -1, &quiet);
    never.Prepare();
    FakeTarget t4;
    EXPECT_FALSE(never.Open(t4));
    EXPECT_TRUE(quiet.messages.empty());
    EXPECT_TRUE(quiet.editedPaths.empty());

    // A cancelled dialog.
    DialogUi refuse;
    refuse.editAnswer = false;
    CQrASCII_File cancelled((dir / "d.csv").string(), &def, 0x7FFF, 0, &refuse);
    cancelled.Prepare();
    FakeTarget t5;
    // A cancelled dialog ends in an exception, while a forbidden dialog and a missing file make
    // Open return false. Callers have to handle both ways.
    EXPECT_THROW(cancelled.Open(t5), C_ASCII_Reader_Exception);

    // A missing file.
    CQrASCII_File missing((dir / "none.csv").string(), &def, 0x7FFF, 0, &ui);
    missing.Prepare();
    EXPECT_EQ(missing.GetOpenResult(), CQrASCII_File::kCannotOpen);
    FakeTarget t6;
    EXPECT_FALSE(missing.Open(t6));
}

// Compares the engine's address before and after Open. The same address means that the index built
// by Prepare was kept; another one means that the file was indexed again.
TEST(TextReader, TheDefinitionKeepsTheIndexOfTheSameFileReadTheSameWay) {
    // A definition dialog that changes the definition or the file as it is told. The reader lends it its
    // engine meanwhile, for a detection to take the index from.
    struct ChangingUi : CHeadlessTextReaderUi {
        std::function<void(C_ASCII_File_Settings&)> change;
        const CTextRecordEngine* lent = nullptr;
        // The base call comes first so that the path is still recorded. The answer is true
        // whatever the base returns, so Open goes on with the changed settings.
        bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) override {
            CHeadlessTextReaderUi::EditDefinition(settings, path);
            lent = OpenedEngine();
            if (change) change(settings);
            return true;
        }
    };
    ScratchDir dir;
    const auto path = dir / "d.csv";
    const C_ASCII_File_Settings def = CsvDefinition(false);
    struct Case {
        const char* what;
        std::function<void(C_ASCII_File_Settings&)> change;
        bool kept;
        int64_t records;
    };
    // Each row acts while the dialog is up. The second one rewrites the file with one more line,
    // so 9 records become 10; the last two leave the bytes alone but change how they are read,
    // which also makes the index stale.
    const Case cases[] = {
        {"nothing changed", nullptr, true, 9},
        {"a record added",
         [&](C_ASCII_File_Settings&) { WriteBytes(path, std::string(kCsv) + "Oslo;1;01/01/2000;1;a\n"); },
         false, 10},
        {"another qualifier", [](C_ASCII_File_Settings& s) { s.m_cQualifier = U'\''; }, false, 9},
        {"another encoding", [](C_ASCII_File_Settings& s) { s.m_nEncoding = kEncodingUtf8; }, false, 9},
    };
    for (const Case& c : cases) {
        // Written anew for each case, because the second one leaves a tenth record behind.
        WriteBytes(path, kCsv);
        ChangingUi ui;
        ui.change = c.change;
        CQrASCII_File reader(path.string(), &def, 0x7FFF, 0, &ui);
        ASSERT_TRUE(reader.Prepare());
        // Kept as an address to compare and not to be followed after Open, which may have replaced
        // the engine.
        const CTextRecordEngine* before = reader.Engine();
        FakeTarget target;
        ASSERT_TRUE(reader.Open(target)) << c.what;
        EXPECT_EQ(reader.Engine() == before, c.kept) << c.what;
        EXPECT_EQ(ui.lent, before) << c.what;
        // The loan ends with the dialog: once Open is done, the UI object must hold no pointer to
        // an engine that may be gone.
        EXPECT_EQ(ui.OpenedEngine(), nullptr) << c.what;
        EXPECT_EQ(reader.GetRecordCount(), c.records) << c.what;
    }
}

// The target already has fields, so Open corrects the definition from them. The kinds of columns 0
// and 2 are set wrong on purpose, and the fields are added as Date, City, against the order of the
// file, so matching by position would fail.
TEST(TextReader, ReopenGivesFieldKindsToColumns) {
    ScratchDir dir;
    WriteBytes(dir / "d.csv", kCsv);
    C_ASCII_File_Settings def = CsvDefinition(false);
    def.GetField(2).m_nKind = kAsciiDateMDY;
    def.GetField(0).m_nKind = kAsciiNumeric;
    DialogUi ui;
    CQrASCII_File reader((dir / "d.csv").string(), &def, 0x7FFF, 0, &ui);
    reader.Prepare();
    FakeTarget target;
    target.Add(std::make_unique<CQrDateQuantityField>("Date", 0, 0, 1, 1));
    target.Add(std::make_unique<CQrQualityHashedField>("City", 1, QrOriginText, 0, 1, 1));
    target.fields[1]->SetDisplayName("Town");
    ASSERT_TRUE(reader.Open(target));
    EXPECT_EQ(reader.Settings().GetField(2).m_nKind, kAsciiDateDMY);
    EXPECT_EQ(reader.Settings().GetField(0).m_nKind, kAsciiCategorical);
    // The field is found as "City", but the definition takes over its display name.
    EXPECT_EQ(reader.Settings().GetField(0).m_strName, "Town");
}

// Copies of the cells and store positions, so that two readings can be compared after their
// readers are gone.
struct ReadResult {
    std::vector<FakeRow> rows;
    std::vector<int> positions;
};

// Runs one whole reading. The reader lives just for this call, and the results stay in the target
// and in the returned copies.
ReadResult ReadAll(const std::string& path, const C_ASCII_File_Settings& def, FakeTarget& target,
                   CHeadlessTextReaderUi& ui, std::vector<int>* percents = nullptr) {
    CQrASCII_File reader(path, &def, 0x7FFF, 0, &ui);
    reader.Prepare();
    EXPECT_TRUE(reader.Open(target));
    // Must come after Open and before the reading, which needs the target to know its number of
    // records.
    target.SetRecordCount(static_cast<uint32_t>(reader.GetRecordCount()));
    // A local struct cannot use the variables of the function around it, so the list is handed
    // over as a pointer. Returning true lets the reading go on.
    struct Dialog : CQrNullPercentDialog {
        std::vector<int>* out;
        bool SetPercent(int p) override {
            if (out) out->push_back(p);
            return true;
        }
    } dialog;
    // The pointer has no initial value, so it is set, to null if need be, before the reader gets
    // the dialog.
    dialog.out = percents;
    reader.SetProgressDialog(&dialog);
    EXPECT_TRUE(reader.ReadSelectedFields(target));
    ReadResult r;
    r.rows = target.rows;
    for (auto& f : target.fields) r.positions.push_back(f->GetStorePosition());
    return r;
}

// Reads the same file in one go and in batches, with and without complete parse. Later batches
// have to pick up each record where the earlier one left it, and the stores must not show the
// difference.
TEST(TextReader, BatchesGiveTheSameStoresAsOneReading) {
    ScratchDir dir;
    WriteBytes(dir / "d.csv", kCsv);
    for (bool complete : {false, true}) {
        C_ASCII_File_Settings def = CsvDefinition(complete);
        CHeadlessTextReaderUi ui;
        FakeTarget one;
        std::vector<int> percents;
        const ReadResult a = ReadAll((dir / "d.csv").string(), def, one, ui, &percents);
        // The progress starts at 0 and may stop short of 100, but must not pass it.
        EXPECT_EQ(percents.front(), 0);
        EXPECT_LE(percents.back(), 100);
        BigFieldsTarget batched;
        const ReadResult b = ReadAll((dir / "d.csv").string(), def, batched, ui);
        // The records are gone through again between batches, so three batches need two rewinds.
        EXPECT_EQ(batched.storesRewound, 2);  // three batches: {0, 1}, {2, 3}, {4}
        EXPECT_EQ(a.positions, b.positions);
        ASSERT_EQ(a.rows.size(), b.rows.size());
        for (size_t r = 0; r < a.rows.size(); ++r)
            EXPECT_EQ(a.rows[r].cells, b.rows[r].cells) << "row " << r << " complete " << complete;
        // The values themselves.
        EXPECT_DOUBLE_EQ(one.Number(1, 1), 1234.5);
        EXPECT_DOUBLE_EQ(one.Number(4, 1), -2.5);
        EXPECT_DOUBLE_EQ(one.Number(8, 3), 11);
        // Codes are compared with one another and not with fixed numbers, as just their equality
        // matters: records 0 and 3 are both Paris, record 1 is Rome.
        EXPECT_EQ(one.Code(0, 0), one.Code(3, 0));  // Paris
        EXPECT_NE(one.Code(0, 0), one.Code(1, 0));
        EXPECT_EQ(one.Code(1, 2), one.Code(4, 2));  // 01/01/2000
        EXPECT_NE(one.Code(3, 2), one.Code(0, 2));  // 2041 reads as its own date
        EXPECT_TRUE(ui.warningCalls.empty());
    }
}

// A column whose kind was never decided gets no value from the split, so it makes no field: the fields
// after it keep their own columns' values.
TEST(TextReader, UndecidedColumnMakesNoField) {
    ScratchDir dir;
    WriteBytes(dir / "u.csv", "a;x;1\nb;y;2\n");
    C_ASCII_File_Settings def;
    DefineSemicolonColumns(def, {{kAsciiCategorical, "K"}, {kAsciiUndecided, "U"}, {kAsciiNumeric, "N"}}, 5);
    CHeadlessTextReaderUi ui;
    FakeTarget target;
    ReadAll((dir / "u.csv").string(), def, target, ui);
    ASSERT_EQ(target.GetFieldCount(), 2u);
    // Column 2 of the file becomes field 1 of the target. If values followed the column number,
    // "N" would be given the text "x" and not 1.
    EXPECT_EQ(target.fields[1]->GetName(), "N");
    EXPECT_DOUBLE_EQ(target.Number(0, 1), 1);
    EXPECT_DOUBLE_EQ(target.Number(1, 1), 2);
}

TEST(TextReader, SelectionLeavesARecordEmpty) {
    ScratchDir dir;
    WriteBytes(dir / "d.csv", kCsv);
    const C_ASCII_File_Settings def = CsvDefinition(false);
    CHeadlessTextReaderUi ui;
    FakeTarget target;
    target.selection = true;
    // Record 7, counted from 0, is "Rome;100;15/03/1999;10;a".
    target.excludedRecords = {7};
    ReadAll((dir / "d.csv").string(), def, target, ui);
    EXPECT_EQ(target.Code(7, 0), QR_CODE_EMPTY);
    EXPECT_NE(target.Code(6, 0), QR_CODE_EMPTY);
    // Record 7's values reached no field: its amount (100) is not among the amounts counted.
    const auto* amount = dynamic_cast<const CQrQuantityField*>(target.fields[1].get());
    ASSERT_NE(amount, nullptr);
    // Nine records less the excluded one. The amount 0 of record 6 counts as a value.
    EXPECT_EQ(amount->GetNonEmptyCount(), 8u);
    // The two stores mark the gap differently: the excluded record has QR_CODE_EMPTY as its city
    // code but QR_CODE_MISSING as its interval code.
    EXPECT_EQ(target.rows[7].ReadCode(CQrRecordCells::IntervalCodesStore,
                                      static_cast<uint16_t>(amount->GetStorePosition())),
              QR_CODE_MISSING);
}

// Two of the four values, "x" and "y z", are no numbers. The same file is read twice, with one
// answer to the warnings and then with the other.
TEST(TextReader, WarningsLogAndTheChangeSettingsAnswer) {
    ScratchDir dir;
    WriteBytes(dir / "w.csv", "a;1\nb;x\nc;2\nd;y z\n");
    C_ASCII_File_Settings def;
    DefineSemicolonColumns(def, {{kAsciiCategorical, "Name"}, {kAsciiNumeric, "Value"}}, 10);
    def.m_strLogFile = (dir / "read.log").string();

    CHeadlessTextReaderUi cont;  // "&Continue"
    FakeTarget t1;
    ReadAll((dir / "w.csv").string(), def, t1, cont);
    ASSERT_EQ(cont.warningCalls.size(), 1u);
    EXPECT_EQ(cont.warningCalls[0][0].name, "Value");
    EXPECT_EQ(cont.warningCalls[0][0].count, 2u);
    // Records are counted from 0 and fields from 1 in these lines, so "b;x" is record #1, field
    // #2.
    EXPECT_EQ(
        ReadBytes(dir / "read.log"),
        "Record #1. The field #2  is defined as quantitative but contains unrecognized value (string).\n"
        "Record #3. The field #2  is defined as quantitative but contains unrecognized value (string).\n");
    EXPECT_EQ(cont.viewerPaths.size(), 1u);

    CHeadlessTextReaderUi change;
    change.warningsAnswer = 1;  // "Change &Settings"
    CQrASCII_File reader((dir / "w.csv").string(), &def, 0x7FFF, 0, &change);
    reader.Prepare();
    FakeTarget t2;
    ASSERT_TRUE(reader.Open(t2));
    t2.SetRecordCount(4);
    // The reading reports failure, and the word set in the target tells the caller that the user
    // wants to change the settings. The log viewer stays closed.
    EXPECT_FALSE(reader.ReadSelectedFields(t2));
    EXPECT_EQ(t2.Words().changeSettings, 1);
    EXPECT_TRUE(change.viewerPaths.empty());
}

TEST(TextReader, RecordTextsForTheBrowser) {
    ScratchDir dir;
    WriteBytes(dir / "d.csv", kCsv);
    const C_ASCII_File_Settings def = CsvDefinition(false);
    CHeadlessTextReaderUi ui;
    CQrASCII_File reader((dir / "d.csv").string(), &def, 0x7FFF, 0, &ui);
    reader.Prepare();
    FakeTarget target;
    ASSERT_TRUE(reader.Open(target));
    std::vector<std::string> texts;
    reader.GetRecordTexts(texts, target, 1);
    // Records are counted from 1 here, unlike the rows of the target. The date comes as bare
    // digits, day first, without its separators.
    EXPECT_EQ(texts, (std::vector<std::string>{"Paris", "12.5", "15031999", "3", "a"}));
    reader.GetRecordTexts(texts, target, 2);
    EXPECT_EQ(texts[0], "Rome");
    reader.GetRecordFieldTexts(texts, target, 9, false);
    EXPECT_EQ(texts[0], "Paris");
    EXPECT_TRUE(reader.GoToRecord(9));
    // With nine records the valid numbers run from 1 to 9, so both 10 and 0 are refused.
    EXPECT_FALSE(reader.GoToRecord(10));
    EXPECT_FALSE(reader.GoToRecord(0));
}

}  // namespace

namespace {

// Starts from a definition that knows just the delimiter. The UI object has to supply the columns,
// names and kinds during Open, and the result must match what the hand-made definition gives.
TEST(TextReader, DetectedDefinitionIsRead) {
    qrtest::ScratchDir dir;
    qrtest::WriteBytes(dir / "d.csv", kCsv);
    C_ASCII_File_Settings def;
    def.SetDelimited(true);
    def.m_strDelimiters = {qrtext::kDelimiterOff, U';', qrtext::kDelimiterOff, qrtext::kDelimiterOff,
                           qrtext::kDelimiterOff};
    qrtest::FieldNameDetectingUi ui;
    CQrASCII_File reader((dir / "d.csv").string(), &def, 0x7FFF, 0, &ui);
    reader.Prepare();
    qrtest::FakeTarget target;
    ASSERT_TRUE(reader.Open(target));
    ASSERT_EQ(target.GetFieldCount(), 5u);
    EXPECT_EQ(target.fields[0]->GetName(), "City");
    EXPECT_EQ(target.fields[2]->GetName(), "Date");
    EXPECT_EQ(target.sqlTypes, (std::vector<int16_t>{1, 8, 9, 8, 1}));  // categorical, numbers, D-M-Y date
    EXPECT_EQ(reader.Settings().GetField(2).m_nKind, kAsciiDateDMY);
    target.SetRecordCount(static_cast<uint32_t>(reader.GetRecordCount()));
    // The line of field names is not among the data: ten lines give nine records.
    EXPECT_EQ(target.GetRecordCount(), 9u);
    ASSERT_TRUE(reader.ReadSelectedFields(target));
    EXPECT_DOUBLE_EQ(target.Number(1, 1), 1234.5);
    EXPECT_DOUBLE_EQ(target.Number(8, 3), 11);
    EXPECT_TRUE(ui.warningCalls.empty());
}

}  // namespace
