// First look at a new text data file: its encoding, its delimiter, the lines before its field names and
// whether it has a field-name line, guessed from the start of the file (the first 64 KB) as a user of the
// definition dialog would choose them. The column detection of the record engine then finds the columns
// and their kinds.
//
// The guess follows what most lines say: the delimiter is the one that splits most lines into the same
// number of fields; lines before the table that do not fit it (a comment, a title) are skipped; a stray
// line before the field names (a line of counts) is skipped too, and a first line with text where every
// later line has numbers is taken as the field names. Each such decision is written down as a note for
// the user.
//
// Pure functions: safe to call from several threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/text_record_engine.h"

struct CTextLayoutGuess {
    uint32_t encoding = 3;  // the definition's encoding index (3: UTF-8)
    char32_t delimiter = U',';
    size_t delimiterSlot = 0;  // the definition's slot of the delimiter (comma, semicolon, space, tab, other)
    bool blanksAsOne = false;  // the blank delimits: a run of blanks is one delimiter
    bool text = true;          // false when the start holds NUL or many control bytes (binary data)
    // The file begins with the byte-order mark of UTF-16 big-endian (FE FF), an encoding the reader does not
    // read: nothing else is guessed (text stays true: the file is text, only not in a read encoding).
    bool unreadEncoding = false;
    bool empty = false;        // the file holds nothing but blanks and line ends
    // Lines (0-based, as the record index counts them) before the field names that are not part of the
    // table; the field-name line, when there is one, is the first line not listed.
    std::vector<uint32_t> skippedLines;
    bool header = true;  // the first line not skipped holds the field names
    // The field-name line has one field fewer than the records, which begin with a column of row numbers
    // without a name (R's write.table): these are its names, of the fields after the first.
    std::vector<std::string> namesAfterRowNumbers;
    // A field-name line one field short over row numbers, in either reading: its names, which reading was
    // taken, and the note that says so and names the driver's option for the other (it is one of `notes`).
    std::vector<std::string> shortNames;
    std::string shortNamesReading;
    std::string shortNamesNote;
    size_t fields = 0;   // fields of the lines that agree on the delimiter
    // What the guess decided that a user would not expect (skipped lines, a field-name line found after a
    // stray line), one sentence each.
    std::vector<std::string> notes;
    // The number characters the values of the file's number columns are written with: '.' or ',' when a
    // column's values read as numbers with that decimal character and not with the other ("5.1" under a
    // thousands '.', "88,5" under a thousands ','), 0 when no value tells; the thousands character when a
    // value groups its digits with it (0 when none does).
    // A column decides by a clear majority of the values that tell (kClearMajority to one): the values
    // written the other way do not outvote it; a close split decides nothing. Where no column decides and
    // numbers read both ways as different numbers ("250,523", "1.234"), the delimiter does
    // (`decimalFromDelimiter`): a semicolon takes ',' as the decimal, a comma in a file without quoted
    // numbers '.'.
    char32_t decimal = 0;
    char32_t thousands = 0;
    bool decimalFromDelimiter = false;
    // The user named the number characters (they are read as given, and no note proposes others).
    bool numbersGiven = false;
    // The notes are shown in the definition dialog: where they say how to read a column otherwise, they name
    // the dialog's settings (a field's kind), not the driver's options.
    bool dialogNotes = false;
    // The lines of the table below its field names that have its number of fields, split, without their
    // blanks and double quotes, with their line numbers (0-based); `whole` when they reach the file's end.
    std::vector<std::vector<std::string>> rows;
    std::vector<uint32_t> rowLines;
    bool whole = false;
    // Why the file is read as Windows-1252 (the lines that are not UTF-8); empty for any other encoding.
    std::string encodingNote;
};

// A column's values written in one convention of the number characters outvote those written in the
// other when they are at least this many times as many.
constexpr size_t kClearMajority = 4;
// A column of numbers or of dates stays one with a stray value (no number, no date; read as empty and
// listed) in every kStrayShare + 1 of its values or fewer; with more it is read as text.
constexpr size_t kStrayShare = 9;

// What the guessed lines hold in one column, read with the decimal and thousands characters the file is
// read with.
struct CColumnReview {
    size_t numbers = 0;  // values that read as numbers
    size_t texts = 0;    // values that are neither numbers nor missing markers
    std::vector<std::pair<std::string, size_t>> markers;  // missing markers met, with their counts
    std::string firstText;                                // the first text value, and its line (0-based)
    uint32_t firstTextLine = 0;
    std::vector<uint32_t> textLines;  // the lines of the first few text values (at most kReviewLines)
    // Values that are no numbers with the characters the file is read with but are with the other
    // convention ("12,5" where '.' is the decimal), with the first few of them and their lines.
    size_t otherWay = 0;
    std::vector<std::pair<std::string, uint32_t>> otherWayValues;
    // The first value that reads as a number both ways, as two different numbers ("250,523").
    std::string bothWays;
    std::string dateForm;  // the form of a column of dates in a form with month names, else empty
    // Values that are dates of digits of one form, and the others (the first of them and its line).
    size_t digitDates = 0, nonDates = 0;
    std::string firstNonDate;
    uint32_t firstNonDateLine = 0;
    // A column whose values are dates of digits (1/5/12, 05.01.2012, 2012-01-05) but for at most one in
    // kStrayShare + 1: the orders of day and month that read every date of them as a valid date (kDayFirst,
    // kMonthFirst; kYearFirst when the year comes first), the character between the parts and the most
    // digits of a year. 0 otherwise.
    // `dateTime`: some of them are followed by a time of day ("2003-09-19T10:00:00"); `dateExample`: the
    // first.
    unsigned dateOrders = 0;
    char dateSeparator = 0;
    int yearDigits = 0;
    bool dateTime = false;
    std::string dateExample;
    static constexpr unsigned kDayFirst = 1, kMonthFirst = 2, kYearFirst = 4;
    static constexpr size_t kReviewLines = 4;
};
std::vector<CColumnReview> QrReviewColumns(const CTextLayoutGuess& guess, char32_t decimal,
                                           char32_t thousands);

// Lines in the table that break the kinds of the columns below the field names (a units line, comment
// lines, the field names repeated): lines holding text in every column whose other values are numbers,
// two of them at least. At most CColumnReview::kReviewLines of them; none when the columns disagree more.
std::vector<uint32_t> QrLinesBreakingKinds(const std::vector<CColumnReview>& columns);

// The line directly under the field names when it holds units ("mio USD", "mm", "g"): a line whose filled
// fields (one at least) are all text, each in a column that holds numbers in the lines below it (fewer
// than a third of their values text); -1 when there is none. `names` is the field-name line.
int64_t QrUnitsLine(const CTextLayoutGuess& guess, int64_t names, char32_t decimal, char32_t thousands);

// The decimal and thousands characters a text file is read with: the settings' ones (`decimal`,
// `thousands`; an empty thousands text means no grouping), unless the guess found the file's numbers
// written otherwise. `note` then says which characters are taken and how to keep the settings'.
struct CNumberCharacters {
    std::string decimal;
    std::string thousands;
    std::string note;  // empty when the settings' characters stand
};
CNumberCharacters QrFileNumberCharacters(const CTextLayoutGuess& guess, const std::string& decimal,
                                         const std::string& thousands);

// Whether a text reads as one number with the decimal and thousands characters given (thousands 0: no
// grouping): blanks around it, a sign, "$" before or after, "%" after, digits whose groups of three may be
// parted by the thousands character (the first group 1 to 3 digits, the others 3 each), a decimal part and
// an exponent. "1,5" and "5.1" are no numbers where ',' or '.' groups thousands; a number beyond the largest
// double ("1e+309") is none either.
bool QrReadsAsNumber(std::string_view text, char32_t decimal, char32_t thousands);
// The same for a text of ASCII characters (bytes below 128), without decoding it.
bool QrAsciiReadsAsNumber(std::string_view ascii, char32_t decimal, char32_t thousands);
// Whether the reading of a number column takes a text as a number: QrReadsAsNumber, or digits grouped by
// threes with one kind of blank (a space, U+00A0 or U+202F: "37 520", "1 234 567,5").
bool QrReadsAsStoredNumber(std::string_view text, char32_t decimal, char32_t thousands);

// The markers tables use for a missing value: "NA", "N/A", "#N/A", "NaN", "NULL", "null", "None", "?" (blanks
// around them aside). An empty cell is missing too, without a marker.
bool QrIsMissingMarker(std::string_view text);
// Counts one more of `marker` in a list of markers and their counts, in the order first met.
void QrCountMarker(std::vector<std::pair<std::string, size_t>>& markers, const std::string& marker);

// Guesses from the first 64 KB of the file (a file that cannot be opened gives the default guess, and its
// reader then names the reason).
// `decimalComma`: the comma is the decimal symbol, so a semicolon wins a tie with it. `skip`: lines the user
// said stand before the field-name line; they take no part, and no further line is skipped before the names.
CTextLayoutGuess QrGuessTextLayout(const std::string& path, bool decimalComma, int skip = 0);
// The same from the file's first bytes; `whole` tells whether they are all of it (else the last line may
// be cut and is left out).
CTextLayoutGuess QrGuessTextLayoutOfStart(std::string start, bool whole, bool decimalComma, int skip = 0);

// Whether a text is a value rather than a name: digits with at most signs, separators and blanks around
// them (numbers, dates, times, amounts).
bool QrLooksLikeValue(const std::string& text);
// Whether a field name reads as the name of a running number: "Id", "No", "Nr.", "index", "#", or a name
// ending in an "Id" of its own ("person_id", "CaseID").
bool QrNamesRunningNumber(std::string_view name);

// The notes of the detection for the user: records with more or fewer fields than the field-name line
// (none when all agree), and date columns read as text because some of their values are no valid dates.
std::vector<std::string> QrRaggedRecordsNotes(const CTextRecordEngine::CRaggedRecords& ragged);
std::string QrInvalidDatesNote(const std::string& column, const CTextRecordEngine::CInvalidDates& dates);
