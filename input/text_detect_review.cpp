#include "input/text_detect_review.h"

#include <algorithm>

#include "common/intl.h"
#include "common/utf8.h"

namespace {

class CColumnFinder {
public:
    CColumnFinder(CTextRecordEngine& engine, const CTextLayoutGuess& guess,
                  const std::function<bool(const std::string&)>& kindGiven, CTextColumnsFound& found)
        : m_engine(engine),
          m_settings(engine.Settings()),
          m_guess(guess),
          m_kindGiven(kindGiven),
          m_found(found) {}

    void Run() {
        // The lines before the table are skipped. The field-name record is marked before the passes so
        // that its texts do not count in the kinds and the fields of the other records are compared with
        // it; the columns are named from it once they exist.
        for (uint32_t line : m_guess.skippedLines)
            if (line < m_engine.GetPhysicalRecordCount()) m_settings.AddSkippedRecord(line);
        if (m_guess.header) m_engine.SetFieldNameRecord(true);
        if (m_engine.GetDataRecordCount() == 0) {
            m_found.outcome = CTextColumnsFound::kNoRecords;
            return;
        }
        if (!Detect()) return;
        if (!m_guess.encodingNote.empty()) m_found.notes.push_back(m_guess.encodingNote);
        for (const std::string& note : m_guess.notes) m_found.notes.push_back(note);
        SkipLinesBreakingKinds();
        if (m_found.outcome != CTextColumnsFound::kFound) return;
        SettleKinds();
        CTextRecordEngine::CRaggedRecords ragged = m_engine.RaggedRecords();
        // The records of a short field-name line over row numbers have the one field more it leaves out.
        if (!m_guess.namesAfterRowNumbers.empty() && ragged.mostFields == ragged.headerFields + 1)
            ragged.more = 0;
        for (std::string& note : QrRaggedRecordsNotes(ragged)) m_found.notes.push_back(std::move(note));
        // A column whose guessed lines read both ways is read the other way when a record further down
        // reads only so: when that way fewer of its values are no dates.
        std::vector<CTextRecordEngine::CInvalidDates> invalid = m_engine.FindInvalidDates();
        std::vector<CTextRecordEngine::CInvalidDates> turned;
        for (const CTextRecordEngine::CInvalidDates& dates : invalid) {
            auto both = std::find_if(m_bothOrders.begin(), m_bothOrders.end(),
                                     [&](const CBothOrders& b) { return b.column == dates.column; });
            if (both == m_bothOrders.end()) continue;
            TurnOrder(dates.column);
            turned.push_back(dates);
        }
        if (!turned.empty()) {
            std::vector<CTextRecordEngine::CInvalidDates> after = m_engine.FindInvalidDates();
            for (const CTextRecordEngine::CInvalidDates& before : turned) {
                auto now = std::find_if(after.begin(), after.end(),
                                        [&](const auto& d) { return d.column == before.column; });
                auto both = std::find_if(m_bothOrders.begin(), m_bothOrders.end(),
                                         [&](const CBothOrders& b) { return b.column == before.column; });
                if (now == after.end() || now->count < before.count) {
                    both->note = both->turnedNote;
                    continue;
                }
                TurnOrder(before.column);
                *now = before;
            }
            invalid = std::move(after);
        }
        // A date column with a few values that are no dates (as a number column's strays) reads them as
        // empty, and the reading names and lists them; with more it is read as text, so that no value is
        // lost, and a note says why.
        std::vector<size_t> columns;
        for (const CTextRecordEngine::CInvalidDates& dates : invalid)
            if (!KindGiven(m_settings.GetField(dates.column).m_strName)) columns.push_back(dates.column);
        const std::vector<CTextRecordEngine::CColumnValues> values = m_engine.CountColumnValues(columns);
        for (const CTextRecordEngine::CInvalidDates& dates : invalid) {
            C_ASCII_Field& column = m_settings.GetField(dates.column);
            if (KindGiven(column.m_strName)) continue;
            auto all = std::find_if(values.begin(), values.end(),
                                    [&](const auto& v) { return v.column == dates.column; });
            const uint64_t filled = all == values.end() ? 0 : all->numbers + all->texts;
            if (filled > dates.count && filled - dates.count >= kStrayShare * dates.count) continue;
            column.m_nKind = kAsciiCategorical;
            m_found.notes.push_back(QrInvalidDatesNote(column.m_strName, dates));
            std::erase_if(m_bothOrders, [&](const CBothOrders& b) { return b.column == dates.column; });
        }
        for (const CBothOrders& both : m_bothOrders) m_found.notes.push_back(both.note);
    }

private:
    bool KindGiven(const std::string& name) const { return m_kindGiven && m_kindGiven(name); }

    // Reads date column c with day and month the other way round.
    void TurnOrder(size_t c) {
        C_ASCII_Field& column = m_settings.GetField(c);
        column.m_nKind = column.m_nKind == kAsciiDateDMY ? kAsciiDateMDY : kAsciiDateDMY;
    }

    // Finds the columns and their kinds and names them; false (with the outcome set) when it cannot.
    bool Detect() {
        // A column whose guessed lines hold texts, no dates of digits and no more numbers than texts is
        // never counted over every record (SettleKinds) nor checked for dates unless its classes make it a
        // date column: once the widths pass finds text in it, it need not keep them.
        std::vector<bool> text;
        for (const CColumnReview& column :
             QrReviewColumns(m_guess, m_engine.Regional().decimal, m_engine.Regional().thousands))
            text.push_back(column.texts > 0 && column.dateOrders == 0 && column.numbers <= column.texts);
        m_engine.SetSketchTextColumns(std::move(text));
        if (!m_engine.ComputeColumnWidths()) {
            m_found.outcome = CTextColumnsFound::kLimit;
            m_found.limitText = m_engine.LimitText();
            return false;
        }
        if (m_engine.Parse() != 1 || m_settings.CountImportedFields() == 0) {
            m_found.outcome = CTextColumnsFound::kFailed;
            return false;
        }
        if (m_guess.header) {
            m_engine.SetFieldNameRecord(false);
            m_engine.SetFieldNameRecord(true);
            // A field-name line one field short over row numbers names the fields after the first.
            const std::vector<std::string>& shifted = m_guess.namesAfterRowNumbers;
            for (size_t c = 0; !shifted.empty() && c < m_settings.GetFieldCount(); ++c)
                m_settings.GetField(c).SetName(c >= 1 && c <= shifted.size() ? shifted[c - 1]
                                                                             : std::string());
            // Columns past the field names (records with more fields) get the names of their place.
            for (size_t c = 0; c < m_settings.GetFieldCount(); ++c)
                if (m_settings.GetField(c).m_strName.empty())
                    m_settings.GetField(c).SetName("Field" + std::to_string(c + 1));
        } else {
            m_settings.SetDefaultNames();
        }
        m_found.outcome = CTextColumnsFound::kFound;
        return true;
    }

    // A units line directly under the field names (also one that leaves columns of numbers without a unit
    // empty) and lines that break the kinds of the columns below the names (comments, the names repeated)
    // are skipped, and the columns found again without them.
    void SkipLinesBreakingKinds() {
        const char32_t decimal = m_engine.Regional().decimal, thousands = m_engine.Regional().thousands;
        std::vector<uint32_t> breaking;
        const int64_t units = QrUnitsLine(m_guess, m_settings.GetHeaderRecord(), decimal, thousands);
        if (units >= 0) {
            const auto line = static_cast<uint32_t>(units);
            breaking.push_back(line);
            m_settings.AddSkippedRecord(line);
            m_found.notes.push_back(
                "Line " + std::to_string(line + 1) + " " + RowText(line) +
                " under the field names holds units (text over columns of numbers) and is skipped.");
            m_guess.rows.erase(m_guess.rows.begin());
            m_guess.rowLines.erase(m_guess.rowLines.begin());
        }
        for (uint32_t line : QrLinesBreakingKinds(QrReviewColumns(m_guess, decimal, thousands))) {
            breaking.push_back(line);
            m_settings.AddSkippedRecord(line);
            m_found.notes.push_back("Line " + std::to_string(line + 1) + " " + RowText(line) +
                                    " breaks the kinds of the columns below the field names and is skipped.");
        }
        if (breaking.empty()) return;
        std::vector<std::vector<std::string>> rows;
        std::vector<uint32_t> lines;
        for (size_t i = 0; i < m_guess.rows.size(); ++i)
            if (std::find(breaking.begin(), breaking.end(), m_guess.rowLines[i]) == breaking.end()) {
                rows.push_back(std::move(m_guess.rows[i]));
                lines.push_back(m_guess.rowLines[i]);
            }
        m_guess.rows = std::move(rows);
        m_guess.rowLines = std::move(lines);
        m_settings.ClearFields();
        Detect();
    }

    // A guessed line as the notes show it: its fields joined by the delimiter.
    std::string RowText(uint32_t line) const {
        std::string text;
        std::string delimiter;
        AppendUtf8(delimiter, m_guess.delimiter);
        for (size_t i = 0; i < m_guess.rows.size(); ++i) {
            if (m_guess.rowLines[i] != line) continue;
            for (size_t k = 0; k < m_guess.rows[i].size(); ++k)
                text += (k == 0 ? "" : delimiter) + m_guess.rows[i][k];
        }
        if (text.size() > 60) text = text.substr(0, 57) + "...";
        return "\"" + text + "\"";
    }

    // What the values of the guessed lines tell of each column: a column of numbers whose other values are
    // missing markers is read as numbers, with the markers as empty values; a column of mostly numbers read
    // as text names the first value that is none; a column of dates says how it is read.
    void SettleKinds() {
        std::vector<CColumnReview> review =
            QrReviewColumns(m_guess, m_engine.Regional().decimal, m_engine.Regional().thousands);
        // Where the guessed lines are not the whole file, the columns they cannot settle alone are counted
        // over every record: a text column whose guessed values are mostly numbers (its texts may lie
        // further down, or be fewer there: the count of every record decides for every column alike), and
        // a column of numbers with missing-value markers (how many there are).
        std::vector<bool> counted(review.size(), m_guess.whole);
        if (!m_guess.whole) {
            std::vector<size_t> recount;
            for (size_t c = 0; c < review.size() && c < m_settings.GetFieldCount(); ++c) {
                const C_ASCII_Field& column = m_settings.GetField(c);
                if (KindGiven(column.m_strName) || review[c].numbers == 0 ||
                    (review[c].texts > 0 && review[c].numbers <= review[c].texts))
                    continue;
                if (column.m_nKind == kAsciiCategorical ||
                    (column.m_nKind == kAsciiNumeric && !review[c].markers.empty()))
                    recount.push_back(c);
            }
            for (const CTextRecordEngine::CColumnValues& all : m_engine.CountColumnValues(recount)) {
                CColumnReview& values = review[all.column];
                values.numbers = all.numbers;
                values.texts = all.texts;
                values.markers.assign(all.markers.begin(), all.markers.end());
                values.firstText = all.firstText;
                values.firstTextLine = static_cast<uint32_t>(all.firstTextRecord);
                counted[all.column] = true;
            }
        }
        const std::string within =
            m_guess.rowLines.empty()
                ? std::string()
                : " in the first " + std::to_string(m_guess.rowLines.back() + 1) + " lines";
        for (size_t c = 0; c < review.size() && c < m_settings.GetFieldCount(); ++c) {
            C_ASCII_Field& column = m_settings.GetField(c);
            const CColumnReview& values = review[c];
            if (KindGiven(column.m_strName)) continue;
            // Dates of digits may look like numbers to the character classes ("1.5.2012").
            if (values.dateOrders != 0 && column.m_nKind >= kAsciiCategorical &&
                column.m_nKind <= kAsciiDateMDY) {
                SettleDigitDates(c, values);
                continue;
            }
            if (column.m_nKind == kAsciiCategorical && values.texts == 0 && values.numbers > 0 &&
                !values.markers.empty())
                column.m_nKind = kAsciiNumeric;
            // A column of numbers with some written in the other convention ("12,5" among "12.3"): a clear
            // majority decides, the others are read as empty. Where the file's other columns settled the
            // decimal character, a majority written with it does, whatever the locale.
            const size_t majority = m_guess.decimal != 0 ? 1 : kClearMajority;
            if (column.m_nKind == kAsciiCategorical && values.texts > 0 && values.texts == values.otherWay &&
                values.numbers > values.otherWay && values.numbers >= majority * values.otherWay)
                column.m_nKind = kAsciiNumeric;
            // A column of numbers with a few texts among them (at most one value in ten) is read as numbers,
            // as a sheet's column is: the texts are read as empty and named with their lines.
            if (column.m_nKind == kAsciiCategorical && counted[c] && values.texts > 0 &&
                values.dateForm.empty() && values.numbers >= kStrayShare * values.texts) {
                column.m_nKind = kAsciiNumeric;
                m_found.strays.push_back(
                    {column.m_strName, values.texts, values.firstTextLine, values.firstText});
                m_found.notes.push_back(QrStrayValuesNote(m_found.strays.back(), m_guess.dialogNotes));
            }
            if (column.m_nKind == kAsciiNumeric) NoteNumberConvention(column.m_strName, values);
            if (column.m_nKind == kAsciiNumeric && !values.markers.empty()) {
                std::string markers;
                for (size_t k = 0; k < values.markers.size(); ++k) {
                    const auto& [marker, count] = values.markers[k];
                    markers += std::string(k == 0                           ? ""
                                           : k + 1 == values.markers.size() ? " and "
                                                                            : ", ") +
                               std::to_string(count) + (count == 1 ? " value '" : " values '") + marker + "'";
                }
                m_found.notes.push_back(column.m_strName + " read as numbers: " + markers +
                                        (counted[c] ? std::string() : within) +
                                        " mark missing values and are read as empty.");
            }
            if (column.m_nKind != kAsciiCategorical) continue;
            if (!values.dateForm.empty()) {
                m_found.notes.push_back(column.m_strName + " holds dates in the form " + values.dateForm +
                                        ", with the month's name, which no date form reads (--date-format "
                                        "takes digits only): it is read as text.");
            } else if (values.dateOrders == 0 && values.nonDates > 0 && values.digitDates > values.nonDates) {
                // Mostly dates, with more other values than a date column holds.
                m_found.notes.push_back(
                    column.m_strName + " read as text: " + std::to_string(values.nonDates) + " of its " +
                    std::to_string(values.digitDates + values.nonDates) + " values" +
                    (m_guess.whole ? std::string() : within) + " are no dates, more than one in " +
                    std::to_string(kStrayShare + 1) + " (the first on line " +
                    std::to_string(values.firstNonDateLine + 1) + ": '" + values.firstNonDate + "').");
            } else if (values.texts > 0 && values.numbers > values.texts) {
                // Mostly numbers, with more texts than a number column holds.
                m_found.notes.push_back(
                    column.m_strName + " read as text: " + std::to_string(values.texts) + " of its " +
                    std::to_string(values.numbers + values.texts) + " values" +
                    (counted[c] ? std::string() : within) + " are no numbers, more than one in " +
                    std::to_string(kStrayShare + 1) + " (the first on line " +
                    std::to_string(values.firstTextLine + 1) + ": '" + values.firstText + "').");
            }
        }
    }

    // The notes of a column read as numbers on how its numbers are written: values written in the other
    // convention than the file's, read as empty, with their lines; and numbers that read both ways
    // ("250,523") where no value of the file tells which, read as the settings say.
    void NoteNumberConvention(const std::string& name, const CColumnReview& values) {
        const char32_t decimal = m_engine.Regional().decimal;
        if (values.otherWay > 0) {
            const std::string mark = decimal == U',' ? "','" : "'.'";
            const std::string other = decimal == U',' ? "'.'" : "','";
            std::string lines;
            for (size_t k = 0; k < values.otherWayValues.size(); ++k)
                lines += std::string(k == 0 ? "" : ", ") +
                         std::to_string(values.otherWayValues[k].second + 1) + " (\"" +
                         values.otherWayValues[k].first + "\")";
            const bool one = values.otherWay == 1;
            m_found.notes.push_back(
                "Column \"" + name + "\" is read with " + mark + " as the decimal character, as " +
                std::to_string(values.numbers) + " of its values are written; " +
                std::to_string(values.otherWay) + (one ? " value written with " : " values written with ") +
                other + " as the decimal character " + (one ? "is" : "are") + " read as empty: line" +
                (values.otherWayValues.size() == 1 ? " " : "s ") + lines +
                (values.otherWay > values.otherWayValues.size() ? " and more." : "."));
        }
        if (values.bothWays.empty() || m_guess.decimal != 0 || m_guess.numbersGiven) return;
        const std::string& v = values.bothWays;
        // The character of the value that one reading takes as the decimal and the other as grouping.
        const char c = v.find(',') != std::string::npos ? ',' : '.';
        const bool asDecimal = static_cast<char32_t>(c) == decimal;
        std::string whole;
        for (char k : v)
            if (k != c) whole.push_back(k);
        const std::string quoted = std::string("'") + c + "'";
        const std::string grouped = "with " + quoted + " grouping thousands (\"" + v + "\" as " + whole + ")";
        const std::string fraction = "with " + quoted + " as the decimal character";
        const std::string option =
            decimal == U',' ? "--decimal . --thousands ," : "--decimal , --thousands .";
        m_found.notes.push_back(
            "Column \"" + name + "\" holds numbers such as \"" + v +
            "\" that read both ways, and no value of the file tells which: they are read " +
            (asDecimal ? fraction : grouped) + ", as the settings say; " + option + " reads them " +
            (asDecimal ? grouped : fraction) + ".");
    }

    // A column of dates written with digits alone is a date column. The order of day and month is the one
    // that reads every value; where both do (no day above 12), the date settings' order, with a note naming
    // the form that reads the column the other way. Dates followed by a time of day are read as their days,
    // with a note.
    void SettleDigitDates(size_t c, const CColumnReview& values) {
        C_ASCII_Field& column = m_settings.GetField(c);
        const std::string& pattern = QrRegional().shortDatePattern;
        const bool settingsMonthFirst = !pattern.empty() && pattern[0] == 'm';
        const bool yearFirst = (values.dateOrders & CColumnReview::kYearFirst) != 0;
        const bool dayFirstReads = (values.dateOrders & CColumnReview::kDayFirst) != 0;
        const bool monthFirstReads = (values.dateOrders & CColumnReview::kMonthFirst) != 0;
        const std::string separator(1, values.dateSeparator);
        const std::string year = values.yearDigits == 4 ? "yyyy" : "yy";
        auto form = [&](bool monthFirst) {
            return (monthFirst ? "mm" + separator + "dd" : "dd" + separator + "mm") + separator + year;
        };
        const std::string name = "Column \"" + column.m_strName + "\"";
        const std::string example = " such as \"" + values.dateExample + "\"";
        bool monthFirst = false;
        if (yearFirst) {
            column.m_nKind = kAsciiDateDMY;
        } else if (dayFirstReads && monthFirstReads) {
            // The date check of every record may still find a value that reads only the other way.
            monthFirst = settingsMonthFirst;
            m_bothOrders.push_back(
                {c,
                 name + " holds dates" + example +
                     " that read both day first and month first (no day is above 12): they are read " +
                     (monthFirst ? "month" : "day") + " first, as the date settings (" + pattern +
                     ") say; --field " + column.m_strName + "=" + (monthFirst ? "day" : "month") +
                     "-first reads them " + (monthFirst ? "day" : "month") + " first (" + form(!monthFirst) +
                     ").",
                 name + " holds dates that read only " + (!monthFirst ? "month" : "day") + " first (" +
                     form(!monthFirst) +
                     "), as a value past the first lines tells: they are read so, unlike the "
                     "date settings (" +
                     pattern + ")."});
        } else {
            monthFirst = monthFirstReads;
            if (monthFirst != settingsMonthFirst)
                m_found.notes.push_back(name + " holds dates" + example + " that read only " +
                                        (monthFirst ? "month" : "day") + " first (" + form(monthFirst) +
                                        "): they are read so, unlike the date settings (" + pattern + ").");
        }
        if (!yearFirst) column.m_nKind = monthFirst ? kAsciiDateMDY : kAsciiDateDMY;
        if (values.dateTime)
            m_found.notes.push_back(
                name + " holds dates with a time of day" + example +
                ": they are read as their days, without the time; " +
                (m_guess.dialogNotes ? "the kind Quality" : "--field " + column.m_strName + "=category") +
                " reads them as text.");
    }

    // Date columns whose guessed values read both day first and month first, read in the settings' order,
    // with the note for either outcome of the date check of every record.
    struct CBothOrders {
        size_t column;
        std::string note, turnedNote;
    };
    std::vector<CBothOrders> m_bothOrders;

    CTextRecordEngine& m_engine;
    C_ASCII_File_Settings& m_settings;
    CTextLayoutGuess m_guess;
    const std::function<bool(const std::string&)>& m_kindGiven;
    CTextColumnsFound& m_found;
};

}  // namespace

std::string QrStrayValuesNote(const CStrayValues& strays, bool dialog) {
    const bool one = strays.count == 1;
    return strays.column + " read as numbers: " + std::to_string(strays.count) +
           (one ? " value is no number and is read as empty: line "
                : " values are no numbers and are read as empty, the first on line ") +
           std::to_string(strays.firstLine + 1) + " (\"" + strays.firstText + "\"); " +
           (dialog ? "the kind Quality" : "--field " + strays.column + "=category") +
           " reads the column as text.";
}

CTextColumnsFound QrFindTextColumns(CTextRecordEngine& engine, const CTextLayoutGuess& guess,
                                    const std::function<bool(const std::string&)>& kindGiven) {
    CTextColumnsFound found;
    CColumnFinder(engine, guess, kindGiven, found).Run();
    return found;
}
