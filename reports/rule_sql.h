// The SQL statement of the rules selected in the rules pane: every selected rule adds the SQL condition of
// its If part (rules joined by " Or "), and the "Create SQL Statement" dialog writes the text to an ".sql"
// file or puts it on the clipboard. The dialog's logic lives here without a window.
//
// Interface thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "model/condition_sql.h"

class CQrConditionContext;
class CQrLaw;

constexpr uint32_t IDS_QR_SQL_CLOSE = 64021;   // "Close"
constexpr uint32_t IDS_QR_SQL_FILTER = 64022;  // "SQL Queries(*.sql)|*.sql|All Files(*.*)|*.*||"

// Adds the rule's If condition to the statement (after " Or " when the statement holds operands already).
// 0 for a null rule; 1 otherwise, also when the rule gives no condition (a rule on a date part, a formula
// rule) and adds nothing.
int QrAddRuleToSql(CQrSqlCondition& statement, const CQrLaw* rule);

// The statement text of the rules in order.
std::string QrSqlTextOfRules(const std::vector<const CQrLaw*>& rules, const CQrConditionContext& fields);

// The file the dialog proposes: the document title with its extension replaced by ".sql", made absolute
// against the working folder; "*.sql" for an empty title.
std::string QrSqlFileNameForTitle(const std::string& title);

// What dialog 167 holds and does.
class CQrMakeSqlModel {
public:
    enum Output { ToFile = 0, ToClipboard = 1 };

    CQrMakeSqlModel(std::string text, const std::string& title)
        : m_strText(std::move(text)), m_strFile(QrSqlFileNameForTitle(title)) {}

    std::string& Text() { return m_strText; }
    std::string& FileName() { return m_strFile; }
    int& OutputChoice() { return m_nOutput; }
    // The file-name edit and ". . ." are enabled in file mode.
    bool FileControlsEnabled() const { return m_nOutput == ToFile; }

    enum class IssueResult { Written, Copied, NoFile, ClipboardBusy };
    // "&Issue": to the clipboard through `putOnClipboard` (false: the clipboard could not be opened, nothing
    // changes), or to the file (none chosen: NoFile, the caller beeps). A file that cannot be written throws
    // the file exception (the dialog stays open). After the first issue, Cancel reads "Close".
    IssueResult Issue(const std::function<bool(const std::string&)>& putOnClipboard);
    bool CancelReadsClose() const { return m_bRelabelled; }

private:
    std::string m_strText;
    std::string m_strFile;
    int m_nOutput = ToFile;
    bool m_bRelabelled = false;
};

// Writes the text as the whole file (created or truncated); throws the file exception on failure.
void QrWriteSqlFile(const std::string& path, const std::string& text);
