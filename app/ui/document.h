// The application's document: a wxDocument that holds the headless document core (app/doc.h) and carries
// the document's commands: Save, Save As, Save Deviations, the report font, Report deviations, the view
// commands that activate a window of the document, and the edit commands over its focused report pane.
//
// It is also the core's window services (CQrDocServices): it finds the document's views by class. Closing
// asks the core first (refused with 64015 while a calculation runs, a beep while a sheet is open), then the
// save question. Save and Save As are disabled while the document is busy, and a save asked for anyway is
// refused.
//
// Interface thread only.
#pragma once

#include <wx/docview.h>

#include <functional>
#include <string>

#include "app/ui/data_binding.h"
#include "app/windows_bar.h"
#include "common/shell.h"
#include "document/doc.h"
#include "document/ui/document_base.h"
#include "reports/ui/report_issuer_wx.h"

class COrvRichEditView;
class CQrSendPercentModel;

class CQrDocument : public CQrDocumentBase, public CQrDocServices {
public:
    CQrDocument();
    ~CQrDocument() override;

    CQrDoc& Core() override { return m_core; }
    const CQrDoc& Core() const override { return m_core; }

    // ---- framework ---------------------------------------------------------------------------------------
    bool IsModified() const override;
    void Modify(bool modified) override;
    bool OnSaveModified() override;
    bool Save() override;
    bool SaveAs() override;
    // Views coming and going, and a new name, tell the main window's Windows bar.
    bool AddView(wxView* view) override;
    bool RemoveView(wxView* view) override;
    void OnChangeFilename(bool notifyViews) override;

    // The save with the prompt: an empty path takes the document's; with none and `replace` set, the title
    // cut at the first of " #%;/\" with ".qnl" is proposed. The prompt's title is "Save As" (61441), or
    // "Save Copy As" (61444) when `replace` is false. False when refused or cancelled.
    bool DoSave(const std::string& path, bool replace);

    // ---- views -------------------------------------------------------------------------------------------
    // First view whose class is or derives from the class; the exact lookup wants that class itself.
    wxView* FindView(const wxClassInfo* info) const;
    wxView* FindViewExact(const wxClassInfo* info) const;
    // Activates the first view of the class (exact or derived); false without one.
    bool ActivateView(const wxClassInfo* info, bool exact) override;
    // The view a view command (104, 302, 106, 107, 109, 111, 32858) shows, or null.
    wxView* FindViewOfCommand(int command) const;
    // The kinds of windows the document has open (the windows its view commands find).
    QrWindowKinds OpenWindowKinds() const;
    // The kind of the document's window in this frame; -1 when the frame shows none of them.
    int WindowKindOf(const wxWindow* frame) const;

    // The report panes the edit commands may act on: those of the rule report window.
    virtual COrvRichEditView* GetRulesPane() const;
    virtual COrvRichEditView* GetIndexPane() const;
    // The pane the edit commands act on now, and the pane itself.
    QrEditPane EditTarget() const;
    COrvRichEditView* EditTargetPane() const;

    // Settings > Font...: the report font dialog (3 to 1000 points) and its result.
    void ChooseReportFont();
    void ApplyReportFont(const std::string& face, int sizeTenths) override;
    // The report windows' requests, answered by the report issuer of the document's windows.
    CQrReportRequests& ReportRequests() override { return m_reportRequests; }

    // ---- data source ------------------------------------------------------------------------------------
    // The input window's pages (the first view that offers them), or null.
    CQrInputPages* FindInputPages() const;
    // "Text Data Settings...": the definition of the open text source shown again on the input window.
    int EditTextDataSettings();

    // ---- CQrDocServices ----------------------------------------------------------------------------------
    // The input window stores its pages into the context; it is disabled and enabled around a run, and
    // opens the text data definition when a reader asked for it during a run.
    int UpdateInputResult(CQrDoc& doc) override;
    // The reports of a run into their windows and the chosen output target (reports/ui/report_issuer_wx.h).
    int IssueReports(CQrDoc& doc, int showFirst) override;
    // The Overview window shown and brought forward (the input window's "&Overview").
    int IssueOverview(CQrDoc& doc) override;
    void EnableInput(bool enable) override;
    // A reader asked for its definition during a run.
    void EditTextDataSettings(CQrDoc& doc) override;
    void RefreshInputView(CQrDoc& doc) override;
    // The open-data dialog for a data file that has moved while the document is loaded.
    CQrDataFilePrompt* GetDataFilePrompt() override;
    // The notes of the reading just made, for the Overview (reports/reading_notes_source.h).
    QrReadingNotes CollectReadingNotes(CQrDoc& doc) override;
    // "Reading Files" or "Calculating" boxes shown by the application's progress windows.
    std::unique_ptr<CQrNullPercentDialog> MakeProgressBox(QrProgressKind kind) override;
    // The frames of the document's views of a kind (by the view class's name) close; a kind whose window
    // is not part of the program has none.
    void CloseReportFrames(CQrDoc& doc) override;
    void CloseOverviewFrames(CQrDoc& doc) override;
    void CloseSelectedSetFrames(CQrDoc& doc) override;
    // After the filtered deviation search: the filtered report window at its first deviation.
    int ShowSelectedSetRules(CQrDoc& doc) override;
    // "Deviation Record Filtering..." (32857): nothing while the document is busy; the dialog, then on OK
    // the filter stored, the document modified and, with results holding a deviation above level 0.5, the
    // filtered search on the worker and its window. `ask` stands in for the dialog's modal loop in tests
    // (true for OK).
    void RecordFiltering(const std::function<bool(class CQrSelectRecordsDlg&)>& ask = {});
    void CloseViewFrames(const char* viewClassName);

    // ---- Send Report (document_send.cpp) -------------------------------------------------------------------
    // File > Send Report: the dialog, the attachments written with the send box, the mail program. `ask`
    // stands in for the dialog in tests (it gets the dialog before it is shown and answers its OK).
    void SendReport(const std::function<bool(class CQrSendReportDialog&)>& ask = {});
    bool IsSending() const { return m_bSending; }
    // Disabled while sending or busy, without results, or when the mail program cannot be started.
    bool CanSendReport() const;
    // The whole run report and field index as one RTF file, stepping the send box; false after "The
    // printing was not completed." or a cancel.
    bool ExportReportToRTF(const std::string& path, CQrSendPercentModel& box);

protected:
    bool DoSaveDocument(const wxString& file) override;
    bool DoOpenDocument(const wxString& file) override;

private:
    void OnSave(wxCommandEvent& event);
    void OnSaveAs(wxCommandEvent& event);
    void OnSaveDeviations(wxCommandEvent& event);
    void OnUpdateSave(wxUpdateUIEvent& event);
    void OnUpdateSaveAs(wxUpdateUIEvent& event);
    void OnUpdateSaveDeviations(wxUpdateUIEvent& event);
    void OnFont(wxCommandEvent& event);
    void OnReportDeviations(wxCommandEvent& event);
    void OnUpdateReportDeviations(wxUpdateUIEvent& event);
    void OnViewCommand(wxCommandEvent& event);
    void OnUpdateViewCommand(wxUpdateUIEvent& event);
    void OnEditCommand(wxCommandEvent& event);
    void OnUpdateEditCommand(wxUpdateUIEvent& event);
    void OnSendReport(wxCommandEvent& event);
    void OnUpdateSendReport(wxUpdateUIEvent& event);

    CQrDoc m_core;
    CWxBindingPrompts m_dataFilePrompt{nullptr};
    CQrWindowReportRequests m_reportRequests{*this};
    bool m_bSavingDeviations = false;
    bool m_bSending = false;

    wxDECLARE_DYNAMIC_CLASS(CQrDocument);
};
