/*
 * Turns a report into RTF and streams it into a rich text pane of the document. BeginOutput asks
 * the derived target for its pane through GetTargetView and suspends the pane's redraw, WriteText
 * streams RTF into it, and EndOutput places the caret and releases the redraw. The text and style
 * methods pass escaped text and control words to AppendRaw, while m_style and m_nParagraph track
 * the active styles and the current paragraph. Derived targets choose the pane; the rules target
 * also reports which paragraphs each item covers, and the new rules target supplies colour codes
 * for rules.
 */
#include "output/print_richview.h"

#include "common/richtext_stream.h"
#include "output/printprogress.h"
#include "output/printui.h"

// Without registered desktop colours the grey is mixed from the defaults of QrRtfDesktopColours,
// so callers get a usable colour either way.
QrRgbColour QrRtfSystemGrey(QrServices& services) {
    static const QrRtfDesktopColours light;
    const QrRtfDesktopColours* colours = QrOutputServices::Of(services).rtfColours.Get();
    if (!colours) colours = &light;
    return QrRtfGrey(colours->greyText, colours->window, colours->windowText);
}

QR_IMPLEMENT_DYNAMIC(CQrPrintToRichEditView, CQrPrintInfo)
QR_IMPLEMENT_DYNAMIC(CQrPrintToRulesView, CQrPrintToRichEditView)
QR_IMPLEMENT_DYNAMIC(CQrPrintToNewRulesView, CQrPrintToRulesView)
QR_IMPLEMENT_DYNAMIC(CQrPrintToSelectedSetView, CQrPrintToNewRulesView)
QR_IMPLEMENT_DYNAMIC(CQrPrintToSimilarityView, CQrPrintToRulesView)
QR_IMPLEMENT_DYNAMIC(CQrPrintToCompareView, CQrPrintToRichEditView)
QR_IMPLEMENT_DYNAMIC(CQrPrintToIndexView, CQrPrintToRichEditView)

CQrPrintToRichEditView::CQrPrintToRichEditView(CQrPrintContext* context, CQrRichTextDocument* document)
    : CQrPrintInfo(context), m_pDocument(document) {}

CQrPrintToRichEditView::~CQrPrintToRichEditView() {
    // A derived target's pane lookup is gone by now; closing needs only the pane found at BeginOutput.
    if (m_bOpen) CQrPrintToRichEditView::EndOutput();
}

int CQrPrintToRichEditView::BeginOutput() {
    if (!CQrPrintInfo::BeginOutput()) return 0;
    m_pView = GetTargetView();
    if (!m_pView) return 0;
    // The counter belongs to the pane, so suspensions can nest: only the step from 0 to 1 turns
    // redraw off, and only the step back to 0 in EndOutput turns it on.
    if (m_pView->RedrawSuspendCounter()++ == 0) m_pView->SetRedraw(false);
    m_bOpen = true;
    return 1;
}

int CQrPrintToRichEditView::EndOutput() {
    if (!m_pView) return 1;
    ReportText& text = m_pView->GetReportText();
    const long secondLine = text.LineIndex(1);
    text.SetSel(secondLine < 0 ? static_cast<long>(text.GetLength()) : secondLine, 0);
    m_pView->ScrollCaretIntoView();
    text.SetSel(-1, 0);
    // m_bOpen ties the release to this target's own suspension. A second EndOutput, or the
    // destructor after an explicit one, leaves the counter alone.
    if (m_bOpen) {
        int& counter = m_pView->RedrawSuspendCounter();
        if (counter > 0 && --counter == 0) m_pView->SetRedraw(true);
    }
    m_bOpen = false;
    return 1;
}

void CQrPrintToRichEditView::WriteText(const std::string& text) {
    if (text.empty() || !m_pView) return;
    ReportText& pane = m_pView->GetReportText();
    CRichEditRedrawLock lock(pane);
    COrvRichEditFastPrint::ContinueStep continueStep;
    if (CQrPrintProgress* progress = m_pContext ? m_pContext->GetPrintProgress() : nullptr) {
        // Lets a cancel stop the streaming midway. A progress object that is not a CQrPercentModel
        // cannot report a cancel, so streaming then runs on.
        continueStep = [progress] {
            const auto* model = dynamic_cast<const CQrPercentModel*>(progress);
            return !model || !model->IsCancelled();
        };
    }
    COrvRichEditFastPrint(text.data(), text.size(), std::move(continueStep)).StreamIn(pane, SF_RTF);
    if (m_pContext)
        m_pView->ApplyReportFont(m_pContext->GetReportFontFace(), m_pContext->GetReportFontSize(), 0);
}

QrRtfHeader CQrPrintToRichEditView::MakeHeader() {
    QrRtfHeader header;
    header.grey = QrRtfSystemGrey(QrPrintServices(m_pContext));
    header.tabStops = m_tabStops;
    // Besides choosing the header's direction this sets m_bRightToLeft, without which
    // LeftToRightCode and RightToLeftCode write nothing. The header must therefore be made before
    // the text that uses them.
    if (m_pContext && m_pContext->IsRightToLeftOutput()) {
        // Right-to-left output is always available here.
        m_bRightToLeft = true;
        header.direction = QrRtfHeader::Direction::RightToLeft;
    }
    return header;
}

void CQrPrintToRichEditView::BeginDocument() {
    AppendRaw(QrRtfHeaderText(MakeHeader()));
    // Paragraphs count from 1, and the item ranges of the rules target build on this number.
    m_nParagraph = 1;
    m_style = 0;
}

void CQrPrintToRichEditView::EndDocument() {
    AppendRaw("\\par }");
}

int CQrPrintToRichEditView::NewPage() {
    AppendRaw("\\page ");
    return 1;
}

// The style methods write their control word at once and return an empty string, so a caller that
// prints the result adds nothing twice. The bit in m_style lets a later style end restore the
// others.
std::string CQrPrintToRichEditView::ItalicOn() {
    AppendRaw("\\i ");
    m_style |= StyleItalic;
    return {};
}

std::string CQrPrintToRichEditView::BoldOn() {
    AppendRaw("\\b ");
    m_style |= StyleBold;
    return {};
}

std::string CQrPrintToRichEditView::UnderlineOn() {
    AppendRaw("\\ul ");
    m_style |= StyleUnderline;
    return {};
}

std::string CQrPrintToRichEditView::ItalicOff() {
    m_style &= ~StyleItalic;
    ReapplyStyles();
    return {};
}

std::string CQrPrintToRichEditView::BoldOff() {
    m_style &= ~StyleBold;
    ReapplyStyles();
    return {};
}

std::string CQrPrintToRichEditView::UnderlineOff() {
    m_style &= ~StyleUnderline;
    ReapplyStyles();
    return {};
}

std::string CQrPrintToRichEditView::PlainStyle() {
    AppendRaw("\\plain ");
    m_style = 0;
    return {};
}

// \plain drops all character formatting, so the styles still set must be written again. With bold
// and italic on, BoldOff leaves only the italic bit and the output is "\plain \i ".
void CQrPrintToRichEditView::ReapplyStyles() {
    AppendRaw("\\plain ");
    if (m_style & StyleItalic) AppendRaw("\\i ");
    if (m_style & StyleBold) AppendRaw("\\b ");
    if (m_style & StyleUnderline) AppendRaw("\\ul ");
}

// Unlike the style switches, this returns the code for the caller to place. Colour "3" gives
// "\highlight3 ", where the space ends the control word and is not printed.
std::string CQrPrintToRichEditView::HighlightCode(const std::string& colour) {
    m_codeScratch = "\\highlight" + colour + " ";
    return m_codeScratch;
}

std::string CQrPrintToRichEditView::LeftToRightCode() {
    if (m_bRightToLeft) AppendRaw("\\ltrch ");
    return {};
}

std::string CQrPrintToRichEditView::RightToLeftCode() {
    if (m_bRightToLeft) AppendRaw("\\rtlch ");
    return {};
}

CQrPrintInfo& CQrPrintToRichEditView::AppendBreak(int kind) {
    switch (kind) {
        case 0:
            AppendRaw("\\tab ");
            break;
        case 1:
            AppendRaw("\\par ");
            ++m_nParagraph;
            break;
        case 2:
            AppendRaw(" ");
            break;
        default:
            break;
    }
    return *this;
}

CQrPrintInfo& CQrPrintToRichEditView::AppendCString(const std::string& text) {
    bool special = false;
    for (char c : text)
        if (c == '\\' || c == '{' || c == '}' || c == '\r' || static_cast<unsigned char>(c) >= 0x80) {
            special = true;
            break;
        }
    if (!special) {
        AppendRaw(text);
        return *this;
    }
    std::string out;
    out.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // In raw mode backslashes pass through, so control words in the text keep working; braces
        // are escaped in both modes. Outside raw mode "a{b}" followed by CR LF becomes "a\{b\}\par
        // ".
        if (c == '\\' && !m_bRaw) {
            out += "\\\\";
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\\par ";
            ++i;
        } else if (c == '{') {
            out += "\\{";
        } else if (c == '}') {
            out += "\\}";
        } else {
            out += c;
        }
    }
    // Bytes from 0x80 up were copied unchanged and are converted only now. Converting before the
    // loop would let it double the backslashes of the new escapes.
    AppendRaw(QrRtfUnicodeEscaped(out));
    return *this;
}

// ---- Subclasses ----

CQrRichTextPane* CQrPrintToRulesView::GetTargetView() {
    // A null document or pane makes BeginOutput answer 0 before redraw is suspended.
    return m_pDocument ? m_pDocument->GetReportPane(QrReportPaneKind::Rules) : nullptr;
}

void CQrPrintToRulesView::BeginItem(const CQrObject* item) {
    CQrPrintToRichEditView::BeginItem(item);
    m_pItem = item;
    m_nItemParagraph = m_nParagraph;
}

void CQrPrintToRulesView::EndItem() {
    // The current paragraph is the one after the item's last break, hence the minus one: an item
    // begun at paragraph 5 and ended at 8 covers 5 to 7.
    if (m_pItem && m_pView) m_pView->AddRuleOutputInfo(m_pItem, m_nItemParagraph, m_nParagraph - 1);
}

void CQrPrintToRulesView::FinishView() {
    if (m_pView) m_pView->ConvertOffsetsToLines();
}

CQrRichTextPane* CQrPrintToNewRulesView::GetTargetView() {
    return m_pDocument ? m_pDocument->GetReportPane(QrReportPaneKind::NewRules) : nullptr;
}

std::string CQrPrintToNewRulesView::RuleStartCode(uint32_t record, int field, int valueCode) {
    const auto mark = [&] {
        // Without a document the mark counts as 3, which takes the same branch as any value other
        // than 2.
        return m_pDocument ? m_pDocument->GetDeviationMark(record, field, valueCode) : 3;
    };
    if (mark() != 2) {
        // The bit also makes RuleEndCode return its closing code.
        m_nOptions1 |= 2;
        return "\\cf3\\i0 ";
    }
    if (m_nOptions1 & 1) return (m_nOptions2 & 1) ? "\\cf5\\i " : "\\cf2\\i ";
    if (mark() != 2) {
        m_nOptions2 |= 2;
        return "\\cf3\\i0 ";
    }
    return (m_nOptions2 & 1) ? "\\cf4\\i " : "";
}

// Returns to the default colour with italics on, which also undoes the \i0 of a start code. With
// no option bit set there is nothing to close.
std::string CQrPrintToNewRulesView::RuleEndCode() {
    if (m_nOptions1 != 0) return "\\cf0\\i ";
    if (m_nOptions2 != 0) return "\\cf0\\i ";
    return {};
}

CQrRichTextPane* CQrPrintToSelectedSetView::GetTargetView() {
    return m_pDocument ? m_pDocument->GetReportPane(QrReportPaneKind::SelectedSet) : nullptr;
}

CQrRichTextPane* CQrPrintToSimilarityView::GetTargetView() {
    return m_pDocument ? m_pDocument->GetReportPane(QrReportPaneKind::Similarity) : nullptr;
}

CQrRichTextPane* CQrPrintToCompareView::GetTargetView() {
    return m_pDocument ? m_pDocument->GetReportPane(QrReportPaneKind::Compare) : nullptr;
}

CQrRichTextPane* CQrPrintToIndexView::GetTargetView() {
    return m_pDocument ? m_pDocument->GetReportPane(QrReportPaneKind::Index) : nullptr;
}
