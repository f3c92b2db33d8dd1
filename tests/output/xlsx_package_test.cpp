// The read-back of a workbook package: every part must be well-formed XML and the sheet must hold what the
// export wrote, whichever way the sheet is parsed (the quick scan of the form the workbook library writes,
// or expat where the scan gives up); number texts that do not read back are rewritten in place.
#include "output/xlsx_package.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/zip_member.h"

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

std::string SheetOf(const std::string& path) {
    return qrtest::ZipMember(path, "xl/worksheets/sheet1.xml");
}

QrXlsxCheck Check(const std::string& path, double number, std::string& detail) {
    QrXlsxWritten written;
    written.rows = 1;
    written.strings = 1;
    written.AddNumber(number);
    int cause = 0;
    return QrCheckXlsxPackage(path, written, detail, cause);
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
        const QrXlsxCheck check = Check(path, 1.5, detail);
        EXPECT_EQ(c.whole ? QrXlsxCheck::Whole : QrXlsxCheck::Damaged, check) << detail;
        if (!c.whole) {
            EXPECT_EQ("xl/worksheets/sheet1.xml", detail);
        }
    }
}

// The sheet must hold the numbers written, and a number whose text does not read back gets the shortest
// text that does, in place, on either way of parsing.
TEST(XlsxPackageTest, NumbersAreCheckedAndRewrittenInPlace) {
    qrtest::ScratchDir dir;
    const std::string path = (dir / "n.xlsx").string();
    std::string detail;
    WritePackage(path, Sheet("x", "2.5"));
    EXPECT_EQ(QrXlsxCheck::Damaged, Check(path, 1.5, detail));
    for (const std::string& text : {std::string("x"), std::string("<!-- expat -->x")}) {
        SCOPED_TRACE(text);
        WritePackage(path, Sheet(text, "0.3"));
        EXPECT_EQ(QrXlsxCheck::Whole, Check(path, 0.1 + 0.2, detail)) << detail;
        EXPECT_EQ(Sheet(text, "0.30000000000000004"), SheetOf(path));
        WritePackage(path, Sheet(text, "1.234567890123457E+16"));
        EXPECT_EQ(QrXlsxCheck::Whole, Check(path, 12345678901234567.0, detail)) << detail;
        EXPECT_EQ(Sheet(text, "12345678901234568"), SheetOf(path));
    }
}
