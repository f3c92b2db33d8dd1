// The first look at a new text file: the delimiter most lines agree on, the lines before the table, a
// stray line before the field names, and the notes that tell the user about them.
#include "input/text_guess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "input/ascii_settings.h"

namespace {

// `rows` lines of "a,b,c"-like numbers with `fields` fields.
std::string Numbers(int rows, int fields, char delimiter = ',') {
    std::string out;
    for (int r = 0; r < rows; ++r) {
        for (int f = 0; f < fields; ++f) {
            if (f > 0) out += delimiter;
            out += std::to_string(r * 7 % 13) + "." + std::to_string(f);
        }
        out += "\n";
    }
    return out;
}

TEST(TextLayoutGuess, FollowsWhatMostLinesSay) {
    struct Case {
        const char* name;
        std::string text;
        char32_t delimiter;
        std::vector<uint32_t> skipped;
        bool header;
        size_t fields;
        size_t notes;
    };
    const std::vector<Case> cases = {
        {"plain", "a,b,c\n" + Numbers(5, 3), U',', {}, true, 3, 0},
        {"no field names", Numbers(6, 3), U',', {}, false, 3, 0},
        // A comment line before the table does not decide the delimiter and is skipped.
        {"comment line",
         "# Data source: https://example.org/quotes\nDate,A,B,C\n" + Numbers(8, 4),
         U',',
         {0},
         true,
         4,
         1},
        {"two title lines",
         "Prices\nas of 2020, in euro\nItem;Price\n" + Numbers(8, 2, ';'),
         U';',
         {0, 1},
         true,
         2,
         1},
        // A stray line of counts and class names before the numbers (as in a sample table of flowers).
        {"counts and class names",
         "150,4,setosa,versicolor,virginica\n" + Numbers(8, 5),
         U',',
         {0},
         false,
         5,
         1},
        // The same with fewer fields than the table: it does not fit and is skipped.
        {"short counts line", "178,13,class_0,class_1\n" + Numbers(8, 14), U',', {0}, false, 14, 1},
        // A line of counts before the field names.
        {"counts before names",
         "506,3,,\n\"CRIM\",\"ZN\",\"INDUS\",\"MEDV\"\n" + Numbers(8, 4),
         U',',
         {0},
         true,
         4,
         1},
        // Field names that look like numbers over text stay as they were guessed (no names).
        {"text columns only", "Oslo,Norway\nBergen,Norway\nLyon,France\n", U',', {}, true, 2, 0},
        // A field-name line without a name for a last empty column still fits.
        {"trailing delimiter", "a,b,c\n" + std::string("1,2,3,\n4,5,6,\n7,8,9,\n"), U',', {}, true, 4, 0},
        // Semicolons between numbers with decimal commas: the fields look like values.
        {"decimal commas", "x;1,5;2,5\ny;3,5;4,5\nz;5,5;6,5\n", U';', {}, false, 3, 0},
        {"blanks", "Name  Age  Town\nAnn   31   Oslo\nBob   42   Rome\n", U' ', {}, true, 3, 0},
        {"tabs", "a\tb\n1\t2\n3\t4\n", U'\t', {}, true, 2, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const CTextLayoutGuess g = QrGuessTextLayoutOfStart(k.text, true, false);
        EXPECT_TRUE(g.text);
        EXPECT_FALSE(g.empty);
        EXPECT_EQ(g.delimiter, k.delimiter);
        EXPECT_EQ(g.skippedLines, k.skipped);
        EXPECT_EQ(g.header, k.header);
        EXPECT_EQ(g.fields, k.fields);
        EXPECT_EQ(g.notes.size(), k.notes);
    }
}

TEST(TextLayoutGuess, NotesNameTheSkippedLines) {
    const CTextLayoutGuess comment =
        QrGuessTextLayoutOfStart("# Data source: https://example.org\nDate,A\n" + Numbers(5, 2), true, false);
    ASSERT_EQ(comment.notes.size(), 1u);
    EXPECT_EQ(comment.notes[0],
              "1 line before the table does not have its 2 fields and is skipped: line 1 \"# Data source: "
              "https://example.org\".");
    const CTextLayoutGuess stray =
        QrGuessTextLayoutOfStart("150,4,setosa,versicolor,virginica\n" + Numbers(5, 5), true, false);
    ASSERT_EQ(stray.notes.size(), 1u);
    EXPECT_EQ(
        stray.notes[0],
        "Line 1 \"150,4,setosa,versicolor,virginica\" has text where the lines after it have numbers and "
        "is skipped.");
}

// Lines the user says stand before the field names take no part, and no other line is skipped.
TEST(TextLayoutGuess, LinesTheUserSkips) {
    const std::string text =
        "Report of 2020\nmade by hand\n150,4,setosa,versicolor,virginica\n" + Numbers(6, 5);
    const CTextLayoutGuess g = QrGuessTextLayoutOfStart(text, true, false, 2);
    EXPECT_EQ(g.delimiter, U',');
    EXPECT_EQ(g.fields, 5u);
    EXPECT_TRUE(g.skippedLines.empty());
    EXPECT_FALSE(g.header);
    EXPECT_TRUE(g.notes.empty());
    const CTextLayoutGuess names = QrGuessTextLayoutOfStart("# x\nA,B\n1,2\n3,4\n", true, false, 1);
    EXPECT_TRUE(names.header);
    EXPECT_TRUE(names.skippedLines.empty());
}

TEST(TextLayoutGuess, EmptyBinaryAndEncodings) {
    EXPECT_TRUE(QrGuessTextLayoutOfStart("", true, false).empty);
    EXPECT_TRUE(QrGuessTextLayoutOfStart(" \r\n\n", true, false).empty);
    EXPECT_FALSE(QrGuessTextLayoutOfStart(std::string("a,b\0\0\x01", 6), true, false).text);
    EXPECT_EQ(QrGuessTextLayoutOfStart("a;b\n\xE9;1\n\xE8;2\n", true, false).encoding,
              uint32_t{kEncodingAnsi});
    // Read as Windows-1252 because some lines are not UTF-8: a note names them (the first five).
    struct NoteCase {
        std::string start;
        std::string note;  // empty: read as UTF-8, no note
    };
    std::string seven = "a;b\n";
    for (int i = 0; i < 7; ++i) seven += "x\xE9;" + std::to_string(i) + "\n";
    const NoteCase notes[] = {
        {"a;b\n\xC3\xA9;1\nc;2\n", ""},
        {"a;b\nc;1\r\n\xE9;2\n", "Line 3 is not valid UTF-8: the file is read as Windows-1252."},
        {"a;b\r\xE9;1\rc;2\r\xE8;3\r",
         "Lines 2 and 4 are not valid UTF-8: the file is read as Windows-1252."},
        {seven, "Lines 2, 3, 4, 5, 6 and 2 more are not valid UTF-8: the file is read as Windows-1252."},
    };
    for (const NoteCase& c : notes) {
        SCOPED_TRACE(c.start);
        const CTextLayoutGuess g = QrGuessTextLayoutOfStart(c.start, true, false);
        EXPECT_EQ(g.encoding, uint32_t{c.note.empty() ? kEncodingUtf8 : kEncodingAnsi});
        EXPECT_EQ(g.encodingNote, c.note);
    }
    const CTextLayoutGuess bom = QrGuessTextLayoutOfStart("\xEF\xBB\xBFName;Age\nAnn;3\n", true, false);
    EXPECT_EQ(bom.encoding, uint32_t{kEncodingUtf8});
    EXPECT_EQ(bom.delimiter, U';');
    EXPECT_TRUE(bom.header);
    // A cut last line is left out of the count.
    const CTextLayoutGuess cut = QrGuessTextLayoutOfStart("a,b\n1,2\n3,4\n5,6,7,8,9,10", false, false);
    EXPECT_EQ(cut.fields, 2u);
}

TEST(TextLayoutGuess, RaggedRecordsAndInvalidDatesNotes) {
    CTextRecordEngine::CRaggedRecords ragged;
    EXPECT_TRUE(QrRaggedRecordsNotes(ragged).empty());
    ragged.headerFields = 3;
    ragged.more = 2;
    ragged.firstMore = 4;
    ragged.mostFields = 5;
    ragged.fewer = 1;
    ragged.firstFewer = 9;
    ragged.fewestFields = 1;
    EXPECT_EQ(
        QrRaggedRecordsNotes(ragged),
        (std::vector<std::string>{
            "2 records have more fields than the field-name line (3), up to 5 (the first in line 5); the "
            "fields past the names are read into columns of their own.",
            "1 record has fewer fields than the field-name line (3), down to 1 (the first in line 10); "
            "their missing fields are read as empty."}));
    EXPECT_EQ(
        QrInvalidDatesNote("Day", {1, 2, 6}),
        "Column \"Day\" holds dates, but 2 of its values are no valid date (the first in line 7): it is "
        "read as text, so that no value is lost.");
}

}  // namespace

// A number reads with the decimal and thousands characters given, its thousands only between groups of
// three digits.
TEST(TextLayoutGuess, NumbersReadWithTheirCharacters) {
    struct Case {
        const char* text;
        char32_t decimal, thousands;
        bool number;
    };
    const Case cases[] = {
        {"5.1", U'.', U',', true},      {"5.1", U',', U'.', false},      {"1,5", U'.', U',', false},
        {"1,5", U',', U'.', true},      {"60.323", U',', U'.', true},    {"1.234,5", U',', U'.', true},
        {"1,234.5", U',', U'.', false}, {"-$1,234", U'.', U',', true},   {"12%", U'.', U',', true},
        {"1.5e-3", U'.', U',', true},   {"1,23,456", U'.', U',', false}, {"1,234", U'.', 0, false},
        {" 7 ", U'.', U',', true},      {"NA", U'.', U',', false},       {"1-2", U'.', U',', false},
        {".", U'.', U',', false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QrReadsAsNumber(c.text, c.decimal, c.thousands), c.number)
            << c.text << " " << static_cast<char>(c.decimal);
}

// The file's number characters are proposed only where its values read with them and not with the
// settings'; a column that reads both ways ("60.323") tells nothing, but a semicolon delimiter then takes
// the decimal comma, and a comma delimiter without quotes the point. A clear majority of a column's values
// decides for it.
TEST(TextLayoutGuess, FileNumberCharacters) {
    struct Case {
        const char* text;
        const char* decimal;
        const char* thousands;
        const char* chosenDecimal;
        const char* chosenThousands;
    };
    const Case cases[] = {
        {"a,b\n5.1,x\n4.9,y\n", ",", ".", ".", ""},
        {"a;b\n88,5;60.323\n90,1;61.122\n", ".", ",", ",", "."},
        {"a;b\n88;60.323\n90;61.122\n", ",", ".", ",", "."},
        {"a;b\n88;60.323\n90;61.122\n", ".", ",", ",", "."},
        {"a\tb\n88\t60.323\n90\t61.122\n", ".", ",", ".", ","},
        {"a\tb\n88\t60.323\n90\t61.122\n", ",", ".", ",", "."},
        {"a,b\n\"1,234.5\",x\n7,y\n", ".", "", ".", ","},
        {"a,b\n5.1,x\n4,9,y\n", ".", ",", ".", ","},
        // A thousands group never begins with a lone 0: "0.125" is a decimal.
        {"a;b\n0.125;x\n0.250;y\n", ",", ".", ".", ""},
        // A clear majority of a column's values (four to one) outvotes the rest; a closer split does not.
        {"a;b\n1.5;x\n2.5;x\n3.5;x\n4.5;x\n5.5;x\n6.5;x\n7.5;x\n8.5;x\n9.5;x\n1,5;x\n", ",", ".", ".", ""},
        {"a;b\n1.5;x\n2.5;x\n3.5;x\n4.5;x\n5.5;x\n1,5;x\n", ",", ".", ".", ""},
        {"a;b\n1.5;x\n2.5;x\n3.5;x\n1,5;x\n", ",", ".", ",", "."},
        // Numbers that read both ways in a file delimited by ',' without quoted numbers: a decimal comma
        // could not stand there, so the point is the decimal; quoted names and texts change nothing, quoted
        // numbers with a comma tell nothing.
        {"a,b\n1950,23.110\n1951,24.050\n", ",", ".", ".", ""},
        {"a,b\n1950,23.110\n1951,24.050\n", ".", ",", ".", ","},
        {"a,b\n\"x\",23.110\n\"y\",24.050\n", ",", ".", ".", ""},
        {"\"a\",\"b\"\n1950,23.110\n1951,24.050\n", ",", ".", ".", ""},
        {"a,b\n\"23,110\",23.110\n\"24,050\",24.050\n", ",", ".", ",", "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const CTextLayoutGuess g = QrGuessTextLayoutOfStart(c.text, true, std::string(c.decimal) == ",");
        const CNumberCharacters chosen = QrFileNumberCharacters(g, c.decimal, c.thousands);
        EXPECT_EQ(chosen.decimal, c.chosenDecimal);
        EXPECT_EQ(chosen.thousands, c.chosenThousands);
        const bool same = chosen.decimal == c.decimal && chosen.thousands == c.thousands;
        EXPECT_EQ(chosen.note.empty(), same) << chosen.note;
    }
}
