/*
 * Joins the conditions of a list of rules into one SQL statement, proposes a file name and hands
 * the finished text to a file or the clipboard. The dialog model works on that text alone and
 * never sees the rules.
 */
#include "reports/rule_sql.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "common/exceptions.h"
#include "common/win32file.h"
#include "engine/quality_law.h"

int QrAddRuleToSql(CQrSqlCondition& statement, const CQrLaw* rule) {
    if (!rule) return 0;
    const auto* ifThen = dynamic_cast<const CQrQualityLaw*>(rule);
    if (!ifThen) return 1;  // formula rules select no records by an If part
    std::unique_ptr<CQrSqlCondition> condition = ifThen->CreateIfSqlCondition();
    if (condition && condition->GetSize() > 0) statement.AppendCondition(*condition);
    return 1;
}

std::string QrSqlTextOfRules(const std::vector<const CQrLaw*>& rules, const CQrConditionContext& fields) {
    CQrSqlCondition statement;
    for (const CQrLaw* rule : rules) QrAddRuleToSql(statement, rule);
    return statement.GetText(fields);
}

std::string QrSqlFileNameForTitle(const std::string& title) {
    if (title.empty()) return "*.sql";
    std::filesystem::path path(title);
    // Only the part from the last dot on is replaced: "plan.v2" becomes "plan.sql".
    path.replace_extension(".sql");
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return (error ? path : absolute).lexically_normal().string();
}

void QrWriteSqlFile(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (!file) throw CFileException(FileCauseFromErrno(errno), errno, path);
    const size_t written = text.empty() ? 0 : std::fwrite(text.data(), 1, text.size(), file);
    const int error = errno;
    // fclose writes out what is still buffered, so a full disk may show only here; its result
    // counts as much as the fwrite count.
    const bool closed = std::fclose(file) == 0;
    if (written != text.size() || !closed) throw CFileException(FileCauseFromErrno(error), error, path);
}

CQrMakeSqlModel::IssueResult CQrMakeSqlModel::Issue(
    const std::function<bool(const std::string&)>& putOnClipboard) {
    IssueResult result;
    if (m_nOutput == ToClipboard) {
        result =
            putOnClipboard && putOnClipboard(m_strText) ? IssueResult::Copied : IssueResult::ClipboardBusy;
    } else {
        // The proposal for an empty title, "*.sql", counts as no file. This return and an
        // exception from the write both leave m_bRelabelled as it was.
        if (m_strFile.empty() || m_strFile[0] == '*') return IssueResult::NoFile;
        QrWriteSqlFile(m_strFile, m_strText);
        result = IssueResult::Written;
    }
    m_bRelabelled = true;
    return result;
}
