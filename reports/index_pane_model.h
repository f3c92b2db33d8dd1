// The index pane of a rule report without a window: the field index lists each field's name (bold) and the
// numbers of the rules that use it (italic, separated by italic commas). The rule number at the caret and
// the walk to the next number of the same list run on the pane's ReportText.
//
// Interface thread only.
#pragma once

#include <string>

#include "common/richtext_model.h"

class IndexPaneModel {
public:
    explicit IndexPaneModel(ReportText& text) : m_text(text) {}

    // The selected text when it is italic (a rule number, or the comma after it); else "".
    std::string GetRuleNumberAtCaret() const;
    // Selects the next rule number after the selection; the selection stays when there is none. True.
    bool SelectNextRuleNumber();

private:
    bool IsItalicDigit(size_t pos) const;

    ReportText& m_text;
};
