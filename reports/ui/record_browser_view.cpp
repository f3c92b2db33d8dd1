#include "reports/ui/record_browser_view.h"

#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <tuple>

#include "common/exception_report.h"
#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "common/ui/help_viewer.h"
#include "common/ui/zoom_wx.h"
#include "document/ui/document_base.h"
#include "laws/law.h"
#include "reports/ui/record_images.h"

namespace {
const QrHelpContextRegistration kRecordBrowserViewHelp({qrbrowser::kHelpTopic});

constexpr uint32_t IDS_QR_FIELD = 61460;  // "Field"
constexpr uint32_t IDS_QR_VALUE = 61461;  // "Value"
constexpr int kFieldColumnWidth = 70;
constexpr int kValueColumnWidth = 80;

// The list's state image of a mark: mark + 1, none for "no mark".
void SetLineMark(COrvListCtrlLine& line, uint8_t mark) {
    if (mark == CQrRecordBrowserModel::kNoMark) {
        line.m_nExtraImage = 0;
        line.m_nExtraKind = COrvListCtrlLine::kNoExtra;
    } else {
        line.m_nExtraImage = mark + 1;
        line.m_nExtraKind = COrvListCtrlLine::kStateImage;
    }
}
}  // namespace

// ---- list ------------------------------------------------------------------------------------------------

CQrFieldValuesListCtrl::CQrFieldValuesListCtrl(wxWindow* parent, wxWindowID id)
    : COrvListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL) {
    for (wxWindow* window : ItemWindows())
        window->Bind(wxEVT_MOTION, &CQrFieldValuesListCtrl::OnMouseMove, this);
}

void CQrFieldValuesListCtrl::LoadIcons() {
    COrvHIconArray kinds;
    // Icon index = kind icon index: 0 categorical, 1 date, 2 numeric.
    for (int id : {150, 176, 149})
        kinds.AddBitmap(
            wxBitmapBundle::FromBitmaps(QrRecordWindowImage(id, 16), QrRecordWindowImage(id, 32)));
    SetImageLists(kinds);
    COrvHIconArray marks;
    for (int id : {156, 157, 158}) marks.AddBitmap(wxBitmapBundle(QrRecordWindowImage(id, 16)));
    SetStateImageList(marks);
}

void CQrFieldValuesListCtrl::SetupColumns() {
    LoadIcons();
    InsertColumn(0, wxString::FromUTF8(QrLoadString(IDS_QR_FIELD)), wxLIST_FORMAT_LEFT, kFieldColumnWidth);
    InsertColumn(1, wxString::FromUTF8(QrLoadString(IDS_QR_VALUE)), wxLIST_FORMAT_LEFT, kValueColumnWidth);
}

void CQrFieldValuesListCtrl::Apply(const CQrRecordBrowserModel& model, const CQrBrowserListUpdate& update) {
    if (update.kind == CQrBrowserListUpdate::kNone) return;
    const auto& lines = model.GetLines();
    const CQrODBCRecordExchangeArray& values = model.GetValues();
    wxWindowUpdateLocker lock(this);
    UnsetToolTip();
    std::tie(m_firstMarked, m_lastMarked) = model.MarkedLineSpan();
    if (update.kind == CQrBrowserListUpdate::kRefresh && GetLineCount() == static_cast<long>(lines.size())) {
        for (size_t i = 0; i < lines.size(); ++i) SetLineMark(*GetLine(static_cast<long>(i)), lines[i].mark);
        for (int i : update.changedValues) SetCellText(i, model.GetLineValue(i), 1);
        if (!lines.empty()) RefreshItems(0, static_cast<long>(lines.size()) - 1);
        SizeColumns(model, false);
        return;
    }

    const long oldTop = GetTopItem();
    const long oldLast = oldTop + GetCountPerPage() - 1;
    DeleteAllLines();
    std::unique_ptr<COrvListCtrlLine> first;
    COrvListCtrlLine* last = nullptr;
    for (const CQrBrowserLine& l : lines) {
        const CQrODBCRecordExchange& element = values[l.field];
        auto line = std::make_unique<COrvListCtrlLine>(element.name, element.kind);
        SetLineMark(*line, l.mark);
        COrvListCtrlLine* raw = line.get();
        if (!first)
            first = std::move(line);
        else
            last->AppendLine(std::move(line));
        last = raw;
    }
    AddLines(std::move(first));
    for (size_t i = 0; i < lines.size(); ++i)
        SetCellText(static_cast<long>(i), model.GetLineValue(static_cast<int>(i)), 1);
    if (update.scrollTo >= 0) {
        EnsureVisible(update.scrollTo);
    } else if (oldTop > 0 && GetItemCount() > 0) {
        EnsureVisible(std::min<long>(oldLast, GetItemCount() - 1));
        EnsureVisible(std::min<long>(oldTop, GetItemCount() - 1));
    }
    SizeColumns(model, true);
}

int CQrFieldValuesListCtrl::LinesHeight(int lines) const {
    wxRect top;
    const bool measured = GetItemCount() > 0 && GetItemRect(GetTopItem(), top);
    // Without a line to measure, a line is as high as the font's characters with the list's own room.
    const int line = measured ? top.height : GetCharHeight() + 6;
    // The first line shown starts under the header.
    const int header = measured ? top.y : line + 4;
    return header + lines * line + (GetSize().y - GetClientSize().y);
}

int CQrFieldValuesListCtrl::MarkedLinesHeight() const {
    // The marked lines, which the list is scrolled to where it is lower than the lines above them need.
    return LinesHeight(m_firstMarked < 0 ? 2 : std::max(2, m_lastMarked - m_firstMarked + 1));
}

void CQrFieldValuesListCtrl::FitLeastHeightToFont() {
    SetMinSize(wxSize(-1, LinesHeight(2)));
}

void CQrFieldValuesListCtrl::ScrollMarkedLinesIntoView() {
    const long count = GetItemCount();
    if (m_firstMarked < 0 || m_lastMarked >= count) return;
    const long top = std::max(0L, GetTopItem());
    wxRect line;
    if (!GetItemRect(top, line) || line.height <= 0) return;
    // The whole lines under the header in the list's present height (the list's own count of the lines per
    // page is kept from an earlier height); a line cut at the bottom is not in view.
    const long shown = std::max(1, (GetClientSize().y - line.y) / line.height);
    if (m_firstMarked >= top && m_lastMarked < top + shown) return;
    long wanted = m_firstMarked;
    // Where the marked lines fit, the list moves no further than it must: down to show the last one at the
    // bottom, or up to show the first one at the top.
    if (m_lastMarked - m_firstMarked < shown && m_firstMarked >= top) wanted = m_lastMarked - shown + 1;
    if (wanted == top) return;
    // Frozen: the scroll draws nothing itself (GTK would paint outside a paint event); the list's next paint
    // shows the lines moved.
    wxWindowUpdateLocker lock(this);
    ScrollList(0, static_cast<int>(wanted - top) * line.height);
}

void CQrFieldValuesListCtrl::SizeColumns(const CQrRecordBrowserModel& model, bool fieldColumnToo,
                                         bool refitFieldColumn) {
    int longest = 0;
    bool hasValues = false;
    int longestName = 0;
    for (size_t i = 0; i < model.GetLines().size(); ++i) {
        const std::string& value = model.GetLineValue(static_cast<int>(i));
        if (!value.empty()) hasValues = true;
        longest = std::max(longest, MeasureText(value));
        longestName = std::max(longestName, MeasureText(model.GetValues()[model.GetLines()[i].field].name));
    }
    m_nLongestValue = longest;
    const int header = MeasureText(QrLoadString(IDS_QR_VALUE));
    const CQrBrowserColumnSizing sizing =
        QrBrowserColumnSizing(longest, header, hasValues, !model.GetLines().empty());
    // The room beside a text follows the icons' size, which grows with the zoom; the column's header shows
    // whole over names shorter than it.
    const int fieldWidth = std::max(longestName, MeasureText(QrLoadString(IDS_QR_FIELD))) + CellRoom(0);
    // Where the rule keeps the field column's width, it still never cuts a field's name.
    if ((sizing.fitFieldColumn && (fieldColumnToo || sizing.valueToHeader)) || refitFieldColumn ||
        GetColumnWidth(0) < fieldWidth)
        SetColumnWidth(0, fieldWidth);
    SetColumnWidth(1, (sizing.valueToHeader ? header : longest) + CellRoom(1));
}

void CQrFieldValuesListCtrl::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    // The tip follows the cell under the cursor: the full text of a cell too narrow for it.
    FillCellToolTip();
}

// ---- rules -----------------------------------------------------------------------------------------------

int CQrLawBrowserRule::ListFields(CQrRecordWrongFieldArray& list) const {
    return m_law.ListFields(list);
}

int CQrLawBrowserRule::MarkFields(std::vector<uint8_t>& marks) const {
    return m_law.MarkFields(marks);
}

// ---- view ------------------------------------------------------------------------------------------------

CQrDeviationsView::CQrDeviationsView(wxWindow* parent, CQrDocumentBase& doc)
    : m_pOwnSource(std::make_unique<CQrContextRecordSource>(doc.Core().GetContext())) {
    auto* context = static_cast<CQrContextRecordSource*>(m_pOwnSource.get());
    m_pSource = context->HasReader() ? context : nullptr;
    Create(parent);
}

CQrDeviationsView::CQrDeviationsView(wxWindow* parent, IRecordSource* source) : m_pSource(source) {
    Create(parent);
}

CQrDeviationsView::~CQrDeviationsView() = default;

void CQrDeviationsView::Create(wxWindow* parent) {
    wxScrolled<wxPanel>::Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                wxTAB_TRAVERSAL | wxNO_BORDER);
    using namespace qrbrowser;
    m_pRecordLabel = new wxStaticText(this, kRecordLabel, "Record:");
    m_pContentsLabel = new wxStaticText(this, kContentsLabel, "Contents of Record:");
    m_pContentsLabel->Hide();
    m_pEdit = new COrvEnterEdit(this, kRecordEdit, kRecordButton, 0, this, wxDefaultPosition,
                                wxSize(FromDIP(90), -1), wxTE_PROCESS_ENTER);
    m_pEditButton =
        new wxButton(this, kRecordButton, wxString(), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_pEditButton->Hide();
    m_strHideBitmap = "HIDEU";
    m_pHide = new wxBitmapButton(this, kHideButton, QrHideButtonImage(m_strHideBitmap), wxDefaultPosition,
                                 wxDefaultSize, wxBORDER_NONE);
    m_pHide->SetLabel("&H");
    m_pHide->Hide();
    m_pList = new CQrFieldValuesListCtrl(this, kList);

    for (wxWindow* w : std::initializer_list<wxWindow*>{m_pEdit, m_pHide}) {
        const std::string tip = QrLoadString(static_cast<uint32_t>(w->GetId()));
        if (!tip.empty()) w->SetToolTip(wxString::FromUTF8(tip));
    }

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(m_pRecordLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    top->Add(m_pContentsLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 4);
    top->Add(m_pEdit, 0, wxALIGN_CENTER_VERTICAL);
    // The hide button sits against the right edge, never over the record edit.
    top->AddStretchSpacer(1);
    top->Add(m_pHide, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 2);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxEXPAND | wxTOP | wxBOTTOM, 2);
    column->Add(m_pList, 1, wxEXPAND);
    SetSizer(column);
    SetScrollRate(0, 0);

    m_pEdit->Bind(wxEVT_TEXT_ENTER, &CQrDeviationsView::OnEditEnter, this);
    m_pEdit->Bind(wxEVT_KILL_FOCUS, &CQrDeviationsView::OnEditKillFocus, this);
    m_pEditButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
        event.Skip();
        OnRecordEntered();
    });
    m_pHide->Bind(wxEVT_BUTTON, &CQrDeviationsView::OnHideUnmarked, this);
    // F1 anywhere in the browser opens its own topic, before the frame's Help command sees the key.
    Bind(wxEVT_CHAR_HOOK, &CQrDeviationsView::OnCharHook, this);
    for (int command : {qrcmd::kNavFirst, qrcmd::kNavBack10, qrcmd::kNavPrevious, qrcmd::kNavNext,
                        qrcmd::kNavForward10, qrcmd::kNavLast})
        Bind(wxEVT_MENU, &CQrDeviationsView::OnNavigation, this, qrcmd::WxId(command));

    InitialUpdate();
}

void CQrDeviationsView::OnCharHook(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_F1 && !event.HasAnyModifiers()) {
        GetHelpViewer().ShowTopic(this, qrbrowser::kHelpTopic);
        return;
    }
    event.Skip();
}

void CQrDeviationsView::InitialUpdate() {
    ApplyZoomFontToChildren(this, true);
    FitLabelsToTheirFont();
    m_pList->SetupColumns();
    Apply(m_model.Attach(m_pSource));
    m_pList->FitLeastHeightToFont();
    m_pHide->Show();
    Layout();
}

void CQrDeviationsView::Apply(const CQrBrowserListUpdate& update) {
    wxBusyCursor wait;
    m_pList->Apply(m_model, update);
    RefreshControls();
    TellNeededWidth();
}

void CQrDeviationsView::TellNeededWidth() {
    const int width = NeededWidth();
    if (width == m_nToldWidth || !m_neededWidthListener) return;
    m_nToldWidth = width;
    m_neededWidthListener();
}

void CQrDeviationsView::RefreshControls() {
    m_pEdit->ChangeValue(wxString::FromUTF8(m_model.RecordEditText()));
    // The edit shows its text whole ("<No Record>" among them) in its present font.
    const wxSize least = m_pEdit->GetMinSize();
    FitEditToItsValue(*m_pEdit);
    if (m_pEdit->GetMinSize() != least) Layout();
    const std::string bitmap = m_model.HideBitmapName();
    if (bitmap != m_strHideBitmap) {
        m_strHideBitmap = bitmap;
        m_pHide->SetBitmap(QrHideButtonImage(bitmap));
    }
}

// The frames' operations run inside the exception reporter: a reader's failure is reported in a box.
#define QR_BROWSER_RUN(expr)                  \
    try {                                     \
        Apply(expr);                          \
    } catch (...) {                           \
        if (!ReportCurrentException()) throw; \
        RefreshControls();                    \
    }

void CQrDeviationsView::ShowRecord(int64_t n, const IBrowserRule* rule) {
    QR_BROWSER_RUN(m_model.ShowRecord(n, rule));
}

void CQrDeviationsView::ShowRecord(int64_t n, const CQrLaw* law) {
    if (!law) return ShowRecord(n, static_cast<const IBrowserRule*>(nullptr));
    CQrLawBrowserRule rule(*law);
    ShowRecord(n, &rule);
}

void CQrDeviationsView::ShowRecordWithMarks(int64_t n, const std::vector<uint8_t>* marks) {
    QR_BROWSER_RUN(m_model.ShowRecordWithMarks(n, marks));
}

void CQrDeviationsView::ShowRecordOfRule(int64_t n, const IBrowserRule* rule) {
    QR_BROWSER_RUN(m_model.ShowRecordOfRule(n, rule));
}

void CQrDeviationsView::ShowRecordOfRule(int64_t n, const CQrLaw* law) {
    if (!law) return ShowRecordOfRule(n, static_cast<const IBrowserRule*>(nullptr));
    CQrLawBrowserRule rule(*law);
    ShowRecordOfRule(n, &rule);
}

void CQrDeviationsView::GoToRecord(CQrRecordBrowserModel::Step step) {
    QR_BROWSER_RUN(m_model.GoToRecord(step));
}

#undef QR_BROWSER_RUN

void CQrDeviationsView::ApplyZoom() {
    ApplyZoomFontToChildren(this, true);
    FitLabelsToTheirFont();
    m_pList->LoadIcons();
    // The columns were sized to the names and values in the earlier font.
    m_pList->SizeColumns(m_model, true, !m_model.GetLines().empty());
    m_pList->FitLeastHeightToFont();
    m_pList->Refresh();
    Layout();
    TellNeededWidth();
}

void CQrDeviationsView::ShowRecordEntry(bool show) {
    m_pRecordLabel->Show(show);
    m_pEdit->Show(show);
    m_pContentsLabel->Show(!show);
    // The label shown is measured again in the font it has now (GTK measures a new font only later), so it
    // is never clipped.
    FitLabelsToTheirFont();
    Layout();
}

int CQrDeviationsView::NeededWidth() const {
    int columns = 0;
    for (int column = 0; column < m_pList->GetColumnCount(); ++column)
        columns += m_pList->GetColumnWidth(column);
    // The list's frame and a vertical scroll bar beside its columns.
    const int list = columns + 2 * m_pList->GetWindowBorderSize().x +
                     wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_pList) + 4;
    return std::max(list, GetSizer() ? GetSizer()->GetMinSize().x : 0);
}

int CQrDeviationsView::MarkedLinesHeight() const {
    // The row above the list as the sizer lays it out, with the list's own least for the marked lines.
    const int above = GetSizer() ? GetSizer()->GetMinSize().y - m_pList->GetMinSize().y : 0;
    return std::max(0, above) + m_pList->MarkedLinesHeight();
}

void CQrDeviationsView::FitLabelsToTheirFont() {
    // Each label is measured by its text's extent in the font it has now: GTK measures a font just given
    // only later, and a label laid out meanwhile would keep the old font's width ("Reco").
    for (wxStaticText* label : {m_pRecordLabel, m_pContentsLabel}) {
        label->SetMinSize(wxDefaultSize);
        label->InvalidateBestSize();
        const wxSize best = label->GetBestSize();
        const wxSize text = label->GetTextExtent(label->GetLabel());
        label->SetMinSize(wxSize(std::max(best.x, text.x), std::max(best.y, text.y)));
    }
}

void CQrDeviationsView::OnRecordEntered() {
    // A focus change during the handling (a beep box) must not take the same text twice.
    if (m_bEntering || !m_model.IsAttached()) return;
    m_bEntering = true;
    bool beep = false;
    try {
        Apply(m_model.OnRecordEntered(m_pEdit->GetValue().utf8_string(), beep));
    } catch (...) {
        m_bEntering = false;
        if (!ReportCurrentException()) throw;
        RefreshControls();
        return;
    }
    if (beep) QrMessageBeep(MB_ICONHAND);
    m_bEntering = false;
}

void CQrDeviationsView::OnEditEnter(wxCommandEvent&) {
    OnRecordEntered();
}

void CQrDeviationsView::OnEditKillFocus(wxFocusEvent& event) {
    event.Skip();
    // Leaving the edit for its own button: the button's command takes the text.
    if (event.GetWindow() == m_pEditButton) return;
    if (m_pEdit->GetValue().utf8_string() != m_model.RecordEditText()) OnRecordEntered();
}

void CQrDeviationsView::OnHideUnmarked(wxCommandEvent&) {
    Apply(m_model.OnHideUnmarked());
}

void CQrDeviationsView::OnNavigation(wxCommandEvent& event) {
    using M = CQrRecordBrowserModel;
    const int command = QrCommandIdOfMenuItem(event.GetId());
    M::Step step = M::kFirst;
    switch (command) {
        case qrcmd::kNavFirst:
            step = M::kFirst;
            break;
        case qrcmd::kNavLast:
            step = M::kLast;
            break;
        case qrcmd::kNavNext:
            step = M::kNext;
            break;
        case qrcmd::kNavPrevious:
            step = M::kPrevious;
            break;
        case qrcmd::kNavForward10:
            step = M::kForward10;
            break;
        case qrcmd::kNavBack10:
            step = M::kBack10;
            break;
        default:
            event.Skip();
            return;
    }
    GoToRecord(step);
}
