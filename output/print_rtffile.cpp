/*
 * Sends rich text to RTF files by two routes. The print target takes a writer's codes and texts
 * from the buffer at each flush; its file is opened at the first write, and text outside ASCII is
 * escaped on the way. The pane saver turns the styled text of finished panes into one RTF string
 * and streams it in blocks with progress. Both get their file from the same create-and-ask loop
 * and their header from QrReportFileHeader. In the print target a failure is remembered, and later
 * writes do nothing.
 */
#include "output/print_rtffile.h"

#include <algorithm>
#include <new>

#include "common/exceptions.h"
#include "common/progress.h"
#include "common/win32file.h"
#include "input/output_target.h"
#include "output/printtofile.h"
#include "output/printui.h"

namespace {

// Creates (or empties) the file at path, or under a partial name beside it when one is given; on a file
// error asks Retry, then another name. Null when the user declines.
std::unique_ptr<CWin32File> CreateWithRetry(const CQrPrintContext* context, std::string& path,
                                            CPartialFileName* partial = nullptr) {
    QrServices& services = QrPrintServices(context);
    for (;;) {
        try {
            auto file = std::make_unique<CWin32File>();
            // Begin is called again on each turn, because the partial name depends on path and
            // path may have changed below.
            file->Open(partial ? partial->Begin(path) : path, CWin32File::accessWrite,
                       CWin32File::createAlways);
            return file;
        } catch (const CFileException& error) {
            // Rebuilt with the user's path, since the name that failed may be the partial one.
            const CFileException named(error.m_cause, error.m_lOsError, path);
            if (!QrPrintUi(services).AskRetryAfterFileError(named)) return nullptr;
        }
        const std::string other = AskContextReportFile(context, QrTargetRtf, path);
        if (other.empty()) return nullptr;
        // path is the caller's own string, so its m_path follows the name chosen here.
        path = other;
    }
}

}  // namespace

// ---- CQrPrintToRulesRTFFile ----

QR_IMPLEMENT_DYNAMIC(CQrPrintToRulesRTFFile, CQrPrintToRichEditView)

CQrPrintToRulesRTFFile::CQrPrintToRulesRTFFile(CQrPrintContext* context, CQrRichTextDocument* document,
                                               const std::string& path)
    : CQrPrintToRichEditView(context, document),
      m_path(path),
      m_baseFontCode(QrRtfBaseFontCode(context ? context->GetReportFontSize() : 100)) {}

CQrPrintToRulesRTFFile::~CQrPrintToRulesRTFFile() = default;

int CQrPrintToRulesRTFFile::OpenOutputFile() {
    if (m_bFailed) return 0;
    if (m_file) return 1;
    // Set before the attempt and cleared only once the file is open. A declined dialog thus leaves
    // the target failed, and later flushes don't ask the user again.
    m_bFailed = true;
    m_file = CreateWithRetry(m_pContext, m_path, m_whole ? &m_partial : nullptr);
    if (!m_file) return 0;
    m_bFailed = false;
    return 1;
}

bool CQrPrintToRulesRTFFile::CompleteFile() {
    if (!m_whole) return true;
    // Creates the file even when nothing was written to it. After an earlier failure it returns 0,
    // so an incomplete file does not take the final name.
    if (!OpenOutputFile()) return false;
    if (!QrCommitPartialFile(m_partial, m_file)) {
        m_bFailed = true;
        return false;
    }
    // A second call then returns true at once, without another commit.
    m_whole = false;
    return true;
}

void CQrPrintToRulesRTFFile::WriteText(const std::string& text) {
    if (!OpenOutputFile()) return;
    try {
        // The cast matters where char is signed: there a byte such as 0xE9 is negative and would
        // pass as ASCII.
        const bool ascii = std::all_of(text.begin(), text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            if (!text.empty()) m_file->Write(text.data(), text.size());
        } else {
            const std::string escaped = QrRtfUnicodeEscaped(text);
            m_file->Write(escaped.data(), escaped.size());
        }
    } catch (const std::bad_alloc&) {
        m_bFailed = true;
    } catch (const CMemoryException&) {
        m_bFailed = true;
    } catch (const CFileException& error) {
        // A write that failed (a full disk among others) ends the file: told once, naming the user's file;
        // the partial file goes and an earlier file of the name stays as it was.
        m_bFailed = true;
        QrShowFileError(CFileException(error.m_cause, error.m_lOsError, m_path));
    }
}

// Without a context the font is Arial at 100 tenths, that is 10 points.
QrRtfHeader QrReportFileHeader(const CQrPrintContext* context) {
    QrRtfHeader header;
    header.file = true;
    header.face = context ? context->GetReportFontFace() : std::string("Arial");
    header.fontSizeTenths = context ? context->GetReportFontSize() : 100;
    header.grey = QrRtfSystemGrey(QrPrintServices(context));
    return header;
}

QrRtfHeader CQrPrintToRulesRTFFile::MakeHeader() {
    QrRtfHeader header = QrReportFileHeader(m_pContext);
    header.tabStops = m_tabStops;
    // Files are written left to right in both modes; the right-to-left flag still marks field names.
    if (m_pContext && m_pContext->IsRightToLeftOutput()) m_bRightToLeft = true;
    return header;
}

void CQrPrintToRulesRTFFile::EndDocument() {
    // The brace closes the outermost RTF group, and a reader takes nothing after it as document
    // text; so it is held back while the index is still to come.
    if (m_pContext && m_pContext->IsPrintingFieldIndex()) return;
    AppendRaw("\\par }");
}

std::string CQrPrintToRulesRTFFile::PlainStyle() {
    // The code goes straight into the buffer and the result is empty, so a caller that appends the
    // result does not add it twice. The font code must follow because \plain resets font and size.
    AppendRaw("\\plain" + m_baseFontCode);
    m_style = 0;
    return {};
}

void CQrPrintToRulesRTFFile::ReapplyStyles() {
    AppendRaw("\\plain" + m_baseFontCode);
    if (m_style & StyleItalic) AppendRaw("\\i ");
    if (m_style & StyleBold) AppendRaw("\\b ");
    if (m_style & StyleUnderline) AppendRaw("\\ul ");
}

// ---- CQrPrintToRTF ----

CQrPrintToRTFEditStream::CQrPrintToRTFEditStream(CWin32File* file, CQrNullPercentDialog* progress,
                                                 long long expectedTotal)
    : COrvRichEditStream(file), m_pProgress(progress), m_expected(std::max(expectedTotal, 1LL)) {}

size_t CQrPrintToRTFEditStream::WriteBlock(const char* buffer, size_t size) {
    // A cancel is noticed after a block has been written, so that block stays in the file and the
    // next call returns 0.
    if (m_bCancelled) return 0;
    const size_t written = COrvRichEditStream::WriteBlock(buffer, size);
    m_written += static_cast<long long>(written);
    if (m_pProgress) {
        // With 8800 bytes expected, 4400 written give 50 percent. The total is an estimate, hence
        // the limit of 100; the constructor keeps it at 1 or more, so the division cannot fail.
        const long long percent = std::min<long long>((m_written + m_base) * 100 / m_expected, 100);
        if (!m_pProgress->SetPercent(static_cast<int>(percent))) m_bCancelled = true;
    }
    return written;
}

CQrPrintToRTF::CQrPrintToRTF(CQrPrintContext* context, CQrRichTextPane* first, CQrRichTextPane* second,
                             const std::string& path)
    : m_pContext(context), m_pFirst(first), m_pSecond(second), m_path(path) {
    if (m_path.empty()) {
        m_path = AskContextReportFile(context, QrTargetRtf, std::string());
        if (m_path.empty()) throw CQrPrintToRTF_EXEPT_Canceled();
    }
}

CQrPrintToRTF::~CQrPrintToRTF() = default;

void CQrPrintToRTF::Write(CQrNullPercentDialog* progress) {
    // A Write that ended in an exception may have left the file open; it is closed before the path
    // is created again.
    m_file.reset();
    m_file = CreateWithRetry(m_pContext, m_path);
    if (!m_file) throw CQrPrintToRTF_EXEPT_Canceled();

    // The panes' runs, first pane first, under one header with the report font.
    QrRtfHeader header = QrReportFileHeader(m_pContext);
    // The document has one header, so the first pane's tab stops apply to the second pane's text
    // too.
    if (m_pFirst) header.tabStops = m_pFirst->GetReportText().GetTabStops();
    size_t length = 0;
    for (CQrRichTextPane* pane : {m_pFirst, m_pSecond})
        if (pane) length += pane->GetReportText().GetLength();
    const std::string rtf = RtfWriter::WriteDocument(
        header,
        {m_pFirst ? &m_pFirst->GetReportText() : nullptr, m_pSecond ? &m_pSecond->GetReportText() : nullptr});

    // Estimates 4.4 bytes of RTF for each unit of text length: 2000 give 8800. Only the progress
    // display depends on it.
    const long long expected = static_cast<long long>(length) * 44 / 10;
    if (progress) progress->SetPercent(0);
    CQrPrintToRTFEditStream stream(m_file.get(), progress, expected);
    stream.WriteAll(rtf);
    const bool cancelled = stream.IsCancelled();
    // Closed before the throw, so a cancelled file is not held open by this object.
    m_file.reset();
    if (cancelled) throw CQrPrintToRTF_EXEPT_Canceled();
}
