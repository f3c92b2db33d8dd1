// Writes the seed corpus of the fuzz targets: a few small valid inputs per target, made through the
// program's own writers where it has them (the documents by the driver, over the tables the document
// target writes). Run from the fuzz build (fuzz_make_seeds <corpus folder>); the
// seeds are committed under fuzz/corpus/<target>/.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "common/archive.h"
#include "common/doublearray.h"
#include "fuzz/fuzz_document_tables.h"
#include "fuzz/fuzz_fields.h"
#include "fuzz/fuzz_law_piece.h"
#include "input/ascii_settings.h"
#include "input/field_list.h"
#include "input/input_result.h"
#include "join/related_tables.h"
#include "model/saved_field.h"
#include "tests/input/dbf_fixture.h"
#include "tools/qrdriver/driver_core.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// main sets this before it calls a seed function, and Put reads it for each file it writes.
fs::path g_corpus;

// Writes one seed as <corpus>/<target>/seed-<name>, making the folder when needed. Opening the
// stream cuts an existing file to nothing first, so a second run replaces the seeds and adds no
// copies. Binary mode matters: in text mode Windows would turn each 0x0A of a seed into 0x0D 0x0A.
void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(g_corpus / target);
    std::ofstream out(g_corpus / target / ("seed-" + name), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// Copies by iterator, so zero bytes inside the text are kept. The settings bytes and the UTF-16
// texts below depend on that.
void Put(const std::string& target, const std::string& name, const std::string& text) {
    Put(target, name, Bytes(text.begin(), text.end()));
}

// Runs the callback over a storing archive in memory and returns what it wrote. The document is
// declared outside the block, so it outlives the archive that points to it.
Bytes Stored(const std::function<void(CArchive&)>& write, bool withDocument = false) {
    CMemoryArchiveStream stream;
    CArchiveDocument document;
    {
        CArchive ar(stream, CArchive::store, withDocument ? &document : nullptr);
        write(ar);
        // The archive is closed and destroyed before the stream's data is taken, so nothing can
        // still be pending in it when the bytes are copied.
        ar.Close();
    }
    return stream.GetData();
}

// Puts the target's setting byte in front of a piece: With(0x04, {A, B}) gives 04 A B. The byte
// must agree with how the piece was written, because the target picks its reader from it.
Bytes With(uint8_t first, const Bytes& rest) {
    Bytes b{first};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// Builds the definition shared by the archive and text definition seeds: three columns of ten
// characters, at 0-9, 10-19 and 20-29.
std::unique_ptr<C_ASCII_File_Settings> Definition(bool delimited) {
    auto d = std::make_unique<C_ASCII_File_Settings>();
    d->SetDelimited(delimited);
    d->m_cQualifier = U'"';
    d->AddField(0, 9, kAsciiCategorical, "City");
    d->AddField(10, 19, kAsciiNumeric, "Price");
    d->AddField(20, 29, kAsciiDateDMY, "When");
    // One width fewer than columns, which is the case where loading works out the extra width of
    // the last column: 29 - 20 - 9 = 0. The fixed-width form gets no widths here.
    if (delimited) d->m_widths = {10, 10};
    // Serialize stores the header only as a marked entry of the skipped list, so record 0 has to
    // be in that list as well or the header would be lost in the document.
    d->AddSkippedRecord(0);
    d->SetHeaderRecord(0);
    d->m_strSpecial = "N/A";
    d->m_strReplacement = "0";
    return d;
}

void ArchiveSeeds() {
    // Objects (setting byte 0x04: a document of 16-bit counts is linked).
    Put("archive", "definition", With(0x04, Stored([](CArchive& ar) { ar << Definition(true).get(); })));
    {
        qrfuzz::CFixedContext& fixed = qrfuzz::Fixed();
        Put("archive", "field-categorical", With(0x04, Stored([&](CArchive& ar) { ar << &fixed.city; })));
        Put("archive", "field-date", With(0x04, Stored([&](CArchive& ar) { ar << &fixed.when; })));
    }
    {
        CDoubleArray values;
        values.Add(1.5);
        values.Add(-2);
        Put("archive", "double-array", With(0x00, Stored([&](CArchive& ar) { ar << &values; })));
    }
    {
        CQr2InputResult context;
        context.SetSourceName("/data/sales.csv");
        context.SetSourceType(QrSourceText);
        context.SetTextSettings(Definition(true));
        CQrFieldListHolder& holder = context.GetHolder();
        holder.Reset(false);
        COdbcFieldList* list = holder.GetList();
        list->AddColumn(list->CreateCharColumn("City", 1));
        list->AddColumn(list->CreateDoubleColumn("Price", 8));
        list->AddColumn(list->CreateDateColumn("When", 9));
        // The archive gets a linked document here and for the other context seed; the remaining
        // pieces in these functions are stored without one.
        Put("archive", "context", With(0x04, Stored([&](CArchive& ar) { ar << &context; }, true)));
    }
    {
        // The second context describes a database source in place of a text file: two related
        // tables, joined on the CustID field of each.
        CQr2InputResult context;
        context.SetSourceName("Sales");
        context.SetSourceType(QrSourceOdbc);
        auto tables = std::make_unique<CSqlRelatedTableList>("Sales");
        auto* orders = tables->AddTable(std::make_unique<CSqlRelatedTable>("Orders"));
        auto* customers = tables->AddTable(std::make_unique<CSqlRelatedTable>("Customers"));
        CSqlRelatedField* orderCust = orders->AddField("CustID", 4);
        CSqlRelatedField* custId = customers->AddField("CustID", 4);
        CSqlRelatedTableList::Join(*orderCust, *custId);
        // The table and field pointers above point into the list, so the join is made before the
        // list's ownership goes to the context.
        context.SetRelatedTables(std::move(tables));
        Put("archive", "context-related-tables",
            With(0x04, Stored([&](CArchive& ar) { ar << &context; }, true)));
    }
    // The archive's own readers (setting 0x15: 32-bit document counts): each value behind its op byte.
    Put("archive", "primitives", With(0x15, Stored([](CArchive& ar) {
                                          ar << uint8_t{0} << std::string("Kaffee");
                                          // The euro sign has a Windows-1252 byte, but U+4E2D has
                                          // none. One such character is enough for the whole
                                          // string to take the tagged UTF-16 form, while the
                                          // string before it stays untagged.
                                          ar << uint8_t{0}
                                             << std::string("\xE2\x82\xAC uses UTF-16 \xE4\xB8\xAD");
                                          ar << uint8_t{1};
                                          // 70000 is above 65535, so this count does not fit into
                                          // 16 bits.
                                          ar.WriteCount(70000);
                                          ar << uint8_t{2} << uint32_t{12};
                                          ar << uint8_t{3} << uint32_t{7};
                                          ar << uint8_t{4} << uint32_t{0x8000000A} << uint64_t{9};
                                          ar << uint8_t{6};
                                          ar.WriteCount(3);
                                          // These three bytes are the data announced by the count
                                          // of 3, not further op bytes.
                                          ar << uint8_t{1} << uint8_t{2} << uint8_t{3};
                                          ar << uint8_t{7} << 2.5;
                                      })));
}

// Stores the pieces of the fixed context's fields, each behind the setting byte that names its
// field kind and reading. A wrong byte would have the target read a piece as something else.
void ModelSeeds() {
    qrfuzz::CFixedContext& fixed = qrfuzz::Fixed();
    // Setting byte: bits 0-1 the field kind, bits 2-3 the reading (0 values, 1 base piece, 2 conditions).
    Put("model_pieces", "values-categorical",
        With(0x00, Stored([&](CArchive& ar) { fixed.city.SerializeValues(ar, fixed.context); })));
    Put("model_pieces", "values-numeric",
        With(0x01, Stored([&](CArchive& ar) { fixed.amount.SerializeValues(ar, fixed.context); })));
    Put("model_pieces", "values-date",
        With(0x02, Stored([&](CArchive& ar) { fixed.when.SerializeValues(ar, fixed.context); })));
    // 0x06 is kind 2 in bits 0-1 (the date field) and reading 1 in bits 2-3, so the piece comes
    // from Serialize and not from SerializeValues as above.
    Put("model_pieces", "base-date", With(0x06, Stored([&](CArchive& ar) { fixed.when.Serialize(ar); })));
    // Conditions: the always-true one; City's first condition; Amount's first and Kind's second.
    Put("model_pieces", "conditions", Bytes{0x08, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 3, 0, 1, 0});
}

// Builds three laws over the shared law fields and stores them alone, in a row and in the older
// form. The linear law is used in all three seeds, so its values must be set before the first of
// them is written.
void LawSeeds() {
    // Setting byte: bits 0-1 the document version (18, 19, 20), bits 2-3 the count width (0, 32, 64).
    qrfuzz::CLawFields& fields = qrfuzz::LawFields();
    // Creates a law of the given type with field y first and field x second. The callers use the
    // result without a null check, so the type has to be one whose law is a CQrQuantityLaw.
    auto make = [&](uint16_t type, int y, int x) {
        CQrLawCreateArgs args{type, fields.At(y), fields.At(x)};
        std::unique_ptr<CQrGeneralLaw> law = QrCreateLaw(args);
        return std::unique_ptr<CQrQuantityLaw>(dynamic_cast<CQrQuantityLaw*>(law.release()));
    };
    auto linear = make(QrLawLinear, 1, 0);
    linear->accLevel = 0.975;
    linear->caseCount = 40;
    linear->exceptions.serials = {18, 33};
    // Agrees with the two serials listed in the line above.
    linear->exceptions.exceptionCount = 2;
    linear->exceptions.minorCount = 1;
    // 0x02 selects version 20 with count width 0; the next seed's 0x06 selects version 20 with
    // 32-bit counts.
    Put("law_piece", "linear", With(0x02, Stored([&](CArchive& ar) { QrWriteFormulaLaw(ar, *linear); })));
    auto hyperbola = make(QrLawHyperb, 0, 2);
    hyperbola->SetCondition(3, 1);
    auto multi = make(QrLawMultiMAA, 2, 1);
    Put("law_piece", "three-laws", With(0x06, Stored([&](CArchive& ar) {
                                            QrWriteFormulaLaw(ar, *hyperbola);
                                            QrWriteFormulaLaw(ar, *multi);
                                            QrWriteFormulaLaw(ar, *linear);
                                        })));
    // The old form: no condition words, no ranges.
    Bytes old = Stored([&](CArchive& ar) { QrWriteFormulaLaw(ar, *linear); });
    // Turns the current form into the older one by cutting bytes: eight at offset 34, then the
    // last 58. Both numbers hold only for this law in the present layout of QrWriteFormulaLaw and
    // must be worked out again when that layout changes.
    old.erase(old.begin() + 34, old.begin() + 42);
    old.resize(old.size() - 58);
    Put("law_piece", "linear-version-18", With(0x00, old));
}

// Calls Serialize directly, where the archive seed writes the object through the archive's pointer
// operator. No setting byte goes in front of these pieces.
void TextDefinitionSeeds() {
    Put("text_definition", "delimited", Stored([](CArchive& ar) { Definition(true)->Serialize(ar); }));
    auto fixedWidth = Definition(false);
    fixedWidth->m_nEncoding = kEncodingUtf8;
    // With a log file name the packed string is longer than six characters, so loading also takes
    // the branch that fills m_strLogFile.
    fixedWidth->m_strLogFile = "warnings.log";
    Put("text_definition", "fixed-width", Stored([&](CArchive& ar) { fixedWidth->Serialize(ar); }));
}

// The settings strings are built with an explicit length, since a plain C string would end at the
// first zero byte. The first seed has a comma inside quotes, a number with a thousands comma and
// 31 February, a date that does not exist.
void TextSeeds() {
    // Settings bytes: see fuzz_text_records.cpp.
    Put("text_records", "csv-ansi",
        std::string("\x35\x00\x00\x00", 4) +
            "City,Price,When\r\nBonn,12.5,24/12/1999\r\n\"K\xF6ln, Nord\",\"1,000\",31/02/2000\r\n");
    // Begins with the UTF-8 byte order mark and holds a quoted delimiter and a number with an
    // exponent.
    Put("text_records", "csv-utf8-header",
        std::string("\x97\x00\x05\x11", 4) +
            "\xEF\xBB\xBF"
            "Name|Amount\n\xC3\xA9t\xC3\xA9|3\n\"x|y\"|-4E2\n");
    // A line of another shape comes first, then two records of 15 characters whose columns start
    // at 0, 5 and 9.
    Put("text_records", "fixed-oem",
        std::string("\x10\x20\x02\x09", 4) + "#note\nAbc  12  010199\nDefg 7   311299\n");
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("a;b\r\n1;2\n\"3\";\"x\"\"y\"\n")) {
        // Each ASCII character becomes its byte followed by zero, which is little-endian UTF-16 as
        // the mark FF FE announces: 'a' gives 61 00.
        utf16.push_back(c);
        utf16.push_back('\0');
    }
    Put("text_records", "csv-utf16", std::string("\x36\x01\x00\x00", 4) + utf16);

    // Covers LF, CRLF, a lone CR, an empty line and a last line without an end.
    Put("text_index", "lf-and-crlf", std::string("\x00", 1) + "a\nb\r\nc\rd\n\nlast");
    Put("text_index", "qualified", std::string("\x05", 1) + "\"a\nb\",c\n\"\"\"\n\"\nend\n");
    // The bytes 0A 05 are the single character U+050A. Its low byte equals a line feed, so an
    // index that looked at bytes instead of 16-bit units would find a line end there. The length
    // 18 keeps the zero bytes.
    Put("text_index", "utf16-qualified",
        std::string("\x06", 1) + std::string("\xFF\xFE\"\0a\0\n\0\"\0\r\0\n\0\x0A\x05\n\0", 18));
    Put("text_index", "utf8-e-acute", std::string("\x0F", 1) + "\xC3\xA9x\n\xC3\xA9\nz\n");
}

// A record starts with its deletion mark, a space or '*' for a deleted one, followed by the fields
// at their full widths. In the first table that is 1 + 4 + 10 + 8 + 6 + 1 + 5 = 35 characters, so
// any change to a field's width means padding the records again.
void DbaseSeeds() {
    using qrtest::MakeDbf;
    Put("dbase", "all-types",
        MakeDbf({{"A", 'C', 4}, {"M", 'M', 10}, {"D", 'D', 8}, {"N", 'N', 6}, {"L", 'L', 1}, {"F", 'F', 5}},
                {" abcd          19990101  12.5T1.5e3", "*efgh          2000010100000 F  -2 ",
                 " \xE9t\xE9           00000000      ?     "}));
    Put("dbase", "backlink", MakeDbf({{"NAME", 'C', 8}, {"OK", 'L', 1}}, {" Bonn    Y", " Ulm     n"}, 0x30));
    // A table with a field but no records.
    Put("dbase", "empty", MakeDbf({{"X", 'N', 3}}, {}));
}

}  // namespace

// Documents with results over the tables of fuzz_document_tables.h, saved by the driver: a text table with
// its deviating records, the same without them, a dBase table, and a text table of formula rules with its
// deviating records.
bool DocumentSeeds() {
    // The driver reads these tables from disk, so they have to exist before the first run.
    if (!qrfuzz::WriteDocumentTables()) return false;
    const fs::path folder = fs::temp_directory_path() / "qr-fuzz-seed-documents";
    fs::create_directories(folder);
    struct Seed {
        const char* name;
        const char* table;
        bool deviations;
    };
    for (const Seed& seed :
         {Seed{"text-table-with-records", "staff.csv", true}, Seed{"text-table", "staff.csv", false},
          Seed{"dbase-table", "staff.dbf", false}, Seed{"formula-table", "formula.csv", true}}) {
        QrDriverOptions options;
        // Each round saves to the same path, and the result is copied into the corpus before the
        // next round replaces it.
        options.saveDocument = (folder / "seed.qnl").string();
        options.saveDeviations = seed.deviations;
        options.thresholds[QrThreshold::MinCases] = 10;
        options.workers = 1;
        const QrDriverResult r = QrRunDriver(qrfuzz::DocumentTablePath(seed.table), nullptr, options);
        // A run without deviations counts as a failure even when the driver reports success. This
        // is checked for the seeds saved without their deviating records too.
        if (r.exitCode != 0 || r.deviations.empty()) {
            std::fprintf(stderr, "%s: %s\n", seed.name, r.exitCode != 0 ? r.error.c_str() : "no deviations");
            return false;
        }
        std::ifstream in(options.saveDocument, std::ios::binary);
        Put("document", seed.name,
            Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
    }
    fs::remove_all(folder);
    return true;
}

// Returns 2 for a wrong call, 1 when the document seeds could not be made and 0 otherwise. The
// document seeds come last, so the other targets' seeds have been written by the time that step
// can fail.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    g_corpus = argv[1];
    ArchiveSeeds();
    ModelSeeds();
    LawSeeds();
    TextDefinitionSeeds();
    TextSeeds();
    DbaseSeeds();
    return DocumentSeeds() ? 0 : 1;
}
