#include "tools/qrdriver/driver_core.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>

#include "document/doc.h"
#include "document/settings_pages.h"
#include "common/columnstring.h"
#include "common/dates.h"
#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/message_sink.h"
#include "common/profile.h"
#include "common/stringtable.h"
#include "common/utf8.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/oledb_reader.h"
#include "database/oledb/related_tables_oledb.h"
#include "database/sheet/xls_reader.h"
#include "database/sheet/xlsx_reader.h"
#include "engine/algorythm.h"
#include "engine/run_report.h"
#include "input/ascii_settings.h"
#include "input/database_file.h"
#include "input/field_list.h"
#include "input/file_readers.h"
#include "input/file_types.h"
#include "input/input_result.h"
#include "input/read_only_file.h"
#include "input/text_chars.h"
#include "input/text_guess.h"
#include "input/text_new_definition.h"
#include "input/text_reader.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"
#include "join/sql_names.h"
#include "model/field.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "model/printcontext.h"
#include "output/printtofile.h"

namespace {

// The program's text for a table of fewer than three records.
constexpr uint32_t kTooFewRecordsId = 61264;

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

// Ends the progress line of the current phase when the progress is the console's.
void EndProgressLine(CQrNullPercentDialog* progress, bool done) {
    if (auto* console = dynamic_cast<CQrConsolePercentDialog*>(progress)) console->EndLine(done);
}

// ---- the headless interface of the text reader --------------------------------------------------------

// Answers the text reader without windows: a new definition is completed by column detection (what the
// definition dialog's "Parse" does with "First record for fields names" as guessed), warnings are noted and
// reading continues, messages are collected, and the counter and detection boxes report to the console
// progress.
class CDriverTextReaderUi : public CHeadlessTextReaderUi {
public:
    CDriverTextReaderUi(CQrNullPercentDialog* progress, const CTextLayoutGuess& guess,
                        std::vector<std::string>& messages, const QrDriverOptions* options = nullptr)
        : m_progress(progress), m_guess(guess), m_messages(messages), m_options(options) {}

    bool detectionFailed = false;
    bool noRecords = false;  // the file holds no record after its field names
    std::string limitText;   // the detection stopped at a limit of the program

    bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) override {
        CHeadlessTextReaderUi::EditDefinition(settings, path);
        if (m_progress) m_progress->SetStepText("Detecting the columns", false);
        // The records before the field-name record (--skip) take no part, as the definition's ignored
        // lines.
        if (m_options)
            for (int i = 0; i < m_options->skip; ++i) settings.AddSkippedRecord(static_cast<uint32_t>(i));
        // The same detection opens the definition dialog on a new file, so both read a file alike.
        CNewDefinitionDetection found = QrDetectNewDefinition(
            settings, path, m_guess, this, [this](const std::string& name) { return KindGiven(name); });
        for (std::string& note : found.notes) m_messages.push_back(std::move(note));
        switch (found.outcome) {
            case CNewDefinitionDetection::kNoRecords:
                noRecords = true;
                return false;
            case CNewDefinitionDetection::kLimit:
                limitText = found.limitText;
                return false;
            case CNewDefinitionDetection::kFailed:
                detectionFailed = true;
                return false;
            case CNewDefinitionDetection::kDetected:
                break;
        }
        if (m_options) SetColumnKinds(settings, m_options->fields);
        EndLine(true);
        return true;
    }
    // Messages are collected for the end of the run, so they never break a progress line. A value that is
    // no number of a numeric field, or no date of a date field, is read as empty.
    int ShowReaderWarnings(const std::vector<CReaderWarningRow>& rows) override {
        for (const CReaderWarningRow& row : rows)
            m_messages.push_back(
                "Column \"" + row.name + "\" is read as " + (row.date ? "dates" : "numbers") + " but " +
                std::to_string(row.count) +
                (row.count == 1
                     ? (row.date ? " of its values is not a valid date" : " of its values is not a number")
                     : (row.date ? " of its values are not valid dates" : " of its values are not numbers")) +
                " (read as empty).");
        return CHeadlessTextReaderUi::ShowReaderWarnings(rows);
    }
    void ShowMessage(const std::string& text) override {
        m_messages.push_back(text);
        CHeadlessTextReaderUi::ShowMessage(text);
    }
    bool SetRecordCount(uint64_t count) override {
        CHeadlessTextReaderUi::SetRecordCount(count);
        return !m_progress || m_progress->IsNotCancelled();
    }
    bool StepProgress(int percent) override { return !m_progress || m_progress->SetPercent(percent); }
    void ReportFileError(int cause, const std::string& path) override {
        m_messages.push_back(ErrorMessageOf(CFileException(cause, -1, path)));
        CHeadlessTextReaderUi::ReportFileError(cause, path);
    }
    // Ends the progress line of the current phase (at 100 % when it is done).
    void EndLine(bool done) { EndProgressLine(m_progress, done); }

private:
    // Whether --field gives the column a kind (a setting that leaves the kind does not).
    bool KindGiven(const std::string& name) const {
        return m_options && std::any_of(m_options->fields.begin(), m_options->fields.end(),
                                        [&](const QrDriverFieldSetting& f) {
                                            return f.name == name && f.kind != QrDriverFieldSetting::Keep;
                                        });
    }

    // The kinds --field sets, as the definition's column kinds (a text column is read as numbers or dates
    // only when its definition says so).
    static void SetColumnKinds(C_ASCII_File_Settings& settings,
                               const std::vector<QrDriverFieldSetting>& fields) {
        for (const QrDriverFieldSetting& f : fields) {
            C_ASCII_Field* column = settings.FindField(f.name);
            if (!column) continue;
            switch (f.kind) {
                case QrDriverFieldSetting::Number:
                    column->m_nKind = kAsciiNumeric;
                    break;
                case QrDriverFieldSetting::Category:
                    column->m_nKind = kAsciiCategorical;
                    break;
                case QrDriverFieldSetting::Date:
                    if (column->m_nKind != kAsciiDateDMY && column->m_nKind != kAsciiDateMDY)
                        column->m_nKind =
                            !QrRegional().shortDatePattern.empty() && QrRegional().shortDatePattern[0] == 'm'
                                ? kAsciiDateMDY
                                : kAsciiDateDMY;
                    break;
                default:
                    break;
            }
        }
    }

    CQrNullPercentDialog* m_progress;
    CTextLayoutGuess m_guess;
    std::vector<std::string>& m_messages;
    const QrDriverOptions* m_options;
};

// ---- the settings of one run ---------------------------------------------------------------------------

// The readers every run may make, registered once for the process.
void RegisterReaders() {
    static std::once_flag once;
    std::call_once(once, [] {
        QrRegisterFileReaders();
        QrRegisterOleDbReader();
    });
}

// The regional settings of one run, read as the application reads them at start-up: each from the
// profile's "intl" section, where the options' characters and forms are put, else from the user's locale
// (the C and POSIX locales name no date form: the program's own stands), else the program's own, so that
// the driver and the application read the same file the same way. The options' digits go to the profile,
// where the formula search and the reports' number format read them.
QrRegionalSettings RunRegionalSettings(Profile& profile, const QrDriverOptions& options) {
    if (!options.decimal.empty()) profile.WriteProfileString("intl", "sDecimal", options.decimal);
    if (!options.thousands.empty())
        profile.WriteProfileString("intl", "sThousand", options.thousands == "none" ? "" : options.thousands);
    // The number decimals, which the formula search rounds coefficients to and the reports print with.
    if (options.digits >= 0) profile.WriteProfileInt("intl", "iDigits", options.digits);
    if (!options.dateFormat.empty()) profile.WriteProfileString("intl", "sShortDate", options.dateFormat);
    if (options.currencyDigits >= 0) profile.WriteProfileInt("intl", "iCurrDigits", options.currencyDigits);
    QrRegionalSettings settings = QrProgramRegional();
    QrRegionalSettings read = settings;
    ReadIntlSettings(profile, read);
    settings.thousand = read.thousand;
    settings.decimal = read.decimal;
    settings.shortDatePattern = read.shortDatePattern;
    settings.currencyDigits = read.currencyDigits;
    if (!options.dateFormat.empty()) settings.shortDatePattern = options.dateFormat;
    if (options.currencyDigits >= 0) settings.currencyDigits = options.currencyDigits;
    return settings;
}

// Gives the document's analysis context the settings of the run: its regional settings, its workers, the
// sink its boxes are collected in and the interface its text reader reaches the user through.
void SetRunSettings(CQrDoc& doc, const QrRegionalSettings& regional, const QrDriverOptions& options,
                    MessageSink& sink, CTextReaderUi& ui) {
    CQr2InputResult& context = doc.GetContext();
    QrRunSettings& run = context.GetRunSettings();
    run.regional = regional;
    run.workers = options.workers > 0 ? static_cast<unsigned>(options.workers) : 0;
    run.checkEveryRule = options.checkEveryRule;
    run.messages = &sink;
    context.SetTextReaderUi(&ui);
}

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

// The answer to the question the document asks after a cancel during the rule search ("see partial
// results?"), given by --partial-results; once it was asked and answered yes, the run goes on to finish with
// the rules found so far.
struct CCancelDecision {
    explicit CCancelDecision(bool partial) : partialResults(partial) {}
    const bool partialResults;
    std::atomic<bool> asked{false};
    bool Finishing() const { return partialResults && asked.load(); }
};

// A progress box the document lends to the context for one worker: it passes every call on to the
// driver's console progress and keeps its cancel. The box that finishes a cancelled run on request shows
// its progress but no longer takes the console's cancel (a second Ctrl-C ends the program at once).
class CDriverProgressBox : public CQrNullPercentDialog {
public:
    CDriverProgressBox(CQrNullPercentDialog* target, std::string step, bool finishing)
        : m_target(target), m_step(std::move(step)), m_finishing(finishing) {}
    bool Open() override {
        if (m_target) m_target->SetStepText(m_step, false);
        return true;
    }
    bool SetPercent(int percent) override { return Pass(!m_target || m_target->SetPercent(percent)); }
    bool ContinueStep() override { return Pass(!m_target || m_target->ContinueStep()); }
    bool IsNotCancelled() override { return Pass(!m_target || m_target->IsNotCancelled()); }
    void SetStepText(const std::string& text, bool keepPercent) override {
        if (m_target) m_target->SetStepText(keepPercent ? SearchCountText(text) : text, keepPercent);
    }
    void GetStepText(std::string& text) override {
        if (m_target) m_target->GetStepText(text);
    }

private:
    // The rule search's count ("N rules discovered") counts the if-then rules found so far, before the
    // pruning that the report's counts follow: the line says so, so that it is not read as the report's.
    static std::string SearchCountText(const std::string& text) {
        static const std::string kDiscovered = " rules discovered";
        if (text.size() <= kDiscovered.size() ||
            text.compare(text.size() - kDiscovered.size(), kDiscovered.size(), kDiscovered) != 0)
            return text;
        return text.substr(0, text.size() - kDiscovered.size()) + " if-then rules found so far, before pruning";
    }

    bool Pass(bool going) {
        if ((!going && !m_finishing) || IsCancelled()) {
            MarkCancelled();
            return false;
        }
        return true;
    }
    CQrNullPercentDialog* m_target;
    std::string m_step;
    bool m_finishing;
};

// The document's windows as the driver has them: progress on the console, the run report into a string.
// The first calculating box after the reading rebuilds the intervals; the next one searches the rules.
class CDriverDocServices : public CQrDocServices {
public:
    CDriverDocServices(CQrNullPercentDialog* progress, const CCancelDecision* decision)
        : m_progress(progress), m_decision(decision) {}
    std::unique_ptr<CQrNullPercentDialog> MakeProgressBox(QrProgressKind kind) override {
        std::string step = "Calculating";
        if (kind == QrProgressKind::Reading) {
            step = "Reading";
            m_afterReading = true;
        } else if (m_afterReading) {
            step = "Rebuilding the intervals";
            m_afterReading = false;
        }
        return std::make_unique<CDriverProgressBox>(m_progress, step, m_decision && m_decision->Finishing());
    }

private:
    CQrNullPercentDialog* m_progress;
    const CCancelDecision* m_decision;
    bool m_afterReading = false;
};

void Fail(QrDriverResult& r, int code, std::string text) {
    r.exitCode = code;
    r.error = std::move(text);
}

// The kind and use --field sets for each field it names, as the input window's field grid stores a row:
// the kind among the field's kind choices (the field list replaces the field by one of that kind), then
// the If and Then use and the analyse-if-empty flag. A name that is no field, or a kind the field cannot
// take, fails the run with exit code 2.
bool ApplyFieldSettings(CQr2InputResult& context, const QrDriverOptions& options, QrDriverResult& r) {
    COdbcFieldList* list = context.GetFieldList();
    for (const QrDriverFieldSetting& setting : options.fields) {
        int index = -1;
        std::string names;
        for (int i = 0; i < context.GetFieldCount(); ++i) {
            const CQrField* field = context.GetFieldAt(i);
            if (!field) continue;
            if (field->GetName() == setting.name && index < 0) index = i;
            names += (names.empty() ? "\"" : ", \"") + field->GetName() + "\"";
        }
        if (index < 0 || !list) {
            Fail(r, 2,
                 "--field: the table has no field \"" + setting.name + "\"; its fields: " + names + ".");
            return false;
        }
        CQrField* field = context.GetFieldAt(index);
        const uint32_t wanted = setting.kind == QrDriverFieldSetting::Number     ? IDS_QR_KIND_NUMBER
                                : setting.kind == QrDriverFieldSetting::Date     ? IDS_QR_KIND_DATE
                                : setting.kind == QrDriverFieldSetting::Category ? IDS_QR_KIND_QUALITY
                                                                                 : 0;
        const bool isAlready =
            setting.kind == QrDriverFieldSetting::Number ? field->GetKind() == QrKindNumeric
            : setting.kind == QrDriverFieldSetting::Date ? field->GetKind() == QrKindDateNumber
                                                         : field->GetKind() == QrKindCategorical;
        if (wanted != 0 && !isAlready) {
            std::vector<std::string> choices;
            int current = -1;
            const std::string text = QrLoadString(wanted);
            const auto choice = field->GetKindChoices(choices, current)
                                    ? std::find(choices.begin(), choices.end(), text)
                                    : choices.end();
            if (choice == choices.end() ||
                !list->ChangeColumnKind(index, static_cast<int>(choice - choices.begin()))) {
                std::string kinds;
                for (const std::string& c : choices) kinds += (kinds.empty() ? "" : ", ") + c;
                Fail(r, 2,
                     "--field: the field \"" + setting.name + "\" cannot be read as " +
                         (setting.kind == QrDriverFieldSetting::Number ? "numbers"
                          : setting.kind == QrDriverFieldSetting::Date ? "dates"
                                                                       : "categories") +
                         (kinds.empty() ? std::string(".") : "; its kinds: " + kinds + "."));
                return false;
            }
            field = context.GetFieldAt(index);
        }
        if (setting.kind == QrDriverFieldSetting::Ignore) {
            field->SetIfUse(0);
            field->SetThenUse(0);
        }
        if (setting.ifUse >= 0) field->SetIfUse(setting.ifUse);
        if (setting.thenUse >= 0) field->SetThenUse(setting.thenUse);
        if (setting.emptyAsValue) field->SetEmptyAsValue(1);
    }
    return true;
}

// The analysis settings of the command line, over those of the profile.
void ApplyAnalysisOptions(CQr2InputResult& context, const QrDriverOptions& options) {
    if (options.minCases >= 0) context.m_nMinCases = static_cast<uint32_t>(options.minCases);
    if (options.probability >= 0) context.m_dProbability = options.probability;
    if (options.accuracy >= 0) context.m_dAccuracy = options.accuracy;
    if (options.rulesChoice >= 0) context.m_nRulesChoice = options.rulesChoice;
    if (options.maxConditions >= 0) context.m_reportWords[8] = options.maxConditions;
    if (options.tolerance >= 0) context.m_dTolerance = options.tolerance;
    if (options.minDeviation >= 0) context.m_dMinFormulaDeviation = options.minDeviation;
    if (options.sort >= 0) context.m_reportWords[6] = options.sort;
    CQrOptionInfo& o = context.m_info.m_options;
    for (const auto& [name, value] : options.ruleOptions) o.SetByName(name, value);
    o.Clamp();
    context.Validate();
}

// The run report's text target that also notes the number the report prints before each rule ("17)"), so
// that the lists name rules as the report does.
class CNumberingReportTarget : public CQrPrintToString {
public:
    using CQrPrintToString::CQrPrintToString;
    void BeginItem(const CQrLaw* item) override {
        CQrPrintToString::BeginItem(item);
        m_item = item;
    }
    void EndItem() override {
        if (m_item) numbers[m_item] = static_cast<uint32_t>(GetItemCounter());
        m_item = nullptr;
        CQrPrintToString::EndItem();
    }

    std::map<const CQrLaw*, uint32_t> numbers;

private:
    const CQrLaw* m_item = nullptr;
};

bool IsDateField(const CQrField* field) {
    return field && (field->IsDate() || field->GetOrigin() == QrOriginDateAsCategory);
}

// A date as YYYY-MM-DD from a reader's plain text of it: a day number (a date read as a number), else the
// digits of day, month and year (DDMMYYYY). Empty when it is neither.
std::string IsoDateText(const CQrField& field, const std::string& plain) {
    if (plain.empty() || plain.find_first_not_of("0123456789") != std::string::npos) return {};
    int year = 0, month = 0, day = 0;
    if ((field.GetKind() & 1) == 0 && plain.size() <= 7) {
        QrDateOfDayNumber(std::stoll(plain), year, month, day);
    } else {
        DayMonthYear dmy;
        dmy.Parse(plain);
        if (!dmy.IsValid()) return {};
        year = dmy.year;
        month = dmy.month + 1;
        day = dmy.day + 1;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

// One value the lists show: field `field` of record `record` (1-based), written to `text`; a date field's
// value also to `isoDate` as YYYY-MM-DD when it is given (the CSV list writes a date in the one form other
// tools read alike).
struct QrValueRequest {
    uint32_t record;
    size_t field;
    std::string* text;
    std::string* isoDate = nullptr;
};

// Fills the requested values as the record was read: numbers in their plain form at full precision, texts
// as they stand, dates (which the plain form gives as day numbers) in the program's date form. The records
// are read once each, in file order (the lists are in level order, which would jump back and forth in the
// file), and only in the forms their requested fields need.
void FillRecordValues(CQr2InputResult& context, std::vector<QrValueRequest>& requests) {
    CQrDatabaseFile* reader = context.GetReader();
    if (!reader) return;
    auto fieldAt = [&](size_t position) {
        return position <= INT_MAX ? context.GetFieldAt(static_cast<int>(position)) : nullptr;
    };
    auto isDate = [&](size_t position) { return IsDateField(fieldAt(position)); };
    std::stable_sort(requests.begin(), requests.end(),
                     [](const QrValueRequest& a, const QrValueRequest& b) { return a.record < b.record; });
    std::vector<std::string> plain, formatted;
    for (size_t first = 0; first < requests.size();) {
        const uint32_t record = requests[first].record;
        size_t end = first;
        bool wantPlain = false, wantFormatted = false;
        for (; end < requests.size() && requests[end].record == record; ++end) {
            const bool date = isDate(requests[end].field);
            (date ? wantFormatted : wantPlain) = true;
            if (date && requests[end].isoDate) wantPlain = true;
        }
        plain.clear();
        formatted.clear();
        if (wantPlain) reader->GetRecordFieldTexts(plain, context.GetReadingTarget(), record, false);
        if (wantFormatted) reader->GetRecordFieldTexts(formatted, context.GetReadingTarget(), record, true);
        for (size_t i = first; i < end; ++i) {
            const std::vector<std::string>& texts = isDate(requests[i].field) ? formatted : plain;
            if (requests[i].field < texts.size()) *requests[i].text = texts[requests[i].field];
            if (requests[i].isoDate && isDate(requests[i].field) && requests[i].field < plain.size())
                *requests[i].isoDate = IsoDateText(*fieldAt(requests[i].field), plain[requests[i].field]);
        }
        first = end;
    }
}

// The results of the document as the driver lists them.
void CollectResults(CQrDoc& doc, QrDriverResult& r) {
    CQrAlgorythm* run = doc.GetResults();
    if (!run) return;
    CQr2InputResult& context = doc.GetContext();
    r.analysed = true;
    r.ifThenRules = run->GetIfThenRuleCount();
    r.formulaRules = run->GetFormulaRuleCount();
    CDriverPrintContext printContext(context);
    CNumberingReportTarget target(&printContext);
    run->PrintReport(target, nullptr);
    r.runReport = target.GetText();
    r.runReport.erase(std::remove(r.runReport.begin(), r.runReport.end(), '\r'), r.runReport.end());

    auto fieldName = [&](int position) {
        const CQrField* field = context.GetFieldAt(position);
        return field ? field->GetName() : std::string();
    };
    // The field of each listed value, in list order; the values are read once the lists stand.
    std::vector<size_t> deviationFields, spellingFields;
    const CQrDeviationsSummary& summary = run->GetDeviationsSummary();
    const std::vector<int>& index = summary.GetIndex();
    const size_t firstDeviation = r.deviations.size();
    for (size_t i = 0; i < index.size(); ++i) {
        const CQrRecordSummary& entry = summary.GetAtIndex(static_cast<int>(i));
        if (entry.level <= 0.5) continue;
        QrDriverDeviation d;
        d.record = entry.recordNumber;
        d.field = fieldName(entry.field);
        d.level = entry.level;
        // The entry keeps the rules by their places in the containers; the report numbers them in its own
        // order (sorted, formula rules after the if-then rules).
        for (const CQrRuleRef& rule : entry.rules) {
            if (!rule.IsShown()) continue;
            const auto printed = target.numbers.find(run->GetLaw(rule.number));
            if (printed != target.numbers.end()) d.rules.push_back(printed->second);
        }
        r.deviations.push_back(std::move(d));
        deviationFields.push_back(static_cast<size_t>(entry.field));
    }
    const CSimilarQualValuesSummary& spelling = run->GetSpellingFindings();
    const size_t firstSpelling = r.spelling.size();
    for (int i = 0; i < spelling.GetSize(); ++i) {
        const CSimilarQualValue& finding = spelling.GetEntry(i);
        const auto* field = dynamic_cast<const CQrQualityField*>(context.GetFieldAt(finding.field));
        for (uint32_t record : finding.records) {
            QrDriverSpelling s;
            s.field = fieldName(finding.field);
            if (field) {
                s.frequentValue = field->GetValueText(finding.valueCode);
                s.frequentCount = field->GetValueRecordCount(finding.valueCode);
            }
            s.record = record;
            r.spelling.push_back(std::move(s));
            spellingFields.push_back(static_cast<size_t>(finding.field));
        }
    }
    std::vector<QrValueRequest> requests;
    requests.reserve(deviationFields.size() + spellingFields.size());
    for (size_t i = 0; i < deviationFields.size(); ++i) {
        QrDriverDeviation& d = r.deviations[firstDeviation + i];
        requests.push_back({d.record, deviationFields[i], &d.value, &d.csvValue});
    }
    for (size_t i = 0; i < spellingFields.size(); ++i) {
        QrDriverSpelling& s = r.spelling[firstSpelling + i];
        requests.push_back({s.record, spellingFields[i], &s.value});
    }
    FillRecordValues(context, requests);
}

std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    return quoted + "\"";
}

// A level at full precision: the shortest text that reads back as the same number.
std::string LevelText(double level) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, level).ptr;
    return std::string(buffer, end);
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
    d.ifUse = (field.GetIfUse() & CQrField::IfUseRules) != 0;
    d.thenUse = field.GetThenUse() != 0;
    d.emptyAsValue = field.GetEmptyAsValue() != 0;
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
    const QrRegionalSettings& regional = QrRegional();
    text.AppendGroupedNumber(value, regional.thousand, regional.decimal, decimals);
    return text.GetText();
}

void Line(CQrPrintInfo& out) {
    out.AppendBreak(1);
}

void WriteField(CQrPrintInfo& out, const QrDriverField& f, int number, uint32_t records) {
    out.AppendText(std::to_string(number) + ". ").AppendText(out.BoldOn()).AppendCString(f.name);
    out.AppendText(out.BoldOff()).AppendText("  (" + f.kindName + ")");
    if (!f.used) {
        out.AppendText("  - not read");
    } else if (!f.ifUse || !f.thenUse) {
        out.AppendText(f.ifUse ? "  - If part only" : "  - Then part only");
    }
    if (f.emptyAsValue) out.AppendText("  - empty values analysed");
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

// The driver's boxes: recorded for the result. Nobody is there to mend a file between two tries, so a box
// that offers Retry is answered with Cancel (or Abort); retrying the same failed open would never end. The
// question after a cancel during the rule search is answered from --partial-results, and what was decided
// is recorded in its place.
class CDriverMessageSink : public RecordingMessageSink {
public:
    explicit CDriverMessageSink(bool partialResults) : decision(partialResults) {}

    int ShowMessage(const std::string& text, unsigned type, unsigned helpContext) override {
        if (text == QrLoadString(IDS_QR_SEE_PARTIAL_RESULTS)) {
            decision.asked = true;
            RecordingMessageSink::ShowMessage(
                decision.partialResults
                    ? "The calculation was cancelled; as --partial-results asks, it is finished with the "
                      "rules "
                      "found so far."
                    : "The calculation was cancelled; no partial results are shown (--partial-results "
                      "finishes the run with the rules found so far).",
                MB_OK, 0);
            return decision.partialResults ? IDYES : IDNO;
        }
        const int answer = RecordingMessageSink::ShowMessage(text, type, helpContext);
        if (answer != IDRETRY) return answer;
        return (type & MB_TYPEMASK) == MB_ABORTRETRYIGNORE ? IDABORT : IDCANCEL;
    }

    CCancelDecision decision;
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

// The overview of the fields and, with a document, its results and the outputs the options ask for. The
// number-format step the application takes before it prints comes first: the display preferences set the
// program's number characters and decimals (the decimals the formula rules' coefficients were rounded to).
void Describe(CQr2InputResult& context, CQrDoc* doc, const QrDriverOptions& options, QrDriverResult& r) {
    context.m_prefs.ApplyRegionalSettings(context.GetProfile(), context.GetRunSettings().regional);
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
                      QrDriverResult& r, CDriverMessageSink& sink) {
    CMemoryProfile profile;
    const QrRegionalSettings regional = RunRegionalSettings(profile, options);
    CDriverTextReaderUi ui(progress, CTextLayoutGuess(), r.messages);
    CQrDoc doc(&profile);
    SetRunSettings(doc, regional, options, sink, ui);
    const CQrRunScope run(doc.GetContext());
    CDriverDocServices services(progress, &sink.decision);
    doc.SetServices(&services);
    r.sourceKind = "document";
    const bool loaded = doc.LoadFromFile(path);
    ui.EndLine(loaded);
    TakeBoxes(sink, r);
    if (!loaded) {
        FailWithLastMessage(r, "Cannot load the document \"" + path + "\".");
        return;
    }
    // A document saved with results that come without them (damaged, or its table missing or changed) was
    // opened only in part: the run fails with what the program said, as a document that cannot be loaded.
    if (doc.GetResultsTag() >= CQrDoc::kFirstTagWithResults && !doc.HasResults()) {
        FailWithLastMessage(r, "The results of the document \"" + path + "\" cannot be shown.");
        return;
    }
    // Without fields there is nothing to list: a damaged document read as one of the oldest layout, or one
    // saved before a table was chosen.
    if (!doc.HasFields()) {
        FailWithLastMessage(r, "The document \"" + path + "\" holds no fields of a table.");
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
    std::vector<std::string> names, queries;
    try {
        tables->Connect();
        tables->ListTables(names);
        if (source == ProviderSource::Access && tables->GetDatabase()) {
            OleDbNameLists lists;
            tables->GetDatabase()->ListTablesAndViews(lists, nullptr);
            queries = lists.viewNames;
            // Names beginning with "~" (~sq_f..., ~sq_r...) are the hidden queries Access keeps for the
            // record sources of its forms and reports, not queries of the user's.
            std::erase_if(names, [](const std::string& table) { return !table.empty() && table[0] == '~'; });
        }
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
    // An Access file's saved queries are listed with the tables but cannot be read here.
    auto isQuery = [&](const std::string& table) {
        return std::find(queries.begin(), queries.end(), table) != queries.end();
    };
    auto listing = [&](bool withQueries) {
        std::string list;
        for (const std::string& table : names)
            if (withQueries || !isQuery(table))
                list += (list.empty() ? "" : ", ") + shown(table) + (isQuery(table) ? " (saved query)" : "");
        return list;
    };
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (std::find(names.begin(), names.end(), chosen[i]) != names.end()) continue;
        Fail(r, 2,
             "The " + kind + " \"" + name + "\" has no " + item + " \"" +
                 (i < options.tables.size() ? options.tables[i] : chosen[i]) + "\"; its " + item +
                 "s: " + listing(true) + ".");
        return false;
    }
    for (const std::string& table : chosen)
        if (isQuery(table)) {
            Fail(r, 2,
                 "\"" + table + "\" of the " + kind + " \"" + name +
                     "\" is a saved query, which cannot be read here; its tables: " + listing(false) + ".");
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

// A minimum number of cases above the record count is lowered to it when the table is read: said so.
void NoteLoweredMinimumCases(const QrDriverOptions& options, QrDriverResult& r) {
    if (options.minCases < 0 || r.minCases >= static_cast<uint32_t>(options.minCases)) return;
    r.messages.push_back(
        "--min-cases " + std::to_string(options.minCases) + " is more than the " + std::to_string(r.records) +
        " records of the table: the minimum number of cases is " + std::to_string(r.minCases) + ".");
}

void Run(const std::string& tablePath, CQrNullPercentDialog* progress, const QrDriverOptions& options,
         QrDriverResult& r, CDriverMessageSink& sink) {
    const bool odbc = !options.odbc.empty();
    // An ODBC source is named by its connect string (without passwords) where a file is named by its path.
    const std::string path = odbc ? ShownConnect(options.odbc) : tablePath;
    std::error_code ec;
    if (!odbc && !std::filesystem::exists(path, ec)) {
        Fail(r, 1, ErrorMessageOf(CFileException(CFileException::fileNotFound, ENOENT, path)));
        return;
    }
    if (!odbc) {
        // A folder, a pipe or a device is refused before anything reads from it (a pipe would wait).
        try {
            QrCheckRegularFile(path);
        } catch (const CFileException& e) {
            Fail(r, 1, ErrorMessageOf(e));
            return;
        }
    }
    const std::string extension = odbc ? std::string() : std::filesystem::path(path).extension().string();
    if (extension == ".qnl" || extension == ".QNL") {
        // A saved document keeps its own field settings and text definition.
        if (!options.fields.empty() || options.skip > 0 || options.fieldNames >= 0) {
            Fail(r, 2,
                 "--field, --field-names and --skip set how a table is read; a saved document keeps its own "
                 "settings.");
            return;
        }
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
    if (options.skip > 0 && fileType != QrSourceText && fileType != QrSourceOleDb) {
        Fail(r, 2, "--skip applies to text files and workbooks only.");
        return;
    }
    if (options.fieldNames >= 0 && fileType != QrSourceText) {
        Fail(r, 2, "--field-names applies to text files only.");
        return;
    }
    // Workbooks, Access files and ODBC sources are sources of the provider layer.
    const int sourceType = fileType == QrSourceText || fileType == QrSourceDbase ? fileType : QrSourceOleDb;
    // The document keeps a file by its absolute path, so that a saved document finds its table again from
    // any working folder; messages name the file as it was given.
    std::string source = path;
    if (!odbc) {
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        if (!ec) source = absolute.lexically_normal().string();
    }

    CMemoryProfile profile;
    QrRegionalSettings regional = RunRegionalSettings(profile, options);
    CTextLayoutGuess guess;
    if (sourceType == QrSourceText) {
        guess = QrGuessTextLayout(path, regional.decimal == ",", options.skip);
        if (!guess.text) {
            Fail(r, 1, "Cannot read \"" + path + "\": it holds binary data, not the text of a table.");
            return;
        }
        if (guess.empty) {
            Fail(r, 1, "Cannot read \"" + path + "\": the file is empty.");
            return;
        }
        // The field-name line as the command line says; a first line taken for names is no row of values.
        if (options.fieldNames >= 0) {
            if (options.fieldNames == 1 && !guess.header && !guess.rows.empty()) {
                guess.rows.erase(guess.rows.begin());
                guess.rowLines.erase(guess.rowLines.begin());
            }
            guess.header = options.fieldNames == 1;
        }
        // Numbers written with other characters than the settings' are read (and printed) with the file's
        // own, unless the command line names the characters.
        if (options.decimal.empty() && options.thousands.empty()) {
            const CNumberCharacters chars =
                QrFileNumberCharacters(guess, regional.decimal, regional.thousand);
            if (!chars.note.empty()) {
                regional.decimal = chars.decimal;
                regional.thousand = chars.thousands;
                profile.WriteProfileString("intl", "sDecimal", chars.decimal);
                profile.WriteProfileString("intl", "sThousand", chars.thousands);
                r.messages.push_back(chars.note);
            }
        }
    }
    CDriverTextReaderUi ui(progress, guess, r.messages, &options);

    // Open the source as the document binds a data file: a new text file gets a definition with the
    // guessed delimiter and encoding, which the detection then completes.
    CQrDoc doc(&profile);
    SetRunSettings(doc, regional, options, sink, ui);
    const CQrRunScope run(doc.GetContext());
    CDriverDocServices services(progress, &sink.decision);
    doc.SetServices(&services);
    CQr2InputResult& context = doc.GetContext();
    if (sourceType == QrSourceText) {
        context.SetTextSettings(QrGuessedDefinition(guess));
    }
    if (sourceType == QrSourceOleDb) {
        std::string initString;
        ProviderSource provider = ProviderSource::Workbook;
        if (fileType == QrSourceOleDb) {
            initString = QrWorkbookInitString(source, static_cast<uint32_t>(options.skip));
        } else if (fileType == QrSourceAccess) {
            provider = ProviderSource::Access;
            initString = QrAccessInitString(source, std::string());
        } else {
            provider = ProviderSource::Odbc;
            COleDbInitString init;
            init.Set("Provider", "MSDASQL.1");
            init.Set("Extended Properties",
                     options.odbc.compare(0, 5, "ODBC;") == 0 ? options.odbc.substr(5) : options.odbc);
            initString = init.GetText();
        }
        if (!ChooseTable(context, source, initString, provider, options, r)) return;
    }
    if (progress) progress->SetStepText("Opening " + path, false);
    bool opened = false;
    try {
        opened = context.OpenDataSource(source, sourceType);
    } catch (const C_ASCII_Reader_Exception&) {
        opened = false;
    }
    ui.EndLine(opened);
    if (Cancelled(progress)) {
        Fail(r, 130, "Cancelled.");
        return;
    }
    if (!opened) {
        TakeBoxes(sink, r);
        if (!ui.limitText.empty())
            Fail(r, 1, "Cannot read \"" + path + "\": " + ui.limitText);
        else if (ui.noRecords)
            Fail(r, 1,
                 "Cannot read \"" + path + "\": it has " +
                     (guess.header ? "field names but no records." : "no records."));
        else if (ui.detectionFailed)
            Fail(r, 1,
                 "Cannot find the columns of \"" + path + "\": it does not look like a delimited text file.");
        else
            FailWithLastMessage(r, "Cannot open \"" + path + "\" as a " + r.sourceKind +
                                       ": it is damaged or of another kind.");
        return;
    }
    if (const C_ASCII_File_Settings* settings = context.GetTextSettings())
        r.definition = DefinitionText(*settings);
    if (!ApplyFieldSettings(context, options, r)) return;

    // The settings of a newly bound source: report and analysis settings from the profile, then the default
    // minimum number of cases from the record count.
    context.LoadReportSettings(profile);
    context.LoadAnalysisSettings(profile);
    context.ComputeDefaultMinimumCases();
    ApplyAnalysisOptions(context, options);

    if (!options.overviewOnly) {
        // The document's calculation sequence: reading, intervals, rule search, grading.
        // A cancel during the rule search asks whether to see partial results (--partial-results); when it
        // is answered yes the run finishes with the rules found so far and its results are listed, marked
        // as partial.
        const int calculated = doc.Calculate();
        const bool cancelled = Cancelled(progress);
        const bool partial = cancelled && calculated && sink.decision.Finishing();
        // The finished calculation's line ends with the counts of the report.
        if (calculated && (!cancelled || partial) && progress && doc.GetResults())
            progress->SetStepText(std::to_string(doc.GetResults()->GetIfThenRuleCount()) + " if-then rules, " +
                                      std::to_string(doc.GetResults()->GetFormulaRuleCount()) + " formula rules",
                                  true);
        ui.EndLine(calculated && (!cancelled || partial));
        TakeBoxes(sink, r);
        if (cancelled && !partial) {
            // A search stopped inside a rule container cannot be finished.
            if (sink.decision.Finishing())
                r.messages.push_back(
                    "The cancelled calculation could not be finished: there are no partial results.");
            Fail(r, 130, "Cancelled.");
            return;
        }
        if (!calculated) {
            FailWithLastMessage(r, "Cannot analyse \"" + path + "\".");
            return;
        }
        Describe(context, &doc, options, r);
        TakeBoxes(sink, r);
        NoteLoweredMinimumCases(options, r);
        if (partial && r.exitCode == 0) {
            r.partial = true;
            Fail(r, 130, "Cancelled: the results listed are partial.");
        }
        return;
    }

    // Read every field into the fields and the three stores.
    if (progress) progress->SetStepText("Reading", false);
    context.SetProgressDialog(progress);
    const bool read = context.ReadSourceWithProgress();
    ui.EndLine(read && !Cancelled(progress));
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
    ui.EndLine(rewritten && !Cancelled(progress));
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
    NoteLoweredMinimumCases(options, r);
}

}  // namespace

// ---- CQrConsolePercentDialog --------------------------------------------------------------------------

CQrConsolePercentDialog::CQrConsolePercentDialog(std::FILE* out, const std::atomic<bool>* cancelFlag)
    : m_out(out), m_cancelFlag(cancelFlag), m_terminal(out && isatty(fileno(out))) {}

CQrConsolePercentDialog::~CQrConsolePercentDialog() {
    EndLine(false);
}

void CQrConsolePercentDialog::SetTerminal(bool terminal) {
    std::lock_guard lock(m_mutex);
    m_terminal = terminal;
}

bool CQrConsolePercentDialog::Poll() {
    if (m_cancelFlag && m_cancelFlag->load() && !IsCancelled()) {
        MarkCancelled();
        std::lock_guard lock(m_mutex);
        if (m_phaseOpen) m_phaseCancelled = true;
    }
    return !IsCancelled();
}

std::string CQrConsolePercentDialog::LineText(int percent, bool cancelled, bool withTime) const {
    std::string text = (m_step.empty() ? std::string("Working") : m_step) + ": ";
    const std::string number = std::to_string(percent);
    text += std::string(number.size() < 3 ? 3 - number.size() : 0, ' ') + number + "%";
    if (cancelled) text += " cancelled";
    if (!m_detail.empty()) text += "  " + m_detail;
    if (withTime) {
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "  (%.1f s)", seconds);
        text += buffer;
    }
    return text;
}

void CQrConsolePercentDialog::ShowLocked() {
    if (!m_out || !m_terminal || !m_phaseOpen) return;
    const std::string text = LineText(m_percent, false, false);
    // Blanks cover what a longer earlier text left on the line.
    const size_t length = QrUtf8Length(text);
    std::string line = "\r" + text;
    if (length < m_shownLength) line.append(m_shownLength - length, ' ');
    std::fputs(line.c_str(), m_out);
    std::fflush(m_out);
    m_shownLength = length;
    m_lineShown = true;
}

void CQrConsolePercentDialog::EndLocked(bool done) {
    if (!m_phaseOpen) return;
    m_phaseOpen = false;
    if (!m_out) return;
    const bool finished = done && !m_phaseCancelled;
    const std::string text = LineText(finished ? 100 : m_percent, m_phaseCancelled, true);
    if (m_terminal) {
        const size_t length = QrUtf8Length(text);
        std::string line = "\r" + text;
        if (length < m_shownLength) line.append(m_shownLength - length, ' ');
        std::fputs((line + "\n").c_str(), m_out);
    } else {
        std::fputs((text + "\n").c_str(), m_out);
    }
    std::fflush(m_out);
    m_lineShown = false;
    m_shownLength = 0;
}

bool CQrConsolePercentDialog::SetPercent(int percent) {
    const bool going = Poll();
    if (percent < 0) return going;
    std::lock_guard lock(m_mutex);
    m_reported = true;
    const int p = std::min(percent, 100);
    // The largest percent of the phase is shown: a later, smaller one (a new pass of the same phase) does
    // not move the line back.
    if (!m_phaseOpen || p <= m_percent) {
        if (m_phaseOpen && !m_lineShown) ShowLocked();
        return going;
    }
    m_percent = p;
    ShowLocked();
    return going;
}

bool CQrConsolePercentDialog::ContinueStep() {
    return Poll();
}

bool CQrConsolePercentDialog::IsNotCancelled() {
    return Poll();
}

void CQrConsolePercentDialog::SetStepText(const std::string& text, bool keepPercent) {
    std::lock_guard lock(m_mutex);
    if (keepPercent && m_phaseOpen) {
        // A text within the phase (the rules found so far): shown beside the phase's name.
        m_reported = true;
        if (text == m_detail) return;
        m_detail = text;
        ShowLocked();
        return;
    }
    // A new phase: the one before it is done (or was cancelled). A phase that reported nothing before the
    // next one was named (a box that names its own step at once) leaves no line.
    if (m_phaseOpen && !m_reported && !m_phaseCancelled) {
        m_phaseOpen = false;
        m_lineShown = false;
    }
    EndLocked(true);
    m_reported = false;
    m_step = text;
    m_detail.clear();
    m_percent = 0;
    m_phaseOpen = true;
    m_phaseCancelled = false;
    m_start = std::chrono::steady_clock::now();
    ShowLocked();
}

void CQrConsolePercentDialog::GetStepText(std::string& text) {
    std::lock_guard lock(m_mutex);
    text = m_step;
}

void CQrConsolePercentDialog::EndLine(bool done) {
    std::lock_guard lock(m_mutex);
    EndLocked(done);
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
    for (int s : kCancelSignals) {
        // A signal the program was started with ignored (SIGHUP under nohup) stays ignored.
        struct sigaction inherited {};
        if (sigaction(s, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN) continue;
        sigaction(s, &action, nullptr);
    }
}

// ---- the command line ---------------------------------------------------------------------------------

std::string QrDriverVersion(const std::string& program) {
    return program + " (Quarnel) " + QrProgramVersionText() + "\n";
}

std::string QrDriverDateFormat(std::string_view text) {
    std::string form;
    std::string separator;
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) return {};  // one ASCII separator, as the page's separator box takes
        if (std::isalpha(u)) {
            form += static_cast<char>(std::tolower(u));
        } else if (std::isdigit(u) || std::isspace(u) || (!separator.empty() && separator[0] != c)) {
            return {};
        } else {
            separator.assign(1, c);
            form += '.';
        }
    }
    const std::vector<std::string>& entries = QrDateFormatEntries();
    if (form == "date" || std::find(entries.begin(), entries.end(), form) == entries.end()) return {};
    return QrDateExamplePattern(form, separator.empty() ? "." : separator);
}

std::string QrDriverUsage(const std::string& program) {
    return "usage: " + program + " [options] TABLE | DOCUMENT.qnl | --odbc CONNECT\n"
           "Analyses TABLE (a delimited text file .csv/.txt, a dBase file .dbf, a sheet of a workbook\n"
           ".xls/.xlsx or a table of an Access file .mdb/.accdb): reveals its if-then rules, formula rules\n"
           "and spelling deviations, grades every record and lists the suspected errors. A saved\n"
           "DOCUMENT.qnl is loaded instead (its table is opened again) and its results listed.\n"
           "Progress goes to standard error; Ctrl-C, SIGTERM and SIGHUP cancel (exit code 130).\n"
           "\n"
           "Reading:\n"
           "  --decimal C              decimal character of the numbers in the table (default: the\n"
           "                           locale's, or a text file's own when its numbers say so)\n"
           "  --thousands C|none       thousands character (none: no grouping)\n"
           "  --date-format FORM       how dates are written in the table and the reports: d, m and y in\n"
           "                           an order of the Data Format page with one separator, e.g.\n"
           "                           dd.mm.yyyy, mm/dd/yy, yyyy-mm-dd (default: the user's locale)\n"
           "  --currency-digits N      decimals of a database's currency values (0 .. 9)\n"
           "  --skip N                 N lines before a text file's field-name line, or N rows above a\n"
           "                           sheet's field names, are left out\n"
           "  --field-names yes|no     a text file: its first line holds the field names, or a record\n"
           "                           (default: as the detection finds)\n"
           "  --field NAME=SETTING     how field NAME is read and used; SETTING is a list joined by commas "
           "of\n"
           "                           a kind: number, category, date, or ignore (not read), and of\n"
           "                           if-only (never in the Then part), then-only (never in the If part),\n"
           "                           empty (empty values are analysed as a value); e.g. "
           "Zip=category,if-only\n"
           "Thresholds (defaults follow the table's record count n):\n"
           "  --min-cases N            fewest records a rule must hold in (3 and up; default 3 for n <= 20,\n"
           "                           10 up to 200, 20 up to 2,000, rising to 50 at 10,000, then n/200\n"
           "                           rounded up to tens: 500 at 100,000, 5,000 at 1,000,000; never more\n"
           "                           than n)\n"
           "  --probability P          minimum probability of an if-then rule (0.1 .. 1; default 0.95 for\n"
           "                           n <= 1,000, 0.99 up to 10,000, 0.999 up to 100,000, 0.9999 above)\n"
           "  --accuracy A             accuracy level of a formula rule (0.8 .. 1; default 0.95)\n"
           "  --max-conditions N       most conditions in the If part of a rule (default 2)\n"
           "  --tolerance T            tolerance of a formula rule (0.01 .. 0.2; default 0.05)\n"
           "  --min-deviation D        a record deviates from a formula rule only by at least D (default 1)\n"
           "  --sort significance|probability|cases   order of the rules in the report (default "
           "significance)\n"
           "  --rules all|with-deviations|without-deviations   which rules the report lists (default all)\n"
           "Rule kinds (all on but starts-with by default):\n"
           "  --no-linear --no-hyperbola --no-multiparameters --no-percentage     formula rules\n"
           "  --no-basic --no-intervals --no-dates --starts-with                 if-then conditions\n"
           "  --no-spelling --no-outstanding                                      other findings\n"
           "Deviation report:\n"
           "  --significant-only       only deviations far from the expected values\n"
           "  --case-limit N           only deviations of rules with at most N exceptions (1 .. 255)\n"
           "  --all-deviations         list all deviations, regardless of false alarms\n"
           "  --min-rules-in-devs N    minimum rules in deviations (2 .. 10000)\n"
           "  --partial-results        after a cancel during the rule search, finish with the rules found\n"
           "                           so far and list them (default: no results)\n"
           "Outputs:\n"
           "  --digits N               decimals of the numbers the reports print and of the formula rules'\n"
           "                           coefficients (0 .. 9; default 2)\n"
           "  --save FILE.qnl          save the document\n"
           "  --save-deviations        with --save: keep the deviating records' texts in the document\n"
           "  --deviations-csv FILE    the deviating values as CSV (record,field,value,level,rules)\n"
           "  --spelling-csv FILE      the spelling findings as CSV\n"
           "                           (record,field,value,similar_to,similar_count)\n"
           "  --overview-only          read and describe the fields only, no rule search\n"
           "  --workers N              threads of every pass over the table: reading, rule search, grading\n"
           "                           (1 .. 1024; default: $QR_WORKERS, else one per processor)\n"
           "  --check-every-rule       grade by trying every rule on every record, on one thread (slow;\n"
           "                           the same results: a check of the usual way)\n"
           "Workbooks, Access files and ODBC sources:\n"
           "  --table NAME             the sheet or table to read (default: the first; --sheet is the "
           "same);\n"
           "                           given again, the tables are joined by their fields of equal names\n"
           "  --odbc CONNECT           read a table of the ODBC source of the connect string (\"DSN=name\" "
           "or\n"
           "                           \"DRIVER={...};...\") instead of TABLE; it is opened read-only\n"
           "  --help, --version        print this text or the version and end\n"
           "\n"
           "Environment:\n"
           "  LC_ALL, LC_NUMERIC, LANG the locale whose decimal and thousands characters numbers are read\n"
           "                           and printed with (unless --decimal and --thousands say otherwise)\n"
           "  TMPDIR                   folder of the temporary files (else $XDG_CACHE_HOME/Quarnel or\n"
           "                           ~/.cache/Quarnel, else the current folder)\n"
           "  QR_WORKERS               the default of --workers (1 .. 1024)\n";
}

// Reads a --field setting: NAME=WORD[,WORD...].
bool ParseFieldSetting(const std::string& text, QrDriverFieldSetting& setting, std::string& error) {
    const size_t equals = text.rfind('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size()) {
        error = "--field takes NAME=SETTING, not \"" + text + "\"";
        return false;
    }
    setting.name = text.substr(0, equals);
    const std::string words = text.substr(equals + 1);
    bool kindSet = false;
    for (size_t start = 0; start <= words.size();) {
        const size_t comma = std::min(words.find(',', start), words.size());
        const std::string word = words.substr(start, comma - start);
        start = comma + 1;
        const QrDriverFieldSetting::Kind kind = word == "number"     ? QrDriverFieldSetting::Number
                                                : word == "category" ? QrDriverFieldSetting::Category
                                                : word == "date"     ? QrDriverFieldSetting::Date
                                                : word == "ignore"   ? QrDriverFieldSetting::Ignore
                                                                     : QrDriverFieldSetting::Keep;
        if (kind != QrDriverFieldSetting::Keep) {
            if (kindSet) {
                error = "--field " + setting.name + ": give one kind, not \"" + words + "\"";
                return false;
            }
            kindSet = true;
            setting.kind = kind;
        } else if (word == "if-only") {
            setting.ifUse = 1;
            setting.thenUse = 0;
        } else if (word == "then-only") {
            setting.ifUse = 0;
            setting.thenUse = 1;
        } else if (word == "empty") {
            setting.emptyAsValue = true;
        } else {
            error = "--field " + setting.name +
                    " takes number, category, date, ignore, if-only, then-only or empty, not \"" + word +
                    "\"";
            return false;
        }
    }
    if (setting.kind == QrDriverFieldSetting::Ignore && (setting.ifUse >= 0 || setting.emptyAsValue)) {
        error = "--field " + setting.name + ": an ignored field takes no other setting";
        return false;
    }
    return true;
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
        if (a == "--help" || a == "-h") {
            options.help = true;
            return false;
        }
        if (a == "--version") {
            options.version = true;
            return false;
        }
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
        if (a == "--partial-results") {
            options.partialResults = true;
            continue;
        }
        if (a == "--check-every-rule") {
            options.checkEveryRule = true;
            continue;
        }
        const bool takesValue = a == "--decimal" || a == "--thousands" || a == "--min-cases" ||
                                a == "--probability" || a == "--accuracy" || a == "--rules" ||
                                a == "--max-conditions" || a == "--case-limit" || a == "--tolerance" ||
                                a == "--min-deviation" || a == "--sort" || a == "--min-rules-in-devs" ||
                                a == "--save" || a == "--deviations-csv" || a == "--spelling-csv" ||
                                a == "--table" || a == "--sheet" || a == "--odbc" || a == "--digits" ||
                                a == "--date-format" || a == "--currency-digits" || a == "--skip" ||
                                a == "--field" || a == "--workers" || a == "--field-names";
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
            } else if (a == "--tolerance") {
                if (!number(value, 0.01, 0.2, x)) return bad("a number from 0.01 to 0.2");
                options.tolerance = x;
            } else if (a == "--min-deviation") {
                if (!number(value, 0, 1e300, x)) return bad("a number of 0 or more");
                options.minDeviation = x;
            } else if (a == "--sort") {
                if (value == "significance")
                    options.sort = 0;
                else if (value == "probability")
                    options.sort = 1;
                else if (value == "cases")
                    options.sort = 2;
                else
                    return bad("significance, probability or cases");
            } else if (a == "--max-conditions") {
                if (!number(value, 1, 100, x) || x != std::floor(x))
                    return bad("a whole number from 1 to 100");
                options.maxConditions = static_cast<int>(x);
            } else if (a == "--case-limit") {
                if (!number(value, 1, 255, x) || x != std::floor(x))
                    return bad("a whole number from 1 to 255");
                options.ruleOptions.push_back({"CaseDev", 1});
                options.ruleOptions.push_back({"CaseLimit", static_cast<int>(x)});
            } else if (a == "--workers") {
                if (!number(value, 1, 1024, x) || x != std::floor(x))
                    return bad("a whole number from 1 to 1024");
                options.workers = static_cast<int>(x);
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
            } else if (a == "--date-format") {
                options.dateFormat = QrDriverDateFormat(value);
                if (options.dateFormat.empty())
                    return bad("a date form such as dd.mm.yyyy, mm/dd/yy or yyyy-mm-dd");
            } else if (a == "--currency-digits") {
                if (!number(value, 0, 9, x) || x != std::floor(x)) return bad("a whole number from 0 to 9");
                options.currencyDigits = static_cast<int>(x);
            } else if (a == "--digits") {
                if (!number(value, 0, 9, x) || x != std::floor(x)) return bad("a whole number from 0 to 9");
                options.digits = static_cast<int>(x);
            } else if (a == "--skip") {
                if (!number(value, 0, 1e6, x) || x != std::floor(x))
                    return bad("a whole number from 0 to 1000000");
                options.skip = static_cast<int>(x);
            } else if (a == "--field-names") {
                if (value != "yes" && value != "no") return bad("yes or no");
                options.fieldNames = value == "yes" ? 1 : 0;
            } else if (a == "--field") {
                QrDriverFieldSetting setting;
                if (!ParseFieldSetting(value, setting, error)) return false;
                options.fields.push_back(std::move(setting));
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
        out << d.record << ',' << CsvField(d.field) << ','
            << CsvField(d.csvValue.empty() ? d.value : d.csvValue) << ',' << LevelText(d.level) << ','
            << rules << '\n';
    }
    out.flush();
    return static_cast<bool>(out);
}

bool QrWriteSpellingCsv(const std::string& path, const std::vector<QrDriverSpelling>& spelling) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << "record,field,value,similar_to,similar_count\n";
    for (const QrDriverSpelling& s : spelling)
        out << s.record << ',' << CsvField(s.field) << ',' << CsvField(s.value) << ','
            << CsvField(s.frequentValue) << ',' << s.frequentCount << '\n';
    out.flush();
    return static_cast<bool>(out);
}

// ---- the run ------------------------------------------------------------------------------------------

std::string QrTooFewRecordsText() {
    if (const char* text = QrFindString(kTooFewRecordsId)) return text;
    return "There are less than three records in the file - Cannot reveal rules";
}

// What the driver tells of a workbook's sheet besides the reading: the rows above its table (a title, a
// note) that hold fewer filled cells than the table below them, naming the --skip that leaves them out;
// and the missing-value markers of its columns of numbers, which are read as empty values.
struct CSheetNotes {
    std::string titleRows;
    std::vector<std::string> markers;
};

// The notes of the sheet the run reads; none when the file is no workbook or cannot be read (the run then
// says why).
CSheetNotes SheetNotes(const std::string& path, const QrDriverOptions& options) {
    CSheetNotes notes;
    if (!options.odbc.empty()) return notes;
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension.empty() || QrFileTypes().GetSourceType(extension) != QrSourceOleDb) return notes;
    try {
        std::string lower = extension;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const qrsheet::Workbook book =
            lower == ".xls" ? qrsheet::ReadXlsFile(path) : qrsheet::ReadXlsxFile(path);
        const qrsheet::Sheet* chosen =
            options.tables.empty() ? nullptr : book.FindTable(options.tables.front());
        if (!chosen && options.tables.empty() && !book.m_sheets.empty()) chosen = &book.m_sheets.front();
        if (!chosen) return notes;
        qrsheet::Sheet sheet = *chosen;
        sheet.m_firstRow = static_cast<uint32_t>(options.skip);
        if (const uint32_t titles = sheet.CountTitleRows(); titles > 0) {
            notes.titleRows =
                "The first " + std::to_string(titles) + (titles == 1 ? " row" : " rows") + " of sheet \"" +
                sheet.m_name + "\"" +
                (options.skip > 0 ? " after the " + std::to_string(options.skip) + " skipped" : "") +
                (titles == 1 ? " holds" : " hold") +
                " fewer filled cells than the table below (a title?); --skip " +
                std::to_string(options.skip + static_cast<int>(titles)) + " leaves them out.";
            return notes;
        }
        const std::vector<std::string> names = sheet.GetFieldNames();
        std::vector<std::vector<std::pair<std::string, size_t>>> markers(names.size());
        std::vector<bool> numbers(names.size(), true);
        std::vector<size_t> values(names.size(), 0);
        for (uint32_t r = 0; r < sheet.GetRecordCount(); ++r) {
            const std::vector<qrsheet::Cell> cells = sheet.GetRecord(r);
            for (size_t c = 0; c < cells.size() && c < names.size(); ++c) {
                const qrsheet::Cell& cell = cells[c];
                if (cell.m_kind == qrsheet::CellKind::Empty) continue;
                if (cell.m_kind == qrsheet::CellKind::Text && QrIsMissingMarker(cell.m_text)) {
                    auto& list = markers[c];
                    auto it = std::find_if(list.begin(), list.end(),
                                           [&](const auto& m) { return m.first == cell.m_text; });
                    if (it == list.end())
                        list.emplace_back(cell.m_text, 1);
                    else
                        ++it->second;
                    continue;
                }
                ++values[c];
                numbers[c] = numbers[c] && cell.m_kind == qrsheet::CellKind::Number;
            }
        }
        for (size_t c = 0; c < names.size(); ++c) {
            if (markers[c].empty() || values[c] == 0 || !numbers[c]) continue;
            std::string list;
            for (size_t k = 0; k < markers[c].size(); ++k) {
                const auto& [marker, count] = markers[c][k];
                list += std::string(k == 0                       ? ""
                                    : k + 1 == markers[c].size() ? " and "
                                                                 : ", ") +
                        std::to_string(count) + (count == 1 ? " value '" : " values '") + marker + "'";
            }
            notes.markers.push_back(names[c] + " read as numbers: " + list +
                                    " mark missing values and are read as empty.");
        }
    } catch (...) {
        return {};
    }
    return notes;
}

QrDriverResult QrRunDriver(const std::string& path, CQrNullPercentDialog* progress,
                           const QrDriverOptions& options) {
    QrDriverResult r;
    CDriverMessageSink sink(options.partialResults);
    RegisterReaders();
    const CSheetNotes sheetNotes = SheetNotes(path, options);
    const std::string& titleRows = sheetNotes.titleRows;
    if (!titleRows.empty()) r.messages.push_back(titleRows);
    for (const std::string& note : sheetNotes.markers) r.messages.push_back(note);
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
    EndProgressLine(progress, r.exitCode == 0);
    // A sheet whose table does not start at its first row fails for that reason more often than not.
    if (!titleRows.empty() && r.exitCode == 1) {
        r.error += " " + titleRows;
        std::erase(r.messages, titleRows);
    }
    // The program's texts end their lines with CR LF (as its boxes want); a console takes LF alone.
    auto plainLines = [](std::string& text) {
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    };
    plainLines(r.error);
    for (std::string& message : r.messages) plainLines(message);
    return r;
}
