// The driver's whole analysis end to end: the bundled sample as a text file and as a dBase copy made here
// give the same rules and the same suspected records; the CSV lists and a saved document that lists the
// same results again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/input/dbf_fixture.h"
#include "tests/support/test_support.h"
#include "tools/qrdriver/driver_core.h"

namespace {

std::filesystem::path SamplePath() {
    return qrtest::TestsDir().parent_path() / "resources" / "samples" / "staff.csv";
}

// Splits each line at its commas and gives quotes no meaning. Row 0 is the header, so a record's
// serial number is also its row index. std::getline yields no cell after a final comma: "a,b,"
// gives two cells, so a row can be shorter than the header.
std::vector<std::vector<std::string>> ReadCsv(const std::filesystem::path& path) {
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Without this, a file with CRLF line ends would leave the carriage return in the last
        // cell of each row.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> cells;
        std::stringstream split(line);
        for (std::string cell; std::getline(split, cell, ',');) cells.push_back(cell);
        rows.push_back(cells);
    }
    return rows;
}

// The sample as a dBase file: numbers as numeric columns, the D.M.Y dates as dBase dates, texts as texts.
std::string SampleAsDbf(const std::vector<std::vector<std::string>>& rows) {
    const std::vector<std::string>& names = rows.front();
    std::vector<qrtest::FieldSpec> fields;
    std::vector<char> types;
    for (size_t c = 0; c < names.size(); ++c) {
        // Both flags start true and each record can only clear them. One empty or missing cell
        // clears both, and the column becomes text.
        bool number = true, date = true;
        size_t width = 1;
        for (size_t r = 1; r < rows.size(); ++r) {
            // A missing cell reads as empty. The reference keeps the temporary string alive to the
            // end of the loop body.
            const std::string& v = c < rows[r].size() ? rows[r][c] : std::string();
            width = std::max(width, v.size());
            number = number && !v.empty() && v.find_first_not_of("0123456789.-") == std::string::npos;
            date = date && v.size() == 10 && v[2] == '.' && v[5] == '.';
        }
        // The date test goes first: 27.10.2020 consists of digits and points, so a date column
        // passes the number test as well. A date takes 8 characters in the file whatever the width
        // of its text.
        const char type = date ? 'D' : number ? 'N' : 'C';
        types.push_back(type);
        fields.push_back({names[c], type, static_cast<uint8_t>(date ? 8 : width)});
    }
    std::vector<std::string> records;
    for (size_t r = 1; r < rows.size(); ++r) {
        // A dBase record starts with a one-byte deletion mark, and a blank there marks a live
        // record. MakeDbf gets the records with that byte in front of the first field.
        std::string record = " ";
        for (size_t c = 0; c < names.size(); ++c) {
            std::string v = c < rows[r].size() ? rows[r][c] : std::string();
            // 27.10.2020 turns into 20201027: the year from offset 6, the month from offset 3, the
            // day from offset 0.
            if (types[c] == 'D' && v.size() == 10) v = v.substr(6, 4) + v.substr(3, 2) + v.substr(0, 2);
            // Numbers are aligned to the right: 42 in a column of width 5 gets three blanks in
            // front. Texts get their blanks at the end, from the resize below.
            if (types[c] == 'N') v.insert(0, fields[c].length - v.size(), ' ');
            v.resize(fields[c].length, ' ');
            record += v;
        }
        records.push_back(record);
    }
    return qrtest::MakeDbf(fields, records);
}

// One suspected cell, reduced to what both input forms must agree on. The defaulted comparison
// lets EXPECT_EQ compare whole vectors of findings.
struct Finding {
    uint32_t record;
    std::string field;
    bool operator==(const Finding&) const = default;
};

// Deviations come first and spelling findings after them, each in the driver's order, so comparing
// two results also compares the order of their findings.
std::vector<Finding> Suspected(const QrDriverResult& r) {
    std::vector<Finding> out;
    for (const QrDriverDeviation& d : r.deviations) out.push_back({d.record, d.field});
    for (const QrDriverSpelling& s : r.spelling) out.push_back({s.record, s.field});
    return out;
}

// The run on the text file is the reference and also writes the two CSV lists and the document.
// The dBase run and the run that opens the document are then compared with it, so a failure in the
// first run ends the test early.
TEST(DriverAnalysis, TheSampleAsTextAndAsDBaseGivesTheSameRulesAndSuspectedRecords) {
    const std::filesystem::path sample = SamplePath();
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    qrtest::ScratchDir dir;
    const std::filesystem::path dbf = dir / "staff.dbf";
    {
        // The stream lives in a block of its own so that the file is flushed and closed before the
        // driver reads it.
        std::ofstream out(dbf, std::ios::binary);
        out << SampleAsDbf(ReadCsv(sample));
    }
    QrDriverOptions options;
    options.deviationsCsv = (dir / "deviations.csv").string();
    options.spellingCsv = (dir / "spelling.csv").string();
    options.saveDocument = (dir / "staff.qnl").string();
    const QrDriverResult text = QrRunDriver(sample.string(), nullptr, options);
    ASSERT_EQ(text.exitCode, 0) << text.error;
    const QrDriverResult base = QrRunDriver(dbf.string(), nullptr);
    ASSERT_EQ(base.exitCode, 0) << base.error;

    ASSERT_TRUE(text.analysed);
    EXPECT_GT(text.ifThenRules, 0);
    EXPECT_GT(text.formulaRules, 0);
    EXPECT_FALSE(Suspected(text).empty()) << "the sample holds planted errors";
    EXPECT_EQ(base.ifThenRules, text.ifThenRules);
    EXPECT_EQ(base.formulaRules, text.formulaRules);
    EXPECT_EQ(Suspected(base), Suspected(text));
    EXPECT_NE(text.runReport.find("RULES"), std::string::npos);
    EXPECT_NE(text.runReport.find("FORMULA RULES:"), std::string::npos);

    // The CSV lists hold a header and one line per finding.
    const auto deviations = ReadCsv(options.deviationsCsv);
    // Asserted rather than expected, because the loop below indexes the rows by the number of
    // deviations.
    ASSERT_EQ(deviations.size(), text.deviations.size() + 1);
    EXPECT_EQ(deviations[0],
              (std::vector<std::string>{"record", "field", "value", "level", "rules", "reason"}));
    for (size_t i = 0; i < text.deviations.size(); ++i)
        EXPECT_EQ(deviations[i + 1][0], std::to_string(text.deviations[i].record));
    // A spelling finding carries the number of records of the frequent value it resembles, counted here.
    const auto rows = ReadCsv(sample);
    const auto spelling = ReadCsv(options.spellingCsv);
    ASSERT_EQ(spelling.size(), text.spelling.size() + 1);
    EXPECT_EQ(spelling[0],
              (std::vector<std::string>{"record", "field", "value", "similar_to", "similar_count"}));
    // A list with the header alone would let the loop below pass without checking a single
    // finding.
    ASSERT_GT(spelling.size(), 1u);
    for (size_t i = 1; i < spelling.size(); ++i) {
        ASSERT_EQ(spelling[i].size(), 5u);
        // A field name that is not in the header gives the header's size as its index, which the
        // assertion after it catches.
        const size_t column =
            static_cast<size_t>(std::find(rows[0].begin(), rows[0].end(), spelling[i][1]) - rows[0].begin());
        ASSERT_LT(column, rows[0].size());
        // The count starts after the header and compares whole cells with the similar value in
        // column 3. Rows too short to have the column are not counted.
        const auto count =
            std::count_if(rows.begin() + 1, rows.end(), [&](const std::vector<std::string>& row) {
                return column < row.size() && row[column] == spelling[i][3];
            });
        EXPECT_EQ(spelling[i][4], std::to_string(count)) << spelling[i][3];
        // The record number indexes the rows directly: record 1 is row 1, since the header takes
        // row 0.
        EXPECT_EQ(rows[std::stoul(spelling[i][0])][column], spelling[i][2]);
    }

    // The saved document lists the same results.
    const QrDriverResult loaded = QrRunDriver(options.saveDocument, nullptr);
    ASSERT_EQ(loaded.exitCode, 0) << loaded.error;
    EXPECT_EQ(loaded.ifThenRules, text.ifThenRules);
    EXPECT_EQ(loaded.formulaRules, text.formulaRules);
    EXPECT_EQ(Suspected(loaded), Suspected(text));
    // ... naming the same rules by the same printed numbers, printed alike.
    ASSERT_EQ(loaded.deviations.size(), text.deviations.size());
    for (size_t i = 0; i < text.deviations.size(); ++i) {
        EXPECT_EQ(loaded.deviations[i].rules, text.deviations[i].rules) << i;
        EXPECT_EQ(loaded.deviations[i].value, text.deviations[i].value) << i;
    }
    // The comparison starts at this heading, so whatever the two reports print before it may
    // differ. If the heading were absent, substr would throw and the test would fail.
    EXPECT_EQ(loaded.runReport.substr(loaded.runReport.find("UNCONDITIONAL RULES")),
              text.runReport.substr(text.runReport.find("UNCONDITIONAL RULES")));
}

// ---- the printed rules, read back from the report's text ----

// A condition as the report prints it: "City is Leeds or Dundee", "Grade is 3.00", "Salary is 30,010.00 ...
// 30,300.00 (average = 30,152.22 )", "Hired is 27.10.2020 ... 09.11.2024".
struct PrintedCondition {
    // The name as the header has it; it stays empty if no known field name starts the text.
    std::string field;
    // A condition fills either this list or the two bounds below. Holds tells them apart by
    // whether low is empty.
    std::vector<std::string> values;  // one of them, or
    std::string low, high;            // a range
};

// One numbered rule taken back from the printed text, with cells and bounds kept as text. Which
// members are filled depends on kind; a formula rule can have an If part as well.
struct PrintedRule {
    int number = 0;
    // Unconditional is the default and stays for any rule whose text matches none of the other
    // forms.
    enum { Unconditional, IfThen, IfAndOnlyIf, Formula } kind = Unconditional;
    std::vector<PrintedCondition> ifPart;
    PrintedCondition thenPart;            // if-then rules; the second side of an if-and-only-if rule
    // The whole line including the letter on the left, so the right side starts at offset 4, after
    // "A = ".
    std::string formula;                  // "A = 3,991.16 * B + 18,159.06"
    std::map<char, std::string> letters;  // the formula's letters and their fields
    std::vector<uint32_t> deviations;     // the records the report lists under the rule
};

// Strips blanks and tabs at both ends. A text of nothing else returns early, so the search for the
// last other character below is certain to find one.
std::string Trim(std::string text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    text.erase(0, first);
    text.erase(text.find_last_not_of(" \t") + 1);
    return text;
}

// Takes the text apart from the left: the field name, then a range or a list of alternatives.
// "City is Leeds or Dundee" gives the field City and the values Leeds and Dundee. Without a known
// field the test is marked failed but reading goes on.
PrintedCondition ReadCondition(std::string text, const std::vector<std::string>& fields) {
    PrintedCondition c;
    text = Trim(text);
    // The longest matching name wins, so a field whose name is the beginning of another match does
    // not hide the longer one, whatever the order of the header.
    for (const std::string& f : fields)
        if (text.rfind(f + " is ", 0) == 0 && f.size() > c.field.size()) c.field = f;
    EXPECT_FALSE(c.field.empty()) << text;
    // The 4 is the length of " is " after the name.
    std::string value = text.substr(c.field.size() + 4);
    // The average has to go before the range is split, or it would end up in the upper bound:
    // "30,010.00 ... 30,300.00 (average = 30,152.22 )" must give the high bound 30,300.00.
    if (const size_t average = value.find(" (average ="); average != std::string::npos) value.erase(average);
    value = Trim(value);
    if (const size_t range = value.find(" ... "); range != std::string::npos) {
        c.low = value.substr(0, range);
        c.high = value.substr(range + 5);
        return c;
    }
    for (size_t start = 0;;) {
        const size_t joint = value.find(" or ", start);
        // At the last value joint is npos, and the huge length passed to substr takes the rest of
        // the text. Otherwise the next value starts after the 4 characters of " or ".
        c.values.push_back(value.substr(start, joint - start));
        if (joint == std::string::npos) break;
        start = joint + 4;
    }
    return c;
}

// Works in two passes: first the report is cut into blocks of lines, one for each numbered rule,
// then each block is recognised by its wording. The field names are needed to find where a
// condition's name ends.
std::vector<PrintedRule> ReadPrintedRules(const std::string& report, const std::vector<std::string>& fields) {
    std::vector<std::vector<std::string>> blocks;
    std::stringstream in(report);
    for (std::string line; std::getline(in, line);) {
        const size_t close = line.find(")\t");
        // A rule starts with digits directly followed by a parenthesis and a tab, such as "12)"
        // and a tab. Requiring the first non-digit to be that parenthesis keeps out lines that
        // merely contain one further on.
        if (close != std::string::npos && close > 0 && line.find_first_not_of("0123456789") == close)
            blocks.emplace_back();
        // A line belongs to the last rule begun above it. What the report prints before its first
        // numbered rule is dropped.
        if (!blocks.empty()) blocks.back().push_back(line);
    }
    std::vector<PrintedRule> rules;
    for (const std::vector<std::string>& block : blocks) {
        PrintedRule rule;
        const size_t close = block[0].find(")\t");
        rule.number = std::stoi(block[0].substr(0, close));
        const std::string first = block[0].substr(close + 2);
        // The index of the first line of the block not yet read. Each form below moves it past its
        // own lines, and the loop for letters and deviations goes on from there.
        size_t i = 1;
        if (first.rfind("If ", 0) == 0) {
            // Conditions after the first stand on lines of their own, led by a tab and " and ",
            // which are the 6 characters cut off below.
            rule.ifPart.push_back(ReadCondition(first.substr(3), fields));
            for (; i < block.size() && block[i].rfind("\t and ", 0) == 0; ++i)
                rule.ifPart.push_back(ReadCondition(block[i].substr(6), fields));
            EXPECT_EQ(Trim(block[i]), "Then") << block[0];
            // The index moves to the line after "Then" and, in the next statement, past it,
            // because the line that follows decides the kind of rule.
            const std::string then = Trim(block[++i]);
            ++i;
            if (i < block.size() && block[i].find("where:") != std::string::npos) {
                // The formula's letters are explained right after it, so a "where:" line there
                // tells a formula under conditions from an ordinary condition.
                rule.kind = PrintedRule::Formula;
                rule.formula = then;
            } else {
                rule.kind = PrintedRule::IfThen;
                rule.thenPart = ReadCondition(then, fields);
            }
        } else if (block.size() > 2 && Trim(block[1]) == "if and only if") {
            rule.kind = PrintedRule::IfAndOnlyIf;
            // The two sides stand on the lines before and after "if and only if". The first goes
            // to ifPart and the second to thenPart, though neither is the premise of the other.
            rule.ifPart.push_back(ReadCondition(first, fields));
            rule.thenPart = ReadCondition(block[2], fields);
            i = 3;
        } else if (first.find(" = ") != std::string::npos) {
            // A formula without conditions stands directly after the rule's number and leaves
            // ifPart empty.
            rule.kind = PrintedRule::Formula;
            rule.formula = Trim(first);
        }
        bool deviations = false;
        for (; i < block.size(); ++i) {
            const std::string line = Trim(block[i]);
            // "where:\tA = Salary", then "B = Grade" on lines of their own.
            const std::string item = line.rfind("where:", 0) == 0 ? Trim(line.substr(6)) : line;
            // An item is one capital letter, " = " and a field name: "A = Salary" maps A to
            // Salary. The size check demands at least one character of the name.
            if (rule.kind == PrintedRule::Formula && item.size() > 4 &&
                std::isupper(static_cast<unsigned char>(item[0])) && item.compare(1, 3, " = ") == 0)
                rule.letters[item[0]] = item.substr(4);
            if (line.rfind("Deviations (records' serial numbers)", 0) == 0) {
                deviations = true;
                continue;
            }
            if (deviations && !line.empty()) {
                std::stringstream numbers(line);
                for (std::string n; std::getline(numbers, n, ',');)
                    if (!Trim(n).empty())
                        rule.deviations.push_back(static_cast<uint32_t>(std::stoul(Trim(n))));
            }
        }
        rules.push_back(std::move(rule));
    }
    return rules;
}

// A number as the report prints it (thousands commas) or a D.M.Y date as a comparable number.
bool ReadValue(std::string text, double& value) {
    // Blanks around the text are dropped first, since the test for a date depends on fixed
    // positions.
    text = Trim(text);
    if (text.size() == 10 && text[2] == '.' && text[5] == '.') {
        // Year, month and day go into one number that sorts by time: 27.10.2020 becomes 20201027,
        // which is less than 20241109 for 09.11.2024.
        value = std::stod(text.substr(6, 4)) * 10000 + std::stod(text.substr(3, 2)) * 100 +
                std::stod(text.substr(0, 2));
        return true;
    }
    // Thousands commas would stop strtod early: 3,991.16 has to be read as 3991.16.
    text.erase(std::remove(text.begin(), text.end(), ','), text.end());
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // The number must use up the whole text, so "3 rooms" is refused. The check for an empty text
    // is needed because strtod would also stop at the end of that one.
    return !text.empty() && *end == '\0';
}

// Whether the record's cell meets the condition (an empty cell meets none).
bool Holds(const PrintedCondition& c, const std::map<std::string, std::string>& record) {
    const auto cell = record.find(c.field);
    if (cell == record.end() || cell->second.empty()) return false;
    double v = 0, low = 0, high = 0;
    // In a range both bounds count as inside. A cell that does not read as a number or date lies
    // in no range.
    if (!c.low.empty()) {
        return ReadValue(cell->second, v) && ReadValue(c.low, low) && ReadValue(c.high, high) && v >= low &&
               v <= high;
    }
    for (const std::string& value : c.values) {
        // Exact text comes first and settles plain words. The numeric comparison after it is for
        // the report's format: a cell 3 meets the printed 3.00 because both read as 3.
        if (value == cell->second) return true;
        if (ReadValue(value, low) && ReadValue(cell->second, v) && v == low) return true;
    }
    return false;
}

// Evaluates a printed formula's right side ("3,991.16 * B + 18,159.06", "B²  - 6.83 * B + 238.32") with
// the record's values of its letters; false when it has a form this reader does not know.
class FormulaReader {
public:
    // Only a reference to the map is kept, so the map must outlive the reader. The text is the
    // reader's own.
    FormulaReader(std::string text, const std::map<char, double>& values)
        : m_text(std::move(text)), m_values(values) {}
    // Succeeds only if the expression reaches the end of the text. A leftover character means a
    // form this reader does not know, and the value must then not be used.
    bool Read(double& value) {
        if (!Expression(value)) return false;
        Blanks();
        return m_at == m_text.size();
    }

private:
    void Blanks() {
        while (m_at < m_text.size() && m_text[m_at] == ' ') ++m_at;
    }
    // Sums (level 0) of products (level 1) of factors.
    bool Expression(double& value, int level = 0) {
        // Level 0 gets its operands from level 1, and level 1 from Factor, so products are
        // finished before sums. "B²  - 6.83 * B + 238.32" with B = 10 gives 100 - 68.3 + 238.32 =
        // 270.02.
        const char* operators = level == 0 ? "+-" : "*/";
        auto operand = [&](double& v) { return level == 0 ? Expression(v, 1) : Factor(v); };
        if (!operand(value)) return false;
        for (;;) {
            Blanks();
            // A character that is no operator of this level ends the level without an error. The
            // caller deals with it: level 1 stops at a plus sign and level 0 takes it, a closing
            // parenthesis goes back to Factor, and anything else makes Read fail.
            if (m_at >= m_text.size() || !std::strchr(operators, m_text[m_at])) return true;
            const char op = m_text[m_at++];
            double next = 0;
            if (!operand(next)) return false;
            // Working from left to right into value makes the operators group to the left: 10 - 4
            // - 3 is 3, not 9.
            value = op == '+'   ? value + next
                    : op == '-' ? value - next
                    : op == '*' ? value * next
                                : value / next;
        }
    }
    bool Factor(double& value) {
        Blanks();
        if (m_at >= m_text.size()) return false;
        const char c = m_text[m_at];
        if (c == '-') {
            ++m_at;
            // The recursion takes in a following square before the sign is applied, so -B² with B
            // = 3 gives -9.
            if (!Factor(value)) return false;
            value = -value;
            return true;
        }
        if (c == '(') {
            ++m_at;
            // Starts again at the level of sums. Factor returns after the closing parenthesis, so
            // a square sign behind it is left over and Read answers false.
            if (!Expression(value)) return false;
            Blanks();
            return m_at < m_text.size() && m_text[m_at++] == ')';
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            // The run of digits, commas and points is taken as one number, and ReadValue removes
            // its commas.
            const size_t end = m_text.find_first_not_of("0123456789,.", m_at);
            if (!ReadValue(m_text.substr(m_at, end - m_at), value)) return false;
            m_at = end == std::string::npos ? m_text.size() : end;
        } else if (m_values.count(c)) {
            // Only letters the rule explained are in the map. Any other character falls through to
            // the refusal below.
            value = m_values.at(c);
            ++m_at;
        } else {
            return false;
        }
        if (m_text.compare(m_at, 2, "\xC2\xB2") == 0) {  // squared
            // The square sign is two bytes in UTF-8, so the position moves by 2. It squares just
            // the number or letter directly before it.
            value *= value;
            m_at += 2;
        }
        return true;
    }

    std::string m_text;
    const std::map<char, double>& m_values;
    // The next unread byte of m_text. The reading methods only move it forward, so one reader
    // serves for one Read.
    size_t m_at = 0;
};

// Every suspected value names rules by the numbers the report prints before them, and each of them is a
// rule that the record breaks in that field: its If part holds on the record and its Then part does not
// (for a formula: the record is one of the rule's listed deviations and differs from the formula's value).
TEST(DriverAnalysis, SuspectedValuesNameThePrintedRulesTheyBreak) {
    const std::filesystem::path sample = SamplePath();
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    const auto rows = ReadCsv(sample);
    const std::vector<std::string>& fields = rows.front();
    qrtest::ScratchDir dir;
    // The second pass goes through the same argument parser with lower limits and so checks the
    // link between findings and printed rules on another set of rules.
    for (const std::vector<std::string>& settings :
         {std::vector<std::string>{},
          std::vector<std::string>{"--min-cases", "5", "--probability", "0.9", "--max-conditions", "3"}}) {
        SCOPED_TRACE(settings.empty() ? "defaults" : "looser thresholds");
        std::vector<std::string> arguments = settings;
        // The table goes last, after the options; the parser returns it in path.
        arguments.insert(arguments.end(),
                         {"--deviations-csv", (dir / "deviations.csv").string(), sample.string()});
        std::string path, error;
        QrDriverOptions options;
        ASSERT_TRUE(QrParseDriverArguments(arguments, path, options, error)) << error;
        const QrDriverResult r = QrRunDriver(path, nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        ASSERT_FALSE(r.deviations.empty());
        std::map<int, PrintedRule> printed;
        for (PrintedRule& rule : ReadPrintedRules(r.runReport, fields))
            printed[rule.number] = std::move(rule);
        // The keys are the printed numbers, so a gap shows as fewer entries than the largest key:
        // rules 1, 2 and 4 make 3 entries against a largest number of 4.
        ASSERT_EQ(printed.size(), static_cast<size_t>(printed.rbegin()->first)) << "numbered 1, 2, ...";

        size_t formulas = 0, evaluated = 0;
        for (const QrDriverDeviation& d : r.deviations) {
            SCOPED_TRACE("record " + std::to_string(d.record) + " " + d.field);
            // Record numbers index the rows directly because the header is row 0; a number past
            // the end would read outside the table below.
            ASSERT_LT(d.record, rows.size());
            std::map<std::string, std::string> record;
            // A row cut short leaves its last fields out of the map, and Holds treats a missing
            // field like an empty cell.
            for (size_t c = 0; c < fields.size() && c < rows[d.record].size(); ++c)
                record[fields[c]] = rows[d.record][c];
            EXPECT_EQ(d.value, record[d.field]);  // the value as read
            ASSERT_FALSE(d.rules.empty());
            for (uint32_t number : d.rules) {
                SCOPED_TRACE("rule " + std::to_string(number));
                const auto found = printed.find(static_cast<int>(number));
                ASSERT_NE(found, printed.end()) << "no printed rule has that number";
                const PrintedRule& rule = found->second;
                auto allHold = [&](const std::vector<PrintedCondition>& part) {
                    // An empty part counts as holding, which suits a formula rule without
                    // conditions.
                    return std::all_of(part.begin(), part.end(),
                                       [&](const PrintedCondition& c) { return Holds(c, record); });
                };
                switch (rule.kind) {
                    case PrintedRule::IfThen:
                        EXPECT_TRUE(allHold(rule.ifPart));
                        EXPECT_FALSE(Holds(rule.thenPart, record));
                        // An if-then rule accuses the field of its Then part, so the finding has
                        // to name that one.
                        EXPECT_EQ(rule.thenPart.field, d.field);
                        break;
                    case PrintedRule::IfAndOnlyIf: {
                        const bool left = Holds(rule.ifPart[0], record), right = Holds(rule.thenPart, record);
                        // Such a rule is broken when exactly one side holds. Either side may be
                        // the wrong one, so the field is not compared here.
                        EXPECT_NE(left, right);
                        break;
                    }
                    case PrintedRule::Formula: {
                        ++formulas;
                        EXPECT_TRUE(allHold(rule.ifPart));
                        // The report's own list under the rule is the main proof for a formula;
                        // the calculation below is a second one, where the formula can be read.
                        EXPECT_NE(std::find(rule.deviations.begin(), rule.deviations.end(), d.record),
                                  rule.deviations.end());
                        // Five characters are the least for a letter, " = " and one character on
                        // the right, so the accesses at 0 and 4 below have something to read.
                        ASSERT_GE(rule.formula.size(), 5u);
                        ASSERT_EQ(rule.letters.count(rule.formula[0]), 1u) << rule.formula;
                        EXPECT_EQ(rule.letters.at(rule.formula[0]), d.field) << rule.formula;
                        std::map<char, double> values;
                        // Each letter's cell, including the one on the left side, must read as a
                        // number or date before the formula can be worked out.
                        for (const auto& [letter, field] : rule.letters)
                            ASSERT_TRUE(ReadValue(record[field], values[letter])) << field;
                        double expected = 0;
                        if (FormulaReader(rule.formula.substr(4), values).Read(expected)) {
                            ++evaluated;
                            const double actual = values[rule.formula[0]];
                            // The gap must exceed 1 per cent of the expected value, and at least
                            // 0.01. With A = 3,991.16 * B + 18,159.06 and grade 3, 30,132.54 is
                            // expected; a salary of 302,300 is off by 272,167.46, far above the
                            // limit of 301.33.
                            EXPECT_GT(std::fabs(actual - expected), 0.01 * std::max(1.0, std::fabs(expected)))
                                << rule.formula;
                        }
                        break;
                    }
                    default:
                        // Reached by a rule whose kind stayed Unconditional, which includes any
                        // wording ReadPrintedRules did not recognise.
                        ADD_FAILURE() << "a rule of one field is named";
                }
            }
        }
        // Only the default settings are held to this. Under the looser ones a formula may have a
        // form FormulaReader refuses, and the check against its value is then left out.
        if (settings.empty()) {
            EXPECT_GT(formulas, 0u) << "the sample breaks a formula rule";
            EXPECT_EQ(evaluated, formulas) << "its formulas are read back";
        }

        // The CSV list names the same rules and holds the level at full precision.
        const auto csv = ReadCsv(dir / "deviations.csv");
        ASSERT_EQ(csv.size(), r.deviations.size() + 1);
        for (size_t i = 0; i < r.deviations.size(); ++i) {
            const QrDriverDeviation& d = r.deviations[i];
            // The header has six columns, but ReadCsv yields no cell for an empty last one, so
            // five cells mean that the reason is empty.
            ASSERT_EQ(csv[i + 1].size(), 5u);
            EXPECT_EQ(csv[i + 1][2], d.value);
            // Compared for exact equality, so the list must print enough digits for the same
            // double to be read back.
            EXPECT_EQ(std::stod(csv[i + 1][3]), d.level);
            std::string rules;
            // Numbers are joined by single blanks, as in "3 7", since a comma would start a new
            // cell.
            for (uint32_t n : d.rules) rules += (rules.empty() ? "" : " ") + std::to_string(n);
            EXPECT_EQ(csv[i + 1][4], rules);
        }
    }
}

// The reports print numbers as the program's number format says, and the formula rules' coefficients are
// rounded to the same decimals: 2 by default, --digits N otherwise.
TEST(DriverAnalysis, FormulaCoefficientsArePrintedWithTheDecimalsTheyAreRoundedTo) {
    const std::filesystem::path sample = SamplePath();
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    // Over several settings, so that a coefficient whose last decimal happens to be 0 proves nothing.
    size_t roundedCoefficients = 0, lastDigitNotZero = 0;
    // A negative value stands for leaving the setting at its default, for which 2 decimals are
    // expected below.
    for (const int digits : {-1, 0, 3, 4, 5}) {
        SCOPED_TRACE(digits);
        QrDriverOptions options;
        options.digits = digits;
        const QrDriverResult r = QrRunDriver(sample.string(), nullptr, options);
        ASSERT_EQ(r.exitCode, 0) << r.error;
        const size_t decimals = digits < 0 ? 2 : static_cast<size_t>(digits);
        // The formulas' lines: "A = 3,991.16 * B + 18,159.06".
        std::stringstream in(r.runReport.substr(r.runReport.find("FORMULA RULES:")));
        size_t coefficients = 0;
        for (std::string line; std::getline(in, line);) {
            // Keeps the formula lines and skips those that explain letters: "where:" lines are
            // excluded by that word, and a line such as "B = Grade" has no "A = " in it.
            if (line.find(" = ") == std::string::npos || line.find("where:") != std::string::npos ||
                line.find("A = ") == std::string::npos)
                continue;
            const std::string formula = line.substr(line.find(" = ") + 3);
            // Walks through the numbers on the right side: "3,991.16 * B + 18,159.06" yields two,
            // each with 2 characters after its point.
            for (size_t at = 0; (at = formula.find_first_of("0123456789", at)) != std::string::npos;) {
                const size_t end = formula.find_first_not_of("0123456789,.", at);
                const std::string number = formula.substr(at, end - at);
                at = end == std::string::npos ? formula.size() : end;
                const size_t point = number.find('.');
                ++coefficients;
                // A number without a point has 0 decimals, which is what the setting 0 must give.
                EXPECT_EQ(point == std::string::npos ? 0 : number.size() - point - 1, decimals) << line;
                if (decimals > 0 && number.back() != '0') ++lastDigitNotZero;
            }
        }
        // Without a coefficient the check on decimals would not have run for this setting.
        EXPECT_GT(coefficients, 0u);
        // The setting 0 is left out of both totals because there is no last decimal to look at.
        if (decimals > 0) roundedCoefficients += coefficients;
    }
    // Rounded to as many decimals as printed: the last printed decimal is used, not a padding zero.
    EXPECT_GT(lastDigitNotZero, roundedCoefficients / 4);
}

TEST(DriverAnalysis, TheSamplesWrongSalaryBreaksItsFormulaAndIsASuspect) {
    // Salary follows Grade within a few per cent on every record but record 77 (302,300 for grade 3): one
    // formula rule over all records, no copies of it under conditions, and record 77 a suspect.
    const std::filesystem::path sample = SamplePath();
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    const QrDriverResult r = QrRunDriver(sample.string(), nullptr);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    const size_t start = r.runReport.find("FORMULA RULES:");
    ASSERT_NE(start, std::string::npos);
    // The leading newline in the search finds the heading that stands at the start of a line and
    // not the end of "FORMULA RULES:". If there is no later heading, the rest of the report is
    // taken.
    const std::string formulas = r.runReport.substr(start, r.runReport.find("\nRULES:", start) - start);
    EXPECT_EQ(r.formulaRules, 1) << formulas;
    // A formula under conditions would be printed with an If line, so this shows that no such copy
    // exists.
    EXPECT_EQ(formulas.find("If "), std::string::npos) << formulas;
    EXPECT_NE(formulas.find("A = Salary"), std::string::npos) << formulas;
    EXPECT_NE(formulas.find("B = Grade"), std::string::npos) << formulas;
    // The line breaks on both sides are part of the match: they show that 77 is the whole list,
    // not one number among others.
    EXPECT_NE(formulas.find("Deviations (records' serial numbers): \n\t77\n"), std::string::npos) << formulas;
    const auto suspect = std::find_if(r.deviations.begin(), r.deviations.end(),
                                      [](const QrDriverDeviation& d) { return d.record == 77; });
    ASSERT_NE(suspect, r.deviations.end()) << r.runReport;
    EXPECT_EQ(suspect->field, "Salary");
    // The finding carries the cell as it stands in the table, without the thousands comma the
    // report would print.
    EXPECT_EQ(suspect->value, "302300");
    EXPECT_GT(suspect->level, 0.99);
}

// Goes through the argument parser instead of filling the options by hand, so the test covers the
// way from the words of a command line to the results of the run.
TEST(DriverAnalysis, RuleKindOptionsReachTheSearch) {
    const std::filesystem::path sample = SamplePath();
    ASSERT_TRUE(std::filesystem::exists(sample)) << sample;
    std::string path, error;
    QrDriverOptions options;
    ASSERT_TRUE(
        QrParseDriverArguments({"--no-linear", "--no-hyperbola", "--no-multiparameters", "--no-percentage",
                                "--no-spelling", "--min-cases", "10", sample.string()},
                               path, options, error))
        << error;
    const QrDriverResult r = QrRunDriver(path, nullptr, options);
    ASSERT_EQ(r.exitCode, 0) << r.error;
    EXPECT_EQ(r.minCases, 10u);
    EXPECT_EQ(r.formulaRules, 0);
    EXPECT_TRUE(r.spelling.empty());
    // If-then rules must still be found, which shows that the empty results above come from the
    // switches and not from a search that found nothing at all.
    EXPECT_GT(r.ifThenRules, 0);

    // Each list must be refused by the parser itself, before any table is opened, and with a
    // message. The file t.csv need not exist.
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--probability", "2", "t.csv"},
                                                {"--min-cases", "2", "t.csv"},
                                                {"--rules", "some", "t.csv"},
                                                {"--save-deviations", "t.csv"},
                                                {"--case-limit", "0", "t.csv"}}) {
        QrDriverOptions ignored;
        EXPECT_FALSE(QrParseDriverArguments(bad, path, ignored, error)) << bad[0];
        EXPECT_FALSE(error.empty()) << bad[0];
    }
}

// The sample with a column Amount of Salary / 100, one record's amount near the largest double: the
// deviation is finite and not 0, the intervals finite, and the saved document opens with its results.
TEST(DriverAnalysis, AnAmountNearTheLargestDoubleIsSavedAndOpensWithItsResults) {
    const std::vector<std::vector<std::string>> rows = ReadCsv(SamplePath());
    const size_t salary =
        static_cast<size_t>(std::find(rows[0].begin(), rows[0].end(), "Salary") - rows[0].begin());
    ASSERT_LT(salary, rows[0].size());
    qrtest::ScratchDir dir;
    // The square of each amount is past the largest double, about 1.8e308: even 1e155 squared is
    // 1e310. A plain sum of squares would become infinite, and the deviation with it.
    for (const char* huge : {"1e+156", "1e+300", "1e+155"}) {
        SCOPED_TRACE(huge);
        std::string csv;
        for (size_t r = 0; r < rows.size(); ++r) {
            // Each cell brings its own comma, so the new last column can be appended directly
            // after them.
            for (const std::string& cell : rows[r]) csv += cell + ",";
            if (r == 0) {
                csv += "Amount\n";
            } else if (r == 88) {
                csv += std::string(huge) + "\n";
            } else {
                char amount[64];
                // Two decimals keep the column in proportion to Salary: 30010 gives 300.10. The
                // one huge amount is then the only value out of line with the rest.
                std::snprintf(amount, sizeof amount, "%.2f", std::stod(rows[r][salary]) / 100);
                csv += std::string(amount) + "\n";
            }
        }
        const std::filesystem::path table = dir / "amount.csv";
        // The stream is a temporary that ends with this statement, so the file is complete before
        // the driver opens it. Each pass writes over the file of the pass before.
        std::ofstream(table, std::ios::binary | std::ios::trunc) << csv;
        QrDriverOptions options;
        options.saveDocument = (dir / "amount.qnl").string();
        const QrDriverResult run = QrRunDriver(table.string(), nullptr, options);
        ASSERT_EQ(run.exitCode, 0) << run.error;
        const auto amount = std::find_if(run.fields.begin(), run.fields.end(),
                                         [](const QrDriverField& f) { return f.name == "Amount"; });
        ASSERT_NE(amount, run.fields.end());
        // Both halves matter: an overflow would show as an infinite value, and a deviation of 0
        // would claim that the amounts do not vary.
        EXPECT_TRUE(std::isfinite(amount->deviation) && amount->deviation > 0) << amount->deviation;
        EXPECT_GT(amount->intervals, 1);

        const QrDriverResult loaded = QrRunDriver(options.saveDocument, nullptr);
        ASSERT_EQ(loaded.exitCode, 0) << loaded.error;
        EXPECT_TRUE(loaded.analysed);
        EXPECT_EQ(loaded.ifThenRules, run.ifThenRules);
        EXPECT_EQ(loaded.formulaRules, run.formulaRules);
        const auto reopened = std::find_if(loaded.fields.begin(), loaded.fields.end(),
                                           [](const QrDriverField& f) { return f.name == "Amount"; });
        ASSERT_NE(reopened, loaded.fields.end());
        // Exact equality is meant, as the document has to give back the same double.
        EXPECT_EQ(reopened->deviation, amount->deviation);

        // Earlier versions saved such a deviation as 0, its sum of squares past the largest double: their
        // documents open with their results as well.
        std::string bytes;
        {
            std::ifstream in(options.saveDocument, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        std::string deviation(8, '\0'), zero(8, '\0');
        // The bytes are copied as the double lies in memory, and the search below relies on the
        // document holding it in the same form.
        std::memcpy(deviation.data(), &amount->deviation, 8);
        size_t replaced = 0;
        // Replaces each occurrence and goes on after its 8 bytes, counting the replacements.
        for (size_t at = bytes.find(deviation); at != std::string::npos;
             at = bytes.find(deviation, at + 8), ++replaced)
            bytes.replace(at, 8, zero);
        // If the deviation were not found, the document would be unchanged and the run below would
        // prove nothing.
        ASSERT_GT(replaced, 0u);
        qrtest::ResealDocument(bytes);
        const std::filesystem::path earlier = dir / "earlier.qnl";
        std::ofstream(earlier, std::ios::binary | std::ios::trunc) << bytes;
        const QrDriverResult old = QrRunDriver(earlier.string(), nullptr);
        EXPECT_EQ(old.exitCode, 0) << old.error;
        EXPECT_EQ(old.formulaRules, run.formulaRules);
    }
}

// The first line of each numbered rule in a report, its number left out.
std::vector<std::string> RuleHeads(const std::string& report) {
    std::vector<std::string> heads;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
        // In "12)" with a tab and "If Age", the first non-digit is at 2, and the text kept starts
        // at 4. Position 0 means there is no number, and npos an empty line or one of digits
        // alone. Rules with the same first line give equal entries.
        const size_t digits = line.find_first_not_of("0123456789");
        if (digits > 0 && digits != std::string::npos && line.compare(digits, 2, ")\t") == 0)
            heads.push_back(line.substr(digits + 2));
    }
    return heads;
}

// A document saved by an earlier version whose if-then rules have error probabilities within the 1e-7 band
// of their neighbours but not of each other (a staircase from 1e-7 to 1e-6 next to rules of almost 0):
// ordered by significance, the rules keep the numbers that version gave them. A document saved and
// reopened now lists its rules as the run did.
TEST(DriverAnalysis, ASavedDocumentsRulesKeepTheirNumbersWhenOpened) {
    qrtest::ScratchDir dir;
    const std::filesystem::path fixtures = qrtest::TestsDir() / "tools" / "documents";
    const std::filesystem::path table = dir / "rules.csv";
    std::filesystem::copy_file(fixtures / "release-rules.csv", table);
    // A text file is the table its document was made from while it keeps the modification time the
    // document holds (in whole seconds): the copy gets it.
    const timespec times[2] = {{1797506184, 0}, {1797506184, 0}};
    // Has to come after the copying, since it sets the time of the copy. The nanoseconds are 0
    // because the document keeps whole seconds.
    ASSERT_EQ(::utimensat(AT_FDCWD, table.c_str(), times, 0), 0);
    // The document names the table it was saved from by its full path, after the two bytes of the form and
    // a length byte: it is pointed at the copy here.
    std::string bytes;
    {
        std::ifstream in(fixtures / "release-rules.qnl", std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(bytes.size(), 3u);
    // The cast matters for paths longer than 127 bytes, whose length would come out negative from
    // a signed char.
    const size_t savedLength = static_cast<unsigned char>(bytes[2]);
    // Confirms that the length byte was understood rightly: the last 4 characters it covers must
    // be the end of a table's name.
    ASSERT_EQ(bytes.substr(3 + savedLength - 4, 4), ".csv");
    const std::string path = table.string();
    // The new length must fit into the single byte that holds it.
    ASSERT_LT(path.size(), 255u);
    // The old length says how many bytes to take out, so it is read before the byte is
    // overwritten. The new path may be longer or shorter, and the rest of the document moves
    // accordingly.
    bytes.replace(3, savedLength, path);
    bytes[2] = static_cast<char>(path.size());
    const std::filesystem::path document = dir / "earlier.qnl";
    std::ofstream(document, std::ios::binary | std::ios::trunc) << bytes;

    QrDriverOptions options;
    // Fixes the number format so that the heads can be compared as text: a point for decimals and
    // no thousands mark, as in 96736.00.
    options.decimal = ".";
    options.thousands = "none";
    const QrDriverResult opened = QrRunDriver(document.string(), nullptr, options);
    ASSERT_EQ(opened.exitCode, 0) << opened.error;
    // The order is what is tested: each place in this list is a rule's place in the report. The
    // line that appears twice belongs to two rules with the same If part.
    const std::vector<std::string> saved = {
        "If Age is 8.00 ... 17.00 (average = 12.50 )",
        "If Age is 18.00 ... 28.00 (average = 23.00 )",
        "If Age is 29.00 ... 38.00 (average = 33.50 )",
        "If Age is 39.00 ... 49.00 (average = 44.00 )",
        "If Age is 81.00 ... 90.00 (average = 85.50 )",
        "If Age is 108.00 ... 119.00 (average = 113.50 )",
        "If Age is 108.00 ... 119.00 (average = 113.50 )",
        "If NumberOfLives is 96736.00 ... 99059.00 (average = 98129.07 )",
        "If NumberOfLives is 99080.00 ... 100000.00 (average = 99302.18 )",
        "If NumberOfLives is 78475.00 ... 89317.00 (average = 84531.68 )",
        "If DeathProb is 0.44 ... 0.90 (average = 0.65 )",
        "If  Age is 60.00 ... 69.00",
        "If  DeathProb is 0.01 ... 0.02",
        "If  DeathProb is 0.44 ... 0.90",
        "If  NumberOfLives is 0.00 ... 5706.00",
        "If  DeathProb is 0.02 ... 0.43",
        "If  Age is 70.00 ... 80.00",
    };
    EXPECT_EQ(RuleHeads(opened.runReport), saved);

    options.saveDocument = (dir / "now.qnl").string();
    const QrDriverResult run = QrRunDriver(table.string(), nullptr, options);
    ASSERT_EQ(run.exitCode, 0) << run.error;
    // The options are used again for opening, with the same number format but without saving over
    // the document that is being opened.
    options.saveDocument.clear();
    const QrDriverResult reopened = QrRunDriver((dir / "now.qnl").string(), nullptr, options);
    ASSERT_EQ(reopened.exitCode, 0) << reopened.error;
    // Two empty lists would be equal too, and a single rule has no order to keep, so more than one
    // is required.
    EXPECT_GT(RuleHeads(run.runReport).size(), 1u);
    EXPECT_EQ(RuleHeads(reopened.runReport), RuleHeads(run.runReport));
}

}  // namespace
