// The Compare Rules window (template 217, "Similarity Rate Report "): one text pane with the similarity-rate
// report of a comparison (app/compare_rules.h). The pane has no jump on click; its context menu (194) holds
// Help, Select All, Copy All and Copy. File > Print opens the trimmed print dialog (dialog 3033) and writes
// the report's data the window shows again to the printer, a text file or an RTF file (the documents hold
// their own results again once the comparison ended, so the data is kept by the view).
//
// The view belongs to the second file's sample document and keeps the first file's two documents through
// handles that know when a document closes: Print is disabled as soon as one of them is gone.
//
// Interface thread only.
#pragma once

#include "reports/compare_rules.h"
#include "document/ui/child_frame.h"
#include "document/ui/dialog_bases.h"
#include "output/print_richview.h"

class CQrCompareFrame;
class CQrDoc;

// An open document named by its address; it answers null once the document is closed.
class CQrDocumentHandle {
public:
    CQrDocumentHandle() = default;
    explicit CQrDocumentHandle(CQrDocumentBase* doc) : m_doc(doc) {}
    CQrDocumentBase* Get() const;
    explicit operator bool() const { return Get() != nullptr; }

private:
    CQrDocumentBase* m_doc = nullptr;
};

class CQrComparePane : public CQrRichEditView {
public:
    CQrComparePane(wxWindow* parent, CQrDocumentBase* doc);
    // Menu 194 on the right button; a click jumps nowhere.
    void OnRightButtonUp(const COrvRichEditMouseEvent& event) override;
};

class CQrCompareFrame : public CQrChildFrame {
public:
    CQrCompareFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent);
    CQrComparePane* GetPane() const { return m_pane; }
    // Help (F1 and the pane's menu) opens the topic of the report pane.
    int GetHelpId() const override { return kHelpId; }
    static constexpr int kTemplateId = 217;
    static constexpr int kHelpId = 194;

private:
    CQrComparePane* m_pane = nullptr;
};

class CQrCompareView : public CQrView {
public:
    bool OnCreate(wxDocument* doc, long flags) override;
    CQrCompareFrame* GetCompareFrame() const;
    CQrComparePane* GetPane() const;

    // The first file's first and second sub-file documents and the data of the report shown.
    void SetReport(CQrDocumentBase* first, CQrDocumentBase* second, const QrSimilarityReportData& data);
    // Print is enabled once a report was shown, while the three documents are open and each part had
    // records.
    bool CanPrint() const;
    // File > Print: the dialog, then the chosen target. Non-zero when the report was written.
    int OnFilePrint();
    // (The services' print choice, QrServices::comparePrintChoice, answers in place of the dialog.)

private:
    CQrDocumentHandle m_first;
    CQrDocumentHandle m_second;
    QrSimilarityReportData m_data;
    bool m_bHasReport = false;
    bool m_bPrinting = false;  // a print of this window runs (a second one does nothing)
    wxDECLARE_DYNAMIC_CLASS(CQrCompareView);
};

// The report panes of a document's Compare Rules window for the rich-text target (the window is opened
// when the document has none, its pane emptied for the new report).
class CQrCompareWindows : public CQrRichTextDocument {
public:
    explicit CQrCompareWindows(CQrDocumentBase& doc) : m_doc(doc) {}
    CQrRichTextPane* GetReportPane(QrReportPaneKind kind) override;
    CQrCompareView* GetView() const { return m_view; }

private:
    CQrDocumentBase& m_doc;
    CQrCompareView* m_view = nullptr;
};

// The document's Compare Rules view (the first), or null.
CQrCompareView* QrFindCompareView(const CQrDocumentBase& doc);
// The sample's document shows the report's data of (first, sample, second) in its Compare Rules window and
// keeps the two other documents and the data in the view. A failure shows "The printing was not
// completed.". Non-zero when shown.
int QrShowCompareReport(CQrDocumentBase& sample, CQrDocumentBase& first, CQrDocumentBase& second,
                        const QrSimilarityReportData& data);
