// The developer driver's work, without the command line: runs the program's whole analysis on one table,
// headless.
//
// QrRunDriver opens a text file (.txt, .csv) or a dBase file (.dbf) through a document core (an in-memory
// profile), lets column detection define a new text file (delimiter, encoding and field-name record are
// guessed from the file's start), and runs the document's calculation sequence: every field is read into
// the fields and the three temporary stores, the numeric fields' intervals are rebuilt, the rules are
// searched and every record graded. It then writes a readable overview of the fields, the run report
// through the print interface's string target, and plain lists of the deviating records and of the
// spelling findings; on request the two lists as CSV files and the document as a ".qnl" file. A ".qnl" path
// instead loads a saved document (its data source is opened again) and lists its results.
//
// The result is plain data (for the command line and for tests). Messages the program shows while it runs
// (boxes, reader warnings) are collected in the result instead of being shown.
//
// Threading: a run keeps its settings (regional settings, workers, profile, message sink, text-reader
// interface) with its document's analysis context and changes nothing process-wide, so runs may go on at
// once on several threads. Progress and cancel of a run go to its own `progress`.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/progress.h"
#include "database/oledb/sheet_notes.h"
#include "engine/deviations_summary.h"
#include "input/analysis_settings.h"
#include "input/reading_notes.h"
#include "input/rule_options.h"

// One value class of a field (a value with its records, or an interval with its records).
struct QrDriverClass {
    std::string text;
    uint32_t count = 0;
};

// What the driver learnt about one field.
struct QrDriverField {
    std::string name;
    int kind = 0;          // CQrField::GetKind: 0 number, 1 categorical, 2 date as number, 3 split date
    std::string kindName;  // the kind as the field offers it to the user ("Quality", "Number", "Date", ...)
    bool used = false;     // took part in the reading (has a store position)
    // Its use in rules as the input window's field grid shows it: in the If part, in the Then part, and
    // whether its empty values are analysed as a value.
    bool ifUse = true;
    bool thenUse = true;
    bool emptyAsValue = false;
    // Categorical fields: values in the dictionary (without the empty value), records with the empty value,
    // rows of "starts with" value parts that code the rarer values.
    int dictionaryValues = 0;
    uint32_t emptyRecords = 0;
    int valueParts = 0;
    // Numeric fields: records with a value, mean and standard deviation as the program shows them,
    // intervals of the interval table and how many hold records.
    uint32_t nonEmpty = 0;
    bool hasStatistics = false;
    double mean = 0;
    double deviation = 0;
    std::string meanText;
    std::string deviationText;
    int intervals = 0;
    int filledIntervals = 0;
    // The value classes with the most records (values, or intervals), most first, at most kTopClasses.
    std::vector<QrDriverClass> topClasses;
    uint32_t classCount = 0;  // all value classes of the field (0 when fewer than two)
    int conditions = 0;       // candidate single conditions built for the rule search

    static constexpr size_t kTopClasses = 5;
};

// A deviating value: the record (1-based), the field, the value as it was read (a number in plain form at
// full precision, a date in the program's date form, a text as it stands), the level of unlikelihood and
// the rules it breaks, by the numbers the run report prints before them ("17)"). A rule the report does
// not print (hidden by the report's settings) is left out of `rules`.
struct QrDriverDeviation {
    uint32_t record = 0;
    std::string field;
    std::string value;
    std::string csvValue;  // a date as YYYY-MM-DD for the CSV list (empty: the value as it stands)
    double level = 0;
    std::vector<uint32_t> rules;
    // The value the one formula rule listing it expects, as the deviation lists write it (empty for a value
    // of several rules or of an if-then rule).
    std::string expected;
    // Why a value that could not be read is listed ("no number" ...); empty for a graded value. The value
    // is then the text as the source holds it.
    std::string reason = {};
};

// The deviating values as the driver lists them, in list order, each handed out as a QrDriverDeviation.
// A table may have hundreds of thousands of values that could not be read: the list keeps no copy of
// them. Each of those places names its value in the run's list of unread values (record, field, reason,
// text), which the list refers to while the run's summary holds it and takes over before the summary
// goes; a value is made whole only when it is read. The graded values are kept whole.
//
// The places name their values by codes (the index of a whole value, or that of an unread value with a
// mark) kept as the steps from one to the next, a byte each for a step forward of up to 255 and five bytes
// for any other: the places of a field's unread values, listed by record, take about a byte each, where a
// whole code would take four. A place is found from the start of its block of kBlock places. The leading
// unread values, as the run's summary sorts them (QrForEachShownDeviation's run), take no code at all
// while the summary holds them: their places are the summary's index positions, read from its index; the
// codes follow them.
class QrDriverDeviationList {
public:
    class Iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = QrDriverDeviation;
        using difference_type = std::ptrdiff_t;
        using reference = QrDriverDeviation;
        // What -> answers: the value, held while the expression lasts.
        struct Arrow {
            QrDriverDeviation value;
            const QrDriverDeviation* operator->() const { return &value; }
        };
        using pointer = Arrow;

        Iterator() = default;
        Iterator(const QrDriverDeviationList* list, size_t place) : m_list(list), m_place(place) {}
        QrDriverDeviation operator*() const { return (*m_list)[m_place]; }
        Arrow operator->() const { return {**this}; }
        Iterator& operator++() {
            ++m_place;
            return *this;
        }
        Iterator operator++(int) {
            Iterator before = *this;
            ++m_place;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_place == other.m_place; }

    private:
        const QrDriverDeviationList* m_list = nullptr;
        size_t m_place = 0;
    };

    size_t size() const { return m_run.size + m_size; }
    bool empty() const { return size() == 0; }
    QrDriverDeviation operator[](size_t place) const;
    QrDriverDeviation front() const { return (*this)[0]; }
    Iterator begin() const { return {this, 0}; }
    Iterator end() const { return {this, size()}; }

    // Room for `count` more values, of which `unread` could not be read.
    void Reserve(size_t count, size_t unread = 0);
    void push_back(QrDriverDeviation deviation);
    // The names of the fields by position, which the values that could not be read name their fields by.
    void SetFieldNames(std::vector<std::string> names) { m_fieldNames = std::move(names); }
    // The unread values the places of AddUnread name, referred to (not copied): `values` must stay as it
    // is until TakeUnread hands it over, or as long as the list is read.
    void ReferUnread(const CQrUnreadList& values) { m_referred = &values; }
    // Appends the value at `index` of the unread values, listed at `level`. The list holds at most
    // 2^31 - 1 values, the unread values' indexes below that: more throw std::length_error (the run fails
    // with its text), as push_back does.
    void AddUnread(size_t index, double level);
    // Lists first the unread values at index positions 0 .. count-1 of `summary`, at `level`, as its
    // QrForEachShownDeviation hands them (their entries numbered as their unread values, plus one offset):
    // referred to (not copied), so `summary` must stay as it is until
    // TakeUnread(summary) takes them over, or as long as the list is read. Only on an empty list; the list
    // refers to the summary's unread values from then on.
    void ReferUnreadRun(const CQrDeviationsSummary& summary, size_t count, double level);
    // Takes over the unread values the list refers to (their holder gives them up), so that the list
    // stays whole after it. A list without a run of ReferUnreadRun only.
    void TakeUnread(CQrUnreadList values) {
        m_owned = std::move(values);
        m_referred = nullptr;
    }
    // Takes over the unread values of `summary` when the list refers to them (the summary gives them up,
    // its entries and index with them): the places of a run of ReferUnreadRun are written down as codes
    // first. Nothing when the list refers to other values or none.
    void TakeUnread(CQrDeviationsSummary& summary);
    // The values added whole (push_back), in the order they were added: for filling them in.
    size_t WholeCount() const { return m_stored.size(); }
    QrDriverDeviation& Whole(size_t n) { return m_stored[n]; }

    // Goes through the list in order without making the values that could not be read whole: `unread`
    // gets each of them with its level (`unread(const CQrUnreadValue&, double level)`; its field named by
    // FieldName), `whole` each value kept whole (`whole(const QrDriverDeviation&)`). Either stops the walk
    // by answering false.
    template <class OnUnread, class OnWhole>
    void ForEach(OnUnread&& unread, OnWhole&& whole) const {
        const CQrUnreadList& values = Unread();
        if (m_run.size > 0) {
            // The run goes through the values by field: those some places ahead are asked for early.
            constexpr size_t kAhead = 16;
            const int* index = m_run.summary->GetIndex().data();
            const auto valueAt = [&](size_t place) {
                return static_cast<size_t>(index[place] - m_run.firstEntry);
            };
            for (size_t place = 0; place < m_run.size; ++place) {
                if (place + kAhead < m_run.size) values.Prefetch(valueAt(place + kAhead));
                if (!unread(values[valueAt(place)], m_run.level)) return;
            }
        }
        auto other = m_otherLevels.begin();
        const auto levelAt = [&](size_t place) {
            if (other != m_otherLevels.end() && other->first == place) return (other++)->second;
            return 1.0;
        };
        const uint8_t* step = m_steps.data();
        uint32_t code = 0;
        for (size_t place = 0; place < m_size; ++place) {
            code = place % kBlock == 0 ? m_blocks[place / kBlock].first : NextCode(step, code);
            if (!(code & kUnread)) {
                if (!whole(m_stored[code])) return;
            } else if (!unread(values[code & ~kUnread], levelAt(place))) {
                return;
            }
        }
    }
    // The unread values the places name (referred to or taken over).
    const CQrUnreadList& UnreadValues() const { return Unread(); }
    // The name of the field at `position` as the values that could not be read name it; empty when the
    // list has no such field.
    const std::string& FieldName(size_t position) const {
        static const std::string none;
        return position < m_fieldNames.size() ? m_fieldNames[position] : none;
    }

private:
    static constexpr uint32_t kUnread = 0x80000000;  // marks a place of a value that could not be read
    // The places in blocks of kBlock: the first place's code and where the steps to the next ones begin.
    static constexpr size_t kBlock = 64;
    struct Block {
        uint64_t steps;
        uint32_t first;
    };
    // The code after `code` whose step `step` points at; moves `step` past it.
    static uint32_t NextCode(const uint8_t*& step, uint32_t code) {
        const uint8_t forward = *step++;
        if (forward != 0) return code + forward;
        uint32_t next;
        std::memcpy(&next, step, sizeof next);
        step += sizeof next;
        return next;
    }

    const CQrUnreadList& Unread() const { return m_referred ? *m_referred : m_owned; }
    // The code of `place`.
    uint32_t CodeAt(size_t place) const;
    void Append(uint32_t code);

    // The run of ReferUnreadRun: the summary whose index positions 0 .. size-1 are the first places, and
    // the entry of its first unread value (each of the run's entries is that of its unread value's place
    // plus this).
    struct Run {
        const CQrDeviationsSummary* summary = nullptr;
        size_t size = 0;
        double level = 1.0;
        int64_t firstEntry = 0;
    } m_run;
    std::vector<Block> m_blocks;
    std::vector<uint8_t> m_steps;
    uint32_t m_last = 0;  // the code of the last place
    size_t m_size = 0;    // the places with codes, after the run's
    std::vector<QrDriverDeviation> m_stored;
    const CQrUnreadList* m_referred = nullptr;  // the run's unread values, until taken over
    CQrUnreadList m_owned;
    // The places (counted from the first with a code) of unread values listed at a level other than 1 (a
    // value that cannot be read is surer than any graded one: level 1), in place order, with their levels.
    std::vector<std::pair<uint32_t, double>> m_otherLevels;
    std::vector<std::string> m_fieldNames;
};

// A spelling finding: a rare value of a field that resembles one of its frequent values (which
// `frequentCount` records hold), one line per record that holds the rare value.
struct QrDriverSpelling {
    std::string field;
    std::string frequentValue;
    uint32_t frequentCount = 0;
    uint32_t record = 0;
    std::string value;
};

// A value of a number or date column that is no number or date of it and is read as empty: its record
// (1-based, as the deviations CSV numbers them), its field and its text; listed in a QrEmptiedValues.
using QrDriverEmptied = QrEmptiedValue;

// The beginning of a long run report, kept in a temporary file of the run (gone once closed) rather than
// in memory: a report of hundreds of thousands of rules, or of as many values that could not be read,
// runs to hundreds of megabytes. Copies share the file.
class QrDriverSpilledText {
public:
    // Appends `text`; false (with the system's error) when the file cannot be made or written: what was
    // appended before stays whole.
    bool Append(std::string_view text, int* error = nullptr);
    uint64_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    // Hands the text to `take` from its start, in pieces of up to 64 KiB; false when reading fails (the
    // system's error in `error`) or `take` answers false.
    bool Read(const std::function<bool(std::string_view)>& take, int* error = nullptr) const;
    // Writes the text from its start to the open file `fd` at that file's position (which it advances),
    // in pieces of up to a megabyte, each first announced to `step` with the bytes written so far: false
    // from `step` ends the copy. The system copies from file to file where it can, so the text need not
    // pass through the program's memory; where it cannot (an output opened for appending, a failure), a
    // piece is read and written through a buffer, so that each failure is told as what it is. False when
    // ended or failed: the system's error of a failed read in `readError`, of a failed write in
    // `writeError`.
    bool CopyTo(int fd, const std::function<bool(uint64_t)>& step, int& readError, int& writeError) const;

private:
    struct File {
        int fd = -1;
        ~File();
    };
    std::shared_ptr<File> m_file;
    uint64_t m_size = 0;
};

struct QrDriverResult {
    // 0 done; 1 the table could not be read or analysed; 2 bad use; 130 cancelled by the user.
    int exitCode = 0;
    std::string error;       // why it failed (empty when done)
    std::string sourceKind;  // "text file", "dBase file", "workbook", "Access file" or "ODBC source"
    std::string definition;  // a text file's definition as detected (delimiter, encoding, field names)
    uint32_t records = 0;
    uint32_t minCases = 0;
    double probability = 0;
    std::vector<QrDriverField> fields;
    std::vector<std::string> messages;  // boxes and reader warnings met on the way
    std::string report;                 // the overview as printed (line ends "\n")
    QrEmptiedValues emptied;            // every value read as empty (with --emptied-csv only)

    // The analysis (when it ran, or when a saved document with results was loaded). `partial`: the run was
    // cancelled during the rule search and finished with the rules found so far (--partial-results); the
    // exit code stays 130.
    bool analysed = false;
    bool partial = false;
    int ifThenRules = 0;
    int formulaRules = 0;
    // The run report as printed (line ends "\n"): runReportHead, which holds its beginning when the options
    // let the report spill to a file (reportSpillBytes), followed by runReport.
    QrDriverSpilledText runReportHead;
    std::string runReport;
    QrDriverDeviationList deviations;
    // The values formula rules list as deviations that are not among `deviations`: a rule that holds on
    // the record vouches for the field there (the false-alarm filter, off with --all-deviations).
    uint32_t vouchedFormulaValues = 0;
    std::vector<QrDriverSpelling> spelling;
};

// Progress on a console, one line per phase (a phase is what SetStepText names without keeping the
// percent: "Reading", "Calculating", ...; a text that keeps the percent, such as the rule count, is shown
// beside the phase's name). On a terminal the phase's line is rewritten in place as the percent grows (it
// never goes back: the largest percent reached is shown) and ends at 100 % when the phase is done;
// elsewhere (a log) each phase is written once, when it ends, with the time it took. A phase during which
// the run was cancelled ends at the percent it reached, marked "cancelled". It cancels once `cancelFlag`
// (set by the Ctrl-C handler) is set.
//
// Threading: every operation may be called from any thread at once (the workers of a record pass report
// together); the state and the output are kept under one mutex.
class CQrConsolePercentDialog : public CQrNullPercentDialog {
public:
    CQrConsolePercentDialog(std::FILE* out, const std::atomic<bool>* cancelFlag);
    ~CQrConsolePercentDialog() override;

    bool SetPercent(int percent) override;
    bool ContinueStep() override;
    bool IsNotCancelled() override;
    void SetStepText(const std::string& text, bool keepPercent) override;
    void GetStepText(std::string& text) override;
    // Ends the current phase's line: at 100 % when `done` and the phase was not cancelled, else at the
    // percent it reached. Later percents without a new phase are not shown.
    void EndLine(bool done = true);
    // Whether lines are rewritten in place (set from the stream: a terminal or not).
    void SetTerminal(bool terminal);

private:
    bool Poll();
    // The phase's line as it stands (without a line end); the caller holds m_mutex.
    std::string LineText(int percent, bool cancelled, bool withTime) const;
    void ShowLocked();
    void EndLocked(bool done);

    std::mutex m_mutex;
    std::FILE* m_out;
    const std::atomic<bool>* m_cancelFlag;
    bool m_terminal = false;
    bool m_phaseOpen = false;  // a phase was named and its line is not ended yet
    bool m_lineShown = false;  // the terminal line of the phase is on the screen
    bool m_phaseCancelled = false;
    bool m_reported = false;   // a percent or a text came during the phase
    int m_percent = 0;         // the largest percent of the phase
    size_t m_shownLength = 0;  // characters of the terminal line last written
    std::string m_step;        // the phase's name
    std::string m_detail;      // the text shown beside it
    std::chrono::steady_clock::time_point m_start;
};

// Makes Ctrl-C (SIGINT), SIGTERM and SIGHUP set `flag`, so the run ends at its next progress step as a
// cancel does, and its temporary files are removed on the way out. A second such signal ends the program
// at once (its leftover temporary folder is removed by the next run). A signal ignored when the program
// started (SIGHUP under nohup) stays ignored.
void QrInstallCancelSignals(std::atomic<bool>* flag);
// Ends the process with 130 when it is still running `grace` after the first of those signals: a step
// that waits outside the program (a pipe, a server that does not answer) reaches no progress step. For the
// program's main only (it ends the whole process).
void QrEndLateCancelledRun(std::chrono::milliseconds grace);

// How one field is read and used, as the input window's field grid sets it: its kind, whether it may stand
// in the If part and in the Then part of a rule, and whether its empty values are analysed.
struct QrDriverFieldSetting {
    enum Kind { Keep, Number, Category, Date, Ignore };
    std::string name;
    Kind kind = Keep;
    int ifUse = -1;    // 0 or 1; -1 keeps the field's own
    int thenUse = -1;  // 0 or 1; -1 keeps the field's own
    bool emptyAsValue = false;
    // A text file's date column read with the day first (1) or the month first (2), as the definition
    // dialog's D-M-Y and M-D-Y kinds read it; 0 follows the detection, else the date settings.
    int dateOrder = 0;
};

// One rule-kind option of the command line and the value it takes.
using QrDriverRuleOption = std::pair<QrRuleOption, int32_t>;

// The thresholds given on the command line, by QrThreshold; a negative value: not given.
struct QrDriverThresholds {
    std::array<double, kQrThresholdCount> values = [] {
        std::array<double, kQrThresholdCount> none{};
        none.fill(-1);
        return none;
    }();
    double& operator[](QrThreshold id) { return values[static_cast<size_t>(id)]; }
    double operator[](QrThreshold id) const { return values[static_cast<size_t>(id)]; }
};

// Settings of a run given on the command line.
struct QrDriverOptions {
    // The decimal and thousands characters of the numbers in the table (and of the overview); empty: the
    // program's regional settings as at start-up (the profile's "intl" section, else the user's locale).
    // A thousands text of "none" means no grouping.
    std::string decimal;
    std::string thousands;
    // Decimals of the numbers the reports print and of the formula rules' coefficients (0 .. 9); -1: the
    // regional setting (2 unless the profile says otherwise).
    int digits = -1;

    // Analysis settings; a negative value keeps the program's default.
    QrDriverThresholds thresholds{};  // by their rows (model/thresholds.h), in the analysis's unit
    int rulesChoice = -1;             // 0 all rules, 1 only rules with deviations, 2 only rules without
    int sort = -1;  // order of the rule report: 0 significance, 1 probability, 2 number of cases
    // Rule-kind options with their values, in the order given (bounded afterwards as the profile's are).
    std::vector<QrDriverRuleOption> ruleOptions{};
    bool overviewOnly = false;  // read and describe the fields only, no rule search
    // Threads of every pass over the table (reading, rule search, grading); 0: the process's default
    // (QR_WORKERS, else one per processor).
    int workers = 0;
    // The deviation pass tries every if-then rule on every record on one thread, instead of only the rules
    // whose If part can hold on the record: the same results, slowly (a check of the fast way).
    bool checkEveryRule = false;
    // The answer to "see partial results?" after a cancel during the rule search: finish the run with the
    // rules found so far and list them, or end without results.
    bool partialResults = false;
    // Holds no more of the run report in memory than about this many bytes: the rest goes to a temporary
    // file as it is made (QrDriverResult::runReportHead); 0 keeps it all in memory. A temporary file that
    // cannot be written keeps the rest in memory.
    size_t reportSpillBytes = 0;
    // Fields whose kind or use is set (--field); a text file: records before the field-name record
    // (--skip).
    std::vector<QrDriverFieldSetting> fields{};
    int skip = 0;
    // A text file: whether its first line (after the skipped ones) holds the field names (--field-names
    // yes|no: 1 or 0); -1 lets the detection decide.
    int fieldNames = -1;
    // A text file whose field-name line is one field short over row numbers: its names are those of the
    // fields after the row numbers (--row-numbers yes: 1), or from the first field on (no: 0); -1 lets the
    // detection decide.
    int rowNumbers = -1;
    // The sheets of a workbook (.xls, .xlsx; with or without their "$") or the tables or saved queries of an
    // Access file (.mdb, .accdb) or an ODBC source to read; several are joined by their fields of equal
    // names; none: the first one.
    std::vector<std::string> tables{};
    // An ODBC connect string ("DSN=name", "DRIVER={...};..."): a table of that source is read instead of a
    // file (the source is opened read-only; the connect string is never shown with its password).
    std::string odbc{};

    // Outputs: the document (".qnl"), with the deviating records' texts when asked; the two lists as CSV.
    std::string saveDocument{};
    bool saveDeviations = false;
    std::string deviationsCsv{};
    std::string spellingCsv{};
    std::string emptiedCsv{};  // every value read as empty, by record, field and text

    // --help and --version: print and end, no run.
    bool help = false;
    bool version = false;

    // The date form dates are read and printed in, as the Data Format page offers it ("dd.mm.yyyy",
    // "mm/dd/yy", "yyyy-mm-dd", ...; lower case); empty: the program's regional setting.
    std::string dateFormat{};
    // Decimals of currency values read from a database (0 .. 9); -1: the regional setting.
    int currencyDigits = -1;
};

// The date form of --date-format in the pattern language ("mm/dd/yyyy"): one of the Data Format page's
// forms with its dots replaced by any one separator that is neither a letter nor a digit; empty when the
// text is no such form.
std::string QrDriverDateFormat(std::string_view text);

// Reads the command line's arguments (without the program name): the options of QrDriverUsage and TABLE
// (none with --odbc). False for --help and --version (with options.help or options.version set and `error`
// empty), for no argument at all (`error` empty), and for a missing table or a bad option (`error` says
// why).
bool QrParseDriverArguments(const std::vector<std::string>& arguments, std::string& path,
                            QrDriverOptions& options, std::string& error);

// Runs the driver on a table; progress goes through `progress` (may be null: no progress, no cancel). The
// run starts from the program's regional settings (QrProgramRegional) and changes them only for itself.
// `present`, when given, gets the finished result before the run's memory (its document, rules and work
// tables) is freed, so that a caller can show the results and notes without waiting for that; the same
// result is then returned.
QrDriverResult QrRunDriver(const std::string& path, CQrNullPercentDialog* progress,
                           const QrDriverOptions& options = {},
                           const std::function<void(const QrDriverResult&)>& present = {});

// The command line's usage text, and the version line of --version.
// The usage and version texts, naming the program as it was started (installed, the driver is quarnel-cli).
std::string QrDriverUsage(const std::string& program = "qrdriver");
std::string QrDriverVersion(const std::string& program = "qrdriver");

// Writes the lists as CSV (a header line, then one line per entry; texts quoted where they need it; dates
// as YYYY-MM-DD; levels at full precision). False when the list could not be written, with the cause (the
// program's text of the file error, naming `path`) in `error` when it is given.
bool QrWriteEmptiedCsv(const std::string& path, const QrEmptiedValues& emptied, std::string* error = nullptr);
bool QrWriteDeviationsCsv(const std::string& path, const std::vector<QrDriverDeviation>& deviations,
                          std::string* error = nullptr);
bool QrWriteDeviationsCsv(const std::string& path, const QrDriverDeviationList& deviations,
                          std::string* error = nullptr);
// Writes the deviating values to `out` as the console lists them, one line each:
//   record 12  Amount = "5x"  level 1.000  could not be read: no number
//   record 40  Salary = "91000"  level 0.913  rules 3, 17
// (texts of the data with their controls as visible escapes, so that they cannot act on a terminal). False
// as soon as a write fails: the rest is not written.
bool QrPrintDeviationLines(std::FILE* out, const QrDriverDeviationList& deviations);
bool QrWriteSpellingCsv(const std::string& path, const std::vector<QrDriverSpelling>& spelling,
                        std::string* error = nullptr);

// Why the outputs the options name (--save, the CSV lists) may not be written where they are asked to go,
// as the run's error ("" when they may): over the table the run reads (by any name of it: another spelling,
// a symbolic or hard link), the database file of --odbc, the document the run reads, a document as a list
// (any ".qnl"), or the file of another output of the run. `sourceFiles` adds the files of a document's data
// source, known once it is loaded. The text names the option, the file and why.
std::string QrDriverOutputRefusal(const std::string& tablePath, const QrDriverOptions& options,
                                  const std::vector<std::string>& sourceFiles = {});

// The text of the check after reading (the program's string when its table has it).
std::string QrTooFewRecordsText();
