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
// Threading: call from the thread that started the program (it is the interface thread of the headless
// message pump). While it runs it installs its own profile, message sink and text-reader interface for the
// process and puts the previous ones back at the end, so two runs must not overlap.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "common/progress.h"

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

// A deviating value: the record (1-based), the field, the record's text of it, the level of unlikelihood
// and the numbers of the rules it breaks (a formula rule's number is the if-then capacity plus its position).
struct QrDriverDeviation {
    uint32_t record = 0;
    std::string field;
    std::string value;
    double level = 0;
    std::vector<uint32_t> rules;
};

// A spelling finding: a rare value of a field that resembles one of its frequent values, one line per
// record that holds it.
struct QrDriverSpelling {
    std::string field;
    std::string frequentValue;
    uint32_t record = 0;
    std::string value;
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

    // The analysis (when it ran, or when a saved document with results was loaded).
    bool analysed = false;
    int ifThenRules = 0;
    int formulaRules = 0;
    std::string runReport;  // the run report as printed (line ends "\n")
    std::vector<QrDriverDeviation> deviations;
    std::vector<QrDriverSpelling> spelling;
};

// Progress on a console: "<step>: NN%" on one line of `out`, rewritten in place on a terminal and printed
// every 10 percent otherwise. It cancels once `cancelFlag` (set by the Ctrl-C handler) is set.
class CQrConsolePercentDialog : public CQrNullPercentDialog {
public:
    CQrConsolePercentDialog(std::FILE* out, const std::atomic<bool>* cancelFlag);
    ~CQrConsolePercentDialog() override;

    bool SetPercent(int percent) override;
    bool ContinueStep() override;
    bool IsNotCancelled() override;
    void SetStepText(const std::string& text, bool keepPercent) override;
    void GetStepText(std::string& text) override;
    // Ends the current line of progress output (if any).
    void EndLine();

private:
    bool Poll();

    std::FILE* m_out;
    const std::atomic<bool>* m_cancelFlag;
    bool m_terminal = false;
    bool m_lineOpen = false;
    int m_shown = -1;
    std::string m_step;
};

// Makes Ctrl-C (SIGINT), SIGTERM and SIGHUP set `flag`, so the run ends at its next progress step as a
// cancel does, and its temporary files are removed on the way out. A second such signal ends the program
// at once (its leftover temporary folder is removed by the next run).
void QrInstallCancelSignals(std::atomic<bool>* flag);

// Settings of a run given on the command line.
struct QrDriverOptions {
    // The decimal and thousands characters of the numbers in the table (and of the overview); empty: the
    // program's regional settings as at start-up (the profile's "intl" section, else the user's locale).
    // A thousands text of "none" means no grouping.
    std::string decimal;
    std::string thousands;

    // Analysis settings; a negative value keeps the program's default.
    int minCases = -1;        // minimum number of cases of a rule (3 and up)
    double probability = -1;  // minimum probability of an if-then rule (0.1 .. 1)
    double accuracy = -1;     // accuracy level of a formula rule (0.8 .. 1)
    int rulesChoice = -1;     // 0 all rules, 1 only rules with deviations, 2 only rules without
    int maxConditions = -1;   // most conditions in an If part
    // Rule-kind options by their profile names ("LinearB", "ParabolaB", "MultiParamB", "PercB", "IntervalB",
    // "SimpleB", "DateCompB", "StartWB", "QAQB", "DevRB", "LargeDev", "CaseDev", "BRulesInDevs",
    // "MinRulesInDevs") with their values; "CaseLimit" sets the deviation case limit.
    std::vector<std::pair<std::string, int>> ruleOptions{};
    bool overviewOnly = false;  // read and describe the fields only, no rule search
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
};

// Reads the command line's arguments (without the program name): the options of QrDriverUsage and TABLE
// (none with --odbc). False for --help, a missing table or a bad option (with `error` saying why, empty for
// --help).
bool QrParseDriverArguments(const std::vector<std::string>& arguments, std::string& path,
                            QrDriverOptions& options, std::string& error);

// Runs the driver on a table; progress goes through `progress` (may be null: no progress, no cancel). The
// program's regional settings are taken for the run and put back after it.
QrDriverResult QrRunDriver(const std::string& path, CQrNullPercentDialog* progress,
                           const QrDriverOptions& options = {});

// The command line's usage text.
std::string QrDriverUsage();

// Writes the lists as CSV (a header line, then one line per entry; texts quoted where they need it).
bool QrWriteDeviationsCsv(const std::string& path, const std::vector<QrDriverDeviation>& deviations);
bool QrWriteSpellingCsv(const std::string& path, const std::vector<QrDriverSpelling>& spelling);

// The text of the check after reading (the program's string when its table has it).
std::string QrTooFewRecordsText();
