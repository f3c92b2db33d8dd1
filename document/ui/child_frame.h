// The program's document windows: CQrChildFrame, the base MDI child frame with its title rule (the
// document title, then ":n - own title" when the document has more than one window); CQrInputFrame, the
// frame of a document's input window (own title "Main Window"); CQrView, the base view that closes its
// document only as the document's last window; and CQrSummaryView, a plain view of the document summary
// (source, record count, fields with their kinds), whose lines are also had without a view.
//
// Interface thread only.
#pragma once

#include <wx/docmdi.h>
#include <wx/docview.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

class CQrDocumentBase;

class CQrChildFrame : public wxDocMDIChildFrame {
public:
    CQrChildFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent, const std::string& ownTitle);

    // Shown, the window's tab in the main window's notebook of windows and its contents are given their
    // sizes at once, before anything can paint them (see the definition).
    bool Show(bool show = true) override;

    const std::string& GetOwnTitle() const { return m_ownTitle; }
    void SetOwnTitle(const std::string& title);
    // The frame's window number: 0 for the only window of its document, else its place (from 1) among them.
    int GetWindowNumber() const;
    // Sets the title by the rule above (a frame without an own title shows the document's name alone).
    void UpdateFrameTitle();
    // The help topic of the window (its template's id; 0: the main window's).
    virtual int GetHelpId() const { return 0; }

private:
    std::string m_ownTitle;
};

class CQrInputFrame : public CQrChildFrame {
public:
    static constexpr int kTemplateId = 129;
    CQrInputFrame(wxDocument* doc, wxView* view, wxMDIParentFrame* parent);
    int GetHelpId() const override { return kTemplateId; }
};

// The base of the program's views: the frame's title follows the document's name, and closing a view
// closes the document (with its save question) only when it is the document's last view.
class CQrView : public wxView {
public:
    void OnChangeFilename() override;
    bool OnClose(bool deleteWindow) override;
    void OnDraw(wxDC*) override {}
    // Re-zooms the view's windows after a zoom change (the previous zoom type).
    virtual void ApplyZoom(int /*previousType*/) {}

    CQrDocumentBase* GetQrDocument() const;
    // Every CQrChildFrame of the document retitles itself (window numbers change with their count).
    static void UpdateDocumentFrameTitles(wxDocument* doc);

    wxDECLARE_ABSTRACT_CLASS(CQrView);
};

class CQrSummaryView : public CQrView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    void OnUpdate(wxView* sender, wxObject* hint) override;

    // The summary's lines, with a tab between a label and its value.
    std::vector<std::string> SummaryLines() const { return SummaryLinesOf(GetQrDocument()); }
    std::string SummaryText() const { return SummaryTextOf(GetQrDocument()); }
    // The text the view shows: the lines in two columns.
    std::string ShownText() const;
    // The same of any document (the input window is the document's first view).
    static std::vector<std::string> SummaryLinesOf(const CQrDocumentBase* doc);
    static std::string SummaryTextOf(const CQrDocumentBase* doc);
    wxTextCtrl* GetTextCtrl() const { return m_text; }

private:
    wxTextCtrl* m_text = nullptr;

    wxDECLARE_DYNAMIC_CLASS(CQrSummaryView);
};
