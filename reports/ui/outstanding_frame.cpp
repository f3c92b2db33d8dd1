/*
 * Shows a document's outstanding rules in a window with two text panes side by side and an index
 * pane below them, and prints those rules to the printer, a text file or an RTF file. A choice in
 * the index pane changes its model; when the model reports that another group is current, the
 * report is run again for the document and writes into the two text panes. The report reaches the
 * window through the document's views, so the same path serves the index pane and the end of a
 * run, and opens the window when there is none. The index pane and the print command both work on
 * the outstanding rules kept in the document's context.
 */
#include "reports/ui/outstanding_frame.h"
#include "reports/report_issuing.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/odcombo.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/message_sink.h"
#include "common/stringtable.h"
#include "common/ui/commands.h"
#include "common/ui/help_viewer.h"
#include "common/ui/zoom_wx.h"
#include "document/doc.h"
#include "document/ui/document_base.h"
#include "document/ui/report_host.h"
#include "engine/algorythm.h"
#include "engine/quality_container.h"
#include "input/input_result.h"
#include "input/output_target.h"
#include "model/field.h"
#include "output/printui.h"
#include "output/printtofile.h"
#include "output/ui/outstanding_print_dlg.h"
#include "output/ui/printer_pages.h"
#include "reports/ui/report_issuer_wx.h"
#include "reports/ui/report_pane_menu.h"
#include "reports/ui/rules_print_boxes.h"

using namespace qroutindex;

namespace {

const QrHelpContextRegistration kOutstandingFrameHelp({qroutstanding::kTemplateId, qroutstanding::kIndexFormHelp});

int Id(int command) {
    return qrcmd::WxId(command);
}

wxString Wx(const std::string& text) {
    return wxString::FromUTF8(text);
}

// No rules: nothing to order.
class NoRules : public CQrOutstandingRuleSource {
public:
    int GetRuleType(int32_t) const override { return 0; }
    double GetProbability(int32_t) const override { return 0; }
    uint32_t GetCaseCount(int32_t) const override { return 0; }
    double GetErrorProbability(int32_t) const override { return 0; }
    // The caller's vector may still hold the fields of an earlier rule, so it is emptied instead
    // of being left alone.
    void GetIfFields(int32_t, std::vector<int>& fields) const override { fields.clear(); }
};

// The panes of the document's window, opened when there is none.
class WindowPanes : public CQrOutstandingPaneSource {
public:
    explicit WindowPanes(CQrDocumentBase& doc) : m_doc(doc) {}
    // Finds the window, or has the host open one and looks again, since opening does not hand the
    // frame back. Both text panes are emptied before the pane is returned, so calling this after
    // text has gone into the rule pane would wipe that text. Null when there is no host or no
    // window came up.
    CQrRichTextPane* GetNormPane() override {
        CQrDRRulesSplitFrame* frame = QrFindOutstandingFrame(m_doc);
        if (!frame && QrReportHost()) {
            QrReportHost()->OpenReportWindow(QrReportTemplate::OutstandingReport, &m_doc);
            frame = QrFindOutstandingFrame(m_doc);
        }
        if (!frame) return nullptr;
        frame->RecreateRulesViews();
        return frame->GetNormRulesPane();
    }
    // Unlike GetNormPane this neither opens a window nor empties a pane; it answers null as long
    // as the document has no outstanding window.
    CQrRichTextPane* GetOutstandingRulePane() override {
        CQrDRRulesSplitFrame* frame = QrFindOutstandingFrame(m_doc);
        return frame ? frame->GetRulePane() : nullptr;
    }

private:
    CQrDocumentBase& m_doc;
};

}  // namespace

// ---- the rule pane
// -----------------------------------------------------------------------------------------

void CQrDRRulesPane::SetRuleNumber(int number) {
    QrSetRuleNumber(GetReportText(), number);
}

// ---- the index pane
// ----------------------------------------------------------------------------------------

CQrDRRulesIndexPane::CQrDRRulesIndexPane(wxWindow* parent, CQrDRRulesSplitFrame* frame, CQrDocumentBase& doc)
    : wxScrolled<wxPanel>(parent, wxID_ANY), m_frame(frame), m_doc(doc) {
    CQr2InputResult& context = doc.Core().GetContext();
    CQrAlgorythm* results = doc.Core().GetResults();
    // Null without results, and also when the container is of another kind; both cases fall back
    // to NoRules below, so the model can be given a rule source by reference without a test.
    const auto* container =
        results ? dynamic_cast<const CQrQualityLawContainer*>(results->GetIfThenContainer()) : nullptr;
    if (container)
        m_rules = std::make_unique<CQrContainerRuleSource>(*container);
    else
        m_rules = std::make_unique<NoRules>();
    // The model is given references to the context's outstanding rules and to the source made just
    // above, so the source has to exist first.
    m_model = std::make_unique<CQrOutstandingIndexModel>(context.OutstandingRules(), *m_rules);
    std::vector<std::string> names;
    for (int i = 0; i < context.GetFieldCount(); ++i) {
        const CQrField* field = context.GetFieldAt(i);
        // A missing field still adds an empty name, so that an entry's place in the list stays
        // equal to the field's index.
        names.push_back(field ? field->GetName() : std::string());
    }
    // This comes before the lists are filled: the kind and field items further down are read from
    // the model.
    m_model->Initialize(names);

    auto* row = new wxBoxSizer(wxHORIZONTAL);
    // The four steps with the position and the total.
    auto* steps = new wxBoxSizer(wxHORIZONTAL);
    m_first = new wxButton(this, kFirst, "|<", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_previous = new wxButton(this, kPrevious, "<<", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_position =
        new wxStaticText(this, kPosition, "0", wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    m_next = new wxButton(this, kNext, ">>", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_last = new wxButton(this, kLast, ">|", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    m_total = new wxStaticText(this, kTotal, "0");
    steps->Add(m_first, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    steps->Add(m_previous, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    steps->Add(m_position, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    steps->Add(m_next, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    steps->Add(m_last, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 8);
    steps->Add(new wxStaticText(this, wxID_ANY, "of"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    steps->Add(m_total, 0, wxALIGN_CENTER_VERTICAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(steps, 0, wxBOTTOM, 6);
    m_kinds = new wxChoice(this, kKindList);
    for (const QrOutstandingKindItem& item : m_model->KindItems()) m_kinds->Append(Wx(item.text));
    left->Add(m_kinds, 0, wxEXPAND);
    row->Add(left, 0, wxALL, 6);

    // " Sort by     ": the measure or a field, with the value of the current group.
    auto* sortBox = new wxStaticBoxSizer(wxVERTICAL, this, " Sort by     ");
    m_sortFrame = sortBox->GetStaticBox();
    m_sortFrame->SetId(kSortFrame);
    // The group style starts a new radio group here and the field button below joins it, so that
    // choosing one clears the other.
    m_byMeasure = new wxRadioButton(m_sortFrame, kByMeasure, "    &Probability :", wxDefaultPosition,
                                    wxDefaultSize, wxRB_GROUP);
    m_byField = new wxRadioButton(m_sortFrame, kByField, "&Field :");
    m_measures = new wxChoice(m_sortFrame, kMeasureList);
    for (const std::string& text : QrOutstandingMeasureItems()) m_measures->Append(Wx(text));
    m_value =
        new wxTextCtrl(m_sortFrame, kValue, wxEmptyString, wxDefaultPosition, wxSize(110, -1), wxTE_READONLY);
    m_fields = new wxOwnerDrawnComboBox(m_sortFrame, kFieldList, wxEmptyString, wxDefaultPosition,
                                        wxSize(180, -1), 0, nullptr, wxCB_READONLY);
    for (const std::string& name : m_model->FieldItems()) m_fields->Append(Wx(name));
    m_sortGrid = new wxFlexGridSizer(2, 3, 4, 6);
    // The form starts in its wide shape; the first size event with a usable width picks the shape
    // that fits.
    ArrangeSortGrid(false);
    sortBox->Add(m_sortGrid, 0, wxALL, 4);
    row->Add(sortBox, 0, wxALL, 6);
    SetSizer(row);
    SetScrollRate(8, 8);

    m_first->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStep(CQrOutstandingIndexModel::Step::First); });
    m_previous->Bind(wxEVT_BUTTON,
                     [this](wxCommandEvent&) { OnStep(CQrOutstandingIndexModel::Step::Previous); });
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStep(CQrOutstandingIndexModel::Step::Next); });
    m_last->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnStep(CQrOutstandingIndexModel::Step::Last); });
    m_byMeasure->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnSortMode(0); });
    m_byField->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) { OnSortMode(1); });
    m_fields->Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { OnField(m_fields->GetSelection()); });
    m_measures->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnMeasure(m_measures->GetSelection()); });
    m_kinds->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { OnKind(m_kinds->GetSelection()); });
    QrBindReportPaneMenu(this, [] { return qroutstanding::kIndexFormHelp; });
    // A pane made narrower or wider takes the form's other shape, and the window gives it its height.
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // The form is laid out again after the toolkit has placed the pane, not while it does (a layout
        // within the size event sizes a control at a negative height). (A call queued on the pane is
        // dropped with it; the window outlives its panes.)
        CallAfter([this] {
            // FitFormTo answers true only when the shape really changed. The new pane sizes can
            // raise another size event, but that one finds the shape already right and stops
            // there, so the two do not chase each other.
            if (FitFormTo(GetClientSize().x) && m_frame) m_frame->ApplyPaneSizes();
        });
    });
    RefreshControls();
    FitInside();
}

CQrDRRulesIndexPane::~CQrDRRulesIndexPane() = default;

// The least size of the whole form in its present shape, from which the frame takes the index
// pane's height. It changes with the font and with FitFormTo, so it has to be asked again after
// either.
wxSize CQrDRRulesIndexPane::FormSize() const {
    return GetSizer() ? GetSizer()->GetMinSize() : wxSize(0, 0);
}

// Places the same five controls and one spacer in six cells. Wide, it is three columns by two
// rows, with the value beside the measure list and the spacer ending the field row. Narrow, it is
// two columns by three rows: the spacer opens the last row, so that the value stands under the two
// lists.
void CQrDRRulesIndexPane::ArrangeSortGrid(bool narrow) {
    m_narrowSort = narrow;
    // False detaches the controls without destroying them, as they are added again below. The grid
    // is emptied before its columns and rows change, so that the old items never count against the
    // new shape.
    m_sortGrid->Clear(false);
    m_sortGrid->SetCols(narrow ? 2 : 3);
    m_sortGrid->SetRows(narrow ? 3 : 2);
    for (wxWindow* control : std::initializer_list<wxWindow*>{m_byMeasure, m_measures})
        m_sortGrid->Add(control, 0, wxALIGN_CENTER_VERTICAL);
    if (!narrow) m_sortGrid->Add(m_value, 0, wxALIGN_CENTER_VERTICAL);
    for (wxWindow* control : std::initializer_list<wxWindow*>{m_byField, m_fields})
        m_sortGrid->Add(control, 0, wxALIGN_CENTER_VERTICAL);
    m_sortGrid->AddSpacer(1);
    if (narrow) m_sortGrid->Add(m_value, 0, wxALIGN_CENTER_VERTICAL);
}

// Tries three shapes from wide to narrow: one row with the wide grid, one row with the narrow
// grid, then the two blocks stacked with the narrow grid. If these needed 620, 500 and 300 pixels,
// a width of 550 would give the second and a width of 400 the third. Stacking is also taken when
// nothing fits, and the pane then scrolls. Answers whether the shape differs from the one before
// the call.
bool CQrDRRulesIndexPane::FitFormTo(int width) {
    auto* row = dynamic_cast<wxBoxSizer*>(GetSizer());
    if (!row || !m_sortGrid || width <= 0) return false;
    const int orientation = row->GetOrientation();
    const bool narrow = m_narrowSort;
    // The widest shape that fits, the narrowest where none does.
    row->SetOrientation(wxHORIZONTAL);
    ArrangeSortGrid(false);
    if (row->CalcMin().x > width) {
        ArrangeSortGrid(true);
        if (row->CalcMin().x > width) row->SetOrientation(wxVERTICAL);
    }
    // The trials above moved the sizer items but no control. When they end in the shape they began
    // with, the controls still stand where they belong and no layout is needed.
    if (row->GetOrientation() == orientation && m_narrowSort == narrow) return false;
    Layout();
    FitInside();
    return true;
}

// Copies the model's state into the controls. None of these setters sends a command event, so the
// handlers that call this are not entered again. Run after each choice, it also puts a control
// back to the model's value when the model did not take the choice.
void CQrDRRulesIndexPane::RefreshControls() {
    const CQrOutstandingIndexModel& model = *m_model;
    m_position->SetLabel(Wx(model.GetPositionText()));
    m_total->SetLabel(Wx(model.GetTotalText()));
    // The position keeps room for the total's digits, so that stepping does not move the line, and no more,
    // so that the form fits a narrow pane at the largest zoom.
    m_position->SetMinSize(wxSize(m_position->GetTextExtent(m_total->GetLabel()).x, -1));
    m_value->ChangeValue(Wx(model.GetValueText()));
    m_byMeasure->SetValue(model.GetSortMode() == 0);
    m_byField->SetValue(model.GetSortMode() == 1);
    // The measure list begins at kMeanProbability and follows the constants in order: item 2
    // stands for kMeanProbability + 2. OnMeasure adds the same offset back, so the order of the
    // list's items must not change alone.
    m_measures->SetSelection(model.GetMeasure() - qroutstanding::kMeanProbability);
    m_kinds->SetSelection(model.GetKindItem());
    // An item outside the list, such as -1 for no field, leaves the combo box's selection as it
    // is.
    if (model.GetFieldItem() >= 0 && model.GetFieldItem() < static_cast<int>(m_fields->GetCount()))
        m_fields->SetSelection(model.GetFieldItem());
    m_previous->Enable(model.CanGoBack());
    m_first->Enable(model.CanGoBack());
    m_next->Enable(model.CanGoForward());
    m_last->Enable(model.CanGoForward());
}

// Brings the rule pane's number and the controls in line with the model without running the
// report. Positions count from 0 and shown numbers from 1, so position 0 appears as rule 1.
void CQrDRRulesIndexPane::RefreshPane() {
    if (m_frame) m_frame->SetRuleNumber(m_model->GetPosition() + 1);
    RefreshControls();
}

// Runs the report for the whole document instead of writing into the panes directly. The report
// asks for the norm pane, which empties both text panes, so the old group's text does not remain.
void CQrDRRulesIndexPane::ShowCurrentGroup() {
    QrPrintOutstandingRulesToViews(m_doc, m_model->GetCurrentGroup(), m_model->GetPosition());
}

// The report is run only when the model says that the step changed what is shown; the controls are
// refreshed in either case. The sort mode, field and kind handlers follow the same pattern.
void CQrDRRulesIndexPane::OnStep(CQrOutstandingIndexModel::Step step) {
    if (m_model->GoTo(step)) ShowCurrentGroup();
    RefreshControls();
}

void CQrDRRulesIndexPane::OnSortMode(int mode) {
    if (m_model->SetSortMode(mode)) ShowCurrentGroup();
    RefreshControls();
}

void CQrDRRulesIndexPane::OnField(int item) {
    if (m_model->SetFieldItem(item)) ShowCurrentGroup();
    RefreshControls();
}

// A new measure does not run the report again. The rule pane's number and the controls are enough,
// since the measure changes the value shown and not the text in the panes.
void CQrDRRulesIndexPane::OnMeasure(int item) {
    m_model->SetMeasure(item + qroutstanding::kMeanProbability);
    if (m_frame) m_frame->SetRuleNumber(m_model->GetPosition() + 1);
    RefreshControls();
}

void CQrDRRulesIndexPane::OnKind(int item) {
    if (m_model->SetKindItem(item)) ShowCurrentGroup();
    RefreshControls();
}

void CQrDRRulesIndexPane::ApplyZoom(int zoom, int first, int second) {
    Freeze();
    // A scrolled window places its children relative to the scroll offset, so it goes back to the
    // origin before the fonts and the layout change.
    Scroll(0, 0);
    ApplyZoomFontToChildren(this, true);
    // Measured after the new font is set, because the text's width depends on it; the old width
    // could cut off the total's digits at a larger zoom.
    m_position->SetMinSize(wxSize(m_position->GetTextExtent(m_total->GetLabel()).x, -1));
    Layout();
    // The scroll area: the sort frame plus 16 both ways.
    const wxSize frame = m_sortFrame->GetClientSize();
    // The larger of the two measures wins in each direction. A sort frame of 300 x 80 in a form of
    // 620 x 110 gives 620 x 110, since 316 and 96 are both smaller.
    SetVirtualSize(std::max(frame.x + 16, FormSize().x), std::max(frame.y + 16, FormSize().y));
    Thaw();
    // The frame comes last, when the form already has its new font and the height taken from it is
    // the right one.
    if (m_frame) m_frame->ApplyZoom(zoom, first, second);
}

// ---- the frame
// ---------------------------------------------------------------------------------------------

CQrDRRulesSplitFrame::CQrDRRulesSplitFrame(CQrDocumentBase* doc, wxView* view, wxMDIParentFrame* parent)
    : CQrResultsSplitFrame(doc, view, parent) {
    SetOwnTitle(QrLoadString(qroutstanding::IDS_OUTSTANDING_RULES));
    // The general navigation commands are switched off while this frame handles their updates;
    // stepping through the rules is done with the index pane's own buttons.
    for (int command : {qrcmd::kNavFirst, qrcmd::kNavPrevious, qrcmd::kNavNext, qrcmd::kNavLast,
                        qrcmd::kNavBack10, qrcmd::kNavForward10})
        Bind(
            wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(false); }, Id(command));
}

bool CQrDRRulesSplitFrame::OnCreateClient(int cx, int cy) {
    m_outer =
        new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxSize(cx, cy), wxSP_3D | wxSP_LIVE_UPDATE);
    m_inner = new wxSplitterWindow(m_outer, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_3D | wxSP_LIVE_UPDATE | wxBORDER_SUNKEN);
    m_rulePane = new CQrDRRulesPane(m_inner, this, m_doc);
    m_rulesPane = new CQrRulesPane(m_inner, this, m_doc);
    m_outIndex = new CQrDRRulesIndexPane(m_outer, this, *m_doc);
    m_rulePane->ApplyDocumentReportFont();
    m_rulesPane->ApplyDocumentReportFont();
    for (wxSplitterWindow* splitter : {m_outer, m_inner}) {
        // A drag never removes a pane.
        splitter->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& event) { event.Veto(); });
    }
    // The rule pane gets six tenths of the width: 600 of 1000 pixels. The gravity below is the
    // same share, so both must be changed together.
    m_inner->SplitVertically(m_rulePane, m_rulesPane, cx * 6 / 10);
    // A wider or narrower window shares the change between the two rule panes as they share the width.
    m_inner->SetSashGravity(0.6);
    // The index pane gets the height of its form and the text panes the rest. The splitter reads 0
    // as the middle and a negative position as a distance from the bottom, so a form taller than
    // the window, say 450 in 400, gives 1 and not -50.
    m_outer->SplitHorizontally(m_inner, m_outIndex, std::max(1, cy - m_outIndex->FormSize().y));
    KeepPaneRoom();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_outer, 1, wxEXPAND);
    SetSizer(sizer);
    return true;
}

// Does nothing until the splitters exist, so it may be called before OnCreateClient. Otherwise it
// sets both sashes from the present client size, replacing positions the user has dragged them to.
void CQrDRRulesSplitFrame::ApplyPaneSizes() {
    if (!m_outer || !m_inner) return;
    KeepPaneRoom();
    const wxSize client = GetClientSize();
    m_inner->SetSashPosition(client.x * 6 / 10);
    // The shape is settled before the height is read below, because a stacked or narrow form is
    // taller than a wide one.
    if (m_outIndex) m_outIndex->FitFormTo(m_outer->GetClientSize().x);
    // The index pane keeps the height of its form (at most half the window).
    const int index = std::min(m_outIndex ? m_outIndex->FormSize().y + 12 : 0, client.y / 2);
    // With a form 90 high in a window of 600, the index pane takes 102 and the sash goes to 498.
    // In a window of 150 the limit of one half applies, and the sash goes to 75.
    m_outer->SetSashPosition(std::max(1, client.y - index));
}

void CQrDRRulesSplitFrame::ApplyZoom(int zoom, int first, int second) {
    CQrResultsSplitFrame::ApplyZoom(zoom, first, second);
}

// Empties the models of both text panes, or of neither when one is missing. The panes themselves
// stay, so pointers to them remain valid.
void CQrDRRulesSplitFrame::RecreateRulesViews() {
    if (!m_rulePane || !m_rulesPane) return;
    m_rulesPane->Model().Reset();
    m_rulePane->Model().Reset();
}

void CQrDRRulesSplitFrame::SetRuleNumber(int number) {
    if (m_rulePane) m_rulePane->SetRuleNumber(number);
}

// The menu item is disabled in this window but still gets its own text, which is also kept in the
// frame as a wide string.
QrViewItemState CQrDRRulesSplitFrame::UpdateViewRuleRecordIndex() {
    QrViewItemState state;
    state.enabled = false;
    state.textId = qroutstanding::IDS_VIEW_ITEM;
    m_viewItemText = Wx(QrLoadString(state.textId));
    return state;
}

// The index form has its own help topic, given when the focus is on the pane or on a control
// inside it; elsewhere the window's topic applies.
int CQrDRRulesSplitFrame::GetHelpId() const {
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && m_outIndex && (focus == m_outIndex || m_outIndex->IsDescendant(focus)))
        return qroutstanding::kIndexFormHelp;
    return qroutstanding::kTemplateId;
}

// One condition serves both the menu item's enabled state and the command itself, so that the two
// cannot disagree. Without results or while the document is busy there is no printing.
bool CQrDRRulesSplitFrame::CanPrint() const {
    const CQrDoc& core = m_doc->Core();
    return m_outIndex && m_rulePane && core.GetResults() && !core.IsBusy();
}

// Takes the print command before the usual handlers see it. True is returned even when printing is
// not possible, so that no other handler prints something else in this window's place. Other
// events go on to the base class.
bool CQrDRRulesSplitFrame::TryBefore(wxEvent& event) {
    if (event.GetId() == Id(qrcmd::kFilePrint)) {
        if (event.GetEventType() == wxEVT_MENU) {
            if (CanPrint()) PrintOutstandingRules();
            return true;
        }
        if (event.GetEventType() == wxEVT_UPDATE_UI) {
            static_cast<wxUpdateUIEvent&>(event).Enable(CanPrint());
            return true;
        }
    }
    return CQrResultsSplitFrame::TryBefore(event);
}

void CQrDRRulesSplitFrame::PrintOutstandingRules() {
    if (!m_outIndex) return;
    // A copy, so the entry count given to the dialog, the range and the printing below all refer
    // to the same list.
    const std::vector<int> list = m_outIndex->GetList();
    const int entries = static_cast<int>(list.size());
    if (entries == 0) return;
    CQr2InputResult& context = m_doc->Core().GetContext();
    CQrDRRulesPrintDlg dialog(this, &context, entries);
    dialog.SetReportFileRules(QrContextReportFileRules(context, m_doc->Core().GetPathName()));
    if (dialog.ShowModal() != wxID_OK) return;
    const QrPrintDialogValues& values = dialog.Values();
    // Written only after the dialog was confirmed, so cancelling leaves the words of the
    // document's context as they were.
    context.ReportWords()[kWordFirstRule] = 0;
    context.ReportWords()[kWordRuleEnd] = -1;
    context.ReportWords()[kWordIntroduction] = 1;
    context.ReportWords()[kWordCharts] = 0;
    context.ReportWords()[kWordFieldIndex] = 1;

    QrOutstandingPrintJob job;
    // The range is checked before a target is made, so a choice with nothing in it creates no file
    // and opens no printer dialog.
    if (!QrOutstandingPrintRange(values.range, m_outIndex->GetPosition(), values.from, values.to, entries,
                                 job.start, job.end)) {
        ShowMessageById(qroutstanding::IDS_NOTHING_TO_PRINT, MB_OK | MB_ICONEXCLAMATION, 0);
        return;
    }
    job.normRules = values.basicRules;
    job.newPage = values.newPagePerRule;
    job.heading = values.heading;

    // The targets keep a pointer to this issuer's print context. The issuer is declared before the
    // target and so destroyed after it; that order must stay.
    CQrWindowReportIssuer issuer(*m_doc);
    CQrDocPrintContext& printContext = issuer.PrintContext();
    std::unique_ptr<CQrPrintInfo> target;
    switch (dialog.GetChosenTarget()) {
        case QrTargetPrinter:
            target = QrMakePrinterTarget(&printContext, QrReportMainFrame());
            break;
        case QrTargetText:
            target = std::make_unique<CQrPrintToFile>(&printContext, values.fileName);
            break;
        // Each remaining target is written as RTF. A name is asked for only when the dialog gave
        // none, and a second empty name ends the command before a file is made.
        default: {
            std::string name = values.fileName;
            if (name.empty())
                name = AskContextReportFile(&printContext, QrTargetRtf, std::string());
            if (name.empty()) return;
            target = std::make_unique<CZhDRReportToRTF>(&printContext, nullptr, name);
            break;
        }
    }
    if (!target || target->IsFailed()) return;
    // The total is counted from the same list and job that PrintRange receives below, so the
    // progress box measures what is really printed.
    const int32_t items = CQrOutstandingReport::ItemTotal(context.OutstandingRules(), list, job);
    CQrRulesPrinterPercentDlg box(items, context.GetFieldCount());
    CQrOutstandingReport report(issuer);
    report.PrintRange(*target, &box, list, job);
}

// ---- views
// -------------------------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CQrDRNormView, CQrRulesView);
wxIMPLEMENT_DYNAMIC_CLASS(CQrDRRulesIndexView, CQrView);

// The frame is tied to this view, and through it QrFindOutstandingFrame later gets from the
// document to the window.
CQrResultsSplitFrame* CQrDRNormView::MakeFrame(CQrDocumentBase* doc, wxMDIParentFrame* parent) {
    return new CQrDRRulesSplitFrame(doc, this, parent);
}

CQrView* CQrDRNormView::MakeIndexView() {
    return new CQrDRRulesIndexView;
}

CQrDRRulesSplitFrame* CQrDRNormView::GetOutstandingFrame() const {
    return dynamic_cast<CQrDRRulesSplitFrame*>(GetFrame());
}

CQrDRRulesSplitFrame* CQrDRRulesIndexView::GetSplitFrame() const {
    return dynamic_cast<CQrDRRulesSplitFrame*>(GetFrame());
}

bool CQrDRRulesIndexView::OnClose(bool) {
    // The window closes through its norm view.
    return true;
}

// The pane passes the zoom on to the frame when it is done, so zooming this view reaches the text
// panes' window too. Without a frame or an index pane nothing happens.
void CQrDRRulesIndexView::ApplyZoom(int previousType) {
    CQrDRRulesSplitFrame* frame = GetSplitFrame();
    if (CQrDRRulesIndexPane* pane = frame ? frame->GetOutstandingIndexPane() : nullptr)
        pane->ApplyZoom(previousType, 0, 0);
}

// Compares the exact class, which makes the static cast below valid; a view class derived from
// CQrDRNormView would not be found. The answer can also be null when the view has no frame.
CQrDRRulesSplitFrame* QrFindOutstandingFrame(const CQrDocumentBase& doc) {
    for (wxView* view : doc.GetViewsVector())
        if (view->GetClassInfo() == wxCLASSINFO(CQrDRNormView))
            return static_cast<CQrDRNormView*>(view)->GetOutstandingFrame();
    return nullptr;
}

// Runs the report into the document's window. The issuer, the pane source and both print targets
// live only for this call, so the report must not keep them.
int QrPrintOutstandingRulesToViews(CQrDocumentBase& doc, int group, int position) {
    CQrWindowReportIssuer issuer(doc);
    WindowPanes panes(doc);
    CQrDRPrintToView1 norm(&issuer.PrintContext(), nullptr, &panes);
    CQrDRPrintToView2 rule(&issuer.PrintContext(), nullptr, &panes);
    CQrOutstandingReport report(issuer);
    // The index pane is looked up when the report asks for it and not before the call, because
    // GetNormPane may open the window during the report. A frame fetched up front would be null on
    // the first showing.
    return report.PrintToViews(norm, rule, group, position, [&doc]() -> CQrOutstandingIndexState* {
        CQrDRRulesSplitFrame* frame = QrFindOutstandingFrame(doc);
        return frame ? frame->GetOutstandingIndexPane() : nullptr;
    });
}

// The issuing's outstanding step: after a run with "&Outstanding" that found outstanding rules.
int CQrWindowReportIssuer::ShowOutstandingRules() {
    const CQr2InputResult& context = m_doc.GetContext();
    // With the option off or no outstanding rules found, this answers 1 without opening a window,
    // so having nothing to show does not count as a failure.
    if (!context.RuleOptions().m_bOutstanding || context.OutstandingRules().GetSize() == 0) return 1;
    // No index pane has chosen a group yet, so -1 is passed in place of one, with the first
    // position; the index pane passes its model's group and position instead.
    return QrPrintOutstandingRulesToViews(m_wxDoc, -1, 0);
}
