/*
 * Reads the rule number under the selection and moves the selection on to the next number of an
 * italic, comma-separated list, keeping no position of its own between calls.
 */
#include "reports/index_pane_model.h"

std::string IndexPaneModel::GetRuleNumberAtCaret() const {
    if (m_text.GetSelStart() >= m_text.GetSelEnd()) return {};
    const QrSelFormat format = m_text.GetSelFormat();
    if (!(format.mask & QrFmtItalic) || !format.attr.italic) return {};
    return m_text.GetSelText();
}

bool IndexPaneModel::IsItalicDigit(size_t pos) const {
    const std::string& text = m_text.GetText();
    return pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && m_text.GetAttrAt(pos).italic;
}

bool IndexPaneModel::SelectNextRuleNumber() {
    size_t s = 0, e = 0;
    m_text.GetSel(s, e);
    const std::string& text = m_text.GetText();
    CRichEditRedrawLock lock(m_text);
    // Selects the character after the old selection as a trial, because GetRuleNumberAtCaret reads
    // the selection; without an italic comma there, the old selection is restored.
    m_text.SetSel(static_cast<long>(e), static_cast<long>(m_text.PositionAfter(e)));
    if (GetRuleNumberAtCaret() != ",") {
        m_text.SetSel(static_cast<long>(s), static_cast<long>(e));
        return true;
    }
    size_t pos = m_text.PositionAfter(e);
    // With "3" selected in "3, 12", this passes the blank and stops at "1".
    for (int k = 0; k < 4 && pos < text.size(); ++k) {
        if (IsItalicDigit(pos) && text[pos] != '0') break;
        pos = m_text.PositionAfter(pos);
    }
    size_t end = pos;
    while (IsItalicDigit(end)) ++end;
    if (end > pos)
        m_text.SetSel(static_cast<long>(pos), static_cast<long>(end));
    else
        m_text.SetSel(static_cast<long>(s), static_cast<long>(e));
    return true;
}
