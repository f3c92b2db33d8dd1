// The driver's run: opens the table or the saved document through a document core, runs the calculation
// sequence and gathers the overview, the results and the messages of the run.
#include "tools/qrdriver/driver_core.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string_view>

#include "common/dates.h"
#include "common/exception_report.h"
#include "common/exceptions.h"
#include "common/intl.h"
#include "common/message_sink.h"
#include "common/numtext.h"
#include "common/profile.h"
#include "common/read_only_file.h"
#include "common/services.h"
#include "common/stringtable.h"
#include "database/emptied_values.h"
#include "database/oledb/oledb_database.h"
#include "database/oledb/oledb_reader.h"
#include "database/oledb/oledb_recordset.h"
#include "database/oledb/related_tables_oledb.h"
#include "document/doc.h"
#include "engine/algorythm.h"
#include "engine/run_report.h"
#include "input/ascii_settings.h"
#include "input/database_file.h"
#include "input/field_list.h"
#include "input/file_readers.h"
#include "input/file_types.h"
#include "input/input_result.h"
#include "input/reading_notes.h"
#include "input/text_chars.h"
#include "input/text_guess.h"
#include "input/text_new_definition.h"
#include "input/text_reader.h"
#include "input/text_reader_ui.h"
#include "input/text_record_engine.h"
#include "model/conjunction_store.h"
#include "model/field.h"
#include "reports/reading_notes_source.h"
#include "reports/report_issuing.h"
#include "tools/qrdriver/driver_parts.h"

using namespace qrdriver;

void qrdriver::EndProgressLine(CQrNullPercentDialog* progress, bool done) {
    if (auto* console = dynamic_cast<CQrConsolePercentDialog*>(progress)) console->EndLine(done);
}

void qrdriver::Fail(QrDriverResult& r, int code, std::string text) {
    r.exitCode = code;
    r.error = std::move(text);
}

namespace {

// The program's text for a table of fewer than three records.
constexpr uint32_t kTooFewRecordsId = 61264;
constexpr uint32_t kUnreadEncodingText = 64938;  // "Cannot read \"%s\": it is written in UTF-16 big-endian ..."

// Finishes the run's result (see QrRunDriver) when the scope it guards ends without an exception: declared
// after the document, it does so before the document and its results are freed, which takes seconds after
// a large cancelled search.
class CFinishBeforeFreeing {
public:
    explicit CFinishBeforeFreeing(const std::function<void()>& finish) : m_finish(finish) {}
    ~CFinishBeforeFreeing() {
        if (m_finish && std::uncaught_exceptions() == 0) m_finish();
    }
    CFinishBeforeFreeing(const CFinishBeforeFreeing&) = delete;
    CFinishBeforeFreeing& operator=(const CFinishBeforeFreeing&) = delete;

private:
    const std::function<void()>& m_finish;
};

// Hands the run's unread values over to the result's deviation list once the result is finished and before
// the document goes: declared after the document and before CFinishBeforeFreeing. The list refers to them,
// and to the summary's order of them, while the document lives, so that the results are listed without a
// copy of them; then it keeps them, so that the results outlive the document. A scope ended by an exception
// (the run failed) leaves the list empty rather than referring to what goes.
class CKeepDeviationsWhole {
public:
    CKeepDeviationsWhole(CQrDoc& doc, QrDriverResult& r) : m_doc(doc), m_r(r) {}
    ~CKeepDeviationsWhole() {
        CQrAlgorythm* run = m_doc.GetResults();
        if (!run) return;
        if (std::uncaught_exceptions() == 0) {
            try {
                m_r.deviations.TakeUnread(run->GetDeviationsSummary());
                return;
            } catch (const std::exception& e) {
                Fail(m_r, 1, ErrorMessageOf(e));
            }
        }
        m_r.deviations = QrDriverDeviationList();
    }
    CKeepDeviationsWhole(const CKeepDeviationsWhole&) = delete;
    CKeepDeviationsWhole& operator=(const CKeepDeviationsWhole&) = delete;

private:
    CQrDoc& m_doc;
    QrDriverResult& m_r;
};

// Where the notes name a few of the values read as empty, or only count them, this says how to list all.
constexpr const char* kEmptiedHint =
    "--emptied-csv FILE lists every value read as empty with its record, field and text.";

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
            settings, path, m_guess, this, [this](const std::string& name) { return KindGiven(name); },
            OpenedEngine());
        for (std::string& note : found.notes) m_messages.push_back(std::move(note));
        m_strays = std::move(found.strays);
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
    // A column whose stray values a note of the detection names keeps that one note, with the count of the
    // whole reading.
    int ShowReaderWarnings(const std::vector<CReaderWarningRow>& rows) override {
        for (const CReaderWarningRow& row : rows) {
            auto strays = std::find_if(m_strays.begin(), m_strays.end(), [&](const CStrayValues& s) {
                return !row.date && s.column == row.name;
            });
            auto note = strays == m_strays.end() ? m_messages.end()
                                                 : std::find(m_messages.begin(), m_messages.end(),
                                                             QrStrayValuesNote(*strays, false));
            if (note != m_messages.end()) {
                strays->count = row.count;
                *note = QrStrayValuesNote(*strays, false);
                continue;
            }
            m_messages.push_back(
                "Column \"" + row.name + "\" is read as " + (row.date ? "dates" : "numbers") + " but " +
                std::to_string(row.count) +
                (row.count == 1
                     ? (row.date ? " of its values is not a valid date" : " of its values is not a number")
                     : (row.date ? " of its values are not valid dates" : " of its values are not numbers")) +
                " (read as empty).");
        }
        if (!rows.empty() && m_options && m_options->emptiedCsv.empty()) m_messages.push_back(kEmptiedHint);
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
                    if (f.dateOrder != 0)
                        column->m_nKind = f.dateOrder == 1 ? kAsciiDateDMY : kAsciiDateMDY;
                    else if (column->m_nKind != kAsciiDateDMY && column->m_nKind != kAsciiDateMDY)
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
    std::vector<CStrayValues> m_strays;  // the columns whose stray values a note of the detection names
};

// ---- the settings of one run ---------------------------------------------------------------------------

// The readers every run may make, registered once for the process.
// The driver's own services: its readers, and no questions (every slot the driver leaves empty answers as a
// program without windows does).
QrServices& DriverServices() {
    static QrServices services;
    static std::once_flag once;
    std::call_once(once, [] {
        QrRegisterFileReaders(services);
        QrRegisterOleDbReader(services);
    });
    return services;
}

// The regional settings of one run, read as the application reads them at start-up: each from the
// profile's "intl" section, where the options' characters and forms are put, else from the user's locale
// (the C and POSIX locales name no date form: the program's own stands), else the program's own, so that
// the driver and the application read the same file the same way. The options' digits go to the profile,
// where the formula search and the reports' number format read them.
QrRegionalSettings RunRegionalSettings(Profile& profile, const QrDriverOptions& options,
                                       std::vector<std::string>* messages = nullptr) {
    if (options.decimal.empty() != options.thousands.empty()) {
        // A decimal character given alone takes that character from the thousands, which becomes the
        // decimal character it replaces (or none): "0,5" is never the number 5. A thousands character given
        // alone takes it from the decimal alike, which becomes the other: "0,5" is never 5 either.
        QrRegionalSettings taken = QrProgramRegional();
        ReadIntlSettings(profile, taken);
        const std::string thousand = taken.thousand, decimal = taken.decimal;
        if (!options.decimal.empty())
            QrTakeDecimal(taken, options.decimal);
        else
            QrTakeThousands(taken, options.thousands == "none" ? std::string() : options.thousands);
        if (taken.thousand != thousand) profile.WriteProfileString("intl", "sThousand", taken.thousand);
        if (taken.decimal != decimal) {
            profile.WriteProfileString("intl", "sDecimal", taken.decimal);
            if (messages)
                messages->push_back("--thousands " + options.thousands +
                                    " names the decimal character of the settings: numbers are read with '" +
                                    taken.decimal + "' as the decimal character.");
        }
    }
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
        return text.substr(0, text.size() - kDiscovered.size()) +
               " if-then rules found so far, before pruning";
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
    // The values read as empty that the driver took from the source before the run (a workbook sheet's
    // notes, a database's values no double holds, a text file's for --emptied-csv): the run takes them (the
    // list's copy shares its values), and the source is not read again for them.
    void TakeEmptiedValues(const QrEmptiedValues* emptied) { m_emptied = emptied; }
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
    // The notes of the reading as the application collects them, so that the run lists the same values
    // that could not be read.
    QrReadingNotes CollectReadingNotes(CQrDoc& doc) override {
        if (!m_emptied) return QrCollectReadingNotes(doc.GetContext());
        QrReadingNotes notes;
        notes.emptied = *m_emptied;
        return notes;
    }

private:
    CQrNullPercentDialog* m_progress;
    const CCancelDecision* m_decision;
    const QrEmptiedValues* m_emptied = nullptr;  // taken before the run (TakeEmptiedValues)
    bool m_afterReading = false;
};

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
    for (const QrThresholdRow& row : kQrThresholdRows)
        if (options.thresholds[row.id] >= 0) context.SetThreshold(row.id, options.thresholds[row.id]);
    QrDeviationReport report = context.DeviationReport();
    if (options.rulesChoice >= 0) report.rulesChoice = options.rulesChoice;
    context.SetDeviationReport(report);
    if (options.sort >= 0) context.ReportWords()[kWordSort] = options.sort;
    CQrOptionInfo& o = context.RuleOptions();
    for (const auto& [option, value] : options.ruleOptions) o[option] = value;
    o.Clamp();
    context.Validate();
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
        if (text.empty()) continue;
        text = ProviderErrorText(text);
        const bool storeFull = text == QrLoadString(CQrMltCndArr::kFullMessageId);
        r.messages.push_back(std::move(text));
        // The store's size is fixed: say what was left out and which settings stay within it.
        if (storeFull)
            r.messages.push_back(
                "The rule search counts at most " + QrFormatCount(CQrMltCndArr::kLevelLimit) +
                " If parts of each number of conditions: those past the limit were not counted, "
                "so rules with that many conditions may be missing. A higher --min-cases or a "
                "lower --max-conditions keeps the search within the limit.");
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

// The run's error for a list that could not be written, with the cause.
std::string CannotWriteText(const std::string& path, const std::string& cause) {
    return "Cannot write \"" + path + "\"." + (cause.empty() ? std::string() : "\n" + cause);
}

// Saves the document and writes the CSV lists as the options ask (none goes over a file the run reads, nor
// two to one file); a failure becomes the run's error.
void WriteOutputs(CQrDoc& doc, const QrDriverOptions& options, QrDriverResult& r) {
    // Checked again with the files of the source as the document has them (a saved document's table).
    const std::string documentPath = doc.GetPathName();
    const std::string refusal = QrDriverOutputRefusal(
        documentPath, options, QrContextReportFileRules(doc.GetContext(), documentPath).SourceFiles());
    if (!refusal.empty()) {
        Fail(r, 2, refusal);
        return;
    }
    if (!options.saveDocument.empty()) {
        const bool saved = options.saveDeviations ? doc.SaveDeviationsToFile(options.saveDocument)
                                                  : doc.SaveToFile(options.saveDocument);
        if (!saved) {
            Fail(r, 1, "Cannot save the document \"" + options.saveDocument + "\".");
            return;
        }
    }
    std::string error;
    if (!options.deviationsCsv.empty() &&
        !QrWriteDeviationsCsv(options.deviationsCsv, r.deviations, &error)) {
        Fail(r, 1, CannotWriteText(options.deviationsCsv, error));
        return;
    }
    if (!options.spellingCsv.empty() && !QrWriteSpellingCsv(options.spellingCsv, r.spelling, &error))
        Fail(r, 1, CannotWriteText(options.spellingCsv, error));
}

// The overview of the fields and, with a document, its results and the outputs the options ask for. The
// number-format step the application takes before it prints comes first: the display preferences set the
// program's number characters and decimals (the decimals the formula rules' coefficients were rounded to).
void Describe(CQr2InputResult& context, CQrDoc* doc, const QrDriverOptions& options, QrDriverResult& r,
              CQrNullPercentDialog* progress = nullptr) {
    context.Prefs().ApplyRegionalSettings(context.GetProfile(), context.GetRunSettings().regional);
    r.records = context.GetRecordCount();
    r.minCases = context.Thresholds().minCases;
    r.probability = context.Thresholds().probability;
    for (int i = 0; i < context.GetFieldCount(); ++i)
        if (context.GetFieldAt(i)) r.fields.push_back(DescribeField(context, i));
    r.report = WriteOverview(context, r);
    if (!doc) return;
    if (!CollectResults(*doc, r, progress, options.reportSpillBytes)) return;
    WriteOutputs(*doc, options, r);
}

// A saved document: loaded (its source opened again), its results listed.
void RunSavedDocument(const std::string& path, CQrNullPercentDialog* progress, const QrDriverOptions& options,
                      QrDriverResult& r, CDriverMessageSink& sink, const std::function<void()>& finish) {
    CMemoryProfile profile;
    const QrRegionalSettings regional = RunRegionalSettings(profile, options);
    CDriverTextReaderUi ui(progress, CTextLayoutGuess(), r.messages);
    CQrDoc doc(DriverServices(), &profile);
    SetRunSettings(doc, regional, options, sink, ui);
    const CQrRunScope run(doc.GetContext());
    CDriverDocServices services(progress, &sink.decision);
    doc.SetServices(&services);
    const CKeepDeviationsWhole keepDeviations(doc, r);
    const CFinishBeforeFreeing finishFirst(finish);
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
    Describe(doc.GetContext(), &doc, options, r, progress);
    TakeBoxes(sink, r);
}
// A minimum number of cases above the record count is lowered to it when the table is read: said so.
void NoteLoweredMinimumCases(const QrDriverOptions& options, QrDriverResult& r) {
    const double given = options.thresholds[QrThreshold::MinCases];
    if (given < 0 || r.minCases >= static_cast<uint32_t>(given)) return;
    r.messages.push_back("--min-cases " + std::to_string(static_cast<int>(given)) + " is more than the " +
                         std::to_string(r.records) +
                         " records of the table: the minimum number of cases is " +
                         std::to_string(r.minCases) + ".");
}

// A table file that is not there, or is no regular file, fails the run before anything reads from it.
bool CheckTableFile(const std::string& path, QrDriverResult& r) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        Fail(r, 1, ErrorMessageOf(CFileException(CFileException::fileNotFound, ENOENT, path)));
        return false;
    }
    // A folder, a pipe or a device is refused before anything reads from it (a pipe would wait).
    try {
        QrCheckRegularFile(path);
    } catch (const CFileException& e) {
        Fail(r, 1, ErrorMessageOf(e));
        return false;
    }
    return true;
}

// The source type of a table the driver reads (text, dBase, workbook, Access file or ODBC source), with its
// kind named in `r`; -1 with the run failed when the driver does not read it or an option does not apply.
int TableFileType(const std::string& path, const std::string& extension, const QrDriverOptions& options,
                  QrDriverResult& r) {
    const int fileType = !options.odbc.empty() ? QrSourceOdbc
                         : extension.empty()   ? -1
                                               : QrFileTypes().GetSourceType(extension);
    if (fileType != QrSourceText && fileType != QrSourceDbase && fileType != QrSourceOleDb &&
        fileType != QrSourceAccess && fileType != QrSourceOdbc) {
        Fail(r, 2,
             "Cannot read \"" + path +
                 "\": the driver reads text files (.txt, .csv), dBase files (.dbf), workbooks (.xls, .xlsx) "
                 "and Access files (.mdb, .accdb).");
        return -1;
    }
    r.sourceKind = fileType == QrSourceText    ? "text file"
                   : fileType == QrSourceDbase ? "dBase file"
                   : fileType == QrSourceOleDb ? "workbook"
                   : fileType == QrSourceOdbc  ? "ODBC source"
                                               : "Access file";
    if (options.skip > 0 && fileType != QrSourceText && fileType != QrSourceOleDb) {
        Fail(r, 2, "--skip applies to text files and workbooks only.");
        return -1;
    }
    if ((options.fieldNames >= 0 || options.rowNumbers >= 0) && fileType != QrSourceText) {
        Fail(r, 2,
             std::string(options.fieldNames >= 0 ? "--field-names" : "--row-numbers") +
                 " applies to text files only.");
        return -1;
    }
    return fileType;
}

// The layout guessed from a text file's start, with the field-name line the command line sets. Numbers
// written with other characters than the settings' are read (and printed) with the file's own, unless the
// command line names the characters: then `regional` and the profile take the file's. False with the run
// failed when the file is binary or empty.
bool GuessTextTable(const std::string& path, const QrDriverOptions& options, Profile& profile,
                    QrRegionalSettings& regional, CTextLayoutGuess& guess, QrDriverResult& r) {
    guess = QrGuessTextLayout(path, regional.decimal == ",", options.skip);
    if (guess.unreadEncoding) {
        std::string text = QrLoadString(kUnreadEncodingText);
        if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, path);
        Fail(r, 1, text);
        return false;
    }
    if (!guess.text) {
        Fail(r, 1, "Cannot read \"" + path + "\": it holds binary data, not the text of a table.");
        return false;
    }
    if (guess.empty) {
        Fail(r, 1, "Cannot read \"" + path + "\": the file is empty.");
        return false;
    }
    // The field-name line as the command line says; a first line taken for names is no row of values.
    if (options.fieldNames >= 0) {
        if (options.fieldNames == 1 && !guess.header && !guess.rows.empty()) {
            guess.rows.erase(guess.rows.begin());
            guess.rowLines.erase(guess.rowLines.begin());
        }
        guess.header = options.fieldNames == 1;
    }
    // A short field-name line over row numbers read as the command line says; its note then has nothing to
    // tell.
    if (options.rowNumbers >= 0 && !guess.shortNames.empty()) {
        guess.namesAfterRowNumbers = options.rowNumbers == 1 ? guess.shortNames : std::vector<std::string>{};
        std::erase(guess.notes, guess.shortNamesNote);
    }
    guess.numbersGiven = !options.decimal.empty() || !options.thousands.empty();
    if (!guess.numbersGiven) {
        const CNumberCharacters chars = QrFileNumberCharacters(guess, regional.decimal, regional.thousand);
        if (!chars.note.empty()) {
            regional.decimal = chars.decimal;
            regional.thousand = chars.thousands;
            profile.WriteProfileString("intl", "sDecimal", chars.decimal);
            profile.WriteProfileString("intl", "sThousand", chars.thousands);
            r.messages.push_back(chars.note);
        }
    }
    return true;
}

// The values of a database source's number columns that the reading reads as empty: listed (--emptied-csv)
// and named in one note per column with the first few of their records; false when the source could not
// be asked for them.
bool NoteDatabaseStrays(CQr2InputResult& context, const QrDriverOptions& options, QrDriverResult& r) {
    try {
        r.emptied = QrDatabaseEmptiedValues(context.GetRelatedTables(), context.GetFieldList());
    } catch (const CException&) {
        return false;  // the reading names what is wrong with the source
    }
    constexpr size_t kNamed = 5;
    const COdbcFieldList* list = context.GetFieldList();
    for (int i = 0; list && i < list->GetSize(); ++i) {
        const std::string& name = list->GetAt(i)->GetName();
        size_t count = 0;
        std::string listed;
        for (const QrDriverEmptied& e : r.emptied) {
            if (e.field != name) continue;
            if (count++ < kNamed)
                listed += (count == 1 ? "" : ", ") + std::to_string(e.record) + " (\"" +
                          std::string(e.value) + "\")";
        }
        if (count == 0) continue;
        r.messages.push_back(name + " read as numbers: " + std::to_string(count) +
                             (count == 1 ? " value is no number and is read as empty: record "
                                         : " values are no numbers and are read as empty: records ") +
                             listed + (count > kNamed ? " and more." : "."));
    }
    if (!r.emptied.empty() && options.emptiedCsv.empty()) r.messages.push_back(kEmptiedHint);
    return true;
}

// Binds a workbook, an Access file or an ODBC source to the context as the table of the provider layer the
// options choose; false with the run failed.
bool ChooseProviderTable(CQr2InputResult& context, int fileType, const std::string& source,
                         const QrDriverOptions& options, QrDriverResult& r) {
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
    return ChooseTable(context, source, initString, provider, options, r);
}

// Opens the source as the document binds a data file; false with the run failed, for the reason the
// reader or the detection gave.
bool OpenTable(CQr2InputResult& context, const std::string& source, int sourceType, const std::string& path,
               bool header, CQrNullPercentDialog* progress, CDriverTextReaderUi& ui, CDriverMessageSink& sink,
               QrDriverResult& r) {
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
        return false;
    }
    if (opened) return true;
    TakeBoxes(sink, r);
    if (!ui.limitText.empty())
        Fail(r, 1, "Cannot read \"" + path + "\": " + ui.limitText);
    else if (ui.noRecords)
        Fail(r, 1,
             "Cannot read \"" + path + "\": it has " +
                 (header ? "field names but no records." : "no records."));
    else if (ui.detectionFailed)
        Fail(r, 1,
             "Cannot find the columns of \"" + path + "\": it does not look like a delimited text file.");
    else
        FailWithLastMessage(
            r, "Cannot open \"" + path + "\" as a " + r.sourceKind + ": it is damaged or of another kind.");
    return false;
}

// The document's calculation sequence: reading, intervals, rule search, grading; then the overview and the
// results. A cancel during the rule search asks whether to see partial results (--partial-results); when it
// is answered yes the run finishes with the rules found so far and its results are listed, marked as
// partial.
void CalculateTable(CQrDoc& doc, const std::string& path, CQrNullPercentDialog* progress,
                    const QrDriverOptions& options, CDriverTextReaderUi& ui, CDriverMessageSink& sink,
                    QrDriverResult& r) {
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
    // The driver shows no window of the reading's notes and runs no second search: the values read as
    // empty, which the run has taken into its own list (as long as the table has values that cannot be
    // read), are let go before the results are listed.
    doc.ReadingNotes().emptied.Clear();
    // A run finished with its partial results is past its cancel: its report is written whole.
    Describe(doc.GetContext(), &doc, options, r, partial ? nullptr : progress);
    TakeBoxes(sink, r);
    NoteLoweredMinimumCases(options, r);
    if (partial && r.exitCode == 0) {
        r.partial = true;
        Fail(r, 130, "Cancelled: the results listed are partial.");
    }
}

// Reads every field into the fields and the three stores, rebuilds the intervals and prepares each field's
// candidate conditions, without a rule search; then the overview.
void ReadTableOnly(CQr2InputResult& context, const std::string& path, CQrNullPercentDialog* progress,
                   const QrDriverOptions& options, CDriverTextReaderUi& ui, CDriverMessageSink& sink,
                   QrDriverResult& r) {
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

void Run(const std::string& tablePath, CQrNullPercentDialog* progress, const QrDriverOptions& options,
         QrDriverResult& r, CDriverMessageSink& sink, const std::function<void()>& finish,
         const CSheetNotes& sheetNotes) {
    const bool odbc = !options.odbc.empty();
    // An ODBC source is named by its connect string (without passwords) where a file is named by its path.
    const std::string path = odbc ? ShownConnect(options.odbc) : tablePath;
    if (!odbc && !CheckTableFile(path, r)) return;
    const std::string extension = odbc ? std::string() : std::filesystem::path(path).extension().string();
    if (extension == ".qnl" || extension == ".QNL") {
        // A saved document keeps its own field settings and text definition.
        if (!options.fields.empty() || options.skip > 0 || options.fieldNames >= 0 ||
            options.rowNumbers >= 0) {
            Fail(r, 2,
                 "--field, --field-names, --row-numbers and --skip set how a table is read; a saved document "
                 "keeps its own "
                 "settings.");
            return;
        }
        RunSavedDocument(path, progress, options, r, sink, finish);
        return;
    }
    const int fileType = TableFileType(path, extension, options, r);
    if (fileType < 0) return;
    // Workbooks, Access files and ODBC sources are sources of the provider layer.
    const int sourceType = fileType == QrSourceText || fileType == QrSourceDbase ? fileType : QrSourceOleDb;
    // The document keeps a file by its absolute path, so that a saved document finds its table again from
    // any working folder; messages name the file as it was given.
    std::string source = path;
    if (!odbc) {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        if (!ec) source = absolute.lexically_normal().string();
    }

    CMemoryProfile profile;
    QrRegionalSettings regional = RunRegionalSettings(profile, options, &r.messages);
    CTextLayoutGuess guess;
    if (sourceType == QrSourceText && !GuessTextTable(path, options, profile, regional, guess, r)) return;
    CDriverTextReaderUi ui(progress, guess, r.messages, &options);

    // Open the source as the document binds a data file: a new text file gets a definition with the
    // guessed delimiter and encoding, which the detection then completes.
    CQrDoc doc(DriverServices(), &profile);
    SetRunSettings(doc, regional, options, sink, ui);
    const CQrRunScope run(doc.GetContext());
    CDriverDocServices services(progress, &sink.decision);
    doc.SetServices(&services);
    const CKeepDeviationsWhole keepDeviations(doc, r);
    const CFinishBeforeFreeing finishFirst(finish);
    CQr2InputResult& context = doc.GetContext();
    if (sourceType == QrSourceText) context.SetTextSettings(QrGuessedDefinition(guess));
    if (sourceType == QrSourceOleDb && !ChooseProviderTable(context, fileType, source, options, r)) return;
    if (!OpenTable(context, source, sourceType, path, guess.header, progress, ui, sink, r)) return;
    if (const C_ASCII_File_Settings* settings = context.GetTextSettings())
        r.definition = DefinitionText(*settings);
    if (!ApplyFieldSettings(context, options, r)) return;
    // A workbook's sheet notes are of its one sheet.
    const CSqlRelatedTableList* tables = context.GetRelatedTables();
    if (fileType == QrSourceOleDb && tables && tables->GetTableCount() == 1)
        services.TakeEmptiedValues(&sheetNotes.emptied);
    if (fileType == QrSourceOdbc && NoteDatabaseStrays(context, options, r))
        services.TakeEmptiedValues(&r.emptied);
    if (!options.emptiedCsv.empty()) {
        if (const C_ASCII_File_Settings* settings = context.GetTextSettings()) {
            r.emptied = QrTextEmptiedValues(path, *settings);
            services.TakeEmptiedValues(&r.emptied);
        }
        if (std::string error; !QrWriteEmptiedCsv(options.emptiedCsv, r.emptied, &error)) {
            Fail(r, 1, CannotWriteText(options.emptiedCsv, error));
            return;
        }
    }

    // The settings of a newly bound source: report and analysis settings from the profile, then the default
    // minimum number of cases from the record count.
    context.LoadReportSettings(profile);
    context.LoadAnalysisSettings(profile);
    context.ComputeDefaultMinimumCases();
    ApplyAnalysisOptions(context, options);

    if (options.overviewOnly)
        ReadTableOnly(context, path, progress, options, ui, sink, r);
    else
        CalculateTable(doc, path, progress, options, ui, sink, r);
}

}  // namespace
// ---- the run ------------------------------------------------------------------------------------------

std::string QrTooFewRecordsText() {
    if (const char* text = QrFindString(kTooFewRecordsId)) return text;
    return "There are less than three records in the file - Cannot reveal rules";
}

QrDriverResult QrRunDriver(const std::string& path, CQrNullPercentDialog* progress,
                           const QrDriverOptions& options,
                           const std::function<void(const QrDriverResult&)>& present) {
    QrDriverResult r;
    CDriverMessageSink sink(options.partialResults);
    // Nothing of the user's is written over: the outputs are checked before anything is read.
    std::string refusal = QrDriverOutputRefusal(path, options);
    const CSheetNotes sheetNotes = refusal.empty() ? SheetNotes(path, options) : CSheetNotes();
    const std::string& titleRows = sheetNotes.titleRows;
    if (!titleRows.empty()) r.messages.push_back(titleRows);
    if (!sheetNotes.footer.empty()) r.messages.push_back(sheetNotes.footer);
    for (const std::string& note : sheetNotes.markers) r.messages.push_back(note);
    if (!options.emptiedCsv.empty()) r.emptied = sheetNotes.emptied;
    if (sheetNotes.strays && options.emptiedCsv.empty()) r.messages.push_back(kEmptiedHint);
    // Ends the progress line and completes the result's texts, once: before the run's document is freed
    // when the run gets that far, else after it ended.
    bool finished = false;
    const std::function<void()> finish = [&] {
        if (finished) return;
        finished = true;
        EndProgressLine(progress, r.exitCode == 0);
        // A sheet whose table does not start at its first row fails for that reason more often than not.
        if (!titleRows.empty() && r.exitCode == 1) {
            // The failure's own text may end without a full stop ("... - Cannot reveal rules"); a failure of
            // several lines (a provider's message) gets the note on a line of its own.
            const bool lines = r.error.find('\n') != std::string::npos;
            if (!r.error.empty() && std::string_view(".!?").find(r.error.back()) == std::string_view::npos)
                r.error += '.';
            r.error += (lines ? "\n" : " ") + titleRows;
            std::erase(r.messages, titleRows);
        }
        // The program's texts end their lines with CR LF (as its boxes want); a console takes LF alone.
        auto plainLines = [](std::string& text) {
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        };
        plainLines(r.error);
        for (std::string& message : r.messages) plainLines(message);
        if (present) present(r);
    };
    try {
        if (!refusal.empty())
            Fail(r, 2, std::move(refusal));
        else
            Run(path, progress, options, r, sink, finish, sheetNotes);
    } catch (const C_ASCII_Reader_Exception&) {
        Fail(r, 1, "Cannot read the text file \"" + path + "\".");
    } catch (const CUserException&) {
        Fail(r, 130, "Cancelled.");
    } catch (const std::exception& e) {
        TakeBoxes(sink, r);
        Fail(r, 1, ErrorMessageOf(e));
    }
    finish();
    return r;
}
