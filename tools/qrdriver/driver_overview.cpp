// The driver's overview of a source: what is learnt of each field, written as the readable overview, and
// the one-line definition of a text file.
#include <algorithm>
#include <string>
#include <vector>

#include "common/columnstring.h"
#include "common/intl.h"
#include "common/stringtable.h"
#include "common/visible_text.h"
#include "input/ascii_settings.h"
#include "input/text_chars.h"
#include "model/field.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "output/printtofile.h"
#include "tools/qrdriver/driver_parts.h"

namespace qrdriver {

namespace {

// An encoding outside the three named cases is reported as UTF-8, so a new encoding constant needs
// a case of its own here or DefinitionText will print it as UTF-8.
std::string EncodingName(uint32_t encoding) {
    switch (encoding) {
        case kEncodingOem:
            return "DOS (OEM)";
        case kEncodingAnsi:
            return "Windows-1252";
        case kEncodingUtf16:
            return "UTF-16";
        default:
            return "UTF-8";
    }
}

// Delimiters without a name of their own all become "other", so two different ones in a definition
// can't be told apart in the text.
std::string DelimiterName(char32_t c) {
    switch (c) {
        case U',':
            return "comma";
        case U';':
            return "semicolon";
        case U'\t':
            return "tab";
        case U' ':
            return "space";
        case U'|':
            return "bar";
        default:
            return "other";
    }
}

// The field's own choice list comes first: the entry at the current index is the name. The index
// is checked at both ends because it starts at -1 and is used to subscript the vector. Only when
// the field offers no valid choice does the name follow from its kind, with "?" for a kind the
// switch doesn't know.
std::string KindName(const CQrField& field) {
    std::vector<std::string> choices;
    int current = -1;
    if (field.GetKindChoices(choices, current) && current >= 0 &&
        static_cast<size_t>(current) < choices.size())
        return choices[static_cast<size_t>(current)];
    switch (field.GetKind()) {
        case QrKindNumeric:
            return QrLoadString(IDS_QR_KIND_NUMBER);
        case QrKindCategorical:
            return QrLoadString(IDS_QR_KIND_QUALITY);
        case QrKindDateNumber:
            return QrLoadString(IDS_QR_KIND_DATE);
        case QrKindDateSplit:
            return QrLoadString(IDS_QR_KIND_DATE_TYPE);
        default:
            return "?";
    }
}

// Both separators come from the regional settings, so the same value can read differently on two
// machines; text from here is for display, not for parsing back.
std::string Grouped(double value, int decimals) {
    CColumnString text;
    const QrRegionalSettings& regional = QrRegional();
    text.AppendGroupedNumber(value, regional.thousand, regional.decimal, decimals);
    return text.GetText();
}

void Line(CQrPrintInfo& out) {
    out.AppendBreak(1);
}

// Prints from the snapshot DescribeField made and never touches the field itself. The number is
// the one shown to the reader, and records is the total that the class percentages are taken of.
void WriteField(CQrPrintInfo& out, const QrDriverField& f, int number, uint32_t records) {
    out.AppendText(std::to_string(number) + ". ")
        .AppendText(out.BoldOn())
        .AppendCString(QrVisibleText(f.name));
    out.AppendText(out.BoldOff()).AppendText("  (" + f.kindName + ")");
    // "Not read" takes precedence over the rule parts. A field used in both parts gets no note.
    if (!f.used) {
        out.AppendText("  - not read");
    } else if (!f.ifUse || !f.thenUse) {
        out.AppendText(f.ifUse ? "  - If part only" : "  - Then part only");
    }
    if (f.emptyAsValue) out.AppendText("  - empty values analysed");
    Line(out);
    // These two kinds are described by their dictionary, all others by mean, deviation and
    // intervals. The same split decides which members of the snapshot are worth reading.
    if (f.kind == QrKindCategorical || f.kind == QrKindDateSplit) {
        out.AppendText("   values in the dictionary: ").AppendInt(f.dictionaryValues);
        if (f.emptyRecords) out.AppendText(", empty in ").AppendULong(f.emptyRecords).AppendText(" records");
        if (f.valueParts)
            out.AppendText(", rarer values in ").AppendInt(f.valueParts).AppendText(" value parts");
        Line(out);
    } else {
        out.AppendText("   records with a value: ").AppendULong(f.nonEmpty);
        if (f.hasStatistics)
            out.AppendText(", mean ")
                .AppendText(f.meanText)
                .AppendText(", standard deviation ")
                .AppendText(f.deviationText);
        Line(out);
        out.AppendText("   intervals: ").AppendInt(f.intervals).AppendText(", holding records: ");
        out.AppendInt(f.filledIntervals);
        Line(out);
    }
    if (f.topClasses.empty()) {
        out.AppendText("   fewer than two value classes");
        Line(out);
    } else {
        out.AppendText(f.kind == QrKindNumeric || f.kind == QrKindDateNumber ? "   most populated intervals"
                                                                             : "   most frequent values");
        out.AppendText(" (of ").AppendULong(f.classCount).AppendText(" classes):");
        Line(out);
        for (const QrDriverClass& c : f.topClasses) {
            out.AppendText("   ");
            // The width of 8 lines up the counts in a column. The format is reset straight after,
            // so that later numbers, such as the candidate conditions, are not padded too.
            out.SetFieldWidth(8).AppendULong(c.count);
            out.ResetNumberFormat();
            out.AppendText("  ");
            // Zero records would divide by zero, hence the 0.0. With 25 of 200 records the share
            // is 12.5, written "12.5%" with a point as decimal sign; that is five characters, so
            // one space goes in front. "100.0%" already fills the six.
            const double percent = records ? c.count * 100.0 / records : 0.0;
            std::string share = Grouped(percent, 1) + "%";
            if (share.size() < 6) share.insert(0, 6 - share.size(), ' ');
            out.AppendText(share).AppendText("  ").AppendCString(QrVisibleText(c.text));
            Line(out);
        }
    }
    out.AppendText("   candidate conditions: ").AppendInt(f.conditions);
    Line(out);
}

}  // namespace

// Gathers all that WriteField prints into one value. The index must be that of an existing field,
// as the pointer is dereferenced unchecked.
QrDriverField DescribeField(const CQr2InputResult& context, int index) {
    const CQrField& field = *context.GetFieldAt(index);
    QrDriverField d;
    d.name = field.GetName();
    d.kind = field.GetKind();
    d.kindName = KindName(field);
    d.used = field.GetStorePosition() >= 0;
    // The If use is a bit mask of which only the IfUseRules bits count here, while any nonzero
    // Then use is enough.
    d.ifUse = (field.GetIfUse() & CQrField::IfUseRules) != 0;
    d.thenUse = field.GetThenUse() != 0;
    d.emptyAsValue = field.GetEmptyAsValue() != 0;
    d.conditions = field.GetConditionCount();
    if (const auto* quality = dynamic_cast<const CQrQualityField*>(&field)) {
        // Entry 0 stands for the empty value: it is left out of the count, and its records are
        // reported as the empty ones. Five entries give 4 dictionary values; the max keeps a
        // dictionary with no entries at 0 instead of -1.
        d.dictionaryValues = std::max(quality->GetValueCount() - 1, 0);
        d.emptyRecords = quality->GetValueRecordCount(0);
        if (const auto* hashed = dynamic_cast<const CQrQualityHashedField*>(&field))
            if (hashed->GetParts()) d.valueParts = hashed->GetParts()->GetRowCount();
    }
    if (const auto* numeric = dynamic_cast<const CQrQuantityField*>(&field)) {
        d.nonEmpty = numeric->GetNonEmptyCount();
        // When empty values are analysed the statistics cover the records, otherwise only the
        // values.
        const CQrStatistics& stats =
            field.GetEmptyAsValue() ? numeric->StatisticsOfRecords() : numeric->StatisticsOfValues();
        d.mean = stats.m_dMean;
        d.deviation = stats.m_dDeviation;
        d.hasStatistics = context.GetStatisticsTexts(index, d.meanText, d.deviationText);
        if (const CQuantityIntervals* intervals = numeric->GetIntervals()) {
            d.intervals = intervals->GetCount();
            d.filledIntervals = intervals->GetNonEmptyCount();
        }
    }
    // The value classes as the program lists them (values with <Empty> and <The others>, or the intervals
    // that hold records), the most frequent first.
    d.classCount = field.GetClassCount(context);
    std::vector<QrDriverClass> classes;
    for (uint32_t i = 0; i < d.classCount; ++i) {
        QrDriverClass c;
        field.GetClassLine(context, static_cast<int>(i), c.count, c.text, true);
        classes.push_back(std::move(c));
    }
    // Being stable, the sort leaves classes with equal counts in the order the field lists them:
    // counts 5, 9, 9 become second, third, first.
    std::stable_sort(classes.begin(), classes.end(),
                     [](const QrDriverClass& a, const QrDriverClass& b) { return a.count > b.count; });
    // Cut only after sorting, or frequent classes late in the list would be lost. The size test
    // keeps resize from adding blank classes to a short list; classCount still tells the full
    // number.
    if (classes.size() > QrDriverField::kTopClasses) classes.resize(QrDriverField::kTopClasses);
    d.topClasses = std::move(classes);
    return d;
}

std::string WriteOverview(const CQr2InputResult& context, const QrDriverResult& r) {
    // Declared before the printer, which holds a pointer to it, so that it is destroyed after it.
    CDriverPrintContext printContext(context);
    CQrPrintToString out(&printContext);
    out.BeginOutput();
    out.BeginDocument();
    out.AppendText(out.PlainStyle());
    // A database source's name is its database, "/" and a line break, then the query that reads it: the
    // database goes on the Source line, the query on a line of its own.
    const std::string& name = context.GetSourceName();
    const std::string source = LeftOfSlashOrBreak(name);
    out.AppendText("Source: ").AppendCString(source).AppendText(" (" + r.sourceKind + ")");
    Line(out);
    std::string query;
    // Starts where the source name stopped, which relies on that name being the beginning of the
    // full one. If the source is "shop", then "shop/\r\nSELECT a\r\nFROM t" gives "SELECT a FROM
    // t": the slash is dropped only in first position, and a run of breaks makes one space, none
    // at the start.
    for (size_t i = source.size(); i < name.size(); ++i) {
        const char c = name[i];
        if (c == '\r' || c == '\n' || (i == source.size() && c == '/')) {
            if (!query.empty() && query.back() != ' ') query += ' ';
        } else {
            query += c;
        }
    }
    while (!query.empty() && query.back() == ' ') query.pop_back();
    if (!query.empty()) {
        out.AppendText("Query: ").AppendCString(query);
        Line(out);
    }
    if (!r.definition.empty()) {
        out.AppendText("Definition: ").AppendText(r.definition);
        Line(out);
    }
    // What the reading noted (values read as empty, lines skipped, kinds settled) stays with the results.
    if (!r.messages.empty()) {
        out.AppendText("Reading notes:");
        Line(out);
        for (const std::string& message : r.messages) {
            out.AppendText("  ").AppendCString(QrVisibleText(message));
            Line(out);
        }
    }
    out.AppendText("Fields: ").AppendInt(static_cast<int>(r.fields.size()));
    out.AppendText("   minimum number of cases: ").AppendULong(r.minCases);
    // The probability is kept as a fraction: 0.05 is written as 5.00%.
    out.AppendText("   minimum probability: ").AppendText(Grouped(r.probability * 100.0, 2) + "%");
    Line(out);
    Line(out);
    int number = 0;
    for (const QrDriverField& f : r.fields) {
        WriteField(out, f, ++number, r.records);
        Line(out);
    }
    out.AppendText("Total number of records: ").AppendULong(r.records);
    Line(out);
    out.EndDocument();
    out.EndOutput();
    std::string text = out.GetText();
    // Carriage returns are dropped, leaving line feeds alone to end the lines.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Builds one line such as "delimited by comma, UTF-8, field names in record 1, 12 columns".
std::string DefinitionText(const C_ASCII_File_Settings& s) {
    std::string text;
    if (s.IsDelimited()) {
        text = "delimited by ";
        std::string names;
        // Delimiter slots that are switched off are skipped; the others are joined, as in "comma
        // and tab".
        for (char32_t d : s.m_strDelimiters)
            if (d != qrtext::kDelimiterOff) names += (names.empty() ? "" : " and ") + DelimiterName(d);
        text += names.empty() ? "nothing" : names;
    } else {
        text = "fixed-width columns";
    }
    text += ", " + EncodingName(s.m_nEncoding);
    // The header record counts from zero and is negative when there is none, so 0 is shown as
    // record 1.
    text += s.GetHeaderRecord() >= 0 ? ", field names in record " + std::to_string(s.GetHeaderRecord() + 1)
                                     : ", no field-name record";
    // Only imported columns count: five fields with two left out give "3 columns".
    uint32_t imported = 0;
    for (size_t i = 0; i < s.GetFieldCount(); ++i)
        if (s.GetField(i).IsImported()) ++imported;
    text += ", " + std::to_string(imported) + " columns";
    return text;
}

}  // namespace qrdriver
