// The spreadsheet readers: workbooks written here with libxlsxwriter (and a small committed .xls) read back
// with their texts, numbers, booleans, dates and empty cells; damaged packages are refused with a message.
#include "database/sheet/xlsx_reader.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xlsxwriter.h>
#include <zip.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "database/oledb/sheet_notes.h"
#include "database/sheet/xls_reader.h"
#include "tests/support/biff_workbook.h"
#include "tests/support/built_files.h"
#include "tests/support/large_workbook.h"
#include "tests/support/test_support.h"

using namespace qrsheet;

namespace {

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Repeat(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

// Two sheets: "People" with a header row, texts (shared and repeated), numbers, a boolean, a formatted
// date, a date-time, a gap and an empty cell; "Other" with one column.
std::filesystem::path WriteSampleWorkbook(const qrtest::ScratchDir& dir) {
    const std::filesystem::path path = dir / "sample.xlsx";
    lxw_workbook* wb = workbook_new(path.c_str());
    lxw_worksheet* ws = workbook_add_worksheet(wb, "People");
    lxw_format* date = workbook_add_format(wb);
    format_set_num_format(date, "dd/mm/yyyy");
    lxw_format* stamp = workbook_add_format(wb);
    format_set_num_format(stamp, "[$-409]yyyy-mm-dd hh:mm;@");
    lxw_format* money = workbook_add_format(wb);
    format_set_num_format(money, "#,##0.00 \"d\\ays\"");
    worksheet_write_string(ws, 0, 0, "name", nullptr);
    worksheet_write_string(ws, 0, 1, "age", nullptr);
    worksheet_write_string(ws, 0, 2, "born", nullptr);
    worksheet_write_string(ws, 0, 3, "member", nullptr);
    worksheet_write_string(ws, 0, 4, "amount", nullptr);
    worksheet_write_string(ws, 0, 6, "seen", nullptr);  // column F has no name
    worksheet_write_string(ws, 1, 0, "Anna", nullptr);
    worksheet_write_number(ws, 1, 1, 34, nullptr);
    lxw_datetime born{2000, 1, 1, 0, 0, 0};
    worksheet_write_datetime(ws, 1, 2, &born, date);
    worksheet_write_boolean(ws, 1, 3, 1, nullptr);
    worksheet_write_number(ws, 1, 4, 12.5, money);
    lxw_datetime seen{2021, 12, 2, 12, 0, 0};
    worksheet_write_datetime(ws, 1, 6, &seen, stamp);
    worksheet_write_string(ws, 3, 0, "Anna", nullptr);  // row 3 empty: a record with no values
    worksheet_write_number(ws, 3, 1, -0.25, nullptr);
    worksheet_write_boolean(ws, 3, 3, 0, nullptr);
    worksheet_write_string(ws, 3, 4, "n/a", nullptr);
    lxw_worksheet* other = workbook_add_worksheet(wb, "Other");
    worksheet_write_string(other, 0, 0, "x", nullptr);
    worksheet_write_string(other, 1, 0, "Grüße", nullptr);
    EXPECT_EQ(workbook_close(wb), LXW_NO_ERROR);
    return path;
}

TEST(XlsxReader, ReadsSheetsWithTheirValueKinds) {
    qrtest::ScratchDir dir;
    const std::string path = WriteSampleWorkbook(dir).string();
    // Without a sheet named, the first one is read.
    const Workbook wb = ReadXlsxFile(path);
    ASSERT_EQ(wb.m_sheets.size(), 1u);
    const Sheet* people = wb.FindTable("People$");
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->GetTableName(), "People$");
    EXPECT_EQ(people->GetFieldNames(),
              (std::vector<std::string>{"name", "age", "born", "member", "amount", "F6", "seen"}));
    EXPECT_EQ(people->GetRecordCount(), 3u);

    const std::vector<Cell> first = people->GetRecord(0);
    ASSERT_EQ(first.size(), 7u);
    EXPECT_EQ(first[0].m_kind, CellKind::Text);
    EXPECT_EQ(first[0].GetText(), "Anna");
    EXPECT_EQ(first[1].m_kind, CellKind::Number);
    EXPECT_EQ(first[1].GetText(), "34");
    EXPECT_EQ(first[2].m_kind, CellKind::Date);
    EXPECT_DOUBLE_EQ(first[2].m_number, 36526);  // 2000-01-01 as a day number
    EXPECT_EQ(first[2].GetText(), "01012000");
    EXPECT_EQ(first[3].m_kind, CellKind::Boolean);
    EXPECT_EQ(first[3].GetText(), "1");
    // A number format whose letters sit in quotes or behind a backslash is no date.
    EXPECT_EQ(first[4].m_kind, CellKind::Number);
    EXPECT_EQ(first[4].GetText(), "12.5");
    EXPECT_EQ(first[5].m_kind, CellKind::Empty);
    EXPECT_EQ(first[6].m_kind, CellKind::Date);
    EXPECT_DOUBLE_EQ(first[6].m_number, 44532.5);

    for (const Cell& c : people->GetRecord(1)) EXPECT_EQ(c.m_kind, CellKind::Empty);
    const std::vector<Cell> third = people->GetRecord(2);
    EXPECT_EQ(third[1].GetText(), "-0.25");
    EXPECT_EQ(third[3].GetText(), "0");
    EXPECT_EQ(third[4].GetText(), "n/a");

    const Workbook second = ReadXlsxFile(path, "Other");
    const Sheet* other = second.FindTable("Other");
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(other->GetRecord(0).at(0).GetText(), "Grüße");
    EXPECT_THROW(ReadXlsxFile(path, "Nothere"), SheetError);
    const std::unique_ptr<XlsxWorkbook> book = XlsxWorkbook::OpenFile(path);
    EXPECT_EQ(book->GetSheetNames(), (std::vector<std::string>{"People", "Other"}));
    EXPECT_EQ(book->FindSheet("Other$"), 1);
    EXPECT_EQ(book->ReadSheet(1).GetFieldNames(), std::vector<std::string>{"x"});
}

// A zip package of the given parts (name, text), each deflated.
std::string MakeZip(const std::vector<std::pair<std::string, std::string>>& parts) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_keep(src);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &err);
    for (const auto& [name, text] : parts) {
        void* copy = std::malloc(text.size() + 1);
        std::memcpy(copy, text.data(), text.size());
        zip_source_t* s = zip_source_buffer(z, copy, text.size(), 1);
        zip_file_add(z, name.c_str(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    std::string bytes(static_cast<size_t>(size), '\0');
    zip_source_read(src, bytes.data(), bytes.size());
    zip_source_close(src);
    zip_source_free(src);
    return bytes;
}

const char* const kOneSheet = "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>";
const char* const kOneRelation =
    "<Relationships><Relationship Id=\"rId1\" Target=\"/xl/worksheets/s.xml\"/></Relationships>";
const char* const kTwoCellFormats = "<cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";

// A minimal package written by hand: inline strings, rich-text runs with a phonetic run to leave out, a
// formula's cached string, an error value, cells without references and the 1904 date system.
std::string MakePackage(const std::string& sheetXml, const std::string& workbookPr = "",
                        const std::string& sharedStrings = "") {
    std::vector<std::pair<std::string, std::string>> parts = {
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"urn:r\"><workbookPr " + workbookPr + "/>" + kOneSheet + "</workbook>"},
        {"xl/_rels/workbook.xml.rels", kOneRelation},
        {"xl/styles.xml", std::string("<styleSheet>") + kTwoCellFormats + "</styleSheet>"},
    };
    if (!sharedStrings.empty()) parts.emplace_back("xl/sharedStrings.xml", sharedStrings);
    // A sheet text that is a whole document is taken as it stands.
    const bool whole = sheetXml.rfind("<worksheet", 0) == 0 || sheetXml.rfind("<!DOCTYPE", 0) == 0;
    parts.emplace_back("xl/worksheets/s.xml",
                       whole ? sheetXml : "<worksheet><sheetData>" + sheetXml + "</sheetData></worksheet>");
    return MakeZip(parts);
}

TEST(XlsxReader, ReadsHandWrittenCellForms) {
    const std::string shared =
        "<sst><si><r><t>Ab</t></r><r><t>c</t></r><rPh><t>XX</t></rPh></si><si><t>plain</t></si></sst>";
    const std::string bytes = MakePackage(
        "<row><c t=\"inlineStr\"><is><t>h1</t></is></c><c t=\"s\"><v>1</v></c><c><v>1</v></c></row>"
        "<row><c t=\"s\"><v>0</v></c><c t=\"str\"><f>A1</f><v>calc</v></c><c s=\"1\"><v>0</v></c></row>"
        "<row><c t=\"e\"><v>#DIV/0!</v></c><c t=\"b\"><v>1</v></c><c><f>1+1</f></c></row>"
        "<row><c r=\"A4\"><f>A2+B2</f><v></v></c><c r=\"B4\" t=\"str\"><f>\"\"</f><v></v></c><c "
        "r=\"C4\"><v/></c></row>",
        "date1904=\"1\"", shared);
    const Workbook wb = ReadXlsxBytes(bytes.data(), bytes.size(), "hand.xlsx");
    const Sheet& s = wb.m_sheets.at(0);
    EXPECT_EQ(s.GetFieldNames(), (std::vector<std::string>{"h1", "plain", "1"}));
    const std::vector<Cell> r1 = s.GetRecord(0);
    EXPECT_EQ(r1[0].GetText(), "Abc");
    EXPECT_EQ(r1[1].GetText(), "calc");
    EXPECT_EQ(r1[2].m_kind, CellKind::Date);
    EXPECT_EQ(r1[2].GetText(), "01011904");
    const std::vector<Cell> r2 = s.GetRecord(1);
    EXPECT_EQ(r2[0].m_kind, CellKind::Empty);  // an error value
    EXPECT_EQ(r2[1].m_kind, CellKind::Boolean);
    EXPECT_EQ(r2[2].m_kind, CellKind::Empty);  // a formula without a cached value
    // Formulas saved with an empty value (openpyxl) are empty cells too, and listed with those above; a
    // formula's empty text result and an empty value without a formula are empty cells, not listed.
    for (const Cell& c : s.GetRecord(2)) EXPECT_EQ(c.m_kind, CellKind::Empty);
    EXPECT_EQ(s.m_uncomputed, (std::vector<std::pair<uint32_t, uint32_t>>{{2, 2}, {3, 0}}));
}

// Characters XML cannot carry are written as "_xHHHH_" (UTF-16 units; "_x005F_" escapes an underscore),
// in shared strings, inline strings and a formula's text result alike.
TEST(XlsxReader, DecodesTheEscapesOfCharacters) {
    const struct {
        const char* written;
        std::string read;
    } cases[] = {
        {"a_x000D_b", "a\rb"},
        {"line_x000D__x000A_two", "line\r\ntwo"},
        {"_x005F_x000D_", "_x000D_"},
        {"_x00e4__x00C4_", "\xC3\xA4\xC3\x84"},
        {"_xD834__xDD1E_", "\xF0\x9D\x84\x9E"},
        {"_xD834_ _x0000_ _x12_ _x000D _xGGGG_ x000D_", "_xD834_ _x0000_ _x12_ _x000D _xGGGG_ x000D_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string shared =
            std::string("<sst><si><t>h</t></si><si><t>") + c.written + "</t></si></sst>";
        const std::string bytes = MakePackage(
            std::string("<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>"
                        "<row><c t=\"s\"><v>1</v></c><c t=\"inlineStr\"><is><t>") +
                c.written + "</t></is></c><c t=\"str\"><f>A2</f><v>" + c.written + "</v></c></row>",
            "", shared);
        const std::vector<Cell> record =
            ReadXlsxBytes(bytes.data(), bytes.size(), "esc.xlsx").m_sheets.at(0).GetRecord(0);
        ASSERT_EQ(record.size(), 3u);
        for (const Cell& cell : record) EXPECT_EQ(cell.m_text, c.read);
    }
}

TEST(XlsxReader, RefusesDamagedPackages) {
    qrtest::ScratchDir dir;
    const std::string good = ReadBytes(WriteSampleWorkbook(dir));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"not a zip", "hello, world"},
        {"truncated zip", good.substr(0, good.size() / 2)},
        {"truncated end", good.substr(0, good.size() - 10)},
        {"cell past the last column", MakePackage("<row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row>")},
        {"cell past the last row", MakePackage("<row r=\"1048577\"><c r=\"A1048577\"><v>1</v></c></row>")},
        {"cell in another row", MakePackage("<row r=\"1\"><c r=\"A2\"><v>1</v></c></row>")},
        {"huge column letters", MakePackage("<row r=\"1\"><c r=\"ZZZZZZZZZZ1\"><v>1</v></c></row>")},
        {"shared string missing", MakePackage("<row><c t=\"s\"><v>7</v></c></row>")},
        {"number that is text", MakePackage("<row><c><v>12abc</v></c></row>")},
        {"malformed XML", MakePackage("<row><c><v>1</c></row>")},
        {"rows out of order", MakePackage("<row r=\"3\"/><row r=\"2\"/>")},
        {"inline text longer than a cell holds",
         MakePackage("<row><c t=\"inlineStr\"><is><t>" + std::string(32768, 'x') + "</t></is></c></row>")},
        {"shared string longer than a cell holds",
         MakePackage("<row><c t=\"s\"><v>0</v></c></row>", "",
                     "<sst><si><r><t>" + Repeat("\xC3\xBC", 32000) + "</t></r><r><t>" +
                         std::string(768, 'x') + "</t></r></si></sst>")},
        {"entity declaration",
         MakePackage("<!DOCTYPE worksheet [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
                     "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&b;</t></is></c></row></sheetData>"
                     "</worksheet>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReadXlsxBytes(c.bytes.data(), c.bytes.size(), "bad.xlsx");
            ADD_FAILURE() << "read without complaint";
        } catch (const SheetError& e) {
            EXPECT_NE(std::string(e.what()).find("The workbook bad.xlsx cannot be read: "), std::string::npos)
                << e.what();
        }
    }
    // A cell of the most characters a cell holds is read whole.
    const std::string full = Repeat("\xC3\xBC", 32767);
    const std::string longest = MakePackage("<row><c t=\"inlineStr\"><is><t>" + full + "</t></is></c></row>");
    EXPECT_EQ(ReadXlsxBytes(longest.data(), longest.size(), "full.xlsx").m_sheets.at(0).GetFieldNames(),
              std::vector<std::string>{full});
    // A huge declared dimension sizes nothing: the sheet holds only its one cell.
    const std::string dim = MakePackage(
        "<worksheet><dimension ref=\"A1:XFD1048576\"/><sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row>"
        "</sheetData></worksheet>");
    const Workbook wb = ReadXlsxBytes(dim.data(), dim.size(), "dim.xlsx");
    EXPECT_EQ(wb.m_sheets.at(0).GetFieldNames(), std::vector<std::string>{"5"});
}

// Raw deflate of `text` ending with a full flush (a block that refers to nothing before it, so that it may
// be repeated), or with the stream's end.
std::string Deflate(const std::string& text, bool finish) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_NE(deflate(&z, finish ? Z_FINISH : Z_FULL_FLUSH), Z_STREAM_ERROR);
    out.erase(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// A zip package written by hand whose sheet part inflates to head, `repeats` times chunk, tail, without the
// inflated part ever being made: the chunk is deflated once and its block repeated. The other parts are
// stored as they are. Given a sheet, the shared strings part is the one that inflates so, and the sheet is
// stored as given.
std::string MakeInflatingPackage(const std::string& head, const std::string& chunk, uint32_t repeats,
                                 const std::string& tail, const std::string& storedSheet = "") {
    struct Entry {
        std::string name, data;
        uint16_t method;
        uint32_t crc, size;
        uint32_t offset = 0;
    };
    const auto crcOf = [](const std::string& text) {
        return static_cast<uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
    };
    // The check sum of the chunk repeated, by doubling.
    uLong repeatedCrc = 0, doubledCrc = crcOf(chunk);
    uint64_t repeatedSize = 0, doubledSize = chunk.size();
    for (uint32_t n = repeats; n > 0; n >>= 1) {
        if (n & 1) {
            repeatedCrc = crc32_combine(repeatedCrc, doubledCrc, static_cast<z_off_t>(doubledSize));
            repeatedSize += doubledSize;
        }
        doubledCrc = crc32_combine(doubledCrc, doubledCrc, static_cast<z_off_t>(doubledSize));
        doubledSize *= 2;
    }
    uLong sheetCrc = crcOf(head);
    sheetCrc = crc32_combine(sheetCrc, repeatedCrc, static_cast<z_off_t>(repeatedSize));
    sheetCrc = crc32_combine(sheetCrc, crcOf(tail), static_cast<z_off_t>(tail.size()));
    std::string sheet = Deflate(head, false);
    const std::string block = Deflate(chunk, false);
    sheet.reserve(sheet.size() + block.size() * repeats + 64);
    for (uint32_t i = 0; i < repeats; ++i) sheet += block;
    sheet += Deflate(tail, true);

    const std::string workbook =
        "<workbook xmlns:r=\"urn:r\"><sheets><sheet name=\"S\" sheetId=\"1\" "
        "r:id=\"rId1\"/></sheets></workbook>";
    const std::string relations =
        "<Relationships><Relationship Id=\"rId1\" Target=\"/xl/worksheets/s.xml\"/></Relationships>";
    std::vector<Entry> entries = {
        {"xl/workbook.xml", workbook, 0, crcOf(workbook), static_cast<uint32_t>(workbook.size())},
        {"xl/_rels/workbook.xml.rels", relations, 0, crcOf(relations),
         static_cast<uint32_t>(relations.size())},
        {storedSheet.empty() ? "xl/worksheets/s.xml" : "xl/sharedStrings.xml", sheet, 8,
         static_cast<uint32_t>(sheetCrc), static_cast<uint32_t>(head.size() + repeatedSize + tail.size())},
    };
    if (!storedSheet.empty())
        entries.push_back({"xl/worksheets/s.xml", storedSheet, 0, crcOf(storedSheet),
                           static_cast<uint32_t>(storedSheet.size())});
    std::string out;
    const auto put16 = [&](uint16_t v) { out.append(reinterpret_cast<const char*>(&v), 2); };
    const auto put32 = [&](uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    // Local header and data, then the central directory and its end.
    const auto header = [&](const Entry& e, bool central) {
        put32(central ? 0x02014b50 : 0x04034b50);
        if (central) put16(20);
        put16(20);
        put16(0);
        put16(e.method);
        put32(0);  // time and date
        put32(e.crc);
        put32(static_cast<uint32_t>(e.data.size()));
        put32(e.size);
        put16(static_cast<uint16_t>(e.name.size()));
        put16(0);
        if (central) {
            put16(0);  // comment
            put16(0);  // disk
            put16(0);  // internal attributes
            put32(0);  // external attributes
            put32(e.offset);
        }
        out += e.name;
    };
    for (Entry& e : entries) {
        e.offset = static_cast<uint32_t>(out.size());
        header(e, false);
        out += e.data;
    }
    const auto directory = static_cast<uint32_t>(out.size());
    for (const Entry& e : entries) header(e, true);
    const auto directorySize = static_cast<uint32_t>(out.size()) - directory;
    put32(0x06054b50);
    put16(0);
    put16(0);
    put16(static_cast<uint16_t>(entries.size()));
    put16(static_cast<uint16_t>(entries.size()));
    put32(directorySize);
    put32(directory);
    put16(0);
    return out;
}

// Reads the workbook at `path` in a child whose address space is held to what it has and 100 MB more: 0
// when it is refused with a message holding `reason`; 2 out of memory, 3 another refusal, 4 read, 5 no
// limit set.
int RefusalWithin100MB(const std::filesystem::path& path, const char* reason) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        uint64_t size = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) size = std::stoull(line.substr(7)) * 1024;
        const rlimit limit{size + (100u << 20), size + (100u << 20)};
        if (size == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
        try {
            ReadXlsxFile(path.string());
            _exit(4);
        } catch (const SheetError& e) {
            if (std::strstr(e.what(), reason) != nullptr) _exit(0);
            std::fprintf(stderr, "%s\n", e.what());
            _exit(3);
        } catch (...) {
            _exit(2);  // out of memory
        }
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A package of about 1 MB whose one cell holds a billion characters is refused for the cell's length while
// the reader's address space is held to 100 MB more than it had: the sheet part is parsed as it is inflated,
// never held whole. The same package with a short cell is read, so the hand-made package is sound; one
// whose cell has an attribute of 20 MB is refused for the tag.
TEST(XlsxReader, ABillionCharacterCellIsRefusedWithinLittleMemory) {
    const std::string head = "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>";
    const std::string tail = "</t></is></c></row></sheetData></worksheet>";
    const std::string sound = MakeInflatingPackage(head, "ab", 3, tail);
    EXPECT_EQ(ReadXlsxBytes(sound.data(), sound.size(), "sound.xlsx").m_sheets.at(0).GetFieldNames(),
              std::vector<std::string>{"ababab"});

    qrtest::ScratchDir dir;
    const std::filesystem::path path = dir / "billion.xlsx";
    {
        const std::string huge = MakeInflatingPackage(head, std::string(1 << 16, 'a'), 15259, tail);
        ASSERT_LT(huge.size(), 2u << 20);
        std::ofstream(path, std::ios::binary) << huge;
    }
    // The child holds its address space to what it has and 100 MB: a part inflated whole would not fit.
    EXPECT_EQ(RefusalWithin100MB(path, "more than 32,767 characters"), 0)
        << "2: out of memory, 3: another refusal, 4: read, 5: no limit set";

    // A tag the parser would have to hold whole is refused once it passes 16 MB.
    const std::string tag =
        MakeInflatingPackage("<worksheet><sheetData><row r=\"1\"><c r=\"A1\" x=\"", std::string(1 << 16, 'a'),
                             320, "\"/></row></sheetData></worksheet>");
    try {
        ReadXlsxBytes(tag.data(), tag.size(), "tag.xlsx");
        ADD_FAILURE() << "read without complaint";
    } catch (const SheetError& e) {
        EXPECT_NE(std::string(e.what()).find("holds a tag or comment of more than 16 MB"), std::string::npos)
            << e.what();
    }
}

// Small packages that would need gigabytes, each refused with its reason while the reader's address space is
// held to 100 MB more than it had: sheets that repeat one part (only the sheet asked for is read, and no two
// sheets may share a part), cells whose texts (inline, shared, or one shared string named by every cell) take
// more than the room in memory allows, a part that inflates to more than its package's size allows, and
// styles of more number formats than a workbook holds.
TEST(XlsxReader, SmallWorkbooksThatNeedGigabytesAreRefusedWithinLittleMemory) {
    const std::string longText = std::string(32000, 'A');
    std::string numberedCells, firstStringCells;
    for (int i = 0; i < 6250; ++i) {
        numberedCells += "<row><c t=\"s\"><v>" + std::to_string(i) + "</v></c></row>";
        firstStringCells += "<row><c t=\"s\"><v>0</v></c></row>";
    }
    std::string repeatedSheets, rows, formats;
    for (int i = 0; i < 5000; ++i)
        repeatedSheets += "<sheet name=\"S" + std::to_string(i) + "\" sheetId=\"1\" r:id=\"rId1\"/>";
    for (int i = 0; i < 2000; ++i)
        rows +=
            "<row><c><v>" + std::to_string(i) + "</v></c><c><v>" + std::to_string(i % 7) + "</v></c></row>";
    for (int i = 0; i < 70000; ++i)
        formats += "<numFmt numFmtId=\"" + std::to_string(164 + i) + "\" formatCode=\"d\"/>";
    const auto withStyles = [&](const std::string& styles) {
        return MakeZip(
            {{"xl/workbook.xml", std::string("<workbook xmlns:r=\"urn:r\">") + kOneSheet + "</workbook>"},
             {"xl/_rels/workbook.xml.rels", kOneRelation},
             {"xl/styles.xml", styles},
             {"xl/worksheets/s.xml",
              "<worksheet><sheetData><row><c><v>1</v></c></row></sheetData></worksheet>"}});
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"5,000 sheets naming one part of 2,000 rows",
         MakeZip({{"xl/workbook.xml",
                   "<workbook xmlns:r=\"urn:r\"><sheets>" + repeatedSheets + "</sheets></workbook>"},
                  {"xl/_rels/workbook.xml.rels", kOneRelation},
                  {"xl/worksheets/s.xml", "<worksheet><sheetData>" + rows + "</sheetData></worksheet>"}}),
         "name the same part"},
        {"6,250 inline cells of 32,000 characters",
         MakeInflatingPackage("<worksheet><sheetData>",
                              "<row><c t=\"inlineStr\"><is><t>" + longText + "</t></is></c></row>", 6250,
                              "</sheetData></worksheet>"),
         "its cells take more than"},
        {"6,250 shared strings of 32,000 characters",
         MakeInflatingPackage("<sst>", "<si><t>" + longText + "</t></si>", 6250, "</sst>",
                              "<worksheet><sheetData>" + numberedCells + "</sheetData></worksheet>"),
         "its cells take more than"},
        {"one shared string of 32,000 characters named by 6,250 cells",
         MakeInflatingPackage("<sst>", "<si><t>" + longText + "</t></si>", 1, "</sst>",
                              "<worksheet><sheetData>" + firstStringCells + "</sheetData></worksheet>"),
         "its cells take more than"},
        {"a sheet of 200 MB of elements read for nothing",
         MakeInflatingPackage("<worksheet><sheetData>", Repeat("<x/>", 1 << 14), 3000,
                              "</sheetData></worksheet>"),
         "it inflates to more than"},
        {"70,000 date formats",
         withStyles("<styleSheet><numFmts>" + formats + "</numFmts>" + kTwoCellFormats + "</styleSheet>"),
         "more than 65,536 number formats"},
    };
    qrtest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_LT(c.bytes.size(), 2u << 20);
        const std::filesystem::path path = dir / "bomb.xlsx";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(RefusalWithin100MB(path, c.reason), 0)
            << "2: out of memory, 3: another refusal, 4: read, 5: no limit set";
    }
}

// The genuine workbook of 4,000,000 cells is read whole by a process held to 1.5 GB of address space (what
// the cells take, about 150 bytes each, fits), while the bombs above are still refused.
TEST(XlsxReader, AGenuineWorkbookOfFourMillionCellsIsReadWithinOneAndAHalfGigabytes) {
    if (qrtest::UnderAddressSanitizer() || qrtest::UnderThreadSanitizer())
        GTEST_SKIP() << "address-space limits do not go with the sanitizers";
    const std::filesystem::path& book = qrtest::LargeGenuineWorkbook();
    ASSERT_GT(std::filesystem::file_size(book), 10u << 20);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{rlim_t{1500000} * 1024, rlim_t{1500000} * 1024};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(5);
        try {
            const Workbook workbook = ReadXlsxFile(book.string());
            size_t cells = 0;
            for (const SheetRow& row : workbook.m_sheets.at(0).m_rows) cells += row.m_cells.size();
            std::ifstream status("/proc/self/status");
            for (std::string line; std::getline(status, line);)
                if (line.rfind("VmHWM:", 0) == 0)
                    std::fprintf(stderr, "peak resident %s\n", line.c_str() + 6);
            _exit(cells == 4000010 ? 0 : 4);
        } catch (const SheetError& e) {
            std::fprintf(stderr, "%s\n", e.what());
            _exit(3);
        } catch (...) {
            _exit(2);  // out of memory
        }
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "2: out of memory, 3: refused, 4: another number of cells, 5: no limit set";
}

// Shared strings are kept only for the cells that name them, and the table is read only as far as the last
// string a cell names. Strings no cell names are passed over, and the cells that name an empty one stay
// empty.
TEST(XlsxReader, SharedStringsAreReadAsFarAsTheCellsNameThem) {
    const std::string shared = "<sst><si><t>a</t></si><si/><si><t>c</t></si></sst>";
    const std::string sound =
        MakePackage("<row><c t=\"s\"><v>2</v></c><c t=\"s\"><v>1</v></c><c><v>1</v></c></row>", "", shared);
    const Workbook wb = ReadXlsxBytes(sound.data(), sound.size(), "sound.xlsx");
    const Sheet& sheet = wb.m_sheets.at(0);
    ASSERT_EQ(sheet.m_rows.size(), 1u);
    ASSERT_EQ(sheet.m_rows[0].m_cells.size(), 2u);  // the empty string leaves its cell out
    EXPECT_EQ(sheet.m_rows[0].m_cells[0].m_cell.GetText(), "c");
    EXPECT_EQ(sheet.m_rows[0].m_cells[1].m_cell.GetText(), "1");

    // What follows the last string named is not read, damaged or not.
    const std::string tail = MakePackage("<row><c t=\"s\"><v>0</v></c></row>", "",
                                         "<sst><si><t>a</t></si><si><t>b</t></si><oops></sst>");
    EXPECT_EQ(ReadXlsxBytes(tail.data(), tail.size(), "tail.xlsx").m_sheets.at(0).GetFieldNames(),
              std::vector<std::string>{"a"});
}

// Rows above a sheet's table: counted while they hold at most half as many filled cells as the table's
// rows, and left out of the table from the first row given on.
TEST(XlsxReader, TitleRowsAboveTheTable) {
    auto row = [](uint32_t number, size_t cells) {
        SheetRow r;
        r.m_row = number;
        for (uint32_t c = 0; c < cells; ++c) r.m_cells.push_back({c, Cell{CellKind::Text, 0, "v"}});
        return r;
    };
    struct Case {
        std::vector<std::pair<uint32_t, size_t>> rows;  // row number, filled cells
        uint32_t titles;
    };
    const Case cases[] = {
        {{{0, 4}, {1, 4}, {2, 4}}, 0},                  // names and records
        {{{0, 3}, {1, 4}, {2, 4}}, 0},                  // a field-name row with one name left empty
        {{{0, 1}, {1, 1}, {3, 4}, {4, 4}, {5, 4}}, 3},  // two title rows and an empty one
        {{{0, 1}, {1, 2}, {2, 2}, {3, 2}}, 1},          // a title above a table of two columns
        {{{0, 1}}, 0},                                  // nothing to tell
    };
    for (const Case& c : cases) {
        Sheet sheet;
        for (const auto& [number, cells] : c.rows) sheet.m_rows.push_back(row(number, cells));
        EXPECT_EQ(sheet.CountTitleRows(), c.titles) << c.rows.size();
    }
    Sheet sheet;
    for (const auto& [number, cells] : cases[2].rows) sheet.m_rows.push_back(row(number, cells));
    sheet.m_firstRow = 3;
    EXPECT_EQ(sheet.CountTitleRows(), 0u);
    EXPECT_EQ(sheet.GetFieldNames().size(), 4u);
    EXPECT_EQ(sheet.GetRecordCount(), 2u);
    EXPECT_EQ(sheet.GetRecord(1).size(), 4u);
    EXPECT_EQ(sheet.GetRecord(1)[3].m_text, "v");
}

// Where the table begins and ends on a sheet with numbers (the names in row 4): the field names are the
// row above the first record, however many cells the titles above fill (a row of numbers among them); notes
// below the records are left out when an empty row parts them from the table or they put text into a column
// of numbers, never a sparse last record. Each row is one letter per column: T a text of words, t a short
// text ("NA"), N a number, "." an empty cell.
TEST(XlsxReader, TitleAndFooterRowsAroundATableWithNumbers) {
    struct Case {
        std::vector<std::pair<uint32_t, const char*>> rows;
        uint32_t footer;
    };
    const std::pair<uint32_t, const char*> names = {4, "TTTT"}, first = {5, "TNTN"}, second = {6, "TNTN"},
                                           third = {7, "TNTN"};
    const Case cases[] = {
        // Titles of one cell, then one filling three of four columns above the names.
        {{{0, "T"}, {1, "T.T"}, {2, "TTT"}, {3, "T"}, names, first, second, third}, 0},
        // No title: the empty rows above the names are counted all the same.
        {{names, first, second, third}, 0},
        // The columns numbered by formulas above the names, with a title or without.
        {{{3, "NNNN"}, names, first, second, third}, 0},
        {{{0, "T"}, {3, "NNNN"}, names, first, second, third}, 0},
        // A note after an empty row, and a note in the column of numbers directly below the records.
        {{names, first, second, third, {9, "T"}}, 2},
        {{names, first, second, third, {8, ".T"}, {9, "T"}}, 2},
        // A last record with a text cell only in a column of texts, or a missing-value mark: records.
        {{names, first, second, third, {8, "T"}}, 0},
        {{names, first, second, third, {8, ".t"}}, 0},
        // A last record with a number stops the notes before it.
        {{names, first, second, third, {8, ".N"}}, 0},
    };
    for (const Case& c : cases) {
        Sheet sheet;
        for (const auto& [number, cells] : c.rows) {
            SheetRow row;
            row.m_row = number;
            for (uint32_t k = 0; cells[k]; ++k) {
                switch (cells[k]) {
                    case 'T':
                        row.m_cells.push_back({k, Cell{CellKind::Text, 0, "a note here"}});
                        break;
                    case 't':
                        row.m_cells.push_back({k, Cell{CellKind::Text, 0, "NA"}});
                        break;
                    case 'N':
                        row.m_cells.push_back({k, Cell{CellKind::Number, 1.5, ""}});
                        break;
                    default:
                        break;
                }
            }
            sheet.m_rows.push_back(row);
        }
        const std::string shown = std::to_string(c.rows.size()) + " rows, last " + c.rows.back().second;
        EXPECT_EQ(sheet.CountTitleRows(), 4u) << shown;
        sheet.m_firstRow = 4;
        EXPECT_EQ(sheet.CountTitleRows(), 0u) << shown;
        EXPECT_EQ(sheet.CountFooterRows(), c.footer) << shown;
        EXPECT_EQ(sheet.GetRecordCount(), c.rows.back().first - sheet.m_firstRow - c.footer) << shown;
    }
}

TEST(XlsxReader, MissingFileIsAFileError) {
    EXPECT_THROW(ReadXlsxFile("/nonexistent/q.xlsx"), CFileException);
    EXPECT_THROW(ReadXlsFile("/nonexistent/q.xls"), CFileException);
}

}  // namespace

namespace {

// xls_sample.xls was written once with python3-xlwt and holds the same cells as the .xlsx sample's first
// five columns (booleans come back as the numbers 1 and 0) and its second sheet.
TEST(XlsReader, ReadsTheCommittedWorkbook) {
    const Workbook wb = ReadXlsFile((qrtest::TestsDir() / "database" / "xls_sample.xls").string());
    ASSERT_EQ(wb.m_sheets.size(), 2u);
    const Sheet* people = wb.FindTable("People$");
    ASSERT_NE(people, nullptr);
    EXPECT_EQ(people->GetFieldNames(), (std::vector<std::string>{"name", "age", "born", "member", "amount"}));
    EXPECT_EQ(people->GetRecordCount(), 3u);
    const std::vector<Cell> first = people->GetRecord(0);
    EXPECT_EQ(first[0].GetText(), "Anna");
    EXPECT_EQ(first[1].GetText(), "34");
    EXPECT_EQ(first[2].m_kind, CellKind::Date);
    EXPECT_DOUBLE_EQ(first[2].m_number, 36526);
    EXPECT_EQ(first[3].GetText(), "1");
    EXPECT_EQ(first[4].GetText(), "12.5");
    for (const Cell& c : people->GetRecord(1)) EXPECT_EQ(c.m_kind, CellKind::Empty);
    const std::vector<Cell> third = people->GetRecord(2);
    EXPECT_EQ(third[1].GetText(), "-0.25");
    EXPECT_EQ(third[3].GetText(), "0");
    EXPECT_EQ(third[4].GetText(), "n/a");
    EXPECT_EQ(wb.FindTable("Other$")->GetRecord(0).at(0).GetText(), "Grüße");
}

// xls_formulas.xls (python3-xlwt) holds formulas in C2:C11; xls_formulas_small.xls holds formulas in B2:B4
// with its workbook stream shorter than 4096 bytes, in the compound file's mini stream. python3-xlwt
// stores no results with the formulas: the sheet lists their cells.
TEST(XlsReader, ListsTheFormulaCellsItReadsAsEmpty) {
    const std::filesystem::path folder = qrtest::TestsDir() / "database";
    const Workbook wb = ReadXlsFile((folder / "xls_formulas.xls").string());
    ASSERT_EQ(wb.m_sheets.size(), 1u);
    std::vector<std::pair<uint32_t, uint32_t>> expected;
    for (uint32_t r = 1; r <= 10; ++r) expected.emplace_back(r, 2);
    EXPECT_EQ(wb.m_sheets[0].m_uncomputed, expected);
    EXPECT_EQ(wb.m_sheets[0].GetRecord(0).at(2).m_kind, CellKind::Empty);
    const Workbook small = ReadXlsFile((folder / "xls_formulas_small.xls").string());
    ASSERT_EQ(small.m_sheets.size(), 1u);
    EXPECT_EQ(small.m_sheets[0].m_uncomputed,
              (std::vector<std::pair<uint32_t, uint32_t>>{{1, 1}, {2, 1}, {3, 1}}));
}

// The results stored with formulas are read: numbers (a date where the cell format shows one), texts
// (from the STRING record after the formula, also across a CONTINUE record), truth values as 0 and 1;
// error values and results not stored read as empty cells the sheet lists; a row of formulas alone is a
// record. Damaged records give no value and no read past them.
TEST(XlsReader, ReadsTheResultsStoredWithFormulas) {
    const std::vector<std::string> shared = {"kind", "value", "number", "text", "truth", "error",
                                             "none", "date",  "long",   "cut",  "short"};
    std::string cells = qrtest::LabelCell(0, 0, 0) + qrtest::LabelCell(0, 1, 1);
    for (unsigned r = 1; r <= 9; ++r) cells += qrtest::LabelCell(r, 0, r + 1);
    cells += qrtest::BiffFormula(1, 1, qrtest::FormulaNumber(2.5));
    cells += qrtest::BiffFormula(2, 1, qrtest::FormulaSpecial(0)) +
             qrtest::BiffRecord(0x04BC, std::string(10, '\0')) +
             qrtest::BiffRecord(0x0207, qrtest::BiffText("abc"));
    cells += qrtest::BiffFormula(3, 1, qrtest::FormulaSpecial(1, 1));
    cells += qrtest::BiffFormula(4, 1, qrtest::FormulaSpecial(2, 0x07));  // #DIV/0!
    cells += qrtest::BiffFormula(5, 1, qrtest::FormulaSpecial(3));  // the empty result python3-xlwt writes
    cells += qrtest::BiffFormula(6, 1, qrtest::FormulaNumber(36526), 1);
    // "xyz" then two characters of two bytes each in a CONTINUE record.
    cells +=
        qrtest::BiffFormula(7, 1, qrtest::FormulaSpecial(0)) +
        qrtest::BiffRecord(0x0207, qrtest::Le16Bytes(5) + std::string(1, '\0') + "xyz") +
        qrtest::BiffRecord(0x003C, std::string(1, 1) + qrtest::Le16Bytes(0xE4) + qrtest::Le16Bytes(0x20AC));
    // A text said to be 50 characters long that the record does not hold.
    cells += qrtest::BiffFormula(8, 1, qrtest::FormulaSpecial(0)) +
             qrtest::BiffRecord(0x0207, qrtest::Le16Bytes(50) + std::string(1, '\0') + "ab");
    cells += qrtest::BiffRecord(0x0006, qrtest::BiffCell(9, 1, 0));  // cut after the cell's place
    // Row 10 holds formulas alone: a text and a number.
    cells += qrtest::BiffFormula(10, 0, qrtest::FormulaSpecial(0)) +
             qrtest::BiffRecord(0x0207, qrtest::BiffText("only")) +
             qrtest::BiffFormula(10, 1, qrtest::FormulaNumber(-7));
    qrtest::ScratchDir dir;
    const std::filesystem::path path = dir / "results.xls";
    std::ofstream(path, std::ios::binary) << qrtest::BiffWorkbook(shared, cells, 11);

    const Workbook wb = ReadXlsFile(path.string());
    ASSERT_EQ(wb.m_sheets.size(), 1u);
    const Sheet& s = wb.m_sheets[0];
    EXPECT_EQ(s.GetFieldNames(), (std::vector<std::string>{"kind", "value"}));
    ASSERT_EQ(s.GetRecordCount(), 10u);
    const struct {
        CellKind kind;
        const char* text;
    } expected[] = {{CellKind::Number, "2.5"},
                    {CellKind::Text, "abc"},
                    {CellKind::Number, "1"},
                    {CellKind::Empty, ""},
                    {CellKind::Empty, ""},
                    {CellKind::Date, "01012000"},
                    {CellKind::Text, "xyz\xC3\xA4\xE2\x82\xAC"},
                    {CellKind::Empty, ""},
                    {CellKind::Empty, ""},
                    {CellKind::Number, "-7"}};
    for (uint32_t r = 0; r < 10; ++r) {
        SCOPED_TRACE(r);
        const std::vector<Cell> record = s.GetRecord(r);
        EXPECT_EQ(record.at(1).m_kind, expected[r].kind);
        EXPECT_EQ(record.at(1).GetText(), expected[r].text);
    }
    EXPECT_EQ(s.GetRecord(9).at(0).GetText(), "only");
    EXPECT_EQ(s.m_errors, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 1}}));
    EXPECT_EQ(s.m_uncomputed, (std::vector<std::pair<uint32_t, uint32_t>>{{5, 1}, {8, 1}}));
}

// Every kind of cell record: RK numbers (whole, in hundredths, the high bits of a double), several RK
// numbers in one MULRK, LABEL texts, truth values and error values (BOOLERR), a shared string that goes
// on in a CONTINUE record in two bytes a character; a number that is no finite one reads as an empty cell
// the sheet lists, and so does an error value.
TEST(XlsReader, ReadsEveryKindOfCellRecord) {
    using namespace qrtest;
    const auto rk = [](unsigned row, unsigned column, uint32_t value) {
        return BiffRecord(0x027E, BiffCell(row, column, 0) + Le32Bytes(value));
    };
    const auto boolErr = [](unsigned row, unsigned column, unsigned value, bool error) {
        return BiffRecord(0x0205, BiffCell(row, column, 0) + std::string{static_cast<char>(value), error});
    };
    std::string cells = LabelCell(0, 0, 0) + LabelCell(0, 1, 1);
    cells += rk(1, 0, 7 << 2 | 2) + BiffRecord(0x0204, BiffCell(1, 1, 0) + BiffText("Gr\xFC\xDF"
                                                                                    "e"));
    cells += rk(2, 0, 1234 << 2 | 3) + boolErr(2, 1, 1, false);
    // 1.5 (high bits 0x3FF80000) in column A, 9 in column B, then the last column.
    cells += BiffRecord(0x00BD, Le16Bytes(3) + Le16Bytes(0) + Le16Bytes(0) + Le32Bytes(0x3FF80000) +
                                    Le16Bytes(0) + Le32Bytes(9 << 2 | 2) + Le16Bytes(1));
    cells += BiffRecord(0x0203, BiffCell(4, 0, 0) + FormulaNumber(HUGE_VAL)) + boolErr(4, 1, 0x07, true);
    cells += BiffRecord(0x0203, BiffCell(5, 0, 0) + FormulaNumber(-2)) + LabelCell(5, 1, 2);
    cells += BiffRecord(0x0203, BiffCell(6, 0, 0) + FormulaNumber(std::nan(""))) + rk(6, 1, 0x7FF00000);
    cells += BiffRecord(0x0203, BiffCell(7, 0, 0) + FormulaNumber(0)) + boolErr(7, 1, 0, false);
    // "abcd\u00e9\u20ac": three characters of one byte in the table, three of two in the CONTINUE record.
    SharedTail tail{1, Le16Bytes(6) + std::string(1, '\0') + "abc",
                    std::string(1, 1) + Le16Bytes('d') + Le16Bytes(0xE9) + Le16Bytes(0x20AC)};
    const std::string bytes = BiffWorkbook({"n", "t"}, cells, 8, tail);
    const Workbook wb = ReadXlsBytes(bytes, "cells.xls");
    ASSERT_EQ(wb.m_sheets.size(), 1u);
    const Sheet& s = wb.m_sheets[0];
    ASSERT_EQ(s.GetRecordCount(), 7u);
    const char* expected[][2] = {{"7",
                                  "Gr\xC3\xBC\xC3\x9F"
                                  "e"},
                                 {"12.34", "1"},
                                 {"1.5", "9"},
                                 {"", ""},
                                 {"-2", "abcd\xC3\xA9\xE2\x82\xAC"},
                                 {"", ""},
                                 {"0", "0"}};
    for (uint32_t r = 0; r < 7; ++r) {
        SCOPED_TRACE(r);
        const std::vector<Cell> record = s.GetRecord(r);
        EXPECT_EQ(record.at(0).GetText(), expected[r][0]);
        EXPECT_EQ(record.at(1).GetText(), expected[r][1]);
    }
    EXPECT_EQ(s.m_errors, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 1}}));
    EXPECT_EQ(s.m_outOfRange, (std::vector<std::pair<uint32_t, uint32_t>>{{4, 0}, {6, 0}, {6, 1}}));
}

// Workbooks of older forms: a BIFF5 workbook whose texts are in its code page (Windows-1251 here), with
// a chart embedded in its sheet whose records are no cells; a lone BIFF2 worksheet that is its own file.
TEST(XlsReader, ReadsOlderFormsInTheirCodePage) {
    using namespace qrtest;
    const auto bof = [](unsigned kind) {
        return BiffRecord(0x0809,
                          Le16Bytes(0x0500) + Le16Bytes(kind) + Le16Bytes(0x0DBB) + Le16Bytes(0x07CC));
    };
    const auto text5 = [](const std::string& bytes) {
        return Le16Bytes(static_cast<unsigned>(bytes.size())) + bytes;
    };
    std::string globals = bof(0x0005) + BiffRecord(0x0042, Le16Bytes(1251));
    for (int i = 0; i < 5; ++i) globals += BiffRecord(0x0150, std::string(1000, '\0'));
    // The sheet's name: "Лист" in Windows-1251.
    const std::string name = "\xCB\xE8\xF1\xF2";
    const size_t sheetAt = globals.size() + 4 + 7 + name.size() + 4;
    globals += BiffRecord(0x0085, Le32Bytes(static_cast<uint32_t>(sheetAt)) + Le16Bytes(0) +
                                      std::string(1, static_cast<char>(name.size())) + name) +
               BiffRecord(0x000A, "");
    const std::string sheet = bof(0x0010) + BiffRecord(0x0204, BiffCell(0, 0, 0) + text5("\xE8\xEC\xFF")) +
                              BiffRecord(0x0204, BiffCell(0, 1, 0) + text5("n")) + bof(0x0020) +
                              BiffRecord(0x0203, BiffCell(5, 5, 0) + FormulaNumber(99)) +
                              BiffRecord(0x000A, "") + BiffRecord(0x0204, BiffCell(1, 0, 0) + text5("\xC0")) +
                              BiffRecord(0x0203, BiffCell(1, 1, 0) + FormulaNumber(4.5)) +
                              BiffRecord(0x000A, "");
    const Workbook biff5 = ReadXlsBytes(CompoundFile(globals + sheet), "biff5.xls");
    ASSERT_EQ(biff5.m_sheets.size(), 1u);
    const Sheet& s = biff5.m_sheets[0];
    EXPECT_EQ(s.m_name, "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82");
    EXPECT_EQ(s.GetFieldNames(), (std::vector<std::string>{"\xD0\xB8\xD0\xBC\xD1\x8F", "n"}));
    ASSERT_EQ(s.m_rows.size(), 2u);
    EXPECT_EQ(s.GetRecord(0).at(0).GetText(), "\xD0\x90");
    EXPECT_EQ(s.GetRecord(0).at(1).GetText(), "4.5");

    // BIFF2: row, column, three attribute bytes, then the value.
    const auto cell2 = [](unsigned row, unsigned column) {
        return BiffCell(row, column, 0) + std::string(1, '\0');
    };
    const std::string lone = BiffRecord(0x0009, Le16Bytes(2) + Le16Bytes(0x0010)) +
                             BiffRecord(0x0004, cell2(0, 0) + std::string(1, 1) + "x") +
                             BiffRecord(0x0002, cell2(1, 0) + Le16Bytes(12)) +
                             BiffRecord(0x0003, cell2(2, 0) + FormulaNumber(-0.5)) + BiffRecord(0x000A, "");
    const Workbook biff2 = ReadXlsBytes(lone, "biff2.xls");
    ASSERT_EQ(biff2.m_sheets.size(), 1u);
    EXPECT_EQ(biff2.m_sheets[0].GetFieldNames(), (std::vector<std::string>{"x"}));
    EXPECT_EQ(biff2.m_sheets[0].GetRecord(0).at(0).GetText(), "12");
    EXPECT_EQ(biff2.m_sheets[0].GetRecord(1).at(0).GetText(), "-0.5");
}

// Any one byte of a workbook changed (to 0x00, 0x7E or 0xFF: counts, lengths, offsets and sector numbers
// made small or large) reads a workbook or is refused with a SheetError; nothing is read outside the file
// (the sanitizer build checks every read).
TEST(XlsReader, EveryOneByteEditReadsOrIsRefused) {
    const std::string good = ReadBytes(qrtest::TestsDir() / "database" / "xls_formulas.xls");
    for (size_t at = 0; at < good.size(); ++at) {
        for (const char value : {'\x00', '\x7E', '\xFF'}) {
            std::string bytes = good;
            bytes[at] = value;
            try {
                (void)ReadXlsBytes(bytes, "edited.xls");
            } catch (const SheetError&) {
            }
        }
    }
}

// Reads the .xls workbook at `path` in a child whose address space is held to what it has and 100 MB more
// and whose work to 8 s of processor time, 60 s under the sanitizers (many times what a linear reading of
// a few MB takes; processor time grows little with the machine's load; a reading whose work is the square
// of the file's size took 9 to 12 s for the 4 MB cases below without them, minutes for the 8 MB one): 0
// when it is refused with a message holding `reason`, and the reading of its notes (the application's
// second reading) gives none; 2 out of memory, 3 another refusal,
// 4 read, 5 no limit set, 6 notes given; killed when its work passes the processor-time limit.
int XlsRefusalWithin100MB(const std::filesystem::path& path, const char* reason) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        uint64_t size = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) size = std::stoull(line.substr(7)) * 1024;
        const rlimit limit{size + (100u << 20), size + (100u << 20)};
        // The sanitizers multiply the work of copying texts several times over: there the limit is higher,
        // still far below what a reading of the square of the file's size takes under them.
        const rlim_t seconds = qrtest::UnderAddressSanitizer() ? 60 : 8;
        const rlimit work{seconds, seconds};
        if (size == 0 || (!qrtest::UnderAddressSanitizer() && setrlimit(RLIMIT_AS, &limit) != 0) ||
            setrlimit(RLIMIT_CPU, &work) != 0)
            _exit(5);
        try {
            ReadXlsFile(path.string());
            _exit(4);
        } catch (const SheetError& e) {
            if (std::strstr(e.what(), reason) == nullptr) {
                std::fprintf(stderr, "%s\n", e.what());
                _exit(3);
            }
        } catch (...) {
            _exit(2);  // out of memory
        }
        const QrSheetNotes notes = QrReadSheetNotes(path.string(), std::string(), 0, true);
        _exit(notes.markers.empty() && notes.emptied.empty() && notes.footer.empty() ? 0 : 6);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    if (WIFSIGNALED(status)) return 100 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Workbooks whose cost was the square of their size, or hundreds of times their size: one sheet that the
// list of sheets names many times (alike or by other names; BIFF8 and BIFF5), one long shared text named
// by many cells, a directory whose sector is its own successor, many root entries. Each is refused with a
// message, within 100 MB more than the reader had and a processor-time limit far above a linear reading;
// the same shapes made sound (the sheet listed once, a short text named by the same cells, the directory
// whose chain ends) are read.
TEST(XlsReader, WorkbooksThatAskForMoreThanTheirSizeAreRefused) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    };
    const char* twice = "the list of sheets names one sheet twice";
    const char* cells = "its cells take more than";
    const char* damaged = "it is not an .xls workbook or it is damaged";
    std::vector<Case> cases = {
        {"one sheet listed 100 times by other names", qrtest::BiffListedSheet(100, true, 300, 255), twice},
        {"one sheet listed 100 times alike", qrtest::BiffListedSheet(100, false, 300, 255), twice},
        {"one sheet listed 20,000 times by other names", qrtest::BiffListedSheet(20000, true, 300, 255),
         twice},
        {"one sheet listed 20,000 times alike", qrtest::BiffListedSheet(20000, false, 300, 255), twice},
        {"a BIFF5 sheet listed 3,000 times", qrtest::BiffListedSheet(3000, true, 200, 255, true), twice},
        {"one text of 65,535 characters named by 2,000 cells", qrtest::BiffSharedTextNamedOften(2000, 65535),
         cells},
        {"one text of 65,535 characters named by 60,000 cells",
         qrtest::BiffSharedTextNamedOften(60000, 65535), cells},
        {"one text of 30,000 characters named by 10,000 cells",
         qrtest::BiffSharedTextNamedOften(10000, 30000), cells},
    };
    for (const size_t megabytes : {1, 4, 8})
        cases.push_back({"a directory that is its own successor",
                         qrtest::CompoundDirectoryLoop(megabytes << 20), damaged});
    cases.push_back(
        {"14,000 root entries over a chain of 5 MB", qrtest::CompoundRootEntries(7u << 20, 14000), damaged});
    qrtest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.bytes.size() >> 10) + " KB");
        const std::filesystem::path path = dir / "bomb.xls";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(XlsRefusalWithin100MB(path, c.reason), 0)
            << "2: out of memory, 3: another refusal, 4: read, 5: no limit set, 6: notes given, 124: past "
               "8 s of processor time";
    }

    // The same shapes, sound.
    const Workbook once = ReadXlsBytes(qrtest::BiffListedSheet(1, false, 300, 255), "once.xls");
    ASSERT_EQ(once.m_sheets.size(), 1u);
    EXPECT_EQ(once.m_sheets[0].GetRecordCount(), 299u);
    EXPECT_EQ(once.m_sheets[0].GetRecord(298).at(254).GetText(), std::to_string(300 * 255 - 1));
    const Workbook biff5 = ReadXlsBytes(qrtest::BiffListedSheet(1, true, 200, 255, true), "once5.xls");
    ASSERT_EQ(biff5.m_sheets.size(), 1u);
    EXPECT_EQ(biff5.m_sheets[0].m_name, "S1");
    EXPECT_EQ(biff5.m_sheets[0].GetRecordCount(), 199u);
    const Workbook shortText = ReadXlsBytes(qrtest::BiffSharedTextNamedOften(60000, 20), "short.xls");
    ASSERT_EQ(shortText.m_sheets.size(), 1u);
    EXPECT_EQ(shortText.m_sheets[0].GetRecordCount(), 299u);
    std::string accents;
    for (int i = 0; i < 20; ++i) accents += "\xC3\xA9";
    EXPECT_EQ(shortText.m_sheets[0].GetRecord(0).at(199).GetText(), accents);
}

TEST(XlsReader, RefusesWhatIsNoWorkbook) {
    qrtest::ScratchDir dir;
    const std::string good = ReadBytes(qrtest::TestsDir() / "database" / "xls_sample.xls");
    for (const std::string& bytes : {std::string("not a workbook"), good.substr(0, 700)}) {
        const std::filesystem::path path = dir / "bad.xls";
        std::ofstream(path, std::ios::binary) << bytes;
        EXPECT_THROW(ReadXlsFile(path.string()), SheetError);
    }
}

}  // namespace
