// The results database writers through the real table server: the SQLite file they leave, a file that is
// no database, and a server killed in the middle of an export (the earlier database kept).
#include "output/dao_export.h"

#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include "tests/output/dao_export_support.h"
#include "tests/support/built_files.h"
#include "tests/support/small_disk.h"
#include "tests/tableserver/tabrix_support.h"

using namespace tabrixtest;
using namespace daotest;

namespace {

// Two categorical fields and a numeric one; two if-then rules, one formula rule, three deviations, one
// spelling finding.
void ExportFixture(FixedSource& source) {
    source.fields = {{"Name", 1, {"", "Ann", "Bob"}}, {"Age", 0, {}}, {"City", 1, {"", "Oslo", "Rome"}}};
    source.hasIfThen = true;
    CQrDaoIfThenRule first;
    first.typeCode = 5;
    first.probability = 0.75;
    first.cases = 30;
    first.errorProbability = 0.125;
    first.ifParts = {{0, 1, false, "Ann"}, {2, 2, false, "Rome"}};
    first.thenParts = {{1, 0, true, "30 - 40 (35)"}};
    CQrDaoIfThenRule second;
    second.typeCode = 2;
    second.probability = 0.5;
    second.cases = 12;
    second.ifParts = {{}};
    second.thenParts = {{2, 1, false, "Oslo"}};
    source.rules = {first, second};
    source.hasFormula = true;
    CQrDaoFormulaRule formula;
    formula.text = "\r\n3)\tA = 2 * B\r\n";
    formula.letterFields[0] = 2;
    formula.letterFields[1] = 2;
    formula.accuracy = 0.25;
    formula.cases = 9;
    source.formulas = {formula};
    source.deviations = {{0, 2, 1, 4, 0, 1.5}, {1, 3, 5, 7, 5000000, 1.25}, {2, 1, 2, 9, -1, 1.0}};
    source.marks = {{1, 0, 0}, {0xFF, 1, 0xFF}, {}};
    source.records = {{4, {"Bob", "33", "Rome"}}, {7, {"Ann", "", "Oslo"}}, {9, {"Ann", "31", "Oslo"}}};
    source.spelling = {{2, "Rome", 6, {9}}};
}

std::vector<std::string> Views(const std::filesystem::path& file) {
    return Query(file, "SELECT name FROM sqlite_master WHERE type = 'view' ORDER BY name");
}

class TabrixDaoExport : public TabrixTest {
protected:
    bool Run(QrDaoExportKind kind) {
        return QrRunDaoExport(kind, m_source, m_file.string(), &m_percent,
                              QrTabrixOutputClientFactory(qrtest::BuiltFile("tabrix")), m_error);
    }
    std::string Base() const { return "Quarnel3_" + std::to_string(::getpid()) + "_"; }

    qrtest::ScratchDir m_dir;
    std::filesystem::path m_file = m_dir / "results.sqlite";
    FixedSource m_source;
    RecordingPercent m_percent;
    std::string m_error;
};

TEST_F(TabrixDaoExport, SpellingExportWritesEveryTableAndView) {
    ExportFixture(m_source);
    ASSERT_TRUE(Run(QrDaoExportKind::Spelling)) << m_error;
    EXPECT_TRUE(m_error.empty());
    EXPECT_EQ(Tables(m_file), (std::vector<std::string>{
                                  "QR Devation Values", "QR Deviations", "QR Field Types", "QR Field Values",
                                  "QR Fields", "QR Formula Rules", "QR IfThen Conditions", "QR IfThen Rules",
                                  "QR Rule Types", "QR Saved Queries", "QR Spelling", "QR Spelling Values"}));
    EXPECT_EQ(Views(m_file),
              (std::vector<std::string>{
                  "QR Deviations (one field in line)", "QR Deviations (spreadsheet form)",
                  "QR If-Then Rules (one condition in line)", "QR If-Then Rules (spreadsheet form)",
                  "QR Spelling Suspected Errors (one field in line)",
                  "QR Spelling Suspected Errors (spreadsheet form)", "QRQ Field Values", "QRQ Formula Rules",
                  "QRQ1", "QRQD", "QRQSP"}));
    // One line per condition, with the fields, values and probabilities of each rule.
    EXPECT_EQ(
        Query(m_file, "SELECT * FROM [QR If-Then Rules (one condition in line)] ORDER BY RuleNum, IfField"),
        (std::vector<std::string>{"1|If-Then|City|Rome|Age|30 - 40 (35)|0.75|30|0.125",
                                  "1|If-Then|Name|Ann|Age|30 - 40 (35)|0.75|30|0.125",
                                  "2|Unconditional| | |City|Oslo|0.5|12|0.0"}));
    EXPECT_EQ(Query(m_file, "SELECT * FROM [QRQ Formula Rules]"),
              (std::vector<std::string>{"3|A = 2 * B|Age|Age| | | |0.25|9"}));
    EXPECT_EQ(Query(m_file,
                    "SELECT DeviationNum, RecordNum, FieldName, Value, ExpectedValue, Status, Level "
                    "FROM [QR Deviations (one field in line)]"),
              (std::vector<std::string>{"1|4|Name|Bob|Ann|X|1.5", "1|4|Age|33| |V|1.5",
                                        "1|4|City|Rome| |V|1.5", "2|7|Name|Ann| | |1.25",
                                        "2|7|Age|<Empty>|[Age 5]|X|1.25", "2|7|City|Oslo| | |1.25"}));
    EXPECT_EQ(
        Query(m_file,
              "SELECT ErrorNum, RecordNum, FieldName, Value, ExpectedValue, Status, Cases "
              "FROM [QR Spelling Suspected Errors (one field in line)]"),
        (std::vector<std::string>{"1|9|Name|Ann| | |6.0", "1|9|Age|31| | |6.0", "1|9|City|Oslo|Rome|X|6.0"}));
    // The saved queries keep their texts as they were sent.
    EXPECT_EQ(Query(m_file, "SELECT count(*) FROM [QR Saved Queries]"), std::vector<std::string>{"11"});
    EXPECT_TRUE(ShmNamesContaining(Base()).empty());
}

// Values far longer than the shared block (100,000 multibyte letters, 40,000 ASCII ones, a long
// dictionary value, formula and Overview class) reach every value column of the file whole.
TEST_F(TabrixDaoExport, ValuesLongerThanTheBlockAreStoredWhole) {
    ExportFixture(m_source);
    std::string multibyte;
    for (int i = 0; i < 25000; ++i) multibyte += "a\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E";  // 4 letters
    std::string ascii;
    while (ascii.size() < 40000) ascii += "R77-abcdefghijklmnopqrstuvwxyz0123456789";
    const std::string dictionary = ascii.substr(0, 20000) + "\xC3\xA9";
    m_source.fields[2].values[2] = dictionary;
    m_source.records[4] = {multibyte, "33", ascii};
    m_source.formulas[0].text = "\r\n3)\tA = " + ascii + "\r\n";
    ASSERT_TRUE(Run(QrDaoExportKind::Deviations)) << m_error;
    EXPECT_EQ(Query(m_file, "SELECT DV_Value FROM [QR Devation Values] WHERE RecordNum = 4 ORDER BY F_ID"),
              (std::vector<std::string>{multibyte, "33", ascii}));
    EXPECT_EQ(Query(m_file, "SELECT FV_Value FROM [QR Field Values] WHERE length(FV_Value) > 100"),
              std::vector<std::string>{dictionary});
    EXPECT_EQ(Query(m_file, "SELECT Formula FROM [QR Formula Rules]"),
              std::vector<std::string>{"A = " + ascii});
    EXPECT_EQ(
        Query(m_file, "SELECT length(DV_Value) FROM [QR Devation Values] WHERE F_ID = 1 AND RecordNum = 4"),
        std::vector<std::string>{"100000"});

    const std::filesystem::path overview = m_dir / "overview.sqlite";
    m_source.trendFields = {{1, 1, ascii, 1, {{multibyte, 2}, {"blue", 1}}}};
    std::string error;
    ASSERT_TRUE(QrExportOverviewToDatabase(m_source, overview.string(), &m_percent,
                                           QrTabrixOutputClientFactory(qrtest::BuiltFile("tabrix")), error))
        << error;
    EXPECT_EQ(Query(overview, "SELECT TF_Name FROM [QR Trend Fields]"), std::vector<std::string>{ascii});
    EXPECT_EQ(Query(overview, "SELECT T_Value FROM [QR Trends] ORDER BY T_ID"),
              (std::vector<std::string>{multibyte, "blue"}));
}

TEST_F(TabrixDaoExport, OverviewExportWritesItsTablesAndView) {
    m_source.fields = {{"Id", 0, {}}, {"Colour", 1, {}}, {"Shape", 1, {}}};
    m_source.recordCount = 3;
    m_source.trendFields = {{1, 1, "Colour", 1, {{"red", 2}, {"blue", 1}}},
                            {2, 2, "Shape", 1, {{"round", 1}, {"square", 2}}}};
    std::string error;
    ASSERT_TRUE(QrExportOverviewToDatabase(m_source, m_file.string(), &m_percent,
                                           QrTabrixOutputClientFactory(qrtest::BuiltFile("tabrix")), error))
        << error;
    EXPECT_EQ(Query(m_file, "SELECT * FROM [QRQ Overview] ORDER BY ID"),
              (std::vector<std::string>{"1|Colour|red|0.666667|2|1", "2|Shape|round|0.333333|1|1",
                                        "4|Colour|blue|0.333333|1|1", "5|Shape|square|0.666667|2|1"}));
}

TEST_F(TabrixDaoExport, AFileThatIsNoDatabaseIsRefusedAndKept) {
    ExportFixture(m_source);
    const std::string bytes = "These are the notes of a meeting, not a database.\n";
    std::ofstream(m_file, std::ios::binary) << bytes;
    EXPECT_FALSE(Run(QrDaoExportKind::Rules));
    EXPECT_EQ(m_error, "file is not a database");
    std::ifstream in(m_file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
}

TEST_F(TabrixDaoExport, AMissingServerGivesTheStartMessage) {
    ExportFixture(m_source);
    EXPECT_FALSE(QrRunDaoExport(QrDaoExportKind::Rules, m_source, m_file.string(), &m_percent,
                                QrTabrixOutputClientFactory((m_dir / "no-server").string()), m_error));
    EXPECT_EQ(m_error, QrDaoCannotOpenText((m_dir / "no-server").string()));
    // It names the program it looked for and how to install it.
    EXPECT_NE(m_error.find((m_dir / "no-server").string() + " is missing"), std::string::npos) << m_error;
    EXPECT_NE(m_error.find("setup of Quarnel"), std::string::npos) << m_error;
    EXPECT_TRUE(m_sink.Messages().empty());
}

// Kills the export's server when the deviation values are read.
class KillingSource : public FixedSource {
public:
    bool ReadRecordTexts(int64_t record, std::vector<std::string>& texts) const override {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state, parent;
            stat >> pid >> name >> state >> parent;
            if (parent == std::to_string(::getpid())) ::kill(std::stoi(pid), SIGKILL);
        }
        return FixedSource::ReadRecordTexts(record, texts);
    }
};

// A server killed in the middle of an export leaves the database byte for byte as it was before, whether
// there was one or not, and nothing beside it.
TEST_F(TabrixDaoExport, KillingTheServerFailsTheExportAtOnceAndLeavesTheDatabaseAsItWas) {
    KillingSource source;
    ExportFixture(source);
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "over an earlier database" : "no database before");
        std::filesystem::remove(m_file);
        std::string before;
        if (earlier) {
            ExportFixture(m_source);
            ASSERT_TRUE(Run(QrDaoExportKind::Rules)) << m_error;
            before = qrtest::ReadFile(m_file.string());
        }
        std::string error;
        EXPECT_FALSE(QrRunDaoExport(QrDaoExportKind::Deviations, source, m_file.string(), &m_percent,
                                    QrTabrixOutputClientFactory(qrtest::BuiltFile("tabrix")), error));
        EXPECT_TRUE(error.empty());
        EXPECT_FALSE(m_percent.IsCancelled());
        EXPECT_TRUE(ShmNamesContaining(Base()).empty());
        EXPECT_EQ(earlier, std::filesystem::exists(m_file));
        if (earlier) {
            EXPECT_EQ(before, qrtest::ReadFile(m_file.string()));
        }
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(m_dir.path()))
            names.push_back(entry.path().filename().string());
        EXPECT_EQ(earlier ? std::vector<std::string>{"results.sqlite"} : std::vector<std::string>{}, names);
    }
}

}  // namespace

namespace {

// Fills the disk under the database when the values of record `fillAt` are read.
class FillingSource : public FixedSource {
public:
    bool ReadRecordTexts(int64_t record, std::vector<std::string>& texts) const override {
        if (record == fillAt && disk) disk->FillUp();
        return FixedSource::ReadRecordTexts(record, texts);
    }
    int64_t fillAt = -1;
    const qrtest::SmallDisk* disk = nullptr;
};

// A full disk under the results database, with room for the working copy only (the export fails as it
// replaces the tables and the saved queries), on an append (the values spill out of the database's cache)
// or on the last commit only (all values fit in the cache): the export is refused with the disk-full text
// naming the database, the earlier database stays byte for byte, and no working copy or journal is left.
TEST_F(TabrixDaoExport, AFullDiskKeepsTheEarlierDatabaseAndSaysSo) {
    struct Case {
        const char* name;
        size_t valueLength;  // of each field value of the deviating records
        int64_t fillAt;      // the record whose values are read when the disk fills; 0: before the export
        size_t room = 0;     // beside the working copy, when the disk fills before the export
    };
    const Case cases[] = {{"room for the working copy and 16 KB", 10, 0, 16384},
                          {"on an append", 3000, 1},
                          {"on the last commit", 10, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qrtest::SmallDisk disk(6 * 1024 * 1024);
        if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
        const std::filesystem::path file = disk / "results.sqlite";
        ExportFixture(m_source);
        ASSERT_TRUE(QrRunDaoExport(QrDaoExportKind::Rules, m_source, file.string(), &m_percent,
                                   QrTabrixOutputClientFactory(qrtest::BuiltFile("tabrix")), m_error))
            << m_error;
        const std::string before = qrtest::ReadFile(file.string());

        FillingSource source;
        ExportFixture(source);
        source.deviations.clear();
        source.marks.clear();
        for (int64_t r = 1; r <= 400; ++r) {
            source.deviations.push_back({int(r % 3), 1, 2, r, 1, 1.5});
            source.records[r] = {std::string(c.valueLength, 'a'), std::to_string(r),
                                 std::string(c.valueLength, 'c')};
        }
        source.fillAt = c.fillAt;
        source.disk = &disk;
        if (c.fillAt == 0) disk.FillUpLeaving(before.size() + c.room);
        std::string error;
        EXPECT_FALSE(QrRunDaoExport(QrDaoExportKind::Deviations, source, file.string(), &m_percent,
                                    QrTabrixOutputClientFactory(qrtest::BuiltFile("tabrix")), error));
        EXPECT_NE(error.find("Disk is full"), std::string::npos) << error;
        EXPECT_NE(error.find("File " + file.string()), std::string::npos) << error;
        const std::string after = qrtest::ReadFile(file.string());
        EXPECT_TRUE(after == before) << "the earlier database of " << before.size() << " bytes became "
                                     << after.size() << " bytes";
        EXPECT_EQ(disk.Names(), (std::vector<std::string>{"filler", "results.sqlite"}));
        EXPECT_TRUE(ShmNamesContaining(Base()).empty());
    }
}

}  // namespace
