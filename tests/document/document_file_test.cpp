// The document file: the exact bytes of a document without a run, round trips with results (save, load,
// save gives the same bytes), the deviating records with their offsets, deleted rules kept by the file and
// found again in files of the older layout, a save that fails half-way, the format words of older files,
// passwords, and documents cut short anywhere.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/archive.h"
#include "common/exception_report.h"
#include "engine/algorythm.h"
#include "engine/mono_law.h"
#include "engine/quality_law.h"
#include "laws/two_field_laws.h"
#include "model/field_quantity.h"
#include "model/saved_field.h"
#include "reports/new_results_print.h"
#include "reports/rule_display.h"
#include "tests/document/doc_test_support.h"
#include "tests/support/built_files.h"
#include "tests/support/document_seal.h"

namespace qrtest {
namespace {

using DocumentFileTest = DocFixture;

// The checksum block that ends a document with results: its marker, the count of the bytes before it and
// their CRC-32.
constexpr size_t kChecksumBytes = 12;

// The block of the deleted rules when no rule is deleted: its marker, the field filter, the filter field and
// a count of 0 deleted field pairs.
constexpr size_t kNoDeletedRulesBytes = 16;

// The block that ends a document with results, after the deleted rules: its marker, its length, then the
// count of single-field rules and for each its Then condition (a part count of 1, the field and the value)
// and its further values (a word count and the words).
size_t SingleFieldRulesBytes(CQrDoc& doc) {
    size_t n = 4 + 4 + 4;
    const CQrContainer* rules = doc.GetResults()->GetIfThenContainer();
    for (int i = 0; rules && i < rules->GetSize(); ++i)
        if (const auto* mono = dynamic_cast<const CQrQualityMonoLaw*>(rules->GetLaw(i)))
            n += 6 + 2 + 2 * mono->GetFurtherValues().size();
    return n;
}

// The block after the single-field rules: its marker, the count of numeric fields and a byte for each
// (whether its values are all whole).
size_t WholenessBytes(CQrDoc& doc) {
    size_t n = 4 + 4;
    for (int i = 0; i < doc.GetContext().GetFieldCount(); ++i) {
        const int kind = doc.GetContext().GetFieldAt(i)->GetKind();
        if (kind == QrKindNumeric || kind == QrKindDateNumber) ++n;
    }
    return n;
}

// The (Then field, If field) pairs that a hidden-rules table lists as deleted.
std::set<std::pair<int, int>> DeletedPairs(const CQrHiddenRulesArray& table) {
    std::set<std::pair<int, int>> pairs;
    for (int i = 0; i < table.GetSize(); ++i)
        for (const CQrHiddenIfField& e : table.GetAt(i).ifFields)
            if (e.state == 0) pairs.emplace(table.GetAt(i).thenField, e.ifField);
    return pairs;
}

// The deviations a document shows: record and field, with the shown level.
std::map<std::pair<uint32_t, int>, double> ShownDeviations(CQrDoc& doc) {
    const CQrDeviationsSummary& summary = doc.GetResults()->GetDeviationsSummary();
    std::map<std::pair<uint32_t, int>, double> shown;
    for (int p = 0; p < summary.GetShownCount(); ++p)
        shown[{summary.GetAtIndex(p).recordNumber, summary.GetAtIndex(p).field}] = summary.GetAtIndex(p).shownLevel;
    return shown;
}

std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& more) {
    out.insert(out.end(), more.begin(), more.end());
}

void AppendString(std::vector<uint8_t>& out, const std::string& text) {
    out.push_back(static_cast<uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

TEST_F(DocumentFileTest, ANewDocumentSavedAtOnceHasTheLayoutOfADocumentWithoutARun) {
    auto doc = NewDoc();
    const std::filesystem::path path = scratch / "new.qnl";
    ASSERT_TRUE(doc->SaveToFile(path.string()));
    const std::vector<uint8_t> bytes = ReadFileBytes(path);

    std::vector<uint8_t> expected = Bytes({0x14, 0x00});
    AppendString(expected, "<No Data Source chosen>");
    Append(expected,
           Bytes({0, 0, 0, 0, 0x14, 0, 0, 0, 0, 0, 1, 0, 0x64, 0, 0x37, 0, 0x37, 0, 0xE8, 3, 0, 0}));
    Append(expected, Bytes({0x67, 0x66, 0x66, 0x66, 0x66, 0x66, 0xEE, 0x3F, 0x67, 0x66, 0x66, 0x66,
                            0x66, 0x66, 0xEE, 0x3F, 0x9A, 0x99, 0x99, 0x99, 0x99, 0x99, 0xA9, 0x3F}));
    AppendString(expected, "ODBC;");
    Append(expected, Bytes({0, 0, 0}));
    Append(expected, Bytes({2, 0, 1, 0}));
    AppendString(expected, "dd.mm.yy");
    Append(expected, Bytes({1, 0, 2, 0, 1, 0x2E, 1, 0x2C, 1, 0, 1, 0}));
    Append(expected, Bytes({0xFF, 0xFF, 7, 0, 0x12, 0}));
    const std::string list = "CQrSavedFieldsList";
    expected.insert(expected.end(), list.begin(), list.end());
    Append(expected, Bytes({0, 0}));
    ASSERT_GE(bytes.size(), expected.size() + 62);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(expected.size())),
              expected);

    // The report font, then what follows it.
    const size_t font = expected.size();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[font + 28]), 15), "Times New Roman");
    EXPECT_EQ(bytes[font + 60], 0x78);
    EXPECT_EQ(bytes[font + 61], 0x00);
    std::vector<uint8_t> tail = Bytes({0, 0, 0, 0});  // no text definition, no join model
    for (int i = 0; i < 7; ++i) Append(tail, Bytes({1, 0, 0, 0}));
    Append(tail, Bytes({0, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 3, 0, 0, 0}));  // starts-with 0 from the profile
    Append(tail, Bytes({0, 0, 1, 0, 0, 0}));
    Append(tail,
           Bytes({1, 0, 0x91, 1, 0, 0, 1, 0, 0, 0, 1,    0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0,
                  0, 0, 0x64, 0, 0, 0, 2, 0, 0, 0, 0x39, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,    0,    0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + static_cast<long>(font + 62), bytes.end()), tail);

    // Read back, the report settings and the options come back and save to the same bytes.
    auto loaded = NewDoc();
    loaded->GetContext().ReportWords()[kWordMaxDisplay] = 5;
    ASSERT_TRUE(loaded->LoadFromFile(path.string()));
    EXPECT_EQ(loaded->GetResultsTag(), CQrDoc::kTagWithoutResults);
    EXPECT_EQ(loaded->GetContext().ReportWords()[kWordMaxDisplay], 100);
    ASSERT_TRUE(loaded->SaveToFile((scratch / "again.qnl").string()));
    EXPECT_EQ(ReadFileBytes(scratch / "again.qnl"), bytes);
}

TEST_F(DocumentFileTest, ReportSettingsOtherThanTheMarkerAreSkippedWithoutAnError) {
    auto doc = NewDoc();
    const std::filesystem::path path = scratch / "marker.qnl";
    ASSERT_TRUE(doc->SaveToFile(path.string()));
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    // Block 13 sits 48 bytes before the end: WORD 1, then int32 401.
    const size_t marker = bytes.size() - 46;
    ASSERT_EQ(bytes[marker], 0x91);
    bytes[marker] = 0x92;
    WriteFileBytes(path, bytes);
    auto loaded = NewDoc();
    loaded->GetContext().ReportWords()[kWordMaxDisplay] = 5;
    EXPECT_TRUE(loaded->LoadFromFile(path.string()));
    EXPECT_EQ(loaded->GetContext().ReportWords()[kWordMaxDisplay], 5);
    EXPECT_TRUE(sink.Boxes().empty());
}

TEST_F(DocumentFileTest, ADocumentWithResultsSavedLoadedAndSavedAgainIsByteIdentical) {
    auto doc = CalculatedDoc();
    const std::filesystem::path first = scratch / "first.qnl";
    ASSERT_TRUE(doc->SaveToFile(first.string()));
    EXPECT_EQ(doc->GetPathName(), first.string());
    EXPECT_FALSE(doc->IsModified());

    auto loaded = NewDoc();
    ASSERT_TRUE(loaded->LoadFromFile(first.string()));
    ASSERT_TRUE(loaded->HasResults());
    EXPECT_EQ(loaded->GetResultsTag(), CQrDoc::kTagWithResults);
    EXPECT_EQ(loaded->GetIfThenRuleCount(), doc->GetIfThenRuleCount());
    EXPECT_EQ(loaded->GetFormulaRuleCount(), doc->GetFormulaRuleCount());
    EXPECT_EQ(loaded->GetDeviationCount(), doc->GetDeviationCount());
    EXPECT_EQ(loaded->GetRuleLimit(), 5'000'000);
    EXPECT_EQ(loaded->GetVersion(), 20u);
    const std::filesystem::path second = scratch / "second.qnl";
    ASSERT_TRUE(loaded->SaveToFile(second.string()));
    const std::vector<uint8_t> a = ReadFileBytes(first), b = ReadFileBytes(second);
    EXPECT_EQ(a.size(), b.size());
    const auto differ = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    EXPECT_TRUE(differ.first == a.end() && differ.second == b.end())
        << "first difference at byte " << (differ.first - a.begin()) << " of " << a.size();
    EXPECT_TRUE(sink.Boxes().empty()) << sink.Boxes()[0].text;
}

TEST_F(DocumentFileTest, SavedDeviationsListEachRecordOnceWithOffsetsToItsTexts) {
    auto doc = CalculatedDoc();
    const std::filesystem::path plain = scratch / "plain.qnl";
    const std::filesystem::path withRecords = scratch / "records.qnl";
    ASSERT_TRUE(doc->SaveToFile(plain.string()));
    ASSERT_TRUE(doc->SaveDeviationsToFile(withRecords.string()));
    const std::vector<uint8_t> a = ReadFileBytes(plain);
    const std::vector<uint8_t> b = ReadFileBytes(withRecords);
    const size_t stats = StatisticsBytes(*doc);
    // the statistics, then the deleted rules, the single-field rules and the fields' wholeness (the checksum
    // after them differs with the records)
    const size_t tail = stats + kNoDeletedRulesBytes + SingleFieldRulesBytes(*doc) + WholenessBytes(*doc);
    const size_t start = a.size() - kChecksumBytes - tail - 4;  // block 17 is int32 0 in the plain file
    ASSERT_TRUE(std::equal(a.begin(), a.begin() + static_cast<long>(start), b.begin()));
    const auto end = static_cast<long>(kChecksumBytes);
    ASSERT_TRUE(std::equal(a.end() - end - static_cast<long>(tail), a.end() - end,
                           b.end() - end - static_cast<long>(tail)));

    // The expected records: deviating records above 0.5 and the spelling findings' records.
    std::vector<uint32_t> expected;
    CQrAlgorythm& run = *doc->GetResults();
    for (int i = 0; i < run.GetDeviationsSummary().GetSize(); ++i)
        if (run.GetDeviationsSummary()[i].level > 0.5)
            expected.push_back(run.GetDeviationsSummary()[i].recordNumber);
    for (int i = 0; i < run.GetSpellingFindings().GetSize(); ++i)
        for (uint32_t r : run.GetSpellingFindings().GetEntry(i).records) expected.push_back(r);
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
    ASSERT_FALSE(expected.empty());

    auto at = [&](size_t offset) {
        int32_t v = 0;
        std::memcpy(&v, &b[offset], 4);
        return v;
    };
    const size_t n = static_cast<size_t>(at(start));
    ASSERT_EQ(n, expected.size());
    EXPECT_EQ(at(start + 4), 1);
    const int32_t columns = at(start + 8);
    EXPECT_EQ(columns, doc->GetContext().GetFieldList()->GetSize());
    EXPECT_EQ(at(start + 12), static_cast<int32_t>(doc->GetContext().GetRecordCount()));
    EXPECT_EQ(static_cast<size_t>(at(start + 16 + 8 * n)), b.size() - kChecksumBytes - tail);

    // Each offset points just after its record number, at the record's texts in the source.
    std::vector<std::string> lines;
    {
        std::istringstream table(ResultsTableText());
        for (std::string line; std::getline(table, line);) lines.push_back(line);
    }
    for (size_t i = 0; i < n; ++i) {
        const auto record = static_cast<uint32_t>(at(start + 16 + 8 * i));
        const auto offset = static_cast<size_t>(at(start + 20 + 8 * i));
        EXPECT_EQ(record, expected[i]);
        EXPECT_EQ(static_cast<uint32_t>(at(offset - 4)), record);
        std::string joined;
        size_t p = offset;
        for (int c = 0; c < columns; ++c) {
            const size_t length = b[p];
            joined += (c ? "," : "") + std::string(reinterpret_cast<const char*>(&b[p + 1]), length);
            p += 1 + length;
        }
        ASSERT_LT(record, lines.size());
        EXPECT_EQ(joined, lines[record]);
    }

    // A document with its deviating records loads with its results (the records are passed over).
    auto loaded = NewDoc();
    ASSERT_TRUE(loaded->LoadFromFile(withRecords.string()));
    EXPECT_TRUE(loaded->HasResults());
}

// Rules deleted by field stay deleted: the table keeps them through a save, the file carries them (with the
// field filter of the rule report), and a file of the older layout, which ends before them, gives back
// those its deviation summary marks hidden. Either way the document shows the rules and deviation levels it
// showed when it was saved.
TEST_F(DocumentFileTest, DeletedRulesComeBackDeletedAndTheDeviationsWithTheirLevels) {
    auto doc = CalculatedDoc();
    // The pairs to delete: those of the single-field-If rules that deviations name.
    CQrAlgorythm& run = *doc->GetResults();
    const auto shownBefore = ShownDeviations(*doc);
    const int rulesBefore = QrIndexedRuleCount(*doc);
    std::set<std::pair<int, int>> deleted;
    const CQrDeviationsSummary& summary = run.GetDeviationsSummary();
    for (int i = 0; i < summary.GetSize(); ++i)
        for (const CQrRuleRef& ref : summary[i].rules) {
            const auto* rule = dynamic_cast<const CQrQualityLaw*>(run.GetLaw(ref.number));
            if (!rule || rule->GetType() != CQrQualityLaw::kType) continue;
            std::vector<uint16_t> ifFields;
            rule->GetIfCondition()->AppendFieldIndex(ifFields);
            if (ifFields.size() == 1) deleted.emplace(rule->GetThenFieldNumber(), ifFields[0]);
        }
    ASSERT_FALSE(deleted.empty()) << "deviations of if-then rules with one If field";
    // The "Delete Rules" page: for each Then field, its If fields of those pairs selected; then OK.
    CQrDeletedRulesModel page(doc->GetContext().HiddenRules(), *doc);
    ASSERT_TRUE(page.Initialize());
    for (int t = 0; t < page.List().GetSize(); ++t) {
        page.ShowThen(t);
        const CQrHiddenThenField& then = page.List().GetAt(t);
        for (const CQrDeletedRulesModel::Item& item : page.IfItems())
            if (deleted.count({then.thenField, then.ifFields[static_cast<size_t>(item.entry)].ifField}))
                page.SetIfSelected(item.entry, true);
    }
    ASSERT_TRUE(page.ApplyToDocument());
    const int thenField = deleted.begin()->first;
    const auto shown = ShownDeviations(*doc);
    ASSERT_NE(shown, shownBefore);
    const int rules = QrIndexedRuleCount(*doc);
    ASSERT_LT(rules, rulesBefore);
    // The rule report shows only the rules of the Then field.
    doc->GetContext().HiddenRules().m_bFieldFilter = 1;
    doc->GetContext().HiddenRules().m_nFilterField = thenField;
    QrClearDeviationLists(*doc);
    const int filteredRules = QrIndexedRuleCount(*doc);
    ASSERT_LT(filteredRules, rules);

    const std::filesystem::path path = scratch / "deleted.qnl", older = scratch / "older.qnl";
    ASSERT_TRUE(doc->SaveToFile(path.string()));
    EXPECT_EQ(DeletedPairs(doc->GetContext().HiddenRules()), deleted) << "the save kept the table";
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    const size_t block = kNoDeletedRulesBytes + 4 * deleted.size() + SingleFieldRulesBytes(*doc) +
                         WholenessBytes(*doc) + kChecksumBytes;
    WriteFileBytes(older, std::vector<uint8_t>(bytes.begin(), bytes.end() - static_cast<long>(block)));

    const struct {
        std::filesystem::path file;
        bool fieldFilter;  // the older layout does not keep it
    } cases[] = {{path, true}, {older, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        sink.Clear();
        auto loaded = NewDoc();
        ASSERT_TRUE(loaded->LoadFromFile(c.file.string()));
        ASSERT_TRUE(loaded->HasResults());
        EXPECT_TRUE(sink.Boxes().empty());
        const CQrHiddenRulesArray& hidden = loaded->GetContext().HiddenRules();
        EXPECT_EQ(DeletedPairs(hidden), deleted);
        EXPECT_EQ(hidden.m_bFieldFilter, c.fieldFilter ? 1 : 0);
        if (c.fieldFilter) {
            EXPECT_EQ(hidden.m_nFilterField, thenField);
        }
        EXPECT_EQ(ShownDeviations(*loaded), shown);
        EXPECT_EQ(QrIndexedRuleCount(*loaded), c.fieldFilter ? filteredRules : rules);
    }
}

// The run notes which numeric fields hold whole numbers only, the file keeps it, and the lists' columns go
// by it: an integer column for such a field, a number column for the others and for every field of a file
// that ends before the note (which cannot tell).
TEST_F(DocumentFileTest, WholeNumberFieldsAreKeptAndGiveIntegerColumns) {
    std::string text = ResultsTableText();
    // One record's Age has a fraction: "...,Paris,18\n" of the first record becomes "...,18.5\n".
    const size_t firstEnd = text.find('\n', text.find('\n') + 1);
    text.insert(firstEnd, ".5");
    auto doc = NewDoc();
    ASSERT_TRUE(BindTable(*doc, text));
    ASSERT_EQ(doc->Calculate(), 1);
    const auto wholeness = [](CQrDoc& d) {
        std::map<std::string, CQrQuantityField::Wholeness> kinds;
        for (int i = 0; i < d.GetContext().GetFieldCount(); ++i)
            if (const auto* f = dynamic_cast<const CQrQuantityField*>(d.GetContext().GetFieldAt(i)))
                kinds[f->GetName()] = f->GetWholeness();
        return kinds;
    };
    const std::map<std::string, CQrQuantityField::Wholeness> run = {
        {"X", CQrQuantityField::Wholeness::Whole},
        {"Y", CQrQuantityField::Wholeness::Whole},
        {"Age", CQrQuantityField::Wholeness::Fractional}};
    ASSERT_EQ(wholeness(*doc), run);

    const std::filesystem::path path = scratch / "whole.qnl", older = scratch / "older.qnl";
    ASSERT_TRUE(doc->SaveToFile(path.string()));
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    WriteFileBytes(
        older, std::vector<uint8_t>(bytes.begin(),
                                    bytes.end() - static_cast<long>(WholenessBytes(*doc) + kChecksumBytes)));
    const std::map<std::string, CQrQuantityField::Wholeness> unknown = {
        {"X", CQrQuantityField::Wholeness::Unknown},
        {"Y", CQrQuantityField::Wholeness::Unknown},
        {"Age", CQrQuantityField::Wholeness::Unknown}};
    const struct {
        std::filesystem::path file;
        std::map<std::string, CQrQuantityField::Wholeness> kinds;
        std::vector<std::string> columns;  // the list column types of A, B, X, Y, City, Age
    } cases[] = {{path, run, {"Str", "Str", "", "", "Str", "0.0"}},
                 {older, unknown, {"Str", "Str", "0.0", "0.0", "Str", "0.0"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        auto loaded = NewDoc();
        ASSERT_TRUE(loaded->LoadFromFile(c.file.string()));
        ASSERT_TRUE(loaded->HasResults());
        EXPECT_EQ(wholeness(*loaded), c.kinds);
        CQrRunNewResultsSource source(loaded->GetResults(), loaded->GetContext());
        std::vector<std::string> columns;
        for (int f = 0; f < source.GetFieldCount(); ++f) columns.push_back(source.GetColumnTypeText(f));
        EXPECT_EQ(columns, c.columns);
    }
}

TEST_F(DocumentFileTest, ASourceThatCannotBeOpenedAgainLoadsTheDefinitionWithoutResults) {
    auto doc = CalculatedDoc();
    const std::filesystem::path path = scratch / "source.qnl";
    ASSERT_TRUE(doc->SaveToFile(path.string()));
    const std::filesystem::path table = scratch / "sales.txt";
    const std::string extra = "a1,b1,1,5,Paris,20\n";
    struct stat saved {};
    ASSERT_EQ(::stat(table.c_str(), &saved), 0);
    struct Case {
        const char* name;
        int added;        // records appended to the table; -1: the table is gone
        int later;        // seconds its modification time lies after the time it had when saved
        const char* box;  // the last box, or none
    };
    // A missing table is reported once (a document without windows cannot ask anyone to look for it) and
    // nothing is said after it. A table that changed is named in the message.
    const std::string question = "Cannot find the \"" + table.string() + "\" file.";
    const char* modified = "The reports cannot be displayed since the data set has been modified.";
    const Case cases[] = {{"missing", -1, 0, question.c_str()},
                          {"three more records", 3, 0, modified},
                          {"two more records", 2, 0, nullptr},
                          {"two more records, written later", 2, 60, modified},
                          {"the same records, written later", 0, 60, modified},
                          {"the same records", 0, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.Clear();
        std::string text = ResultsTableText();
        for (int i = 0; i < c.added; ++i) text += extra;
        if (c.added < 0) {
            std::filesystem::remove(table);
        } else {
            std::ofstream(table) << text;
            timespec times[2] = {saved.st_atim, saved.st_mtim};
            times[1].tv_sec += c.later;
            ASSERT_EQ(::utimensat(AT_FDCWD, table.c_str(), times, 0), 0);
        }
        auto loaded = NewDoc();
        ASSERT_TRUE(loaded->LoadFromFile(path.string()));
        EXPECT_EQ(loaded->HasResults(), c.box == nullptr);
        // The definition stays: the field definitions (as columns once the source is open again).
        const COdbcFieldList* list = loaded->GetContext().GetFieldList();
        ASSERT_NE(list, nullptr);
        const int kept = list->GetSize() > 0
                             ? list->GetSize()
                             : (list->GetSavedFields() ? list->GetSavedFields()->GetSize() : 0);
        EXPECT_EQ(kept, doc->GetContext().GetFieldList()->GetSize());
        EXPECT_EQ(loaded->GetContext().GetSourceName(), doc->GetContext().GetSourceName());
        EXPECT_EQ(loaded->TakeSourceSearchDeclined(), c.added < 0);
        if (c.box) {
            ASSERT_EQ(BoxTexts().size(), 1u);
            EXPECT_EQ(BoxTexts().back(),
                      c.added < 0 ? std::string(c.box) : std::string(c.box) + "\r\nFile " + table.string());
            EXPECT_GE(sink.BeepCount(), 1u);
        } else {
            EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
        }
    }
}

// Counts the outstanding-rule searches of a document.
class CountingOutstanding : public CQrRunSteps {
public:
    int FindOutstandingRules(CQrAlgorythm& run, CQrValueDependencyTable& table) override {
        ++searches;
        return CQrRunSteps::FindOutstandingRules(run, table);
    }
    int searches = 0;
};

TEST_F(DocumentFileTest, OutstandingRulesAreFoundAgainWhenADocumentIsLoaded) {
    // Cities c1 to c6 earn 100, c7 earns 500: the rule of c7 goes against the norm of the others.
    std::string text = "City,Income\n";
    for (int k = 1; k <= 6; ++k)
        for (int i = 0; i < 40; ++i) text += "c" + std::to_string(k) + ",100\n";
    for (int i = 0; i < 40; ++i) text += "c7,500\n";
    for (int i = 0; i < 2000; ++i)
        text += "n" + std::to_string(i % 13) + "," + std::to_string((i * 37) % 600) + "\n";
    auto doc = NewDoc();
    ASSERT_TRUE(BindTable(*doc, text));
    ASSERT_EQ(doc->Calculate(), 1);
    const int groups = doc->GetContext().OutstandingRules().GetSize();
    ASSERT_GT(groups, 0);
    const std::filesystem::path path = scratch / "outstanding.qnl";
    ASSERT_TRUE(doc->SaveToFile(path.string()));

    auto loaded = NewDoc();
    CountingOutstanding steps;
    loaded->SetRunSteps(&steps);
    ASSERT_TRUE(loaded->LoadFromFile(path.string()));
    EXPECT_EQ(steps.searches, 1);
    EXPECT_EQ(loaded->GetContext().OutstandingRules().GetSize(), groups);

    // With the search off the tag says nothing was held, and loading does not search.
    doc->GetContext().RuleOptions().m_bOutstanding = 0;
    ASSERT_TRUE(doc->SaveToFile(path.string()));
    auto without = NewDoc();
    CountingOutstanding none;
    without->SetRunSteps(&none);
    ASSERT_TRUE(without->LoadFromFile(path.string()));
    EXPECT_EQ(none.searches, 0);
    EXPECT_EQ(without->GetContext().OutstandingRules().GetSize(), 0);
}

TEST_F(DocumentFileTest, ASaveThatFailsHalfWayLeavesThePreviousFileAsItWas) {
    auto doc = CalculatedDoc();
    const std::filesystem::path path = scratch / "kept.qnl";
    ASSERT_TRUE(doc->SaveToFile(path.string()));
    ::chmod(path.c_str(), 0640);
    const std::vector<uint8_t> before = ReadFileBytes(path);

    // The file-size limit makes the write fail part of the way into the new file.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = before.size() / 2;
    ::setrlimit(RLIMIT_FSIZE, &small);
    const bool saved = doc->SaveDeviationsToFile(path.string());
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::sigaction(SIGXFSZ, &previous, nullptr);

    EXPECT_FALSE(saved);
    EXPECT_EQ(ReadFileBytes(path), before);
    ASSERT_EQ(sink.Boxes().size(), 1u);
    // The box names the document, not the temporary file the save was writing.
    EXPECT_NE(sink.Boxes()[0].text.find("File " + path.string()), std::string::npos) << sink.Boxes()[0].text;
    EXPECT_EQ(sink.Boxes()[0].text.find(".kept.qnl."), std::string::npos) << sink.Boxes()[0].text;
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path())) ++files;
    EXPECT_EQ(files, 2u) << "the table and the document, no temporary file left";

    // A later save succeeds and keeps the file's permissions.
    EXPECT_TRUE(doc->SaveToFile(path.string()));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// Results the document reader would refuse (a number field's mean or deviation not finite, as a value past
// the doubles leaves them; a categorical field counting more records than the table has): the save fails
// and says so, the earlier file stays byte for byte and no temporary file is left; the results put right, a
// save succeeds again.
TEST_F(DocumentFileTest, ASaveWhoseResultsDoNotReadBackKeepsTheEarlierFile) {
    auto doc = CalculatedDoc();
    const std::filesystem::path path = scratch / "kept.qnl";
    ASSERT_TRUE(doc->SaveToFile(path.string()));
    const std::vector<uint8_t> before = ReadFileBytes(path);
    CQr2InputResult& context = doc->GetContext();
    CQrQuantityField* numbers = nullptr;
    CQrQualityField* values = nullptr;
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        if (!numbers) numbers = dynamic_cast<CQrQuantityField*>(context.GetFieldAt(i));
        if (!values) values = dynamic_cast<CQrQualityField*>(context.GetFieldAt(i));
    }
    ASSERT_TRUE(numbers && values);
    const double inf = std::numeric_limits<double>::infinity(),
                 nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void()> damage, repair;
    };
    const CQrStatistics statistics = numbers->StatisticsOfValues();
    const std::vector<uint32_t> counts = values->GetValueCounts();
    const Case cases[] = {
        {"an infinite mean", [&] { numbers->StatisticsOfValues().m_dMean = inf; },
         [&] { numbers->StatisticsOfValues() = statistics; }},
        {"a mean below every double", [&] { numbers->StatisticsOfValues().m_dMean = -inf; },
         [&] { numbers->StatisticsOfValues() = statistics; }},
        {"a deviation not a number", [&] { numbers->StatisticsOfValues().m_dDeviation = nan; },
         [&] { numbers->StatisticsOfValues() = statistics; }},
        {"a value counted twice over", [&] { values->AddValueWithCount("twice", context.GetRecordCount()); },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sink.Clear();
        c.damage();
        EXPECT_FALSE(doc->SaveToFile(path.string()));
        EXPECT_EQ(ReadFileBytes(path), before);
        ASSERT_EQ(sink.Boxes().size(), 1u);
        EXPECT_NE(sink.Boxes()[0].text.find("could not be read back"), std::string::npos)
            << sink.Boxes()[0].text;
        EXPECT_NE(sink.Boxes()[0].text.find("earlier file is kept"), std::string::npos)
            << sink.Boxes()[0].text;
        size_t files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(scratch.path()))
            ++files;
        EXPECT_EQ(files, 2u) << "the table and the document, no temporary file left";
        c.repair();
    }
    // (The value added to the categorical field cannot be taken back: a new run puts the fields right.)
    EXPECT_EQ(doc->Calculate(), 1);
    sink.Clear();
    EXPECT_TRUE(doc->SaveToFile(path.string()));
    EXPECT_TRUE(sink.Boxes().empty());
    auto reopened = NewDoc();
    ASSERT_TRUE(reopened->LoadFromFile(path.string()));
    EXPECT_TRUE(reopened->HasResults());
}

// The checksum block holds the CRC-32 of zip and PNG over the bytes before it, as any other reader computes
// it (bit by bit here), so the documents saved by earlier builds keep opening with their results.
TEST_F(DocumentFileTest, TheChecksumIsTheCrc32OfZipOverTheBytesBeforeIt) {
    auto doc = CalculatedDoc();
    const std::filesystem::path path = scratch / "crc.qnl";
    ASSERT_TRUE(doc->SaveToFile(path.string()));
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GT(bytes.size(), kChecksumBytes);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i + kChecksumBytes < bytes.size(); ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    const uint8_t* stored = bytes.data() + bytes.size() - 4;
    EXPECT_EQ(static_cast<uint32_t>(stored[0] | stored[1] << 8 | stored[2] << 16) |
                  static_cast<uint32_t>(stored[3]) << 24,
              ~crc);
}

// A save with a single descriptor to spare (the file being written takes it): the checksum is made of the
// bytes as written through that descriptor, so the document ends with its block and opens with its results.
TEST_F(DocumentFileTest, ASaveWithOneDescriptorToSpareEndsWithItsChecksum) {
    auto doc = CalculatedDoc();
    const std::filesystem::path path = scratch / "one.qnl";
    // A new descriptor takes the lowest free number: with the limit just above it, none other is free.
    const int spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(spare, 0);
    ::close(spare);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
    rlimit one = old;
    // The sanitizers' runtime tests memory it checks through a pipe of its own: under them two more are left.
    one.rlim_cur = static_cast<rlim_t>(spare + 1 + (qrtest::UnderAddressSanitizer() ? 2 : 0));
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &one), 0);
    const bool saved = doc->SaveToFile(path.string());
    ::setrlimit(RLIMIT_NOFILE, &old);

    ASSERT_TRUE(saved) << (sink.Boxes().empty() ? std::string() : sink.Boxes()[0].text);
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    ASSERT_GT(bytes.size(), kChecksumBytes);
    const uint8_t* block = bytes.data() + bytes.size() - kChecksumBytes;
    EXPECT_EQ(block[0], 62);
    EXPECT_EQ(static_cast<size_t>(block[4] | block[5] << 8 | block[6] << 16 | block[7] << 24),
              bytes.size() - kChecksumBytes);
    auto reopened = NewDoc();
    ASSERT_TRUE(reopened->LoadFromFile(path.string()));
    EXPECT_TRUE(reopened->HasResults());
    EXPECT_TRUE(sink.Boxes().empty());
}

// Saving through a symbolic link (relative, chained, or to a file not there yet) writes the file the link
// names and keeps the link; a folder as the target and a read-only file system are named as the cause.
TEST_F(DocumentFileTest, ASaveGoesThroughLinksAndNamesWhyItFails) {
    namespace fs = std::filesystem;
    auto doc = CalculatedDoc();
    fs::create_directory(scratch / "docs");
    fs::create_symlink("docs/real.qnl", scratch / "link.qnl");
    fs::create_symlink("link.qnl", scratch / "chain.qnl");
    fs::create_symlink(scratch / "docs" / "new.qnl", scratch / "ahead.qnl");
    struct Case {
        const char* link;
        const char* written;
    };
    for (const Case& c : {Case{"link.qnl", "docs/real.qnl"}, Case{"chain.qnl", "docs/real.qnl"},
                          Case{"ahead.qnl", "docs/new.qnl"}}) {
        SCOPED_TRACE(c.link);
        fs::remove(scratch / c.written);
        ASSERT_TRUE(doc->SaveToFile((scratch / c.link).string()));
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(scratch / c.link)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(scratch / c.written)));
        auto loaded = NewDoc();
        EXPECT_TRUE(loaded->LoadFromFile((scratch / c.link).string()));
    }

    sink.Clear();
    EXPECT_FALSE(doc->SaveToFile((scratch / "docs").string()));
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_NE(BoxTexts()[0].find("The name is a folder, not a file"), std::string::npos) << BoxTexts()[0];
    EXPECT_TRUE(fs::is_directory(scratch / "docs"));
    EXPECT_EQ(ErrorMessageOf(COrvNamedFileException("/media/ro/d.qnl", CFileException::accessDenied, EROFS)),
              "I/O Error:\r\nThe file system is mounted read-only, so nothing can be written to it\r\nFile "
              "/media/ro/d.qnl");
}

TEST_F(DocumentFileTest, TheFormatWordSetsCountWidthRuleLimitAndVersion) {
    auto doc = NewDoc();
    const std::filesystem::path path = scratch / "format.qnl";
    ASSERT_TRUE(doc->SaveToFile(path.string()));
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    struct Case {
        uint16_t word;
        uint32_t width;
        int32_t limit;
        uint32_t version;
    };
    const Case cases[] = {{0x9014, 64, 2'147'483'647, 20},
                          {0x8014, 32, 5'000'000, 20},
                          {0x0014, 0, 5'000'000, 20},
                          {19, 0, 5'000'000, 19},
                          {6, 0, 5'000'000, 0},
                          {5, 64, 2'147'483'647, 0},
                          {4, 32, 5'000'000, 0},
                          {3, 0, 500'000, 0},
                          {2, 0, 500'000, 0},
                          {7, 0, 500'000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        std::vector<uint8_t> patched = bytes;
        patched[0] = static_cast<uint8_t>(c.word & 0xFF);
        patched[1] = static_cast<uint8_t>(c.word >> 8);
        WriteFileBytes(path, patched);
        auto loaded = NewDoc();
        loaded->LoadFromFile(path.string());  // the later blocks need not fit the changed word
        EXPECT_EQ(loaded->GetCountWidth(), c.width);
        EXPECT_EQ(loaded->GetRuleLimit(), c.limit);
        EXPECT_EQ(loaded->GetVersion(), c.version);
        EXPECT_FALSE(loaded->HasResults());
    }
}

TEST_F(DocumentFileTest, PasswordsAreNotWrittenAndTheFormulaDeviationKeepsItsValue) {
    auto doc = NewDoc();
    CQr2InputResult& context = doc->GetContext();
    context.SetSourceType(QrSourceOdbc);
    context.SetSourceName("DSN=Sales;UID=ann;PWD=hunter2");
    context.SetConnectString("ODBC;DSN=Sales;UID=ann;PWD=hunter2");
    context.Thresholds().minFormulaDeviation = 4.007;
    const std::filesystem::path first = scratch / "secret.qnl";
    ASSERT_TRUE(doc->SaveToFile(first.string()));
    const std::vector<uint8_t> bytes = ReadFileBytes(first);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("hunter2"), std::string::npos);
    EXPECT_NE(text.find("DSN=Sales;UID=ann"), std::string::npos);

    auto loaded = NewDoc();
    ASSERT_TRUE(loaded->LoadFromFile(first.string()));
    EXPECT_DOUBLE_EQ(loaded->GetContext().Thresholds().minFormulaDeviation, 4.007);
    const std::filesystem::path second = scratch / "again.qnl";
    ASSERT_TRUE(loaded->SaveToFile(second.string()));
    EXPECT_EQ(ReadFileBytes(second), bytes);
}

// A small table whose run gives if-then and formula rules with deviating records: A decides B but for
// one record, Y = 2 X + 3 but for one record. Few distinct values keep the file small.
std::string SmallTableText() {
    std::string text = "A,B,X,Y\n";
    for (int i = 0; i < 48; ++i) {
        const bool first = i < 24;
        const int x = i % 6 + 1;
        const int y = i == 30 ? 5 * x : 2 * x + 3;
        text += std::string(first ? "a1," : "a2,") + (first == (i != 5) ? "b1," : "b2,") + std::to_string(x) +
                "," + std::to_string(y) + "\n";
    }
    return text;
}

// A document cut at any byte before its end is refused with the archive's message, or opens without its
// results and says that they are damaged; it never opens with results, nor with settings read from the
// wrong bytes (a cut inside the analysis settings once read the file again as an older document). Saved
// with the deviating records, every byte is cut; saved without them, the blocks after the results. The four
// cuts that leave a whole file are those before the deleted rules, before the single-field rules, before
// the fields' wholeness and before the checksum: the files of the older layouts open with their results.
TEST_F(DocumentFileTest, ADocumentCutAtAnyByteIsRefusedOrOpensWithoutResultsAndSaysSo) {
    auto doc = NewDoc();
    ASSERT_TRUE(BindTable(*doc, SmallTableText()));
    ASSERT_EQ(doc->Calculate(), 1);
    ASSERT_GT(doc->GetDeviationCount(), 0);
    const std::filesystem::path withRecords = scratch / "records.qnl", plain = scratch / "plain.qnl";
    ASSERT_TRUE(doc->SaveDeviationsToFile(withRecords.string()));
    ASSERT_TRUE(doc->SaveToFile(plain.string()));
    const std::string damaged = "The results kept in this document are damaged";
    const std::filesystem::path cut = scratch / "cut.qnl";
    const size_t wholeness = WholenessBytes(*doc) + kChecksumBytes;
    const size_t trailing = kNoDeletedRulesBytes + SingleFieldRulesBytes(*doc) + wholeness;
    const struct {
        std::filesystem::path whole;
        size_t tail;  // bytes cut into, from the end; 0: all
    } cases[] = {{withRecords, 0}, {plain, 120 + StatisticsBytes(*doc) + trailing}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.whole.filename().string());
        const std::vector<uint8_t> bytes = ReadFileBytes(c.whole);
        sink.Clear();
        {
            auto loaded = NewDoc();
            ASSERT_TRUE(loaded->LoadFromFile(c.whole.string()));
            ASSERT_TRUE(loaded->HasResults());
            EXPECT_TRUE(sink.Boxes().empty());
        }
        int refused = 0, withoutResults = 0;
        for (size_t size = c.tail ? bytes.size() - c.tail : 0; size < bytes.size(); ++size) {
            SCOPED_TRACE(size);
            WriteFileBytes(cut, std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)));
            sink.Clear();
            auto loaded = NewDoc();
            const bool opened = loaded->LoadFromFile(cut.string());
            const std::vector<std::string> boxes = BoxTexts();
            if (size == bytes.size() - trailing ||
                size == bytes.size() - SingleFieldRulesBytes(*doc) - wholeness ||
                size == bytes.size() - wholeness || size == bytes.size() - kChecksumBytes) {
                EXPECT_TRUE(opened && loaded->HasResults() && boxes.empty());
                continue;
            }
            ASSERT_FALSE(boxes.empty()) << "opened silently";
            if (!opened) {
                ++refused;
                EXPECT_NE(boxes.back().find("end of file"), std::string::npos) << boxes.back();
            } else {
                ++withoutResults;
                ASSERT_FALSE(loaded->HasResults());
                EXPECT_EQ(boxes.back().rfind(damaged, 0), 0u) << boxes.back();
                EXPECT_EQ(loaded->GetContext().GetSourceName(), doc->GetContext().GetSourceName());
                EXPECT_EQ(loaded->GetContext().Thresholds().minCases,
                          doc->GetContext().Thresholds().minCases);
            }
            ASSERT_FALSE(loaded->IsBusy());
        }
        // Cuts in the definition are refused; cuts in the results and after them keep the definition.
        EXPECT_EQ(refused > 0, c.tail == 0);
        EXPECT_GT(withoutResults, 0);
    }
}

}  // namespace
}  // namespace qrtest

namespace qrtest {
namespace {

// A table with if-then rules over numeric intervals, single-field rules, deviating records and a
// misspelt city: A decides B but for one record, Y = 2 X + 3 but for one, one "Pariss" among the Paris
// records and one record without a city (record 101).
constexpr uint32_t kRecordWithoutCity = 101;
std::string DamageTableText() {
    std::string text = "A,B,X,Y,City\n";
    for (int i = 0; i < 120; ++i) {
        const bool first = i < 60;
        const int x = i % 6 + 1;
        const int y = i == 32 ? 5 * x : 2 * x + 3;
        const char* city = i + 1 == kRecordWithoutCity ? ""
                           : i == 77                   ? "Pariss"
                           : i % 3 == 2                ? "Rome"
                                                       : "Paris";
        text += std::string(first ? "a1," : "a2,") + (first == (i != 5) ? "b1," : "b2,") + std::to_string(x) +
                "," + std::to_string(y) + "," + city + "\n";
    }
    return text;
}

// The bytes of values as the document writes them (little-endian, as the machine holds them).
class CBytes {
public:
    template <class T>
    CBytes& operator<<(T value) {
        const auto* p = reinterpret_cast<const uint8_t*>(&value);
        m_bytes.insert(m_bytes.end(), p, p + sizeof(T));
        return *this;
    }
    const std::vector<uint8_t>& Get() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Where `pattern` first stands in `bytes`; npos when nowhere.
size_t FindBytes(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& pattern) {
    const auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    return at == bytes.end() ? std::string::npos : static_cast<size_t>(at - bytes.begin());
}

}  // namespace

// A document whose settings hold what no save writes, each one setting changed in a saved document and its
// seal made anew (as a sender who edits a document can): the accuracy, probability or tolerance not a number,
// infinite, 0 or past what the program holds it to, or a formula deviation past what it writes, is refused
// as damage; the values the program writes at the ends of each range open.
TEST_F(DocumentFileTest, SettingsNoSaveWritesAreRefused) {
    auto doc = CalculatedDoc();
    QrThresholds& thresholds = doc->GetContext().Thresholds();
    thresholds.accuracy = 0.9;
    thresholds.probability = 0.85;
    thresholds.tolerance = 0.07;
    const std::filesystem::path saved = scratch / "settings.qnl", changed = scratch / "changed.qnl";
    ASSERT_TRUE(doc->SaveToFile(saved.string()));
    const std::vector<uint8_t> document = ReadFileBytes(saved);
    const size_t at = FindBytes(document, (CBytes() << 0.9 << 0.85 << 0.07).Get());
    ASSERT_NE(at, std::string::npos);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* setting;
        size_t offset;  // from the accuracy; the formula deviation's thousandths are the 4 bytes before it
        double value;
        bool opens;
    };
    const Case cases[] = {
        {"accuracy", 0, nan, false},         {"accuracy", 0, inf, false},
        {"accuracy", 0, -inf, false},        {"accuracy", 0, 0, false},
        {"accuracy", 0, 1.5, false},         {"accuracy", 0, 0.5, false},
        {"accuracy", 0, 0.8, true},          {"accuracy", 0, 1, true},
        {"probability", 8, nan, false},      {"probability", 8, inf, false},
        {"probability", 8, 0, false},        {"probability", 8, 2, false},
        {"probability", 8, 0.1, true},       {"tolerance", 16, nan, false},
        {"tolerance", 16, -inf, false},      {"tolerance", 16, 0, false},
        {"tolerance", 16, 0.5, false},       {"tolerance", 16, 0.2, true},
        {"formula deviation", 0, 2147483648.0, false}, {"formula deviation", 0, 2147483647.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.setting) + " " + std::to_string(c.value));
        std::vector<uint8_t> bytes = document;
        if (std::string(c.setting) == "formula deviation") {
            const auto thousandths = static_cast<uint32_t>(c.value);
            std::memcpy(bytes.data() + at - 4, &thousandths, 4);
        } else {
            std::memcpy(bytes.data() + at + c.offset, &c.value, 8);
        }
        ResealDocumentBytes(bytes.data(), bytes.size());
        WriteFileBytes(changed, bytes);
        sink.Clear();
        auto loaded = NewDoc();
        const bool opened = loaded->LoadFromFile(changed.string());
        EXPECT_EQ(opened, c.opens);
        if (!opened) {
            EXPECT_FALSE(sink.Boxes().empty()) << "the refusal is told";
            continue;
        }
        // (Its results may go with it: single-field rules made with another probability are not the run's.)
        const QrThresholds& read = loaded->GetContext().Thresholds();
        for (const double value : {read.accuracy, read.probability, read.tolerance, read.minFormulaDeviation})
            EXPECT_TRUE(std::isfinite(value));
    }
}

// A document whose results hold what no table gives, each made by changing a few bytes of a saved one,
// opens with its settings and without its results and says that they are damaged: values of an interval
// that are no number, reversed or outside their interval; interval counts that do not add up to the
// field's values; statistics that are no number, beyond the field's values or that its values cannot give;
// a rule's value range beyond the field's values, beyond its condition's interval or reversed, or its
// average beyond it; a rule whose cases need more records than the
// table has, or with a flag that is none; a formula no record can fit or with a deviation beyond the
// records; a deviation naming a rule that is not there; a misspelling of a value no record holds; and
// single-field rules that the changed minimum probability would make anew at load. A document of an earlier
// version (the same bytes without the checksum block) is held to the table further: a probability that is
// no share of whole records, an average outside its range over a field that every record gives a value, a
// misspelling whose record has no value, a suspect naming another value than its record's, and a value of a
// field's dictionary that no record holds. Each damage of a document with its checksum is told by the
// checksum alone.
TEST_F(DocumentFileTest, ResultsNoTableCanGiveOpenWithoutThemAndSaySo) {
    auto doc = NewDoc();
    ASSERT_TRUE(BindTable(*doc, DamageTableText()));
    ASSERT_EQ(doc->Calculate(), 1);
    const std::filesystem::path whole = scratch / "whole.qnl", damaged = scratch / "damaged.qnl";
    const std::filesystem::path older = scratch / "older.qnl";
    ASSERT_TRUE(doc->SaveToFile(whole.string()));
    const std::vector<uint8_t> withChecksum = ReadFileBytes(whole);
    const std::vector<uint8_t> bytes(withChecksum.begin(),
                                     withChecksum.end() - static_cast<long>(kChecksumBytes));
    WriteFileBytes(older, bytes);
    // The values to change are looked up in the document read back (it holds what the file holds); the
    // document as an earlier version wrote it opens as it did.
    auto reference = NewDoc();
    ASSERT_TRUE(reference->LoadFromFile(whole.string()));
    ASSERT_TRUE(reference->HasResults());
    ASSERT_TRUE(sink.Boxes().empty()) << sink.Boxes()[0].text;
    {
        auto earlier = NewDoc();
        ASSERT_TRUE(earlier->LoadFromFile(older.string()));
        ASSERT_TRUE(earlier->HasResults());
        ASSERT_TRUE(sink.Boxes().empty()) << sink.Boxes()[0].text;
        EXPECT_EQ(ShownDeviations(*earlier), ShownDeviations(*reference));
        EXPECT_EQ(earlier->GetIfThenRuleCount(), reference->GetIfThenRuleCount());
    }

    CQr2InputResult& context = reference->GetContext();
    CQrAlgorythm& run = *reference->GetResults();
    const auto* x = dynamic_cast<const CQrQuantityField*>(context.GetFieldAt(2));
    ASSERT_TRUE(x && x->GetIntervals());
    // A counted interval of X before its last, as the file holds it: upper bound, largest, smallest, count.
    const CQuantityIntervals& intervals = *x->GetIntervals();
    int counted = -1;
    for (int i = 0; i + 1 < intervals.GetCount() && counted < 0; ++i)
        if (intervals.GetInterval(i).count > 0) counted = i;
    ASSERT_GE(counted, 0);
    const CQuantityIntervals::Interval interval = intervals.GetInterval(counted);
    const std::vector<uint8_t> intervalBytes =
        (CBytes() << interval.upper << interval.largest << interval.smallest << interval.count).Get();
    // X's statistics of its values (block 14 is read; block 18 repeats them and is passed over).
    const CQrStatistics& statistics = x->StatisticsOfValues();
    const std::vector<uint8_t> statisticsBytes =
        (CBytes() << statistics.m_dMean << statistics.m_dDeviation).Get();
    // A value range of an if-then rule over X: largest, smallest, average.
    std::vector<uint8_t> rangeBytes;
    double rangeLargest = 0;
    const CQrContainer& ifThen = *run.GetIfThenContainer();
    for (int i = 0; i < ifThen.GetSize() && rangeBytes.empty(); ++i) {
        const auto* rule = dynamic_cast<const CQrQualityLaw*>(ifThen.GetLaw(i));
        if (!rule || rule->GetType() != CQrQualityLaw::kType) continue;
        for (int k = 0; k < rule->GetValueRanges().GetCount(); ++k) {
            const CIntervalTable::Entry& entry = rule->GetValueRanges().GetEntry(k);
            if (entry.key != x->GetStorePosition() || entry.first == -DBL_MAX) continue;
            rangeBytes = (CBytes() << entry.first << entry.second << entry.third).Get();
            rangeLargest = entry.first;
            break;
        }
    }
    ASSERT_FALSE(rangeBytes.empty());
    // The first deviation with a rule: record, field, level, value, rule count and the first rule.
    const CQrDeviationsSummary& summary = run.GetDeviationsSummary();
    ASSERT_GT(summary.GetSize(), 0);
    const CQrRecordSummary& deviation = summary[0];
    ASSERT_FALSE(deviation.rules.empty());
    const std::vector<uint8_t> deviationBytes =
        (CBytes() << deviation.recordNumber << deviation.field << deviation.level << deviation.value
                  << static_cast<uint32_t>(deviation.rules.size()) << deviation.rules[0].Signed())
            .Get();
    // The misspelling: field, frequent value, record count and its record.
    ASSERT_EQ(run.GetSpellingFindings().GetSize(), 1);
    const CSimilarQualValue& finding = run.GetSpellingFindings().GetEntry(0);
    const std::vector<uint8_t> findingBytes =
        (CBytes() << finding.field << finding.valueCode << static_cast<uint32_t>(finding.records.size())
                  << finding.records[0])
            .Get();
    const auto* city = dynamic_cast<const CQrQualityField*>(context.GetFieldAt(finding.field));
    ASSERT_TRUE(city);
    const auto cityValues = static_cast<uint16_t>(city->GetValueCount());
    // The last counted interval of X (its largest value is the field's largest).
    int lastCounted = -1;
    for (int i = 0; i < intervals.GetCount(); ++i)
        if (intervals.GetInterval(i).count > 0) lastCounted = i;
    const CQuantityIntervals::Interval last = intervals.GetInterval(lastCounted);
    const std::vector<uint8_t> lastIntervalBytes =
        (CBytes() << last.upper << last.largest << last.smallest << last.count).Get();
    // A value range of an if-then rule over X whose condition's interval ends below X's largest value: the
    // range may not reach past its interval, though it stays within the field's values.
    std::vector<uint8_t> narrowRangeBytes;
    for (int i = 0; i < ifThen.GetSize() && narrowRangeBytes.empty(); ++i) {
        const auto* rule = dynamic_cast<const CQrQualityLaw*>(ifThen.GetLaw(i));
        if (!rule || rule->GetType() != CQrQualityLaw::kType) continue;
        const CIntervalTable& ranges = rule->GetValueRanges();
        CIntervalTable bounds(ranges.GetCount());
        const int ifEntries = rule->GetIfCondition()->IsNumeric();
        if (ifEntries > 0) rule->GetIfCondition()->SetBoundsEntry(bounds, 0);
        if (rule->GetThenCondition()->IsNumeric() > 0) rule->GetThenCondition()->SetBoundsEntry(bounds, ifEntries);
        for (int k = 0; k < ranges.GetCount(); ++k) {
            const CIntervalTable::Entry& entry = ranges.GetEntry(k);
            if (entry.key != x->GetStorePosition() || entry.first == -DBL_MAX) continue;
            if (bounds.GetEntry(k).third != DBL_MAX || bounds.GetEntry(k).first >= last.largest - 1e-3) continue;
            narrowRangeBytes = (CBytes() << entry.first << entry.second << entry.third).Get();
            break;
        }
    }
    ASSERT_FALSE(narrowRangeBytes.empty());
    // An if-then rule's probability, case count and if-and-only-if word.
    std::vector<uint8_t> ruleBytes;
    for (int i = 0; i < ifThen.GetSize() && ruleBytes.empty(); ++i)
        if (const auto* rule = dynamic_cast<const CQrQualityLaw*>(ifThen.GetLaw(i));
            rule && rule->GetType() == CQrQualityLaw::kType)
            ruleBytes = (CBytes() << rule->accLevel << rule->caseCount
                                  << static_cast<uint16_t>(rule->GetIfAndOnlyIf()))
                            .Get();
    // An if-then rule on one If value that does not hold in all of them: its probability and case count, the
    // records of its If value, and a probability that the table's records allow for its cases but its If
    // value's do not.
    std::vector<uint8_t> partRuleBytes;
    uint32_t ifRecords = 0;
    double partProbability = 0;
    for (int i = 0; i < ifThen.GetSize() && partRuleBytes.empty(); ++i) {
        const auto* rule = dynamic_cast<const CQrQualityLaw*>(ifThen.GetLaw(i));
        if (!rule || rule->GetType() != CQrQualityLaw::kType || !rule->GetIfCondition()->IsSingle()) continue;
        ifRecords = rule->GetIfCondition()->GetHitCount();
        const uint32_t records = context.GetRecordCount();
        if (rule->caseCount < 2 || ifRecords + 1 > rule->accLevel * records) continue;
        partRuleBytes = (CBytes() << rule->accLevel << rule->caseCount).Get();
        partProbability = (rule->caseCount - 1.0) / (ifRecords + records) * 2;
    }
    ASSERT_FALSE(partRuleBytes.empty());
    // The rule report's field filter as the deleted rules' block begins: marker, off, no field.
    const std::vector<uint8_t> filterBytes = (CBytes() << int32_t{59} << int32_t{0} << int32_t{-1}).Get();
    // A record that holds the frequent value the misspelling resembles.
    uint32_t frequentRecord = 0;
    std::vector<std::string> texts;
    for (uint32_t r = 1; r <= context.GetRecordCount() && frequentRecord == 0; ++r) {
        texts.clear();
        context.GetReader()->GetRecordFieldTexts(texts, context.GetReadingTarget(), r, false);
        if (finding.field < texts.size() && texts[finding.field] == city->GetValueText(finding.valueCode))
            frequentRecord = r;
    }
    ASSERT_NE(frequentRecord, 0u);

    // The formula Y = 2 X + 3: slope and intercept; its deviations: minor count, count and the first.
    ASSERT_EQ(run.GetFormulaContainer()->GetSize(), 1);
    const auto* formula = dynamic_cast<const CQrLinearLaw*>(run.GetFormulaContainer()->GetLaw(0));
    ASSERT_TRUE(formula && !formula->exceptions.serials.empty());
    const std::vector<uint8_t> formulaBytes = (CBytes() << formula->slope << formula->intercept).Get();
    const std::vector<uint8_t> formulaDeviationBytes =
        (CBytes() << formula->exceptions.minorCount
                  << static_cast<uint32_t>(formula->exceptions.serials.size())
                  << formula->exceptions.serials[0])
            .Get();
    // The analysis settings: accuracy level, then minimum probability.
    const std::vector<uint8_t> settingsBytes =
        (CBytes() << context.Thresholds().accuracy << context.Thresholds().probability).Get();
    // An if-then rule's probability and case count, and a probability between two shares of its cases.
    std::vector<uint8_t> shareBytes;
    double betweenShares = 0;
    for (int i = 0; i < ifThen.GetSize() && shareBytes.empty(); ++i)
        if (const auto* rule = dynamic_cast<const CQrQualityLaw*>(ifThen.GetLaw(i));
            rule && rule->GetType() == CQrQualityLaw::kType && rule->caseCount > 2) {
            shareBytes = (CBytes() << rule->accLevel << rule->caseCount).Get();
            betweenShares = rule->caseCount / (rule->caseCount / rule->accLevel + 0.5);
        }
    ASSERT_FALSE(shareBytes.empty());
    // X has a value in every record: an average of its range below the range's smallest value (and above 0)
    // is none of its records'.
    ASSERT_EQ(x->GetNonEmptyCount(), context.GetRecordCount());
    double rangeSmallest = 0;
    std::memcpy(&rangeSmallest, rangeBytes.data() + 8, sizeof rangeSmallest);
    ASSERT_GT(rangeSmallest, 0);
    // A suspect of a field of texts, with the code of the value its record holds, and another code.
    std::vector<uint8_t> suspectBytes;
    uint16_t otherCode = 0;
    for (int i = 0; i < summary.GetSize() && suspectBytes.empty(); ++i) {
        const CQrRecordSummary& entry = summary[i];
        const auto* field = dynamic_cast<const CQrQualityField*>(context.GetFieldAt(entry.field));
        if (!field || field->GetOrigin() != QrOriginText || entry.value == 0 || field->GetValueCount() < 3)
            continue;
        suspectBytes = (CBytes() << entry.recordNumber << entry.field << entry.level << entry.value).Get();
        otherCode = entry.value == 1 ? 2 : 1;
    }
    ASSERT_FALSE(suspectBytes.empty());
    // The dictionary value "Rome" as the document writes it.
    const std::vector<uint8_t> romeBytes = {4, 'R', 'o', 'm', 'e'};

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        const std::vector<uint8_t>& pattern;
        size_t offset;
        std::vector<uint8_t> replacement;
    } cases[] = {
        {"an interval's largest value that is no number", intervalBytes, 8, (CBytes() << nan).Get()},
        {"an interval's values reversed", intervalBytes, 16, (CBytes() << interval.largest + 0.5).Get()},
        {"an interval's largest value beyond its bound", intervalBytes, 8,
         (CBytes() << interval.upper + 1).Get()},
        {"interval counts that do not add up to the field's values", intervalBytes, 24,
         (CBytes() << interval.count + 1).Get()},
        {"a field's largest value too far from its mean for its deviation", lastIntervalBytes, 8,
         (CBytes() << last.largest + 1000).Get()},
        {"a standard deviation that is no number", statisticsBytes, 8, (CBytes() << nan).Get()},
        {"a standard deviation too small for the field's values", statisticsBytes, 8,
         (CBytes() << 1e-3).Get()},
        {"a standard deviation too large for the field's values", statisticsBytes, 8,
         (CBytes() << 1e3).Get()},
        {"a mean beyond the field's values", statisticsBytes, 0, (CBytes() << 1e200).Get()},
        {"a rule's probability too small for its cases", ruleBytes, 0, (CBytes() << 0.01).Get()},
        {"an if-and-only-if flag that is no flag", ruleBytes, 12, (CBytes() << uint16_t{0xFF}).Get()},
        {"a formula that no record can fit (Y = -2 X + 3)", formulaBytes, 0,
         (CBytes() << -formula->slope).Get()},
        {"a formula's deviation beyond the records", formulaDeviationBytes, 8, (CBytes() << 500u).Get()},
        {"a rule's value range beyond the field's values", rangeBytes, 0, (CBytes() << 1e200).Get()},
        {"a rule's value range reversed", rangeBytes, 8, (CBytes() << rangeLargest + 1).Get()},
        {"a rule's average beyond its range", rangeBytes, 16,
         (CBytes() << rangeLargest + 1000 * (std::fabs(rangeLargest) + 1)).Get()},
        {"a rule's value range beyond its condition's interval", narrowRangeBytes, 0,
         (CBytes() << last.largest).Get()},
        {"a deviation naming a rule that is not there", deviationBytes, 20, (CBytes() << 900'000).Get()},
        {"a misspelling of a value no record holds", findingBytes, 2, (CBytes() << cityValues).Get()},
        {"a misspelling whose record holds the value it resembles", findingBytes, 8,
         (CBytes() << frequentRecord).Get()},
        {"a rule that holds in more records than its If value has", partRuleBytes, 8,
         (CBytes() << ifRecords + 1).Get()},
        {"a rule's probability too small for its If value's records", partRuleBytes, 0,
         (CBytes() << partProbability).Get()},
        {"a rule report's field filter that is no flag", filterBytes, 4,
         (CBytes() << int32_t{0xFF0000}).Get()},
        {"a rule report's field filter on no field", filterBytes, 4, (CBytes() << int32_t{1}).Get()},
        {"single-field rules from a changed minimum probability", settingsBytes, 8, (CBytes() << 0.3).Get()},
        {"a probability that is no share of whole records", shareBytes, 0, (CBytes() << betweenShares).Get()},
        {"an average outside its range over a field with a value in every record", rangeBytes, 16,
         (CBytes() << rangeSmallest / 2).Get()},
        {"a misspelling whose record has no value", findingBytes, 8, (CBytes() << kRecordWithoutCity).Get()},
        {"a suspect naming another value than its record's", suspectBytes, 14, (CBytes() << otherCode).Get()},
        {"a dictionary value that no record holds", romeBytes, 2, Bytes({'p'})},
    };
    for (const bool checksum : {false, true}) {
        const std::vector<uint8_t>& document = checksum ? withChecksum : bytes;
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (checksum ? ", with the checksum" : ", without the checksum"));
            const size_t at = FindBytes(document, c.pattern);
            ASSERT_NE(at, std::string::npos);
            std::vector<uint8_t> changed = document;
            std::copy(c.replacement.begin(), c.replacement.end(),
                      changed.begin() + static_cast<long>(at + c.offset));
            WriteFileBytes(damaged, changed);
            sink.Clear();
            auto loaded = NewDoc();
            ASSERT_TRUE(loaded->LoadFromFile(damaged.string()));
            EXPECT_FALSE(loaded->HasResults());
            const std::vector<std::string> boxes = BoxTexts();
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].rfind("The results kept in this document are damaged", 0), 0u) << boxes[0];
            EXPECT_EQ(loaded->GetContext().GetSourceName(), context.GetSourceName());
        }
    }
}

// A document with its checksum, any one byte of it changed, is refused or opens with its definition and
// without results and says they are damaged (a checksum block made no block by the change leaves bytes after
// the last block, which is damage as well).
TEST_F(DocumentFileTest, ADocumentWithAChecksumAndAnyByteChangedOpensWithoutResults) {
    auto doc = NewDoc();
    ASSERT_TRUE(BindTable(*doc, SmallTableText()));
    ASSERT_EQ(doc->Calculate(), 1);
    const std::filesystem::path whole = scratch / "whole.qnl", damaged = scratch / "damaged.qnl";
    ASSERT_TRUE(doc->SaveDeviationsToFile(whole.string()));
    const std::vector<uint8_t> bytes = ReadFileBytes(whole);
    const std::string text = "The results kept in this document are damaged";
    int refused = 0, withoutResults = 0;
    for (size_t at = 0; at < bytes.size(); ++at) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> changed = bytes;
        changed[at] ^= 0xFF;
        WriteFileBytes(damaged, changed);
        sink.Clear();
        auto loaded = NewDoc();
        const bool opened = loaded->LoadFromFile(damaged.string());
        const std::vector<std::string> boxes = BoxTexts();
        ASSERT_FALSE(boxes.empty()) << "opened silently";
        if (!opened) {
            ++refused;
            continue;
        }
        ++withoutResults;
        ASSERT_FALSE(loaded->HasResults());
        EXPECT_EQ(boxes.back().rfind(text, 0), 0u) << boxes.back();
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(withoutResults, 0);
}

}  // namespace qrtest
