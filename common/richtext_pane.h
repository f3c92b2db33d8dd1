// CQrRichTextPane: what the print targets and the pane saver need of a report pane, without a window: its
// styled text, the redraw-suspend counter shared by everything that writes into the pane, and the few
// window operations a target asks for (redraw off and on, the report font, showing the caret). The rich-text
// view (common/ui/richedit_view.h) implements it over its widget; CQrHeadlessRichTextPane stands in where
// no window exists (tests, file output).
//
// The rules panes add where each rule landed (AddRuleOutputInfo, ConvertOffsetsToLines); the base does
// nothing with them.
//
// Interface thread only.
#pragma once

#include <cstdint>
#include <string>

#include "common/richtext_model.h"

class CQrObject;

// The line of the pane on which a paragraph counted by the rich-text targets starts: the header opens
// paragraph 1 on line 0, and every "\par" starts the next paragraph on the next line.
inline int QrLineOfParagraph(int paragraph) {
    return paragraph - 1;
}

class CQrRichTextPane {
public:
    virtual ~CQrRichTextPane() = default;

    virtual ReportText& GetReportText() = 0;

    // The redraw-suspend counter (0: redraw on).
    int& RedrawSuspendCounter() { return m_redrawSuspend; }
    // Turns the control's redraw off, or on with a complete repaint.
    virtual void SetRedraw(bool on) { m_redrawOn = on; }
    bool IsRedrawOn() const { return m_redrawOn; }

    // Applies the report font (face, size in tenths of a point, effects 1 italic 2 bold 4 underline) to the
    // whole text.
    virtual void ApplyReportFont(const std::string& face, int sizeTenths, uint32_t /*effects*/) {
        GetReportText().SetWholeTextFont(face, sizeTenths * 2);
    }
    // Scrolls the caret into view.
    virtual void ScrollCaretIntoView() {}

    // Rules panes: the paragraphs [first, last] hold the rule (a CQrLaw, known here by its base).
    virtual void AddRuleOutputInfo(const CQrObject* /*rule*/, int /*firstParagraph*/, int /*lastParagraph*/) {
    }
    // Rules panes: the recorded paragraphs become line numbers.
    virtual void ConvertOffsetsToLines() {}

private:
    int m_redrawSuspend = 0;
    bool m_redrawOn = true;
};

// A pane without a window: its own model.
class CQrHeadlessRichTextPane : public CQrRichTextPane {
public:
    ReportText& GetReportText() override { return m_text; }

private:
    ReportText m_text;
};
