// The rich-text view targets of the print interface: a writer's calls build an RTF document in the
// buffer, and the flush loads it into the styled text of a report pane.
//
// CQrPrintToRichEditView does all the RTF work (header, style codes, escaping, wrapping of long lists, the
// load into the pane); its subclasses only say which pane of which report window receives the text, and the
// rules-view subclasses also tell the pane where each rule landed. The RTF-file targets
// (output/print_rtffile.h) derive from it and reuse its codes.
//
// The report windows are reached through CQrRichTextDocument: the document finds (resetting its pane) or
// opens the report window of a kind and answers its pane, and answers the deviation marks.
//
// Every data or user text (values, field names, source names, titles) must reach the RTF through
// AppendCString, which escapes it; AppendText passes codes and fixed texts unchanged. Characters outside
// ASCII are written as \uN?.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "common/richtext_model.h"
#include "common/richtext_pane.h"
#include "common/richtext_rtf.h"
#include "model/printinfo.h"
#include "output/output_services.h"

class QrServices;

enum class QrReportPaneKind { Rules, NewRules, SelectedSet, Similarity, Compare, Index };

// What the rich-text targets need of the document.
class CQrRichTextDocument {
public:
    virtual ~CQrRichTextDocument() = default;
    // The pane a target of this kind writes into: the pane of the document's report window of that kind
    // (found and reset, or opened for it); null when there is none and none can be opened.
    virtual CQrRichTextPane* GetReportPane(QrReportPaneKind kind) = 0;
    // 2 when record, field and value are among the marked deviations, 3 when not.
    virtual int GetDeviationMark(uint32_t /*record*/, int /*field*/, int /*valueCode*/) { return 3; }
};

// The grey of the pane header, from the desktop colours of `services` (QrServices::rtfColours: grey text,
// window, window text); without them those of a light desktop.
QrRgbColour QrRtfSystemGrey(QrServices& services);

class CQrPrintToRichEditView : public CQrPrintInfo {
    QR_DECLARE_DYNAMIC(CQrPrintToRichEditView)
public:
    CQrPrintToRichEditView(CQrPrintContext* context, CQrRichTextDocument* document);
    ~CQrPrintToRichEditView() override;

    // Finds the pane (none: 0), suspends its redraw (the counter lives in the pane).
    int BeginOutput() override;
    // Shows the top of the text without a selection; the last target to end turns redraw on again.
    int EndOutput() override;
    // Loads the RTF text into the pane (chunked, cancellable), then applies the report font.
    void WriteText(const std::string& text) override;
    void BeginDocument() override;
    void EndDocument() override;
    int NewPage() override;
    // The list as it is: the pane, and a reader of a report file, breaks its lines at its own width. Hard
    // breaks as well would end lines short wherever they fell between its own, and a break the reader
    // does not take would leave a gap in the middle of its line.
    std::string WrapText(const std::string& text) override { return text; }

    std::string ItalicOn() override;
    std::string ItalicOff() override;
    std::string BoldOn() override;
    std::string BoldOff() override;
    std::string UnderlineOn() override;
    std::string UnderlineOff() override;
    std::string PlainStyle() override;
    std::string HighlightCode(const std::string& colour) override;
    std::string HighlightOffCode() override { return "\\highlight0 "; }
    std::string LeftToRightCode() override;
    std::string RightToLeftCode() override;
    std::string IsolateOn() override { return "\\u8296?"; }   // U+2068, first-strong isolate
    std::string IsolateOff() override { return "\\u8297?"; }  // U+2069, pop directional isolate
    std::string ColourOnCode() override { return "\\cf2 "; }
    std::string ColourOffCode() override { return "\\cf0 "; }
    void BeginRawRtf() override { m_bRaw = true; }
    void EndRawRtf() override { m_bRaw = false; }
    CQrPrintInfo& AppendBreak(int kind) override;
    // Escapes the text: backslashes doubled (not while raw), "\r\n" to "\par ", braces escaped, characters
    // outside ASCII as \uN?.
    CQrPrintInfo& AppendCString(const std::string& text) override;

    // Appends "\plain " and the on-codes of the styles still set (italic, bold, underline).
    virtual void ReapplyStyles();
    // The pane this target writes into.
    virtual CQrRichTextPane* GetTargetView() = 0;

    CQrRichTextPane* GetView() const { return m_pView; }
    CQrRichTextDocument* GetDocument() const { return m_pDocument; }
    bool IsOpen() const { return m_bOpen; }
    int32_t GetParagraph() const { return m_nParagraph; }
    uint32_t GetStyleFlags() const { return m_style; }
    bool IsRaw() const { return m_bRaw; }

    enum : uint32_t { StyleItalic = 1, StyleBold = 2, StyleUnderline = 4 };

protected:
    // The header of the document (the panes' header); sets the right-to-left flag when the context asks
    // for right-to-left output.
    virtual QrRtfHeader MakeHeader();

    CQrRichTextPane* m_pView = nullptr;
    CQrRichTextDocument* m_pDocument;
    bool m_bOpen = false;
    uint32_t m_style = 0;
    int32_t m_nParagraph = 0;
    bool m_bRaw = false;
};

// The rules pane of the rule report; records where each rule landed.
class CQrPrintToRulesView : public CQrPrintToRichEditView {
    QR_DECLARE_DYNAMIC(CQrPrintToRulesView)
public:
    using CQrPrintToRichEditView::CQrPrintToRichEditView;

    CQrRichTextPane* GetTargetView() override;
    // The base's progress step; the rule becomes the current item, starting at the current paragraph.
    void BeginItem(const CQrObject* item) override;
    // Tells the pane the current item's paragraphs.
    void EndItem() override;
    // Turns the recorded paragraphs into lines; writers call it once after the last rule.
    virtual void FinishView();

protected:
    int32_t m_nItemParagraph = 0;
    const CQrObject* m_pItem = nullptr;
};

// The rules pane of the deviation report: colours the record numbers by their deviation marks.
class CQrPrintToNewRulesView : public CQrPrintToRulesView {
    QR_DECLARE_DYNAMIC(CQrPrintToNewRulesView)
public:
    using CQrPrintToRulesView::CQrPrintToRulesView;

    CQrRichTextPane* GetTargetView() override;
    std::string RuleStartCode(uint32_t record, int field, int valueCode) override;
    std::string RuleEndCode() override;

    // Bit 0 of the first: significant deviations only; bit 0 of the second: only deviation cases with no
    // more than N deviations. Bit 1 of each is set by RuleStartCode.
    uint32_t m_nOptions1 = 0;
    uint32_t m_nOptions2 = 0;
};

// The rules pane of the filtered deviation report.
class CQrPrintToSelectedSetView : public CQrPrintToNewRulesView {
    QR_DECLARE_DYNAMIC(CQrPrintToSelectedSetView)
public:
    using CQrPrintToNewRulesView::CQrPrintToNewRulesView;
    CQrRichTextPane* GetTargetView() override;
};

// The rules pane of the spelling report.
class CQrPrintToSimilarityView : public CQrPrintToRulesView {
    QR_DECLARE_DYNAMIC(CQrPrintToSimilarityView)
public:
    using CQrPrintToRulesView::CQrPrintToRulesView;
    CQrRichTextPane* GetTargetView() override;
};

// The Compare Rules view.
class CQrPrintToCompareView : public CQrPrintToRichEditView {
    QR_DECLARE_DYNAMIC(CQrPrintToCompareView)
public:
    using CQrPrintToRichEditView::CQrPrintToRichEditView;
    CQrRichTextPane* GetTargetView() override;
};

// The index pane of the rule report (none is opened when the document has none).
class CQrPrintToIndexView : public CQrPrintToRichEditView {
    QR_DECLARE_DYNAMIC(CQrPrintToIndexView)
public:
    using CQrPrintToRichEditView::CQrPrintToRichEditView;
    CQrRichTextPane* GetTargetView() override;
};
