// The similarity-rate report of Compare Rules: how alike the one-condition if-then rules of two files are.
//
// Three analyses take part: the first sub-file and the second sub-file of the first file, and a random
// sample of the second file. The writer takes their counts as plain data (QrSimilarityReportData; the
// application gathers them from its documents, app/compare_rules.h) and writes the report through any
// output target, so the window, the printer and the files show one text:
//   the title, the first file's part size and rule counts with its rate of matching rules R1, the second
//   file's sample with its rate R2, the ratio R2 / R1 ("n/a" when R1 is 0), and a table of the fields with
//   the rules of each field in the two compared analyses, the matching rules and the matching values.
//   The report also names the file the comparison wrote for the second sub-file, and, when the sub-files
//   and the sample were searched with different minimum numbers of cases, both minimums.
// Every item is one line ended by one line end; there are no blank lines.
//
// Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CQrPrintInfo;

// String ids of the report's texts.
enum : uint32_t {
    IDS_QR_SIMILARITY_TITLE = 65073,       // "\tRate of similarity between the files"
    IDS_QR_SIMILARITY_FRAME = 65074,       // "Similarity Rate Report "
    IDS_QR_SIMILARITY_FIRST_FILE = 65075,  // "Analysis of the First file: "
    IDS_QR_SIMILARITY_DIVIDED = 65076,     // "The file was randomly divided into two sub-files, each having "
    IDS_QR_SIMILARITY_RECORDS = 65077,     // " records."
    IDS_QR_SIMILARITY_THERE_ARE = 65078,   // "There are"
    IDS_QR_SIMILARITY_IN_FIRST = 65079,    // " one-condition if-then rules in the first sub-file: "
    IDS_QR_SIMILARITY_IN_SECOND = 65080,   // " one-condition if-then rules in the second sub-file: "
    IDS_QR_SIMILARITY_RATE = 65081,        // "Rate of matching rules: "
    IDS_QR_SIMILARITY_PERCENT = 65082,     // "% "
    IDS_QR_SIMILARITY_SECOND_FILE = 65083,  // "Analysis of the Second file: "
    IDS_QR_SIMILARITY_SAMPLE = 65084,       // "A random sample of"
    IDS_QR_SIMILARITY_SELECTED = 65085,     // " records was selected."
    IDS_QR_SIMILARITY_THERE_ARE2 = 65086,   // "There are "
    IDS_QR_SIMILARITY_IN_SAMPLE = 65087,    // " one-condition if-then rules in this sample of file: "
    IDS_QR_SIMILARITY_RATE_BOTH = 65090,    // "Rate of matching rules (in the First and Second files): "
    IDS_QR_SIMILARITY_RATIO = 65091,        // "Rate of similarity between the the First and Second files: "
    IDS_QR_SIMILARITY_SAVED_AS = 65092,     // "The second sub-file was saved as "
    IDS_QR_SIMILARITY_MIN_CASES = 65093,    // "Minimum number of cases of a rule: %1 in the sub-files ..."
    IDS_QR_SIMILARITY_FIELDS = 61486,       // "LIST OF THE FIELDS:"
    IDS_QR_SIMILARITY_FIELD_NAME = 65055,   // "Field Name"
};

// One analysis of the comparison: its data source, its title, the records of its part, its one-condition
// rules and how many of them found no match in the first sub-file, the minimum number of cases its rules
// were found with, and the document file the comparison wrote for it (empty: none).
struct QrSimilarityPart {
    std::string sourceName;
    std::string title;
    uint32_t records = 0;
    int32_t rules = 0;
    int32_t rulesWithoutMatch = 0;
    uint32_t minCases = 0;
    std::string file;
};

// One line of the field table.
struct QrSimilarityFieldRow {
    std::string name;        // the full field name (the report shortens it)
    int32_t rules1 = 0;      // rules with the field in the first compared analysis
    int32_t rules2 = 0;      // the same in the second
    int32_t matching = 0;    // rules2 less those of the second without a match
    int32_t valueCount = 0;  // distinct values of the field among the second's matched rules
};

struct QrSimilarityReportData {
    QrSimilarityPart first;   // the first file's first sub-file
    QrSimilarityPart sample;  // the second file's sample
    QrSimilarityPart second;  // the first file's second sub-file
    std::vector<QrSimilarityFieldRow> fields;
};

// The rate of matching rules: the integer part of 100 x (rules - without match) / rules; 0 without rules.
int32_t QrMatchingRate(int32_t rules, int32_t rulesWithoutMatch);
// R2 / R1 with two decimals ("0.88"); "n/a" when R1 is 0.
std::string QrSimilarityRatioText(int32_t r2, int32_t r1);
// The field names as the table shows them: a name of more than 17 characters becomes its first 15 and
// "..."; one that then equals an earlier shortened name is told apart by its ending (first k characters,
// "...", last m; k from 14 down, m from 1 up, while k stays above 2). Characters are UTF-8 sequences.
std::vector<std::string> QrShortenFieldNames(const std::vector<std::string>& names);

// The report text between the target's document start and end (the title, the heading when not empty,
// the lines of the three analyses, the field table).
void WriteSimilarityReportText(CQrPrintInfo& target, const std::string& heading,
                               const QrSimilarityReportData& data);
// The whole report: room for 20 lines, the tab stops, the document start, the text, the document end and a
// flush. False when the target failed (or memory ran out).
bool WriteSimilarityReport(CQrPrintInfo& target, const std::string& heading,
                           const QrSimilarityReportData& data);
