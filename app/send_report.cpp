/*
 * Collects the chosen attachments in a private folder and hands them to the mail program. Send
 * drives the work in a fixed order: it clears what an earlier call left, tests the mail command,
 * makes the folder, adds the files and reports, then mails. PathFor finds a free path for each
 * attachment, and m_attachments gathers the path and title pairs that MailAttachments passes on.
 * After a success the folder stays for the mail program until the next Send; a cancel or a
 * reported failure removes it and empties the list.
 */
#include "app/send_report.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "document/doc.h"
#include "reports/report_issuing.h"
#include "common/exceptions.h"
#include "common/file_error.h"
#include "common/message_sink.h"
#include "common/pathname.h"
#include "common/profile.h"
#include "common/run_folder.h"
#include "common/sysservices.h"
#include "common/win32file.h"
#include "input/input_result.h"
#include "input/source_type.h"
#include "output/printprogress.h"
#include "output/printtofile.h"

namespace {

constexpr uint32_t IDS_QR_CANNOT_LOAD_FILE = 61274;  // "Cannot Load File "

// The file name part of a title ("/home/u/a.txt" gives "a.txt"); a title without one gives "Attachment".
std::string FileNameOf(const std::string& title) {
    const std::string name = std::filesystem::path(title).filename().string();
    // A title ending in a slash has an empty file name, and "." or ".." would name a folder
    // instead of a new file inside one.
    return name.empty() || name == "." || name == ".." ? std::string("Attachment") : name;
}

// A copy of the source in the attachment folder: a hard link where the file system allows one (a large
// data file is not copied), else a copy.
void PlaceCopy(const std::string& source, const std::string& target) {
    // The link is only a second name for the same data, so removing the attachment folder later
    // leaves the user's own file in place.
    if (::link(source.c_str(), target.c_str()) == 0) return;
    CopyFileOrThrow(source, target, true);
}

}  // namespace

std::string QrMailCommand(const CQrDoc& doc) {
    std::string command = doc.GetProfile().GetProfileString(kQrMailSection, kQrMailCommandKey);
    return command.empty() ? std::string(COrvSimpleMapi::kDefaultCommand) : command;
}

bool QrMailAvailable(const std::string& command) { return QrSpawner().CanRun(command); }

std::string QrSendReportTitle(const std::string& documentPath, const std::string& ext) {
    if (documentPath.empty()) return "Report." + ext;
    // replace_extension puts in the dot itself and changes only the last extension:
    // "/u/run.v2.qnl" with "txt" gives "/u/run.v2.txt".
    return std::filesystem::path(documentPath).replace_extension(ext).string();
}

CQrSendReport::CQrSendReport(CQrDoc& doc, CQrReportIssuer& issuer, std::string documentTitle, RtfExport exportRtf)
    : m_doc(doc), m_issuer(issuer), m_documentTitle(std::move(documentTitle)), m_exportRtf(std::move(exportRtf)) {}

std::string CQrSendReport::PathFor(const std::string& title) {
    // Two attachments may share a file name (the document "a.qnl" with a data file "a.txt" and the text
    // report "a.txt"): the later one goes into a numbered sub-folder so both keep their names.
    std::string folder = m_folder;
    // With "a.txt" already in the folder, the second one gets "2/a.txt" and a third "3/a.txt".
    // Nothing is reserved here: a name counts as taken only once its file exists, so a caller must
    // write the file before it asks for the next path.
    for (int n = 2; std::filesystem::exists(folder + "/" + FileNameOf(title)); ++n) {
        folder = m_folder + "/" + std::to_string(n);
        ::mkdir(folder.c_str(), 0700);
    }
    return folder + "/" + FileNameOf(title);
}

void CQrSendReport::Attach(const std::string& source, const std::string& title) {
    const std::string path = PathFor(title);
    PlaceCopy(source, path);
    // Recorded only after the copy succeeded, so a failed copy never gets into the list.
    m_attachments.push_back({path, title});
}

void CQrSendReport::WriteTextReport(const std::string& path, CQrSendPercentModel& box) {
    int written = 0;
    {
        // The inner scope destroys the print target before the outcome is judged. A target that
        // failed to open leaves written at 0 and so ends in the file exception below.
        CQrPrintToFile target(&m_issuer.PrintContext(), path);
        if (!target.IsFailed()) written = m_issuer.PrintResultsWithBox(target, &box);
    }
    // The cancel is tested first: a cancelled report may also have written nothing, and it must
    // end silently, not in a file-error box.
    if (box.IsCancelled()) throw CQrSendMailException();
    if (!written) throw CFileException(CFileException::genericException, -1, path);
}

void CQrSendReport::MailAttachments(CQrSendPercentModel& box) {
    COrvSimpleMapi mail(QrMailCommand(m_doc));
    std::vector<std::pair<std::string, std::string>> files;
    for (const QrMailAttachment& a : m_attachments) files.emplace_back(a.path, a.title);
    mail.SendMail(files);
    box.StepSent();
    box.StepFinished();
}

void CQrSendReport::RemoveFolder() {
    if (m_folder.empty()) return;
    // The error_code overload keeps a failed removal from throwing, which matters because Send
    // calls this inside its exception handlers.
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
    m_folder.clear();
}

bool CQrSendReport::Send(const QrSendReportChoices& choices, CQrSendPercentModel& box) {
    m_attachments.clear();
    RemoveFolder();
    const std::string documentPath = m_doc.GetPathName();
    CQr2InputResult& context = m_doc.GetContext();
    // The reports cover all rules, not the page the window shows.
    CQrRestorePrintSettings restore(context);
    context.ReportWords()[kWordFirstRule] = 0;
    context.ReportWords()[kWordRuleEnd] = -1;
    std::string writing;  // the file being written, for the file-error box
    try {
        // The mail program is looked for first, so that a missing one costs no report.
        { COrvSimpleMapi probe(QrMailCommand(m_doc)); }
        box.StepStarted();
        std::string pattern = QrRunTempFolder(GetTempFolder()) + "/mail-XXXXXX";
        // mkdtemp fills in the X's in place. m_folder is set only after it succeeds, so
        // RemoveFolder never works on an unfilled pattern.
        if (!::mkdtemp(pattern.data())) throw CFileException(CFileException::genericException, errno, pattern);
        m_folder = pattern;

        if (choices.documentFile && !documentPath.empty()) {
            // Set before the copy, so that an error box names the user's own file.
            writing = documentPath;
            Attach(documentPath, m_documentTitle.empty() ? FileNameOf(documentPath) : m_documentTitle);
        }
        if (choices.dataFile && context.GetSourceType() != QrSourceOdbc) {
            const std::string dataPath = LeftOfSlashOrBreak(context.GetSourceName());
            writing = dataPath;
            Attach(dataPath, FileNameOf(dataPath));
        }
        if (choices.textReport) {
            const std::string title = QrSendReportTitle(documentPath, "txt");
            const std::string path = PathFor(title);
            writing = path;
            box.StepReportStarted();
            WriteTextReport(path, box);
            // The report was written straight to its final path, so it is listed here without
            // going through Attach.
            m_attachments.push_back({path, title});
            box.StepSending();
        }
        if (choices.rtfReport) {
            const std::string title = QrSendReportTitle(documentPath, "rtf");
            const std::string path = PathFor(title);
            writing = path;
            box.StepReportStarted();
            // A missing exporter counts as a failed one. This way out shows no message, since the
            // exporter has already told the user or the user cancelled.
            if (!m_exportRtf || !m_exportRtf(path, box)) {
                RemoveFolder();
                m_attachments.clear();
                return false;
            }
            m_attachments.push_back({path, title});
            box.StepSending();
        }
        writing.clear();
        MailAttachments(box);
        return true;
    } catch (const COrvSimpleMapiNoDllException& e) {
        RemoveFolder();
        QrMessageBeep(MB_ICONHAND);
        ReportLibraryLoadFailure(e.m_strLibrary, IDS_QR_CANNOT_LOAD_FILE);
    } catch (const COrvSimpleMapiWrongDllException&) {
        RemoveFolder();
        QrMessageBeep(MB_ICONHAND);
        ShowMessageText("Mail system DLL is invalid.", MB_OK | MB_ICONSTOP, 0);
    } catch (const COrvSimpleMapiException&) {
        RemoveFolder();
        QrMessageBeep(MB_ICONHAND);
        ShowMessageText("Send Mail failed to send message.", MB_OK | MB_ICONSTOP, 0);
    } catch (const CQrSendMailException&) {
        RemoveFolder();
    } catch (const CQrPrintPercentDialogException&) {
        RemoveFolder();
    } catch (const CFileException& e) {
        RemoveFolder();
        // writing is still empty when making the folder fails, and empty again once mailing
        // begins; the exception's own file name is used then.
        CODBCError(CODBCError::kAllWithBeep).ReportFileException(e, writing.empty() ? e.m_strFileName : writing, false);
    } catch (const std::exception&) {
        RemoveFolder();
        QrMessageBeep(MB_ICONHAND);
        ShowMessageText("Send Mail failed to send message.", MB_OK | MB_ICONSTOP, 0);
    }
    // The handlers end here, so Attachments() does not go on listing paths in a removed folder.
    m_attachments.clear();
    return false;
}
