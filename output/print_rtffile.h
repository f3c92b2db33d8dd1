// The RTF file targets.
//
// CQrPrintToRulesRTFFile takes the rich-text codes of the view targets and writes the RTF document into a
// file instead of a pane, section by section. Its header names the report font as font 3 and gives its
// size after every "\plain". The RTF writers of the deviation, outstanding-rules, field-index and Overview
// reports derive from it. Told to write the file whole (WriteWholeFile), it writes under a hidden partial
// name beside the file and gives it its name only at CompleteFile, as the plain-text file target does.
//
// CQrPrintToRTF saves the content of up to two report panes into one RTF file: the panes' styled text is
// written by our RTF writer (the clipboard is never used), with a progress box and cancel.
//
// Interface thread only (file dialogs and the file-error box go through QrPrintUi()).
#pragma once

#include <memory>
#include <string>

#include "common/richtext_stream.h"
#include "common/win32file.h"
#include "output/print_richview.h"

class CQrNullPercentDialog;

// The header of report files for the context's report font (no tab stops, left to right).
QrRtfHeader QrReportFileHeader(const CQrPrintContext* context);

class CQrPrintToRulesRTFFile : public CQrPrintToRichEditView {
    QR_DECLARE_DYNAMIC(CQrPrintToRulesRTFFile)
public:
    CQrPrintToRulesRTFFile(CQrPrintContext* context, CQrRichTextDocument* document, const std::string& path);
    ~CQrPrintToRulesRTFFile() override;

    CQrRichTextPane* GetTargetView() override { return nullptr; }
    int BeginOutput() override { return 1; }
    int EndOutput() override { return 1; }
    void BeginItem(const CQrObject*) override {}
    void EndItem() override {}
    void FlushBlock() override { Flush(); }
    // Opens the file on first use and writes the text (characters outside ASCII as \uN?).
    void WriteText(const std::string& text) override;
    // Closes the document unless the field index follows in the same file.
    void EndDocument() override;
    std::string PlainStyle() override;
    void ReapplyStyles() override;

    // Opens the output file when it is not open: 1 when it is open, 0 when the target stays failed.
    virtual int OpenOutputFile();

    const std::string& GetPath() const { return m_path; }
    const std::string& GetBaseFontCode() const { return m_baseFontCode; }
    bool IsFileOpen() const { return m_file != nullptr; }

    // From here on the file is written under a partial name and takes its own only at CompleteFile; a
    // target destroyed before that removes the partial file. Call before the output opens the file.
    void WriteWholeFile() { m_whole = true; }
    // Gives the whole file its name. False when that fails, after the file-error box (nothing is left
    // under the partial name then); true at once for a target that writes in place.
    bool CompleteFile();

protected:
    // The report files' header: the report font as font 3, written left to right in both modes.
    QrRtfHeader MakeHeader() override;

    std::unique_ptr<CWin32File> m_file;
    std::string m_path;
    std::string m_baseFontCode;

private:
    bool m_whole = false;
    CPartialFileName m_partial;
};

// The RTF file was not written: no file name, the file failed to open, or the user cancelled.
class CQrPrintToRTF_EXEPT_Canceled {};

// The stream of the pane saver: each block goes to the file and steps the progress box; a cancel in the
// box stops the stream.
class CQrPrintToRTFEditStream : public COrvRichEditStream {
public:
    CQrPrintToRTFEditStream(CWin32File* file, CQrNullPercentDialog* progress, long long expectedTotal);
    size_t WriteBlock(const char* buffer, size_t size) override;

    bool IsCancelled() const { return m_bCancelled; }
    long long GetWritten() const { return m_written; }

private:
    CQrNullPercentDialog* m_pProgress;
    long long m_written = 0;
    long long m_base = 0;
    long long m_expected;
    bool m_bCancelled = false;
};

class CQrPrintToRTF {
public:
    // With an empty path the user is asked for an RTF file name (offering the source name); a cancelled
    // dialog throws CQrPrintToRTF_EXEPT_Canceled.
    CQrPrintToRTF(CQrPrintContext* context, CQrRichTextPane* first, CQrRichTextPane* second,
                  const std::string& path = {});
    virtual ~CQrPrintToRTF();

    // Writes the first pane's text, then the second's, as one RTF document; throws
    // CQrPrintToRTF_EXEPT_Canceled when the file cannot be opened or the user cancels (the part written
    // so far stays in the file).
    void Write(CQrNullPercentDialog* progress);

    const std::string& GetPath() const { return m_path; }

private:
    CQrPrintContext* m_pContext;
    CQrRichTextPane* m_pFirst;
    CQrRichTextPane* m_pSecond;
    std::unique_ptr<CWin32File> m_file;
    std::string m_path;
};
