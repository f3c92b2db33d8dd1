// The read-back of a workbook package: every part must be well-formed XML and the sheet must hold what the
// export wrote, whichever way the sheet is parsed (the quick scan of the form the workbook library writes,
// or expat where the scan gives up), each number cell the text written for it; the stream the library writes
// a sheet's rows into puts in the number texts.
#include "output/xlsx_package.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

const char kTypes[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"></Types>";
const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet><sheetData>";

// A sheet of one row: a text cell holding `text` (as it stands in the XML) and a number cell.
std::string Sheet(const std::string& text, const std::string& number = "1.5") {
    return kHead + std::string("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>") + text +
           "</t></is></c><c r=\"B1\"><v>" + number + "</v></c></row></sheetData></worksheet>";
}

void WritePackage(const std::string& path, const std::string& sheet) {
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, nullptr);
    ASSERT_NE(archive, nullptr);
    static const std::string types = kTypes;
    // The buffers are read at zip_close.
    for (const auto& [name, data] : {std::pair<const char*, const std::string*>{"[Content_Types].xml", &types},
                                     {"xl/worksheets/sheet1.xml", &sheet}}) {
        zip_source_t* source = zip_source_buffer(archive, data->data(), data->size(), 0);
        ASSERT_GE(zip_file_add(archive, name, source, ZIP_FL_OVERWRITE), 0);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

QrXlsxCheck Check(const std::string& path, const std::string& number, std::string& detail) {
    QrXlsxWritten written;
    written.rows = 1;
    written.strings = 1;
    written.AddNumber(number.data(), number.size());
    return QrCheckXlsxPackage(path, written, detail);
}

}  // namespace

TEST(XlsxPackageTest, APartThatIsNoWellFormedXmlIsDamagedWhateverParsesIt) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "p.xlsx").string();
    struct Case {
        std::string sheet;
        bool whole;
    };
    std::vector<Case> cases = {
        {Sheet("Leeds"), true},
        {Sheet("a &amp; b &#x41;&#65; &lt;&gt;&quot;&apos; tab\tline\ncr\r"), true},
        {Sheet("Stra\xC3\x9F" "e \xE2\x82\xAC U+1FFFE \xF0\x9F\xBF\xBE"), true},
        // Well-formed, though not as the workbook library writes it: expat decides.
        {Sheet("<!-- a note -->x"), true},
        {Sheet("<![CDATA[x<y]]>"), true},
        {Sheet("x").replace(Sheet("x").find("r=\"1\""), 5, "r='1'"), true},
        {Sheet("x").replace(Sheet("x").find("</row>"), 6, "</row >"), true},
        // Not well-formed.
        {Sheet("bad \xEF\xBF\xBE"), false},
        {Sheet("bad \xEF\xBF\xBF"), false},
        {Sheet("c0 \x01"), false},
        {Sheet("surrogate \xED\xA0\x80"), false},
        {Sheet("byte \xFF"), false},
        {Sheet("&nbsp;"), false},
        {Sheet("&#0;"), false},
        {Sheet("&#xFFFE;"), false},
        {Sheet("& alone"), false},
        {Sheet("a ]]> b"), false},
        {Sheet("]]&gt; ]] > ] ]> ]]]"), true},
        {Sheet("x</is><is>"), false},
        {Sheet("x</is>"), false},
        {Sheet("x").substr(0, Sheet("x").size() - 12), false},  // cut
        {Sheet("x").replace(Sheet("x").find("r=\"A1\""), 6, "r=\"A1\" r=\"A1\""), false},
        {Sheet("x").replace(Sheet("x").find("r=\"A1\""), 6, "r=\"A<1\""), false},
        {Sheet("x") + "junk", false},
        {Sheet("x") + "<worksheet/>", false},
    };
    // "]]>" cut by the end of a piece the sheet is read in (of 64K, 128K or 256K), after one "]" or two.
    const size_t textAt = Sheet("").find("</t>");
    for (const size_t cut : {size_t{1} << 16, size_t{1} << 17, size_t{1} << 18})
        for (const size_t before : {1, 2})
            cases.push_back({Sheet(std::string(cut - before - textAt, 'x') + "]]>"), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet.substr(0, 300));
        WritePackage(path, c.sheet);
        std::string detail;
        const QrXlsxCheck check = Check(path, "1.5", detail);
        EXPECT_EQ(c.whole ? QrXlsxCheck::Whole : QrXlsxCheck::Damaged, check) << detail;
        if (!c.whole) {
            EXPECT_EQ("xl/worksheets/sheet1.xml", detail);
        }
    }
}

// The sheet must hold each number cell's text as written, whichever way it is parsed and whatever the
// number: a text that reads as a whole number is taken as such on both sides.
TEST(XlsxPackageTest, NumberCellsMustHoldTheTextsWritten) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "n.xlsx").string();
    struct Case {
        std::string inSheet, written;
        bool whole;
    };
    const Case cases[] = {
        {"1.0000000000000002", "1.0000000000000002", true},
        {"100000000000000.03", "100000000000000.03", true},
        {"-1.0000000000000002", "-1.0000000000000002", true},
        {"12345", "12345", true},
        {"-0.0", "-0.0", true},
        {"1", "1.0000000000000002", false},
        {"1.0000000000000002", "1", false},
        {"100000000000000", "100000000000000.03", false},
        {"0.3", "0.30000000000000004", false},
        {"2.5", "1.5", false},
    };
    for (const std::string& text : {std::string("x"), std::string("<!-- expat -->x")})
        for (const Case& c : cases) {
            SCOPED_TRACE(text + " " + c.inSheet + " / " + c.written);
            WritePackage(path, Sheet(text, c.inSheet));
            std::string detail;
            EXPECT_EQ(c.whole ? QrXlsxCheck::Whole : QrXlsxCheck::Damaged, Check(path, c.written, detail));
        }
}

// The stream puts the text given for each number cell in place of the library's, in whatever pieces the
// rows come, and keeps a date's; it says so when a cell had no text or a text was left over.
TEST(XlsxPackageTest, TheRowStreamPutsInTheNumberTexts) {
    const std::string rows =
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a &lt;v&gt; b</t></is></c><c r=\"B2\"><v>1</v></c>"
        "<c r=\"C2\" s=\"1\"><v>44000</v></c><c r=\"D2\"><v>0.3</v></c></row>";
    const std::string expected =
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>a &lt;v&gt; b</t></is></c><c r=\"B2\"><v>"
        "1.0000000000000002</v></c><c r=\"C2\" s=\"1\"><v>44000</v></c><c "
        "r=\"D2\"><v>0.30000000000000004</v></c>"
        "</row>";
    for (const size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{7}, rows.size()}) {
        SCOPED_TRACE(piece);
        char* bytes = nullptr;
        size_t size = 0;
        FILE* target = open_memstream(&bytes, &size);
        ASSERT_NE(target, nullptr);
        {
            QrXlsxNumberStream stream;
            FILE* in = stream.Open(target);
            ASSERT_NE(in, nullptr);
            stream.Next("1.0000000000000002");
            stream.NextKept();
            stream.Next("0.30000000000000004");
            for (size_t at = 0; at < rows.size(); at += piece) {
                const std::string part = rows.substr(at, piece);
                std::fwrite(part.data(), 1, part.size(), in);
                std::fflush(in);
            }
            EXPECT_TRUE(stream.Close());
        }
        std::fclose(target);
        EXPECT_EQ(expected, std::string(bytes, size));
        std::free(bytes);
    }
    for (const int texts : {1, 3}) {
        SCOPED_TRACE(texts);
        char* bytes = nullptr;
        size_t size = 0;
        FILE* target = open_memstream(&bytes, &size);
        QrXlsxNumberStream stream;
        FILE* in = stream.Open(target);
        for (int i = 0; i < texts; ++i) stream.Next("7");
        std::fputs("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>", in);
        EXPECT_FALSE(stream.Close());
        std::fclose(target);
        std::free(bytes);
    }
}
