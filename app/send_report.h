// Send Report: hands the document file, its data file and the run report as plain text and as RTF to the
// user's mail program, which opens a new message for the user to complete and send.
//
// The attachments are written or copied, under the file names of their titles, into a fresh private folder
// inside the run's temporary folder (common/run_folder.h): the mail program reads them after it has
// returned, so they stay until the program ends, and a folder left by a crash goes with the next run.
// When the command ends without mailing (a cancel, a failed report, a failed copy) the folder is removed.
//
// Interface thread only (it writes the report through the document's issuer and steps the send box).
#pragma once

#include <functional>
#include <string>
#include <vector>

class CQrDoc;
class CQrReportIssuer;
class CQrSendPercentModel;

// The boxes of the "Send Report" dialog.
struct QrSendReportChoices {
    bool documentFile = false;
    bool dataFile = false;
    bool textReport = true;
    bool rtfReport = true;

    bool Any() const { return documentFile || dataFile || textReport || rtfReport; }
};

// One file handed to the mail program and the title it is shown under.
struct QrMailAttachment {
    std::string path;
    std::string title;
};

// The profile entry of the mail program: section "Mail", key "Command" (xdg-email when empty).
inline constexpr const char* kQrMailSection = "Mail";
inline constexpr const char* kQrMailCommandKey = "Command";

// The mail program the document's profile names.
std::string QrMailCommand(const CQrDoc& doc);
// Whether the mail program can be started (on the PATH, or an executable file when given with a folder).
bool QrMailAvailable(const std::string& command);

// The title of a report attachment: "Report.<ext>" for a document never saved, else the document's path
// with the extension `ext`.
std::string QrSendReportTitle(const std::string& documentPath, const std::string& ext);

class CQrSendReport {
public:
    // Writes the whole run report into an RTF file, stepping the send box; false when it was not written
    // (the writer has shown "The printing was not completed." or the user cancelled).
    using RtfExport = std::function<bool(const std::string& path, CQrSendPercentModel& box)>;

    // documentTitle: the title the document file is shown under (its file name).
    CQrSendReport(CQrDoc& doc, CQrReportIssuer& issuer, std::string documentTitle, RtfExport exportRtf);

    // The whole command after the dialog's OK: the attachments in the order document file, data file,
    // text report, RTF report, then the mail program. Both reports hold every rule of the run, whatever
    // page the rule report window shows (its range is put back afterwards). Failures are shown here (stop
    // boxes through the message sink); a cancel in the box shows nothing. True when the mail program took the
    // message.
    bool Send(const QrSendReportChoices& choices, CQrSendPercentModel& box);

    // The attachments of the last Send, with their paths in the attachment folder.
    const std::vector<QrMailAttachment>& Attachments() const { return m_attachments; }
    // The attachment folder of the last Send (empty when it was removed).
    const std::string& Folder() const { return m_folder; }

private:
    void Attach(const std::string& source, const std::string& title);
    std::string PathFor(const std::string& title);
    void WriteTextReport(const std::string& path, CQrSendPercentModel& box);
    void MailAttachments(CQrSendPercentModel& box);
    void RemoveFolder();

    CQrDoc& m_doc;
    CQrReportIssuer& m_issuer;
    std::string m_documentTitle;
    RtfExport m_exportRtf;
    std::string m_folder;
    std::vector<QrMailAttachment> m_attachments;
};
