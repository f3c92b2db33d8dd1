#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/message_sink.h"
#include "common/progress.h"
#include "common/services.h"
#include "input/database_file.h"
#include "input/field_list.h"
#include "input/input_result.h"
#include "input/input_services.h"
#include "input/odbc_value.h"
#include "input/reader_factory.h"
#include "input/text_reader_ui.h"
#include "input/tmpfile.h"
#include "join/related_tables.h"
#include "model/field.h"
#include "model/field_date.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "tests/laws/law_test_support.h"
#include "tests/support/test_support.h"

namespace {

// A small table served by a reader made through the registry: column names, kinds and text rows.
struct FakeTable {
    std::vector<std::pair<std::string, QrColumnCreator>> columns;
    std::vector<std::vector<std::string>> rows;
    int opens = 0;
};
FakeTable g_table;

class FakeReader : public CQrDatabaseFile {
public:
    explicit FakeReader(const CQrReaderRequest& r) : CQrDatabaseFile(r.sourceName, r.reportMask) {}
    bool Prepare() override { return true; }
    bool Open(CQrReadingTarget& target) override {
        ++g_table.opens;
        if (target.GetFieldCount() == 0) {
            for (const auto& [name, creator] : g_table.columns) {
                const int16_t sql = creator == QrCreateChar ? 1 : creator == QrCreateDouble ? 8 : 9;
                if (!target.CreateColumn(creator, name, sql)) return false;
            }
        }
        return true;
    }
    int64_t GetRecordCount() override { return static_cast<int64_t>(g_table.rows.size()); }
    bool CollectFieldValues(CQrReadingTarget& target) override {
        const auto n = static_cast<uint32_t>(g_table.rows.size());
        for (uint32_t r = 0; r < n; ++r) {
            if (!StepProgress(static_cast<int>(50.0 * r / n))) return false;
            for (size_t i = 0; i < target.GetFieldCount(); ++i) {
                CQrField* f = target.GetField(i);
                if (CQrReadingTarget::TakesPart(*f) && !CQrReadingTarget::IsExcluded(*f))
                    f->AddValueText(g_table.rows[r][i]);
            }
        }
        m_nRecordCount = n;
        return true;
    }
    void GetRecordFieldTexts(std::vector<std::string>& entries, CQrReadingTarget&, uint32_t n,
                             bool) override {
        if (n >= 1 && n <= g_table.rows.size()) entries = g_table.rows[n - 1];
    }
    bool StoreRecordCodes(CQrReadingTarget& target) override {
        const auto n = static_cast<uint32_t>(g_table.rows.size());
        for (uint32_t r = 0; r < n; ++r) {
            if (!StepProgress(static_cast<int>(50 + 50.0 * r / n))) return false;
            CQrRecordCells& cells = target.MoveToRecord(r);
            for (size_t i = 0; i < target.GetFieldCount(); ++i) {
                CQrField* f = target.GetField(i);
                if (f->GetStorePosition() >= 0 && !f->StoreRecordText(cells, g_table.rows[r][i]))
                    return false;
            }
        }
        return true;
    }
};

std::unique_ptr<CQrDatabaseFile> MakeFake(const CQrReaderRequest& r) {
    return std::make_unique<FakeReader>(r);
}

class ContextSourceTest : public ::testing::Test {
protected:
    // The contexts work with the test's own services, whose dBase and ODBC readers serve the fake table.
    void SetUp() override {
        m_scoped = std::make_unique<ScopedMessageSink>(m_sink);
        QrRegisterReaderCreator(m_services, QrReaderKind::Dbase, &MakeFake);
        QrRegisterReaderCreator(m_services, QrReaderKind::Odbc, &MakeFake);
        g_table = FakeTable{};
    }
    RecordingMessageSink m_sink;
    std::unique_ptr<ScopedMessageSink> m_scoped;
    QrServices m_services;
    qrtest::ScratchDir m_dir;
};

// Five fields of kinds 0, 1, 3, 2, 1 in a context's list.
void AddFiveFields(CQr2InputResult& c) {
    c.GetHolder().Reset(false);
    COdbcFieldList* list = c.GetFieldList();
    list->AddColumn(std::make_unique<CQrOdbcDoubleField>("N0", 8, 0));
    list->AddColumn(std::make_unique<CQrOdbcCharField>("C1", 1, 1));
    list->AddColumn(
        std::make_unique<CQrOdbcCharField>("D2", 9, std::make_unique<CQrDateField>("D2", 2, 0, 1, 1, 1)));
    list->AddColumn(std::make_unique<CQrOdbcDateField>("Q3", 9, 3));
    list->AddColumn(std::make_unique<CQrOdbcBoolField>("B4", -7, 4));
}

// A value outside the reader kinds (one read from a file, say) reaches no slot: nothing is registered and no
// reader is made.
TEST_F(ContextSourceTest, AValueOutsideTheReaderKindsReachesNoSlot) {
    const auto outside = static_cast<QrReaderKind>(static_cast<int>(QrReaderKind::Count) + 2);
    EXPECT_EQ(QrRegisterReaderCreator(m_services, outside, &MakeFake), nullptr);
    EXPECT_EQ(QrRegisterReaderCreator(m_services, outside, nullptr), nullptr);
    CQrReaderRequest request;
    request.services = &m_services;
    EXPECT_EQ(QrCreateReader(outside, request), nullptr);
    EXPECT_NE(QrCreateReader(QrReaderKind::Dbase, request), nullptr);
}

TEST_F(ContextSourceTest, NumberingGivesStorePositionsByKindAndMakesTheStores) {
    CQr2InputResult c(m_services);
    AddFiveFields(c);
    ASSERT_EQ(c.GetFieldAt(2)->GetKind(), QrKindDateSplit);
    ASSERT_EQ(c.GetFieldAt(3)->GetKind(), QrKindDateNumber);
    EXPECT_TRUE(c.NumberFieldsForAnalysis());
    const int expected[] = {0, 0, 1, 1, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c.GetFieldAt(i)->GetStorePosition(), expected[i]) << i;
    EXPECT_EQ(c.GetCategoricalFieldCount(), 3);
    EXPECT_EQ(c.GetNumericFieldCount(), 2);
    c.SetRecordCount(10);
    ASSERT_TRUE(c.CreateTempStores());
    EXPECT_EQ(c.GetStore(CQrInputResult::CodesStore)->GetRecordWidth(), 6u);
    EXPECT_EQ(c.GetStore(CQrInputResult::NumbersStore)->GetRecordWidth(), 16u);
    EXPECT_EQ(c.GetStore(CQrInputResult::IntervalCodesStore)->GetRecordWidth(), 4u);

    // The categorical map of the fields: -1, 0, 1, -1, 2; the numeric one 0, -1, -1, 1, -1.
    CQrFieldIndexMap categorical(c, true);
    CQrFieldIndexMap numeric(c, false);
    ASSERT_EQ(categorical.GetSize(), 5);
    EXPECT_EQ(
        std::vector<int>({categorical[0], categorical[1], categorical[2], categorical[3], categorical[4]}),
        std::vector<int>({-1, 0, 1, -1, 2}));
    EXPECT_EQ(std::vector<int>({numeric[0], numeric[1], numeric[2], numeric[3], numeric[4]}),
              std::vector<int>({0, -1, -1, 1, -1}));

    // The excluded bit takes a field out.
    c.GetFieldAt(3)->SetIfUse(1 | CQrField::IfUseExcluded);
    EXPECT_TRUE(c.NumberFieldsForAnalysis());
    EXPECT_EQ(c.GetFieldAt(3)->GetStorePosition(), -1);
    EXPECT_EQ(c.GetNumericFieldCount(), 1);

    // One usable field: the error tone, the message with its help hint, FALSE.
    for (int i = 1; i < 5; ++i) {
        c.GetFieldAt(i)->SetIfUse(0);
        c.GetFieldAt(i)->SetThenUse(0);
    }
    m_sink.Clear();
    EXPECT_FALSE(c.NumberFieldsForAnalysis());
    EXPECT_FALSE(c.NumberSelectedFields());
    ASSERT_EQ(m_sink.Boxes().size(), 2u);
    EXPECT_EQ(m_sink.BeepCount(), 2u);
    EXPECT_EQ(m_sink.Boxes()[0].text.rfind("There are less than two fields  - Cannot reveal rules", 0), 0u);

    // No usable field at all: the same.
    c.GetFieldAt(0)->SetIfUse(0);
    c.GetFieldAt(0)->SetThenUse(0);
    m_sink.Clear();
    EXPECT_FALSE(c.NumberFieldsForAnalysis());
    ASSERT_EQ(m_sink.Boxes().size(), 1u);
    EXPECT_EQ(m_sink.BeepCount(), 1u);
    EXPECT_EQ(m_sink.Boxes()[0].text.rfind("There are less than two fields  - Cannot reveal rules", 0), 0u);
}

TEST_F(ContextSourceTest, ReadsASourceIntoTheStoresThroughTheReadingPasses) {
    g_table.columns = {{"City", QrCreateChar}, {"Price", QrCreateDouble}, {"Kind", QrCreateChar}};
    const char* cities[] = {"Oslo", "Bergen", "Oslo", "Oslo", "Bergen"};
    for (int r = 0; r < 60; ++r)
        g_table.rows.push_back({cities[r % 5], std::to_string(r % 7) + ".5", r % 2 ? "a" : "b"});
    auto tables = std::make_unique<CSqlRelatedTableList>("dsn");
    CQr2InputResult c(m_services);
    c.SetRelatedTables(std::move(tables));
    ASSERT_TRUE(c.OpenDataSource("dsn", QrSourceOdbcVariant));
    EXPECT_EQ(c.GetRecordCount(), 60u);
    ASSERT_EQ(c.GetFieldCount(), 3);
    EXPECT_EQ(c.GetFieldAt(0)->GetKind(), QrKindCategorical);
    EXPECT_EQ(c.GetFieldAt(1)->GetKind(), QrKindNumeric);

    CQrRecordingPercentDialog progress;
    c.Thresholds().minCases = 10;
    c.SetProgressDialog(&progress);
    ASSERT_TRUE(c.ReadSourceWithProgress());
    EXPECT_EQ(c.GetProgressDialog(), nullptr);
    EXPECT_EQ(progress.LargestPercent(), 100);
    EXPECT_EQ(c.Thresholds().minCases, 10u);

    // Every record's number and codes are in the stores.
    CQrOdbcValue cursor(c.GetStores(), 0);
    const auto* city = dynamic_cast<CQrQualityField*>(c.GetFieldAt(0));
    ASSERT_NE(city, nullptr);
    for (int r = 0; r < 60; ++r) {
        cursor.SetRecord(r);
        EXPECT_DOUBLE_EQ(cursor.ReadNumber(static_cast<uint16_t>(c.GetFieldAt(1)->GetStorePosition())),
                         r % 7 + 0.5);
        const uint16_t code =
            cursor.ReadCode(CQrRecordCells::CodesStore, static_cast<uint16_t>(city->GetStorePosition()));
        EXPECT_EQ(city->GetValueText(code), cities[r % 5]) << r;
    }
    // The values of a constant rule on Price, through the context.
    auto* price = dynamic_cast<CQrQuantityField*>(c.GetFieldAt(1));
    ASSERT_NE(price, nullptr);
    qrtest::TestLinearLaw rule(price, price);
    rule.type = QrLawConstant;
    std::vector<double> x, y;
    EXPECT_TRUE(c.CollectRuleValues(rule.GetValueFields(), x, y));
    ASSERT_EQ(y.size(), 60u);
    EXPECT_DOUBLE_EQ(y[8], 8 % 7 + 0.5);
    EXPECT_EQ(x, std::vector<double>(60, 0.0));

    // Without the stores (a document read from its file) the values come from the source record by
    // record, the same, and the fields keep the classes the reading made (no store is made).
    c.DeleteTempStores();
    EXPECT_EQ(c.GetStore(0), nullptr);
    const int cityValues = city->GetValueCount();
    const double mean = price->StatisticsOfValues().m_dMean;
    std::vector<double> fromSourceX(1, 5.0), fromSource;
    EXPECT_TRUE(c.CollectRuleValues(rule.GetValueFields(), fromSourceX, fromSource));
    EXPECT_EQ(fromSource, y);
    EXPECT_EQ(fromSourceX, x);
    EXPECT_EQ(city->GetValueCount(), cityValues);
    EXPECT_EQ(price->StatisticsOfValues().m_dMean, mean);
    EXPECT_EQ(c.GetStore(0), nullptr);

    // A minimum number of cases above the record count is lowered to it by the reading.
    c.Thresholds().minCases = 100;
    ASSERT_TRUE(c.ReadSourceWithProgress());
    EXPECT_EQ(c.Thresholds().minCases, 60u);

    // A cancel in the lent dialog ends the reading with FALSE, and the dialog keeps the share reached
    // (a cancelled reading never shows 100 %).
    CQrRecordingPercentDialog cancelling;
    cancelling.CancelAtPercent(20);
    c.SetProgressDialog(&cancelling);
    EXPECT_FALSE(c.ReadSourceWithProgress());
    EXPECT_LT(cancelling.LargestPercent(), 100);
}

TEST_F(ContextSourceTest, ReopeningASavedSourceToleratesTwoRecordsOfDifference) {
    const auto path = m_dir / "table.dbf";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fclose(f);
    }
    g_table.columns = {{"A", QrCreateChar}, {"B", QrCreateDouble}};
    for (int r = 0; r < 10; ++r) g_table.rows.push_back({"x", "1"});

    struct Case {
        uint32_t saved;
        bool ok;
    };
    for (const Case k : {Case{12, true}, Case{8, true}, Case{13, false}, Case{7, false}}) {
        CQr2InputResult c(m_services);
        c.SetSourceName(path.string());
        c.SetSourceType(QrSourceDbase);
        c.SetRecordCount(k.saved);
        EXPECT_EQ(c.RebindSourceAfterLoad(nullptr), k.ok) << k.saved;
        EXPECT_EQ(c.HasSourceChanged(), !k.ok) << k.saved;
        if (!k.ok) {
            ASSERT_NE(c.GetReader(), nullptr);
            EXPECT_EQ(c.GetReader()->GetStateWord(), 256u) << k.saved;
        }
        EXPECT_EQ(c.GetRecordCount(), k.saved);  // the saved count stays
    }
    EXPECT_TRUE(m_sink.Boxes().empty());
}

TEST_F(ContextSourceTest, AMissingSavedFileAsksTheUser) {
    struct Prompt : CQrDataFilePrompt {
        std::string answer;
        bool PromptForDataFile(std::string& path) override {
            path = answer;
            return !answer.empty();
        }
    };
    g_table.columns = {{"A", QrCreateChar}, {"B", QrCreateDouble}};
    g_table.rows = {{"x", "1"}, {"y", "2"}};
    const std::string missing = (m_dir / "gone.dbf").string();
    CQr2InputResult c(m_services);
    c.SetSourceName(missing);
    c.SetSourceType(QrSourceDbase);
    c.SetRecordCount(2);
    // Without a prompt (no windows) nobody can look for it: it is reported missing, nothing is asked.
    EXPECT_FALSE(c.RebindSourceAfterLoad(nullptr));
    EXPECT_TRUE(c.SourceSearchDeclined());
    ASSERT_EQ(m_sink.Boxes().size(), 1u);
    EXPECT_EQ(m_sink.Boxes()[0].text, "Cannot find the \"" + missing + "\" file.");
    EXPECT_EQ(m_sink.Boxes()[0].type, MB_OK | MB_ICONEXCLAMATION);
    m_sink.Clear();

    // With one the user is asked; No leaves the source as it was.
    Prompt declining;
    m_sink.QueueAnswers({IDNO});
    EXPECT_FALSE(c.RebindSourceAfterLoad(&declining));
    EXPECT_EQ(c.GetSourceName(), missing);
    ASSERT_EQ(m_sink.Boxes().size(), 1u);
    EXPECT_EQ(m_sink.Boxes()[0].text,
              "Cannot find the \"" + missing + "\" file. Do you want to try to find this file yourself?");
    EXPECT_EQ(m_sink.Boxes()[0].type, MB_YESNO | MB_ICONQUESTION);

    // Yes, and the user picks the file where it is now.
    const auto moved = m_dir / "moved.dbf";
    {
        std::FILE* f = std::fopen(moved.c_str(), "wb");
        std::fclose(f);
    }
    Prompt prompt;
    prompt.answer = moved.string();
    m_sink.QueueAnswers({IDYES});
    EXPECT_TRUE(c.RebindSourceAfterLoad(&prompt));
    EXPECT_EQ(c.GetSourceName(), moved.string());
}

TEST_F(ContextSourceTest, UniformityLevelAndFieldMask) {
    g_table.columns = {{"City", QrCreateChar}, {"Price", QrCreateDouble}};
    // 30 Oslo, 20 Bergen, 2 Molde: with a minimum of 10 cases Molde does not count.
    // Prices follow the cities (1, 1000, 500), so the holding intervals have the same counts, with empty
    // intervals between them.
    for (int r = 0; r < 52; ++r)
        g_table.rows.push_back({r < 30 ? "Oslo" : (r < 50 ? "Bergen" : "Molde"), r < 30 ? "1" : (r < 50 ? "1000" : "500")});
    CQr2InputResult c(m_services);
    c.SetRelatedTables(std::make_unique<CSqlRelatedTableList>("dsn"));
    ASSERT_TRUE(c.OpenDataSource("dsn", QrSourceOdbc));
    c.Thresholds().minCases = 10;
    ASSERT_TRUE(c.ReadSourceWithProgress());
    // (30² + 20²) / 2 / 52 + 0.5 = 13.0 -> 13
    EXPECT_EQ(c.GetUniformityLevel(0), 13);
    EXPECT_EQ(c.GetUniformityLevel(1), 13);
    std::string mean, deviation;
    EXPECT_FALSE(c.GetStatisticsTexts(0, mean, deviation));
    EXPECT_TRUE(c.GetStatisticsTexts(1, mean, deviation));
    EXPECT_FALSE(mean.empty());

    std::vector<uint8_t> mask;
    EXPECT_EQ(c.MakeFieldMask(mask, 1), 1);
    EXPECT_EQ(mask, (std::vector<uint8_t>{0xFF, 1}));
    c.MakeFieldMask(mask, -1);
    EXPECT_EQ(mask, (std::vector<uint8_t>{0xFF, 0xFF}));
}

// Two contexts with services of their own differ: each makes its readers, and asks its text readers'
// questions, through its own.
TEST_F(ContextSourceTest, EachContextWorksWithTheServicesItWasGiven) {
    g_table.columns = {{"A", QrCreateChar}, {"B", QrCreateDouble}};
    g_table.rows = {{"x", "1"}, {"y", "2"}, {"z", "3"}};
    const std::string path = (m_dir / "t.dbf").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        std::fclose(f);
    }
    QrServices bare;
    CQr2InputResult served(m_services), unserved(bare);
    EXPECT_TRUE(served.OpenDataSource(path, QrSourceDbase));
    EXPECT_EQ(served.GetRecordCount(), 3u);
    EXPECT_FALSE(unserved.OpenDataSource(path, QrSourceDbase));
    EXPECT_EQ(unserved.GetReader(), nullptr);
    EXPECT_EQ(g_table.opens, 1);

    CHeadlessTextReaderUi ui;
    QrInputServices::Of(bare).textReaderUi.Set(&ui);
    EXPECT_EQ(unserved.GetTextReaderUi(), &ui);
    EXPECT_EQ(served.GetTextReaderUi(), nullptr);
}

TEST_F(ContextSourceTest, FactoryRefusalsLeaveAnEmptyList) {
    CQr2InputResult c(m_services);
    EXPECT_FALSE(c.OpenDataSource("dsn", QrSourceOdbc));  // no related-table list
    EXPECT_FALSE(c.OpenDataSource("x", 2));               // no reader for the type
    EXPECT_EQ(c.GetReader(), nullptr);
    EXPECT_TRUE(IsSupportedSourceType(0));
    EXPECT_TRUE(IsSupportedSourceType(9));
    EXPECT_FALSE(IsSupportedSourceType(2));
    EXPECT_FALSE(IsSupportedSourceType(13));
    EXPECT_EQ(LeftOfSlashOrBreak("Sales/\r\nSELECT a FROM t"), "Sales");
    EXPECT_EQ(LeftOfSlashOrBreak("/home/u/data.csv"), "/home/u/data.csv");
    EXPECT_EQ(LeftOfSlashOrBreak("one\ntwo"), "one");
}

}  // namespace
