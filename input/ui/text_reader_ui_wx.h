// The text reader's interface with windows: the warnings dialog, the "Text Data File" dialog, message
// boxes, the record counter and detection progress boxes, the log-path question and the log viewer.
// The readers call it from their worker; every call that touches a window runs on the interface thread
// (the worker waits for it), and the boxes are stepped from any thread.
#pragma once

#include <wx/window.h>

#include <functional>
#include <memory>

#include "input/text_reader_ui.h"

class CCounterDialog;
class CQr32FreqPercentDialog;

class CWxTextReaderUi : public CTextReaderUi {
public:
    explicit CWxTextReaderUi(wxWindow* parent = nullptr);
    ~CWxTextReaderUi() override;

    int ShowReaderWarnings(const std::vector<CReaderWarningRow>& rows) override;
    bool EditDefinition(C_ASCII_File_Settings& settings, const std::string& path) override;
    void ShowMessage(const std::string& text) override;
    void BeginRecordCount(const std::string& label) override;
    bool SetRecordCount(uint64_t count) override;
    void EndRecordCount() override;
    void BeginProgress(const std::string& title) override;
    bool StepProgress(int percent) override;
    void EndProgress() override;
    bool ConfirmLogPath(const std::string& path) override;
    void OpenInViewer(const std::string& path) override;
    void ReportFileError(int cause, const std::string& path) override;

    // Opens a log in the viewer; the default hands it to the desktop. Tests replace it.
    std::function<void(const std::string&)> viewer;

private:
    wxWindow* m_parent;
    std::unique_ptr<CCounterDialog> m_counter;
    std::unique_ptr<CQr32FreqPercentDialog> m_progress;
};
