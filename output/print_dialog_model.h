// The logic of the reports' Print dialog (CQrRulesPrintDlg in output/ui/): its values and defaults, the
// output target codes of its "Print to:" list, the file names that fit a target, the default file name,
// which controls a target and a range enable, and the context slot OK stores the file name in.
//
// Target codes are the values of QrOutputTarget (input/output_target.h): the printer, the text and RTF files
// and the results database in every dialog, and in the deviation report's dialog the lists, the workbooks
// and a table of a data source.
//
// Plain value type; one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "input/output_target.h"

// String-table ids of the two results-database entries of "Print to:".
enum : uint32_t {
    IDS_QR_TARGET_DATABASE = 64080,       // "SQLite database (.sqlite)"
    IDS_QR_TARGET_DATABASE_2007 = 64081,  // "SQLite database (.db)"
};

struct QrPrintDialogValues {
    int range = 1;  // 0 screen, 1 all, 2 rules from..to
    bool basicRules = true;
    bool charts = true;
    std::string heading;
    int from = 1;
    int to = 0;
    bool newPagePerRule = false;
    bool introduction = true;
    std::string fileName;
    bool fieldIndex = false;
    int targetCode = 0;  // set by OK
    bool chartsOffered = false;
};

// What the controls show for the chosen target.
struct QrPrintTargetState {
    bool fileFieldsShown = false;  // file edit and browse button
    bool browseAtOnce = false;     // no fitting name yet: the save dialog opens at once
    bool contentEnabled = true;    // new page, basic rules, introduction, field index, the Screen radio
    bool chartsEnabled = true;     // when the Charts box is shown
    bool chartsCleared = false;
    bool notDatabase = true;  // the argument of UpdateForTarget
};

class CQrReportPrintDialogModel {
public:
    // documentPath: the document's path name (empty when unsaved); heading: the context's report heading.
    CQrReportPrintDialogModel(std::string documentPath, int ruleCount, std::string heading);

    QrPrintDialogValues& Values() { return m_values; }
    const QrPrintDialogValues& Values() const { return m_values; }

    // ---- "Print to:" ----
    const std::vector<std::string>& Targets() const { return m_targets; }
    // Appends the two results-database entries.
    void AddDatabaseTargets();
    // Appends an entry (the deviation report's dialog adds its codes 6 to 9).
    void AddTarget(std::string text, int code);
    // Removes the two results-database entries when present.
    void RemoveDatabaseTargets();
    // The code of a list index (the selection when negative); 1 when nothing is selected.
    int GetOutputTarget(int index, int selection) const;
    // The list index of a code; -1 when the list has no entry of it.
    int IndexOfTarget(int code) const;

    // ---- file names ----
    // The document's path name with the extension in place of its own, else "report." + extension.
    std::string GetDefaultFileName(const std::string& extension) const;
    // The name when its extension fits the code (compared without case; code 1 takes any name), else "".
    static std::string ValidateFileName(int code, const std::string& name);
    // Why OK cannot take the name for a code ("" when it can): the name is empty, or its ending does not
    // fit the destination (the endings that do are named).
    static std::string FileNameProblem(int code, const std::string& name);
    // The extension the save dialog of a code offers ("" for the printer, whose browse asks for RTF).
    static std::string ExtensionOfCode(int code);
    // Whether OK stores the file name in the context's text and database slot (the text file and the results
    // database) rather than its RTF and other slot.
    static bool StoresInTextSlot(int code) { return QrTargetUsesFirstFile(code); }
    // Whether a code writes a file (and so shows the file name fields).
    static bool WritesFile(int code) { return code > QrTargetPrinter && code != QrTargetOdbcTable; }
    // Whether OK writes the report over the file `name` as a whole (the text and RTF pages, the lists, the
    // workbook): not the results database (its tables go into an existing database, whose other tables
    // stay) nor a list named .mdb or .accdb (a table of the data source chosen after OK).
    static bool ReplacesFile(int code, const std::string& name);

    // ---- enabling ----
    bool FromToEnabled() const { return m_values.range == 2; }
    // The new-page box: a range other than the screen, and the printer, an RTF file or nothing chosen.
    bool NewPageEnabled(int selection) const;
    // The state of the controls once the list index is chosen (none counts as 0), with the edit's name.
    QrPrintTargetState TargetState(int selection, const std::string& name) const;

private:
    std::string m_documentPath;
    QrPrintDialogValues m_values;
    std::vector<std::string> m_targets;
    std::vector<int> m_codes;
};
