#include "tools/qrdriver/driver_core.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>

#include "app/doc.h"
#include "common/columnstring.h"
#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "database/oledb_database.h"
#include "database/oledb_reader.h"
#include "engine/algorythm.h"
#include "input/ascii_settings.h"
#include "input/database_file.h"
#include "input/file_readers.h"
#include "input/file_types.h"
#include "input/input_result.h"
#include "input/text_chars.h"
#include "input/text_reader.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"
#include "inputui/related_tables_oledb.h"
#include "model/field.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "output/printcontext.h"
#include "output/printtofile.h"

namespace {

// The program's text for a table of fewer than three records.
constexpr uint32_t kTooFewRecordsId = 61264;

// ---- guessing a new text file's definition ------------------------------------------------------------

// What the start of a text file tells about its definition.
struct TextGuess {
    uint32_t encoding = kEncodingUtf8;
    char32_t delimiter = U',';
    size_t delimiterSlot = 0;  // the definition's slot of the delimiter (comma, semicolon, space, tab, other)
    bool header = true;
    bool blanksAsOne = false;  // the blank delimits: a run of blanks is one delimiter
    bool text = true;  // false when the start holds NUL or many control bytes (a binary or damaged file)
};

// Splits a line at the delimiter outside double quotes (quotes are kept).
std::vector<std::string> SplitLine(const std::string& line, char delimiter) {
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (char c : line) {
        if (c == '"') quoted = !quoted;
        if (c == delimiter && !quoted)
            fields.emplace_back();
        else
            fields.back().push_back(c);
    }
    return fields;
}

TextGuess GuessTextDefinition(const std::string& path) {
    TextGuess guess;
    std::ifstream in(path, std::ios::binary);
    std::string sample(64 * 1024, '\0');
    in.read(sample.data(), static_cast<std::streamsize>(sample.size()));
    sample.resize(static_cast<size_t>(in.gcount()));

    if (sample.size() >= 2 && static_cast<unsigned char>(sample[0]) == 0xFF &&
        static_cast<unsigned char>(sample[1]) == 0xFE) {
        guess.encoding = kEncodingUtf16;
        // The low bytes of the 16-bit units are enough to find the delimiter and the first line.
        std::string low;
        for (size_t i = 2; i + 1 < sample.size(); i += 2) low.push_back(sample[i + 1] == 0 ? sample[i] : 'x');
        sample = low;
    } else if (sample.size() >= 3 && sample.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        sample.erase(0, 3);
    } else if (!QrUtf8IsValid(sample, true)) {  // a character may be cut by the end of the sample
        guess.encoding = kEncodingAnsi;
    }

    size_t control = 0;
    for (char c : sample) {
        const auto b = static_cast<unsigned char>(c);
        if (b == 0) control += sample.size();
        if (b < 0x20 && b != '\t' && b != '\r' && b != '\n' && b != 0x0C && b != 0x1A) ++control;
    }
    guess.text = control * 100 <= sample.size();

    std::string first = sample.substr(0, sample.find('\n'));
    if (!first.empty() && first.back() == '\r') first.pop_back();
    // The delimiter: whichever of comma, semicolon, tab and bar splits the first line most often; the blank
    // when none of them does and blanks do (a table written with blanks between its values).
    struct Candidate {
        char c;
        size_t slot;
    };
    size_t best = 0;
    // With decimal commas a comma is as likely part of a number as a delimiter: the semicolon wins a tie.
    const bool decimalComma = g_DecimalSeparator == ",";
    const Candidate comma{',', 0}, semicolon{';', 1};
    for (const Candidate k : {decimalComma ? semicolon : comma, decimalComma ? comma : semicolon,
                              Candidate{'\t', 3}, Candidate{'|', 4}}) {
        const size_t n = SplitLine(first, k.c).size() - 1;
        if (n > best) {
            best = n;
            guess.delimiter = static_cast<char32_t>(k.c);
            guess.delimiterSlot = k.slot;
        }
    }
    std::vector<std::string> entries = SplitLine(first, static_cast<char>(guess.delimiter));
    if (best == 0) {
        std::vector<std::string> words;
        for (std::string& word : SplitLine(first, ' '))
            if (!word.empty()) words.push_back(std::move(word));
        if (words.size() > 1) {
            guess.delimiter = U' ';
            guess.delimiterSlot = 2;
            guess.blanksAsOne = true;
            entries = std::move(words);
        }
    }
    // Field names: a first record whose every entry is a non-empty text that is not a number.
    for (std::string entry : entries) {
        entry = QrTrimBlanks(entry);
        if (entry.size() >= 2 && entry.front() == '"' && entry.back() == '"')
            entry = entry.substr(1, entry.size() - 2);
        if (entry.empty() || C_ASCII_File_Settings::IsNumericText(entry)) guess.header = false;
    }
    return guess;
}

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

// ---- the headless interface of the text reader --------------------------------------------------------

// Answers the text reader without windows: a new definition is completed by column detection (what the
// definition dialog's "Parse" does with "First record for fields names" as guessed), warnings are noted and
// reading continues, messages are collected, and the counter and detection boxes report to the console
// progress.
class CDriverTextReaderUi : public CHeadlessTextReaderUi {
public:
    CDriverTextReaderUi(CQrNullPercentDialog* progress, bool header, std::vector<std::string>& messages)
        : m_progress(progress), m_header(header), m_messages(messages) {}

    bool detectionFailed = false;

    bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) override {
        CHeadlessTextReaderUi::EditDefinition(settings, path);
        if (m_progress) m_progress->SetStepText("Detecting the columns", false);
        CTextRecordEngine engine(settings, this);
        engine.OpenFile(path);
        if (!engine.ComputeColumnWidths()) return false;
        // The field-name record is marked before the parse so that its texts do not count in the kinds, and
        // the columns are named from it once they exist.
        if (m_header) engine.SetFieldNameRecord(true);
        if (engine.Parse() != 1 || settings.CountImportedFields() == 0) {
            detectionFailed = true;
            return false;
        }
        if (m_header) {
            engine.SetFieldNameRecord(false);
            engine.SetFieldNameRecord(true);
        } else {
            settings.SetDefaultNames();
        }
        EndLine();
        return true;
    }
    int ShowReaderWarnings(const std::vector<CReaderWarningRow>& rows) override {
        EndLine();
        for (const CReaderWarningRow& row : rows)
            m_messages.push_back("Column \"" + row.name + "\" is read as " +
                                 (row.date ? "dates" : "numbers") + " but " + std::to_string(row.count) +
                                 " of its values are not " + (row.date ? "valid dates" : "numbers") +
                                 " (read as empty).");
        return CHeadlessTextReaderUi::ShowReaderWarnings(rows);
    }
    void ShowMessage(const std::string& text) override {
        EndLine();
        m_messages.push_back(text);
        CHeadlessTextReaderUi::ShowMessage(text);
    }
    bool SetRecordCount(uint64_t count) override {
        CHeadlessTextReaderUi::SetRecordCount(count);
        return !m_progress || m_progress->IsNotCancelled();
    }
    bool StepProgress(int percent) override { return !m_progress || m_progress->SetPercent(percent); }
    void ReportFileError(int cause, const std::string& path) override {
        EndLine();
        m_messages.push_back(ErrorMessageOf(CFileException(cause, -1, path)));
        CHeadlessTextReaderUi::ReportFileError(cause, path);
    }
    void EndLine() {
        if (auto* console = dynamic_cast<CQrConsolePercentDialog*>(m_progress)) console->EndLine();
    }

private:
    CQrNullPercentDialog* m_progress;
    bool m_header;
    std::vector<std::string>& m_messages;
};

// ---- process-wide settings for one run ----------------------------------------------------------------

// Puts the profile, message sink and text-reader interface of the run in place and the previous ones back.
class CRunEnvironment {
public:
    CRunEnvironment(Profile& profile, MessageSink& sink, CTextReaderUi& ui)
        : m_previousUi(QrGetTextReaderUi()), m_sink(sink) {
        QrSetProfile(&profile);
        QrSetTextReaderUi(&ui);
        QrRegisterFileReaders();
        QrRegisterOleDbReader();
    }
    ~CRunEnvironment() {
        QrSetTextReaderUi(m_previousUi);
        QrSetProfile(nullptr);
    }
    CRunEnvironment(const CRunEnvironment&) = delete;
    CRunEnvironment& operator=(const CRunEnvironment&) = delete;

private:
    CTextReaderUi* m_previousUi;
    ScopedMessageSink m_sink;
};

// The number characters of one run: the decimal and thousands separators are read as the program reads them
// at start-up (the profile's "intl" section, where the options' characters are put, else the user's
// locale); the date pattern and digits stay the program's own, so date columns are found as before. All of
// them are put back as they were at the end.
class CRunRegionalSettings {
public:
    CRunRegionalSettings(Profile& profile, const QrDriverOptions& options)
        : m_date(g_ShortDatePattern),
          m_thousand(g_ThousandSeparator),
          m_decimal(g_DecimalSeparator),
          m_digits(g_Digits),
          m_currencyDigits(g_CurrencyDigits) {
        if (!options.decimal.empty()) profile.WriteProfileString("intl", "sDecimal", options.decimal);
        if (!options.thousands.empty())
            profile.WriteProfileString("intl", "sThousand",
                                       options.thousands == "none" ? "" : options.thousands);
        ReadIntlSettings(profile);
        g_ShortDatePattern = m_date;
        g_Digits = m_digits;
        g_CurrencyDigits = m_currencyDigits;
    }
    ~CRunRegionalSettings() {
        g_ShortDatePattern = m_date;
        g_ThousandSeparator = m_thousand;
        g_DecimalSeparator = m_decimal;
        g_Digits = m_digits;
        g_CurrencyDigits = m_currencyDigits;
    }
    CRunRegionalSettings(const CRunRegionalSettings&) = delete;
    CRunRegionalSettings& operator=(const CRunRegionalSettings&) = delete;

private:
    std::string m_date, m_thousand, m_decimal;
    int m_digits, m_currencyDigits;
};

// The print interface's view of the context: the field list and the source name.
class CDriverPrintContext : public CQrPrintContext {
public:
    explicit CDriverPrintContext(const CQr2InputResult& context) : m_context(context) {}
    int GetFieldCount() const override { return m_context.GetFieldCount(); }
    CQrField* GetFieldAt(int position) const override { return m_context.GetFieldAt(position); }
    std::string GetSourceName() const override { return m_context.m_strSourceName; }
    CQrPrintProgress* GetPrintProgress() const override { return nullptr; }

private:
    const CQr2InputResult& m_context;
};

// A progress box the document lends to the context for one worker: it passes every call on to the
// driver's console progress and keeps its cancel.
class CDriverProgressBox : public CQrNullPercentDialog {
public:
    CDriverProgressBox(CQrNullPercentDialog* target, std::string step)
        : m_target(target), m_step(std::move(step)) {}
    bool Open() override {
        if (m_target) m_target->SetStepText(m_step, false);
        return true;
    }
    bool SetPercent(int percent) override { return Pass(!m_target || m_target->SetPercent(percent)); }
    bool ContinueStep() override { return Pass(!m_target || m_target->ContinueStep()); }
    bool IsNotCancelled() override { return Pass(!m_target || m_target->IsNotCancelled()); }
    void SetStepText(const std::string& text, bool keepPercent) override {
        if (m_target) m_target->SetStepText(text, keepPercent);
    }
    void GetStepText(std::string& text) override {
        if (m_target) m_target->GetStepText(text);
    }

private:
    bool Pass(bool going) {
        if (!going || IsCancelled()) {
            MarkCancelled();
            return false;
        }
        return true;
    }
    CQrNullPercentDialog* m_target;
    std::string m_step;
};

// The document's windows as the driver has them: progress on the console, the run report into a string.
class CDriverDocServices : public CQrDocServices {
public:
    explicit CDriverDocServices(CQrNullPercentDialog* progress) : m_progress(progress) {}
    std::unique_ptr<CQrNullPercentDialog> MakeProgressBox(QrProgressKind kind) override {
        return std::make_unique<CDriverProgressBox>(
            m_progress, kind == QrProgressKind::Reading ? "Reading" : "Calculating");
    }

private:
    CQrNullPercentDialog* m_progress;
};

// The analysis settings of the command line, over those of the profile.
void ApplyAnalysisOptions(CQr2InputResult& context, const QrDriverOptions& options) {
    if (options.minCases >= 0) context.m_nMinCases = static_cast<uint32_t>(options.minCases);
    if (options.probability >= 0) context.m_dProbability = options.probability;
    if (options.accuracy >= 0) context.m_dAccuracy = options.accuracy;
    if (options.rulesChoice >= 0) context.m_nRulesChoice = options.rulesChoice;
    if (options.maxConditions >= 0) context.m_reportWords[8] = options.maxConditions;
    CQrOptionInfo& o = context.m_info.m_options;
    for (const auto& [name, value] : options.ruleOptions) {
        int32_t* member = name == "LinearB"          ? &o.m_bLinear
                          : name == "ParabolaB"      ? &o.m_bParabola
                          : name == "MultiParamB"    ? &o.m_bMultiParam
                          : name == "PercB"          ? &o.m_bPercentage
                          : name == "IntervalB"      ? &o.m_bInterval
                          : name == "SimpleB"        ? &o.m_bSimple
                          : name == "DateCompB"      ? &o.m_bDateComp
                          : name == "StartWB"        ? &o.m_bStartsWith
                          : name == "QAQB"           ? &o.m_bSpelling
                          : name == "DevRB"          ? &o.m_bOutstanding
                          : name == "LargeDev"       ? &o.m_bLargeDev
                          : name == "CaseDev"        ? &o.m_bCaseDev
                          : name == "CaseLimit"      ? &o.m_nCaseLimit
                          : name == "BRulesInDevs"   ? &o.m_bFilterFalseAlarms
                          : name == "MinRulesInDevs" ? &o.m_nMinRulesInDevs
                                                     : nullptr;
        if (member) *member = value;
    }
    o.Clamp();
    context.Validate();
}

// The results of the document as the driver lists them.
void CollectResults(CQrDoc& doc, QrDriverResult& r) {
    CQrAlgorythm* run = doc.GetResults();
    if (!run) return;
    CQr2InputResult& context = doc.GetContext();
    r.analysed = true;
    r.ifThenRules = run->GetIfThenRuleCount();
    r.formulaRules = run->GetFormulaRuleCount();
    {
        CDriverPrintContext printContext(context);
        CQrPrintToString target(&printContext);
        run->PrintReport(target, nullptr);
        r.runReport = target.GetText();
        r.runReport.erase(std::remove(r.runReport.begin(), r.runReport.end(), '\r'), r.runReport.end());
    }
    CQrDatabaseFile* reader = context.GetReader();
    auto recordTexts = [&](uint32_t record) {
        std::vector<std::string> texts;
        if (reader) reader->GetRecordFieldTexts(texts, context.GetReadingTarget(), record, true);
        return texts;
    };
    auto fieldName = [&](int position) {
        const CQrField* field = context.GetFieldAt(position);
        return field ? field->GetName() : std::string();
    };
    const CQrDeviationsSummary& summary = run->GetDeviationsSummary();
    const std::vector<int>& index = summary.GetIndex();
    for (size_t i = 0; i < index.size(); ++i) {
        const CQrRecordSummary& entry = summary.GetAtIndex(static_cast<int>(i));
        if (entry.level <= 0.5) continue;
        QrDriverDeviation d;
        d.record = entry.recordNumber;
        d.field = fieldName(entry.field);
        const std::vector<std::string> texts = recordTexts(entry.recordNumber);
        if (entry.field < texts.size()) d.value = texts[entry.field];
        d.level = entry.level;
        for (const CQrRuleRef& rule : entry.rules)
            if (rule.IsShown()) d.rules.push_back(rule.number);
        r.deviations.push_back(std::move(d));
    }
    const CSimilarQualValuesSummary& spelling = run->GetSpellingFindings();
    for (int i = 0; i < spelling.GetSize(); ++i) {
        const CSimilarQualValue& finding = spelling.GetEntry(i);
        const auto* field = dynamic_cast<const CQrQualityField*>(context.GetFieldAt(finding.field));
        for (uint32_t record : finding.records) {
            QrDriverSpelling s;
            s.field = fieldName(finding.field);
            s.frequentValue = field ? field->GetValueText(finding.valueCode) : std::string();
            s.record = record;
            const std::vector<std::string> texts = recordTexts(record);
            if (finding.field < texts.size()) s.value = texts[finding.field];
            r.spelling.push_back(std::move(s));
        }
    }
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

std::string LevelText(double level) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.4f", level);
    return buffer;
}

// ---- what is learnt of a field ------------------------------------------------------------------------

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

QrDriverField Describe(const CQr2InputResult& context, int index) {
    const CQrField& field = *context.GetFieldAt(index);
    QrDriverField d;
    d.name = field.GetName();
    d.kind = field.GetKind();
    d.kindName = KindName(field);
    d.used = field.GetStorePosition() >= 0;
    d.conditions = field.GetConditionCount();
    if (const auto* quality = dynamic_cast<const CQrQualityField*>(&field)) {
        d.dictionaryValues = std::max(quality->GetValueCount() - 1, 0);
        d.emptyRecords = quality->GetValueRecordCount(0);
        if (const auto* hashed = dynamic_cast<const CQrQualityHashedField*>(&field))
            if (hashed->GetParts()) d.valueParts = hashed->GetParts()->GetRowCount();
    }
    if (const auto* numeric = dynamic_cast<const CQrQuantityField*>(&field)) {
        d.nonEmpty = numeric->GetNonEmptyCount();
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
    std::stable_sort(classes.begin(), classes.end(),
                     [](const QrDriverClass& a, const QrDriverClass& b) { return a.count > b.count; });
    if (classes.size() > QrDriverField::kTopClasses) classes.resize(QrDriverField::kTopClasses);
    d.topClasses = std::move(classes);
    return d;
}

// ---- the overview -------------------------------------------------------------------------------------

std::string Grouped(double value, int decimals) {
    CColumnString text;
    text.AppendGroupedNumber(value, g_ThousandSeparator, g_DecimalSeparator, decimals);
    return text.GetText();
}

void Line(CQrPrintInfo& out) {
    out.AppendBreak(1);
}

void WriteField(CQrPrintInfo& out, const QrDriverField& f, int number, uint32_t records) {
    out.AppendText(std::to_string(number) + ". ").AppendText(out.BoldOn()).AppendCString(f.name);
    out.AppendText(out.BoldOff()).AppendText("  (" + f.kindName + ")");
    if (!f.used) out.AppendText("  - not read");
    Line(out);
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
            out.SetFieldWidth(8).AppendULong(c.count);
            out.ResetNumberFormat();
            out.AppendText("  ");
            const double percent = records ? c.count * 100.0 / records : 0.0;
            std::string share = Grouped(percent, 1) + "%";
            if (share.size() < 6) share.insert(0, 6 - share.size(), ' ');
            out.AppendText(share).AppendText("  ").AppendCString(c.text);
            Line(out);
        }
    }
    out.AppendText("   candidate conditions: ").AppendInt(f.conditions);
    Line(out);
}

std::string WriteOverview(const CQr2InputResult& context, const QrDriverResult& r) {
    CDriverPrintContext printContext(context);
    CQrPrintToString out(&printContext);
    out.BeginOutput();
    out.BeginDocument();
    out.AppendText(out.PlainStyle());
    out.AppendText("Source: ").AppendCString(context.m_strSourceName).AppendText(" (" + r.sourceKind + ")");
    Line(out);
    if (!r.definition.empty()) {
        out.AppendText("Definition: ").AppendText(r.definition);
        Line(out);
    }
    out.AppendText("Fields: ").AppendInt(static_cast<int>(r.fields.size()));
    out.AppendText("   minimum number of cases: ").AppendULong(r.minCases);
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
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::string DefinitionText(const C_ASCII_File_Settings& s) {
    std::string text;
    if (s.IsDelimited()) {
        text = "delimited by ";
        std::string names;
        for (char32_t d : s.m_strDelimiters)
            if (d != qrtext::kDelimiterOff) names += (names.empty() ? "" : " and ") + DelimiterName(d);
        text += names.empty() ? "nothing" : names;
    } else {
        text = "fixed-width columns";
    }
    text += ", " + EncodingName(s.m_nEncoding);
    text += s.GetHeaderRecord() >= 0 ? ", field names in record " + std::to_string(s.GetHeaderRecord() + 1)
                                     : ", no field-name record";
    uint32_t imported = 0;
    for (size_t i = 0; i < s.GetFieldCount(); ++i)
        if (s.GetField(i).IsImported()) ++imported;
    text += ", " + std::to_string(imported) + " columns";
    return text;
}

void Fail(QrDriverResult& r, int code, std::string text) {
    r.exitCode = code;
    r.error = std::move(text);
}

// The driver's boxes: recorded for the result. Nobody is there to mend a file between two tries, so a box
// that offers Retry is answered with Cancel (or Abort); retrying the same failed open would never end.
class CDriverMessageSink : public RecordingMessageSink {
public:
    int ShowMessage(const std::string& text, unsigned type, unsigned helpContext) override {
        const int answer = RecordingMessageSink::ShowMessage(text, type, helpContext);
        if (answer != IDRETRY) return answer;
        return (type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDABORT : IDCANCEL;
    }
};

// Moves the boxes the program showed so far into the run's messages.
void TakeBoxes(RecordingMessageSink& sink, QrDriverResult& r) {
    for (const RecordedMessage& m : sink.Boxes()) {
        std::string text = m.text;
        // The help hint of a box means nothing on a console.
        const std::string hint = QrLoadString(61267);
        if (!hint.empty()) {
            const size_t at = text.find(hint);
            if (at != std::string::npos) text.erase(at);
        }
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
            text.pop_back();
        if (!text.empty()) r.messages.push_back(text);
    }
    sink.Clear();
}

// Fails with the last message of the run as the reason (taken out of the messages), else with `fallback`.
void FailWithLastMessage(QrDriverResult& r, std::string fallback) {
    if (r.messages.empty()) {
        Fail(r, 1, std::move(fallback));
        return;
    }
    std::string text = std::move(r.messages.back());
    r.messages.pop_back();
    Fail(r, 1, std::move(text));
}

bool Cancelled(const CQrNullPercentDialog* progress) {
    return progress && progress->IsCancelled();
}

// Saves the document and writes the CSV lists as the options ask; a failure becomes the run's error.
void WriteOutputs(CQrDoc& doc, const QrDriverOptions& options, QrDriverResult& r) {
    if (!options.saveDocument.empty()) {
        const bool saved = options.saveDeviations ? doc.SaveDeviationsToFile(options.saveDocument)
                                                  : doc.SaveToFile(options.saveDocument);
        if (!saved) {
            Fail(r, 1, "Cannot save the document \"" + options.saveDocument + "\".");
            return;
        }
    }
    if (!options.deviationsCsv.empty() && !QrWriteDeviationsCsv(options.deviationsCsv, r.deviations)) {
        Fail(r, 1, "Cannot write \"" + options.deviationsCsv + "\".");
        return;
    }
    if (!options.spellingCsv.empty() && !QrWriteSpellingCsv(options.spellingCsv, r.spelling))
        Fail(r, 1, "Cannot write \"" + options.spellingCsv + "\".");
}

// The overview of the fields and, with a document, its results and the outputs the options ask for.
void Describe(CQr2InputResult& context, CQrDoc* doc, const QrDriverOptions& options, QrDriverResult& r) {
    r.records = context.GetRecordCount();
    r.minCases = context.GetMinCases();
    r.probability = context.GetMinProbability();
    for (int i = 0; i < context.GetFieldCount(); ++i)
        if (context.GetFieldAt(i)) r.fields.push_back(Describe(context, i));
    r.report = WriteOverview(context, r);
    if (!doc) return;
    CollectResults(*doc, r);
    WriteOutputs(*doc, options, r);
}

// A saved document: loaded (its source opened again), its results listed.
void RunSavedDocument(const std::string& path, CQrNullPercentDialog* progress, const QrDriverOptions& options,
                      QrDriverResult& r, RecordingMessageSink& sink) {
    CMemoryProfile profile;
    CRunRegionalSettings regional(profile, options);
    CDriverTextReaderUi ui(progress, true, r.messages);
    CRunEnvironment environment(profile, sink, ui);
    CQrDoc doc(&profile);
    CDriverDocServices services(progress);
    doc.SetServices(&services);
    r.sourceKind = "document";
    const bool loaded = doc.LoadFromFile(path);
    ui.EndLine();
    TakeBoxes(sink, r);
    if (!loaded) {
        FailWithLastMessage(r, "Cannot load the document \"" + path + "\".");
        return;
    }
    Describe(doc.GetContext(), &doc, options, r);
    TakeBoxes(sink, r);
}

// The sources the driver reads through the provider layer.
enum class ProviderSource { Workbook, Access, Odbc };

// A workbook, an Access file or an ODBC source is read through the provider layer as the join model of one
// of its tables: the sheet or table that --table names, else the first one. A sheet is named without its
// "$". `name` is the file, or the ODBC connect string without its passwords.
bool ChooseTable(CQr2InputResult& context, const std::string& name, const std::string& initString,
                 ProviderSource source, const QrDriverOptions& options, QrDriverResult& r) {
    const bool workbook = source == ProviderSource::Workbook;
    const std::string kind = workbook                           ? "workbook"
                             : source == ProviderSource::Access ? "Access file"
                                                                : "ODBC source";
    const std::string item = workbook ? "sheet" : "table";
    const std::string article = workbook ? "a " : "an ";
    auto shown = [&](const std::string& table) {
        return workbook && !table.empty() && table.back() == '$' ? table.substr(0, table.size() - 1) : table;
    };
    auto tables = std::make_unique<COleDbRelatedTableList>(name);
    tables->m_strConnect = initString;
    std::vector<std::string> names;
    try {
        tables->Connect();
        tables->ListTables(names);
    } catch (const CDBException& e) {
        Fail(r, 1, "Cannot open \"" + name + "\" as " + article + kind + ": " + e.m_strError);
        return false;
    }
    // The named sheets or tables (several are joined), else the first one.
    std::vector<std::string> chosen;
    for (std::string table : options.tables) {
        if (workbook && !table.empty() && table.back() != '$') table += '$';
        chosen.push_back(table);
    }
    if (chosen.empty() && !names.empty()) chosen.push_back(names.front());
    if (chosen.empty()) {
        Fail(r, 2, "The " + kind + " \"" + name + "\" has no " + item + ".");
        return false;
    }
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (std::find(names.begin(), names.end(), chosen[i]) != names.end()) continue;
        std::string list;
        for (const std::string& table : names) list += (list.empty() ? "" : ", ") + shown(table);
        Fail(r, 2,
             "The " + kind + " \"" + name + "\" has no " + item + " \"" +
                 (i < options.tables.size() ? options.tables[i] : chosen[i]) + "\"; its " + item +
                 "s: " + list + ".");
        return false;
    }
    try {
        if (!tables->SetSelectedTables(chosen)) {
            Fail(r, 1, "A " + item + " of \"" + name + "\" has no column.");
            return false;
        }
    } catch (const CDBException& e) {
        Fail(r, 1, "Cannot open \"" + name + "\" as " + article + kind + ": " + e.m_strError);
        return false;
    }
    // Several tables are joined by their fields of equal names and joinable types.
    if (chosen.size() > 1) {
        tables->AutoDetectRelations();
        if (tables->HasUnjoinedTable()) {
            Fail(r, 2,
                 "The " + item +
                     "s cannot be joined: each of them needs a field of the same name and kind as a "
                     "field of another one.");
            return false;
        }
    }
    context.SetRelatedTables(std::move(tables));
    return true;
}

// The ODBC connect string as it may be shown: without "ODBC;" and without passwords.
std::string ShownConnect(const std::string& connect) {
    return QrStripPasswords(connect.compare(0, 5, "ODBC;") == 0 ? connect.substr(5) : connect);
}

void Run(const std::string& tablePath, CQrNullPercentDialog* progress, const QrDriverOptions& options,
         QrDriverResult& r, RecordingMessageSink& sink) {
    const bool odbc = !options.odbc.empty();
    // An ODBC source is named by its connect string (without passwords) where a file is named by its path.
    const std::string path = odbc ? ShownConnect(options.odbc) : tablePath;
    std::error_code ec;
    if (!odbc && !std::filesystem::exists(path, ec)) {
        Fail(r, 1, ErrorMessageOf(CFileException(CFileException::fileNotFound, ENOENT, path)));
        return;
    }
    if (!odbc && std::filesystem::is_directory(path, ec)) {
        Fail(r, 1, ErrorMessageOf(CFileException(CFileException::accessDenied, EISDIR, path)));
        return;
    }
    const std::string extension = odbc ? std::string() : std::filesystem::path(path).extension().string();
    if (extension == ".qnl" || extension == ".QNL") {
        RunSavedDocument(path, progress, options, r, sink);
        return;
    }
    const int fileType = odbc                ? QrSourceOdbc
                         : extension.empty() ? -1
                                             : QrFileTypes().GetSourceType(extension);
    if (fileType != QrSourceText && fileType != QrSourceDbase && fileType != QrSourceOleDb &&
        fileType != QrSourceAccess && fileType != QrSourceOdbc) {
        Fail(r, 2,
             "Cannot read \"" + path +
                 "\": the driver reads text files (.txt, .csv), dBase files (.dbf), workbooks (.xls, .xlsx) "
                 "and Access files (.mdb, .accdb).");
        return;
    }
    r.sourceKind = fileType == QrSourceText    ? "text file"
                   : fileType == QrSourceDbase ? "dBase file"
                   : fileType == QrSourceOleDb ? "workbook"
                   : fileType == QrSourceOdbc  ? "ODBC source"
                                               : "Access file";
    // Workbooks, Access files and ODBC sources are sources of the provider layer.
    const int sourceType = fileType == QrSourceText || fileType == QrSourceDbase ? fileType : QrSourceOleDb;

    CMemoryProfile profile;
    CRunRegionalSettings regional(profile, options);
    TextGuess guess;
    if (sourceType == QrSourceText) {
        guess = GuessTextDefinition(path);
        if (!guess.text) {
            Fail(r, 1, "Cannot read \"" + path + "\": it holds binary data, not the text of a table.");
            return;
        }
    }
    CDriverTextReaderUi ui(progress, guess.header, r.messages);
    CRunEnvironment environment(profile, sink, ui);

    // Open the source as the document binds a data file: a new text file gets a definition with the
    // guessed delimiter and encoding, which the detection then completes.
    CQrDoc doc(&profile);
    CDriverDocServices services(progress);
    doc.SetServices(&services);
    CQr2InputResult& context = doc.GetContext();
    if (sourceType == QrSourceText) {
        auto definition = std::make_unique<C_ASCII_File_Settings>();
        definition->SetDelimited(true);
        definition->m_strDelimiters.assign(5, qrtext::kDelimiterOff);
        definition->m_strDelimiters[guess.delimiterSlot] = guess.delimiter;
        definition->m_cQualifier = U'"';
        definition->SetConsecutiveAsOne(guess.blanksAsOne);
        definition->m_nEncoding = guess.encoding;
        context.SetTextSettings(std::move(definition));
    }
    if (sourceType == QrSourceOleDb) {
        std::string initString;
        ProviderSource source = ProviderSource::Workbook;
        if (fileType == QrSourceOleDb) {
            initString = QrWorkbookInitString(path);
        } else if (fileType == QrSourceAccess) {
            source = ProviderSource::Access;
            initString = QrAccessInitString(path, std::string());
        } else {
            source = ProviderSource::Odbc;
            COleDbInitString init;
            init.Set("Provider", "MSDASQL.1");
            init.Set("Extended Properties",
                     options.odbc.compare(0, 5, "ODBC;") == 0 ? options.odbc.substr(5) : options.odbc);
            initString = init.GetText();
        }
        if (!ChooseTable(context, path, initString, source, options, r)) return;
    }
    if (progress) progress->SetStepText("Opening " + path, false);
    bool opened = false;
    try {
        opened = context.OpenDataSource(path, sourceType);
    } catch (const C_ASCII_Reader_Exception&) {
        opened = false;
    }
    ui.EndLine();
    if (Cancelled(progress)) {
        Fail(r, 130, "Cancelled.");
        return;
    }
    if (!opened) {
        TakeBoxes(sink, r);
        if (ui.detectionFailed)
            Fail(r, 1,
                 "Cannot find the columns of \"" + path + "\": it does not look like a delimited text file.");
        else
            FailWithLastMessage(r, "Cannot open \"" + path + "\" as a " + r.sourceKind +
                                       ": it is damaged or of another kind.");
        return;
    }
    if (const C_ASCII_File_Settings* settings = context.GetTextSettings())
        r.definition = DefinitionText(*settings);

    // The settings of a newly bound source: report and analysis settings from the profile, then the default
    // minimum number of cases from the record count.
    context.LoadReportSettings(profile);
    context.LoadAnalysisSettings(profile);
    context.ComputeDefaultMinimumCases();
    ApplyAnalysisOptions(context, options);

    if (!options.overviewOnly) {
        // The document's calculation sequence: reading, intervals, rule search, grading.
        const int calculated = doc.Calculate();
        if (auto* console = dynamic_cast<CQrConsolePercentDialog*>(progress)) console->EndLine();
        ui.EndLine();
        TakeBoxes(sink, r);
        if (Cancelled(progress)) {
            Fail(r, 130, "Cancelled.");
            return;
        }
        if (!calculated) {
            FailWithLastMessage(r, "Cannot analyse \"" + path + "\".");
            return;
        }
        Describe(context, &doc, options, r);
        TakeBoxes(sink, r);
        return;
    }

    // Read every field into the fields and the three stores.
    if (progress) progress->SetStepText("Reading", false);
    context.SetProgressDialog(progress);
    const bool read = context.ReadSourceWithProgress();
    ui.EndLine();
    TakeBoxes(sink, r);
    if (Cancelled(progress)) {
        Fail(r, 130, "Cancelled.");
        return;
    }
    if (!read) {
        FailWithLastMessage(r, "Cannot read \"" + path + "\".");
        return;
    }
    r.records = context.GetRecordCount();
    if (r.records < 3) {
        context.DeleteTempStores();
        Fail(r, 1, QrTooFewRecordsText());
        return;
    }

    // The intervals of the numeric fields are merged where sparse and the stored interval codes rewritten.
    if (progress) progress->SetStepText("Rebuilding the intervals", false);
    context.SetProgressDialog(progress);
    const bool rewritten = context.RewriteIntervalCodesInThread();
    context.SetProgressDialog(nullptr);
    ui.EndLine();
    if (!rewritten || Cancelled(progress)) {
        Fail(r, Cancelled(progress) ? 130 : 1,
             Cancelled(progress) ? "Cancelled." : "Cannot rebuild the intervals.");
        return;
    }

    // Each field that takes part builds its candidate conditions for the rule search.
    for (int i = 0; i < context.GetFieldCount(); ++i)
        if (CQrField* field = context.GetFieldAt(i); field && field->GetStorePosition() >= 0)
            field->PrepareAnalysis(context);

    Describe(context, nullptr, options, r);
    TakeBoxes(sink, r);
}

}  // namespace

// ---- CQrConsolePercentDialog --------------------------------------------------------------------------

CQrConsolePercentDialog::CQrConsolePercentDialog(std::FILE* out, const std::atomic<bool>* cancelFlag)
    : m_out(out), m_cancelFlag(cancelFlag), m_terminal(out && isatty(fileno(out))) {}

CQrConsolePercentDialog::~CQrConsolePercentDialog() {
    EndLine();
}

bool CQrConsolePercentDialog::Poll() {
    if (m_cancelFlag && m_cancelFlag->load()) MarkCancelled();
    return !IsCancelled();
}

bool CQrConsolePercentDialog::SetPercent(int percent) {
    if (!Poll()) return false;
    if (!m_out || percent <= m_shown || percent < 0) return true;
    const int p = std::min(percent, 100);
    const std::string step = m_step.empty() ? "Working" : m_step;
    if (m_terminal) {
        std::fprintf(m_out, "\r%s: %3d%%", step.c_str(), p);
    } else {
        // Not a terminal (a log): every quarter on one line.
        if (m_shown >= 0 && p / 25 == m_shown / 25) {
            m_shown = p;
            return true;
        }
        if (!m_lineOpen) std::fprintf(m_out, "%s:", step.c_str());
        std::fprintf(m_out, " %d%%", p / 25 * 25);
    }
    std::fflush(m_out);
    m_lineOpen = true;
    m_shown = p;
    return true;
}

bool CQrConsolePercentDialog::ContinueStep() {
    return Poll();
}

bool CQrConsolePercentDialog::IsNotCancelled() {
    return Poll();
}

void CQrConsolePercentDialog::SetStepText(const std::string& text, bool keepPercent) {
    if (text != m_step) EndLine();
    m_step = text;
    if (!keepPercent) m_shown = -1;
}

void CQrConsolePercentDialog::GetStepText(std::string& text) {
    text = m_step;
}

void CQrConsolePercentDialog::EndLine() {
    if (m_lineOpen && m_out) {
        std::fputc('\n', m_out);
        std::fflush(m_out);
    }
    m_lineOpen = false;
    m_shown = -1;
}

// ---- signals ------------------------------------------------------------------------------------------

namespace {

std::atomic<bool>* g_cancelFlag = nullptr;
constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first signal asks the work to stop at its next progress step; after it each of them ends the
// program at once.
extern "C" void OnCancelSignal(int) {
    if (g_cancelFlag) g_cancelFlag->store(true);
    for (int s : kCancelSignals) std::signal(s, SIG_DFL);
}

}  // namespace

void QrInstallCancelSignals(std::atomic<bool>* flag) {
    g_cancelFlag = flag;
    struct sigaction action {};
    action.sa_handler = OnCancelSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kCancelSignals) sigaction(s, &action, nullptr);
}

// ---- the command line ---------------------------------------------------------------------------------

std::string QrDriverUsage() {
    return "usage: qrdriver [options] TABLE | DOCUMENT.qnl | --odbc CONNECT\n"
           "Analyses TABLE (a delimited text file .csv/.txt, a dBase file .dbf, a sheet of a workbook\n"
           ".xls/.xlsx or a table of an Access file .mdb/.accdb): reveals its if-then rules,\n"
           "formula rules and spelling deviations, grades every record and lists the suspected errors. A "
           "saved\n"
           "DOCUMENT.qnl is loaded instead (its table is opened again) and its results listed.\n"
           "Ctrl-C, SIGTERM and SIGHUP cancel.\n"
           "\n"
           "Regional settings (default: the user's locale):\n"
           "  --decimal C              decimal character of the numbers in the table\n"
           "  --thousands C|none       thousands character (none: no grouping)\n"
           "Thresholds:\n"
           "  --min-cases N            minimum number of cases of a rule (3 and up)\n"
           "  --probability P          minimum probability of an if-then rule (0.1 .. 1)\n"
           "  --accuracy A             accuracy level of a formula rule (0.8 .. 1)\n"
           "  --rules all|with-deviations|without-deviations   which rules the report lists\n"
           "  --max-conditions N       most conditions in the If part of a rule\n"
           "Rule kinds (all on but starts-with by default):\n"
           "  --no-linear --no-hyperbola --no-multiparameters --no-percentage     formula rules\n"
           "  --no-basic --no-intervals --no-dates --starts-with                 if-then conditions\n"
           "  --no-spelling --no-outstanding                                      other findings\n"
           "Deviation report:\n"
           "  --significant-only       only deviations far from the expected values\n"
           "  --case-limit N           only deviations of rules with at most N exceptions (1 .. 255)\n"
           "  --all-deviations         list all deviations, regardless of false alarms\n"
           "  --min-rules-in-devs N    minimum rules in deviations (2 .. 10000)\n"
           "Outputs:\n"
           "  --save FILE.qnl          save the document\n"
           "  --save-deviations        with --save: keep the deviating records' texts in the document\n"
           "  --deviations-csv FILE    the deviating values as CSV (record,field,value,level,rules)\n"
           "  --spelling-csv FILE      the spelling findings as CSV (record,field,value,similar_to)\n"
           "  --overview-only          read and describe the fields only, no rule search\n"
           "Workbooks, Access files and ODBC sources:\n"
           "  --table NAME             the sheet or table to read (default: the first; --sheet is the "
           "same);\n"
           "                           given again, the tables are joined by their fields of equal names\n"
           "  --odbc CONNECT           read a table of the ODBC source of the connect string (\"DSN=name\" "
           "or\n"
           "                           \"DRIVER={...};...\") instead of TABLE; it is opened read-only\n";
}

bool QrParseDriverArguments(const std::vector<std::string>& arguments, std::string& path,
                            QrDriverOptions& options, std::string& error) {
    path.clear();
    error.clear();
    auto oneCharacter = [](const std::string& text) {
        return !text.empty() && QrUtf8Length(text) == 1 && text != " " && (text[0] < '0' || text[0] > '9');
    };
    auto number = [](const std::string& text, double low, double high, double& value) {
        const char* begin = text.c_str();
        char* end = nullptr;
        value = std::strtod(begin, &end);
        return end != begin && *end == '\0' && value >= low && value <= high;
    };
    // Switches that set one rule-kind option.
    const std::vector<std::pair<std::string, std::pair<std::string, int>>> switches = {
        {"--no-linear", {"LinearB", 0}},
        {"--no-hyperbola", {"ParabolaB", 0}},
        {"--no-multiparameters", {"MultiParamB", 0}},
        {"--no-percentage", {"PercB", 0}},
        {"--no-basic", {"SimpleB", 0}},
        {"--no-intervals", {"IntervalB", 0}},
        {"--no-dates", {"DateCompB", 0}},
        {"--starts-with", {"StartWB", 1}},
        {"--no-spelling", {"QAQB", 0}},
        {"--no-outstanding", {"DevRB", 0}},
        {"--significant-only", {"LargeDev", 1}},
        {"--all-deviations", {"BRulesInDevs", 0}},
    };
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (a == "--help" || a == "-h") return false;
        bool matched = false;
        for (const auto& [name, option] : switches)
            if (a == name) {
                options.ruleOptions.push_back(option);
                matched = true;
            }
        if (matched) continue;
        if (a == "--save-deviations") {
            options.saveDeviations = true;
            continue;
        }
        if (a == "--overview-only") {
            options.overviewOnly = true;
            continue;
        }
        const bool takesValue = a == "--decimal" || a == "--thousands" || a == "--min-cases" ||
                                a == "--probability" || a == "--accuracy" || a == "--rules" ||
                                a == "--max-conditions" || a == "--case-limit" ||
                                a == "--min-rules-in-devs" || a == "--save" || a == "--deviations-csv" ||
                                a == "--spelling-csv" || a == "--table" || a == "--sheet" || a == "--odbc";
        if (takesValue) {
            if (i + 1 >= arguments.size()) {
                error =
                    a + (a == "--decimal" || a == "--thousands" ? " needs a character" : " needs a value");
                return false;
            }
            const std::string& value = arguments[++i];
            double x = 0;
            auto bad = [&](const std::string& what) {
                error = a + " takes " + what + ", not \"" + value + "\"";
                return false;
            };
            if (a == "--decimal" || a == "--thousands") {
                if (!oneCharacter(value) && !(a == "--thousands" && value == "none"))
                    return bad("one character other than a digit or a blank");
                (a == "--decimal" ? options.decimal : options.thousands) = value;
            } else if (a == "--min-cases") {
                if (!number(value, 3, 1e9, x) || x != std::floor(x))
                    return bad("a whole number of 3 or more");
                options.minCases = static_cast<int>(x);
            } else if (a == "--probability") {
                if (!number(value, 0.1, 1, x)) return bad("a number from 0.1 to 1");
                options.probability = x;
            } else if (a == "--accuracy") {
                if (!number(value, 0.8, 1, x)) return bad("a number from 0.8 to 1");
                options.accuracy = x;
            } else if (a == "--rules") {
                if (value == "all")
                    options.rulesChoice = 0;
                else if (value == "with-deviations")
                    options.rulesChoice = 1;
                else if (value == "without-deviations")
                    options.rulesChoice = 2;
                else
                    return bad("all, with-deviations or without-deviations");
            } else if (a == "--max-conditions") {
                if (!number(value, 1, 100, x) || x != std::floor(x))
                    return bad("a whole number from 1 to 100");
                options.maxConditions = static_cast<int>(x);
            } else if (a == "--case-limit") {
                if (!number(value, 1, 255, x) || x != std::floor(x))
                    return bad("a whole number from 1 to 255");
                options.ruleOptions.push_back({"CaseDev", 1});
                options.ruleOptions.push_back({"CaseLimit", static_cast<int>(x)});
            } else if (a == "--min-rules-in-devs") {
                if (!number(value, 2, 10000, x) || x != std::floor(x))
                    return bad("a whole number from 2 to 10000");
                options.ruleOptions.push_back({"MinRulesInDevs", static_cast<int>(x)});
            } else if (a == "--save") {
                options.saveDocument = value;
            } else if (a == "--deviations-csv") {
                options.deviationsCsv = value;
            } else if (a == "--table" || a == "--sheet") {
                options.tables.push_back(value);
            } else if (a == "--odbc") {
                if (value.empty()) return bad("a connect string");
                options.odbc = value;
            } else {
                options.spellingCsv = value;
            }
            continue;
        }
        if (!path.empty() || (a.size() > 1 && a[0] == '-')) {
            error = "unexpected argument \"" + a + "\"";
            return false;
        }
        path = a;
    }
    if (!options.decimal.empty() && options.decimal == options.thousands) {
        error = "the decimal and thousands characters must differ";
        return false;
    }
    if (options.saveDeviations && options.saveDocument.empty()) {
        error = "--save-deviations needs --save";
        return false;
    }
    if (!options.odbc.empty()) {
        if (!path.empty()) error = "give either TABLE or --odbc, not both";
        return path.empty();
    }
    if (path.empty()) error = arguments.empty() ? "" : "no table given";
    return !path.empty();
}

bool QrWriteDeviationsCsv(const std::string& path, const std::vector<QrDriverDeviation>& deviations) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "record,field,value,level,rules\n";
    for (const QrDriverDeviation& d : deviations) {
        std::string rules;
        for (uint32_t rule : d.rules) rules += (rules.empty() ? "" : " ") + std::to_string(rule);
        out << d.record << ',' << CsvField(d.field) << ',' << CsvField(d.value) << ',' << LevelText(d.level)
            << ',' << rules << '\n';
    }
    out.flush();
    return static_cast<bool>(out);
}

bool QrWriteSpellingCsv(const std::string& path, const std::vector<QrDriverSpelling>& spelling) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "record,field,value,similar_to\n";
    for (const QrDriverSpelling& s : spelling)
        out << s.record << ',' << CsvField(s.field) << ',' << CsvField(s.value) << ','
            << CsvField(s.frequentValue) << '\n';
    out.flush();
    return static_cast<bool>(out);
}

// ---- the run ------------------------------------------------------------------------------------------

std::string QrTooFewRecordsText() {
    if (const char* text = QrFindString(kTooFewRecordsId)) return text;
    return "There are less than three records in the file - Cannot reveal rules";
}

QrDriverResult QrRunDriver(const std::string& path, CQrNullPercentDialog* progress,
                           const QrDriverOptions& options) {
    QrDriverResult r;
    CDriverMessageSink sink;
    try {
        Run(path, progress, options, r, sink);
    } catch (const C_ASCII_Reader_Exception&) {
        Fail(r, 1, "Cannot read the text file \"" + path + "\".");
    } catch (const CUserException&) {
        Fail(r, 130, "Cancelled.");
    } catch (const std::exception& e) {
        TakeBoxes(sink, r);
        Fail(r, 1, ErrorMessageOf(e));
    }
    if (auto* console = dynamic_cast<CQrConsolePercentDialog*>(progress)) console->EndLine();
    // The program's texts end their lines with CR LF (as its boxes want); a console takes LF alone.
    auto plainLines = [](std::string& text) {
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    };
    plainLines(r.error);
    for (std::string& message : r.messages) plainLines(message);
    return r;
}
