// The text reader's passes give the same fields and stores whatever the number of workers.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "common/archive.h"
#include "input/field_workers.h"
#include "input/text_reader.h"
#include "model/field_quantity.h"
#include "tests/input/fake_target.h"
#include "tests/input/input_test_util.h"
#include "tests/support/test_support.h"

namespace {

using namespace qrtest;

// Every field's values piece (dictionary, value parts, intervals), one after the other.
std::vector<uint8_t> FieldValues(FakeTarget& target) {
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        for (auto& f : target.fields) f->SerializeValues(ar, target.context);
        ar.Close();
    }
    return stream.GetData();
}

struct ReadResult {
    bool ok = false;
    std::vector<FakeRow> rows;
    std::vector<uint8_t> values;
    std::vector<int> percents;
    std::vector<std::string> warnings;
    std::vector<uint32_t> unrecognized;  // per column of the definition
    int laterBatches = 0;
    std::vector<std::vector<uint8_t>> stores;  // the bytes of the target's stores, when it has them
};

// A categorical field whose dictionary would need most of a batch's hash tables: every second one starts a
// new batch, so the later batches continue the records' splits where the earlier ones stopped.
class WideHashField : public CQrQualityHashedField {
public:
    using CQrQualityHashedField::CQrQualityHashedField;
    uint64_t GetHashMemorySize(uint32_t, uint32_t) const override { return 700000000; }
};

template <class Base>
class WideHash : public Base {
public:
    using Base::Base;
    bool CreateColumn(QrColumnCreator creator, const std::string& name, int16_t sqlType) override {
        if (creator != QrCreateChar) return Base::CreateColumn(creator, name, sqlType);
        const int number = static_cast<int>(this->fields.size());
        this->Add(std::make_unique<WideHashField>(name, number, QrOriginText, 0, 1, 1), sqlType);
        this->fields.back()->SetDisplayName(name);
        return true;
    }
    // Every field keeps the position it has when all are read at once, whichever batch writes it.
    bool NumberSelectedFields() override {
        ++this->numberings;
        int codes = 0, numbers = 0;
        for (auto& f : this->fields)
            f->SetStorePosition(!this->TakesPart(*f) ? -1 : (f->GetKind() & 1) ? codes++ : numbers++);
        return true;
    }
};
using WideHashTarget = WideHash<FakeTarget>;

class PercentLog : public CQrNullPercentDialog {
public:
    std::vector<int> percents;
    int cancelAt = -1;
    bool SetPercent(int percent) override {
        percents.push_back(percent);
        return cancelAt < 0 || percent < cancelAt;
    }
};

// 10,000 records over several blocks of a pass: a categorical column with frequent and rare values
// (the rare ones fall below the minimum and are dropped), product codes sharing prefixes, numbers and
// dates with empty cells and values that cannot be read, and quoted text holding the delimiter.
std::string MixedTable() {
    std::string csv;
    for (int i = 0; i < 10000; ++i) {
        csv += i % 7 == 0 ? "rare " + std::to_string(i) : "city " + std::to_string(i % 23);
        csv += ";P" + std::to_string(100 + i % 37) + "-" + std::to_string(i % 3);
        csv += ";" + (i % 11 == 0 ? std::string()
                                  : std::to_string((i * 7919) % 1000) + "." + std::to_string(i % 10));
        csv += ";" + (i % 13 == 0    ? std::string()
                      : i % 101 == 0 ? std::string("31/02/2001")
                                     : std::to_string(1 + i % 28) + "/" + std::to_string(1 + i % 12) + "/19" +
                                           std::to_string(50 + i % 50));
        csv += ";" + (i % 17 == 0  ? std::string("\"a;b\"")
                      : i % 5 == 0 ? std::string()
                                   : "t" + std::to_string(i % 9));
        csv += i % 19 == 0 ? std::string(";x") : std::string();  // an extra field now and then
        csv += "\r\n";
    }
    return csv;
}

// How much of the values pass's splits the codes pass takes instead of splitting again.
enum class Keeping { kAll, kNone, kFile, kSome };

ReadResult ReadWith(const std::filesystem::path& file, unsigned workers, uint32_t minCases, int cancelAt = -1,
                    bool selection = false, bool batches = false, Keeping keeping = Keeping::kAll,
                    int stores = 0) {  // 0 none, 1 written through the cursor, 2 lent to the reader
    C_ASCII_File_Settings def;
    DefineSemicolonColumns(def,
                           {{kAsciiCategorical, "City"},
                            {kAsciiCategorical, "Product"},
                            {kAsciiNumeric, "Amount"},
                            {kAsciiDateDMY, "Day"},
                            {kAsciiCategorical, "Note"}},
                           12);
    def.m_cQualifier = U'"';
    def.m_Time = 1;  // compared once: no dialog
    CHeadlessTextReaderUi ui;
    CQrASCII_File reader(file.string(), &def, 0x7FFF, 0, &ui);
    reader.SetWorkerCount(workers);
    reader.SetBlockRecords(1000);  // many blocks, and runs of uneven length
    if (keeping == Keeping::kNone) reader.SetSplitKeeping(0, false);
    if (keeping == Keeping::kFile) reader.SetSplitKeeping(0, true);
    if (keeping == Keeping::kSome) reader.SetSplitKeeping(60000, false);  // some runs kept, the rest not
    ReadResult result;
    if (!reader.Prepare()) return result;
    std::unique_ptr<FakeTarget> made;
    if (stores > 0)
        made = batches ? std::make_unique<WideHash<StoreTarget>>(stores == 2, 10000, 8)
                       : std::make_unique<StoreTarget>(stores == 2, 10000, 8);
    else
        made = batches ? std::make_unique<WideHashTarget>() : std::make_unique<FakeTarget>();
    FakeTarget& target = *made;
    target.context.minCases = minCases;
    if (!reader.Open(target)) return result;
    target.SetRecordCount(static_cast<uint32_t>(reader.GetRecordCount()));
    if (selection) {
        target.selection = true;
        for (uint32_t r = 0; r < 10000; r += 3) target.excludedRecords.insert(r);
    }
    PercentLog dialog;
    dialog.cancelAt = cancelAt;
    reader.SetProgressDialog(&dialog);
    result.ok = reader.ReadSelectedFields(target);
    result.rows = target.rows;
    result.values = FieldValues(target);
    result.percents = dialog.percents;
    result.warnings = reader.Engine()->RecentWarnings();
    for (size_t c = 0; c < reader.Settings().GetFieldCount(); ++c)
        result.unrecognized.push_back(reader.Settings().GetField(c).m_nUnrecognized);
    result.laterBatches = target.storesRewound;
    if (auto* withStores = dynamic_cast<StoreTarget*>(&target))
        for (int k = 0; k < 3; ++k) result.stores.push_back(withStores->Bytes(k, 10000));
    return result;
}

// A reading that ended gave what `expected` gave: dictionaries, warnings, unrecognized counts and cells.
void ExpectSameReading(const ReadResult& read, const ReadResult& expected) {
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.values, expected.values);
    EXPECT_EQ(read.warnings, expected.warnings);
    EXPECT_EQ(read.unrecognized, expected.unrecognized);
    ASSERT_EQ(read.rows.size(), expected.rows.size());
    for (size_t r = 0; r < expected.rows.size(); ++r)
        ASSERT_EQ(read.rows[r].cells, expected.rows[r].cells) << r;
}

TEST(ReadParallelText, SameFieldsAndStoresForAnyWorkerCount) {
    ScratchDir dir;
    WriteBytes(dir / "t.csv", MixedTable());
    for (bool selection : {false, true}) {
        const ReadResult whole = ReadWith(dir / "t.csv", 1, 5, -1, selection, false);
        for (bool batches : {false, true}) {
            const ReadResult one = ReadWith(dir / "t.csv", 1, 5, -1, selection, batches);
            ASSERT_TRUE(one.ok);
            ASSERT_EQ(one.rows.size(), 10000u);
            ASSERT_FALSE(one.warnings.empty());  // extra fields and impossible dates
            ASSERT_EQ(one.laterBatches > 0, batches);
            // Later batches continue each record's split where the batch before stopped.
            EXPECT_EQ(one.values, whole.values);
            ASSERT_EQ(one.rows.size(), whole.rows.size());
            for (size_t r = 0; r < one.rows.size(); ++r)
                ASSERT_EQ(one.rows[r].cells, whole.rows[r].cells) << r;
            for (unsigned workers : {2u, 3u, 8u}) {
                SCOPED_TRACE(testing::Message()
                             << workers << " workers, selection " << selection << ", batches " << batches);
                const ReadResult many = ReadWith(dir / "t.csv", workers, 5, -1, selection, batches);
                ExpectSameReading(many, one);
                EXPECT_EQ(many.percents, one.percents);
            }
        }
    }
}

TEST(ReadParallelText, LentStoresHoldWhatTheCursorWritesWhateverTheBatches) {
    // Where the target lends its stores, the codes pass writes a block's rows straight into them; the first
    // batch starts from rows of zeros, a later one from the rows the batches before it wrote.
    ScratchDir dir;
    WriteBytes(dir / "t.csv", MixedTable());
    for (bool batches : {false, true}) {
        const ReadResult cursor = ReadWith(dir / "t.csv", 3, 5, -1, false, batches, Keeping::kAll, 1);
        const ReadResult lent = ReadWith(dir / "t.csv", 3, 5, -1, false, batches, Keeping::kAll, 2);
        EXPECT_TRUE(lent.ok);
        ASSERT_TRUE(cursor.ok);
        ASSERT_EQ(lent.laterBatches > 0, batches);
        ASSERT_EQ(cursor.stores.size(), 3u);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(lent.stores[k], cursor.stores[k]) << "store " << k << ", " << batches;
        EXPECT_EQ(lent.values, cursor.values);
    }
}

TEST(ReadParallelText, TheCodesPassTakingTheValuesPassSplitsStoresWhatSplittingAgainStores) {
    // The splits the values pass keeps (in memory, in a file, some of them or none) stand in for the codes
    // pass's own: the same cells, dictionaries, warnings and unrecognized counts, with later batches
    // continuing the splits and a selection leaving records out.
    ScratchDir dir;
    WriteBytes(dir / "t.csv", MixedTable());
    for (bool selection : {false, true}) {
        for (bool batches : {false, true}) {
            const ReadResult split = ReadWith(dir / "t.csv", 1, 5, -1, selection, batches, Keeping::kNone);
            ASSERT_TRUE(split.ok);
            ASSERT_FALSE(split.warnings.empty());
            for (Keeping keeping : {Keeping::kAll, Keeping::kFile, Keeping::kSome}) {
                for (unsigned workers : {1u, 3u}) {
                    SCOPED_TRACE(testing::Message()
                                 << "keeping " << static_cast<int>(keeping) << ", " << workers
                                 << " workers, selection " << selection << ", batches " << batches);
                    ExpectSameReading(ReadWith(dir / "t.csv", workers, 5, -1, selection, batches, keeping),
                                      split);
                }
            }
        }
    }
}

TEST(ReadParallelText, StoresHoldEachRecordsOwnValues) {
    // The blocks hand values over between the split and the workers: a record must never see a value of
    // another record (a stale split left in a reused buffer would).
    ScratchDir dir;
    std::string csv;
    for (int i = 0; i < 9000; ++i)
        csv += "v" + std::to_string(i % 4) + ";" + (i % 2 ? std::to_string(i) : std::string()) + "\r\n";
    WriteBytes(dir / "s.csv", csv);
    C_ASCII_File_Settings def;
    DefineSemicolonColumns(def, {{kAsciiCategorical, "K"}, {kAsciiNumeric, "N"}}, 8);
    def.m_Time = 1;
    CHeadlessTextReaderUi ui;
    CQrASCII_File reader((dir / "s.csv").string(), &def, 0x7FFF, 0, &ui);
    reader.SetWorkerCount(3);
    reader.SetBlockRecords(1000);
    ASSERT_TRUE(reader.Prepare());
    FakeTarget target;
    ASSERT_TRUE(reader.Open(target));
    target.SetRecordCount(static_cast<uint32_t>(reader.GetRecordCount()));
    ASSERT_TRUE(reader.ReadSelectedFields(target));
    const auto* k = dynamic_cast<CQrQualityField*>(target.fields[0].get());
    ASSERT_NE(k, nullptr);
    for (uint32_t r = 0; r < 9000; ++r) {
        ASSERT_EQ(k->GetValueText(target.Code(r, 0)), "v" + std::to_string(r % 4)) << r;
        ASSERT_DOUBLE_EQ(target.Number(r, 1), r % 2 ? r : 0.0) << r;
    }
}

// Numeric and date fields of classes derived from the quantity fields take their texts themselves; the
// quantity fields' own texts the runs read into numbers as they split them.
class TextTakingQuantity : public CQrQuantityField {
public:
    using CQrQuantityField::CQrQuantityField;
};
class TextTakingDate : public CQrDateQuantityField {
public:
    using CQrDateQuantityField::CQrDateQuantityField;
};

// A target whose numeric columns are quantity fields and whose date columns are date number fields: of the
// quantity classes themselves, or (`textTaking`) of the derived ones above.
class NumberFieldsTarget : public FakeTarget {
public:
    explicit NumberFieldsTarget(bool textTaking) : m_textTaking(textTaking) {}
    bool CreateColumn(QrColumnCreator creator, const std::string& name, int16_t sqlType) override {
        const int number = static_cast<int>(fields.size());
        std::unique_ptr<CQrField> f;
        if (creator == QrCreateDouble)
            f = m_textTaking
                    ? std::make_unique<TextTakingQuantity>(name, number, QrOriginNumberOrDate, 0, 1, 1, 0)
                    : std::make_unique<CQrQuantityField>(name, number, QrOriginNumberOrDate, 0, 1, 1, 0);
        else if (creator == QrCreateDate)
            f = m_textTaking ? std::make_unique<TextTakingDate>(name, number, 0, 1, 1)
                             : std::make_unique<CQrDateQuantityField>(name, number, 0, 1, 1);
        else
            return FakeTarget::CreateColumn(creator, name, sqlType);
        f->SetDisplayName(name);
        Add(std::move(f), sqlType);
        return true;
    }

private:
    bool m_textTaking;
};

TEST(ReadParallelText, NumbersReadAsTheRunsAreSplitAreTheOnesTheFieldsReadInTheTexts) {
    // Numbers of every shape the reading meets (signs, points, exponents, more digits than an exact
    // quotient holds, thousands, blanks, texts that are none) and dates written in full, short, with
    // two-digit years and impossible: the fields that read the numbers the runs read for them end with
    // the dictionaries, statistics and cells of the fields that read the texts, whatever the workers and
    // however the values pass's splits are kept.
    static const char* const kNumbers[] = {"12",    "-3.25",   "0",        "-0",
                                           "1e3",   "2.5E-2",  "",         "NA",
                                           " 7 ",   "1,234.5", "1,5",      "12345678901234567",
                                           "0.1",   ".5",      "5.",       "99999999.99",
                                           "$12",   "-",       "3.000001", "1e400",
                                           "00012", "%"};
    static const char* const kDates[] = {"31/12/1999", "1/2/03", "29/02/2000", "29/02/1900",
                                         "31/04/2001", "",       "x",          "01/01/0001",
                                         "7/7/37",     "7/7/38", "2020-01-05", "15/13/2000"};
    std::string csv;
    for (int i = 0; i < 7000; ++i) {
        csv += "k" + std::to_string(i % 5) + ";" + kNumbers[i % std::size(kNumbers)] + ";" +
               kDates[(i / 3) % std::size(kDates)] + ";" + std::to_string((i * 7919) % 1000) + "." +
               std::to_string(i % 7) + "\r\n";
    }
    ScratchDir dir;
    WriteBytes(dir / "n.csv", csv);
    const auto read = [&](bool textTaking, unsigned workers, Keeping keeping) {
        C_ASCII_File_Settings def;
        DefineSemicolonColumns(
            def, {{kAsciiCategorical, "K"}, {kAsciiNumeric, "N"}, {kAsciiDateDMY, "D"}, {kAsciiNumeric, "M"}},
            12);
        def.m_Time = 1;
        CHeadlessTextReaderUi ui;
        CQrASCII_File reader((dir / "n.csv").string(), &def, 0x7FFF, 0, &ui);
        reader.SetWorkerCount(workers);
        reader.SetBlockRecords(1000);
        if (keeping == Keeping::kNone) reader.SetSplitKeeping(0, false);
        if (keeping == Keeping::kFile) reader.SetSplitKeeping(0, true);
        ReadResult result;
        NumberFieldsTarget target(textTaking);
        target.context.minCases = 5;
        if (!reader.Prepare() || !reader.Open(target)) return result;
        target.SetRecordCount(static_cast<uint32_t>(reader.GetRecordCount()));
        result.ok = reader.ReadSelectedFields(target);
        result.rows = target.rows;
        result.values = FieldValues(target);
        result.warnings = reader.Engine()->RecentWarnings();
        for (size_t c = 0; c < reader.Settings().GetFieldCount(); ++c)
            result.unrecognized.push_back(reader.Settings().GetField(c).m_nUnrecognized);
        return result;
    };
    const ReadResult texts = read(true, 1, Keeping::kNone);
    ASSERT_TRUE(texts.ok);
    ASSERT_EQ(texts.rows.size(), 7000u);
    ASSERT_FALSE(texts.warnings.empty());  // numbers and dates that are none
    for (Keeping keeping : {Keeping::kAll, Keeping::kFile, Keeping::kNone})
        for (unsigned workers : {1u, 3u}) {
            SCOPED_TRACE(testing::Message()
                         << "keeping " << static_cast<int>(keeping) << ", " << workers << " workers");
            ExpectSameReading(read(false, workers, keeping), texts);
            ExpectSameReading(read(true, workers, keeping), texts);
        }
}

TEST(ReadParallelText, CategoricalTextsOfEveryShapeReachTheirRecords) {
    // The split writes categorical values straight into the runs: blanks around them dropped, quotes
    // taken away and doubled ones kept single, delimiters inside quotes, lengths of one and more length
    // bytes, and records that end before the column (whose text comes from the split result, not from the
    // record before).
    const std::string longText(200, 'L'), longerText(20000, 'M');
    const std::vector<std::pair<std::string, std::string>> cells = {// as written, as read
                                                                    {"plain", "plain"},
                                                                    {"  blanks around ", "blanks around"},
                                                                    {"\"say \"\"hi\"\"\"", "say \"hi\""},
                                                                    {"\"a;b\"", "a;b"},
                                                                    {"\" quoted blanks \"", "quoted blanks"},
                                                                    {longText, longText},
                                                                    {" " + longerText + " ", longerText},
                                                                    {"", ""}};
    std::string csv;
    const uint32_t records = 9000;
    for (uint32_t i = 0; i < records; ++i) {
        const size_t k = i % cells.size();
        // Every 13th record ends after its first value: its second is empty.
        csv += "v" + std::to_string(i % 3) +
               (i % 13 == 5 ? std::string() : ";" + cells[k].first + ";" + std::to_string(i)) + "\r\n";
    }
    ScratchDir dir;
    WriteBytes(dir / "c.csv", csv);
    for (unsigned workers : {1u, 3u}) {
        for (Keeping keeping : {Keeping::kAll, Keeping::kNone}) {
            SCOPED_TRACE(testing::Message() << workers << " workers, keeping " << static_cast<int>(keeping));
            C_ASCII_File_Settings def;
            DefineSemicolonColumns(
                def, {{kAsciiCategorical, "K"}, {kAsciiCategorical, "T"}, {kAsciiNumeric, "N"}}, 30000);
            def.m_cQualifier = U'"';
            def.m_Time = 1;
            CHeadlessTextReaderUi ui;
            CQrASCII_File reader((dir / "c.csv").string(), &def, 0x7FFF, 0, &ui);
            reader.SetWorkerCount(workers);
            reader.SetBlockRecords(1000);
            if (keeping == Keeping::kNone) reader.SetSplitKeeping(0, false);
            ASSERT_TRUE(reader.Prepare());
            FakeTarget target;
            ASSERT_TRUE(reader.Open(target));
            target.SetRecordCount(static_cast<uint32_t>(reader.GetRecordCount()));
            ASSERT_TRUE(reader.ReadSelectedFields(target));
            const auto* t = dynamic_cast<CQrQualityField*>(target.fields[1].get());
            ASSERT_NE(t, nullptr);
            for (uint32_t r = 0; r < records; ++r) {
                const std::string expected = r % 13 == 5 ? std::string() : cells[r % cells.size()].second;
                const int code = target.Code(r, 1);
                ASSERT_EQ(code == 0 ? std::string() : t->GetValueText(code), expected) << r;
                ASSERT_DOUBLE_EQ(target.Number(r, 2), r % 13 == 5 ? 0.0 : r) << r;
            }
        }
    }
}

TEST(ReadParallelText, CancelStopsThePassAtAProgressStep) {
    ScratchDir dir;
    WriteBytes(dir / "t.csv", MixedTable());
    for (int cancelAt : {20, 70}) {
        for (unsigned workers : {1u, 3u}) {
            const ReadResult r = ReadWith(dir / "t.csv", workers, 1, cancelAt);
            EXPECT_FALSE(r.ok);
            ASSERT_FALSE(r.percents.empty());
            // Nothing is reported after the step that cancelled, and percentages never go back.
            EXPECT_GE(r.percents.back(), cancelAt);
            for (size_t i = 0; i + 1 < r.percents.size(); ++i) {
                EXPECT_LT(r.percents[i], cancelAt);
                EXPECT_LE(r.percents[i], r.percents[i + 1]);
            }
        }
    }
}

TEST(FieldWorkers, SlotFailureAndExceptionReachTheReadingThread) {
    for (unsigned workers : {1u, 4u}) {
        CQrFieldWorkers pool(workers);
        pool.Start(16, [](size_t slot, unsigned) { return slot != 5; });
        EXPECT_FALSE(pool.Wait());
        pool.Start(16, [](size_t slot, unsigned) -> bool {
            if (slot == 9) throw std::runtime_error("slot 9");
            return true;
        });
        EXPECT_THROW(pool.Wait(), std::runtime_error);
        pool.Start(16, [](size_t slot, unsigned) -> bool {
            if (slot == 15) throw std::runtime_error("slot 15");
            return true;
        });
        EXPECT_THROW(pool.HelpAndWait(), std::runtime_error);
        pool.Start(16, [](size_t, unsigned) { return true; });
        EXPECT_TRUE(pool.Wait());
    }
}

TEST(FieldWorkers, RepeatedStartsRunEverySlotOnceOnAWorkerOfItsOwn) {
    // The pool's threads serve start after start, with more and with fewer slots than workers; no two
    // slots running at once share a worker number. Every other start is waited for by a thread that runs
    // slots itself meanwhile, as worker 4.
    CQrFieldWorkers pool(4);
    for (size_t slots : {1u, 2u, 9u, 3u, 64u, 4u, 5u}) {
        for (int round = 0; round < 20; ++round) {
            std::vector<std::atomic<int>> runs(slots);
            std::array<std::atomic<int>, 5> busy{};
            std::atomic<bool> shared{false};
            pool.Start(slots, [&](size_t slot, unsigned worker) {
                if (worker >= busy.size() || busy[worker].fetch_add(1) != 0) shared = true;
                ++runs[slot];
                if (worker < busy.size()) --busy[worker];
                return true;
            });
            ASSERT_TRUE(round % 2 ? pool.HelpAndWait() : pool.Wait());
            EXPECT_FALSE(shared.load()) << slots << " slots";
            for (size_t k = 0; k < slots; ++k) EXPECT_EQ(runs[k].load(), 1) << k << " of " << slots;
        }
    }
}

TEST(FieldWorkers, RecorderReplaysEachRecordsCellsInOrder) {
    CQrCellRecorder a, b;
    a.Clear();
    b.Clear();
    a.SetRecord(0);
    a.WriteCode(CQrRecordCells::CodesStore, 0, 7);
    EXPECT_EQ(a.ReadCode(CQrRecordCells::CodesStore, 0), 7);
    b.SetRecord(0);
    b.WriteNumber(1, 2.5);
    a.SetRecord(2);  // record 1 wrote nothing
    a.WriteCode(CQrRecordCells::CodesStore, 0, 9);
    EXPECT_EQ(a.ReadCode(CQrRecordCells::CodesStore, 1), QR_CODE_MISSING);
    FakeTarget target;
    ASSERT_TRUE(QrReplayRecordedCells(target, 10, 3, {a, b}));
    ASSERT_EQ(target.rows.size(), 13u);
    EXPECT_EQ(target.rows[10].ReadCode(CQrRecordCells::CodesStore, 0), 7);
    EXPECT_DOUBLE_EQ(target.rows[10].ReadNumber(1), 2.5);
    EXPECT_TRUE(target.rows[11].cells.empty());
    EXPECT_EQ(target.rows[12].ReadCode(CQrRecordCells::CodesStore, 0), 9);
}

// The cells three slots write for block record r: records that write nothing, items written only now and
// then, and a cell written twice (the later value stands).
void WriteSlotCells(size_t slot, uint32_t r, CQrCellRecorder& cells) {
    if (r % 97 == 5) return;
    cells.SetRecord(r);
    if (slot == 0) {
        cells.WriteNumber(1, r * 0.5);
        cells.WriteCode(CQrRecordCells::IntervalCodesStore, 1, static_cast<uint16_t>(r % 7));
    } else if (slot == 1) {
        cells.WriteCode(CQrRecordCells::CodesStore, 2, static_cast<uint16_t>(r % 300));
    } else if (r % 3 == 0) {
        cells.WriteNumber(3, -1.0 * r);
        cells.WriteNumber(3, 2.0 * r);
    }
}

TEST(FieldWorkers, RecordedCellsReachLentStoresAsThroughTheCursor) {
    // A block that crosses a section of the numbers store (32-byte rows: 65,536 to a section), with cells
    // the block leaves as they were. The block's cells go in recorded and replayed (into lent stores or
    // through the cursor), and through the block's rows (CQrBlockCells: copied out of lent stores and back,
    // or recorded where the stores are not lent): every way gives the same bytes.
    constexpr uint32_t kRecords = 140000, kFirst = 60000, kCount = 12000;
    std::vector<CQrCellRecorder> recorders(3);
    for (CQrCellRecorder& r : recorders) r.Clear();
    for (size_t slot = 0; slot < 3; ++slot)
        for (uint32_t r = 0; r < kCount; ++r) WriteSlotCells(slot, r, recorders[slot]);
    StoreTarget lent(true, kRecords), cursor(false, kRecords), rows(true, kRecords),
        rowsCursor(false, kRecords);
    for (StoreTarget* t : {&lent, &cursor, &rows, &rowsCursor}) {
        // Cells written before (by an earlier batch) that the block must leave alone.
        for (uint32_t r = 0; r < kRecords; r += 11) {
            CQrRecordCells& row = t->MoveToRecord(r);
            row.WriteNumber(0, r + 0.25);
            row.WriteNumber(3, 9.0);
            row.WriteCode(CQrRecordCells::CodesStore, 0, 4);
        }
    }
    ASSERT_TRUE(QrReplayRecordedCells(lent, kFirst, kCount, recorders));
    ASSERT_TRUE(QrReplayRecordedCells(cursor, kFirst, kCount, recorders));
    for (StoreTarget* t : {&rows, &rowsCursor}) {
        CQrBlockCells cells;
        // A block before, of other records and cells, leaves nothing behind in the slots.
        cells.Prepare(*t, 0, 10, 3);
        cells.Slot(2).SetRecord(4);
        ASSERT_TRUE(cells.Slot(2).WriteNumber(2, 8.0));
        ASSERT_TRUE(cells.Commit(*t));
        cells.Prepare(*t, kFirst, kCount, 3);
        for (size_t slot = 0; slot < 3; ++slot)
            for (uint32_t r = 0; r < kCount; ++r) WriteSlotCells(slot, r, cells.Slot(slot));
        ASSERT_TRUE(cells.Commit(*t));
        EXPECT_DOUBLE_EQ(t->MoveToRecord(4).ReadNumber(2), 8.0);
        t->MoveToRecord(4).WriteNumber(2, 0.0);
    }
    ASSERT_GT(lent.Store(0).GetSectionCount(), 1u);
    for (int s = 0; s < 3; ++s) {
        const std::vector<uint8_t> expected = cursor.Bytes(s, kRecords);
        EXPECT_EQ(lent.Bytes(s, kRecords), expected) << "store " << s;
        EXPECT_EQ(rows.Bytes(s, kRecords), expected) << "store " << s;
        EXPECT_EQ(rowsCursor.Bytes(s, kRecords), expected) << "store " << s;
    }
    EXPECT_DOUBLE_EQ(rows.MoveToRecord(kFirst + 3).ReadNumber(3), 6.0);
    EXPECT_DOUBLE_EQ(rows.MoveToRecord(kFirst + 4).ReadNumber(3), 9.0 * ((kFirst + 4) % 11 == 0));

    // An item outside its store's rows, or a store that no longer takes writes, fails either way.
    for (bool lend : {true, false}) {
        StoreTarget t(lend, 100);
        CQrCellRecorder wide;
        wide.Clear();
        wide.WriteCode(CQrRecordCells::CodesStore, 3, 1);
        EXPECT_FALSE(QrReplayRecordedCells(t, 0, 1, {wide}));
        CQrBlockCells cells;
        cells.Prepare(t, 0, 1, 1);
        cells.Slot(0).SetRecord(0);
        const bool written = cells.Slot(0).WriteCode(CQrRecordCells::CodesStore, 3, 1);
        EXPECT_FALSE(written && cells.Commit(t)) << lend;
        t.Store(0).MakeReadOnly();
        EXPECT_FALSE(QrReplayRecordedCells(t, 0, 1, {recorders[0]}));
        cells.Prepare(t, 0, 1, 1);
        WriteSlotCells(0, 0, cells.Slot(0));
        EXPECT_FALSE(cells.Commit(t)) << lend;
    }
}

}  // namespace
