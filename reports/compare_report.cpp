/*
 * Builds the rule similarity report as text and formatting codes appended to a CQrPrintInfo.
 * WriteSimilarityReport sets the tab stops, opens the document, has the body written and turns
 * memory failures into a false result. The body runs strictly from top to bottom: title, first
 * file, sample, field table. One value travels between the parts: the matching rate from the first
 * file's part is handed to the sample's part, which prints the ratio of the two rates. The small
 * helpers before them work out rates, ratios and shortened field names without touching the
 * target.
 */
#include "reports/compare_report.h"

#include <cstdio>
#include <iterator>
#include <new>
#include <string>
#include <utility>

#include "common/exceptions.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "model/printinfo.h"

namespace {

// The tab stops of the report, in twips.
constexpr uint32_t kTabStops[] = {720, 3600, 5040, 6400, 8000};
// Lengths count characters, not bytes. A longer name is cut to 15 characters plus "...", 18 in
// all, so a shortened text is always longer than a name kept whole and cannot equal one.
constexpr size_t kLongestWholeName = 17;
constexpr size_t kShortenedLength = 15;

// The characters of a UTF-8 text, each one whole sequence (a stray byte counts as one character).
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> characters;
    // The loop ends only because each call returns a position beyond i; a result equal to i would
    // append empty pieces without end.
    for (size_t i = 0; i < text.size();) {
        const size_t end = QrUtf8NextChar(text, i);
        characters.push_back(text.substr(i, end - i));
        i = end;
    }
    return characters;
}

std::string Join(std::vector<std::string>::const_iterator first,
                 std::vector<std::string>::const_iterator last) {
    std::string text;
    for (; first != last; ++first) text += *first;
    return text;
}

bool Taken(const std::vector<std::string>& shortened, const std::string& name) {
    for (const std::string& earlier : shortened)
        if (earlier == name) return true;
    return false;
}

void LineEnd(CQrPrintInfo& target) {
    target.AppendBreak(1);
}

}  // namespace

// Percentage of the rules that do have a match, cut down to a whole number: 3 rules with 1
// unmatched give 200 / 3 = 66, and 999 matched of 1000 give 99, not 100. No rules count as 0,
// which also avoids dividing by zero.
int32_t QrMatchingRate(int32_t rules, int32_t rulesWithoutMatch) {
    if (rules <= 0) return 0;
    // The product is taken in 64 bits, since 100 times a count above about 21 million would
    // overflow 32 bits.
    return static_cast<int32_t>(100LL * (static_cast<int64_t>(rules) - rulesWithoutMatch) / rules);
}

// Works on the two whole-number rates, not on the rule counts, so it carries their rounding: 50
// and 66 give "0.76". A zero r1 has no ratio and gives "n/a".
std::string QrSimilarityRatioText(int32_t r2, int32_t r1) {
    if (r1 == 0) return "n/a";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(r2) / static_cast<double>(r1));
    return text;
}

// Returns one text per name in the same order, which the field table relies on to index by row.
// The result for a name depends on those before it, so the whole list has to be passed at once.
// Names short enough are kept as they are, even when repeated.
std::vector<std::string> QrShortenFieldNames(const std::vector<std::string>& names) {
    std::vector<std::string> shortened;
    shortened.reserve(names.size());
    for (const std::string& name : names) {
        const std::vector<std::string> characters = Characters(name);
        const size_t n = characters.size();
        if (n <= kLongestWholeName) {
            shortened.push_back(name);
            continue;
        }
        // Say two names share their first 15 characters: the second becomes 14 characters, "..."
        // and its last one, then 13 and the last two, and so on. The length stays 18. The attempts
        // stop at 3 in front and 12 at the end, and that last text is used even if it is taken
        // too.
        std::string text = Join(characters.begin(), characters.begin() + kShortenedLength) + "...";
        // A clash is told apart by the name's ending: one character moves from the front to the end at
        // each further clash.
        for (size_t k = kShortenedLength - 1, m = 1; Taken(shortened, text) && k > 2; --k, ++m)
            text = Join(characters.begin(), characters.begin() + static_cast<std::ptrdiff_t>(k)) + "..." +
                   Join(characters.end() - static_cast<std::ptrdiff_t>(m), characters.end());
        shortened.push_back(std::move(text));
    }
    return shortened;
}

namespace {

void AppendNumber(CQrPrintInfo& target, int64_t value) {
    target.AppendText(std::to_string(value));
}

// The report's title and the caller's heading.
void WriteSimilarityTitle(CQrPrintInfo& target, const std::string& heading) {
    target.AppendText(target.BoldOn());
    target.AppendText(target.ItalicOn());
    target.AppendResourceString(IDS_QR_SIMILARITY_TITLE);
    target.AppendText(target.ItalicOff());
    target.AppendText(target.BoldOff());
    LineEnd(target);
    if (!heading.empty()) {
        target.AppendText(target.BoldOn());
        target.AppendCString(heading);
        target.AppendText(target.BoldOff());
        LineEnd(target);
    }
}

// The first file's part: its records and both parts' rules, and the matching rate of the second part's
// rules, which it answers.
int32_t WriteFirstFilePart(CQrPrintInfo& target, const QrSimilarityPart& first,
                           const QrSimilarityPart& second) {
    auto text = [&](uint32_t id) { target.AppendResourceString(id); };
    text(IDS_QR_SIMILARITY_FIRST_FILE);
    target.AppendCString(first.sourceName);
    LineEnd(target);
    text(IDS_QR_SIMILARITY_DIVIDED);
    target.AppendBreak(2);
    AppendNumber(target, first.records);
    text(IDS_QR_SIMILARITY_RECORDS);
    LineEnd(target);
    text(IDS_QR_SIMILARITY_THERE_ARE);
    target.AppendBreak(2);
    AppendNumber(target, first.rules);
    text(IDS_QR_SIMILARITY_IN_FIRST);
    target.AppendCString(first.title);
    LineEnd(target);
    text(IDS_QR_SIMILARITY_THERE_ARE);
    target.AppendBreak(2);
    AppendNumber(target, second.rules);
    text(IDS_QR_SIMILARITY_IN_SECOND);
    target.AppendCString(second.title);
    LineEnd(target);
    // The line naming the saved file appears only when the second part has a file name.
    if (!second.file.empty()) {
        text(IDS_QR_SIMILARITY_SAVED_AS);
        target.AppendCString(second.file);
        LineEnd(target);
    }
    // The rate is returned as well as printed, so the ratio in the sample's part uses exactly the
    // number shown here.
    const int32_t r1 = QrMatchingRate(second.rules, second.rulesWithoutMatch);
    text(IDS_QR_SIMILARITY_RATE);
    target.AppendBreak(2);
    AppendNumber(target, r1);
    text(IDS_QR_SIMILARITY_PERCENT);
    LineEnd(target);
    return r1;
}

// The sample's part: its records and rules, its matching rate and the ratio of the two rates.
void WriteSamplePart(CQrPrintInfo& target, const QrSimilarityPart& sample, uint32_t subFilesMinCases,
                     int32_t r1) {
    auto text = [&](uint32_t id) { target.AppendResourceString(id); };
    text(IDS_QR_SIMILARITY_SECOND_FILE);
    target.AppendCString(sample.sourceName);
    LineEnd(target);
    text(IDS_QR_SIMILARITY_SAMPLE);
    target.AppendBreak(2);
    AppendNumber(target, sample.records);
    text(IDS_QR_SIMILARITY_SELECTED);
    LineEnd(target);
    text(IDS_QR_SIMILARITY_THERE_ARE2);
    target.AppendBreak(2);
    AppendNumber(target, sample.rules);
    text(IDS_QR_SIMILARITY_IN_SAMPLE);
    target.AppendCString(sample.title);
    LineEnd(target);
    // Rules found with other minimum numbers of cases match less for that alone: the report says so.
    if (sample.minCases != subFilesMinCases && sample.minCases != 0 && subFilesMinCases != 0) {
        // The loaded text carries the markers "%1" and "%2", replaced by the sub-files' and the
        // sample's minimum. A marker absent from the text is skipped, and only its first
        // occurrence is filled in.
        std::string line = QrLoadString(IDS_QR_SIMILARITY_MIN_CASES);
        for (const auto& [marker, value] :
             {std::pair{"%1", subFilesMinCases}, std::pair{"%2", sample.minCases}})
            if (const size_t at = line.find(marker); at != std::string::npos)
                line.replace(at, 2, std::to_string(value));
        target.AppendCString(line);
        LineEnd(target);
    }
    const int32_t r2 = QrMatchingRate(sample.rules, sample.rulesWithoutMatch);
    text(IDS_QR_SIMILARITY_RATE_BOTH);
    target.AppendBreak(2);
    AppendNumber(target, r2);
    text(IDS_QR_SIMILARITY_PERCENT);
    LineEnd(target);
    text(IDS_QR_SIMILARITY_RATIO);
    target.AppendBreak(2);
    // The line shows both rates and their quotient, for example "50/66 = 0.76", or "50/0 = n/a"
    // when nothing matched in the first part.
    AppendNumber(target, r2);
    target.AppendText("/");
    AppendNumber(target, r1);
    target.AppendText(" = ");
    target.AppendText(QrSimilarityRatioText(r2, r1));
    LineEnd(target);
}

// The table of the fields, their names shortened to fit, the last row underlined.
void WriteFieldTable(CQrPrintInfo& target, const std::vector<QrSimilarityFieldRow>& fields) {
    target.AppendResourceString(IDS_QR_SIMILARITY_FIELDS);
    LineEnd(target);
    target.AppendText(target.HighlightCode("1"));
    target.AppendText(target.UnderlineOn());
    target.AppendText("No.");
    target.AppendBreak(0);
    target.AppendResourceString(IDS_QR_SIMILARITY_FIELD_NAME);
    // Six columns with five separators, one for each entry of kTabStops. A column added here needs
    // a tab stop and a value in the rows below.
    target.AppendText("\tRules 1\tRules 2\tMatching Rules\tMatching Values");
    target.AppendText(target.UnderlineOff());
    target.AppendText(target.HighlightOffCode());
    LineEnd(target);

    // The names are gathered before any row is written, because clashes can only be settled over
    // the list.
    std::vector<std::string> names;
    names.reserve(fields.size());
    for (const QrSimilarityFieldRow& row : fields) names.push_back(row.name);
    const std::vector<std::string> shortened = QrShortenFieldNames(names);
    for (size_t i = 0; i < fields.size(); ++i) {
        const QrSimilarityFieldRow& row = fields[i];
        const bool last = i + 1 == fields.size();
        if (last) target.AppendText(target.UnderlineOn());
        target.AppendText(target.LeftToRightCode());
        AppendNumber(target, static_cast<int64_t>(i) + 1);
        target.AppendText(".");
        target.AppendText(target.RightToLeftCode());
        target.AppendBreak(0);
        target.AppendCString(shortened[i]);
        // The order of the counts must follow the headings: Rules 1, Rules 2, Matching Rules,
        // Matching Values.
        for (int32_t count : {row.rules1, row.rules2, row.matching, row.valueCount}) {
            target.AppendBreak(0);
            AppendNumber(target, count);
        }
        if (last) target.AppendText(target.UnderlineOff());
        LineEnd(target);
    }
}

}  // namespace

void WriteSimilarityReportText(CQrPrintInfo& target, const std::string& heading,
                               const QrSimilarityReportData& data) {
    WriteSimilarityTitle(target, heading);
    const int32_t r1 = WriteFirstFilePart(target, data.first, data.second);
    WriteSamplePart(target, data.sample, data.second.minCases, r1);
    WriteFieldTable(target, data.fields);
}

// Returns false when memory runs out or the target reports a failure; other exceptions pass to the
// caller. After an exception the document is not ended or flushed, so the target may hold part of
// a report.
bool WriteSimilarityReport(CQrPrintInfo& target, const std::string& heading,
                           const QrSimilarityReportData& data) {
    try {
        target.ReserveLines(20);
        // The stops are filled in first and then applied, before the document begins.
        target.GetTabStops().assign(std::begin(kTabStops), std::end(kTabStops));
        target.ApplyTabStops();
        target.BeginDocument();
        WriteSimilarityReportText(target, heading, data);
        target.EndDocument();
        target.Flush();
    } catch (const CMemoryException&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Failures the target records without throwing are seen only here, after the flush.
    return !target.IsFailed();
}
