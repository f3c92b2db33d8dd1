// The provider reader over workbooks: the reader threads give the same stores for 1, 2 and 4 processors,
// a workbook reads like the same data in a text file, records are positioned and shown, a masked record
// is read as empty, and cancels and failures in a thread end the read cleanly.
#include "database/oledb/oledb_reader.h"

#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "common/message_sink.h"
#include "common/numtext.h"
#include "common/progress.h"
#include "common/services.h"
#include "common/thread.h"
#include "database/database_services.h"
#include "database/emptied_values.h"
#include "database/odbc/odbc_connect.h"
#include "database/odbc/odbc_database.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/related_tables_oledb.h"
#include "database/oledb/sheet_notes.h"
#include "input/ascii_settings.h"
#include "input/field_list.h"
#include "input/file_readers.h"
#include "input/input_result.h"
#include "input/reader_factory.h"
#include "input/text_chars.h"
#include "input/text_reader_ui.h"
#include "input/tmpfile.h"
#include "model/field.h"
#include "reports/reading_notes_source.h"
#include "tests/database/masked_target.h"
#include "tests/database/odbc_fixture.h"
#include "tests/support/service_answers.h"
#include "tests/support/test_support.h"

namespace {

// 12 columns: six of texts, four of numbers and two more texts that the tests leave unused, in an order
// that mixes them, over `rows` records with some empty cells.
const char* const kColumns[] = {"c0", "n0", "c1", "x0", "c2", "n1", "c3", "c4", "n2", "x1", "c5", "n3"};

std::string WriteWideWorkbook(const qrtest::ScratchDir& dir, int rows) {
    const std::string path = (dir / "wide.xlsx").string();
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Data");
    for (lxw_col_t c = 0; c < 12; ++c) worksheet_write_string(ws, 0, c, kColumns[c], nullptr);
    for (int r = 1; r <= rows; ++r) {
        const auto row = static_cast<lxw_row_t>(r);
        for (lxw_col_t c = 0; c < 12; ++c) {
            const unsigned salt = static_cast<unsigned>(r) * 2654435761u + c * 40503u;
            if (salt % 23 == 0) continue;  // an empty cell
            if (kColumns[c][0] == 'n') {
                worksheet_write_number(ws, row, c, static_cast<double>(salt % 1000) / 8.0, nullptr);
            } else {
                // Categorical values of a few kinds, some frequent, some rare.
                const std::string value = std::string(kColumns[c]) + "_" + std::to_string(salt % (3 + c * 2));
                worksheet_write_string(ws, row, c, value.c_str(), nullptr);
            }
        }
    }
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return path;
}

class OleDbReaderTest : public ::testing::Test {
protected:
    // The contexts work with the test's own services (its reader, and the hook its reader threads tell).
    void SetUp() override {
        m_scoped = std::make_unique<ScopedMessageSink>(m_sink);
        QrRegisterReaderCreator(m_services, QrReaderKind::OleDb, &QrCreateOleDbReader);
    }
    void TearDown() override { qrtest::Answer(QrDatabaseServices::Of(m_services).oledbReaderStart, nullptr); }

    // Opens the sheet of the workbook through the context, the columns named in `unused` taking no part.
    static bool OpenSheet(CQr2InputResult& context, const std::string& path, const std::string& sheet,
                          const std::set<std::string>& unused = {}) {
        auto tables = std::make_unique<COleDbRelatedTableList>(path);
        tables->m_strConnect = QrWorkbookInitString(path);
        if (!tables->SetSelectedTables({sheet})) return false;
        context.SetRelatedTables(std::move(tables));
        context.Thresholds().minCases = 1;
        if (!context.OpenDataSource(path, QrSourceOleDb)) return false;
        for (int i = 0; i < context.GetFieldCount(); ++i) {
            CQrField* f = context.GetFieldAt(i);
            if (unused.count(f->GetName())) {
                f->SetIfUse(0);
                f->SetThenUse(0);
            }
        }
        return true;
    }

    static COleDbFile* Reader(CQr2InputResult& context) {
        return dynamic_cast<COleDbFile*>(context.GetReader());
    }

    RecordingMessageSink m_sink;
    std::unique_ptr<ScopedMessageSink> m_scoped;
    QrServices m_services;
};

// The bytes of the context's three stores, record by record.
std::vector<std::vector<uint8_t>> StoreBytes(const CQr2InputResult& context) {
    std::vector<std::vector<uint8_t>> out;
    for (int s = 0; s < 3; ++s) {
        CQrTmpFile* store = context.GetStore(s);
        std::vector<uint8_t> bytes;
        if (store != nullptr && store->GetRecordWidth() > 0) {
            const uint32_t width = store->GetRecordWidth();
            for (uint32_t r = 0; r < context.GetRecordCount(); ++r) {
                const uint8_t* row = store->Locate(static_cast<uint64_t>(r) * width, width);
                bytes.insert(bytes.end(), row, row + width);
            }
        }
        out.push_back(bytes);
    }
    return out;
}

TEST_F(OleDbReaderTest, StoresAreTheSameForOneTwoAndFourProcessors) {
    qrtest::ScratchDir dir;
    const std::string path = WriteWideWorkbook(dir, 500);
    std::vector<std::vector<std::vector<uint8_t>>> results;
    const struct {
        int processors;
        int groups;
    } cases[] = {{1, 1}, {2, 2}, {4, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.processors);
        std::atomic<int> groups{0};
        qrtest::Answer(QrDatabaseServices::Of(m_services).oledbReaderStart, [&](int) { ++groups; });
        CQr2InputResult context(m_services);
        context.GetRunSettings().workers = static_cast<unsigned>(c.processors);
        ASSERT_TRUE(OpenSheet(context, path, "Data$", {"x0", "x1"}));
        ASSERT_EQ(context.GetRecordCount(), 500u);
        CQrRecordingPercentDialog progress;
        context.SetProgressDialog(&progress);
        ASSERT_TRUE(context.ReadSourceWithProgress());
        // 10 used fields: groups of 10 / T + 1 used fields (3, 3, 3, 1 for four processors).
        EXPECT_EQ(groups.load(), c.groups);
        EXPECT_EQ(context.GetCategoricalFieldCount() + context.GetNumericFieldCount(), 10);
        EXPECT_EQ(context.GetRecordCount(), 500u);
        const std::vector<int> percents = progress.Percents();
        EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()) || c.groups > 1);
        results.push_back(StoreBytes(context));
        EXPECT_EQ(results.back()[1].size(),
                  500u * 2 * static_cast<size_t>(context.GetCategoricalFieldCount()));
    }
    EXPECT_EQ(results[0], results[1]);
    EXPECT_EQ(results[0], results[2]);
}

TEST_F(OleDbReaderTest, ThreadCountFollowsProcessorsAndColumns) {
    EXPECT_EQ(COleDbFile::GetThreadCount(12, 2), 2);
    EXPECT_EQ(COleDbFile::GetThreadCount(600, 2), 3);
    EXPECT_EQ(COleDbFile::GetThreadCount(600, 4), 4);
}

constexpr const char* kRows[][4] = {
    {"Oslo", "12.5", "3", "Ann"}, {"Bergen", "7.25", "1", "Bob"}, {"Oslo", "12.5", "3", "Cid"},
    {"Oslo", "0", "2", "Ann"},    {"Bergen", "7.25", "1", "Dan"}, {"Tromso", "3", "5", "Eve"},
};

// The cities table as a text file read into a context (two categorical and two numeric fields).
qrodbc::Reading ReadCitiesCsv(const qrtest::ScratchDir& dir) {
    std::string csv;
    for (const auto& r : kRows) csv += std::string(r[0]) + ";" + r[1] + ";" + r[2] + ";" + r[3] + "\n";
    { std::ofstream(dir / "t.csv") << csv; }
    return qrodbc::ReadSemicolonText(dir / "t.csv", {{kAsciiCategorical, "city"},
                                                     {kAsciiNumeric, "amount"},
                                                     {kAsciiNumeric, "qty"},
                                                     {kAsciiCategorical, "who"}});
}

// The cities table as an .xlsx written here and as the committed .xls: both read into the context with
// the codes and numbers of the same text file.
TEST_F(OleDbReaderTest, WorkbooksReadLikeTheSameTextFile) {
    qrtest::ScratchDir dir;
    const std::string book = (dir / "t.xlsx").string();
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "t");
    const char* names[] = {"city", "amount", "qty", "who"};
    for (lxw_col_t c = 0; c < 4; ++c) worksheet_write_string(ws, 0, c, names[c], nullptr);
    for (lxw_row_t r = 0; r < 6; ++r) {
        worksheet_write_string(ws, r + 1, 0, kRows[r][0], nullptr);
        worksheet_write_number(ws, r + 1, 1, std::stod(kRows[r][1]), nullptr);
        worksheet_write_number(ws, r + 1, 2, std::stod(kRows[r][2]), nullptr);
        worksheet_write_string(ws, r + 1, 3, kRows[r][3], nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    const qrodbc::Reading text = ReadCitiesCsv(dir);
    ASSERT_EQ(text.rows.size(), 6u);
    EXPECT_EQ(text.rows[1],
              (std::vector<std::string>{"Bergen", std::to_string(7.25), std::to_string(1.0), "Bob"}));

    for (const std::string& path : {book, (qrtest::TestsDir() / "database" / "xls_cities.xls").string()}) {
        SCOPED_TRACE(path);
        CQr2InputResult sheet(m_services);
        sheet.GetRunSettings().workers = 2;
        ASSERT_TRUE(OpenSheet(sheet, path, "t$"));
        EXPECT_EQ(sheet.GetSourceName(), path + "/\r\nSELECT `city`,`amount`,`qty`,`who` \r\nFROM `t$`");
        ASSERT_TRUE(sheet.ReadSourceWithProgress());
        const qrodbc::Reading a = qrodbc::ReadAll(sheet);
        EXPECT_EQ(a.fields, text.fields);
        EXPECT_EQ(a.rows, text.rows);
    }
}

TEST_F(OleDbReaderTest, RecordTextsPositionsAndTheStoringPass) {
    qrtest::ScratchDir dir;
    const std::string path = WriteWideWorkbook(dir, 200);
    CQr2InputResult context(m_services);
    context.GetRunSettings().workers = 1;
    ASSERT_TRUE(OpenSheet(context, path, "Data$"));
    ASSERT_TRUE(context.ReadSourceWithProgress());
    COleDbFile* reader = Reader(context);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->GetSourceText(), "");
    EXPECT_FALSE(reader->IsJetSource());
    EXPECT_FALSE(reader->IsSqlServerSource());

    // Records in order through the browser's texts, and the same records by position.
    CQrReadingTarget& target = context.GetReadingTarget();
    std::vector<std::vector<std::string>> inOrder;
    for (uint32_t n = 1; n <= 3; ++n) {
        std::vector<std::string> texts;
        reader->GetRecordTexts(texts, target, n);
        ASSERT_EQ(texts.size(), 12u);
        inOrder.push_back(texts);
    }
    EXPECT_EQ(inOrder[0][0].rfind("c0_", 0), 0u);
    for (uint32_t n = 3; n >= 1; --n) {
        std::vector<std::string> texts;
        reader->GetRecordFieldTexts(texts, target, n, false);
        EXPECT_EQ(texts, inOrder[n - 1]) << n;
    }
    EXPECT_FALSE(reader->GoToRecord(0));
    EXPECT_FALSE(reader->GoToRecord(201));
    EXPECT_TRUE(reader->GoToRecord(200));

    // The texts of chosen categorical fields, in the order of their store positions.
    const CQrField* c1 = context.GetFieldAt(2);
    const CQrField* c3 = context.GetFieldAt(6);
    ASSERT_TRUE(c1->GetKind() & 1);
    std::vector<std::string> selected;
    reader->GetSelectedFieldTexts(selected, target, {c1->GetStorePosition(), c3->GetStorePosition()}, 2);
    EXPECT_EQ(selected, (std::vector<std::string>{inOrder[1][2], inOrder[1][6]}));

    // The storing pass alone reports (n + i) / 2 x 100 / n before record i: 50 first, 99 last.
    const auto before = StoreBytes(context);
    CQrRecordingPercentDialog progress;
    reader->SetProgressDialog(&progress);
    ASSERT_TRUE(reader->StoreRecordCodes(target));
    reader->SetProgressDialog(nullptr);
    const std::vector<int> percents = progress.Percents();
    ASSERT_EQ(percents.size(), 200u);
    EXPECT_EQ(percents.front(), 50);
    EXPECT_EQ(percents.back(), 99);
    EXPECT_EQ(reader->GetStoredRecordCount(), 200u);
    EXPECT_EQ(StoreBytes(context), before);
}

TEST_F(OleDbReaderTest, AMaskedRecordIsReadAsEmpty) {
    qrtest::ScratchDir dir;
    const std::string book = (dir / "m.xlsx").string();
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "m");
    worksheet_write_string(ws, 0, 0, "name", nullptr);
    worksheet_write_string(ws, 0, 1, "size", nullptr);
    const char* names[] = {"Ann", "Bob", "Cid"};
    for (lxw_row_t r = 0; r < 3; ++r) {
        worksheet_write_string(ws, r + 1, 0, names[r], nullptr);
        worksheet_write_number(ws, r + 1, 1, 10.0 * (r + 1), nullptr);
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    for (int processors : {1, 2}) {
        CQr2InputResult context(m_services);
        context.GetRunSettings().workers = static_cast<unsigned>(processors);
        ASSERT_TRUE(OpenSheet(context, book, "m$"));
        const CQrRunScope run(context);
        MaskedTarget masked(context.GetReadingTarget(), {1});
        ASSERT_TRUE(context.GetReader()->ReadSelectedFields(masked));
        const qrodbc::Reading r = qrodbc::ReadAll(context);
        ASSERT_EQ(r.rows.size(), 3u);
        EXPECT_EQ(r.rows[0], (std::vector<std::string>{"Ann", std::to_string(10.0)}));
        EXPECT_NE(r.rows[1][0], "Bob");
        EXPECT_EQ(r.rows[2], (std::vector<std::string>{"Cid", std::to_string(30.0)}));
    }
}

// A workbook's reading notes are of the cells the reading met: the values of its column of lengths it read
// as empty, as the driver's --emptied-csv lists them, also when the file has been written again since
// (without them) before the notes are asked for; and with the first row skipped.
TEST_F(OleDbReaderTest, AWorkbooksReadingNotesAreOfTheCellsTheReadingMet) {
    qrtest::ScratchDir dir;
    const std::string book = (dir / "lengths.xlsx").string();
    const std::string kept = (dir / "kept.xlsx").string();
    const auto write = [](const std::string& path, bool title, bool strays) {
        lxw_workbook* wb = workbook_new(path.c_str());
        lxw_worksheet* ws = workbook_add_worksheet(wb, "Lengths");
        const lxw_row_t top = title ? 1 : 0;
        if (title) worksheet_write_string(ws, 0, 0, "Lengths of the parts", nullptr);
        worksheet_write_string(ws, top, 0, "len", nullptr);
        worksheet_write_string(ws, top, 1, "grp", nullptr);
        for (lxw_row_t r = 1; r <= 150; ++r) {
            if (strays && r == 7)
                worksheet_write_string(ws, top + r, 0, "5.9 cm", nullptr);
            else if (strays && r == 30)
                worksheet_write_string(ws, top + r, 0, "n/a mm", nullptr);
            else
                worksheet_write_number(ws, top + r, 0, 10 + r % 7 + 0.5, nullptr);
            worksheet_write_string(ws, top + r, 1, r % 3 == 0 ? "a" : "b", nullptr);
        }
        return workbook_close(wb) == LXW_NO_ERROR;
    };
    const std::vector<QrEmptiedValue> expected = {{7, "len", "5.9 cm"}, {30, "len", "n/a mm"}};
    const auto same = [](const auto& a, const auto& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
            return x.record == y.record && x.field == y.field && x.value == y.value;
        });
    };
    for (const bool title : {false, true}) {
        SCOPED_TRACE(title ? "a title row skipped" : "names in the first row");
        ASSERT_TRUE(write(book, title, true));
        ASSERT_TRUE(write(kept, title, true));
        const int skip = title ? 1 : 0;
        CQr2InputResult context(m_services);
        auto tables = std::make_unique<COleDbRelatedTableList>(book);
        tables->m_strConnect = QrWorkbookInitString(book, static_cast<uint32_t>(skip));
        ASSERT_TRUE(tables->SetSelectedTables({"Lengths$"}));
        context.SetRelatedTables(std::move(tables));
        context.Thresholds().minCases = 1;
        ASSERT_TRUE(context.OpenDataSource(book, QrSourceOleDb));
        ASSERT_TRUE(context.ReadSourceWithProgress());
        ASSERT_TRUE(write(book, title, false));
        const QrReadingNotes notes = QrCollectReadingNotes(context);
        EXPECT_TRUE(same(notes.emptied, expected)) << notes.emptied.size() << " values";
        // What the driver reads of the file as the reading met it.
        const QrSheetNotes driver = QrReadSheetNotes(kept, "Lengths$", skip, true);
        EXPECT_TRUE(same(notes.emptied, driver.emptied));
        EXPECT_EQ(notes.notes, driver.markers);
    }
}

TEST_F(OleDbReaderTest, ACancelInTheFirstPassEndsTheReadWithoutMerging) {
    qrtest::ScratchDir dir;
    const std::string path = WriteWideWorkbook(dir, 300);
    CQr2InputResult context(m_services);
    context.GetRunSettings().workers = 4;
    ASSERT_TRUE(OpenSheet(context, path, "Data$"));
    CQrRecordingPercentDialog progress;
    progress.CancelAtPercent(20);
    context.SetProgressDialog(&progress);
    EXPECT_FALSE(context.ReadSourceWithProgress());
    std::string step;
    progress.GetStepText(step);
    EXPECT_NE(step, "Copying Files");
    for (int s = 0; s < 3; ++s) EXPECT_EQ(context.GetStore(s), nullptr);
}

TEST_F(OleDbReaderTest, AFailureInOneThreadReachesTheCallerAndStopsTheOthers) {
    qrtest::ScratchDir dir;
    const std::string path = WriteWideWorkbook(dir, 300);
    CQr2InputResult context(m_services);
    context.GetRunSettings().workers = 4;
    ASSERT_TRUE(OpenSheet(context, path, "Data$"));
    const std::string reason = "the sheet went away " + std::string(3000, 'x');
    qrtest::Answer(QrDatabaseServices::Of(m_services).oledbReaderStart, [&](int group) {
        if (group == 1) throw CDBException(reason);
    });
    try {
        context.ReadSourceWithProgress();
        FAIL() << "no exception";
    } catch (const CQrThreadException& e) {
        EXPECT_NE(e.GetText().find("the sheet went away"), std::string::npos) << e.GetText().substr(0, 80);
        EXPECT_LE(e.GetText().size(), CQrThreadException::kMaxTextLength);
    }
    for (int s = 0; s < 3; ++s) EXPECT_EQ(context.GetStore(s), nullptr);
}

TEST_F(OleDbReaderTest, FewerThanTwoUsedFieldsStartNoThread) {
    qrtest::ScratchDir dir;
    const std::string path = WriteWideWorkbook(dir, 20);
    std::set<std::string> unused(std::begin(kColumns), std::end(kColumns));
    unused.erase("c0");
    CQr2InputResult context(m_services);
    ASSERT_TRUE(OpenSheet(context, path, "Data$", unused));
    std::atomic<int> started{0};
    qrtest::Answer(QrDatabaseServices::Of(m_services).oledbReaderStart, [&](int) { ++started; });
    EXPECT_FALSE(context.ReadSourceWithProgress());
    EXPECT_EQ(started.load(), 0);
}

// Texts longer than 1,000 bytes read whole from a workbook and from a database: 40 codes of 1,002 bytes
// that differ only in their last letter stay two values.
TEST_F(OleDbReaderTest, LongTextsAreReadWhole) {
    qrtest::ScratchDir dir;
    const std::string stem(1000, 'P');
    const std::string book = (dir / "long.xlsx").string();
    lxw_workbook* wb = workbook_new(book.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "t");
    worksheet_write_string(ws, 0, 0, "Code", nullptr);
    worksheet_write_string(ws, 0, 1, "n", nullptr);
    std::vector<std::string> statements = {"CREATE TABLE t(Code text, n integer)"};
    for (lxw_row_t r = 1; r <= 40; ++r) {
        const std::string code = stem + (r % 2 != 0 ? "-A" : "-B");
        worksheet_write_string(ws, r, 0, code.c_str(), nullptr);
        worksheet_write_number(ws, r, 1, r, nullptr);
        statements.push_back("INSERT INTO t VALUES('" + code + "', " + std::to_string(r) + ")");
    }
    ASSERT_EQ(workbook_close(wb), LXW_NO_ERROR);
    const std::filesystem::path file = dir / "long.db";
    qrodbc::MakeSqlite(file, statements);
    COleDbInitString lite;
    lite.Set("Provider", "MSDASQL.1");
    lite.Set("Extended Properties", QrSqliteFileConnect("SQLite3", file.string()));

    for (const auto& [name, init, table] : {std::tuple{book, QrWorkbookInitString(book), std::string("t$")},
                                            std::tuple{file.string(), lite.GetText(), std::string("t")}}) {
        SCOPED_TRACE(name);
        CQr2InputResult context(m_services);
        auto tables = std::make_unique<COleDbRelatedTableList>(name);
        tables->m_strConnect = init;
        ASSERT_TRUE(tables->SetSelectedTables({table}));
        context.SetRelatedTables(std::move(tables));
        context.Thresholds().minCases = 1;
        ASSERT_TRUE(context.OpenDataSource(name, QrSourceOleDb));
        ASSERT_TRUE(context.ReadSourceWithProgress());
        const qrodbc::Reading read = qrodbc::ReadAll(context);
        ASSERT_EQ(read.rows.size(), 40u);
        std::set<std::string> codes;
        for (const std::vector<std::string>& row : read.rows) codes.insert(row.at(0));
        EXPECT_EQ(codes, (std::set<std::string>{stem + "-A", stem + "-B"}));
        EXPECT_EQ(read.rows[1][0], stem + "-B");
    }
}

// The numbers of database columns keep their digits: SQLite integers are 64 bits wide whatever the column
// is declared as, and a single-precision column (PostgreSQL's real) gives the shortest number of the value
// it holds, 0.1 and not the 0.10000000149011612 of its double.
TEST_F(OleDbReaderTest, DatabaseNumbersKeepTheirDigits) {
    // The record texts and the stored numbers of a table read through a provider string.
    const auto read = [&](const std::string& init, const std::string& table) {
        std::vector<std::vector<std::string>> texts;
        std::vector<std::vector<double>> numbers;
        CQr2InputResult context(m_services);
        context.GetRunSettings().workers = 1;
        auto tables = std::make_unique<COleDbRelatedTableList>(table);
        tables->m_strConnect = init;
        EXPECT_TRUE(tables->SetSelectedTables({table}));
        context.SetRelatedTables(std::move(tables));
        context.Thresholds().minCases = 1;
        if (!context.OpenDataSource(table, QrSourceOleDb) || !context.ReadSourceWithProgress()) {
            ADD_FAILURE() << "not read";
            return std::pair{texts, numbers};
        }
        CQrReadingTarget& target = context.GetReadingTarget();
        for (uint32_t n = 1; n <= context.GetRecordCount(); ++n) {
            texts.emplace_back();
            Reader(context)->GetRecordTexts(texts.back(), target, n);
            numbers.emplace_back();
            CQrRecordCells& row = target.MoveToRecord(n - 1);
            for (int i = 0; i < context.GetFieldCount(); ++i)
                if ((context.GetFieldAt(i)->GetKind() & 1) == 0)
                    numbers.back().push_back(
                        row.ReadNumber(static_cast<uint16_t>(context.GetFieldAt(i)->GetStorePosition())));
        }
        return std::pair{texts, numbers};
    };

    qrtest::ScratchDir dir;
    const std::filesystem::path file = dir / "numbers.db";
    qrodbc::MakeSqlite(file,
                       {"CREATE TABLE t(i integer, j int)", "INSERT INTO t VALUES(3000000000, -2147483649)",
                        "INSERT INTO t VALUES(9007199254740992, 7)"});
    COleDbInitString lite;
    lite.Set("Provider", "MSDASQL.1");
    lite.Set("Extended Properties", QrSqliteFileConnect("SQLite3", file.string()));
    const auto [liteTexts, liteNumbers] = read(lite.GetText(), "t");
    EXPECT_EQ(liteTexts, (std::vector<std::vector<std::string>>{{"3000000000", "-2147483649"},
                                                                {"9007199254740992", "7"}}));
    EXPECT_EQ(liteNumbers, (std::vector<std::vector<double>>{{3e9, -2147483649.0}, {9007199254740992.0, 7}}));

    // SQLite's REAL values keep all their digits (its driver gives them with 15), a whole number in a
    // NUMERIC column stays as it was read, a text SQLite keeps in a column of numbers, an infinity and
    // a NULL are empty ("3 kg" too, never 3), and the texts of a text column are untouched.
    const std::filesystem::path reals = dir / "reals.db";
    qrodbc::MakeSqlite(reals, qrodbc::SqliteNumberCases());
    lite.Set("Extended Properties", QrSqliteFileConnect("SQLite3", reals.string()));
    const auto [realTexts, realNumbers] = read(lite.GetText(), "r");
    EXPECT_EQ(realTexts, qrodbc::SqliteNumberCaseTexts());
    EXPECT_EQ(realNumbers, (std::vector<std::vector<double>>{{0.30000000000000004, 7},
                                                             {123456789.12345679, 0.1},
                                                             {9007199254740992.0, 9007199254740992.0},
                                                             {0, 0},
                                                             {0, 2.5},
                                                             {0, 1},
                                                             {0, 0}}));

    QR_PG_OR_SKIP();
    qrodbc::PgExecute({"DROP TABLE IF EXISTS digits",
                       "CREATE TABLE digits(r real, d double precision, b int8, i integer)",
                       "INSERT INTO digits VALUES(0.1, 0.30000000000000004, 9007199254740992, 7), "
                       "(3.4e38, 123456789.12345679, -5, 8), (NULL, 9007199254740992, NULL, 9)"});
    COleDbInitString pg;
    pg.Set("Provider", "MSDASQL.1");
    pg.Set("Extended Properties", qrodbc::PgConnect());
    const auto [pgTexts, pgNumbers] = read(pg.GetText(), "digits");
    // (3.4e38 in the fixed form of every number column's text: the digits of the double 3.4e38.)
    EXPECT_EQ(pgTexts,
              (std::vector<std::vector<std::string>>{{"0.1", "0.30000000000000004", "9007199254740992", "7"},
                                                     {QrFormatPlain(3.4e38), "123456789.12345679", "-5", "8"},
                                                     {"", "9007199254740992", "", "9"}}));
    EXPECT_EQ(pgNumbers, (std::vector<std::vector<double>>{{0.1, 0.30000000000000004, 9007199254740992.0, 7},
                                                           {3.4e38, 123456789.12345679, -5, 8},
                                                           {0, 9007199254740992.0, 0, 9}}));
}

// Every double a REAL column holds is read as that very double, the one SQLite's own library reads, by the
// main recordset and by the reader threads: 3,000 of every size, the largest, a subnormal one and whole
// ones past 2^53.
TEST_F(OleDbReaderTest, EveryRealIsReadAsItsDouble) {
    qrtest::ScratchDir dir;
    const std::filesystem::path file = dir / "reals.db";
    qrodbc::MakeSqlite(file, qrodbc::SqliteRealsStatements(3000));
    const std::vector<double> stored = qrodbc::SqliteDoubles(file, "SELECT x FROM d");
    ASSERT_EQ(stored.size(), 3007u);
    COleDbInitString lite;
    lite.Set("Provider", "MSDASQL.1");
    lite.Set("Extended Properties", QrSqliteFileConnect("SQLite3", file.string()));
    CQr2InputResult context(m_services);
    auto tables = std::make_unique<COleDbRelatedTableList>(file.string());
    tables->m_strConnect = lite.GetText();
    ASSERT_TRUE(tables->SetSelectedTables({"d"}));
    context.SetRelatedTables(std::move(tables));
    context.Thresholds().minCases = 1;
    ASSERT_TRUE(context.OpenDataSource(file.string(), QrSourceOleDb));
    ASSERT_TRUE(context.ReadSourceWithProgress());
    ASSERT_EQ(context.GetRecordCount(), stored.size());
    ASSERT_EQ(context.GetFieldCount(), 2);
    ASSERT_EQ(context.GetFieldAt(1)->GetName(), "x");
    const auto item = static_cast<uint16_t>(context.GetFieldAt(1)->GetStorePosition());
    size_t stores = 0, texts = 0;
    std::string first;
    std::vector<std::string> text;
    for (uint32_t n = 0; n < stored.size(); ++n) {
        const double read = context.GetReadingTarget().MoveToRecord(n).ReadNumber(item);
        if (read != stored[n] && stores++ == 0)
            first = QrFormatPlain(stored[n]) + " stored as " + QrFormatPlain(read);
        Reader(context)->GetRecordTexts(text, context.GetReadingTarget(), n + 1);
        if ((text.size() != 2 || text[1] != QrFormatPlain(stored[n])) && texts++ == 0)
            first += " " + QrFormatPlain(stored[n]) + " shown as " + ::testing::PrintToString(text);
    }
    EXPECT_EQ(stores, 0u) << first;
    EXPECT_EQ(texts, 0u) << first;
}

// SQLite tables of an ODBC source join by their whole-number key of the same name as the relations are
// found: SQLite's integers come as eight-byte whole numbers, which join the whole numbers of any width; its
// REAL columns join nothing.
TEST_F(OleDbReaderTest, SqliteTablesJoinByTheirWholeNumberKey) {
    qrtest::ScratchDir dir;
    const std::filesystem::path file = dir / "joined.db";
    std::vector<std::string> statements = qrodbc::SqliteJoinedNumberTables();
    statements.push_back("CREATE TABLE t(id smallint, w real)");
    statements.push_back("CREATE TABLE u(x real, z text)");
    qrodbc::MakeSqlite(file, statements);
    COleDbInitString lite;
    lite.Set("Provider", "MSDASQL.1");
    lite.Set("Extended Properties", QrSqliteFileConnect("SQLite3", file.string()));
    for (const std::vector<std::string>& chosen : {std::vector<std::string>{"r", "s"}, {"r", "s", "t"}}) {
        COleDbRelatedTableList tables(file.string());
        tables.m_strConnect = lite.GetText();
        ASSERT_TRUE(tables.SetSelectedTables(chosen));
        ASSERT_TRUE(tables.AutoDetectRelations());
        EXPECT_FALSE(tables.HasUnjoinedTable()) << chosen.size();
    }
    COleDbRelatedTableList apart(file.string());
    apart.m_strConnect = lite.GetText();
    ASSERT_TRUE(apart.SetSelectedTables({"r", "u"}));
    apart.AutoDetectRelations();
    EXPECT_TRUE(apart.HasUnjoinedTable());
}

// Joined SQLite tables keep the digits of their REAL values too, in the main SELECT and in each reader
// thread's; a column whose name holds a quote is selected as it stands and still read.
TEST_F(OleDbReaderTest, JoinedSqliteTablesKeepTheirDigits) {
    qrtest::ScratchDir dir;
    const std::filesystem::path file = dir / "joined.db";
    qrodbc::MakeSqlite(file, qrodbc::SqliteJoinedNumberTables());
    COleDbInitString lite;
    lite.Set("Provider", "MSDASQL.1");
    lite.Set("Extended Properties", QrSqliteFileConnect("SQLite3", file.string()));
    CQr2InputResult context(m_services);
    context.GetRunSettings().workers = 2;
    auto tables = std::make_unique<COleDbRelatedTableList>(file.string());
    tables->m_strConnect = lite.GetText();
    ASSERT_TRUE(tables->SetSelectedTables({"r", "s"}));
    CSqlRelatedTableList::Join(*tables->GetTable(0)->FindField("id"), *tables->GetTable(1)->FindField("id"));
    context.SetRelatedTables(std::move(tables));
    context.Thresholds().minCases = 1;
    ASSERT_TRUE(context.OpenDataSource(file.string(), QrSourceOleDb));
    ASSERT_TRUE(context.ReadSourceWithProgress());
    ASSERT_EQ(context.GetRecordCount(), 2u);
    std::vector<std::vector<std::string>> texts(2);
    std::vector<double> numbers;
    for (uint32_t n = 1; n <= 2; ++n) {
        Reader(context)->GetRecordTexts(texts[n - 1], context.GetReadingTarget(), n);
        CQrRecordCells& row = context.GetReadingTarget().MoveToRecord(n - 1);
        for (int i = 0; i < context.GetFieldCount(); ++i)
            if ((context.GetFieldAt(i)->GetKind() & 1) == 0)
                numbers.push_back(
                    row.ReadNumber(static_cast<uint16_t>(context.GetFieldAt(i)->GetStorePosition())));
    }
    std::vector<std::string> names;
    for (int i = 0; i < context.GetFieldCount(); ++i) names.push_back(context.GetFieldAt(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"x", "x'y", "s.id", "v"}));
    EXPECT_EQ(texts,
              (std::vector<std::vector<std::string>>{{"0.30000000000000004", "2.5", "1", "9007199254740992"},
                                                     {"123456789.12345679", "7.25", "2", "0.1"}}));
    EXPECT_EQ(numbers, (std::vector<double>{0.30000000000000004, 2.5, 1, 9007199254740992.0,
                                            123456789.12345679, 7.25, 2, 0.1}));
}

// Reads table `table` of the provider string with `workers` reader threads and checks that every record is
// one row of ShuffledTable: its stored values, its record texts and the values read as empty on it.
void ExpectReadInStep(QrServices& services, const std::string& init, const std::string& table,
                      unsigned workers, const std::string& stray, const std::function<void()>& between = {}) {
    SCOPED_TRACE(table + " with " + std::to_string(workers) + " workers");
    CQr2InputResult context(services);
    context.GetRunSettings().workers = workers;
    auto tables = std::make_unique<COleDbRelatedTableList>(table);
    tables->m_strConnect = init;
    ASSERT_TRUE(tables->SetSelectedTables({table}));
    context.SetRelatedTables(std::move(tables));
    context.Thresholds().minCases = 1;
    ASSERT_TRUE(context.OpenDataSource(table, QrSourceOleDb));
    ASSERT_TRUE(context.ReadSourceWithProgress());
    const qrodbc::Reading reading = qrodbc::ReadAll(context);
    if (between) between();
    std::vector<std::vector<std::string>> texts(context.GetRecordCount());
    auto* reader = dynamic_cast<COleDbFile*>(context.GetReader());
    ASSERT_NE(reader, nullptr);
    for (uint32_t n = 1; n <= context.GetRecordCount(); ++n)
        reader->GetRecordTexts(texts[n - 1], context.GetReadingTarget(), n);
    if (between) between();
    qrodbc::ExpectRecordsInStep(
        reading, texts, QrDatabaseEmptiedValues(context.GetRelatedTables(), context.GetFieldList()), stray);
}

// A SQLite table is read with its columns in step whatever indexes it has, by one reader thread or four:
// SQLite answers a statement over columns an index covers in the index's order, so the threads' statements,
// the record texts and the values read as empty must all name the order they number the records by.
TEST_F(OleDbReaderTest, IndexedTablesAreReadWithEveryRecordWhole) {
    qrtest::ScratchDir dir;
    const std::filesystem::path file = dir / "indexed.db";
    COleDbInitString lite;
    lite.Set("Provider", "MSDASQL.1");
    lite.Set("Extended Properties", QrSqliteFileConnect("SQLite3", file.string()));
    const std::vector<std::vector<std::string>> indexes = {
        {},
        {"CREATE INDEX ia ON t(a)"},
        {"CREATE UNIQUE INDEX ua ON t(a)"},
        {"CREATE INDEX ig ON t(g)"},
        {"CREATE INDEX ia ON t(a)", "CREATE INDEX ig ON t(g, a)"},
        {"CREATE INDEX iga ON t(a, g, id)"}};
    for (const std::vector<std::string>& made : indexes) {
        SCOPED_TRACE(made.empty() ? std::string("no index") : made.back());
        qrodbc::MakeSqlite(file, qrodbc::ShuffledTable(300, "n/a", made));
        for (unsigned workers : {1u, 4u}) ExpectReadInStep(m_services, lite.GetText(), "t", workers, "n/a");
    }
}

// A PostgreSQL table past a quarter of the server's shared buffers is scanned in step with the scans that
// run beside it, each starting where another is: a scan that stopped halfway (between) leaves the next one
// starting there, and the reader threads' scans start wherever the others are.
TEST_F(OleDbReaderTest, ALargePostgresTableIsReadWithEveryRecordWhole) {
    QR_PG_OR_SKIP();
    std::vector<std::string> made = {"DROP TABLE IF EXISTS t"};
    for (std::string& statement : qrodbc::ShuffledTable(100000, "", {}, true))
        made.push_back(std::move(statement));
    qrodbc::PgExecute(made);
    COleDbInitString pg;
    pg.Set("Provider", "MSDASQL.1");
    pg.Set("Extended Properties", qrodbc::PgConnect());
    int stop = 20000;
    const auto halfway = [&stop] {
        qrodbc::PgExecute({"SELECT count(*) FROM (SELECT id FROM t LIMIT " + std::to_string(stop) + ") s"});
        stop += 25000;
    };
    for (unsigned workers : {2u, 3u, 4u})
        ExpectReadInStep(m_services, pg.GetText(), "t", workers, "", halfway);
}

}  // namespace
