#include "reports/new_results_lists.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <tuple>

#include "common/columnstring.h"
#include "common/dates.h"
#include "common/exceptions.h"
#include "common/file_error.h"
#include "common/numtext.h"
#include "common/run_settings.h"
#include "common/win32file.h"
#include "engine/deviations_summary.h"
#include "engine/spelling_findings.h"
#include "output/dao_export.h"
#include "output/odbc_export.h"
#include "output/printprogress.h"
#include "reports/new_results_print.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ExtensionOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
    return path.substr(dot);
}

std::string Grouped(double value, int digits = QrRegional().digits) {
    CColumnString text;
    text.AppendGroupedNumber(value, QrRegional().thousand, QrRegional().decimal, digits);
    return text.GetText();
}

std::string FileErrorOf(const CFileException& e, const std::string& path) {
    return CODBCError::FileErrorText(CODBCError::KindFromFileCause(e.m_cause), path);
}

// One row as the lists write it: record, field, expected value (and its number when a formula gives it),
// the record's values, the last number (and the number itself).
struct Row {
    uint32_t record = 0;
    std::string field;
    std::string expected;
    std::optional<double> expectedNumber;
    std::vector<std::string> values;
    std::string last;
    double lastNumber = 0;
    bool lastWhole = false;  // the number cell holds lastNumber itself, not its text's decimals
};

// A number as a table's number column takes it: its C form (whatever the process locale), at most
// `digits` decimals, no trailing zeros.
std::string PlainNumber(double value, int digits) {
    char text[400];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, std::clamp(digits, 0, 15))
            .ptr;
    std::string plain(text, end);
    if (plain.find('.') != std::string::npos) {
        plain.erase(plain.find_last_not_of('0') + 1);
        if (plain.back() == '.') plain.pop_back();
    }
    return plain == "-0" ? "0" : plain;
}

// Where the rows go: a text file or a table.
class CListSink {
public:
    // The last column is named `lastColumn`, of the spreadsheet type `lastType` ("0.0" a number, "" a
    // whole number).
    CListSink(CQrNewResultsSource& source, const std::string& path, const std::string& table,
              const std::string& lastColumn, const std::string& lastType, const QrListJob& job)
        : m_source(source),
          m_path(path),
          m_table(table),
          m_lastColumn(lastColumn),
          m_lastType(lastType),
          m_connect(job.connect),
          m_progress(job.progress) {}
    // A file list that did not reach its end leaves nothing behind.
    ~CListSink() { Abandon(); }

    // False with the reason in error (empty: nothing to report).
    bool Begin(QrListKind kind, std::string& error) {
        m_kind = kind;
        const int fields = m_source.GetFieldCount();
        if (kind == QrListKind::Text) {
            m_separator = QrListUsesCommas(m_path) ? ',' : '\t';
            m_finalPath = m_path;
            m_partialPath = PartialNameBeside(m_path);
            try {
                m_file = std::make_unique<CWin32File>();
                m_file->Open(m_partialPath, CWin32File::accessWrite, CWin32File::createAlways);
                std::vector<std::string> cells = {"RecordNum", "FieldName", "ExpectedValue"};
                for (int f = 0; f < fields; ++f) cells.push_back(m_source.GetFieldName(f));
                cells.push_back(m_lastColumn);
                const std::string line = QrListLine(cells, m_separator);
                m_file->Write(line.data(), line.size());
            } catch (const CFileException& e) {
                error = FileErrorOf(e, m_path);
                return false;
            }
            return true;
        }
        const std::string extension = ExtensionOf(m_path);
        if (kind == QrListKind::Workbook) {
            // The workbook goes under its .xlsx name once complete.
            m_finalPath = COdbcExport(m_path, extension).GetPath();
            m_partialPath = PartialNameBeside(m_finalPath);
            m_export = std::make_unique<COdbcExport>(m_partialPath, ".xlsx");
        } else {
            m_export = std::make_unique<COdbcExport>(m_path, extension);
        }
        m_export->SetTableName(m_table);
        m_export->SetConnectString(m_connect);
        if (m_export->Open() != 0) {
            error = m_export->GetError();
            // A cancelled choice of the data source is no failure to report.
            if (m_export->IsCancelled() && m_progress) m_progress->SetCancelled();
            return false;
        }
        m_export->SetColumnCount(fields + 4);
        m_export->SetColumnName(0, "RecordNum");
        m_export->SetColumnType(0, "");
        m_export->SetColumnName(1, "FieldName");
        m_export->SetColumnType(1, "Str");
        m_export->SetColumnName(2, "ExpectedValue");
        m_export->SetColumnType(2, "Str");
        for (int f = 0; f < fields; ++f) {
            m_export->SetColumnName(f + 3, m_source.GetFieldName(f));
            m_export->SetColumnType(f + 3, m_source.GetColumnTypeText(f));
        }
        m_export->SetColumnName(fields + 3, m_lastColumn);
        m_export->SetColumnType(fields + 3, m_lastType);
        if (fields < 1) {
            error.clear();
            return false;
        }
        return true;
    }

    bool Write(const Row& row, std::string& error) {
        if (m_kind == QrListKind::Text) {
            std::vector<std::string> cells = {std::to_string(row.record), row.field, row.expected};
            cells.insert(cells.end(), row.values.begin(), row.values.end());
            cells.push_back(row.last);
            // A value with line breaks counts once, however many rows (deviations of its record) hold it.
            if (m_separator != ',')
                for (size_t c = 0; c < cells.size(); ++c)
                    if (cells[c].find_first_of("\r\n") != std::string::npos)
                        m_flattened.emplace(row.record, c, cells[c]);
            const std::string line = QrListLine(cells, m_separator);
            try {
                m_file->Write(line.data(), line.size());
            } catch (const CFileException& e) {
                error = FileErrorOf(e, m_path);
                return false;
            }
            return true;
        }
        int cell = 0;
        m_export->SetRowName("record " + std::to_string(row.record));
        m_export->SetValue(cell++, std::to_string(row.record));
        m_export->SetValue(cell++, row.field);
        if (row.expectedNumber)
            m_export->SetTextNumber(cell++, row.expected, *row.expectedNumber);
        else
            m_export->SetValue(cell++, row.expected);
        for (const std::string& value : row.values) m_export->SetValue(cell++, value);
        m_export->SetValue(cell, row.lastWhole ? QrFormatPlain(row.lastNumber)
                                               : PlainNumber(row.lastNumber, QrRegional().digits));
        if (m_export->WriteRow() != 0) {
            error = m_export->GetError();
            return false;
        }
        return true;
    }

    // Completes the list: the file is closed and renamed to the user's name, unless the user cancelled
    // meanwhile (a cancel question still open is waited for: an earlier file of the user's name stays as
    // it was until the user has answered No). False with the reason when that fails, with an empty reason
    // when cancelled (nothing is left under the partial name then).
    bool End(std::string& error) {
        if (m_file) {
            try {
                m_file->Close();
            } catch (const CFileException& e) {
                error = FileErrorOf(e, m_path);
                return false;
            }
            m_file.reset();
            return Finish(error);
        }
        if (m_export && !m_partialPath.empty()) {
            // A workbook is made whole under its partial name, then renamed.
            const bool closed = m_export->Close();
            const std::string reason = m_export->GetError();
            m_export.reset();
            if (!closed) {
                // The reason names the user's file, not the partial one being written.
                error = reason;
                for (size_t at = error.find(m_partialPath); at != std::string::npos && !m_partialPath.empty();
                     at = error.find(m_partialPath, at + m_finalPath.size()))
                    error.replace(at, m_partialPath.size(), m_finalPath);
                Abandon();
                return false;
            }
            return Finish(error);
        }
        if (m_export) {
            // A table of a data source is committed only now, and not while a cancel question is open.
            const auto commit = [&] {
                const bool closed = m_export->Close();
                if (!closed) error = m_export->GetError();
                return closed;
            };
            const bool done = m_progress ? m_progress->Complete(commit) : commit();
            Abandon();
            return done;
        }
        return true;
    }

    // The values whose line breaks the list wrote as blanks (a tab list has no way to keep them).
    int FlattenedValues() const { return static_cast<int>(m_flattened.size()); }

    // Stops a list that is not complete: the partial file is removed, a table of a data source is rolled
    // back (the data source stays as it was before the export).
    void Abandon() {
        if (m_file) {
            try {
                m_file->Close();
            } catch (const CFileException&) {
            }
            m_file.reset();
        }
        if (m_export) {
            m_export->Abandon();
            m_export.reset();
        }
        if (!m_partialPath.empty()) {
            std::remove(m_partialPath.c_str());
            QrForgetPartialName(m_partialPath);
            m_partialPath.clear();
        }
    }

private:
    CQrNewResultsSource& m_source;
    std::string m_path;
    std::string m_table;
    std::string m_lastColumn;
    std::string m_lastType;
    std::string m_connect;
    CQrPercentModel* m_progress;
    QrListKind m_kind = QrListKind::None;
    char m_separator = '\t';
    // The values a tab list held as blanks: record, column and text.
    std::set<std::tuple<uint32_t, size_t, std::string>> m_flattened;
    std::unique_ptr<CWin32File> m_file;
    std::unique_ptr<COdbcExport> m_export;
    // A file list is written under m_partialPath and renamed to m_finalPath when complete.
    std::string m_partialPath;
    std::string m_finalPath;

    bool Finish(std::string& error) {
        const bool done = m_progress ? m_progress->Complete([&] { return Publish(error); }) : Publish(error);
        if (!done) Abandon();
        return done;
    }

    bool Publish(std::string& error) {
        if (std::rename(m_partialPath.c_str(), m_finalPath.c_str()) != 0) {
            const int cause = FileCauseFromErrno(errno);
            error = CODBCError::FileErrorText(CODBCError::KindFromFileCause(cause), m_finalPath);
            std::remove(m_partialPath.c_str());
            QrForgetPartialName(m_partialPath);
            m_partialPath.clear();
            return false;
        }
        QrForgetPartialName(m_partialPath);
        m_partialPath.clear();
        return true;
    }
};

// The values of a record: as the windows show them in a text list, in the forms of typed columns in a
// workbook or a table.
void ReadValues(CQrNewResultsSource& source, QrListKind kind, uint32_t record,
                std::vector<std::string>& values) {
    values.clear();
    // Dates keep their century in every list, whatever the short-date pattern shows in the window.
    const QrFullYearScope fullYears;
    if (source.HasReader()) {
        if (kind == QrListKind::Text)
            source.ReadRecord(record, values);
        else
            source.ReadRecordValues(record, values);
    }
    values.resize(static_cast<size_t>(std::max(source.GetFieldCount(), 0)));
}

}  // namespace

QrListKind QrListKindOfPath(const std::string& path) {
    const std::string extension = Lower(ExtensionOf(path));
    if (extension == ".txt" || extension == ".csv" || extension == ".tab") return QrListKind::Text;
    if (extension == ".xls" || extension == ".xlsb" || extension == ".xlsx") return QrListKind::Workbook;
    if (extension == ".mdb" || extension == ".accdb") return QrListKind::Database;
    return QrListKind::None;
}

bool QrListUsesCommas(const std::string& path) {
    const std::string lower = Lower(path);
    return lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".csv") == 0;
}

std::string QrListCell(const std::string& text, char separator, bool* flattened) {
    std::string cell;
    cell.reserve(text.size() + 3);
    cell += '"';
    for (char c : text) {
        if (c == '"') {
            cell += "\"\"";
        } else if ((c == '\r' || c == '\n') && separator != ',') {
            cell += ' ';
            if (flattened) *flattened = true;
        } else {
            cell += c;
        }
    }
    cell += '"';
    return cell;
}

std::string QrListLine(const std::vector<std::string>& cells, char separator, int* flattened) {
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
        if (i) line += separator;
        bool flat = false;
        line += QrListCell(cells[i], separator, &flat);
        if (flat && flattened) ++*flattened;
    }
    line += "\r\n";
    return line;
}

std::string QrListFlattenedText(int count) {
    const std::string values = std::to_string(count) + (count == 1 ? " value" : " values");
    return "The tab-delimited list is written. " + values +
           " held line breaks, which this list holds as blanks. A comma-delimited list (.csv) keeps them.";
}

bool QrWriteDeviationList(CQrNewResultsSource& source, const CQrDeviationsSummary& summary,
                          const std::vector<int>& order, const QrListJob& job, std::string& error) {
    error.clear();
    if (job.path.empty()) return false;
    const QrListKind kind = QrListKindOfPath(job.path);
    if (kind == QrListKind::None) return true;
    // Numbers are written with the document's decimals and characters, as its windows show them.
    const CQrRunSettingsScope settings(source.GetRunSettings() ? source.GetRunSettings()
                                                               : QrBoundRunSettings());
    CListSink sink(source, job.path, "QR Deviations", "Level", "0.0", job);
    if (!sink.Begin(kind, error)) return false;
    const int first = std::max(job.first, 0);
    const int end =
        std::min(job.last > 0 ? job.last : static_cast<int>(order.size()), static_cast<int>(order.size()));
    Row row;
    for (int i = first; i < end; ++i) {
        if (job.progress && !job.progress->SetPercent((i - first) * 100 / std::max(end - first, 1))) {
            sink.Abandon();
            return false;
        }
        const CQrRecordSummary& entry = summary[order[static_cast<size_t>(i)]];
        std::string text, reason;
        const bool unread = summary.GetUnreadTexts(entry, text, reason);
        if (!unread && entry.GetFirstRuleNumber() < 0) continue;
        row.record = entry.recordNumber;
        row.field = source.GetFieldName(entry.field);
        // No rule expects anything of a value that could not be read: its expected value is the reason, in
        // angle brackets as "<Empty>" stands for no value, and its field holds the text the source holds. A
        // table's number or date column cannot hold that text: the table's row leaves the field empty and
        // names the text with the reason.
        const bool typedColumn =
            kind == QrListKind::Database && source.GetColumnTypeText(entry.field) != "Str";
        row.expected = !unread       ? source.GetExpectedValueText(entry)
                       : typedColumn ? QrUnreadValueReasonText(reason + ": " + text)
                                     : QrUnreadValueReasonText(reason);
        row.expectedNumber = unread ? std::nullopt : source.GetExpectedNumber(entry);
        ReadValues(source, kind, entry.recordNumber, row.values);
        if (unread) QrShowUnreadValue(entry.field, typedColumn ? std::string() : text, row.values);
        // The level: a text list shows it with the decimals the window and the printed report show it with
        // (at least three), a table's number cell holds the level itself.
        if (kind == QrListKind::Text) row.last = Grouped(entry.shownLevel, std::max(3, QrRegional().digits));
        row.lastNumber = entry.shownLevel;
        row.lastWhole = true;
        if (!sink.Write(row, error)) {
            sink.Abandon();
            return false;
        }
    }
    if (!sink.End(error)) return false;
    if (job.flattenedValues) *job.flattenedValues = sink.FlattenedValues();
    return true;
}

bool QrWriteSpellingList(CQrNewResultsSource& source, const CSimilarQualValuesSummary& summary,
                         const QrListJob& job, std::string& error) {
    error.clear();
    if (job.path.empty()) return false;
    const QrListKind kind = QrListKindOfPath(job.path);
    if (kind == QrListKind::None) return true;
    const int count = summary.GetSize();
    if (count == 0) return false;
    const CQrRunSettingsScope settings(source.GetRunSettings() ? source.GetRunSettings()
                                                               : QrBoundRunSettings());
    CListSink sink(source, job.path, "QR Spelling", "Cases", "", job);
    if (!sink.Begin(kind, error)) return false;
    const int first = std::max(job.first, 0);
    const int end = std::min(job.last > 0 ? job.last : count, count);
    Row row;
    for (int i = first; i < end; ++i) {
        if (job.progress && !job.progress->SetPercent((i - first) * 100 / std::max(end - first, 1))) {
            sink.Abandon();
            return false;
        }
        CSimilarQualValue finding;
        summary.CopyEntry(i, finding);
        uint32_t cases = 0;
        row.field = source.GetFieldName(finding.field);
        row.expected = source.GetSpellingExpected(finding, cases);
        row.last = Grouped(cases);
        row.lastNumber = cases;
        for (uint32_t record : finding.records) {
            row.record = record;
            ReadValues(source, kind, record, row.values);
            if (!sink.Write(row, error)) {
                sink.Abandon();
                return false;
            }
        }
    }
    if (!sink.End(error)) return false;
    if (job.flattenedValues) *job.flattenedValues = sink.FlattenedValues();
    return true;
}
