#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/archive.h"
#include "common/environment.h"
#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/services.h"
#include "input/ascii_settings.h"
#include "input/field_list.h"
#include "input/input_result.h"
#include "join/related_tables.h"
#include "join/sql_names.h"
#include "model/field.h"
#include "model/saved_field.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Store(CQr2InputResult& c) {
    CMemoryArchiveStream stream;
    CArchiveDocument doc;
    {
        CArchive ar(stream, CArchive::store, &doc);
        c.Serialize(ar);
        ar.Close();
    }
    return stream.GetData();
}

// Loads a context from the bytes; the document receives the count width, largest count and version.
std::unique_ptr<CQr2InputResult> Load(const Bytes& bytes, CArchiveDocument* doc = nullptr) {
    CArchiveDocument local;
    CMemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load, doc ? doc : &local);
    auto c = std::make_unique<CQr2InputResult>();
    c->Serialize(ar);
    return c;
}

// The base piece alone, as documents without a format word hold it (the tolerance not stored).
Bytes StoreBaseWithoutTolerance(CQr2InputResult& c, size_t nameBytes) {
    CMemoryArchiveStream stream;
    CArchiveDocument doc;
    {
        CArchive ar(stream, CArchive::store, &doc);
        c.CQrInputResult::Serialize(ar);
        ar.Close();
    }
    Bytes b = stream.GetData();
    const size_t tolerance = nameBytes + 2 + 2 + 4 + 2 + 2 + 2 + 4 + 4 + 8 + 8;
    b.erase(b.begin() + static_cast<long>(tolerance), b.begin() + static_cast<long>(tolerance + 8));
    return b;
}

Bytes StoreOptions(CQrOptionInfo& o) {
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        o.Serialize(ar);
        ar.Close();
    }
    return stream.GetData();
}

void Append(Bytes& to, const Bytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}
void AppendWord(Bytes& to, uint16_t w) {
    to.push_back(static_cast<uint8_t>(w));
    to.push_back(static_cast<uint8_t>(w >> 8));
}

// A damaged document holding the context twice: storing the same context again into one archive writes its
// text-file definition and related-table list the second time as references to the objects written first.
Bytes StoreTwice(CQr2InputResult& c) {
    CMemoryArchiveStream stream;
    CArchiveDocument doc;
    {
        CArchive ar(stream, CArchive::store, &doc);
        c.Serialize(ar);
        c.Serialize(ar);
        ar.Close();
    }
    return stream.GetData();
}

// Loads both contexts from one archive, as a document holding more than one would.
std::pair<std::unique_ptr<CQr2InputResult>, std::unique_ptr<CQr2InputResult>> LoadTwice(const Bytes& bytes) {
    CArchiveDocument doc;
    CMemoryArchiveStream stream(bytes);
    CArchive ar(stream, CArchive::load, &doc);
    auto first = std::make_unique<CQr2InputResult>();
    first->Serialize(ar);
    auto second = std::make_unique<CQr2InputResult>();
    second->Serialize(ar);
    return {std::move(first), std::move(second)};
}

class ContextArchiveTest : public ::testing::Test {
protected:
    void SetUp() override { ScopedSink(); }
    void ScopedSink() { m_scoped = std::make_unique<ScopedMessageSink>(m_sink); }
    RecordingMessageSink m_sink;
    std::unique_ptr<ScopedMessageSink> m_scoped;
};

// A context as a user leaves it: a text source with its definition, three columns, changed options.
std::unique_ptr<CQr2InputResult> MakeContext() {
    auto c = std::make_unique<CQr2InputResult>();
    c->SetSourceName("/data/sales.csv");
    c->SetSourceType(QrSourceText);
    c->SetOutputTarget(3);
    c->Thresholds().minCases = 25;
    c->DeviationReport().rulesChoice = 2;
    c->DeviationReport().printDeviations = 0;
    c->DeviationReport().maxDeviations = 250;
    c->Thresholds().minFormulaDeviation = 0.0015;
    c->Thresholds().accuracy = 0.9;
    c->Thresholds().probability = 0.97;
    c->Thresholds().tolerance = 0.07;
    c->SetConnectString("DSN=Sales;UID=ann;PWD=secret;Password=x");
    c->SetSecondText("second");
    c->SetSubheading("Audit of 2026");
    c->SetFourthText("fourth");
    c->Prefs().m_nCurrencyDigits = 3;
    c->Prefs().m_bDateSystem = 0;
    c->Prefs().m_strDateForm = "yyyy.mm.dd";
    c->Prefs().m_strThousand = "'";
    c->LogFont().faceName = "DejaVu Sans";
    c->LogFont().height = -15;
    c->SetPointSize(110);
    c->SetOutputFile("/tmp/first.txt");
    c->SetSecondOutputFile("/tmp/second.rtf");
    c->SetPrintRuleReport(0);
    c->RuleOptions().m_bLinear = 0;
    c->RuleOptions().m_bCaseDev = 1;
    c->RuleOptions().m_nCaseLimit = 7;
    c->RuleOptions().m_nMinRulesInDevs = 12;

    auto definition = std::make_unique<C_ASCII_File_Settings>();
    definition->SetDelimited(true);
    definition->AddField(0, 9, kAsciiCategorical, "City");
    definition->AddField(10, 19, kAsciiNumeric, "Price");
    definition->AddField(20, 29, kAsciiDateDMY, "When");
    c->SetTextSettings(std::move(definition));

    CQrFieldListHolder& holder = c->GetHolder();
    holder.Reset(false);
    COdbcFieldList* list = holder.GetList();
    list->AddColumn(list->CreateCharColumn("City", 1));
    list->AddColumn(list->CreateDoubleColumn("Price", 8));
    list->AddColumn(list->CreateDateColumn("When", 9));
    list->GetAnalysisField(1)->SetDisplayName("Unit price");
    list->GetAnalysisField(2)->SetThenUse(0);
    return c;
}

TEST_F(ContextArchiveTest, RoundTripOfAContextWithOptionsDefinitionAndFieldList) {
    auto c = MakeContext();
    const Bytes bytes = Store(*c);

    // The piece starts with the format word 20; the base piece holds 55, 55 after the maximum deviations.
    ASSERT_GT(bytes.size(), 30u);
    EXPECT_EQ(bytes[0], 0x14);
    EXPECT_EQ(bytes[1], 0x00);
    const size_t name = 1 + c->GetSourceName().size();
    const size_t at = 2 + name + 2 + 2 + 4 + 2 + 2 + 2;
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + 4)),
              (Bytes{0x37, 0x00, 0x37, 0x00}));
    uint32_t thousandths = 0;
    std::memcpy(&thousandths, bytes.data() + at + 4, 4);
    EXPECT_EQ(thousandths, 2u);  // 1.5 thousandths round to 2

    CArchiveDocument doc;
    auto loaded = Load(bytes, &doc);
    EXPECT_EQ(doc.m_nVersion, 20u);
    EXPECT_EQ(doc.m_nCountWidth, 0u);
    EXPECT_EQ(loaded->GetSourceName(), "/data/sales.csv");
    EXPECT_EQ(loaded->GetSourceType(), QrSourceText);
    EXPECT_EQ(loaded->GetOutputTarget(), 3);
    EXPECT_EQ(loaded->Thresholds().minCases, 25u);
    EXPECT_EQ(loaded->DeviationReport().rulesChoice, 2);
    EXPECT_EQ(loaded->DeviationReport().printDeviations, 0);
    EXPECT_EQ(loaded->DeviationReport().maxDeviations, 250);
    EXPECT_DOUBLE_EQ(loaded->Thresholds().minFormulaDeviation, 0.002);
    EXPECT_DOUBLE_EQ(loaded->Thresholds().accuracy, 0.9);
    EXPECT_DOUBLE_EQ(loaded->Thresholds().probability, 0.97);
    EXPECT_DOUBLE_EQ(loaded->Thresholds().tolerance, 0.07);
    EXPECT_EQ(loaded->GetConnectString(), "DSN=Sales;UID=ann");  // no password reaches the document
    EXPECT_EQ(loaded->GetSecondText(), "second");
    EXPECT_EQ(loaded->GetSubheading(), "Audit of 2026");
    EXPECT_EQ(loaded->GetFourthText(), "fourth");
    EXPECT_EQ(loaded->Prefs().m_nCurrencyDigits, 3);
    EXPECT_EQ(loaded->Prefs().m_bDateSystem, 0);
    EXPECT_EQ(loaded->Prefs().m_strDateForm, "yyyy.mm.dd");
    EXPECT_EQ(loaded->Prefs().m_strThousand, "'");
    EXPECT_EQ(loaded->LogFont().faceName, "DejaVu Sans");
    EXPECT_EQ(loaded->LogFont().height, -15);
    EXPECT_EQ(loaded->GetPointSize(), 110);
    // Output target 3 keeps only the second output file.
    EXPECT_EQ(loaded->GetOutputFile(), "");
    EXPECT_EQ(loaded->GetSecondOutputFile(), "/tmp/second.rtf");
    EXPECT_EQ(loaded->GetPrintRuleReport(), 0);
    EXPECT_EQ(loaded->RuleOptions().m_bLinear, 0);
    EXPECT_EQ(loaded->RuleOptions().m_bCaseDev, 1);
    EXPECT_EQ(loaded->RuleOptions().m_nCaseLimit, 7);
    EXPECT_EQ(loaded->RuleOptions().m_nMinRulesInDevs, 12);

    const C_ASCII_File_Settings* definition = loaded->GetTextSettings();
    ASSERT_NE(definition, nullptr);
    ASSERT_EQ(definition->GetFieldCount(), 3u);
    EXPECT_TRUE(definition->IsDelimited());
    EXPECT_EQ(definition->GetField(1).m_strName, "Price");
    EXPECT_EQ(definition->GetField(2).m_nKind, kAsciiDateDMY);
    EXPECT_EQ(definition->GetField(2).m_nStart, 20u);

    // The field list comes back as its saved definitions, to be matched when the source is opened.
    COdbcFieldList* list = loaded->GetFieldList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetSize(), 0);
    const CQrSavedFieldsList* saved = list->GetSavedFields();
    ASSERT_NE(saved, nullptr);
    ASSERT_EQ(saved->GetSize(), 3);
    EXPECT_EQ(saved->GetAt(0)->m_strName, "City");
    EXPECT_EQ(saved->GetAt(0)->m_nColumnType, 1);
    EXPECT_EQ(saved->GetAt(0)->m_nKind, QrKindCategorical);
    EXPECT_EQ(saved->GetAt(1)->m_strDisplayName, "Unit price");
    EXPECT_EQ(saved->GetAt(1)->m_nKind, QrKindNumeric);
    EXPECT_EQ(saved->GetAt(2)->m_strName, "When");
    EXPECT_EQ(saved->GetAt(2)->m_nKind, QrKindDateNumber);
    EXPECT_EQ(saved->GetAt(2)->m_nThenUse, 0);

    // Saving the loaded context again (its source not open yet) keeps the field definitions: same bytes.
    EXPECT_EQ(Store(*loaded).size(), bytes.size());
    EXPECT_TRUE(m_sink.Boxes().empty());
}

TEST_F(ContextArchiveTest, OutputFilesByTargetAndTheirUseAfterLoading) {
    struct Case {
        int target;
        bool first;
        bool second;
    };
    for (const Case k : {Case{2, true, false}, Case{4, true, false}, Case{5, true, false},
                         Case{3, false, true}, Case{0, false, false}, Case{9, false, false}}) {
        auto c = MakeContext();
        c->SetOutputTarget(k.target);
        auto loaded = Load(Store(*c));
        EXPECT_EQ(loaded->GetOutputFile(), k.first ? "/tmp/first.txt" : "") << k.target;
        EXPECT_EQ(loaded->GetSecondOutputFile(), k.second ? "/tmp/second.rtf" : "") << k.target;
    }

    // A file named by a loaded document is written only with the user's agreement.
    struct Prompt : CQrOutputPathPrompt {
        bool answer = false;
        std::string chosen;
        int asked = 0;
        bool ConfirmOutputPath(std::string& path) override {
            ++asked;
            if (!chosen.empty()) path = chosen;
            return answer;
        }
    };
    auto c = MakeContext();
    c->SetOutputTarget(2);
    auto loaded = Load(Store(*c));
    EXPECT_TRUE(loaded->IsOutputFileFromDocument());
    EXPECT_EQ(loaded->GetOutputFileForWriting(nullptr), "");
    Prompt refuse;
    EXPECT_EQ(loaded->GetOutputFileForWriting(&refuse), "");
    EXPECT_EQ(refuse.asked, 1);
    Prompt agree;
    agree.answer = true;
    agree.chosen = "/home/me/report.txt";
    EXPECT_EQ(loaded->GetOutputFileForWriting(&agree), "/home/me/report.txt");
    EXPECT_EQ(loaded->GetOutputFileForWriting(nullptr), "/home/me/report.txt");  // chosen once, kept
    // A file the user chose in this session needs no question.
    CQr2InputResult fresh;
    fresh.SetOutputTarget(2);
    fresh.SetOutputFile("/home/me/own.txt");
    EXPECT_EQ(fresh.GetOutputFileForWriting(nullptr), "/home/me/own.txt");
}

TEST_F(ContextArchiveTest, MinimumFormulaDeviationIsStoredInThousandthsAndCapped) {
    auto c = MakeContext();
    c->Thresholds().minFormulaDeviation = 3'000'000.0;
    const Bytes bytes = Store(*c);
    const size_t at = 2 + 1 + c->GetSourceName().size() + 2 + 2 + 4 + 2 + 2 + 2 + 4;
    uint32_t thousandths = 0;
    std::memcpy(&thousandths, bytes.data() + at, 4);
    EXPECT_EQ(thousandths, 2147483647u);
    EXPECT_DOUBLE_EQ(Load(bytes)->Thresholds().minFormulaDeviation, 2147483.647);
}

TEST_F(ContextArchiveTest, FormatWordsDecideCountWidthVersionAndLayout) {
    CQr2InputResult base;
    base.SetSourceName("db");
    base.SetSourceType(QrSourceDbase);
    base.Thresholds().minCases = 40;
    base.Thresholds().tolerance = 0.11;
    CQrOptionInfo options;
    options.m_bParabola = 0;
    const size_t name = 3;

    // Format words with a tolerance (version 20) and 32- or 64-bit counts.
    CMemoryArchiveStream baseStream;
    {
        CArchive ar(baseStream, CArchive::store);
        base.CQrInputResult::Serialize(ar);
        ar.Close();
    }
    const Bytes basePiece = baseStream.GetData();
    for (uint16_t word : {uint16_t{0x9014}, uint16_t{0x8014}, uint16_t{20}}) {
        Bytes doc;
        AppendWord(doc, word);
        Bytes piece = basePiece;
        if (word == 0x9014) {
            // 64-bit counts: the minimum number of cases is read as 8 bytes.
            const size_t after = name + 2 + 2 + 4;
            piece.insert(piece.begin() + static_cast<long>(after), 4, 0);
        }
        Append(doc, piece);
        Append(doc, StoreOptions(options));
        doc.push_back(0);  // output file
        doc.push_back(0);  // second output file
        Append(doc, Bytes{0, 0, 0, 0});
        CArchiveDocument d;
        auto c = Load(doc, &d);
        EXPECT_EQ(d.m_nVersion, 20u) << word;
        EXPECT_EQ(d.m_nCountWidth, word == 0x9014 ? 64u : (word == 0x8014 ? 32u : 0u)) << word;
        EXPECT_EQ(d.m_nLargestCount, word == 0x9014 ? 2147483647 : 5000000) << word;
        EXPECT_EQ(c->Thresholds().minCases, 40u) << word;
        EXPECT_DOUBLE_EQ(c->Thresholds().tolerance, 0.11) << word;
        EXPECT_EQ(c->RuleOptions().m_bParabola, 0) << word;
        EXPECT_EQ(c->GetPrintRuleReport(), 0) << word;
    }

    // Version 19: no tolerance in the file; the context keeps its value.
    {
        Bytes doc;
        AppendWord(doc, 19);
        Append(doc, StoreBaseWithoutTolerance(base, name));
        Append(doc, StoreOptions(options));
        doc.push_back(0);
        doc.push_back(0);
        // The file ends before the print rule report flag: it becomes 1.
        CArchiveDocument d;
        auto c = Load(doc, &d);
        EXPECT_EQ(d.m_nVersion, 19u);
        EXPECT_DOUBLE_EQ(c->Thresholds().tolerance, 0.05);
        EXPECT_EQ(c->GetPrintRuleReport(), 1);
        EXPECT_EQ(c->GetSourceName(), "db");
    }

    // Format word 3: layout 3 read with the flag; format word 2: the old deletion criteria are read and
    // dropped and the flag becomes 1.
    for (uint16_t word : {uint16_t{3}, uint16_t{2}}) {
        Bytes doc;
        AppendWord(doc, word);
        Append(doc, StoreBaseWithoutTolerance(base, name));
        Append(doc, StoreOptions(options));
        if (word == 2) {
            // One numeric criterion (whole field, no ranges) and one with two ranges; one categorical one.
            Bytes crit = {2, 0, 0, 0};
            crit.insert(crit.end(), {1, 'A', 1, 0, 0});
            crit.insert(crit.end(), {1, 'B', 0, 2, 0});
            for (int i = 0; i < 32; ++i) crit.push_back(0);
            crit.insert(crit.end(), {1, 0, 0, 0});
            crit.insert(crit.end(), {1, 'C', 3, 0, 1, 0, 2, 0, 3, 0});
            Append(doc, crit);
        }
        doc.insert(doc.end(), {3, 'o', 'u', 't'});
        doc.push_back(0);
        Append(doc, Bytes{0, 0, 0, 0});
        CArchiveDocument d;
        auto c = Load(doc, &d);
        EXPECT_EQ(d.m_nLargestCount, 500000) << word;
        EXPECT_EQ(c->GetPrintRuleReport(), word == 3 ? 0 : 1) << word;
        EXPECT_EQ(c->GetOutputFile(), "out") << word;
        EXPECT_EQ(c->RuleOptions().m_bParabola, 0) << word;
        if (word == 3) {
            // Layout 3 written before the flag existed: the file ends there and the flag becomes 1.
            doc.resize(doc.size() - 4);
            auto early = Load(doc);
            EXPECT_EQ(early->GetPrintRuleReport(), 1);
            EXPECT_EQ(early->GetOutputFile(), "out");
        }
    }
}

TEST_F(ContextArchiveTest, DocumentsWithoutAFormatWordAreReadFromTheStart) {
    // An old document: the base piece alone. Its source name of seven characters starting with a zero
    // byte reads as the format word 7, which no layout has.
    CQr2InputResult old;
    old.SetSourceName(std::string("\0abcdef", 7));
    old.SetSourceType(QrSourceDbase);
    old.Thresholds().minCases = 33;
    Bytes doc = StoreBaseWithoutTolerance(old, 8);
    ASSERT_EQ(doc[0], 7);
    ASSERT_EQ(doc[1], 0);
    auto c = std::make_unique<CQr2InputResult>();
    c->RuleOptions().m_bLinear = 0;
    c->HiddenRules().AddRule(1, 2);
    {
        CArchiveDocument d;
        CMemoryArchiveStream stream(doc);
        CArchive ar(stream, CArchive::load, &d);
        c->Serialize(ar);
    }
    EXPECT_EQ(c->GetSourceName(), std::string("\0abcdef", 7));
    EXPECT_EQ(c->Thresholds().minCases, 33u);
    EXPECT_EQ(c->RuleOptions().m_bLinear, 1);  // built-in defaults
    EXPECT_EQ(c->HiddenRules().GetSize(), 0);
    EXPECT_EQ(c->GetOutputFile(), "");
}

TEST_F(ContextArchiveTest, ShortFontDescriptionTakesTheProfileFont) {
    CMemoryProfile profile;
    QrEnvironment::Process().profile.Set(&profile);
    profile.WriteProfileString("LastFont", "Font", "Profile Face");
    profile.WriteProfileInt("LastFont", "FontPtSize", 90);
    CQr2InputResult c;
    c.SetSourceName("s");
    c.SetSourceType(QrSourceDbase);
    c.LogFont().faceName = "Stored Face";
    c.SetPointSize(140);
    CMemoryArchiveStream stream;
    {
        CArchive ar(stream, CArchive::store);
        c.CQrInputResult::Serialize(ar);
        ar.Close();
    }
    Bytes b = stream.GetData();
    // Cut the piece inside the 60 font bytes (the point size and the objects never come).
    const size_t fontEnd = b.size() - 2 /*point size*/ - 2 /*definition*/ - 2 /*related tables*/;
    b.resize(fontEnd - 30);
    CQr2InputResult loaded;
    {
        CArchiveDocument d;
        d.m_nVersion = 20;
        CMemoryArchiveStream in(b);
        CArchive ar(in, CArchive::load, &d);
        loaded.LoadBasePieceOnly(ar);
    }
    EXPECT_EQ(loaded.LogFont().faceName, "Profile Face");
    EXPECT_EQ(loaded.GetPointSize(), 90);
    EXPECT_EQ(loaded.GetRelatedTables(), nullptr);
    QrEnvironment::Process().profile.Set(nullptr);
}

TEST_F(ContextArchiveTest, RelatedTablesRoundTripWithTheirJoins) {
    CQr2InputResult c;
    c.SetSourceName("Sales");
    c.SetSourceType(QrSourceOdbc);
    auto tables = std::make_unique<CSqlRelatedTableList>("Sales");
    auto* orders = tables->AddTable(std::make_unique<CSqlRelatedTable>("Orders"));
    auto* customers = tables->AddTable(std::make_unique<CSqlRelatedTable>("Customers"));
    orders->AddField("OrderID", 4);
    CSqlRelatedField* orderCust = orders->AddField("CustID", 4);
    CSqlRelatedField* custId = customers->AddField("CustID", 4);
    customers->AddField("Name", 12);
    CSqlRelatedTableList::Join(*orderCust, *custId);
    c.SetRelatedTables(std::move(tables));
    auto loaded = Load(Store(c));
    const CSqlRelatedTableList* t = loaded->GetRelatedTables();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->m_strSourceName, "Sales");
    ASSERT_EQ(t->GetTableCount(), 2);
    EXPECT_EQ(t->GetTable(1)->GetName(), "Customers");
    EXPECT_EQ(t->GetTable(1)->GetField(1)->m_nType, 12);
    const CSqlRelatedField* joined = t->GetTable(0)->GetField(1);
    ASSERT_EQ(joined->m_partners.size(), 1u);
    EXPECT_EQ(joined->m_partners[0], t->GetTable(1)->GetField(0));
}

TEST(ConnectStringTest, PasswordsAreLeftOutOfStoredConnectStrings) {
    const std::pair<const char*, const char*> cases[] = {
        {"ODBC;", "ODBC;"},
        {"DSN=a;UID=u;PWD=p", "DSN=a;UID=u"},
        {"PWD=p;DSN=a", "DSN=a"},
        // Readers end a password not braced whole in different places: nothing after it is kept.
        {"DSN=a; pwd = {x;y} ;UID=u", "DSN=a"},
        {"Provider=P;Jet OLEDB:Database Password=s;Data Source=f.mdb", "Provider=P;Data Source=f.mdb"},
        {"Password=abc", ""},
    };
    for (auto [in, out] : cases) EXPECT_EQ(QrStripPasswords(in), out) << in;
}

TEST_F(ContextArchiveTest, DamagedDocumentsNeverCrash) {
    auto c = MakeContext();
    const Bytes bytes = Store(*c);
    for (size_t cut = 0; cut < bytes.size(); cut += 3) {
        Bytes part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        try {
            Load(part);
        } catch (const CException&) {
        }
    }
    SUCCEED();
}

TEST_F(ContextArchiveTest, ADefinitionNamingOneReadBeforeIsDropped) {
    auto c = MakeContext();
    auto [first, second] = LoadTwice(StoreTwice(*c));
    ASSERT_NE(first->GetTextSettings(), nullptr);
    EXPECT_EQ(first->GetTextSettings()->GetFieldCount(), 3u);
    // The second context refuses the reference (the archive's badIndex) instead of owning the first one's
    // definition too; it loads without a definition and reads the rest of its piece.
    EXPECT_EQ(second->GetTextSettings(), nullptr);
    EXPECT_EQ(second->GetSecondOutputFile(), "/tmp/second.rtf");
    EXPECT_EQ(second->GetPrintRuleReport(), 0);
    EXPECT_EQ(second->RuleOptions().m_nCaseLimit, 7);
}

TEST_F(ContextArchiveTest, ARelatedTableListNamingOneReadBeforeIsDropped) {
    CQr2InputResult c;
    c.SetSourceName("Sales");
    c.SetSourceType(QrSourceOdbc);
    c.SetPrintRuleReport(0);
    auto tables = std::make_unique<CSqlRelatedTableList>("Sales");
    tables->AddTable(std::make_unique<CSqlRelatedTable>("Orders"))->AddField("OrderID", 4);
    c.SetRelatedTables(std::move(tables));
    auto [first, second] = LoadTwice(StoreTwice(c));
    ASSERT_NE(first->GetRelatedTables(), nullptr);
    EXPECT_EQ(first->GetRelatedTables()->GetTableCount(), 1);
    // The second context refuses the reference and tells the user with the archive's badIndex message (the
    // only box of both loads).
    EXPECT_EQ(second->GetRelatedTables(), nullptr);
    const auto boxes = m_sink.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, ErrorMessageOf(CArchiveException(CArchiveException::badIndex)));
    EXPECT_EQ(second->GetPrintRuleReport(), 0);
}

}  // namespace

namespace {

// A target of no known kind (a later program's, a damaged word) is held to 9 and marked: told once, kept
// until the user picks another target.
TEST_F(ContextArchiveTest, AnUnknownStoredTargetIsHeldMarkedAndToldOnce) {
    auto c = MakeContext();
    const Bytes stored = Store(*c);
    const size_t at = 2 + 1 + c->GetSourceName().size() + 2;
    const struct {
        uint16_t word;
        int32_t held;
        int32_t told;  // -2: nothing to tell
    } cases[] = {{0, 0, -2}, {5, 5, -2}, {9, 9, -2}, {10, 9, 10}, {12, 9, 12}, {255, 9, 255}, {0xFFFF, 9, -1}};
    for (const auto& k : cases) {
        Bytes bytes = stored;
        std::memcpy(bytes.data() + at, &k.word, 2);
        auto loaded = Load(bytes);
        EXPECT_EQ(loaded->GetOutputTarget(), k.held) << k.word;
        EXPECT_EQ(loaded->IsOutputTargetUnknown(), k.told != -2) << k.word;
        int32_t code = -2;
        EXPECT_EQ(loaded->TakeUnknownStoredTarget(code), k.told != -2) << k.word;
        if (k.told != -2) {
            EXPECT_EQ(code, k.told);
        }
        EXPECT_FALSE(loaded->TakeUnknownStoredTarget(code)) << "told once";
        if (k.told == -2) continue;
        loaded->SetOutputTarget(9);
        EXPECT_TRUE(loaded->IsOutputTargetUnknown()) << "storing the page's unchanged target keeps it";
        loaded->SetOutputTarget(QrTargetText);
        EXPECT_FALSE(loaded->IsOutputTargetUnknown()) << "the user's pick";
    }
}

}  // namespace
