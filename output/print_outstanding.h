// The targets of the "Outstanding Rules" report: the two rich-text targets through which the document
// writes the norm rules and the current outstanding rule into the report window's panes, and the RTF file
// of a printed range (one RTF document around all the groups written into it).
//
// The panes are reached through CQrOutstandingPaneSource, which the application implements: the norm
// pane's source opens the window when the document has none and resets both panes; the rule pane's source
// only finds the pane.
//
// Interface thread only.
#pragma once

#include <string>

#include "output/print_richview.h"
#include "output/print_rtffile.h"

class CQrOutstandingPaneSource {
public:
    virtual ~CQrOutstandingPaneSource() = default;
    // The norm pane of the document's Outstanding Rules window (opened when there is none; both panes
    // made ready for new text); null when no window can be had.
    virtual CQrRichTextPane* GetNormPane() = 0;
    // The rule pane of the window; null without a window.
    virtual CQrRichTextPane* GetOutstandingRulePane() = 0;
};

// The norm pane.
class CQrDRPrintToView1 : public CQrPrintToRulesView {
    QR_DECLARE_DYNAMIC(CQrDRPrintToView1)
public:
    CQrDRPrintToView1(CQrPrintContext* context, CQrRichTextDocument* document,
                      CQrOutstandingPaneSource* panes)
        : CQrPrintToRulesView(context, document), m_pPanes(panes) {}
    CQrRichTextPane* GetTargetView() override { return m_pPanes ? m_pPanes->GetNormPane() : nullptr; }

private:
    CQrOutstandingPaneSource* m_pPanes;
};

// The rule pane.
class CQrDRPrintToView2 : public CQrPrintToRulesView {
    QR_DECLARE_DYNAMIC(CQrDRPrintToView2)
public:
    CQrDRPrintToView2(CQrPrintContext* context, CQrRichTextDocument* document,
                      CQrOutstandingPaneSource* panes)
        : CQrPrintToRulesView(context, document), m_pPanes(panes) {}
    CQrRichTextPane* GetTargetView() override {
        return m_pPanes ? m_pPanes->GetOutstandingRulePane() : nullptr;
    }

private:
    CQrOutstandingPaneSource* m_pPanes;
};

// An RTF file of a range of outstanding rules: the document starts with the output and ends with it; the
// writers' own document starts and ends write nothing.
class CZhDRReportToRTF : public CQrPrintToRulesRTFFile {
    QR_DECLARE_DYNAMIC(CZhDRReportToRTF)
public:
    using CQrPrintToRulesRTFFile::CQrPrintToRulesRTFFile;
    // The RTF header (the report font, no tab stops of its own).
    int BeginOutput() override;
    // Closes the document and writes it out: 0 when the file failed.
    int EndOutput() override;
    void BeginDocument() override {}
    void EndDocument() override {}
};
