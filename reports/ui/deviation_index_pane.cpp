#include "reports/ui/deviation_index_pane.h"

#include <wx/arrstr.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/splitter.h>
#include <wx/sizer.h>
#include <wx/recguard.h>
#include <wx/statbox.h>

#include <algorithm>
#include <tuple>

#include "common/message_sink.h"
#include "common/ui/commands.h"
#include "common/ui/context_menu.h"
#include "common/ui/zoom_wx.h"
#include "document/doc.h"
#include "document/ui/document_base.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "model/field_hashed.h"
#include "model/field_quantity.h"
#include "reports/deviation_frame_model.h"
#include "reports/record_filter_model.h"
#include "reports/ui/report_pane_menu.h"

namespace {

// The least size of the level strip.
const wxSize kStripLeastSize(120, 50);
// The text under the strip while the pointer is on it, before the deviation's number.
constexpr const char* kHoverCaption = "Click left button to select Deviation #";

// The room a group box's frame takes beside its caption.
constexpr int kGroupCaptionMargin = 24;

// A group box that asks for the width of its caption only. GTK's own measure of a box is the width it was
// last given (or that its children had): kept by the sizer, that would stop the pane from narrowing again,
// and every changed text of a child (which drops a size set from outside) would widen the group again.
class CQrCaptionSizedBox : public wxStaticBox {
public:
    CQrCaptionSizedBox(wxWindow* parent, const wxString& caption) : wxStaticBox(parent, wxID_ANY, caption) {}

protected:
    wxSize DoGetBestSize() const override {
        const wxSize caption = GetTextExtent(GetLabel());
        return wxSize(caption.x + kGroupCaptionMargin, caption.y);
    }
};

// The analysis of a document as the index pane reads it.
class CQrDocDeviationFields : public CQrDeviationFieldSource {
public:
    explicit CQrDocDeviationFields(CQrDoc& doc) : m_doc(doc) {}

    int GetFieldCount() const override { return m_doc.GetContext().GetFieldCount(); }
    std::string GetDisplayName(int field) const override {
        const CQrField* f = Field(field);
        if (!f) return {};
        return f->GetDisplayName().empty() ? f->GetName() : f->GetDisplayName();
    }
    bool IsCategoricalKind(int field) const override {
        const CQrField* f = Field(field);
        return f && (f->GetKind() & 1) != 0;
    }
    std::string GetIntervalText(int field, int code) const override {
        const auto* f = dynamic_cast<const CQrQuantityField*>(Field(field));
        return f ? f->GetIntervalText(code) : std::string();
    }
    std::string GetValueText(int field, int code) const override {
        const auto* f = dynamic_cast<const CQrQualityField*>(Field(field));
        return f && code >= 0 && code < f->GetValueCount() ? f->GetValueText(code) : std::string();
    }
    std::string GetValuePartText(int field, int part) const override {
        const CQrQualParts* parts = Parts(field);
        return parts && part >= 0 && part < parts->GetRowCount() ? parts->GetRow(part) : std::string();
    }
    int GetPartLength(int field) const override {
        const CQrQualParts* parts = Parts(field);
        return parts ? parts->GetPrefixLength() : 0;
    }
    std::string GetExpectedValueText(const CQrRecordSummary& entry) override {
        CQrAlgorythm* results = m_doc.GetResults();
        return results ? results->GetDeviationRuleText(entry).GetText() : std::string();
    }
    void MarkDeviationFields(std::vector<uint8_t>& marks, const CQrRecordSummary& entry) const override {
        if (const CQrAlgorythm* results = m_doc.GetResults()) results->MarkDeviationFields(marks, entry);
    }
    uint32_t GetRecordCount() const override { return m_doc.GetContext().GetRecordCount(); }
    int GetCaseLimit() const override { return m_doc.GetContext().RuleOptions().m_nCaseLimit; }

private:
    const CQrField* Field(int field) const {
        return field >= 0 && field < GetFieldCount() ? m_doc.GetContext().GetFieldAt(field) : nullptr;
    }
    const CQrQualParts* Parts(int field) const {
        const auto* f = dynamic_cast<const CQrQualityHashedField*>(Field(field));
        return f ? f->GetParts() : nullptr;
    }
    CQrDoc& m_doc;
};

// The pictures of "<<" and ">>": up, down (pressed), focused and disabled.
wxBitmap StepImage(bool next, int state, int size) {
    wxBitmap bitmap(size * 2, size);
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)));
    dc.Clear();
    const int shift = state == 1 ? 1 : 0;
    const wxColour ink = state == 3 ? wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT) : *wxBLACK;
    dc.SetPen(wxPen(ink));
    dc.SetBrush(wxBrush(ink));
    for (int k = 0; k < 2; ++k) {
        const int x0 = size / 2 + k * (size * 2 / 3) + shift;
        const int tip = next ? x0 + size / 2 : x0;
        const int back = next ? x0 : x0 + size / 2;
        const wxPoint points[] = {
            {tip, size / 2 + shift}, {back, size / 5 + shift}, {back, size * 4 / 5 + shift}};
        dc.DrawPolygon(3, points);
    }
    if (state == 2) {
        dc.SetPen(wxPen(*wxBLACK, 1, wxPENSTYLE_DOT));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRectangle(1, 1, size * 2 - 2, size - 2);
    }
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

// A value box of a fixed width grows to its value in its font: an edit by its frame, a list box by its
// button too. False for a window that is no value box.
bool FitValueBoxToItsValue(wxWindow* child) {
    if (auto* edit = wxDynamicCast(child, wxTextCtrl)) {
        FitEditToItsValue(*edit);
        return true;
    }
    auto* list = wxDynamicCast(child, wxOwnerDrawnComboBox);
    if (!list) return false;
    const wxString value = list->GetValue();
    const int room = 20 + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, list) + 16;
    const int needed = value.empty() ? 0 : list->GetTextExtent(value).x + room;
    const wxSize min = list->GetMinSize();
    if (min.x > 0 && min.x < needed) list->SetMinSize(wxSize(needed, min.y));
    return true;
}

// The labels of the pane (statics, radio buttons, check boxes) measured again in their font (GTK measures a
// new font only later): at least the label's extent, plus the indicator of a radio button or check box.
void FitControlsToFont(wxWindow* parent) {
    for (wxWindow* child : parent->GetChildren()) {
        if (wxDynamicCast(child, wxStaticBox) || wxDynamicCast(child, wxPanel)) FitControlsToFont(child);
        if (FitValueBoxToItsValue(child)) continue;
        if (!wxDynamicCast(child, wxStaticText) && !wxDynamicCast(child, wxRadioButton) &&
            !wxDynamicCast(child, wxCheckBox))
            continue;
        child->SetMinSize(wxDefaultSize);
        child->InvalidateBestSize();
        const wxString label = child->GetLabel();
        const bool indicator = wxDynamicCast(child, wxRadioButton) || wxDynamicCast(child, wxCheckBox);
        const wxSize text = label.empty() ? wxSize(0, 0) : child->GetTextExtent(label);
        const wxSize best = child->GetBestSize();
        child->SetMinSize(wxSize(std::max(best.x, text.x + (indicator ? 28 : 0)), std::max(best.y, text.y)));
    }
}

wxString Wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

}  // namespace

// ---- index pane
// ------------------------------------------------------------------------------------------------

CQrNewIndexPane::CQrNewIndexPane(wxWindow* parent, CQrDeviationPaneFrame* frame, CQrDocumentBase& doc,
                                 bool selectedSet)
    : wxScrolled<wxPanel>(parent, wxID_ANY), m_frame(frame), m_doc(doc), m_selectedSet(selectedSet) {
    m_fields = std::make_unique<CQrDocDeviationFields>(doc.Core());
    CQrAlgorythm* results = doc.Core().GetResults();
    if (!results) m_emptySummary = std::make_unique<CQrDeviationsSummary>();
    CQrDeviationsSummary& summary = !results      ? *m_emptySummary
                                    : selectedSet ? results->GetFilteredSummary()
                                                  : results->GetDeviationsSummary();
    const QrRegionalSettings& regional = QrRegional();
    CQrDeviationIndexHost& host = *this;
    m_model = std::make_unique<CQrDeviationIndexModel>(summary, *m_fields, host, regional.thousand,
                                                       regional.decimal, regional.digits);
    CreateControls();
    InitialUpdate();
}

CQrNewIndexPane::~CQrNewIndexPane() = default;

void CQrNewIndexPane::CreateControls() {
    using namespace qrdevindex;
    auto* top = new wxBoxSizer(wxHORIZONTAL);

    auto* indexBox = new wxStaticBoxSizer(new CQrCaptionSizedBox(this, " Index by ..."), wxVERTICAL);
    wxWindow* box = indexBox->GetStaticBox();
    auto* grid = new wxFlexGridSizer(3, 5, 4, 6);
    m_levelRadio = new wxRadioButton(box, kLevelRadio, "&Level of Unlikelihood:", wxDefaultPosition,
                                     wxDefaultSize, wxRB_GROUP);
    m_fieldRadio = new wxRadioButton(box, kFieldRadio, "&Field:");
    m_recordRadio = new wxRadioButton(box, kRecordRadio, "&Record:");
    m_levelEdit = new wxTextCtrl(box, kLevelEdit, "", wxDefaultPosition, wxSize(90, -1), wxTE_READONLY);
    m_fieldList = new wxOwnerDrawnComboBox(box, kFieldList, "", wxDefaultPosition, wxSize(160, -1), 0,
                                           nullptr, wxCB_READONLY);
    m_recordList = new wxOwnerDrawnComboBox(box, kRecordList, "", wxDefaultPosition, wxSize(110, -1), 0,
                                            nullptr, wxCB_READONLY);
    m_valueLabel = new wxStaticText(box, kValueLabel, "&Value:");
    m_valueList = new wxOwnerDrawnComboBox(box, kValueList, "", wxDefaultPosition, wxSize(180, -1), 0,
                                           nullptr, wxCB_READONLY);
    m_valueCount = new wxTextCtrl(box, kValueCount, "", wxDefaultPosition, wxSize(60, -1), wxTE_READONLY);
    m_valueBoxWidth = m_valueList->GetMinSize().x;
    m_previous = new wxBitmapButton(box, kPrevious, StepImage(false, 0, 12));
    m_next = new wxBitmapButton(box, kNext, StepImage(true, 0, 12));
    for (auto [button, next] : {std::pair{m_previous, false}, std::pair{m_next, true}}) {
        button->SetBitmapPressed(StepImage(next, 1, 12));
        button->SetBitmapFocus(StepImage(next, 2, 12));
        button->SetBitmapDisabled(StepImage(next, 3, 12));
        button->SetToolTip(next ? ">>" : "<<");
    }
    m_grid = grid;
    ArrangeIndexControls(false);
    indexBox->Add(grid, 0, wxALL, 4);
    top->Add(indexBox, 0, wxEXPAND | wxALL, 4);
    m_top = top;
    m_indexBox = indexBox;

    auto* stripBox =
        new wxStaticBoxSizer(new CQrCaptionSizedBox(this, " Level of Unlikelihood "), wxVERTICAL);
    wxWindow* sbox = stripBox->GetStaticBox();
    auto* stripRow = new wxBoxSizer(wxHORIZONTAL);
    auto* axis = new wxBoxSizer(wxVERTICAL);
    axis->Add(new wxStaticText(sbox, wxID_ANY, "1"), 0, wxALIGN_RIGHT);
    axis->AddStretchSpacer();
    axis->Add(new wxStaticText(sbox, wxID_ANY, "0.5"), 0, wxALIGN_RIGHT);
    stripRow->Add(axis, 0, wxEXPAND | wxRIGHT, 2);
    m_strip = new CQrStraightLevelGraphWnd(sbox, this);
    m_strip->SetMinSize(kStripLeastSize);
    stripRow->Add(m_strip, 1, wxEXPAND);
    stripBox->Add(stripRow, 1, wxEXPAND | wxALL, 2);
    // Under the strip: the horizontal axis's labels at the right, the hover text at the left.
    auto* below = new wxBoxSizer(wxHORIZONTAL);
    m_hoverText = new wxStaticText(sbox, kHoverText, Wx(kHoverCaption));
    m_hoverNumber = new wxStaticText(sbox, kHoverNumber, "", wxDefaultPosition, wxSize(60, -1));
    m_hoverRoom = below->AddSpacer(0);
    below->Add(m_hoverText, 0, wxALIGN_CENTER_VERTICAL);
    below->Add(m_hoverNumber, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
    auto* axisBelow = new wxBoxSizer(wxHORIZONTAL);
    axisBelow->AddStretchSpacer();
    axisBelow->Add(new wxStaticText(sbox, 1140, "Dev #"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    m_stripCount = new wxStaticText(sbox, kStripCount, "", wxDefaultPosition, wxSize(60, -1));
    axisBelow->Add(m_stripCount, 0, wxALIGN_CENTER_VERTICAL);
    stripBox->Add(axisBelow, 0, wxEXPAND | wxLEFT | wxRIGHT, 2);
    stripBox->Add(below, 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 2);
    m_hoverText->Hide();
    m_hoverNumber->Hide();
    top->Add(stripBox, 1, wxEXPAND | wxALL, 4);
    m_stripBox = stripBox;

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(top, 0, wxEXPAND);
    // Below: the filter boxes, and the strip beside them where the pane is too narrow for it at the right
    // of the index group.
    m_lower = new wxBoxSizer(wxHORIZONTAL);
    m_filters = new wxBoxSizer(wxVERTICAL);
    m_lower->Add(m_filters, 1, wxEXPAND);
    column->Add(m_lower, 1, wxEXPAND);
    // The filter boxes stand on a panel of their own that always shows (of no size while both boxes are
    // hidden): GTK moves each window placed on the pane itself with every scroll of the pane, and complains
    // for each one hidden.
    m_filterPanel = new wxPanel(this);
    auto* filterRows = new wxBoxSizer(wxVERTICAL);
    m_filterPanel->SetSizer(filterRows);
    m_filters->Add(m_filterPanel, 0, wxEXPAND);
    // The filter boxes' texts are coloured statics beside the boxes (GTK may ignore a check box's colour).
    auto addFilterBox = [&](int id, const std::string& text, const wxColour& colour, wxCheckBox*& boxOut,
                            wxStaticText*& textOut) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        boxOut = new wxCheckBox(m_filterPanel, id, "");
        textOut = new wxStaticText(m_filterPanel, wxID_ANY, Wx(text));
        textOut->SetForegroundColour(colour);
        textOut->Bind(wxEVT_LEFT_DOWN, [this, id, box = boxOut](wxMouseEvent&) {
            if (box->IsEnabled()) SetFilterBox(id, !box->GetValue());
        });
        row->Add(boxOut, 0, wxALIGN_CENTER_VERTICAL);
        row->Add(textOut, 0, wxALIGN_CENTER_VERTICAL);
        filterRows->Add(row, 0, wxLEFT | wxBOTTOM, 6);
        boxOut->Hide();
        textOut->Hide();
    };
    addFilterBox(kSignificanceBox, CQrDeviationIndexModel::kSignificanceBoxText, wxColour(200, 0, 0),
                 m_significance, m_significanceText);
    addFilterBox(kCaseLimitBox, m_model->CaseLimitBoxText(), wxColour(0, 100, 0), m_caseLimit,
                 m_caseLimitText);
    SetSizer(column);
    SetScrollRate(8, 8);
    m_significanceLine = m_significanceText->GetLabel();
    m_caseLimitLine = m_caseLimitText->GetLabel();
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // The pane lays its contents out in its scrolled size when lower than they need: that size follows
        // them before the layout that comes after this, so no control is squeezed under its least height.
        FitInside();
        if (GetClientSize().x == m_wrappedFor) return;
        FitToWidth();
    });

    for (int id : {kLevelRadio, kFieldRadio, kRecordRadio})
        Bind(
            wxEVT_RADIOBUTTON, [this, id](wxCommandEvent&) { Command(id); }, id);
    for (int id : {kPrevious, kNext})
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent&) { Command(id); }, id);
    for (int id : {kFieldList, kRecordList, kValueList})
        Bind(
            wxEVT_COMBOBOX, [this, id](wxCommandEvent&) { Command(id); }, id);
    for (int id : {kSignificanceBox, kCaseLimitBox})
        Bind(
            wxEVT_CHECKBOX, [this, id](wxCommandEvent& event) { SetFilterBox(id, event.IsChecked()); }, id);
    QrBindReportPaneMenu(
        this, [this] { return m_selectedSet ? qrfilter::kIndexPaneHelp : qrdeviation::kIndexFormHelp; },
        true);
    Bind(wxEVT_MOTION, &CQrNewIndexPane::OnMouseMove, this);
    // The group boxes and the filter boxes' panel are part of the pane's background for the mouse.
    for (wxWindow* group : {box, sbox, static_cast<wxWindow*>(m_filterPanel)})
        group->Bind(wxEVT_MOTION, &CQrNewIndexPane::OnMouseMove, this);
}

void CQrNewIndexPane::InitialUpdate() {
    const CQrOptionInfo& options = m_doc.Core().GetContext().RuleOptions();
    m_model->InitialUpdate(options.m_bLargeDev != 0, options.m_bCaseDev != 0);
    m_strip->SetData(&m_model->Summary());
    ApplyZoomFontToChildren(this, true);
    FitControlsToFont(this);
    // The value boxes as high as their font needs, as a zoom switch makes them.
    FitTextsToTheirText(this);
    FitNumberLabels();
    FitToWidth();
    RefreshControls();
}

void CQrNewIndexPane::ArrangeIndexControls(bool narrow) {
    // Wide: the value list and its count beside the field list, the steps under them. Narrow: the value
    // list has a row of its own under the field list, the count beside it, the steps beside the record list.
    m_grid->Clear(false);
    m_grid->SetCols(narrow ? 3 : 5);
    m_grid->SetRows(narrow ? 4 : 3);
    const auto add = [this](wxWindow* window) { m_grid->Add(window, 0, wxALIGN_CENTER_VERTICAL); };
    auto* steps = new wxBoxSizer(wxHORIZONTAL);
    steps->Add(m_previous, 0, wxRIGHT, 4);
    steps->Add(m_next, 0);
    add(m_levelRadio);
    add(m_levelEdit);
    m_grid->AddSpacer(0);
    if (!narrow) {
        m_grid->AddSpacer(0);
        m_grid->AddSpacer(0);
    }
    add(m_fieldRadio);
    add(m_fieldList);
    if (narrow) m_grid->AddSpacer(0);
    add(m_valueLabel);
    add(m_valueList);
    add(m_valueCount);
    add(m_recordRadio);
    add(m_recordList);
    if (!narrow) m_grid->AddSpacer(0);
    m_grid->Add(steps, 0, wxALIGN_CENTER_VERTICAL);
    m_narrow = narrow;
}

int QrIndexPaneHeight(wxWindow* pane, const wxSplitterWindow* splitter) {
    if (!pane) return 0;
    wxSizer* sizer = pane->GetSizer();
    const int contents = sizer ? sizer->GetMinSize().y : pane->GetBestSize().y;
    // The border only: a scroll bar the pane shows now is gone once the pane has what it needs.
    return contents + pane->GetWindowBorderSize().y + (splitter ? splitter->GetSashSize() : 0);
}

void CQrNewIndexPane::FitToWidth() {
    // The strip stays in view: at the right of the index group where both fit the pane's width, then with
    // the index group's controls in fewer columns, else at the left under the index group, beside the
    // filter boxes.
    const int width = GetClientSize().x;
    const auto place = [this](bool narrowGrid, bool below) {
        if (narrowGrid != m_narrow) ArrangeIndexControls(narrowGrid);
        if (below != m_stripBelow) {
            (below ? m_top : m_lower)->Detach(m_stripBox);
            if (below)
                m_lower->Insert(0, m_stripBox, 0, wxALIGN_TOP | wxALL, 4);  // as high as it needs
            else
                m_top->Add(m_stripBox, 1, wxEXPAND | wxALL, 4);
            m_stripBelow = below;
        }
        WrapHoverText();
        WrapFilterTexts();
        FitValueBoxToThePane();
    };
    place(false, false);
    if (m_top->GetMinSize().x > width) {
        place(true, false);
        if (m_top->GetMinSize().x > width) place(true, true);
    }
    // Laid out in no less height than the contents need now: in the height they needed before (the strip
    // moved under the index group needs more) the controls below would be squeezed under the least size
    // GTK needs for them.
    if (wxSizer* sizer = GetSizer()) {
        wxSize room = GetVirtualSize();
        room.y = std::max(room.y, sizer->GetMinSize().y);
        sizer->SetDimension(CalcScrolledPosition(wxPoint(0, 0)), room);
    }
    FitInside();
    FitSplitterToContents();
}

void CQrNewIndexPane::FitSplitterToContents() {
    // The new height can show or hide the pane's scroll bar, which changes its width and lays it out
    // again: that layout leaves the splitter as this one set it.
    if (m_fittingSplitter) return;
    const wxRecursionGuard guard(m_fittingSplitter);
    auto* splitter = wxDynamicCast(GetParent(), wxSplitterWindow);
    if (splitter && splitter->IsSplit() && splitter->GetWindow2() == this &&
        splitter->GetSplitMode() == wxSPLIT_HORIZONTAL) {
        const int height = splitter->GetClientSize().y;
        if (height <= 0) return;
        const int needed = QrIndexPaneHeight(this, splitter);
        const int sash = splitter->GetSashPosition();
        const int share = m_stripBelow ? std::max(height - needed, height / 6) : QrRowAboveIndexPane(height, needed);
        // About two rows of the index group stay, with the pane's own scroll bar. The record's marked fields
        // come before the strip and the filter boxes below the index group: those stay in view where the
        // record leaves them room, else the pane is scrolled to them.
        const int leastIndex =
            2 * (m_levelEdit->GetSize().y + 8) + GetWindowBorderSize().y + splitter->GetSashSize();
        const int least = m_frame ? m_frame->LeastRowAboveIndexPane(splitter) : 0;
        const int row = QrRowKeepingTheRecord(height, std::min(share, sash), needed, least, leastIndex);
        if (row != sash) {
            splitter->SetSashPosition(row);
            // Moved within the splitter's own sizing of the panes (a drag of the sash sizes this pane first),
            // that sizing goes on to give the pane above the height it had worked out, over the sash moved
            // here and out of the mouse's reach: the panes are sized again for the sash once it is done.
            CallAfter([this] {
                if (auto* parent = wxDynamicCast(GetParent(), wxSplitterWindow)) parent->UpdateSize();
            });
        } else if (splitter->GetWindow1()->GetRect().GetBottom() >= GetPosition().y) {
            // A fitting nested in the splitter's own sizing of the panes (this pane's new width laid out
            // while the splitter was moved elsewhere) leaves the pane above at the size that sizing gave it,
            // over this pane: the panes are sized again for the sash.
            splitter->UpdateSize();
        }
    }
}

void CQrNewIndexPane::WrapFilterTexts() {
    // Each text follows its box, 6 pixels in from the pane's left edge; it keeps 6 pixels at its right (and
    // leaves room for the strip where that stands beside it).
    constexpr int kMargin = 6;
    constexpr int kLeastWidth = 120;
    m_wrappedFor = GetClientSize().x;
    const int strip = m_stripBelow ? m_stripBox->CalcMin().x + 8 : 0;
    for (auto [box, text, line] : {std::tuple{m_significance, m_significanceText, &m_significanceLine},
                                   std::tuple{m_caseLimit, m_caseLimitText, &m_caseLimitLine}}) {
        const int width = std::max(kLeastWidth, m_wrappedFor - strip - 2 * kMargin - box->GetBestSize().x);
        text->SetLabel(*line);
        if (text->GetTextExtent(*line).x > width) text->Wrap(width);
        text->SetMinSize(wxDefaultSize);
        text->InvalidateBestSize();
        text->SetMinSize(text->GetBestSize());
    }
}

void CQrNewIndexPane::WrapHoverText() {
    // Under the index group the strip's group takes two fifths of the pane's width (at least what it
    // needs), the filter boxes' texts beside it the rest. The text shown under the strip while the
    // pointer is on it must not widen the group then, since the filter boxes' texts were broken for the
    // group's width without it: it is broken into lines as wide as the group's other rows.
    m_strip->SetMinSize(kStripLeastSize);
    m_hoverText->SetLabel(Wx(kHoverCaption));
    if (m_stripBelow) {
        const bool shown = m_hoverText->IsShown();
        m_hoverText->Hide();
        m_hoverNumber->Hide();
        int top = 0, other = 0;
        m_stripBox->GetStaticBox()->GetBordersForSizer(&top, &other);
        // The strip's row has 2 pixels at either side.
        const int content = m_strip->GetContainingSizer()->CalcMin().x + 4 + 2 * other;
        const int share = GetClientSize().x * 2 / 5;
        if (share > content)
            m_strip->SetMinSize(wxSize(kStripLeastSize.x + share - content, kStripLeastSize.y));
        // The row under the strip has 2 pixels at either side, 4 between the text and the number.
        const int room = m_stripBox->CalcMin().x - 2 * other - 4 - 4 - m_hoverNumber->GetMinSize().x;
        m_hoverText->Show(shown);
        m_hoverNumber->Show(shown);
        if (room > 0 && m_hoverText->GetTextExtent(m_hoverText->GetLabel()).x > room) m_hoverText->Wrap(room);
    }
    // Measured line by line: GTK asks less than the widest line for a label it may wrap, and then wraps it
    // again within the width it is given.
    wxSize lines(0, 0);
    for (const wxString& line : wxSplit(m_hoverText->GetLabel(), '\n', '\0')) {
        const wxSize extent = m_hoverText->GetTextExtent(line.empty() ? wxString(" ") : line);
        lines.x = std::max(lines.x, extent.x + 2);
        lines.y += extent.y;
    }
    m_hoverText->SetMinSize(wxDefaultSize);
    m_hoverText->InvalidateBestSize();
    const wxSize best = m_hoverText->GetBestSize();
    m_hoverText->SetMinSize(wxSize(std::max(best.x, lines.x), std::max(best.y, lines.y)));
    m_hoverRoom->AssignSpacer(wxSize(0, m_hoverText->GetMinSize().y));
}

void CQrNewIndexPane::FitValueBoxToThePane() {
    const wxString value = m_valueList->GetValue();
    m_valueList->SetToolTip(m_valueList->GetTextExtent(value).x > m_valueBoxWidth ? value : wxString());
    m_valueList->SetMinSize(wxSize(m_valueBoxWidth, m_valueList->GetMinSize().y));
    FitValueBoxToItsValue(m_valueList);
    const int room = GetClientSize().x;
    const int over = GetSizer() ? GetSizer()->CalcMin().x - room : 0;
    if (room <= 0 || over <= 0) return;
    const wxSize min = m_valueList->GetMinSize();
    m_valueList->SetMinSize(wxSize(std::max(m_valueBoxWidth, min.x - over), min.y));
}

void CQrNewIndexPane::FitNumberLabels() {
    // The labels whose numbers change keep room for seven digits.
    for (wxWindow* label : {static_cast<wxWindow*>(m_stripCount), static_cast<wxWindow*>(m_hoverNumber)})
        label->SetMinSize(wxSize(label->GetTextExtent("0000000").x, label->GetTextExtent("0").y));
}

void CQrNewIndexPane::FillList(wxOwnerDrawnComboBox* list, const std::vector<std::string>& texts,
                               std::vector<std::string>& shown) {
    if (texts == shown) return;
    shown = texts;
    wxArrayString items;
    items.reserve(texts.size());
    for (const std::string& text : texts) items.push_back(Wx(text));
    list->Freeze();
    list->Clear();
    if (!items.empty()) list->Append(items);
    list->Thaw();
}

void CQrNewIndexPane::RefreshControls() {
    if (m_refreshing) return;
    m_refreshing = true;
    const CQrDeviationIndexModel& m = *m_model;
    m_levelRadio->SetValue(m.GetMode() == CQrDeviationIndexModel::LevelMode);
    m_fieldRadio->SetValue(m.GetMode() == CQrDeviationIndexModel::FieldMode);
    m_recordRadio->SetValue(m.GetMode() == CQrDeviationIndexModel::RecordMode);
    m_levelEdit->ChangeValue(Wx(m.GetLevelText()));

    std::vector<std::string> texts;
    texts.reserve(m.FieldItems().size());
    for (const QrListItem& item : m.FieldItems()) texts.push_back(item.text);
    FillList(m_fieldList, texts, m_shownFields);
    if (m.GetFieldSelection() >= 0) m_fieldList->SetSelection(m.GetFieldSelection());

    // The record list is refilled only when its numbers changed (it may hold one item per record).
    if (m.RecordNumbers() != m_shownRecordNumbers || m.GetRecordWidth() != m_shownRecordWidth) {
        m_shownRecordNumbers = m.RecordNumbers();
        m_shownRecordWidth = m.GetRecordWidth();
        wxArrayString items;
        items.reserve(m_shownRecordNumbers.size());
        for (size_t i = 0; i < m_shownRecordNumbers.size(); ++i) items.push_back(Wx(m.RecordItemText(i)));
        m_recordList->Freeze();
        m_recordList->Clear();
        if (!items.empty()) m_recordList->Append(items);
        m_recordList->Thaw();
    }
    if (m.GetRecordSelection() >= 0) m_recordList->SetSelection(m.GetRecordSelection());

    texts.clear();
    for (const QrListItem& item : m.ValueItems()) texts.push_back(item.text);
    FillList(m_valueList, texts, m_shownValues);
    if (m.GetValueSelection() >= 0 && static_cast<size_t>(m.GetValueSelection()) < texts.size())
        m_valueList->SetSelection(m.GetValueSelection());
    m_valueList->Enable(m.IsValueListEnabled());
    m_valueCount->Show(m.IsValueCountShown());
    m_valueCount->ChangeValue(Wx(m.GetValueCountText()));

    m_previous->Enable(m.CanStepPrevious());
    m_next->Enable(m.CanStepNext());
    m_stripCount->SetLabel(Wx(m.GetCountText()));
    m_hoverText->Show(m.IsHoverShown());
    m_hoverNumber->Show(m.IsHoverShown());
    m_hoverNumber->SetLabel(Wx(m.GetHoverText()));

    const bool significanceBox = m.HasSignificanceBox();
    const bool caseLimitBox = m.HasCaseLimitBox();
    m_significance->Show(significanceBox);
    m_significanceText->Show(significanceBox);
    m_caseLimit->Show(caseLimitBox);
    m_caseLimitText->Show(caseLimitBox);
    m_significance->SetValue(m.IsSignificantOnly());
    m_caseLimit->SetValue(m.IsCaseLimitOnly());
    m_significance->Enable(m.IsSignificanceBoxEnabled() || m.IsSignificantOnly());
    m_caseLimit->Enable(m.IsCaseLimitBoxEnabled() || m.IsCaseLimitOnly());
    // A value shown now may be wider than the values the boxes were fitted to.
    for (wxWindow* box : {static_cast<wxWindow*>(m_levelEdit), static_cast<wxWindow*>(m_valueCount),
                          static_cast<wxWindow*>(m_valueList), static_cast<wxWindow*>(m_fieldList),
                          static_cast<wxWindow*>(m_recordList)})
        FitValueBoxToItsValue(box);
    FitValueBoxToThePane();
    Layout();
    FitInside();
    m_refreshing = false;
}

// ---- commands
// --------------------------------------------------------------------------------------------------

void CQrNewIndexPane::Command(int id) {
    using namespace qrdevindex;
    CQrDeviationIndexModel& m = *m_model;
    switch (id) {
        case kLevelRadio:
            m.OnLevelMode();
            break;
        case kFieldRadio:
            m.OnFieldMode();
            break;
        case kRecordRadio:
            m.OnRecordMode();
            break;
        case kPrevious:
            m.OnPrevious();
            break;
        case kNext:
            m.OnNext();
            break;
        case kFieldList:
            m.OnFieldChosen(m_fieldList->GetSelection());
            break;
        case kRecordList:
            m.OnRecordChosen(m_recordList->GetSelection());
            break;
        case kValueList:
            m.OnValueChosen(m_valueList->GetSelection());
            break;
        default:
            return;
    }
    RefreshControls();
    m_strip->Refresh();
}

void CQrNewIndexPane::SetFilterBox(int id, bool checked) {
    const bool significant = id == qrdevindex::kSignificanceBox ? checked : m_significance->GetValue();
    const bool caseLimit = id == qrdevindex::kCaseLimitBox ? checked : m_caseLimit->GetValue();
    {
        wxBusyCursor wait;
        m_model->OnFilterClicked(significant, caseLimit);
    }
    RefreshControls();
    m_strip->Refresh();
}

void CQrNewIndexPane::ShowHoverPosition(int position) {
    m_model->ShowHoverPosition(position);
    m_hoverNumber->SetLabel(Wx(m_model->GetHoverText()));
    if (!m_hoverText->IsShown()) RefreshControls();
}

void CQrNewIndexPane::OnStripClicked(int position) {
    m_fieldList->SetFocus();
    m_model->OnStripClicked(position);
    RefreshControls();
    m_strip->Refresh();
}

void CQrNewIndexPane::OnMouseMove(wxMouseEvent& event) {
    event.Skip();
    if (!m_model->IsHoverShown()) return;
    m_model->HideHover();
    RefreshControls();
}

// ---- operations of the document and the frame
// ------------------------------------------------------------------

bool CQrNewIndexPane::SelectDeviation(const CQrRecordSummary* entry) {
    const bool selected = m_model->SelectDeviation(entry);
    RefreshControls();
    return selected;
}

bool CQrNewIndexPane::SelectRecordNumber(long record) {
    const bool selected = m_model->SelectRecordNumber(record);
    RefreshControls();
    return selected;
}

void CQrNewIndexPane::ShowDeviationValue(const CQrRecordSummary& entry, bool keepWhenEmpty) {
    m_model->ShowDeviationValue(entry, keepWhenEmpty);
    RefreshControls();
}

bool CQrNewIndexPane::ShowValueCode(int code) {
    const bool shown = m_model->ShowValueCode(code);
    RefreshControls();
    return shown;
}

void CQrNewIndexPane::GetDeviationFieldMarks(std::vector<uint8_t>& marks) const {
    m_model->GetDeviationFieldMarks(marks);
}

void CQrNewIndexPane::ApplyZoom(int zoom, int first, int second) {
    Freeze();
    Scroll(0, 0);
    ApplyZoomFontToChildren(this, true);
    FitControlsToFont(this);
    FitNumberLabels();
    FitToWidth();
    Thaw();
    if (m_frame) m_frame->ApplyZoom(zoom, first, second);
}

// ---- host
// ------------------------------------------------------------------------------------------------------

void CQrNewIndexPane::OnDeviationChanged(const CQrRecordSummary& entry) {
    if (m_selectedSet)
        m_doc.ReportRequests().ShowSelectedSetDeviation(entry);
    else
        m_doc.ReportRequests().ShowDeviationReport(entry);
}

void CQrNewIndexPane::ShowDeviationRecord(long record) {
    if (m_frame) m_frame->ShowDeviationRecord(record);
}

void CQrNewIndexPane::RefuseRecord() {
    QrMessageBeep(MB_ICONHAND);
    if (m_selectedSet) return;
    ShowMessageById(qrdeviation::IDS_NOT_A_CASE, MB_OK | MB_ICONEXCLAMATION, 0);
}

void CQrNewIndexPane::StripChanged() {
    if (m_strip) m_strip->Refresh();
}
