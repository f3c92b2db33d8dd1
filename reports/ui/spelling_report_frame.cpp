/*
 * Builds the spelling report window and keeps its index pane in step with the current finding. A
 * command from a button or list goes to the pane's model; through the host interface the pane has
 * the document write the report text and the frame show the record, and the controls are then
 * filled again from the model. The frame sets the record browser beside the report text and the
 * index pane, and works out their sizes the same way on creation and in ApplyPaneSizes. The rules
 * view makes this frame; the index view passes zoom changes on to the index pane.
 */
#include "reports/ui/spelling_report_frame.h"

#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/utils.h>

#include <algorithm>

#include "common/stringtable.h"
#include "common/ui/context_menu.h"
#include "common/ui/zoom_wx.h"
#include "document/doc.h"
#include "document/ui/document_base.h"
#include "engine/algorythm.h"
#include "input/input_result.h"
#include "model/field_hashed.h"
#include "reports/ui/record_browser_pane.h"
#include "reports/ui/record_browser_view.h"
#include "reports/ui/report_pane_menu.h"

namespace {

// The analysis of a document as the spelling pane reads it.
class CQrDocSpellingFields : public CQrSpellingFieldSource {
public:
    explicit CQrDocSpellingFields(CQrDoc& doc) : m_doc(doc) {}
    int GetFieldCount() const override { return m_doc.GetContext().GetFieldCount(); }
    std::string GetDisplayName(int field) const override {
        const CQrField* f = Field(field);
        if (!f) return {};
        return f->GetDisplayName().empty() ? f->GetName() : f->GetDisplayName();
    }
    std::string GetValueText(int field, int code) const override {
        // The cast gives null for a missing field as well as for one of another type, so a single
        // test covers both. Valid codes run from 0 to GetValueCount() - 1: with three values, code
        // 3 gives an empty text.
        const auto* f = dynamic_cast<const CQrQualityField*>(Field(field));
        return f && code >= 0 && code < f->GetValueCount() ? f->GetValueText(code) : std::string();
    }

private:
    const CQrField* Field(int field) const {
        // Both text getters rely on this check: an index such as -1, or one equal to the field
        // count, gives null and does not reach GetFieldAt.
        return field >= 0 && field < GetFieldCount() ? m_doc.GetContext().GetFieldAt(field) : nullptr;
    }
    CQrDoc& m_doc;
};

// The labels measured again in the pane's (zoomed) font. The finding number keeps room for the count's
// digits, so that stepping through the findings does not move the line; nothing wider is reserved, so the
// line fits a narrow pane at the largest zoom.
void FitLabels(wxWindow* parent, const wxString& count) {
    // Goes down through all levels, because the labels are children of the static box and not of
    // the pane itself. With finding 7 of 128, the number label gets the width of "128".
    for (wxWindow* child : parent->GetChildren()) {
        if (auto* label = dynamic_cast<wxStaticText*>(child)) {
            wxSize size = label->GetTextExtent(label->GetLabel());
            if (label->GetId() == qrspellindex::kNumber)
                size.x = std::max(size.x, label->GetTextExtent(count).x);
            label->SetMinSize(size);
        }
        FitLabels(child, count);
    }
}

void Fill(wxChoice* list, const std::vector<QrListItem>& items, int selection) {
    wxArrayString texts;
    for (const QrListItem& item : items) texts.Add(wxString::FromUTF8(item.text));
    // The list is filled again only when its texts differ, so stepping between findings with the
    // same choices leaves the items alone.
    bool same = list->GetCount() == texts.size();
    for (size_t i = 0; same && i < texts.size(); ++i)
        same = list->GetString(static_cast<unsigned>(i)) == texts[i];
    if (!same) list->Set(texts);
    // Needed in both cases, as Set drops the old selection. A selection of -1 (wxNOT_FOUND) leaves
    // no item chosen.
    list->SetSelection(selection);
}

}  // namespace

// ---- the index pane
// --------------------------------------------------------------------------------------------

CQrSimilarityIndexPane::CQrSimilarityIndexPane(wxWindow* parent, CQrSimilarityResultsSplitFrame* frame,
                                               CQrDocumentBase& doc)
    : wxScrolled<wxPanel>(parent, wxID_ANY), m_frame(frame), m_doc(doc) {
    using namespace qrspellindex;
    m_fields = std::make_unique<CQrDocSpellingFields>(doc.Core());
    CQrAlgorythm* results = doc.Core().GetResults();
    // A document without results still gets a working pane, over an empty summary. The pane owns
    // that summary so that the reference taken below stays valid after the constructor.
    if (!results) m_emptySummary = std::make_unique<CSimilarQualValuesSummary>();
    const CSimilarQualValuesSummary& summary = results ? results->GetSpellingFindings() : *m_emptySummary;
    // The host is a private base: the conversion is allowed inside this class but not within
    // std::make_unique, which is therefore handed a finished reference.
    CQrSpellingIndexHost& host = *this;
    // m_model is declared after m_fields and m_emptySummary in the class, so it is destroyed
    // before the objects it was built from.
    m_model = std::make_unique<CQrSpellingIndexModel>(summary, *m_fields, host);

    auto* box = new wxStaticBoxSizer(wxVERTICAL, this, " Index by ...");
    box->GetStaticBox()->SetId(kGroup);
    wxWindow* group = box->GetStaticBox();
    auto* grid = new wxFlexGridSizer(2, 5, 8);
    grid->AddGrowableCol(1);
    // Each label is made just before its list, since on Windows the label's access key moves the
    // focus to the control that follows it.
    grid->Add(new wxStaticText(group, wxID_ANY, "&Field :"), 0, wxALIGN_CENTER_VERTICAL);
    m_fieldList = new wxChoice(group, kFieldList, wxDefaultPosition, wxSize(180, -1));
    grid->Add(m_fieldList, 1, wxEXPAND);
    grid->Add(new wxStaticText(group, wxID_ANY, "&Value :"), 0, wxALIGN_CENTER_VERTICAL);
    m_valueList = new wxChoice(group, kValueList, wxDefaultPosition, wxSize(180, -1));
    grid->Add(m_valueList, 1, wxEXPAND);
    box->Add(grid, 0, wxEXPAND | wxALL, 4);
    auto* steps = new wxBoxSizer(wxHORIZONTAL);
    m_previous = new wxButton(group, kPrevious, "&Previous");
    m_next = new wxButton(group, kNext, "&Next");
    m_number = new wxStaticText(group, kNumber, "0", wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
    m_count = new wxStaticText(group, kCount, "0");
    steps->Add(m_previous, 0, wxRIGHT, 6);
    steps->Add(m_next, 0, wxRIGHT, 12);
    steps->Add(m_number, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    steps->Add(new wxStaticText(group, wxID_ANY, "of"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    steps->Add(m_count, 0, wxALIGN_CENTER_VERTICAL);
    box->Add(steps, 0, wxALL, 4);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(box, 0, wxALL, 8);
    SetSizer(sizer);
    SetScrollRate(8, 8);

    // The controls are children of the static box, but command events travel up through the
    // parents, so handlers bound here by id receive them.
    for (int id : {kPrevious, kNext})
        Bind(
            wxEVT_BUTTON, [this, id](wxCommandEvent&) { Command(id); }, id);
    for (int id : {kFieldList, kValueList})
        Bind(
            wxEVT_CHOICE, [this, id](wxCommandEvent& event) { Command(id, event.GetSelection()); }, id);
    QrBindReportPaneMenu(
        this, [] { return qrspelling::kIndexFormHelp; }, true);

    // The order counts from here on: the model takes its first state, the children get the zoomed
    // font, RefreshControls measures the labels in that font, and FitInside sets the scroll range
    // from the finished layout.
    m_model->InitialUpdate();
    ApplyZoomFontToChildren(this, true);
    RefreshControls();
    FitInside();
}

CQrSimilarityIndexPane::~CQrSimilarityIndexPane() = default;

void CQrSimilarityIndexPane::Command(int id, int item) {
    using namespace qrspellindex;
    // Drops a command that arrives while RefreshControls is filling the lists; it would come from
    // the refresh and not from the user.
    if (m_refreshing) return;
    switch (id) {
        case kPrevious:
            m_model->Previous();
            break;
        case kNext:
            m_model->Next();
            break;
        case kValueList:
            m_model->ChooseValue(item);
            break;
        case kFieldList:
            m_model->ChooseField(item);
            break;
        default:
            // An unknown id leaves the model as it is, so there is nothing to refresh.
            return;
    }
    RefreshControls();
}

void CQrSimilarityIndexPane::RefreshControls() {
    m_refreshing = true;
    Fill(m_fieldList, m_model->FieldItems(), m_model->FieldSelection());
    Fill(m_valueList, m_model->ValueItems(), m_model->ValueSelection());
    m_number->SetLabel(wxString::FromUTF8(m_model->NumberText()));
    m_count->SetLabel(wxString::FromUTF8(m_model->CountText()));
    m_previous->Enable(m_model->CanPrevious());
    m_next->Enable(m_model->CanNext());
    // Comes after both labels have their new texts, because the number's width depends on the
    // count. Layout then applies the new minimum sizes.
    FitLabels(this, m_count->GetLabel());
    Layout();
    m_refreshing = false;
}

CQrSimilarityLaw* CQrSimilarityIndexPane::CurrentLaw() {
    // The law is changed in place: the report pane keeps a pointer to it.
    const CSimilarQualValue& finding = m_model->Finding();
    // The field index is narrowed to 16 bits, so it must not exceed 32767. Each call overwrites
    // the same law, and a pointer from an earlier call then shows the new finding.
    m_law.fieldNumber = static_cast<int16_t>(finding.field);
    m_law.valueCode = finding.valueCode;
    m_law.records = finding.records;
    // The law is used again for each finding, so a field pointer left from the one before must not
    // stay beside the new field number.
    m_law.SetField(nullptr);
    return &m_law;
}

bool CQrSimilarityIndexPane::ShowCurrentEntry() {
    const bool shown = m_model->ShowCurrentEntry();
    // Refreshes here because this method can be entered without Command, which otherwise does it.
    // When the model answers false, the controls keep their state.
    if (shown) RefreshControls();
    return shown;
}

void CQrSimilarityIndexPane::WriteSpellingReport() {
    m_doc.ReportRequests().WriteSpellingReport();
}

void CQrSimilarityIndexPane::ShowFindingRecord(long record) {
    // A pane made without a frame has no browser to move, and the request is dropped.
    if (m_frame) m_frame->ShowDeviationRecord(record);
}

// The pane itself uses none of the three arguments: it takes the zoomed font from
// ApplyZoomFontToChildren and hands the values on to the frame once its own layout is done.
void CQrSimilarityIndexPane::ApplyZoom(int zoom, int first, int second) {
    Freeze();
    // Child positions in a scrolled window are offset by the scroll position, so the pane returns
    // to its origin before it is laid out. Freeze and Thaw keep the steps between from being
    // painted.
    Scroll(0, 0);
    ApplyZoomFontToChildren(this, true);
    FitLabels(this, m_count->GetLabel());
    Layout();
    FitInside();
    Thaw();
    if (m_frame) m_frame->ApplyZoom(zoom, first, second);
}

// ---- the frame
// -------------------------------------------------------------------------------------------------

CQrSimilarityResultsSplitFrame::CQrSimilarityResultsSplitFrame(CQrDocumentBase* doc, wxView* view,
                                                               wxMDIParentFrame* parent)
    : CQrNewResultsSplitFrame(doc, view, parent) {
    SetOwnTitle(QrLoadString(qrspelling::IDS_SPELLING_REPORT));
}

int CQrSimilarityResultsSplitFrame::GetHelpId() const {
    // The topic follows the keyboard focus: a control anywhere inside a pane counts as that pane,
    // and any other focus, or none, gives the window's own topic. m_similarityPane is null until
    // OnCreateClient has made it.
    wxWindow* focus = wxWindow::FindFocus();
    if (focus && m_similarityPane && (focus == m_similarityPane || m_similarityPane->IsDescendant(focus)))
        return qrspelling::kIndexFormHelp;
    if (focus && m_rulesPane && (focus == m_rulesPane || m_rulesPane->IsDescendant(focus)))
        return qrspelling::kReportPaneHelp;
    return qrspelling::kTemplateId;
}

bool CQrSimilarityResultsSplitFrame::OnCreateClient(int cx, int cy) {
    m_outer =
        new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxSize(cx, cy), wxSP_3D | wxSP_LIVE_UPDATE);
    m_inner = new wxSplitterWindow(m_outer, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                   wxSP_3D | wxSP_LIVE_UPDATE | wxBORDER_SUNKEN);
    m_browser = QrMakeRecordBrowserPane(m_outer, *m_doc);
    wxWindow* browser = m_browser->GetWindow();
    m_browserView = dynamic_cast<CQrDeviationsView*>(browser);
    m_rulesPane = new CQrRulesPane(m_inner, this, m_doc);
    m_rulesPane->ApplyDocumentReportFont();
    m_similarityPane = new CQrSimilarityIndexPane(m_inner, this, *m_doc);
    // Can be worked out only now, as the finished index pane's height goes into the result.
    const QrDeviationFramePaneSizes sizes =
        QrSpellingFramePaneSizesFor(cx, cy, IndexPaneHeight(m_similarityPane, m_inner));
    browser->SetSize(sizes.browserWidth, sizes.browserHeight);
    for (wxSplitterWindow* splitter : {m_outer, m_inner}) {
        // A double click on the sash would by default unsplit the window and hide a pane; the veto
        // keeps both.
        splitter->Bind(wxEVT_SPLITTER_DOUBLECLICKED, [](wxSplitterEvent& event) { event.Veto(); });
    }
    m_outer->SplitVertically(browser, m_inner, sizes.leftColumn);
    // The index pane keeps its height when the window grows or shrinks; the report above takes the change.
    m_inner->SetSashGravity(1.0);
    m_inner->SplitHorizontally(m_rulesPane, m_similarityPane, sizes.topRow);
    KeepPaneRoom();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_outer, 1, wxEXPAND);
    SetSizer(sizer);
    ShowBrowserContents();
    return true;
}

void CQrSimilarityResultsSplitFrame::ApplyPaneSizes() {
    // There is nothing to place until OnCreateClient has made both splitters.
    if (!m_outer || !m_inner) return;
    KeepPaneRoom();
    const wxSize client = GetClientSize();
    // The index pane's height is taken anew, so the sash follows when a change of font has made
    // its controls taller.
    const QrDeviationFramePaneSizes sizes =
        QrSpellingFramePaneSizesFor(client.x, client.y, IndexPaneHeight(m_similarityPane, m_inner));
    m_outer->SetSashPosition(sizes.leftColumn);
    m_inner->SetSashPosition(sizes.topRow);
}

// ---- views
// -----------------------------------------------------------------------------------------------------

wxIMPLEMENT_DYNAMIC_CLASS(CQrSimilarityRulesView, CQrNewRulesView);
wxIMPLEMENT_DYNAMIC_CLASS(CQrSimilarityIndexView, CQrView);

CQrResultsSplitFrame* CQrSimilarityRulesView::MakeFrame(CQrDocumentBase* doc, wxMDIParentFrame* parent) {
    return new CQrSimilarityResultsSplitFrame(doc, this, parent);
}

CQrView* CQrSimilarityRulesView::MakeIndexView() {
    return new CQrSimilarityIndexView;
}

bool CQrSimilarityIndexView::OnClose(bool) {
    // The window closes through its report view.
    return true;
}

void CQrSimilarityIndexView::ApplyZoom(int previousType) {
    auto* frame = dynamic_cast<CQrSimilarityResultsSplitFrame*>(GetFrame());
    // Without a frame of this class, or before its index pane is made, the zoom change is dropped.
    if (CQrSimilarityIndexPane* pane = frame ? frame->GetSimilarityPane() : nullptr)
        pane->ApplyZoom(previousType, 0, 0);
}

CQrSimilarityResultsSplitFrame* QrFindSpellingFrame(const CQrDocumentBase& doc) {
    // The class information is compared for equality, so a view of the base class or of a derived
    // class does not match. The first match decides, even if its frame turns out to be null.
    for (wxView* view : doc.GetViewsVector())
        if (view->GetClassInfo() == wxCLASSINFO(CQrSimilarityRulesView))
            return dynamic_cast<CQrSimilarityResultsSplitFrame*>(view->GetFrame());
    return nullptr;
}
